#pragma once

// What the steps of one sync session share: the stored identity values, the run's diagnostics and
// the collaborators.

#include "core/utils/diagnostics/sync_logger/sync_logger.h"
#include "data/services/user_service/user_service.h"
#include "data/sync/sync_signals/sync_signal.h"
#include "data/sync/session_steps/source_location.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

class SqfliteService;
class MonitoringLogger;

struct SessionCredentials {
    QString login;
    std::optional<QString> password;
    QString sessionId;
    QString userUid;
    std::optional<QString> userToken;
};

// The session's own call stack: the steps in progress, innermost last, each with the source
// position it was entered at, and the signal the callback is handling. Its text is what error
// signals, findings and monitoring errors carry as their stack; a failure keeps the stack of the
// place that caught it first, so the session's error signal names the step that failed.
class SessionStack {
public:
    class Frame {
    public:
        Frame(std::shared_ptr<SessionStack> stack, QString name, SourceLocation where);
        Frame(Frame &&other) noexcept : _stack(std::move(other._stack)) {}
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;
        Frame &operator=(Frame &&) = delete;
        ~Frame();

    private:
        std::shared_ptr<SessionStack> _stack;
    };

    // "#0 <innermost> (src/...:line:column)" and one line per frame outwards; `where` is the
    // position inside the innermost frame.
    QString text(SourceLocation where = SourceLocation::current()) const;
    // The stack of a failure as first caught; the first note of a session is kept.
    void noteFailure(const QString &stack) {
        if (_failure.isEmpty()) _failure = stack;
    }
    QString failureOr(const QString &fallback) const { return _failure.isEmpty() ? fallback : _failure; }

private:
    struct Entry {
        QString name;
        QString position;
    };
    std::vector<Entry> _frames;
    QString _failure;
};

// "src/..." (or "packages/...") and the line and column of a source position.
QString sourcePosition(const SourceLocation &where);

struct SessionStepContext {
    SqfliteService *database = nullptr;
    UserService *userService = nullptr;
    MonitoringLogger *monitoring = nullptr; // none: no monitoring records
    std::shared_ptr<SyncLogger> logger;
    SyncRunDiagnostics diag;
    SessionCredentials credentials;
    SyncSignalCallback signal;                       // none: signals are dropped
    QString filesFolder;                             // where attachments, covers and photos live
    std::function<void(const QString &)> evictImage; // drops a file from the views' image cache
    // Told the organisation director's e-mail of each accepted VerifyUser answer (presence uses it).
    std::function<void(const QString &)> organizationEmail;
    std::shared_ptr<SessionStack> stack = std::make_shared<SessionStack>();

    // Enters a step of the session until the frame goes.
    SessionStack::Frame enter(QString name, SourceLocation where = SourceLocation::current()) const {
        return SessionStack::Frame(stack, std::move(name), where);
    }
    // The stack at this place of the innermost step.
    QString stackText(SourceLocation where = SourceLocation::current()) const {
        return stack->text(where);
    }

    // Hands the signal to the callback; a failure of the callback keeps the stack of the signal,
    // sent from `where`.
    QCoro::Task<> send(SyncSignal s, SourceLocation where = SourceLocation::current()) const {
        return sendFrom(std::move(s), where);
    }
    QCoro::Task<> sendFrom(SyncSignal s, SourceLocation where) const;
    // Sends a monitoring error record without waiting for it, with the stack at `where`.
    void monitorError(const QString &title, const QString &details, const QString &errorKind,
                      SourceLocation where = SourceLocation::current()) const;
    // Records a failure in the run's report under `site`, with the stack where it was caught.
    void record(std::exception_ptr error, const QString &site,
                DiagnosticConsequence consequence = DiagnosticConsequence::unknown,
                SourceLocation where = SourceLocation::current()) const;
};

// Transport failures that end a step quietly (the session goes on): connection time-out,
// connection error, and unclassified failures.
bool isSkippableTransportFailure(std::exception_ptr error);
bool isTransportFailure(std::exception_ptr error);
// A transport failure that does not end its step quietly: notes the sync-log error and raises the
// failure that names the transport failure's kind, the step and the HTTP status.
[[noreturn]] void logTransportException(const SessionStepContext &ctx, std::exception_ptr error,
                                        const QString &step);

} // namespace vel
