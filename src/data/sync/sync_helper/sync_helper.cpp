/*
 * Runs one sync session between the local database and the server and reports its course through
 * signals. startSync checks the stored login data and the account, fills one step context and
 * hands a copy of it to the full or the small session. Both sessions start their exchange with
 * ProcessAll and send local changes later with PutAll; the request methods apply an answer to the
 * database before they return it, so the signals and media steps that follow work on stored data.
 * A failed request goes through handleStepFailure, which either lets the caller go on or throws,
 * and startSync turns what a session throws into one ErrorSignal.
 */
#include "data/sync/sync_helper/sync_helper.h"

#include "core/async/abandoned.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/http_client/http_types.h"
#include "core/utils/logger/logger.h"
#include "core/utils/diagnostics/monitoring_logger.h"
#include "core/utils/diagnostics/sync_logger/sync_logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/user_service/action_call.h"
#include "data/services/user_service/user_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/sync/request_builder/request_builder.h"
#include "data/sync/session_check/sync_auth_data.h"
#include "data/sync/session_steps/account_steps.h"
#include "data/sync/session_steps/media_transfer.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"

#include <QElapsedTimer>

namespace vel {

// QCoro keeps a task's value in a variant whose first alternative is std::monostate: a value
// that is itself a variant holding std::monostate must be wrapped explicitly, or it reads as no
// value at all.

namespace {

// The order a full session passes when it clears the session changes. It never fetches those
// changes, so it has no order from an answer to pass; the small session uses the orderStr of the
// answer it has just applied.
constexpr qint64 kFullClearOrder = 1000000000;
// A PutAll with this many tasks has its text written ahead of the end of its build.
constexpr qsizetype kTasksWrittenAhead = 2000;
// A PutAll with this many tasks has their stored rows read while its answer is awaited.
constexpr qsizetype kTasksReadAhead = 1000;

QString serverNotAvailable() { return QStringLiteral("Server is not available"); }

template <class L>
bool nonEmpty(const L &list) {
    return !put_all::detail::listOf(list).isEmpty();
}

// The task-change test of the ProcessAll and session-change answers.
bool tasksChanged(const TasksResponse &t) {
    // Any one filled list is enough. Tasks the server only asks for (listSendObjects) count as
    // well, so TaskChangedSignal can go out although no task was added or deleted.
    return nonEmpty(t.listAddObjects) || nonEmpty(t.listDeleteObjects) || nonEmpty(t.listProcessDeleted) ||
            nonEmpty(t.listSendObjects);
}
// The same for PutAll answers; no answer counts as empty.
bool tasksChanged(const std::optional<PutAllResponse> &answer) {
    // An empty optional is normal here: putAllRequest gives no answer after a transport failure
    // that may be skipped, and the session still goes on to its last signals.
    if (!answer) return false;
    const auto &t = answer->tasksResponse;
    return nonEmpty(t.listChangeObjects) || nonEmpty(t.listDeleteObjects) || nonEmpty(t.listProcessDeleted) ||
            nonEmpty(t.listFailedObjects);
}

// A PutAll answer of thousands of tasks (a sort's): its sync went through hundreds of megabytes.
bool isLarge(const std::optional<PutAllResponse> &answer) {
    if (!answer) return false;
    // Counts the tasks that came back, not those sent: with 1999 the answer is just released on a
    // worker, with 2000 the memory is given back to the system too.
    return put_all::detail::listOf(answer->tasksResponse.listChangeObjects).size() >= 2000;
}

// The default argument is evaluated where send is called, so the location passed on is that of the
// step raising the signal, not of this helper.
QCoro::Task<> send(const SessionStepContext &ctx, SyncSignal s, SourceLocation where = SourceLocation::current()) {
    return ctx.sendFrom(std::move(s), where);
}

// A value of blanks only counts as absent, but a present one is returned untrimmed: "  " gives
// nothing, while " ab " stays " ab " with its blanks, as they may belong to a password.
std::optional<QString> readPresent(const std::optional<QString> &v) {
    if (!v || v->trimmed().isEmpty()) return std::nullopt;
    return v;
}

} // namespace

QString syncTypeName(SyncType type) {
    return type == SyncType::full ? QStringLiteral("full") : QStringLiteral("small");
}

// The error must not be null, since rethrowing a null exception_ptr is undefined. A GeneralError
// already carries a finished text and gives it as it is; everything else drops out of the try
// block and is worded by errorText.
QString syncFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const GeneralError &e) {
        return e.text();
    } catch (...) {}
    return action::errorText(error);
}

// Both services get the same source, a callable rather than one fixed token. Either service may be
// missing from the dependencies.
void SyncHelper::followCancelToken(const std::function<std::shared_ptr<CancelToken>()> &source) {
    if (_deps.userService) _deps.userService->followCancelToken(source);
    if (_deps.auth) _deps.auth->followCancelToken(source);
}

// The timing logger is made once with the helper and used by each startSync call, so the steps of
// two runs under way at once would land in the same logger, and the failure of one would stop the
// steps of both.
SyncHelper::SyncHelper(SyncHelperDeps deps) : _deps(std::move(deps)), _timing(std::make_shared<SyncTimingLogger>()) {}

// Failures have two ways out. What a session throws is caught inside and reported as an
// ErrorSignal, after which startSync ends normally. What goes wrong around the session, such as
// missing login data or a failure while that signal is sent, reaches the outer handler and is
// thrown to the caller, unless it is a transport failure that may be skipped. Abandoned passes
// through both handlers untouched.
QCoro::Task<> SyncHelper::startSync(std::shared_ptr<DiagnosticReport> report, SyncSignalCallback callback,
                                    SyncType type, std::optional<TaskSyncSession> session) {
    auto logger = std::make_shared<SyncLogger>(report);
    auto stack = std::make_shared<SessionStack>();
    const SessionStack::Frame top(stack, QStringLiteral("SyncHelper.startSync"), SourceLocation::current());
    // A co_await is not allowed inside a catch handler, so here and in the methods below the
    // exception is only stored there and dealt with after the block.
    std::exception_ptr outer;
    try {
        const SyncAuthDataSnapshot snapshot = SyncAuthDataSnapshot::read(*_deps.userStorage);
        if (!snapshot.isReadyForSync()) {
            logger->logError();
            MissingSyncAuthDataException missing(snapshot.missingFields());
            if (_deps.monitoring) {
                auto t = _deps.monitoring->logError(QStringLiteral("Sync auth data is incomplete"), missing.message(),
                                                    stack->text(), QStringLiteral("Error"));
                Q_UNUSED(t);
            }
            // Caught by the outer handler of this same method, which records it and then lets this
            // type through unwrapped, so the caller can tell missing login data from other
            // failures.
            throw missing;
        }
        SessionCredentials creds;
        creds.sessionId = _deps.userStorage->readSessionId().value_or(QString());
        // Password and token stay optional, with a blank one counted as absent, while session id,
        // login and user uid fall back to an empty text.
        creds.password = readPresent(_deps.userStorage->readUserPassword());
        creds.userToken = readPresent(_deps.userStorage->readUserToken());
        creds.login = _deps.userStorage->readUserLogin().value_or(QString());
        creds.userUid = _deps.userStorage->readUserUid().value_or(QString());

        // The account guard: a session bound to another account does nothing at all.
        if (!session || session->login() != TaskSyncSession::normalizeLogin(creds.login)) {
            // This exit sends no signal, neither Ok nor Error, so whoever waits for the end of the
            // run must go by the task itself. Only the stored login is normalized for the
            // comparison; the session's login has to be in normalized form already.
            _timing->finishInto(*report);
            co_return;
        }

        SessionStepContext ctx;
        ctx.database = _deps.database;
        ctx.userService = _deps.userService;
        ctx.monitoring = _deps.monitoring;
        ctx.logger = logger;
        ctx.diag = {report, _timing};
        ctx.credentials = creds;
        ctx.signal = callback;
        ctx.filesFolder = _deps.filesFolder;
        ctx.evictImage = _deps.evictImage;
        ctx.organizationEmail = _deps.organizationEmail;
        ctx.stack = stack;

        std::exception_ptr failure;
        try {
            if (type == SyncType::full) {
                // The session coroutine takes the context by value and keeps its own copy in its
                // frame, so references into it stay valid across every await.
                auto run = fullSession(ctx, session);
                co_await std::move(run);
            } else {
                auto run = smallSession(ctx, session);
                co_await std::move(run);
            }
        } catch (const async::Abandoned &) {
            throw; // the database went with the helper: nothing of it is left to report to
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The session failure path: one ErrorSignal with the failure's text, nothing after it.
            _timing->stopAllSteps();
            // The frames of the failed step have been left by the time this runs. The trace that
            // handleStepFailure noted while they were still open is therefore preferred, and the
            // present stack is only the fallback.
            const QString trace = stack->failureOr(stack->text());
            // handleStepFailure has already recorded the failures of the request steps. Recording
            // here only when the report has no findings keeps one failure from being entered
            // twice, and still catches what was thrown elsewhere, such as the small session's own
            // GeneralErrors.
            if (report->findings.empty()) {
                RecordErrorOptions o;
                o.stackTrace = trace;
                report->recordError(failure, QStringLiteral("SyncHelper.startSync"), o);
            }
            auto s = send(ctx, ErrorSignal{syncFailureText(failure), trace});
            co_await std::move(s);
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        outer = std::current_exception();
    }
    if (outer) {
        _timing->stopAllSteps();
        const QString trace = stack->failureOr(stack->text());
        RecordErrorOptions o;
        o.stackTrace = trace;
        report->recordError(outer, QStringLiteral("SyncHelper.startSync"), o);
        _timing->finishInto(*report);
        // The failure is in the report and the timing is closed by now, so a skippable transport
        // failure ends the run quietly: no error log, no monitoring entry, nothing thrown.
        if (isSkippableTransportFailure(outer)) co_return;
        logger->logError();
        if (_deps.monitoring) {
            auto t = _deps.monitoring->logError(QStringLiteral("Error with method startIsolate() [SyncIsolateHelper]"),
                                                action::errorText(outer), trace, QStringLiteral("Error"));
            Q_UNUSED(t);
        }
        // The rethrow only serves to look at the type: MissingSyncAuthDataException leaves as it
        // is, anything else is swallowed here and replaced by the GeneralError below.
        try {
            std::rethrow_exception(outer);
        } catch (const MissingSyncAuthDataException &) {
            throw;
        } catch (...) {}
        throw GeneralError(QStringLiteral("Error with method startIsolate() [SyncIsolateHelper] ") +
                           action::errorText(outer) + QLatin1Char(' '));
    }
    // Reached after a finished session and after one that ended with an ErrorSignal alike. The
    // account guard and the outer failure path close the timing themselves before they leave; an
    // Abandoned run does not close it.
    _timing->finishInto(*report);
}

// Account steps and the user check come first, then ProcessAll, clearing, uploads, PutAll and
// downloads. An early end (an invite, no session id, no usable answer) sends exactly one closing
// signal and returns normally, so startSync does not treat it as a failure. A run that gets
// through sends ProcessAllSignal, then PutAllSignal, then OkSignal, with up to two
// TaskChangedSignals between the first and the second.
QCoro::Task<> SyncHelper::fullSession(SessionStepContext ctx, std::optional<TaskSyncSession> session) {
    AccountSteps account(ctx, _deps.auth, _deps.userStorage, _deps.settings);
    {
        {
            const auto step = ctx.enter(QStringLiteral("SyncHelper._removeEmployees"));
            auto a = account.removeEmployees();
            co_await std::move(a);
        }
        {
            const auto step = ctx.enter(QStringLiteral("SyncHelper._addEmployees"));
            auto b = account.addEmployees();
            co_await std::move(b);
        }
        {
            const auto step = ctx.enter(QStringLiteral("SyncHelper._updateEmployeeIsAdmin"));
            auto c = account.updateEmployeeIsAdmin();
            co_await std::move(c);
        }
    }
    // The stack frame sits in an optional so that it can be closed right after the await, while
    // the outcome stays in scope for the checks below. A plain block, as used for the other steps,
    // would end the outcome's life too.
    auto verifyStep = std::make_optional(ctx.enter(QStringLiteral("SyncHelper._verifyUser")));
    auto verify = account.verifyUser();
    const VerifyOutcome outcome = co_await std::move(verify);
    verifyStep.reset();
    if (auto invite = std::get_if<InviteInfo>(&outcome)) {
        auto s = send(ctx, InviteSignal{*invite});
        co_await std::move(s);
        co_return;
    }
    // Only code 25 ends the session here. A VerifyUserError with any other code falls through, and
    // ProcessAll is tried all the same.
    if (auto e = std::get_if<VerifyUserError>(&outcome); e && e->code == 25) {
        auto s = send(ctx, NoSessionIdSignal{});
        co_await std::move(s);
        co_return;
    }

    auto paStep = std::make_optional(ctx.enter(QStringLiteral("SyncHelper._processAllRequest")));
    auto pa = processAllRequest(true, ctx, session);
    ProcessAllResult processed = co_await std::move(pa);
    paStep.reset();
    // The two empty outcomes differ: monostate means the request failed in transport in a way that
    // may be skipped, already recorded by handleStepFailure, while ProcessAllError means the call
    // came back without an answer.
    if (std::holds_alternative<std::monostate>(processed)) {
        auto s = send(ctx, ErrorSignal{QStringLiteral("Process All is null"), ctx.stackText()});
        co_await std::move(s);
        co_return;
    }
    if (std::holds_alternative<ProcessAllError>(processed)) {
        auto s = send(ctx, ErrorSignal{serverNotAvailable(), ctx.stackText()});
        co_await std::move(s);
        co_return;
    }
    ResponseProcessAll answer = std::get<ResponseProcessAll>(processed);
    // Only the account steps that ran before ProcessAll know this, so it is copied in before the
    // signal is built; set later, the signal would go out without it.
    answer.membersChanged = account.membersChanged();
    {
        auto s = send(ctx, ProcessAllSignal{answer});
        co_await std::move(s);
    }
    if (tasksChanged(answer.tasksResponse)) {
        auto s = send(ctx, TaskChangedSignal{});
        co_await std::move(s);
    }
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._clearSessionChanges"));
        // Runs after processAllRequest has applied its answer to the database, so nothing is
        // cleared on the server before the full state is stored. A skippable transport failure in
        // here does not stop the session.
        auto clear = clearSessionChanges(ctx, kFullClearOrder);
        co_await std::move(clear);
    }
    MediaTransfer media(ctx);
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._sendPhotos"));
        auto photos = media.sendPhotos(answer);
        co_await std::move(photos);
    }
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._sendAchievement"));
        auto award = account.sendAchievement();
        co_await std::move(award);
    }
    auto putStep = std::make_optional(ctx.enter(QStringLiteral("SyncHelper._putAllRequest")));
    // The method takes the ProcessAll answer by value, because the cover and photo steps below
    // still need it.
    auto put = putAllRequest(ctx, answer, session);
    PutAllResult putResult = co_await std::move(put);
    putStep.reset();
    if (std::holds_alternative<PutAllError>(putResult)) {
        auto s = send(ctx, ErrorSignal{serverNotAvailable(), ctx.stackText()});
        co_await std::move(s);
        co_return;
    }
    std::optional<PutAllResponse> putAnswer;
    // After a skipped transport failure the result is monostate and the optional stays empty. The
    // session then sends no second TaskChangedSignal, sends PutAllSignal with no answer, and still
    // ends with OkSignal.
    if (auto p = std::get_if<PutAllResponse>(&putResult)) putAnswer = std::move(*p);
    if (tasksChanged(putAnswer)) {
        auto s = send(ctx, TaskChangedSignal{});
        co_await std::move(s);
    }
    {
        auto s = send(ctx, PutAllSignal{putAnswer});
        co_await std::move(s);
    }
    // After a sort the answer holds every task it renumbered: it is freed away from the loop, and
    // the memory the sync went through is given back to the system once the views have followed.
    if (isLarge(putAnswer)) async::releaseAndGiveBackLater(std::exchange(putAnswer, std::nullopt));
    else async::releaseOnWorker(std::exchange(putAnswer, std::nullopt));
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._sendBoardCover"));
        auto cover = media.sendBoardCover(answer);
        co_await std::move(cover);
    }
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._downloadPhotos"));
        auto download = media.downloadPhotos(answer);
        co_await std::move(download);
    }
    auto ok = send(ctx, OkSignal{});
    co_await std::move(ok);
}

// Leaves out the employee and user checks and fetches the queued session changes between
// ProcessAll and PutAll. Unlike the full session it sends no ProcessAllSignal, and a ProcessAll or
// PutAll without an answer is thrown for startSync to report, while missing session changes end it
// with its own ErrorSignal. GetSessionChangesSignal comes after PutAllSignal, although those
// changes were applied before PutAll was built.
QCoro::Task<> SyncHelper::smallSession(SessionStepContext ctx, std::optional<TaskSyncSession> session) {
    auto paStep = std::make_optional(ctx.enter(QStringLiteral("SyncHelper._processAllRequest")));
    auto pa = processAllRequest(false, ctx, session);
    ProcessAllResult processed = co_await std::move(pa);
    paStep.reset();
    // Thrown even though the transport failure was let through quietly one level down: the small
    // session has nothing to go on with, and startSync turns the exception into the ErrorSignal.
    if (std::holds_alternative<std::monostate>(processed))
        throw GeneralError(QStringLiteral("ProcessAll of the small session gave no answer"));
    if (std::holds_alternative<ProcessAllError>(processed))
        throw GeneralError(QStringLiteral("ProcessAll of the small session: the server is not available"));
    const ResponseProcessAll answer = std::get<ResponseProcessAll>(processed);
    MediaTransfer media(ctx);
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._sendPhotos"));
        auto photos = media.sendPhotos(answer);
        co_await std::move(photos);
    }
    if (tasksChanged(answer.tasksResponse)) {
        auto s = send(ctx, TaskChangedSignal{});
        co_await std::move(s);
    }
    auto gscStep = std::make_optional(ctx.enter(QStringLiteral("SyncHelper._getSessionChanges")));
    auto gsc = getSessionChanges(ctx, session);
    SessionChangesResult changesResult = co_await std::move(gsc);
    gscStep.reset();
    if (std::holds_alternative<GetSessionChangesError>(changesResult)) {
        auto s = send(ctx, ErrorSignal{serverNotAvailable(), ctx.stackText()});
        co_await std::move(s);
        co_return;
    }
    // No monostate check is needed before this: getSessionChanges gives either an error or an
    // answer, and throws on every failure, skippable or not. The answer is moved out of the
    // result, which is not read again.
    GetSessionChangesResponse changes = std::get<GetSessionChangesResponse>(std::move(changesResult));
    if (tasksChanged(changes.tasksResponse)) {
        auto s = send(ctx, TaskChangedSignal{});
        co_await std::move(s);
    }
    if (const std::optional<QString> leftOut = SyncDatabaseHelper::leftOutPart(changes.skipped)) {
        // What was left out is not stored: the changes stay queued on the server, and the next
        // run's answer brings them again.
        logger().warning(QStringLiteral("[SYNC] session changes kept on the server: the answer's part %1 could not "
                                        "be read")
                                 .arg(*leftOut));
    } else {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._clearSessionChanges"));
        // The order comes from the answer that was just applied, not a fixed number as in the full
        // session, so the clear refers to what this run has stored.
        auto clear = clearSessionChanges(ctx, changes.orderStr);
        co_await std::move(clear);
    }
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._downloadPhotos"));
        auto download = media.downloadPhotos(answer);
        co_await std::move(download);
    }
    AccountSteps account(ctx, _deps.auth, _deps.userStorage, _deps.settings);
    {
        const auto step = ctx.enter(QStringLiteral("SyncHelper._sendAchievement"));
        auto award = account.sendAchievement();
        co_await std::move(award);
    }
    auto putStep = std::make_optional(ctx.enter(QStringLiteral("SyncHelper._putAllRequest")));
    auto put = putAllRequest(ctx, answer, session);
    PutAllResult putResult = co_await std::move(put);
    putStep.reset();
    if (std::holds_alternative<PutAllError>(putResult))
        throw GeneralError(QStringLiteral("PutAll of the small session: the server is not available"));
    std::optional<PutAllResponse> putAnswer;
    if (auto p = std::get_if<PutAllResponse>(&putResult)) putAnswer = std::move(*p);
    if (tasksChanged(putAnswer)) {
        auto s = send(ctx, TaskChangedSignal{});
        co_await std::move(s);
    }
    {
        auto s = send(ctx, PutAllSignal{putAnswer});
        co_await std::move(s);
    }
    // After a sort the answer holds every task it renumbered: it is freed away from the loop, and
    // the memory the sync went through is given back to the system once the views have followed.
    if (isLarge(putAnswer)) async::releaseAndGiveBackLater(std::exchange(putAnswer, std::nullopt));
    else async::releaseOnWorker(std::exchange(putAnswer, std::nullopt));
    {
        auto s = send(ctx, GetSessionChangesSignal{changes});
        co_await std::move(s);
    }
    // A change from another device may name thousands of tasks: the answer is freed away from the loop.
    async::releaseOnWorker(std::move(changes));
    auto ok = send(ctx, OkSignal{});
    co_await std::move(ok);
}

// The context is taken by reference, so the caller has to keep it alive until the task ends; the
// callers here await it at once. A failure is recorded but not thrown, so it cannot replace the
// outcome of the PutAll it follows. Only Abandoned gets out.
QCoro::Task<> SyncHelper::flagUnsentRowsAgain(const SessionStepContext &ctx) {
    // The build cleared the send flags of the rows it carried; without an applied answer those
    // rows are unsent still.
    std::exception_ptr failure;
    try {
        auto job = _deps.builder->flagUnsentRowsAgain();
        co_await std::move(job);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) ctx.record(failure, QStringLiteral("SyncHelper._putAllRequest.flagUnsent"));
}

// Either returns true or throws, never returns false. True comes only for a skippable transport
// failure when the caller passed quietOnSkippable; the caller then gives its empty result. All
// else ends in a GeneralError made of the prefix and the error's text. The error must not be null,
// as it is rethrown to find its type.
bool SyncHelper::handleStepFailure(const SessionStepContext &ctx, std::exception_ptr error, const QString &tag,
                                   const QString &title, const QString &transportStep, const QString &prefix,
                                   bool quietOnSkippable, SourceLocation where) {
    // Recording and monitoring come before the quiet return, so a skipped failure still shows up
    // in the report although the session goes on.
    ctx.record(error, tag, DiagnosticConsequence::unknown, where);
    QString kind = QStringLiteral("Error");
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        kind = QStringLiteral("DioException");
    } catch (...) {}
    ctx.monitorError(title, action::errorText(error), kind, where);
    const bool skippable = isSkippableTransportFailure(error);
    if (skippable && quietOnSkippable) return true;
    // Taken now, while the frame of the failed step is still on the stack; once the exception
    // below has unwound the session, startSync could no longer see which step it was.
    ctx.stack->noteFailure(ctx.stack->text(where));
    if (!skippable && isTransportFailure(error)) logTransportException(ctx, error, transportStep);
    if (ctx.logger) ctx.logger->logError();
    throw GeneralError(prefix + action::errorText(error) + QLatin1Char(' '));
}

// Does nothing without a monitoring logger. The details are the matching timing steps joined into
// one text: steps a with 12 ms and b with 30 ms give "a: 12, b: 30". An empty filter gives empty
// details, not all steps.
void SyncHelper::monitorInfo(const SessionStepContext &ctx, const QString &function, qint64 elapsedMs,
                             const QString &stepsContaining, const QString &inputObjects) {
    if (!ctx.monitoring) return;
    QStringList details;
    if (!stepsContaining.isEmpty())
        for (const auto &[name, ms] : _timing->getInfoByString(stepsContaining))
            details << name + QStringLiteral(": ") + QString::number(ms);
    auto t = ctx.monitoring->logInfo(details.join(QStringLiteral(", ")), QString::number(elapsedMs), inputObjects,
                                     function);
    Q_UNUSED(t);
}

QCoro::Task<SyncHelper::ProcessAllResult> SyncHelper::processAllRequest(bool full, SessionStepContext ctx,
                                                                        std::optional<TaskSyncSession> session) {
    // Refers to this coroutine's own copy of the context, so it stays valid across the awaits.
    const auto &c = ctx.credentials;
    std::exception_ptr failure;
    try {
        QElapsedTimer phase;
        phase.start();
        auto build = _deps.builder->generateRequestProcessAll(full, ctx.logger, _timing, c.sessionId, c.userUid);
        const RequestProcessAll request = co_await std::move(build);
        // restart returns the time so far and begins anew, so each entry covers its own phase: a
        // build of 40 ms followed by 300 ms up to the answer is logged as 40 and 300, not 340.
        // Writing out the request body falls into the server phase.
        monitorInfo(ctx, QStringLiteral("processall_build"), phase.restart(),
                    QStringLiteral("generateRequestProcessAll"), SyncLogger::logSummary(request));
        // A whole account's versions (100 000 tasks) take tens of milliseconds to write out: on a
        // worker, not in the loop.
        // (Handed back behind a pointer: a result is copied when it is handed back to the loop.)
        auto encoding = async::onWorkerThread([request] { return std::make_shared<Json>(request.toJson()); });
        const std::shared_ptr<Json> encoded = co_await std::move(encoding);
        Json body = std::move(*encoded);
        auto call = _deps.userService->processAllRequest(std::move(body), ctx.diag);
        std::optional<ResponseProcessAll> answer = co_await std::move(call);
        // The 503 is filled in here and is not a status read from the server; it stands for a call
        // that ended without an answer or an exception.
        if (!answer) co_return ProcessAllResult{ProcessAllError{503}};
        monitorInfo(ctx, QStringLiteral("processall_server"), phase.restart(), QString(),
                    SyncLogger::logSummary(*answer));
        {
            // Has to come before the apply, which deletes the rows this looks up. The uids are put
            // into the answer itself, so the copy returned to the session carries them along.
            auto owners = _deps.applier->ownersOfRemovedRows(*answer);
            SyncDatabaseHelper::RemovedRowOwners found = co_await std::move(owners);
            answer->taskUidsOfRemovedRows = std::move(found.taskUids);
            answer->cardUidsOfRemovedRows = std::move(found.cardUids);
        }
        // The apply gets its own copy of the answer, which leaves this one whole for the summary
        // and for the return value.
        auto apply =
                _deps.applier->syncDbFromProcessAll(ctx.diag.report, *answer, session, _timing, c.login, c.userUid);
        co_await std::move(apply);
        monitorInfo(ctx, QStringLiteral("processall_analyze"), phase.elapsed(), QStringLiteral("syncDbFromProcessAll"),
                    SyncLogger::logSummary(*answer));
        co_return ProcessAllResult{std::move(*answer)};
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    _timing->stopAllSteps();
    handleStepFailure(ctx, failure, QStringLiteral("SyncHelper._processAllRequest"),
                      QStringLiteral("Error with method _isolateProcessAllRequest() [SyncIsolateHelper]"),
                      QStringLiteral("isolateProcessAllRequest"),
                      QStringLiteral("Error in _isolateProcessAllRequest [SyncIsolateHelper] "), true);
    // Reached only when handleStepFailure returned, that is for a skippable transport failure.
    co_return ProcessAllResult{std::monostate{}};
}

QCoro::Task<SyncHelper::SessionChangesResult> SyncHelper::getSessionChanges(SessionStepContext ctx,
                                                                            std::optional<TaskSyncSession> session) {
    const auto &c = ctx.credentials;
    std::exception_ptr failure;
    try {
        QElapsedTimer phase;
        phase.start();
        auto call = _deps.userService->getSessionChanges(c.sessionId, ctx.diag);
        std::optional<GetSessionChangesResponse> answer = co_await std::move(call);
        if (!answer) co_return SessionChangesResult{GetSessionChangesError{503}};
        monitorInfo(ctx, QStringLiteral("getchanges_server"), phase.restart(), QString(), QString());
        {
            auto owners = _deps.applier->ownersOfRemovedRows(*answer);
            SyncDatabaseHelper::RemovedRowOwners found = co_await std::move(owners);
            answer->taskUidsOfRemovedRows = std::move(found.taskUids);
            answer->cardUidsOfRemovedRows = std::move(found.cardUids);
        }
        auto apply = _deps.applier->syncDbFromSessionChanges(ctx.diag.report, *answer, session, _timing, c.userUid);
        co_await std::move(apply);
        monitorInfo(ctx, QStringLiteral("getchanges_analyze"), phase.elapsed(),
                    QStringLiteral("syncDbFromSessionChanges"), SyncLogger::logSummary(*answer));
        co_return SessionChangesResult{std::move(*answer)};
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A quiet transport failure is not quiet here: the step raises its own failure.
    handleStepFailure(ctx, failure, QStringLiteral("SyncHelper._getSessionChanges"),
                      QStringLiteral("Error with method _isolateGetSessionChanges() [SyncIsolateHelper]"),
                      QStringLiteral("isolateGetSessionChanges"),
                      QStringLiteral("Error in _isolateGetSessionChanges [SyncIsolateHelper] "), false);
    ctx.stack->noteFailure(ctx.stackText());
    throw GeneralError(QStringLiteral("Error in _isolateGetSessionChanges [SyncIsolateHelper] ") +
                       action::errorText(failure));
}

QCoro::Task<> SyncHelper::clearSessionChanges(SessionStepContext ctx, qint64 order) {
    std::exception_ptr failure;
    try {
        auto call = _deps.userService->clearSessionChanges(ctx.credentials.sessionId, order, ctx.diag);
        co_await std::move(call);
        // Success leaves here, so the code below the handlers runs only with a stored failure.
        co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // When this returns, the method ends normally and the session continues without the clear.
    handleStepFailure(ctx, failure, QStringLiteral("SyncHelper._clearSessionChanges"),
                      QStringLiteral("Error with method _isolateClearSessionChanges() [SyncIsolateHelper]"),
                      QStringLiteral("isolateClearSessionChanges"),
                      QStringLiteral("Error in _isolateClearSessionChanges [SyncIsolateHelper] "), true);
}

// Builds the request, sends it, compares the answer with it and applies the answer. The build
// takes down the send flags of the rows it carries, so every way out, whether applied, unanswered,
// failed or abandoned, passes through flagUnsentRowsAgain; a new exit without it would leave
// unsent rows looking sent.
QCoro::Task<SyncHelper::PutAllResult> SyncHelper::putAllRequest(SessionStepContext ctx,
                                                                ResponseProcessAll processAnswer,
                                                                std::optional<TaskSyncSession> session) {
    const auto &c = ctx.credentials;
    std::exception_ptr failure;
    // Kept apart from failure because the flags have to be raised again first, even when the
    // call's source is gone.
    std::exception_ptr abandoned;
    try {
        QElapsedTimer phase;
        phase.start();
        const Settings settings = _deps.settings ? _deps.settings->getSyncSettings() : Settings{};
        // A sort renumbers tens of thousands of tasks: the text of the request up to them is
        // written and compressed while their send flags come down, and only the rest after the
        // build (written again whole when a list built after them turns out not to be empty).
        std::shared_ptr<PutAllTextAhead> ahead;
        // The callback writes into the local pointer, which therefore must stay in scope until the
        // build has been awaited. With 2500 tasks the text is started ahead; with 1999 the pointer
        // stays null and is handed to the call like that.
        _deps.builder->onTasksConverted([&ahead, users = _deps.userService](PutAllRequest head) {
            if (head.tasks.size() >= kTasksWrittenAhead)
                ahead = users->packPutAllAhead(std::make_shared<const PutAllRequest>(std::move(head)));
        });
        auto build = _deps.builder->generateRequestPutAll(ctx.logger, processAnswer, c.sessionId, settings, _timing,
                                                          c.userUid);
        PutAllRequest made = co_await std::move(build);
        auto built = std::make_shared<const PutAllRequest>(std::move(made));
        // A reference into the object that built owns: it ends when built is let go before the
        // apply, so neither may be used after that.
        const PutAllRequest &request = *built;
        monitorInfo(ctx, QStringLiteral("putall_build"), phase.restart(), QStringLiteral("generateRequestPutAll"),
                    SyncLogger::logSummary(request));
        // The answer gives the tasks sent back, and its apply compares each with its stored row:
        // those rows are read while the request is under way.
        if (_deps.applier && request.tasks.size() >= kTasksReadAhead) {
            QStringList uids;
            uids.reserve(request.tasks.size());
            for (const auto &t : request.tasks) uids << t.uid;
            _deps.applier->readAheadSentTasks(session, std::move(uids));
        }
        // A sort renumbers thousands of tasks: their text is written and compressed on a worker, a
        // record at a time, not in the loop and never as one JSON document.
        auto call = _deps.userService->putAllRequest(built, std::move(ahead), ctx.diag);
        std::optional<PutAllResponse> received = co_await std::move(call);
        if (!received) {
            // Without an answer no apply will take the rows read ahead, so they are let go here.
            if (_deps.applier) _deps.applier->dropSentTasks();
            auto flag = flagUnsentRowsAgain(ctx);
            co_await std::move(flag);
            co_return PutAllResult{PutAllError{503}};
        }
        monitorInfo(ctx, QStringLiteral("putall_server"), phase.restart(), QString(), QString());
        // Shared with the worker that compares it with the request.
        const auto shared = std::make_shared<PutAllResponse>(std::move(*received));
        received.reset();
        PutAllResponse &answer = *shared;
        if (ctx.logger) {
            ctx.logger->recordPutAllFailures(request, answer);
            // A sort's answer gives back thousands of tasks, each compared field by field: on a worker.
            auto comparing =
                    async::onWorkerThread([built, shared] { return SyncLogger::findPutAllConflicts(*built, *shared); });
            const QList<SyncLogger::PutAllConflict> conflicts = co_await std::move(comparing);
            if (ctx.logger) ctx.logger->recordPutAllConflicts(conflicts);
        }

        // The request is not read past this point: its summary is made now and the request let go
        // (on a pool thread) before the apply, so that its tasks and the answer's rows are never
        // held side by side.
        const QString summary = formatPutAllResponse(answer, request);
        async::releaseOnWorker(std::exchange(built, nullptr));

        TimingStepOptions o;
        o.label = QStringLiteral("Применение PutAll");
        o.group = QStringLiteral("apply");
        _timing->startStep(QStringLiteral("putAllSaveData"), o);
        logger().debug(QStringLiteral("[SYNC_STAGE] stage=putall_database status=start"));
        try {
            auto apply = _deps.applier->syncDbFromPutAll(ctx.diag.report, answer, session, _timing, c.userUid);
            co_await std::move(apply);
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("[SYNC_STAGE] stage=putall_database status=error type=") +
                             QString::fromLatin1(typeid(e).name()));
            // Passed on to the outer handlers, where stopAllSteps closes the timing step that was
            // started above and is still open.
            throw;
        }
        logger().debug(QStringLiteral("[SYNC_STAGE] stage=putall_database status=end"));
        _timing->completeStep(QStringLiteral("putAllSaveData"));
        // Rows the answer left without a version (refused, or not named at all) wait again.
        {
            auto flag = flagUnsentRowsAgain(ctx);
            co_await std::move(flag);
        }
        monitorInfo(ctx, QStringLiteral("putall_analyze"), phase.elapsed(), QStringLiteral("syncDbFromPutAll"),
                    summary);
        // Moves the content out of the shared object. The summary was made earlier, so nothing
        // reads the answer after this.
        co_return PutAllResult{std::move(answer)};
    } catch (const async::Abandoned &) {
        abandoned = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    _timing->stopAllSteps();
    // Cleanup comes before the outcome is decided: both the rethrow and handleStepFailure below
    // can leave the method, and the rows read ahead and the lowered send flags would then stay
    // behind.
    if (_deps.applier) _deps.applier->dropSentTasks();
    {
        auto flag = flagUnsentRowsAgain(ctx);
        co_await std::move(flag);
    }
    // The rows the build carried are unsent again whatever ended the call; a call whose source went
    // away is no failure of the step.
    if (abandoned) std::rethrow_exception(abandoned);
    handleStepFailure(ctx, failure, QStringLiteral("SyncHelper._putAllRequest"),
                      QStringLiteral("Error with method _isolatePutAllRequest() [SyncIsolateHelper]"),
                      QStringLiteral("isolatePutAllRequest"),
                      QStringLiteral("Error in _isolatePutAllRequest [SyncIsolateHelper] "), true);
    co_return PutAllResult{std::monostate{}};
}

} // namespace vel
