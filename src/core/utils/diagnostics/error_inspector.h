#pragma once

// Error reports: an unexpected error the user cannot fix is sent to the diagnostics server at
// once (no outbox) as a readable text with the application version, time zone, signed-in login
// and device data. Every text passes the log masking first, so no password, token or session id
// leaves the device.

#include "core/utils/diagnostics/diagnostic_report.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vel {

// What the platform tells about the application and the device. The default reads the Qt
// application version (its "buildNumber" property for the build) and QSysInfo; tests replace it.
struct PackageInfo {
    QString version;
    QString buildNumber;
};
struct DeviceInfo {
    QString productName;   // "model"
    QString systemVersion; // "Windows 10.0.22631" on Windows, "<kernel type> <kernel version>" elsewhere
};
struct DiagnosticPlatform {
    std::function<std::optional<PackageInfo>()> packageInfo;
    std::function<std::optional<DeviceInfo>()> deviceInfo;
    // The signed-in login as the identity store holds it; unset (or none) when the identity store
    // is not registered. The composition root sets it.
    std::function<std::optional<QString>()> signedInLogin;

    static DiagnosticPlatform &current();
    static void setCurrent(DiagnosticPlatform platform);
    static DiagnosticPlatform systemDefault();
};

// The diagnostics server's error-report addresses. The server's origin is AppConfig's
// diagnosticsOrigin; the two paths come from VELORA_ERROR_REPORT_PATH and
// VELORA_DEBUG_ERROR_REPORT_PATH (defaults "/api/error-report" and "/api/error-report-debug").
struct DiagnosticEndpoints {
    QString errorReportUrl;
    QString debugErrorReportUrl;
    static DiagnosticEndpoints current();
    static void setCurrentForTests(std::optional<DiagnosticEndpoints> endpoints);
};

class ErrorInspector {
public:
    ErrorInspector() = default;
    ErrorInspector(QString description, QString error, QString stackTrace)
        : description(std::move(description)), error(std::move(error)), stackTrace(std::move(stackTrace)) {}

    QString description;
    QString error;
    QString stackTrace;

    // The report fields by key, in order ("TimeZone", "App Version", "Description Error",
    // "DeviceInfo", "‼️Error‼️", "‼️StackTrace‼️"). An absent value is a null QVariant.
    QCoro::Task<std::vector<std::pair<QString, QVariant>>> toMap() const;
    std::vector<std::pair<QString, QVariant>> toMapNow() const;
    QCoro::Task<QString> toReadableFormat() const;
    QString toReadableFormatNow() const;

    // Drops empty lines, suspension markers and frames of the runtime's own libraries (the C and
    // C++ runtime, Qt, QCoro, system headers), keeps the first five.
    static QString extractImportantStackTrace(const QString &stackTrace);

    // The application version for diagnostic reports, read once per process.
    static QCoro::Task<DiagnosticDeviceInfo> captureDiagnosticDeviceInfo();
    // The same, or none when it does not arrive within ms milliseconds.
    static QCoro::Task<std::optional<DiagnosticDeviceInfo>> captureDiagnosticDeviceInfoWithin(qint64 ms);
    static void resetDeviceInfoForTests();
};

// The local offset from UTC as "+0300" / "-0330".
QString diagnosticTimeZoneOffset(const QDateTime &local);

} // namespace vel
