/*
 * Turns a sync request into queued session runs and tells the rest of the program about them
 * through events, notifiers and a diagnostic report. A request goes from sync through syncRequest
 * into the queue; there runBody chooses the session type, starts the helper and receives its
 * signals in handleSignal, which collects the changes that publishRunChanges later announces.
 * Three pieces of state tie this together: the account object ends requests from outside, _run
 * belongs to the run in progress, and RequestState carries results back to the waiting request.
 * The alive flag is copied before waits because coroutines can resume after the service is
 * destroyed. init opens the event stream, and resumeAccount has to follow suspendAccount before
 * new requests do anything.
 */
#include "core/async/release.h"
#include "data/sync/sync_service/sync_service_impl.h"

#include "core/async/abandoned.h"
#include "core/async/worker_thread.h"
#include "core/config/app_config.h"
#include "core/helpers/safe_path.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/internet_checker.h"
#include "core/utils/clock/clock.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/user_service/action_call.h"
#include "data/services/user_service/user_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/sync/session_steps/media_transfer.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"
#include "domain/models/download_photo_request/download_photo_request.h"
#include "domain/models/elements/message_element.h"

#include <QDir>
#include <QFile>

namespace vel {

namespace {

// These labels have two uses: they are the site text in the report, and runBody compares them to
// decide how a failure is recorded. kPhaseDecide and kPhaseHelper stand for steps that may have
// added a finding of their own; a failure under another label is recorded by runBody in any case.
const QString kPhaseDecide = QStringLiteral("SyncServiceImpl._shouldPerformFullSync");
const QString kPhaseHelper = QStringLiteral("SyncHelper.startSync");
const QString kPhaseSignal = QStringLiteral("SyncServiceImpl._updateFromSignal");
const QString kPhaseVisible = QStringLiteral("SyncServiceImpl.updateVisibleTasks");
const QString kPhaseNotifications = QStringLiteral("SyncServiceImpl.scheduleNotifications");
const QString kPhasePreferences = QStringLiteral("SyncServiceImpl.reloadPreferences");
// Five seconds in microseconds. finishReport tests with a strict greater-than, so a local time of
// exactly 5,000,000 does not count as slow.
constexpr qint64 kSlowLocalMicros = 5000000;

// Rethrows the failure to reach its dynamic type, so the pointer must not be null. The text is
// whatever typeid gives on the platform, fit for a log but not for comparisons; something thrown
// that is not a std::exception yields "unknown".
QString failureTypeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {}
    return QStringLiteral("unknown");
}

// The text of a stored failure, with one leading "Exception: " taken off so that the failure
// raised from it reads as the signal did.
QString withoutPrefix(const QString &message) {
    static const QString prefix = QStringLiteral("Exception: ");
    return message.startsWith(prefix) ? message.mid(prefix.size()) : message;
}

// Matches both the problem and the code, because session findings come with two codes that are
// treated differently here: 3 ends in AuthExpiredEvent, 25 leads to a retry with a new session.
bool isSessionFinding(const DiagnosticFinding &f, int code) {
    return f.problem == DiagnosticProblem::sessionExpired && f.apiCode && *f.apiCode == code;
}

DiagnosticFinding sessionFinding(const QString &site, int code) {
    DiagnosticFinding f;
    f.site = site;
    f.problem = DiagnosticProblem::sessionExpired;
    f.consequence = DiagnosticConsequence::unknown;
    f.apiCode = code;
    return f;
}

} // namespace

// Runs one task under a fresh cancel token that close() can reach through _token. The failure is
// held back so that the token is dropped before the exception leaves. A task handed in after
// close() is not started and the call ends normally.
QCoro::Task<> DesktopSyncAccount::run(std::function<QCoro::Task<>()> task) {
    if (_closed) co_return;
    auto token = CancelToken::create();
    _token = token;
    std::exception_ptr failure;
    try {
        auto work = DioClient::withCancelToken(token, std::move(task));
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // The comparison keeps this run from clearing a token that is not its own. After close() the
    // member is already null, so nothing is reset here.
    if (_token == token) _token.reset();
    if (failure) std::rethrow_exception(failure);
}

// The closed mark is set before the cancel, so code that wakes through the cancellation already
// sees the account as ended. Taking the token out first makes a second close() harmless: it finds
// no token to cancel.
void DesktopSyncAccount::close() {
    _closed = true;
    if (auto t = std::exchange(_token, nullptr)) t->cancel(QStringLiteral("account ended"));
}

SyncServiceImpl::SyncServiceImpl(SyncServiceDeps deps)
    : _deps(std::move(deps)), _repairer(_deps.auth, _deps.userStorage, _deps.settings),
      _queue([this] { queueChanged(); }), _account(std::make_shared<DesktopSyncAccount>()) {
    // A caller may supply its own probe; otherwise the configured sync origin is asked. The
    // checker is a local of the coroutine so that it lives until the awaited probe has finished.
    if (!_deps.hasConnection)
        _deps.hasConnection = []() -> QCoro::Task<bool> {
            InternetChecker checker;
            auto probe = checker.hasConnection(AppConfig::current().syncOrigin());
            co_return co_await std::move(probe);
        };
    if (!_deps.publishReport)
        _deps.publishReport = [](std::shared_ptr<DiagnosticReport> report) {
            return InspectorService::publishDiagnosticReport(std::move(report), QStringLiteral("SYNC_DIAGNOSTIC"));
        };
    // Every request of a run is cancelled with the run's token when its account ends, also the
    // ones a run starts after a database or worker wait, where the token's scope no longer holds.
    followRunToken([alive = std::weak_ptr<bool>(_alive), this]() -> std::shared_ptr<CancelToken> {
        // Both tests are needed. The weak pointer fails when nobody holds the flag any more, but a
        // waiting coroutine may still hold a copy after the service is gone, and then it is the
        // flag's value that says so. In either case _account is not touched.
        const auto held = alive.lock();
        if (!held || !*held) return nullptr;
        return _account->inFlight();
    });
}

// Hands the same token source to the three services that send requests, skipping those not
// supplied. The destructor calls it with an empty function, so that they no longer keep a callback
// that refers to this service.
void SyncServiceImpl::followRunToken(const std::function<std::shared_ptr<CancelToken>()> &source) {
    if (_deps.userService) _deps.userService->followCancelToken(source);
    if (_deps.auth) _deps.auth->followCancelToken(source);
    if (_deps.helper) _deps.helper->followCancelToken(source);
}

// Requests still waiting in the queue resume after the service is gone: closing the account makes
// each of them end without touching it.
SyncServiceImpl::~SyncServiceImpl() {
    *_alive = false;
    // The flag is already false at this point, so a coroutine woken by the cancellation finds the
    // service marked as gone.
    _account->close();
    followRunToken({});
}

// Works on a copy of the listeners, so that one which adds or removes a listener while being
// called does not disturb the loop.
void SyncServiceImpl::queueChanged() {
    const auto listeners = _queueListeners;
    for (const auto &l : listeners) l();
}

// Replaces a stream that is already held, so listeners belong after this call. It also lifts the
// closed mark that dispose() sets, without which publish() would go on dropping events, and starts
// the count of failed runs at zero.
void SyncServiceImpl::init() {
    _stream.emplace();
    _streamClosed = false;
    _isSyncing.setValue(false);
    _avatarsLoading.setValue(false);
    _failedInARow = 0;
    keepsFailingNotifier().setValue(false);
}

void SyncServiceImpl::publish(SyncEvents event) {
    if (_stream && !_streamClosed) _stream->add(std::move(event));
}

// Creates the stream when there is none, so listening before init() is possible. After dispose() a
// new stream made here stays silent until init() is called, because publish() also tests
// _streamClosed.
state::Subscription SyncServiceImpl::listenSyncEvents(std::function<void(const SyncEvents &)> listener) {
    if (!_stream) _stream.emplace();
    return _stream->listen(std::move(listener));
}

// The empty uid lists mean that just the kind of data is named; a listener cannot tell from this
// event which rows changed.
void SyncServiceImpl::notifyLocalChange(QSet<EntityType> entityTypes) {
    publish(DataChangedEvent{std::move(entityTypes), {}, {}, {}, {}});
}

void SyncServiceImpl::setAvatarsLoading(bool value) {
    if (_streamClosed) return;
    if (_avatarsLoading.value() == value) return;
    logger().debug(QStringLiteral("Этап загрузки аватаров: isLoading=") +
                   (value ? QStringLiteral("true") : QStringLiteral("false")));
    _avatarsLoading.setValue(value);
}

// Wraps one request in a diagnostic report: it checks the database, captures the session the
// request belongs to, runs it, then completes and publishes the report before passing a failure
// on. When no session can be captured the request ends without a run.
QCoro::Task<> SyncServiceImpl::sync(SyncRequest request) {
    // The request keeps the account object it began with. resumeAccount() puts a new object into
    // _account, so reading the member later could make an old request look open again.
    Account account = _account;
    if (account->isClosed()) co_return;
    const std::shared_ptr<const bool> alive = _alive;
    QElapsedTimer stopwatch;
    stopwatch.start();
    Report report = DiagnosticReport::create(DiagnosticOperation::sync, Clock::instance().nowUtc());
    report->userUid = _deps.userStorage->readUserUid();
    report->diagnosticTraceId = request.diagnosticTraceId;
    report->source = request.diagnosticTraceId ? DiagnosticSource::backgroundPush : DiagnosticSource::unknown;
    report->captureDeviceInfo();
    report->observe([&] {
        logger().info(QStringLiteral("[SYNC_DIAGNOSTIC] start id=") + report->id + QStringLiteral(" source=") +
                      diagnosticName(report->source));
    });

    // A coroutine cannot co_await inside a catch handler, and the report still has to be published
    // after a failure. The exception is therefore kept here and rethrown at the very end.
    std::exception_ptr failure;
    try {
        // Nothing of a file left by a crash is sent or changed by a sync before its page check has
        // passed (it runs while the window comes up); damage ends the sync as a failure.
        auto checked = _deps.database->pageCheck();
        co_await std::move(checked);
        if (!*alive) co_return;
        // Read on the database thread: a start-up sync never waits in the loop for the start-up's reads.
        auto capture = _deps.database->read([login = _deps.userStorage->readUserLogin()](sqlite::Connection &c) {
            return TaskSyncSession::captureSync(c, login);
        });
        const std::optional<TaskSyncSession> guard = co_await std::move(capture);
        // A service that went away while the session was read ends the request untouched; an
        // account that ended meanwhile still closes its report (nothing is published for it).
        if (!*alive) co_return;
        if (guard && !account->isClosed()) {
            // The request starts with one retry in hand and without forcing a new session;
            // syncRequest forces one itself when the server no longer knows the session.
            auto run = syncRequest(account, report, false, request.isFullSync, request.isInit, 1, *guard);
            co_await std::move(run);
        }
    } catch (const async::Abandoned &) {
        // An abandoned wait leaves at once, past the report and its publishing, since members may
        // no longer be there to use.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !account->isClosed()) {
        // A step that failed further down has usually left its own finding; recording here as well
        // would count the same failure twice.
        if (report->findings.empty()) report->recordError(failure, QStringLiteral("SyncServiceImpl.sync"));
        report->outcome = DiagnosticOutcome::error;
    }
    finishReport(report, stopwatch.elapsed());
    // A report without an outcome is a normal sync and is not published. finishReport has run by
    // now, so partial, recovered and slow syncs do carry one.
    if (!account->isClosed() && report->outcome) {
        auto publishing = _deps.publishReport(report);
        co_await std::move(publishing);
    }
    report->observe([&] {
        logger().info(QStringLiteral("[SYNC_DIAGNOSTIC] end id=") + report->id + QStringLiteral(" outcome=") +
                      (report->outcome ? diagnosticName(*report->outcome) : QStringLiteral("normal")));
    });
    if (failure && !account->isClosed()) std::rethrow_exception(failure);
}

// Settles the outcome by precedence. An error set earlier stays; a finding that was not recovered
// makes the sync partial, even over an outcome of recovered; remaining findings decide between
// error and recovered; a slow local part counts when nothing else was found. The elapsed time
// arrives in milliseconds, so 1200 is stored as 1,200,000 microseconds.
void SyncServiceImpl::finishReport(const Report &report, qint64 elapsedMs) {
    report->totalElapsed = Micros(elapsedMs * 1000);
    if (report->outcome == DiagnosticOutcome::error) return;
    bool unrecovered = false;
    for (const auto &f : report->findings)
        if (!report->isRecoveredHttpFinding(f) && !isSessionFinding(f, 25)) unrecovered = true;
    // Example: a code 25 finding alone does not set unrecovered, so the recovered outcome that
    // endOfSession gave survives. Add a second finding that is neither code 25 nor a recovered
    // HTTP one, and the outcome becomes partial. With no findings, a local time of 5,200,000
    // microseconds gives slowLocal.
    if (unrecovered) report->outcome = DiagnosticOutcome::partial;
    else if (!report->outcome && !report->findings.empty())
        report->outcome =
                report->recoveredRequestIds.isEmpty() ? DiagnosticOutcome::error : DiagnosticOutcome::recovered;
    else if (!report->outcome && report->localElapsed && report->localElapsed->count() > kSlowLocalMicros)
        report->outcome = DiagnosticOutcome::slowLocal;
}

// Handles one attempt: probe the connection, queue the run, wait for it, and start over if the
// server did not know the session. The flag goes up before the probe, so the interface shows a
// sync while nothing is queued yet.
QCoro::Task<> SyncServiceImpl::syncRequest(Account account, Report report, bool forceNewSession, bool isFullSync,
                                           bool isInit, int retriesLeft, TaskSyncSession guard) {
    _isSyncing.setValue(true);
    logger().info(QStringLiteral("Начало sync(). isSyncing: ") +
                  (isSyncing() ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", очередь: ") +
                  QString::number(_queue.pendingCount()));
    auto probe = _deps.hasConnection();
    const bool reachable = co_await std::move(probe);
    // This test also covers a destroyed service. The destructor closes the current account, and an
    // earlier account is replaced only once it is closed, so whichever one a request holds reads
    // as closed by then.
    if (account->isClosed()) co_return;
    // Being offline is not a failure here: the request ends normally, without a finding, and
    // neither SyncStartedEvent nor SyncFinishedEvent is sent for it.
    if (!reachable) {
        logger().warning(QStringLiteral("sync() пропущен: статус сети false"));
        _isSyncing.setValue(false);
        publish(InternetConnectionChangedEvent{false});
        _queue.completePendingTasks();
        co_return;
    }
    publish(InternetConnectionChangedEvent{true});
    publish(SyncStartedEvent{});
    // Shared with the queued run, which reads the wait timer and sets sessionInvalid through
    // handleSignal. A new one is made for each attempt, so a retry does not start with the mark of
    // the attempt before it.
    auto state = std::make_shared<RequestState>();
    state->wait.start();
    SyncTaskQueueController::Task task = [this, account, report, state, isFullSync, forceNewSession, guard]() {
        return account->run([this, account, report, state, isFullSync, forceNewSession, guard]() {
            return runBody(account, report, state, isFullSync, forceNewSession, guard);
        });
    };
    std::exception_ptr failure;
    try {
        auto queued = _queue.enqueue(std::move(task));
        co_await std::move(queued);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure is rethrown, so a run cancelled because its account ended does not
    // surface as a sync error. It also leaves _isSyncing alone, which suspendAccount() lowers
    // itself.
    if (account->isClosed()) co_return;
    // Other requests may still be in the queue; the flag stays up until the queue has nothing in
    // progress.
    if (!_queue.isProcessing()) _isSyncing.setValue(false);
    if (failure) std::rethrow_exception(failure);

    if (!account->isClosed() && state->sessionInvalid) {
        // Example: the first attempt has retriesLeft 1 and meets an unknown session, so a second
        // one runs with 0, a forced new session and a full sync. If that one is refused as well,
        // the exception is thrown here instead of going round again.
        if (retriesLeft == 0) throw SyncSessionRetryExceededException();
        logger().warning(QStringLiteral("Sync session became invalid. Retrying once with a refreshed session."));
        auto retry = syncRequest(account, report, true, true, isInit, retriesLeft - 1, guard);
        co_await std::move(retry);
    }
}

// Logs the start, end and duration of a stage and passes its failure on unchanged. It uses no
// member of the service, so callers test the alive flag themselves after awaiting it.
QCoro::Task<> SyncServiceImpl::traceStage(int run, QString stage, std::function<QCoro::Task<>()> body) {
    QElapsedTimer t;
    t.start();
    const QString head = QStringLiteral("[SYNC_STAGE] run=%1 stage=%2 status=").arg(run).arg(stage);
    logger().debug(head + QStringLiteral("start"));
    try {
        // The body is a by-value parameter and so lives in this coroutine's frame. That matters
        // when it is a coroutine lambda: its captures sit in the function object, which must
        // outlast the task it returned.
        auto work = body();
        co_await std::move(work);
    } catch (...) {
        logger().warning(head + QStringLiteral("error type=") + failureTypeName(std::current_exception()) +
                         QStringLiteral(" elapsedMs=") + QString::number(t.elapsed()));
        throw;
    }
    logger().debug(head + QStringLiteral("end elapsedMs=") + QString::number(t.elapsed()));
}

// The queued part of a request: check the session, choose the type, run the helper, then do the
// follow-up work, keeping _run.phase up to date so that a failure can be labelled. Failed or not,
// it closes with the same events and then rethrows.
QCoro::Task<> SyncServiceImpl::runBody(Account account, Report report, std::shared_ptr<RequestState> request,
                                       bool isFullSync, bool forceNewSession, TaskSyncSession guard) {
    if (account->isClosed()) co_return;
    // A run whose service goes while it waits touches nothing of it once it wakes.
    const std::shared_ptr<const bool> alive = _alive;
    const int n = ++_runCounter;
    _currentRun = n;
    logger().debug(QStringLiteral("[SYNC_STAGE] run=%1 stage=queue status=start pending=%2")
                           .arg(n)
                           .arg(_queue.pendingCount()));
    // Adds to the time already recorded, because a retry queues again under the same report. Waits
    // of 300 ms and 200 ms end up as 500,000 microseconds.
    report->queueWait = report->queueWait.value_or(Micros(0)) + Micros(request->wait.elapsed() * 1000);
    // The last run's changes (every uid of a large upload) are let go on a pool thread.
    async::releaseOnWorker(std::exchange(_run, RunState{}));
    _run.phase = kPhaseDecide;

    std::exception_ptr failure;
    try {
        auto current = sessionIsCurrent(guard);
        const bool isCurrent = co_await std::move(current);
        // Reads the local copy of the flag, since the member itself is gone with the service. The
        // same test follows the later waits, before a member is used again.
        if (!*alive) co_return;
        if (isCurrent) {
            auto decide = shouldPerformFullSync(account, isFullSync, report, forceNewSession);
            const std::optional<SyncType> type = co_await std::move(decide);
            bool still = !account->isClosed();
            if (still) {
                // The session is checked a second time because the decision talks to the server
                // and may take long; another account may have signed in meanwhile, and its data
                // must not be mixed with this run.
                auto again = sessionIsCurrent(guard);
                still = co_await std::move(again);
                if (!*alive) co_return;
            }
            // No type means a closed account or a login refused with code 3. The closed case is
            // already excluded by still, so this is the refusal. Nothing is thrown: the run ends
            // without SyncFailedEvent and without raising the count of failed runs.
            if (still && !type) {
                report->outcome = DiagnosticOutcome::error;
                report->findings.push_back(sessionFinding(QStringLiteral("SyncServiceImpl._verifySessionUid"), 3));
                publish(AuthExpiredEvent{});
            } else if (still) {
                // Resetting _run also wipes its phase, which is why the phase is set again below,
                // before the helper starts.
                async::releaseOnWorker(std::exchange(_run, RunState{}));
                report->passCount += 1;
                report->passes << syncTypeName(*type);
                _run.phase = kPhaseHelper;
                logger().debug(QStringLiteral("[SYNC_STAGE] run=%1 stage=helper status=start").arg(n));
                SyncSignalCallback callback = [this, account, report, request, guard](SyncSignal s) {
                    return handleSignal(account, report, request, guard, std::move(s));
                };
                auto session = _deps.helper->startSync(report, callback, *type, guard);
                co_await std::move(session);
                logger().debug(QStringLiteral("[SYNC_STAGE] run=%1 stage=helper status=end").arg(n));
                if (!account->isClosed()) {
                    // The helper reports a failed step by signal and then ends normally.
                    // handleSignal has kept that signal, and it becomes an exception here, so that
                    // the failure path below and the caller of sync() get to see it.
                    if (_run.failure) throw GeneralError(withoutPrefix(_run.failure->message));
                    // A full session that left nothing out brought what an earlier one owed.
                    if (*type == SyncType::full && !_run.partLeftOut && _deps.applier) {
                        auto settle = _deps.applier->clearFullSyncOwed(guard);
                        co_await std::move(settle);
                        if (!*alive) co_return;
                    }
                    // Notifications are rescheduled just when a TaskChangedSignal arrived, whereas
                    // the preferences below are reloaded after each good run. The phase changes
                    // first, so that a failure here counts as one of follow-up work and not of the
                    // session.
                    if (_run.tasksChanged) {
                        _run.phase = kPhaseNotifications;
                        if (_deps.scheduleTaskNotifications) {
                            auto s = traceStage(n, QStringLiteral("task_notifications"),
                                                _deps.scheduleTaskNotifications);
                            co_await std::move(s);
                            if (!*alive) co_return;
                        }
                        if (_deps.scheduleDailyNotifications) {
                            auto s = traceStage(n, QStringLiteral("daily_notifications"),
                                                _deps.scheduleDailyNotifications);
                            co_await std::move(s);
                            if (!*alive) co_return;
                        }
                    }
                    _run.phase = kPhasePreferences;
                    if (_deps.reloadPreferences) {
                        auto s = traceStage(n, QStringLiteral("preferences"), _deps.reloadPreferences);
                        co_await std::move(s);
                        if (!*alive) co_return;
                    }
                    publish(InternetConnectionChangedEvent{true});
                    publish(UpdateStateMessageEvent{});
                    // The count is of failures in a row, so one good run takes it back to zero and
                    // lowers the notifier.
                    _failedInARow = 0;
                    keepsFailingNotifier().setValue(false);
                }
            }
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        const QString phase = _run.phase;
        // Example: PutAll was applied and then scheduling notifications throws. The phase is
        // kPhaseNotifications, so the failure is recorded with postProcessingFailed, because the
        // data did arrive. A failure the helper signalled keeps kPhaseHelper and already has a
        // finding, so nothing is added.
        if ((phase != kPhaseHelper && phase != kPhaseDecide) || report->findings.empty()) {
            RecordErrorOptions o;
            o.consequence = (phase != kPhaseHelper && phase != kPhaseDecide && !report->appliedResponses.isEmpty())
                    ? DiagnosticConsequence::postProcessingFailed
                    : DiagnosticConsequence::unknown;
            report->recordError(failure, phase, o);
        }
        logger().error(QStringLiteral("[SYNC_DIAGNOSTIC] failed id=") + report->id + QStringLiteral(" phase=") + phase);
        if (!account->isClosed()) {
            publish(SyncFailedEvent{});
            if (++_failedInARow >= kFailedRunsShown) keepsFailingNotifier().setValue(true);
        }
        // What the run stored before it failed (a ProcessAll answer applied, then a later step
        // gave up) is in the database: the open lists and windows are told of it, as after a run
        // that ended well, instead of waiting for the next good run or a restart.
        const std::optional<QString> login = _deps.userStorage->readUserLogin();
        // endOfSession may have announced the changes before a later stage failed;
        // changesPublished prevents the same lists from going out twice. Without an applied answer
        // there is nothing to announce.
        if (!account->isClosed() && !_run.changesPublished && !report->appliedResponses.isEmpty() && login &&
            !login->isEmpty()) {
            try {
                auto changes = publishRunChanges(*login, guard, n);
                co_await std::move(changes);
            } catch (const async::Abandoned &) {
                throw;
            } catch (const std::exception &e) {
                // A failure of this extra step is logged and dropped, so that the one rethrown at
                // the end is still the failure that stopped the run.
                logger().warning(QStringLiteral("[SYNC_STAGE] run=%1 stage=visibility after a failed run: ").arg(n) +
                                 QString::fromUtf8(e.what()));
            }
            if (!*alive) co_return;
        }
    }
    // Reached by good and failed runs alike, and by those whose session was no longer current. The
    // avatar flag is lowered here because a session that broke off may not have sent the signal
    // that ends the loading.
    setAvatarsLoading(false);
    publish(DataChangedEvent{{EntityType::mainData}, {}, {}, {}, {}});
    publish(SyncFinishedEvent{});
    logger().debug(QStringLiteral("[SYNC_STAGE] run=%1 stage=queue status=finished pending=%2")
                           .arg(n)
                           .arg(_queue.pendingCount()));
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> SyncServiceImpl::sessionIsCurrent(TaskSyncSession guard) {
    auto read = _deps.database->read([guard](sqlite::Connection &c) { return guard.isCurrentSync(c); });
    co_return co_await std::move(read);
}

// Applies one signal to the run, the request or the event stream. A signal is dropped when its
// account has ended or its session is no longer the current one. Errors are stored and not thrown,
// so the helper can finish its session first.
QCoro::Task<> SyncServiceImpl::handleSignal(Account account, Report report, std::shared_ptr<RequestState> request,
                                            TaskSyncSession guard, SyncSignal signal) {
    if (account->isClosed()) co_return;
    const std::shared_ptr<const bool> alive = _alive;
    {
        auto current = sessionIsCurrent(guard);
        const bool isCurrent = co_await std::move(current);
        // The service may have gone while the session was read.
        if (!*alive || !isCurrent) co_return;
    }
    const int n = _currentRun;
    if (auto e = std::get_if<ErrorSignal>(&signal)) {
        logger().error(QStringLiteral("[SYNC_DIAGNOSTIC] error_signal id=") + report->id);
        QString rest = e->message;
        rest.remove(QStringLiteral("Exception: "));
        // The whole remaining text must equal 3. "Exception: 3" becomes "3" and is taken as a
        // refused login, which sets no _run.failure; "Exception: 13" becomes "13" and is an
        // ordinary failure.
        if (rest.trimmed() == QLatin1String("3")) {
            report->outcome = DiagnosticOutcome::error;
            report->findings.push_back(sessionFinding(kPhaseHelper, 3));
            publish(AuthExpiredEvent{});
        } else {
            if (report->findings.empty()) {
                DiagnosticFinding f;
                f.site = kPhaseHelper;
                report->findings.push_back(f);
                if (!e->stackTrace.isEmpty()) report->codeLocations << e->stackTrace;
            }
            _run.failure = *e;
        }
    } else if (auto i = std::get_if<InviteSignal>(&signal)) {
        publish(InviteEvent{i->inviteInfo});
    } else if (auto a = std::get_if<AddEmployeeResultSignal>(&signal)) {
        publish(AddEmployeeResultEvent{a->email, a->errorCode, a->errorString});
    } else if (std::holds_alternative<TaskChangedSignal>(signal)) {
        _run.tasksChanged = true;
    } else if (std::holds_alternative<NoSessionIdSignal>(signal)) {
        report->findings.push_back(sessionFinding(kPhaseHelper, 25));
        // Set on the request and not on _run: _run is reset with the next run, while syncRequest
        // reads this mark after the queue has finished and then retries.
        request->sessionInvalid = true;
    } else if (std::holds_alternative<UpdateBoardPhotoSignal>(signal)) {
        publish(BoardPhotoChangedEvent{});
    } else if (auto p = std::get_if<UpdateEmployeePhotoSignal>(&signal)) {
        publish(EmployeePhotoChangedEvent{p->uids});
    } else if (auto l = std::get_if<AvatarLoadingSignal>(&signal)) {
        setAvatarsLoading(l->isLoading);
    } else if (std::holds_alternative<ProcessAllSignal>(signal) ||
               std::holds_alternative<GetSessionChangesSignal>(signal) ||
               std::holds_alternative<PutAllSignal>(signal)) {
        if (auto pa = std::get_if<ProcessAllSignal>(&signal)) {
            // Noted before the changes are gathered. If a later step fails, runBody sees from this
            // list that something was stored and still tells the open lists about it.
            report->appliedResponses << QStringLiteral("ProcessAll");
            if (const auto part = SyncDatabaseHelper::leftOutPart(pa->response.skipped)) {
                logger().warning(QStringLiteral("[SYNC] the next run is a full one: the ProcessAll answer's part %1 "
                                                "could not be read")
                                         .arg(*part));
                // Stops runBody from clearing the owed full sync at the end of this same session,
                // which would wipe out the note made just below.
                _run.partLeftOut = true;
                if (_deps.applier) {
                    auto note = _deps.applier->noteFullSyncOwed(*part, guard);
                    co_await std::move(note);
                    if (!*alive) co_return;
                }
            }
        } else if (std::holds_alternative<GetSessionChangesSignal>(signal))
            report->appliedResponses << QStringLiteral("GetSessionChanges");
        else if (auto put = std::get_if<PutAllSignal>(&signal); put && put->response)
            report->appliedResponses << QStringLiteral("PutAll");
        // A failure while the answer's changes are gathered is labelled with this step.
        _run.phase = kPhaseSignal;
        // The function object given to traceStage may be copied; with a shared holder such a copy
        // costs a pointer and not the answer's records. The signal parameter is empty from here
        // on.
        auto held = std::make_shared<SyncSignal>(std::move(signal));
        auto stage = traceStage(n, QStringLiteral("apply_signal"), [this, held, alive]() -> QCoro::Task<> {
            // The answer may hold thousands of records (a sort's sync sends and gets back every
            // task it renumbered): their uids are gathered on a worker, and the answer, of which
            // this may be the last holder, is freed there.
            auto summarizing = async::onWorkerThread([signal = std::move(*held)]() mutable {
                ChangeSummary s;
                if (auto pa = std::get_if<ProcessAllSignal>(&signal)) s = summarizeChanges(pa->response);
                else if (auto gs = std::get_if<GetSessionChangesSignal>(&signal)) s = summarizeChanges(gs->response);
                else if (auto put = std::get_if<PutAllSignal>(&signal); put && put->response)
                    s = summarizeChanges(*put->response);
                // Frees the answer at this point on the worker, instead of whenever the lambda
                // itself is destroyed, which could be on the loop.
                SyncSignal().swap(signal);
                return s;
            });
            ChangeSummary summary = co_await std::move(summarizing);
            if (!*alive) co_return;
            // Changes pile up over the session's answers and go out as one event from
            // publishRunChanges, not one event per answer.
            _run.changes.append(summary);
        });
        co_await std::move(stage);
        if (!*alive) co_return;
        // Reached only when the gathering succeeded. After a failure the phase keeps the label of
        // that step, and the report shows it.
        _run.phase = kPhaseHelper;
    } else if (std::holds_alternative<OkSignal>(signal)) {
        auto end = endOfSession(report, guard, n);
        co_await std::move(end);
    }
}

// Follows the OkSignal. It stores the sync date, publishes the collected changes and settles a
// renewed session, in that order. The stored date is what lets later runs choose the small
// session; without a login none of this happens.
QCoro::Task<> SyncServiceImpl::endOfSession(Report report, TaskSyncSession guard, int run) {
    _run.phase = kPhaseVisible;
    const std::shared_ptr<const bool> alive = _alive;
    const std::optional<QString> login = _deps.userStorage->readUserLogin();
    if (!login || login->isEmpty()) co_return;
    if (_deps.settings) {
        auto store = _deps.settings->updateParameter(SettingsArgument::lastSyncDate, Clock::instance().now(), false);
        co_await std::move(store);
        if (!*alive) co_return;
    }
    auto changes = publishRunChanges(*login, guard, run);
    co_await std::move(changes);
    if (!*alive) co_return;
    // A code 25 finding comes from the first attempt under this report. Reaching this point means
    // that the retry went through, so the sync counts as recovered unless finishReport meets
    // another open finding.
    for (const auto &f : report->findings)
        if (isSessionFinding(f, 25)) report->outcome = DiagnosticOutcome::recovered;
}

// Updates which tasks are visible, adds them to the run's changes and publishes the lot. Both
// endOfSession and the failure path of runBody use it.
QCoro::Task<> SyncServiceImpl::publishRunChanges(QString login, TaskSyncSession guard, int run) {
    const std::shared_ptr<const bool> alive = _alive;
    QStringList changed;
    // Capturing changed by reference works because this coroutine awaits the stage, so its frame
    // outlives the lambda that fills the list.
    auto stage = traceStage(run, QStringLiteral("visibility"), [this, &changed, login, guard]() -> QCoro::Task<> {
        auto pass = _deps.applier->updateVisibleTasksOptimized(login, guard);
        changed = co_await std::move(pass);
    });
    co_await std::move(stage);
    if (!*alive) co_return;
    if (!changed.isEmpty()) {
        _run.changes.entityTypes.insert(EntityType::tasks);
        // The list is appended without removing duplicates: a task that came with an answer and
        // also changed its visibility is named twice.
        _run.changes.taskUids << changed;
    }
    if (_run.changes.entityTypes.contains(EntityType::users)) {
        // The name is a side matter: if it cannot be brought up to date, the run goes on and its
        // changes are still published.
        try {
            auto follow = followOwnName(guard);
            co_await std::move(follow);
        } catch (const async::Abandoned &) {
            throw;
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("[SYNC] the stored user record kept its name: ") +
                             QString::fromUtf8(e.what()));
        }
        if (!*alive) co_return;
    }
    _run.changesPublished = true;
    const auto &c = _run.changes;
    if (!c.entityTypes.isEmpty() || !c.deletedTaskUids.isEmpty() || !c.taskUids.isEmpty())
        publish(DataChangedEvent{c.entityTypes, c.taskUids, c.deletedTaskUids, c.cardUids, c.deletedCardUids});
}

// Copies the signed-in user's title from Users to the two places that keep it separately, the
// Employees row and the stored user record. The row is found by uid without regard to case.
QCoro::Task<> SyncServiceImpl::followOwnName(TaskSyncSession guard) {
    const std::optional<QString> uid = _deps.userStorage->readUserUid();
    const std::optional<QString> login = _deps.userStorage->readUserLogin();
    if (!uid || uid->isEmpty() || !login || login->isEmpty() || !_deps.database) co_return;
    auto read = _deps.database->read([uid = *uid](sqlite::Connection &c) -> std::optional<QString> {
        const DbRows rows =
                c.query(QStringLiteral("SELECT title FROM Users WHERE upper(uid) = upper(?) LIMIT 1"), {uid});
        if (rows.empty()) return std::nullopt;
        return rows.front().value(QStringLiteral("title")).textOr();
    });
    const std::optional<QString> title = co_await std::move(read);
    // A row without a name says nothing of it; nothing is written once another account is in.
    if (!title || title->trimmed().isEmpty() || _deps.userStorage->readUserUid() != uid ||
        _deps.userStorage->readUserLogin() != login)
        co_return;
    auto members = _deps.database->queue().addOffLoop([guard, login = *login, name = *title](sqlite::Connection &c) {
        // Checked again inside the write, because the account may have changed between reading the
        // title and this job getting its turn.
        if (!guard.isCurrentSync(c)) return;
        // IS NOT treats NULL as a value, so a row without a name is filled in too; with <> the
        // comparison would be NULL and the row skipped. A row that already has the name is not
        // rewritten.
        c.execute(QStringLiteral("UPDATE Employees SET name = ? WHERE lower(email) = lower(?) AND name IS NOT ?"),
                  {name, login, name});
    });
    co_await std::move(members);
    if (const std::optional<EmployeeResponse> stored = _deps.userStorage->readUserData();
        stored && stored->name != *title) {
        EmployeeResponse record = *stored;
        record.name = *title;
        auto write = _deps.userStorage->writeUserData(record);
        co_await std::move(write);
    }
}

// Picks the session type after making sure there is a valid session. A renewed session, an
// explicit request, no earlier sync, a repaired user uid or an owed full sync each lead to a full
// one; otherwise it is small. No value means that the account ended or the login was refused.
QCoro::Task<std::optional<SyncType>> SyncServiceImpl::shouldPerformFullSync(Account account, bool isFullSync,
                                                                            Report report, bool forceNewSession) {
    auto timing = std::make_shared<SyncTimingLogger>();
    std::exception_ptr failure;
    try {
        // Starts as true, so that without a settings service the run is a full one. A stored date
        // in the year 1900 is read as no sync so far.
        bool never = true;
        if (_deps.settings)
            never = _deps.settings->get<QDateTime>(SettingsArgument::lastSyncDate).date().year() == 1900;
        const std::optional<QString> stored = _deps.userStorage->readSessionId();
        if (!stored) logger().info(QStringLiteral("sessionId is null"));
        auto check = verifySessionUid(account, stored, report, forceNewSession, timing);
        const QString verified = co_await std::move(check);
        if (account->isClosed() || verified == QLatin1String("3")) {
            timing->finishInto(*report);
            co_return std::nullopt;
        }
        auto repair =
                _repairer.repairMissingUserUid(report, verified, timing, [account] { return !account->isClosed(); });
        const bool repaired = co_await std::move(repair);
        timing->finishInto(*report);
        if (account->isClosed()) co_return std::nullopt;
        // Example: stored "A" and verified "B" count as renewed, and so does a first id, which is
        // compared with the empty text. A session the server confirmed comes back unchanged and is
        // not renewed.
        const bool renewed = verified != stored.value_or(QString());
        bool owed = false;
        // The database is asked just when no other reason has already settled on a full session.
        if (_deps.applier && !(renewed || isFullSync || never || repaired)) {
            auto read = _deps.applier->isFullSyncOwed();
            owed = co_await std::move(read);
        }
        co_return (renewed || isFullSync || never || repaired || owed) ? SyncType::full : SyncType::small;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (report->findings.empty()) report->recordError(failure, kPhaseDecide);
    timing->finishInto(*report);
    std::rethrow_exception(failure);
}

// Returns the stored id when the server confirms it, otherwise a newly created one, or the text
// "3" when the login is refused. If the account ends meanwhile, an id still comes back, so callers
// must test the account before using it.
QCoro::Task<QString> SyncServiceImpl::verifySessionUid(Account account, std::optional<QString> stored, Report report,
                                                       bool forceNewSession, std::shared_ptr<SyncTimingLogger> timing) {
    std::exception_ptr failure;
    try {
        if (!forceNewSession && stored) {
            auto exists = _deps.userService->sessionExist(*stored, SyncRunDiagnostics{report, timing});
            const SessionExistResponse answer = co_await std::move(exists);
            if (account->isClosed() || answer.errorCode == 0) co_return *stored;
        }
        auto create =
                _deps.auth->createSession(_deps.userStorage->readUserLogin(), _deps.userStorage->readUserPassword(),
                                          _deps.userStorage->readUserToken(), report, timing);
        const CreateSessionResponse answer = co_await std::move(create);
        const QString uid = answer.uidSession;
        // Tested before the id is written, so that a session created for an ended account does not
        // land in the storage.
        if (account->isClosed()) co_return uid;
        if (answer.errorCode == 3) co_return QStringLiteral("3");
        if (answer.errorCode != 0)
            throw GeneralError(
                    QStringLiteral("Error with createSession %1, %2").arg(answer.errorCode).arg(answer.errorString));
        // The id is stored first, so that the renewal callback and the token registration below
        // run when the new session is already in place.
        auto store = _deps.userStorage->writeSessionId(uid);
        co_await std::move(store);
        if (account->isClosed()) co_return uid;
        if (_deps.onSessionRenewed) _deps.onSessionRenewed();
        if (_deps.registerPlatformToken) {
            auto reg = _deps.registerPlatformToken(_deps.userStorage->readUserLogin().value_or(QString()), uid, report,
                                                   timing);
            co_await std::move(reg);
        }
        co_return uid;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Leaves a finding behind, which is how shouldPerformFullSync knows not to record the same
    // failure again.
    report->recordError(failure, QStringLiteral("SyncServiceImpl._verifySessionUid"));
    std::rethrow_exception(failure);
}

// Downloads the file of one message into the files folder. What it needs from the message is read
// before the first co_await; keep it so, since the message is a reference that the caller may let
// go while the download runs. Without a session id, a login or a file it ends quietly.
QCoro::Task<> SyncServiceImpl::downloadMessageFile(const MessageElement &message) {
    const auto login = _deps.userStorage->readUserLogin();
    const auto sessionId = _deps.userStorage->readSessionId();
    const auto password = _deps.userStorage->readUserPassword();
    if (!sessionId || !login || !message.isFile) co_return;
    const QString fileUid = message.fileUid.value_or(QString());
    const QString fileName = message.fileName.value_or(QString());
    std::exception_ptr failure;
    try {
        // Both names come from synced content: the path helper keeps them plain.
        const QString path =
                safe_path::join(_deps.filesFolder, fileUid, safe_path::Kind::Uid, fileName, safe_path::Kind::Name)
                        .value_or(QString());
        // Thrown inside the try, so a name that gives no path is logged and passed on in the same
        // way as a failed download.
        if (path.isEmpty()) throw ArgumentError(QStringLiteral("The message file has no plain name"));
        DownloadPhotoRequest request{.sessionUid = *sessionId,
                                     .login = *login,
                                     .password = password,
                                     .fileUid = fileUid,
                                     .photoUid = std::nullopt,
                                     .photoLogin = std::nullopt};
        // Written beside its place as it arrives and moved there whole: a reader (a board's cover,
        // the gallery) never takes a half-written file for the picture.
        // The message names the file's size: a download that runs past it is not that file.
        auto download = _deps.userService->downloadFile(request.toJson(), QFileInfo(path).absolutePath(),
                                                        SyncRunDiagnostics{}, message.fileSize);
        const std::optional<DownloadedFile> file = co_await std::move(download);
        // An empty result is not an error: nothing is moved, and a file already at that path stays
        // as it was.
        if (file) file->body->moveTo(path);
        co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = action::errorText(failure);
    bool timedOut = false;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestError &e) {
        const auto k = e.httpKind();
        // The flag covers connection errors and bad responses as well as timeouts; all of these
        // are logged as one short line without the failure's text.
        timedOut = k == HttpErrorKind::ConnectionTimeout || k == HttpErrorKind::SendTimeout ||
                k == HttpErrorKind::ReceiveTimeout || k == HttpErrorKind::ConnectionError ||
                k == HttpErrorKind::BadResponse;
    } catch (...) {}
    // Tested first, so a failure that carries the marker takes this branch even when timedOut is
    // set. Of the three branches, this one also passes the failure to inspectorCatcher.
    if (text.contains(QLatin1String(kPhotoDownloadFailureMarker))) {
        logger().error(QStringLiteral("The photo download failed: ") + text);
        inspectorCatcher(QStringLiteral("Error in downloadMessageFile [SyncServiceImpl]"), failure);
    } else if (timedOut) {
        logger().error(QStringLiteral("The HTTP client timed out in downloadMessageFile [SyncServiceImpl]"));
    } else {
        logger().error(QStringLiteral("Error in downloadMessageFile [SyncServiceImpl]: ") + text);
    }
    std::rethrow_exception(failure);
}

// Ends the account's work and completes when the queue is idle. Closing comes first, so that the
// run in progress is cancelled and waiting requests end as soon as they get their turn.
QCoro::Task<> SyncServiceImpl::suspendAccount() {
    _account->close();
    _queue.completePendingTasks();
    // Lowered by hand because syncRequest returns early for a closed account, before it reaches
    // its own reset of the flag.
    _isSyncing.setValue(false);
    _failedInARow = 0;
    keepsFailingNotifier().setValue(false);
    auto idle = _queue.idle();
    co_await std::move(idle);
}

// Puts a new account object in place and does nothing while the current one is open. Requests from
// before the suspension hold the old, closed object and so still end, even after this call.
void SyncServiceImpl::resumeAccount() {
    if (_account->isClosed()) _account = std::make_shared<DesktopSyncAccount>();
}

void SyncServiceImpl::dispose() {
    _queue.completePendingTasks();
    // Has to come before _streamClosed is set: from then on setAvatarsLoading ignores calls, and
    // the notifier would stay at true.
    setAvatarsLoading(false);
    _streamClosed = true;
    _stream.reset();
    _queueListeners.clear();
}

} // namespace vel
