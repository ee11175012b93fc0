#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// The error and timing poster of the synchronisation engine. Its records are built for the web
// API's monitoring paths ("/api/v1/errors/mobileerror", "/api/v1/errors/mobileinfo"), but they
// need the device record of a phone, which a desktop does not have: on this platform the
// operations end without sending anything and without a log line. Never fail.
class MonitoringLogger {
public:
    // signedInLogin: the identity store's login reader (may be unset).
    explicit MonitoringLogger(std::function<std::optional<QString>()> signedInLogin = {});
    virtual ~MonitoringLogger() = default;

    // Virtual so that a test can read the records the engine hands over.
    virtual QCoro::Task<> logError(QString description, QString details, QString stackTrace, QString errorKind);
    virtual QCoro::Task<> logInfo(QString details, QString duration, QString inputObjects, QString functionName);

    // The records as they would be posted (for the day a phone record exists).
    nlohmann::ordered_json errorRecord(const QString &description, const QString &details, const QString &stackTrace,
                                       const QString &errorKind, const QString &appVersion,
                                       const QString &deviceInfo) const;
    nlohmann::ordered_json infoRecord(const QString &details, const QString &duration, const QString &inputObjects,
                                      const QString &functionName, const QString &appVersion,
                                      const QString &deviceInfo) const;

    static constexpr const char *kErrorPath = "/api/v1/errors/mobileerror";
    static constexpr const char *kInfoPath = "/api/v1/errors/mobileinfo";

private:
    // The phone's device record; none on a desktop.
    std::optional<QString> phoneDeviceInfo() const { return std::nullopt; }
    std::function<std::optional<QString>()> _login;
};

} // namespace vel
