#pragma once

// Runs one sync session against the server: a full session (members, VerifyUser, complete
// ProcessAll, PutAll, covers and photos) or a small one (ProcessAll of file and photo versions,
// the session changes, PutAll, photos). The session reports its progress only through the
// signals it hands to the callback, awaiting each; every step failure ends in an ErrorSignal.

#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/sync/sync_signals/sync_signal.h"
#include "data/sync/session_steps/source_location.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vel {

class AuthService;
class MonitoringLogger;
class RequestBuilder;
class SettingsService;
class SqfliteService;
class SyncDatabaseHelper;
class SyncLogger;
class UserService;
class UserStorage;
struct SessionStepContext;

enum class SyncType { full, small };
QString syncTypeName(SyncType type);

// A step's answer was not usable; the code is 503 when the protocol client gave none.
struct ProcessAllError {
    qint64 code = 0;
};
struct PutAllError {
    qint64 code = 0;
};
struct GetSessionChangesError {
    qint64 code = 0;
};

// The text of a failure as a session reports it: "Exception: " and the message for a generic
// failure, the failure's own text otherwise.
QString syncFailureText(std::exception_ptr error);

struct SyncHelperDeps {
    UserStorage *userStorage = nullptr;
    SettingsService *settings = nullptr;
    SqfliteService *database = nullptr;
    UserService *userService = nullptr;
    AuthService *auth = nullptr;
    SyncDatabaseHelper *applier = nullptr;
    RequestBuilder *builder = nullptr;
    MonitoringLogger *monitoring = nullptr; // none: no monitoring records
    QString filesFolder;                    // attachments, covers and photos
    std::function<void(const QString &)> evictImage;
    // The organisation director's e-mail of each accepted VerifyUser answer.
    std::function<void(const QString &)> organizationEmail;
};

class CancelToken;

class SyncHelper {
public:
    explicit SyncHelper(SyncHelperDeps deps);

    // Completes when the session has ended. Raises only for failures outside the steps (missing
    // identity values, a failure while reporting the session's failure).
    QCoro::Task<> startSync(std::shared_ptr<DiagnosticReport> report, SyncSignalCallback callback, SyncType type,
                            std::optional<TaskSyncSession> session);

    // The token a session's requests are cancelled with (see UserService::followCancelToken).
    void followCancelToken(const std::function<std::shared_ptr<CancelToken>()> &source);

    // The timing logger every session shares (sessions never overlap).
    const std::shared_ptr<SyncTimingLogger> &timing() const { return _timing; }

private:
    QCoro::Task<> fullSession(SessionStepContext ctx, std::optional<TaskSyncSession> session);
    QCoro::Task<> smallSession(SessionStepContext ctx, std::optional<TaskSyncSession> session);

    using ProcessAllResult = std::variant<std::monostate, ResponseProcessAll, ProcessAllError>;
    using PutAllResult = std::variant<std::monostate, PutAllResponse, PutAllError>;
    using SessionChangesResult = std::variant<GetSessionChangesResponse, GetSessionChangesError>;

    QCoro::Task<ProcessAllResult> processAllRequest(bool full, SessionStepContext ctx,
                                                    std::optional<TaskSyncSession> session);
    QCoro::Task<SessionChangesResult> getSessionChanges(SessionStepContext ctx, std::optional<TaskSyncSession> session);
    QCoro::Task<> clearSessionChanges(SessionStepContext ctx, qint64 order);
    QCoro::Task<> flagUnsentRowsAgain(const SessionStepContext &ctx);
    QCoro::Task<PutAllResult> putAllRequest(SessionStepContext ctx, ResponseProcessAll answer,
                                            std::optional<TaskSyncSession> session);

    // The common failure handling of the four protocol steps: records and reports the failure,
    // then either ends the step quietly (true) or throws the step's failure.
    bool handleStepFailure(const SessionStepContext &ctx, std::exception_ptr error, const QString &tag,
                           const QString &title, const QString &transportStep, const QString &prefix,
                           bool quietOnSkippable, SourceLocation where = SourceLocation::current());
    void monitorInfo(const SessionStepContext &ctx, const QString &function, qint64 elapsedMs,
                     const QString &stepsContaining, const QString &inputObjects);

    SyncHelperDeps _deps;
    std::shared_ptr<SyncTimingLogger> _timing;
};

} // namespace vel
