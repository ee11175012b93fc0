#pragma once

// The sync service: takes sync requests from the whole application, queues them (one running,
// at most two waiting), checks reachability and the account, decides between a full and a small
// session (renewing the sync session when the server forgot it), runs the session and turns its
// signals into sync events. One diagnostic report per request, published when something went
// wrong or was slow.

#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/services/sync_service/sync_service.h"
#include "data/sync/session_check/sync_auth_data.h"
#include "data/sync/sync_helper/sync_helper.h"
#include "data/sync/sync_service/change_summary.h"
#include "data/sync/sync_service/sync_task_queue_controller.h"
#include "state/broadcast_stream.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

class CancelToken;

// A request whose session was found unknown to the server again in its retry.
class SyncSessionRetryExceededException : public AppError {
public:
    SyncSessionRetryExceededException() : AppError(QStringLiteral("SyncSessionRetryExceededException")) {}
};

// The run token of one signed-in account: closing it cancels the HTTP requests of the request in
// flight, and every request of a closed account does nothing.
class DesktopSyncAccount {
public:
    bool isClosed() const { return _closed; }
    QCoro::Task<> run(std::function<QCoro::Task<>()> task);
    void close();
    // The token of the request running under this account, or none.
    const std::shared_ptr<CancelToken> &inFlight() const { return _token; }

private:
    bool _closed = false;
    std::shared_ptr<CancelToken> _token;
};

struct SyncServiceDeps {
    UserStorage *userStorage = nullptr;
    AuthService *auth = nullptr;
    SettingsService *settings = nullptr;
    SyncHelper *helper = nullptr;
    SyncDatabaseHelper *applier = nullptr;
    UserService *userService = nullptr;
    SqfliteService *database = nullptr;
    // Where chat-message files are stored (a folder per file uid).
    QString filesFolder;

    // Whether the sync server answers (default: the probe of its origin, at most 5 s).
    std::function<QCoro::Task<bool>()> hasConnection;
    // Reloads the preferences store from disk after a session.
    std::function<QCoro::Task<>()> reloadPreferences;
    // Called after a newly opened sync session id was stored.
    std::function<void()> onSessionRenewed;
    // The reminder scheduler, after a session that changed tasks.
    std::function<QCoro::Task<>()> scheduleTaskNotifications;
    std::function<QCoro::Task<>()> scheduleDailyNotifications;
    // Registers the push token for a renewed session (login, session id, report, timing).
    std::function<QCoro::Task<>(QString, QString, std::shared_ptr<DiagnosticReport>, std::shared_ptr<SyncTimingLogger>)>
            registerPlatformToken;
    // Publishes a finished report (default: the diagnostics outbox, tag "SYNC_DIAGNOSTIC").
    std::function<QCoro::Task<>(std::shared_ptr<DiagnosticReport>)> publishReport;
};

class SyncServiceImpl final : public SyncService {
public:
    explicit SyncServiceImpl(SyncServiceDeps deps);
    ~SyncServiceImpl() override;

    void init() override;
    QCoro::Task<> sync(SyncRequest request) override;
    bool isSyncing() const override { return _queue.isProcessing(); }
    void notifyLocalChange(QSet<EntityType> entityTypes) override;
    QCoro::Task<> downloadMessageFile(const MessageElement &message) override;
    QCoro::Task<> suspendAccount() override;
    void resumeAccount() override;
    void dispose() override;

    state::Subscription listenSyncEvents(std::function<void(const SyncEvents &)> listener) override;
    BoolNotifier &isSyncingNotifier() override { return _isSyncing; }
    BoolNotifier &isAvatarsLoadingNotifier() override { return _avatarsLoading; }
    BoolNotifier &keepsFailingNotifier() override { return _keepsFailing; }

    // Listeners of the queue's changes (a request added, taken, dropped; processing on or off).
    void addQueueListener(std::function<void()> listener) { _queueListeners.push_back(std::move(listener)); }
    int pendingCount() const { return _queue.pendingCount(); }

private:
    struct RequestState {
        bool sessionInvalid = false;
        QElapsedTimer wait;
    };
    struct RunState {
        QString phase;
        bool tasksChanged = false;
        ChangeSummary changes;
        std::optional<ErrorSignal> failure;
        bool changesPublished = false; // the run's DataChangedEvent went out
        bool partLeftOut = false;      // a ProcessAll answer of the run left a part out whole
    };
    using Account = std::shared_ptr<DesktopSyncAccount>;
    using Report = std::shared_ptr<DiagnosticReport>;

    QCoro::Task<> syncRequest(Account account, Report report, bool forceNewSession, bool isFullSync, bool isInit,
                              int retriesLeft, TaskSyncSession guard);
    QCoro::Task<> runBody(Account account, Report report, std::shared_ptr<RequestState> request, bool isFullSync,
                          bool forceNewSession, TaskSyncSession guard);
    // Whether `guard` is still the bound session, read on the database thread: the loop never
    // waits for the write jobs ahead of it.
    QCoro::Task<bool> sessionIsCurrent(TaskSyncSession guard);
    QCoro::Task<> handleSignal(Account account, Report report, std::shared_ptr<RequestState> request,
                               TaskSyncSession guard, SyncSignal signal);
    QCoro::Task<> endOfSession(Report report, TaskSyncSession guard, int run);
    // The visibility pass over what the run stored, then the run's DataChangedEvent.
    QCoro::Task<> publishRunChanges(QString login, TaskSyncSession guard, int run);
    // The stored user record and the user's own entry among the members take the name that the
    // run stored in the user's own row (a rename made on another computer), so the account and
    // employees pages show it with the run's changes.
    QCoro::Task<> followOwnName(TaskSyncSession guard);
    QCoro::Task<std::optional<SyncType>> shouldPerformFullSync(Account account, bool isFullSync, Report report,
                                                               bool forceNewSession);
    QCoro::Task<QString> verifySessionUid(Account account, std::optional<QString> stored, Report report,
                                          bool forceNewSession, std::shared_ptr<SyncTimingLogger> timing);
    QCoro::Task<> traceStage(int run, QString stage, std::function<QCoro::Task<>()> body);
    static void finishReport(const Report &report, qint64 elapsedMs);
    void publish(SyncEvents event);
    void setAvatarsLoading(bool value);
    void queueChanged();
    void followRunToken(const std::function<std::shared_ptr<CancelToken>()> &source);

    // False once the service goes: a run or a signal that wakes after it touches nothing of it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    SyncServiceDeps _deps;
    SyncAuthDataRepairer _repairer;
    std::optional<state::BroadcastStream<SyncEvents>> _stream;
    bool _streamClosed = false;
    SyncTaskQueueController _queue;
    int _runCounter = 0;
    int _currentRun = 0;
    Account _account;
    RunState _run;
    BoolNotifier _isSyncing;
    BoolNotifier _avatarsLoading;
    BoolNotifier _keepsFailing;
    int _failedInARow = 0; // runs of this account that failed since the last one that completed
    std::vector<std::function<void()>> _queueListeners;
};

} // namespace vel
