#pragma once

// What the steps of one sync session share: the stored identity values, the run's diagnostics and
// the collaborators.

#include "core/utils/diagnostics/sync_logger/sync_logger.h"
#include "data/services/user_service/user_service.h"
#include "data/sync/sync_signals/sync_signal.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

    QCoro::Task<> send(SyncSignal s) const;
    // Sends a monitoring error record without waiting for it.
    void monitorError(const QString &title, const QString &details, const QString &errorKind) const;
    // Records a failure in the run's report under `site`.
    void record(std::exception_ptr error, const QString &site,
                DiagnosticConsequence consequence = DiagnosticConsequence::unknown) const;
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
