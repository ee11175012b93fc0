/*
 * Builds JSON records for errors and timings, and offers logging coroutines that end early because
 * no phone device record exists here. Both record builders ask the stored login reader afresh at
 * each call and pass free text through the masking helper. The logging coroutines do not call the
 * builders, so a caller that wants a record asks for it directly and supplies the version and
 * device texts.
 */
#include "core/utils/diagnostics/monitoring_logger.h"

#include "core/utils/logger/logger.h"

namespace vel {

MonitoringLogger::MonitoringLogger(std::function<std::optional<QString>()> signedInLogin)
    : _login(std::move(signedInLogin)) {}

namespace {
// Free text such as details and stack traces is masked here before it enters a record; the
// version, device and function names are copied as given.
std::string text(const QString &s) { return maskLogText(s).toStdString(); }
} // namespace

nlohmann::ordered_json MonitoringLogger::errorRecord(const QString &description, const QString &details,
                                                     const QString &stackTrace, const QString &errorKind,
                                                     const QString &appVersion, const QString &deviceInfo) const {
    nlohmann::ordered_json r;
    // An unset reader and a reader without a login both give a JSON null, so the email key is
    // present in either case.
    const auto login = _login ? _login() : std::nullopt;
    r["email"] = login ? nlohmann::ordered_json(login->toStdString()) : nlohmann::ordered_json();
    r["platform"] = 5;
    r["appVersion"] = appVersion.toStdString();
    r["deviceinfo"] = deviceInfo.toStdString();
    r["exceptiontype"] = text(errorKind);
    r["description"] = text(description);
    r["details"] = text(details);
    r["stacktrace"] = text(stackTrace);
    return r;
}

nlohmann::ordered_json MonitoringLogger::infoRecord(const QString &details, const QString &duration,
                                                    const QString &inputObjects, const QString &functionName,
                                                    const QString &appVersion, const QString &deviceInfo) const {
    nlohmann::ordered_json r;
    const auto login = _login ? _login() : std::nullopt;
    r["email"] = login ? nlohmann::ordered_json(login->toStdString()) : nlohmann::ordered_json();
    r["platform"] = 5;
    r["appVersion"] = appVersion.toStdString();
    r["deviceinfo"] = deviceInfo.toStdString();
    r["function"] = functionName.toStdString();
    // The duration stays text in the record: "120" is written as a JSON string, not as a number.
    r["duration"] = duration.toStdString();
    r["details"] = text(details);
    r["input_objects"] = text(inputObjects);
    return r;
}

QCoro::Task<> MonitoringLogger::logError(QString description, QString details, QString stackTrace, QString errorKind) {
    // Without a phone's device record there is nothing to send; the failure is swallowed silently.
    if (!phoneDeviceInfo()) co_return;
    Q_UNUSED(description);
    Q_UNUSED(details);
    Q_UNUSED(stackTrace);
    Q_UNUSED(errorKind);
}

QCoro::Task<> MonitoringLogger::logInfo(QString details, QString duration, QString inputObjects, QString functionName) {
    // This co_return is also what makes the function a coroutine, so it has to stay as long as the
    // body awaits nothing else.
    if (!phoneDeviceInfo()) co_return;
    Q_UNUSED(details);
    Q_UNUSED(duration);
    Q_UNUSED(inputObjects);
    Q_UNUSED(functionName);
}

} // namespace vel
