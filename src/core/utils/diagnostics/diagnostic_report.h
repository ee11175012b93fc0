#pragma once

// The diagnostic report of one synchronisation run or push-token registration: what went wrong
// (findings), every HTTP attempt, where the local time went (timing steps), counters and a few
// identifiers. Participants write into it through observe(), so a fault inside the diagnostics
// only marks the report incomplete and never disturbs the operation being diagnosed. Its
// readable text (at most 2500 UTF-16 code units, Russian, every identifier shape-filtered) goes
// to the diagnostics server; its local detail lines go to the log only.

#include "core/http_client/request_diagnostics.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

using Micros = std::chrono::microseconds;

enum class DiagnosticOperation { sync, pushToken };
enum class DiagnosticOutcome { error, partial, recovered, slowLocal };
enum class DiagnosticSource { backgroundPush, navigationInit, authorization, sessionRenewal, unknown };
enum class DiagnosticProblem {
    invalidType,
    database,
    invalidResponse,
    connectionTimeout,
    connectionError,
    responseTimeout,
    httpRejected,
    apiRejected,
    serverRejected,
    sessionExpired,
    tokenUnavailable,
    unknown
};
enum class DiagnosticConsequence {
    skippedFromRequest,
    notApplied,
    requestNotCompleted,
    rejectedByServer,
    postProcessingFailed,
    unknown
};
enum class DiagnosticWork { sqlRead, sqlWrite, convert, responseDecode, request };
enum class DiagnosticRejectionReason { accessDenied, notFound, unknown };

// The HTTP client's kinds of transport failure, by the names the client gives them.
enum class DiagnosticHttpErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown
};

// The reader-facing Russian texts.
QString diagnosticText(DiagnosticOperation v);
QString diagnosticText(DiagnosticSource v);
QString diagnosticText(DiagnosticProblem v);
QString diagnosticText(DiagnosticConsequence v);
QString diagnosticText(DiagnosticWork v);
QString diagnosticText(DiagnosticRejectionReason v);
// Plain value names ("sync", "backgroundPush", ...), as owners write them into log lines.
QString diagnosticName(DiagnosticOperation v);
QString diagnosticName(DiagnosticOutcome v);
QString diagnosticName(DiagnosticSource v);
QString diagnosticName(DiagnosticProblem v);
QString diagnosticName(DiagnosticHttpErrorKind v);

struct DiagnosticFinding {
    QString site;
    DiagnosticProblem problem = DiagnosticProblem::unknown;
    DiagnosticConsequence consequence = DiagnosticConsequence::unknown;
    std::optional<QString> table;
    std::optional<QString> uid;
    std::optional<QString> field;
    std::optional<QString> expectedType;
    std::optional<QString> actualType;
    std::optional<int> httpStatus;
    std::optional<int> apiCode;
    std::optional<int> systemCode;
    std::optional<DiagnosticWork> work;
    std::optional<QString> path;
    std::optional<QString> method;
    std::optional<QString> responseType;
    std::optional<int> sqliteCode;
    std::optional<QString> sqliteConstraint;
    std::optional<DiagnosticRejectionReason> rejectionReason;
    std::optional<bool> sentInRequest;
    std::optional<int> httpRequestId;
    std::optional<DiagnosticHttpErrorKind> httpErrorKind;
    std::optional<QString> contentType;

    QString toReadableFormat() const;
    QString toShortFormat() const;
    bool operator==(const DiagnosticFinding &) const = default;
};

struct DiagnosticHttpAttempt {
    int requestId = 0;
    int attempt = 1;
    QString method;
    QString host;
    QString path;
    Micros elapsed{0};
    std::optional<int> statusCode;
    std::optional<QString> responseType;
    std::optional<QString> contentType;
    std::optional<int> apiCode;

    QString toReadableFormat() const;
    // The normalised media type of a "content-type" header value (none for none or empty).
    static std::optional<QString> contentTypeOf(const std::optional<QString> &contentTypeHeader);
    // The integer under "error_code" of a decoded JSON object body (QVariantMap), or none.
    static std::optional<int> apiCodeOf(const QVariant &body);
};

struct DiagnosticTimingStep {
    QString name;
    QString label;
    QString group = QStringLiteral("local");
    Micros elapsed{0};
    std::optional<int> count;
    std::optional<int> inputCount;
    std::optional<QString> table;
    std::optional<QString> sqlTemplate;
    QString countUnit = QStringLiteral("записей");

    QString toReadableFormat() const;
    QString toLocalDetails() const;
};

struct DiagnosticDeviceInfo {
    std::optional<QString> appVersion;
    std::optional<QString> deviceModel;
    std::optional<QString> osVersion;
    QString toReadableFormat() const;
};

// What recordError knows of an HTTP response (filled by the HTTP client's diagnostics).
struct DiagnosticResponseInfo {
    bool arrived = true; // false: only the request is known (no response came)
    std::optional<int> statusCode;
    std::optional<QString> contentTypeHeader;
    QVariant body; // decoded JSON (QVariantMap / QVariantList / QString) or null
    bool hasBody = false;
    std::optional<QString> path; // request URL path
    std::optional<QString> method;
    QVariant requestId; // the request extra "velDiagnosticRequestId"
};

// The optional named arguments of recordError.
struct RecordErrorOptions {
    std::optional<DiagnosticWork> work;
    DiagnosticConsequence consequence = DiagnosticConsequence::unknown;
    std::optional<QString> table;
    std::optional<QString> field;
    std::optional<QString> expectedType;
    std::optional<QString> actualType;
    std::optional<QString> responseType;
    QVariant uid;
    std::optional<DiagnosticResponseInfo> response;
    std::optional<int> httpRequestId;
    std::optional<QString> stackTrace;
};

// What recordError reads of an HTTP client response: status, content type, decoded body, and the
// request's path, method and diagnostic request number.
DiagnosticResponseInfo diagnosticResponseInfo(const HttpResponse &response);

// Also the report the HTTP client's request diagnostics write into (HttpDiagnosticReport).
class DiagnosticReport : public HttpDiagnosticReport, public std::enable_shared_from_this<DiagnosticReport> {
public:
    explicit DiagnosticReport(DiagnosticOperation operation, std::optional<QDateTime> occurredAt = std::nullopt);
    static std::shared_ptr<DiagnosticReport> create(DiagnosticOperation operation,
                                                    std::optional<QDateTime> occurredAt = std::nullopt) {
        return std::make_shared<DiagnosticReport>(operation, occurredAt);
    }
    ~DiagnosticReport() override = default;

    QString id;
    QDateTime occurredAt; // UTC
    DiagnosticOperation operation;
    DiagnosticDeviceInfo deviceInfo;
    bool incomplete = false;
    std::optional<DiagnosticOutcome> outcome;
    std::optional<Micros> localElapsed;
    std::optional<Micros> networkElapsed;
    std::optional<Micros> totalElapsed;
    std::optional<Micros> queueWait;
    DiagnosticSource source = DiagnosticSource::unknown;
    std::optional<QString> diagnosticTraceId;
    std::optional<QString> userUid;
    std::optional<QString> pushProvider;
    std::optional<bool> pushTokenReceived;
    QStringList passes;
    QStringList appliedResponses;
    int passCount = 0;
    int rejectedObjectCount = 0;
    std::vector<DiagnosticFinding> findings;
    std::vector<DiagnosticTimingStep> timingSteps;
    QStringList codeLocations;
    std::vector<DiagnosticHttpAttempt> httpAttempts;
    QSet<int> recoveredRequestIds;
    int lastHttpRequestId = 0;

    // Runs action at once; an exception from it is swallowed and marks the report incomplete.
    void observe(const std::function<void()> &action) override;

    // The HTTP client's request diagnostics.
    int nextHttpRequestId() override { return ++lastHttpRequestId; }
    void addHttpAttempt(const HttpAttemptRecord &attempt) override;
    void addHttpRejection(const HttpRejectionRecord &rejection) override;
    void recordHttpFailure(const HttpRequestError &error, const HttpFailureRecord &failure) override;
    void markHttpRecovered(int requestId) override { recoveredRequestIds.insert(requestId); }
    // Turns an error into a finding (classified by its type) and appends it, inside observe.
    void recordError(std::exception_ptr error, const QString &site, const RecordErrorOptions &options = {});
    bool isRecoveredHttpFinding(const DiagnosticFinding &finding) const;
    // Starts reading the device data (application version) with a 5-second limit; returns at once.
    void captureDeviceInfo();

    // The value when it is text shaped 8-4-4-4-12 hexadecimal digits, else none.
    static std::optional<QString> safeUid(const QVariant &value);
    static std::optional<QString> safeUid(const QString &value) { return safeUid(QVariant(value)); }

    // The readable text, at most 2500 UTF-16 code units after the head; empty without outcome.
    QString toReadableFormat() const;
    // Everything, for the local log: the readable text, then every finding, step and attempt.
    QStringList localDetailLines() const;
    // Produces the same lines one at a time (stops when fn answers false).
    void forEachLocalDetailLine(const std::function<bool(const QString &)> &fn) const;
};

// Problem classification of recordError, exposed for the HTTP client's diagnostics.
DiagnosticProblem classifyDiagnosticError(std::exception_ptr error);

// Filters and small formats of the readable text.
namespace diagnostic_text {
inline constexpr int kLimit = 2500;
QString identifier(const std::optional<QString> &text);
QString objectUid(const std::optional<QString> &text);
QString host(const QString &text);
QString endpoint(const QString &text);
QString codeLabel(const QString &text);
QString metadata(const std::optional<QString> &text);
QString seconds(Micros d);
QString measurement(const std::optional<Micros> &d);
QString timingGroupLabel(const QString &group);
bool appendWithinLimit(QString &buffer, const QString &text, int reserve = 0);
} // namespace diagnostic_text

} // namespace vel
