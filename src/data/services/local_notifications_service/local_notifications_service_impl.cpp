/*
 * Schedules task and daily reminders as desktop notifications and turns a tap or button press on
 * them back into navigation or a task change. Scheduling first waits for one shared start of the
 * notification layer, then stores a JSON payload with the notification. When the desktop reports a
 * response, that payload is parsed again, so the keys written by the payload builders and read by
 * the response handler must stay in step. A saved complete or postpone action is followed by
 * cancelling, rescheduling, a widget update and a sync. Failure to find a server is remembered
 * until the schedule reports that one appeared.
 */
#include "data/services/local_notifications_service/local_notifications_service_impl.h"

#include "core/async/abandoned.h"
#include "core/db/utf8.h"
#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/language_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater.h"
#include "data/storages/user_storage/user_storage.h"

#include <QDebug>
#include <QLocale>
#include <nlohmann/json.hpp>

namespace vel {

namespace {

using ojson = nlohmann::ordered_json;

// scheduleTaskNotification gives the first two ids to the buttons, and handleNotificationResponse
// compares the returned action id with them, so both sides must use the same constants.
const QString kComplete = QStringLiteral("complete_task");
const QString kPostpone = QStringLiteral("postpone_task_tomorrow");
const QString kDismiss = QStringLiteral("dismiss");

// The text of a string member, none when it is absent or null; a member of another type is a
// malformed payload.
std::optional<QString> textOf(const nlohmann::json &j, const char *key) {
    // A wrong type throws instead of counting as absent: {"uid_task": 5} ends in the catch of
    // handleNotificationResponse, which logs it and opens nothing.
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// The task uid of a reminder key: the part before the first "_" (an own reminder's key is the
// task uid, "_" and its moment).
std::optional<QString> canonicalTaskUid(const std::optional<QString> &value) {
    // An empty text counts as no uid. Otherwise "abc_1700" gives "abc", and "abc" without an
    // underscore is returned whole.
    if (!value || value->isEmpty()) return std::nullopt;
    const qsizetype cut = value->indexOf(QLatin1Char('_'));
    return cut >= 0 ? value->left(cut) : *value;
}

// A missing action becomes an empty string, which equals none of the action ids, so the response
// is handled as a request to open something.
QString actionName(const std::optional<QString> &a) { return a.value_or(QString()); }

// Turns a missing service into an exception. The follow-ups in applyTaskAction call it inside
// their guarded step, so an absent service is logged as that step's failure and the next step
// still runs.
template <class T>
const std::shared_ptr<T> &need(const std::shared_ptr<T> &service) {
    if (!service) throw StateError(QStringLiteral("The service is not registered"));
    return service;
}

} // namespace

// Takes over the two callbacks of the shared schedule. The schedule may outlive this object, so
// the lambdas check a weak pointer to _alive before they touch this.
LocalNotificationsServiceImpl::LocalNotificationsServiceImpl(std::shared_ptr<NotificationSchedule> schedule,
                                                             LocalNotificationsHooks hooks)
    : _schedule(std::move(schedule)), _hooks(std::move(hooks)) {
    std::weak_ptr<bool> alive = _alive;
    _schedule->onResponse = [this, alive](const NotificationResponse &r) {
        if (!alive.expired()) onDidReceiveNotification(r);
    };
    _schedule->onServerAppeared = [this, alive] {
        // A server's appearance matters only after a start has failed for lack of one; otherwise
        // the running or finished start is left alone.
        if (alive.expired() || !_unavailable) return;
        async::detach(initializeAfterServerAppeared(), QStringLiteral("Notifications after the server appeared"));
    };
}

LocalNotificationsServiceImpl::~LocalNotificationsServiceImpl() {
    *_alive = false;
    // The lambdas hold a raw this, and the schedule may still be owned elsewhere, so they are
    // removed before the members go.
    _schedule->onResponse = nullptr;
    _schedule->onServerAppeared = nullptr;
}

// Answers true or throws, never false, so waiting on the shared task is enough to know that the
// layer is ready.
QCoro::Task<bool> LocalNotificationsServiceImpl::initializePlugin() {
    // The object may be destroyed while the await is suspended; the weak pointer tells whether
    // _unavailable may still be written.
    const std::weak_ptr<bool> alive = _alive;
    const bool ready = co_await _schedule->initialize();
    if (!ready) {
        // Said once: until a server appears, later calls fail at once without asking again.
        if (!alive.expired()) _unavailable = true;
        notificationError(QStringLiteral("Failed to initialize local notifications"));
        throw NotificationsUnavailable("Desktop local notifications initialization failed");
    }
    notificationInfo(QStringLiteral("Local notifications initialized successfully"));
    co_return true;
}

// The gate in front of scheduling. Callers that arrive while a start is running share that attempt
// instead of starting another, and callers after a success pass on its stored result. With
// _unavailable set it throws before asking the server again.
QCoro::Task<> LocalNotificationsServiceImpl::initializeForBackground() {
    if (_unavailable) throw NotificationsUnavailable("No notification server answered");
    if (!_initialization.isValid() || _initialization.failed())
        _initialization = async::SharedTask<bool>::start(initializePlugin());
    // A local copy identifies the attempt this call waits for. After a failure the member is
    // cleared only if it still holds that attempt, so a newer one started by another caller in the
    // meantime is not thrown away.
    const auto memo = _initialization;
    const std::weak_ptr<bool> alive = _alive;
    try {
        auto waiting = memo.result();
        co_await std::move(waiting);
    } catch (...) {
        // Another failure: a later call starts again.
        if (!alive.expired() && _initialization == memo) _initialization = {};
        throw;
    }
}

QCoro::Task<> LocalNotificationsServiceImpl::initializeAfterServerAppeared() {
    const std::weak_ptr<bool> alive = _alive;
    // Both must be cleared before the new start: the flag would make initializeForBackground throw
    // at once, and the old attempt could be reused. Clearing the flag also makes a second
    // appearance signal during this start return early.
    _unavailable = false;
    _initialization = {};
    try {
        auto init = initializeForBackground();
        co_await std::move(init);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        co_return; // said by the initialisation
    }
    // Reached only after a successful start, so the hook can schedule again; the check covers
    // destruction during the await.
    if (!alive.expired() && _hooks.serverAppeared) _hooks.serverAppeared();
}

QCoro::Task<> LocalNotificationsServiceImpl::initialization() {
    auto init = initializeForBackground();
    co_await std::move(init);
    // This waits on the same shared attempt, so the layer is not started twice.
    auto initial = getInitialNotification();
    co_await std::move(initial);
}

QCoro::Task<> LocalNotificationsServiceImpl::getInitialNotification() {
    // The desktop's notification server never launches the program: there are no launch details.
    auto init = initializeForBackground();
    co_await std::move(init);
}

// Reduces a code to its language part and falls back to the server-name lookup when that is not a
// supported language. "pt-BR" becomes "pt-br" and then "pt"; "EN_us" becomes "en". Text of only
// spaces counts as empty and takes the platform language.
QString LocalNotificationsServiceImpl::reminderLocalizations(std::optional<QString> languageCode) const {
    QString code = languageCode.value_or(QString()).trimmed();
    if (code.isEmpty())
        code = _hooks.platformLanguage ? _hooks.platformLanguage()
                                       : QLocale::languageToCode(QLocale::system().language());
    code = code.toLower();
    code = code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (!AppLocalizations::supportedLanguages().contains(code)) code = LanguageHelper::fromServerLanguage(code);
    return code;
}

// Builds what handleNotificationResponse later reads. A locale is passed only for a term reminder
// of a task, and it adds the fields that mark the reminder as one.
QString LocalNotificationsServiceImpl::taskPayload(const TaskNotificationRequest &r,
                                                   const std::optional<QString> &actionLocale) {
    ojson p = ojson::object();
    // Exactly one of the two uids is written. The handler refuses complete and postpone when a
    // card uid is present, so a card reminder can only be opened.
    if (r.cardUid) p["uid_card"] = utf8(*r.cardUid);
    else p["uid_task"] = utf8(r.taskUid);
    p["scheduled_time"] = r.dueTime.toMSecsSinceEpoch();
    p["can_complete"] = r.canComplete;
    // Without a reminder uid of its own, the reminder is identified by its task uid.
    p["reminder_uid"] = utf8(r.reminderUid.value_or(r.taskUid));
    if (actionLocale) {
        // The handler accepts a postpone only with this exact value, so changing it here alone
        // would make the postpone button do nothing.
        p["reminder_source"] = "task_term";
        p["actions_version"] = 1;
        p["action_locale"] = utf8(*actionLocale);
    }
    return QString::fromStdString(p.dump());
}

QString LocalNotificationsServiceImpl::dailyPayload(const QString &type, const QDateTime &dueTime,
                                                    bool openProductivity) {
    ojson p = ojson::object();
    p["type"] = utf8(type);
    p["scheduled_time"] = dueTime.toMSecsSinceEpoch();
    // Written as the number 1 or 0 because the handler tests for an integer equal to 1; a JSON
    // boolean would fail that test and open the tomorrow page.
    p["open_productivity"] = openProductivity ? 1 : 0;
    return QString::fromStdString(p.dump());
}

// Waits for the layer before building anything, so a failed start reaches the caller with nothing
// scheduled. A refusal by the schedule is passed on too.
QCoro::Task<> LocalNotificationsServiceImpl::scheduleTaskNotification(TaskNotificationRequest r) {
    auto init = initializeForBackground();
    co_await std::move(init);
    std::optional<QString> locale;
    // The locale doubles as the switch for a task's term reminder: when it is set, the payload
    // gets the term fields and the notification gets its buttons. A card reminder has none, even
    // if isTaskTerm is set.
    if (r.isTaskTerm && !r.cardUid) locale = reminderLocalizations(r.languageCode);
    notificationInfo(QStringLiteral("schedule id=%1 term=%2").arg(r.id).arg(locale ? u"true" : u"false"));
    notificationInfo(QStringLiteral("ID: %1").arg(r.id));
    notificationInfo(QStringLiteral("Scheduled Time: %1").arg(r.dueTime.toString(Qt::ISODateWithMs)));
    notificationInfo(QStringLiteral("Task UID: %1").arg(r.taskUid));

    LocalNotification n;
    n.id = r.id;
    n.title = r.title;
    n.body = r.body;
    n.payload = taskPayload(r, locale);
    // An instant: the layer keeps it in UTC, so a change of zone or clock moves nothing.
    n.moment = r.dueTime.toUTC();
    notificationInfo(QStringLiteral("TZDateTime: %1").arg(r.dueTime.toLocalTime().toString(Qt::ISODateWithMs)));
    if (locale) {
        // A task's term reminder offers its two actions, in the reminder's language.
        const AppLocalizations l10n = lookupAppLocalizations(*locale);
        // Complete is offered only when the request allows it, while postpone is offered on every
        // term reminder of a task.
        if (r.canComplete) n.actions << NotificationAction{kComplete, l10n.notification_action_complete()};
        n.actions << NotificationAction{kPostpone, l10n.notification_action_postpone()};
    }
    auto scheduling = _schedule->schedule(std::move(n));
    co_await std::move(scheduling);
    notificationInfo(QStringLiteral("✅ Уведомление успешно запланировано"));
}

QCoro::Task<> LocalNotificationsServiceImpl::scheduleUrgentlyTaskNotification(
        TaskNotificationRequest r, std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)> guard) {
    notificationInfo(QStringLiteral("=== ПЛАНИРОВАНИЕ УВЕДОМЛЕНИЯ ЗАДАЧИ в scheduleUrgentlyTaskNotification ==="));
    notificationInfo(QStringLiteral("ID: %1").arg(r.id));
    notificationInfo(QStringLiteral("Title: %1").arg(r.title));
    notificationInfo(QStringLiteral("Body: %1").arg(r.body));
    notificationInfo(QStringLiteral("Scheduled Time: %1").arg(r.dueTime.toString(Qt::ISODateWithMs)));
    notificationInfo(QStringLiteral("Task UID: %1").arg(r.taskUid));
    // Copies just the first six fields. isTaskTerm therefore stays false, the notification has no
    // buttons, and reminder_uid in the payload falls back to the task uid.
    TaskNotificationRequest plain{r.id, r.title, r.body, r.dueTime, r.taskUid, r.canComplete};
    // The step owns its copy of the request, so the guard may run it after a suspension. It also
    // holds this, so the service must still exist when it runs.
    std::function<QCoro::Task<>()> step = [this, plain]() { return scheduleTaskNotification(plain); };
    // Nothing has been scheduled up to here; whether that happens depends on the guard calling the
    // step.
    auto guarded = guard(std::move(step));
    co_await std::move(guarded);
}

QCoro::Task<bool> LocalNotificationsServiceImpl::scheduleDaily(int id, QString title, QString body, QString type,
                                                               QDateTime dueTime, bool openProductivity) {
    qDebug().noquote() << "Notification scheduled for:" << dueTime.toString(Qt::ISODate);
    try {
        // Building the notification inside the try means that a failure there also ends as false
        // rather than as an exception.
        LocalNotification n;
        n.id = id;
        n.title = title;
        n.body = body;
        n.payload = dailyPayload(type, dueTime, openProductivity);
        n.moment = dueTime.toUTC();
        auto init = initializeForBackground();
        co_await std::move(init);
        auto scheduling = _schedule->schedule(std::move(n));
        co_await std::move(scheduling);
        notificationInfo(QStringLiteral("Daily notification scheduled: id=%1").arg(id));
        co_return true;
    } catch (const NotificationsUnavailable &) {
        // Said once by the initialisation.
    } catch (const async::Abandoned &) {
        // Passed on instead of answered with false, so an abandoned coroutine does not continue as
        // if scheduling had merely been refused.
        throw;
    } catch (...) {
        qDebug().noquote() << "Error scheduling daily notification:" << errorText(std::current_exception());
    }
    co_return false;
}

// Replaces a pending reminder: the old one with this id is cancelled first, then a new one goes
// through scheduleTaskNotification.
QCoro::Task<> LocalNotificationsServiceImpl::scheduleSilentPushNotification(int id, QString title, QString body,
                                                                            QDateTime time, QString taskUid,
                                                                            int operation, QString languageCode) {
    auto init = initializeForBackground();
    co_await std::move(init);
    for (const auto &p : _schedule->pending())
        if (p.id == id) {
            auto cancelling = _schedule->cancel(id);
            co_await std::move(cancelling);
            // Leaves the loop right after the await, because the pending list may have changed
            // during the suspension and must not be iterated further.
            break;
        }
    // Checked after the cancel, so this operation removes the pending reminder and adds nothing.
    if (operation == 2) co_return;
    // The hook is optional; when set, it finishes before the reminder is scheduled.
    if (_hooks.initializeTimeZones) {
        auto zones = _hooks.initializeTimeZones();
        co_await std::move(zones);
    }
    // Filled by position: canComplete is true, there is no card, isTaskTerm is true, and the task
    // uid also serves as the reminder uid. The result is a reminder with both buttons in the given
    // language.
    TaskNotificationRequest r{id, title, body, time, taskUid, true, std::nullopt, true, languageCode, taskUid};
    auto scheduling = scheduleTaskNotification(std::move(r));
    co_await std::move(scheduling);
}

// Goes straight to the schedule without the start gate, so a set _unavailable does not make this
// method throw. cancelAllNotifications and getPendingNotificationRequests do the same.
QCoro::Task<> LocalNotificationsServiceImpl::cancel(int id) {
    auto cancelling = _schedule->cancel(id);
    co_await std::move(cancelling);
}

QCoro::Task<> LocalNotificationsServiceImpl::cancelAllNotifications() {
    auto cancelling = _schedule->cancelAll();
    co_await std::move(cancelling);
}

QCoro::Task<QList<PendingNotificationRequest>> LocalNotificationsServiceImpl::getPendingNotificationRequests() {
    QList<PendingNotificationRequest> out;
    for (const auto &p : _schedule->pending()) out << PendingNotificationRequest{p.id, p.title, p.body, p.payload};
    co_return out;
}

QCoro::Task<> LocalNotificationsServiceImpl::clearUrgentlyTaskNotifications(bool) { co_return; }

// The schedule's callback cannot await, so the handling is detached. An empty action id is turned
// into an absent one, which the handler treats as a request to open the target.
void LocalNotificationsServiceImpl::onDidReceiveNotification(const NotificationResponse &r) {
    notificationInfo(QStringLiteral("foreground action=%1 id=%2").arg(r.actionId).arg(r.id));
    NotificationTapResponse tap{r.id, r.actionId.isEmpty() ? std::nullopt : std::optional<QString>(r.actionId),
                                r.payload};
    async::detach(handleNotificationResponse(std::move(tap)), QStringLiteral("Notification response"));
}

// Decides from the action id and the payload: dismiss ends at once, complete and postpone change
// the task, and anything else opens a target. Errors other than Abandoned are logged here and do
// not reach the caller.
QCoro::Task<> LocalNotificationsServiceImpl::handleNotificationResponse(NotificationTapResponse response) {
    const QString action = actionName(response.actionId);
    notificationInfo(QStringLiteral("Processing notification: %1").arg(action));
    if (action == kDismiss) {
        notificationInfo(QStringLiteral("Notification dismissed"));
        co_return;
    }
    try {
        // An absent payload is read as an empty object. Parsing runs with exceptions off, so
        // broken JSON gives a discarded value and the method returns quietly, as it does for JSON
        // that is not an object.
        const QByteArray bytes = response.payload.value_or(QStringLiteral("{}")).toUtf8();
        const auto payload = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (payload.is_discarded() || !payload.is_object()) co_return;
        std::optional<QString> uid = canonicalTaskUid(textOf(payload, "uid_task"));
        // uid_obj is consulted only when the uid_task key is absent; a uid_task that is null or
        // empty does not fall back to it.
        if (!payload.contains("uid_task")) uid = canonicalTaskUid(textOf(payload, "uid_obj"));
        const std::optional<QString> cardUid = textOf(payload, "uid_card");

        if (action == kComplete || action == kPostpone) {
            // Both actions work on a task, so a payload without a task uid, or with a card uid, is
            // ignored.
            if (!uid || cardUid) co_return;
            // An absent reminder_source also differs from the text, so a reminder without that
            // field cannot be postponed.
            if (action == kPostpone && textOf(payload, "reminder_source") != QStringLiteral("task_term")) {
                notificationWarning(QStringLiteral("Postpone ignored: not a task term reminder"));
                co_return;
            }
            if (!_hooks.resolveBackgroundServices) throw StateError(QStringLiteral("No background services"));
            auto resolving = _hooks.resolveBackgroundServices();
            // The services are fetched for this one action and moved into applyTaskAction, whose
            // frame keeps them alive through the follow-ups.
            BackgroundServices services = co_await std::move(resolving);
            auto applying = applyTaskAction(*uid, response.id, action, std::move(services));
            co_await std::move(applying);
            co_return;
        }

        const std::optional<QString> type = textOf(payload, "type");
        const std::optional<QString> project = textOf(payload, "uid_prj");
        const std::optional<QString> board = textOf(payload, "uid_board");
        const std::shared_ptr<NotificationOpenSink> bloc =
                _hooks.notificationBloc ? _hooks.notificationBloc() : nullptr;
        if (!bloc) {
            notificationWarning(QStringLiteral("NotificationBloc not found in context"));
            co_return;
        }
        if (type == DailyNotificationType::morning) {
            notificationInfo(QStringLiteral("Open main page from %1 tap").arg(*type));
            bloc->open(NotificationTarget::mainPage, {});
        } else if (type == DailyNotificationType::evening) {
            const auto it = payload.find("open_productivity");
            // An evening payload with open_productivity 1 opens the productivity page; 0, a
            // missing field or another type opens the tomorrow page.
            if (it != payload.end() && it->is_number_integer() && it->get<qint64>() == 1) {
                notificationInfo(QStringLiteral("Open productivity page"));
                bloc->open(NotificationTarget::productivityPage, {});
            } else {
                notificationInfo(QStringLiteral("Open tomorrow page"));
                bloc->open(NotificationTarget::tomorrowPage, {});
            }
        }
        // Runs independently of the type above. A payload from dailyPayload has no uid and opens
        // nothing here. With several uids the first in the order task, project, board, card wins,
        // so one object is opened.
        if (uid) {
            notificationInfo(QStringLiteral("Opening task with UID: %1").arg(*uid));
            bloc->open(NotificationTarget::task, *uid);
        } else if (project) {
            notificationInfo(QStringLiteral("Opening project with UID: %1").arg(*project));
            bloc->open(NotificationTarget::project, *project);
        } else if (board) {
            notificationInfo(QStringLiteral("Opening board with UID: %1").arg(*board));
            bloc->open(NotificationTarget::board, *board);
        } else if (cardUid) {
            notificationInfo(QStringLiteral("Opening card with UID: %1").arg(*cardUid));
            bloc->open(NotificationTarget::card, *cardUid);
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Error processing notification action"), errorText(std::current_exception()));
    }
}

// Saves the change first, then brings notifications, widget and server up to date. An exception
// from the change itself leaves this method before any follow-up and is logged by the handler.
QCoro::Task<> LocalNotificationsServiceImpl::applyTaskAction(QString uid, std::optional<int> id, QString action,
                                                             BackgroundServices services) {
    TaskActionOutcome outcome;
    if (action == kComplete) {
        auto completing = services.taskCompletionService->complete(uid);
        outcome = co_await std::move(completing);
        notificationInfo(QStringLiteral("Local completion uid=%1 result=%2").arg(uid, outcome.result));
    } else {
        // Without a user storage or a stored login, the postponing receives an empty login.
        const QString login =
                services.userStorage ? services.userStorage->readUserLogin().value_or(QString()) : QString();
        auto postponing = services.taskPropertiesService->postponeToTomorrow(Clock::instance().now(), uid, login);
        outcome = co_await std::move(postponing);
        notificationInfo(QStringLiteral("Local postpone uid=%1 result=%2").arg(uid, outcome.result));
        // The hook hears only of postponements that were saved, and before the follow-ups begin.
        if (outcome.saved && _hooks.taskPostponed) _hooks.taskPostponed(uid);
    }
    if (!outcome.saved) co_return; // the notification stays
    // Each follow-up on its own: one failing does not keep the others from running.
    // The failure's line is its text followed by the uid (and whatever follows it).
    // Taken by value: the texts are read after the step's own suspensions.
    const auto step = [&uid](QString failure, auto run, QString after) -> QCoro::Task<> {
        try {
            auto running = run();
            // The await stays inside the try, so a failure after a suspension is caught like one
            // thrown by the call itself. uid is captured by reference, which holds because each
            // step is awaited before this method's frame ends.
            co_await std::move(running);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            notificationError(failure + uid + after, errorText(std::current_exception()));
        }
    };
    // A response without an id has no notification to cancel, and the remaining steps run
    // regardless.
    if (id) {
        auto s = step(QStringLiteral("Cancel action notification failed uid="), [this, id] { return cancel(*id); },
                      QStringLiteral(" id=%1").arg(*id));
        co_await std::move(s);
    }
    // The lambdas capture their own shared pointer, which keeps the service alive while its step
    // runs.
    auto manager = services.scheduleTaskNotificationManager;
    auto tasks = step(QStringLiteral("Reschedule tasks failed uid="),
                      [manager] { return need(manager)->scheduleTaskNotifications(); }, QString());
    co_await std::move(tasks);
    auto daily = step(QStringLiteral("Reschedule daily failed uid="),
                      [manager] { return need(manager)->scheduleDailyNotifications(); }, QString());
    co_await std::move(daily);
    auto tile = services.tasklistWidgetUpdater;
    auto widget = step(QStringLiteral("Widget update failed uid="),
                       [tile] { return need(tile)->updateWidget([] { return true; }); }, QString());
    co_await std::move(widget);
    // Sync comes last, so the local reminders and the widget do not wait for it, and its failure
    // cannot undo them.
    auto sync = services.syncService;
    auto syncing = step(QStringLiteral("Sync after saved action failed uid="),
                        [sync] { return need(sync)->sync(SyncRequest{}); }, QString());
    co_await std::move(syncing);
}

} // namespace vel
