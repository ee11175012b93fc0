#pragma once

// The small HTTP seam of the diagnostics: one JSON POST, no interceptors, no retries, every
// status counts as an answer. Error reports and the outbox delivery post through it, so tests
// can point them at a loopback server or stub the network away.

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

namespace vel {

// Cancels one request in flight; it then ends as a transport failure of kind "cancel".
class DiagnosticCancelHandle : public QObject {
    Q_OBJECT
public:
    void cancel(const QString &reason) {
        if (_cancelled) return;
        _cancelled = true;
        _reason = reason;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return _cancelled; }
    QString reason() const { return _reason; }

Q_SIGNALS:
    void cancelled();

private:
    bool _cancelled = false;
    QString _reason;
};

// A request that got no HTTP answer. kind names the failure as the transport classifies it:
// "cancel", "connectionError", "connectionTimeout", "badCertificate", "unknown".
class DiagnosticTransportError : public std::runtime_error {
public:
    explicit DiagnosticTransportError(QString kind) : std::runtime_error(kind.toStdString()), _kind(std::move(kind)) {}
    const QString &kind() const { return _kind; }

private:
    QString _kind;
};

class DiagnosticPoster {
public:
    virtual ~DiagnosticPoster() = default;
    // Posts body as application/json and answers the status; throws DiagnosticTransportError.
    virtual QCoro::Task<int> postJson(QString url, QByteArray body, std::shared_ptr<DiagnosticCancelHandle> cancel) = 0;

    // A poster over the HTTP client's transport of its own (TLS verification on, no cookies).
    static std::shared_ptr<DiagnosticPoster> createDefault();
};

} // namespace vel
