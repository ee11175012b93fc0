/*
 * Plans the user's reminders and daily notifications and hands them to the notification service.
 * start() subscribes to sync events, removes stale notifications, then runs the reminder pass and
 * the daily pass; a state update from sync runs both again. Passes of one kind go through a
 * PassQueue, so they do not overlap, and requests that come meanwhile share one further run. The
 * passes hold a weak_ptr to _life and check it after waiting, because the manager may be destroyed
 * while they are suspended. Abandoned travels up to the queue and ends it, while most other
 * failures are logged where they occur.
 */
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager_impl.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/vel_observer.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "platform/notifications/notification_presenter.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vel {

namespace {

// Caps the merged list of task and card terms in buildDbNotificationsMap. The reminders that
// planningPass gets from getFirst20UrgentlyNotificationObjects are not counted in it.
constexpr int kTermLimit = 64;
constexpr qint64 kHourMs = 60LL * 60 * 1000;
// Compared with whole hours after an integer division, so 24 h 59 min counts as 24 and is not yet
// stale.
constexpr qint64 kStaleHours = 25;

bool isClosedStatus(int status) { return status == 1 || status == 5 || status == 7 || status == 8; }

QString momentText(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// For use inside a catch block: elsewhere std::current_exception() is null.
QString err() { return errorText(std::current_exception()); }

// Both passes, in this order; the second only while the manager is still there.
QCoro::Task<> bothPasses(ScheduleTaskNotificationManager *manager, std::weak_ptr<const int> life) {
    // An exception out of this pass ends the coroutine before the daily pass starts.
    auto tasks = manager->scheduleTaskNotifications();
    co_await std::move(tasks);
    // manager is a raw pointer and may dangle after the wait, so life is asked before it is used
    // again.
    if (life.expired()) co_return;
    auto daily = manager->scheduleDailyNotifications();
    co_await std::move(daily);
}

} // namespace

// Trimming and lowercasing come before the hash, so " Ann" and "ann" give the same key. The first
// 12 hex digits of the digest are kept, which lets the log tell accounts apart without showing the
// login.
QString notificationAccountKey(const QString &login) {
    const QByteArray digest =
            QCryptographicHash::hash(login.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("account-") + QString::fromLatin1(digest.left(12));
}

// The sync service comes as a function that start() calls, so it need not exist yet when the
// manager is built.
ScheduleTaskNotificationManagerImpl::ScheduleTaskNotificationManagerImpl(
        std::shared_ptr<reminder_queries::TaskNotificationQueries> tasksService, CardCandidates cardCandidates,
        std::shared_ptr<UserStorage> userStorage, std::shared_ptr<SettingsService> settings,
        std::shared_ptr<LocalNotificationsService> notifications,
        std::function<std::shared_ptr<SyncService>()> syncService)
    : _tasks(std::move(tasksService)), _cards(std::move(cardCandidates)), _userStorage(std::move(userStorage)),
      _settings(std::move(settings)), _notifications(std::move(notifications)), _syncService(std::move(syncService)) {}

// The order matters: first no new sync event can start a pass, then _life expires, and then the
// waiting callers are let go. A caller that resumes must find life expired already, or it would go
// on using the manager.
ScheduleTaskNotificationManagerImpl::~ScheduleTaskNotificationManagerImpl() {
    _syncSubscription.cancel();
    _life.reset();
    for (PassQueue *queue : {&_taskPasses, &_dailyPasses})
        if (auto next = std::exchange(queue->next, nullptr)) next->open();
}

// An unknown code, and the 0 that intSetting gives for a value that is no integer, mean no lead:
// the reminder comes at the start itself. Code 4 gives 30, so a 10:00 start is announced at 9:30.
int ScheduleTaskNotificationManagerImpl::leadMinutes(qint64 code) {
    switch (code) {
    case 1: return 5;
    case 2: return 10;
    case 3: return 15;
    case 4: return 30;
    case 5: return 60;
    default: return 0;
    }
}

// A value held as another type reads as 0. The on/off settings are compared with 1, so such a
// value counts as off.
qint64 ScheduleTaskNotificationManagerImpl::intSetting(SettingsArgument argument) {
    const SettingValue v = _settings->getParameter(argument);
    if (auto p = std::get_if<qint64>(&v)) return *p;
    return 0;
}

// A value held as another type reads as an empty string, which timeSetting reports and
// workStartTime takes as unset.
QString ScheduleTaskNotificationManagerImpl::textSetting(SettingsArgument argument) {
    const SettingValue v = _settings->getParameter(argument);
    if (auto p = std::get_if<QString>(&v)) return *p;
    return {};
}

namespace {
// "H:mm" (hours 0-23, minutes 0-59); none for anything else.
std::optional<QTime> parseTimeOfDay(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // Exactly two parts are needed: "8:05:00" and an empty text are both refused.
    if (parts.size() != 2) return std::nullopt;
    bool okH = false, okM = false;
    // Each part is trimmed by itself, so " 9 : 30" gives 9:30, and "9:5" gives 9:05.
    const int h = parts[0].trimmed().toInt(&okH), m = parts[1].trimmed().toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    return QTime(h, m);
}
} // namespace

// An unset time is reported like a malformed one, since empty text does not parse either.
QTime ScheduleTaskNotificationManagerImpl::timeSetting(SettingsArgument argument, QTime fallback, const char *what) {
    const QString text = textSetting(argument);
    if (const auto t = parseTimeOfDay(text)) return *t;
    // arg() with three values fills the markers in one pass, so a "%3" inside the stored text is
    // left as it is.
    notificationWarning(QStringLiteral("The %1 time \"%2\" is not a time of day; %3 is used")
                                .arg(QLatin1String(what), text, fallback.toString(QStringLiteral("H:mm"))));
    return fallback;
}

// The setting holds a range, of which the part before the first dash counts: "9:00-18:00" gives
// 9:00. Unlike timeSetting, it falls back to 8:00 without a warning.
QTime ScheduleTaskNotificationManagerImpl::workStartTime() {
    const QString text = textSetting(SettingsArgument::calWorkTime);
    if (text.isEmpty()) return QTime(8, 0);
    return parseTimeOfDay(text.section(QLatin1Char('-'), 0, 0)).value_or(QTime(8, 0));
}

QString ScheduleTaskNotificationManagerImpl::reminderLanguage() {
    return _notifications->reminderLocalizations(textSetting(SettingsArgument::language));
}

// True when the time has already gone by today, which makes the first notification start tomorrow.
// At 9:15 a time of 8:00 gives true. The comparison is strict, so at exactly 8:00 today still
// counts.
bool ScheduleTaskNotificationManagerImpl::startScheduleFromToday(const QTime &time) {
    const QDateTime now = Clock::instance().now();
    return QDateTime(now.date(), time, Qt::LocalTime) < now;
}

bool ScheduleTaskNotificationManagerImpl::startScheduleFromWorkStart() {
    return startScheduleFromToday(workStartTime());
}

// ---- Passes, one at a time ----

QCoro::Task<> ScheduleTaskNotificationManagerImpl::coalesced(PassQueue &queue, std::function<QCoro::Task<>()> pass) {
    // Taken before the first wait; after a wait, _life itself could not be read without knowing
    // that the manager exists.
    const std::weak_ptr<const int> life = _life;
    if (queue.running) {
        // A pass is running with what it read before this request: run once more after it.
        if (!queue.next) queue.next = std::make_shared<async::Latch>();
        // A copy of its own keeps the latch alive for this caller after the queue has let go of
        // it. Three requests during one pass share this latch and cause one more pass, not three.
        const auto next = queue.next;
        auto waiting = next->wait();
        // The wait tells nothing about success: a failure of the further pass is logged by the
        // caller that runs it.
        co_await waiting;
        co_return;
    }
    // Set before the first wait, so a request that comes while the pass is suspended takes the
    // branch above.
    queue.running = true;
    // A pass whose source went away (the database with its account) ends the queue: no pass runs
    // after it, and the callers waiting for one are let go.
    const auto end = [&queue, &life] {
        if (life.expired()) return;
        queue.running = false;
        // The latch leaves the queue before it opens, so a caller that resumes and asks again
        // finds the queue idle and empty.
        if (const auto next = std::exchange(queue.next, nullptr)) next->open();
    };
    // Kept instead of thrown at once, so that the requests which came during the first pass are
    // still served. The first caller gets it at the end.
    std::exception_ptr failure;
    try {
        auto first = pass();
        co_await std::move(first);
    } catch (const async::Abandoned &) {
        end();
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The queue is a member: nothing of it is touched once the manager is gone.
    if (life.expired()) co_return;
    // The latch is taken off before the pass starts. A request that comes during this pass
    // therefore makes a new latch and gets yet another run, since this one may already have read
    // older data.
    while (queue.next) {
        const auto next = std::move(queue.next);
        queue.next.reset();
        try {
            auto again = pass();
            co_await std::move(again);
        } catch (const async::Abandoned &) {
            // Opened here because it is no longer in the queue, where end() would look for it.
            next->open();
            end();
            throw;
        } catch (...) {
            // Logged, not thrown: the callers of this pass wait on a latch and the running caller
            // has only its own failure to report.
            notificationError(QStringLiteral("Notification pass failed"), err());
        }
        // Reached after a logged failure too, or its waiters would hang.
        next->open();
        if (life.expired()) co_return;
    }
    // Nothing suspends between the loop's last look at queue.next and this line, so no request can
    // slip in unserved.
    queue.running = false;
    if (failure) std::rethrow_exception(failure);
}

// On a normal return a pass that began no earlier than this call has run, unless the queue was
// abandoned or the manager destroyed meanwhile.
QCoro::Task<> ScheduleTaskNotificationManagerImpl::scheduleTaskNotifications() {
    auto run = coalesced(_taskPasses, [this] { return planningPass(); });
    co_await std::move(run);
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::scheduleDailyNotifications() {
    auto run = coalesced(_dailyPasses, [this] { return dailyPass(); });
    co_await std::move(run);
}

// ---- Start and stop ----

QCoro::Task<> ScheduleTaskNotificationManagerImpl::start() {
    std::optional<EmployeeResponse> user;
    try {
        // A read that throws is treated like missing user data: it is logged, and nothing is
        // subscribed or scheduled.
        user = _userStorage->readUserData();
    } catch (...) {
        notificationWarning(QStringLiteral("Stored user data unreadable: ") + err());
    }
    if (!user) co_return;
    // A second start replaces the first subscription instead of adding to it.
    _syncSubscription.cancel();
    // With an empty function or a null service the passes below still run once, but sync does not
    // repeat them.
    if (auto sync = _syncService ? _syncService() : nullptr) {
        _syncSubscription =
                sync->listenSyncEvents([this, life = std::weak_ptr<const int>(_life)](const SyncEvents &event) {
                    // Other kinds of sync event are ignored. life is tested second but before this
                    // is used, so a late event does not reach a destroyed manager.
                    if (!std::holds_alternative<UpdateStateMessageEvent>(event) || life.expired()) return;
                    notificationInfo(QStringLiteral(
                            "🔄 СИНХРОНИЗАЦИЯ: Вызов scheduleNotifications после UpdateStateMessageEvent"));
                    // The handler is a plain function and cannot wait, so the passes run detached
                    // and take life along for the check between them.
                    async::detach(bothPasses(this, life), QStringLiteral("Notification passes after sync"));
                });
    }
    notificationInfo(QStringLiteral("🔄 ЗАПУСК ПРИЛОЖЕНИЯ: Вызов _cancelOldNotifications, scheduleNotifications"));
    const std::weak_ptr<const int> life = _life;
    // Comes before the reminder pass, which then reads a pending list without the stale entries.
    auto old = cancelOldNotifications();
    co_await std::move(old);
    if (life.expired()) co_return;
    auto tasks = scheduleTaskNotifications();
    co_await std::move(tasks);
    if (life.expired()) co_return;
    auto daily = scheduleDailyNotifications();
    co_await std::move(daily);
}

// Ends the sync subscription alone. Notifications already scheduled stay, and a pass under way
// runs on.
QCoro::Task<> ScheduleTaskNotificationManagerImpl::stop() {
    _syncSubscription.cancel();
    co_return;
}

// ---- The reminder pass ----

QCoro::Task<> ScheduleTaskNotificationManagerImpl::planningPass() {
    notificationInfo(QStringLiteral("=== НАЧАЛО ПЛАНИРОВАНИЯ УВЕДОМЛЕНИЙ ==="));
    // When reminders are off, this pass returns before it schedules or cancels a thing.
    if (intSetting(SettingsArgument::enableNotifications) != 1) {
        notificationInfo(QStringLiteral("Уведомления отключены в настройках"));
        co_return;
    }
    const int lead = leadMinutes(intSetting(SettingsArgument::notificationDelay));
    notificationInfo(QStringLiteral("Уведомлять за %1 минут (из настроек)").arg(lead));
    const QString login = _userStorage->readUserLogin().value_or(QString());
    if (login.isEmpty()) {
        notificationWarning(QStringLiteral("Новые напоминания не установлены userEmail пуст"));
        co_return;
    }
    // The log gets the hashed key in place of the login.
    notificationInfo(QStringLiteral("Пользователь: %1").arg(notificationAccountKey(login)));
    const std::weak_ptr<const int> life = _life;
    try {
        // Read once, so that the reminders of one pass share a language even if the setting
        // changes while it waits.
        const QString language = reminderLanguage();
        auto pendingTask = buildCurrentNotificationsMap();
        // Taken before scheduling starts, so the cancelling loop at the end looks at reminders
        // that were there before this pass.
        const QMap<int, PendingNotificationRequest> pending = co_await std::move(pendingTask);
        if (life.expired()) co_return;
        const QDateTime now = Clock::instance().now();
        // A term reminder comes lead minutes before the start, so the search begins that much
        // later than now. With a lead of 15 at 10:00 it begins at 10:15; a start at 10:20 is then
        // announced at 10:05, still ahead.
        auto termsTask = buildDbNotificationsMap(now.addSecs(qint64(lead) * 60), login);
        const QList<TaskNotificationObject> terms = co_await std::move(termsTask);
        if (life.expired()) co_return;
        auto explicitTask = _tasks->getFirst20UrgentlyNotificationObjects(now, login, false);
        const QList<TaskNotificationObject> own = co_await std::move(explicitTask);
        if (life.expired()) co_return;
        // This list is not scheduled here. Its ids go into owned below, which spares their pending
        // reminders from cancelling.
        auto urgentTask = _tasks->getFirst20UrgentlyNotificationObjects(now, login, true);
        const QList<TaskNotificationObject> urgent = co_await std::move(urgentTask);
        if (life.expired()) co_return;

        notificationInfo(QStringLiteral("Начало создания/обновления уведомлений..."));
        notificationInfo(QStringLiteral("Обрабатываем %1 задач").arg(terms.size()));
        // The ids that the cancelling loop must leave alone.
        QSet<int> owned;
        // The lambda is a coroutine that captures by reference, so its task has to finish while
        // the locals here exist. The loops await each task before they take the next candidate.
        const auto createOrUpdate = [&](const TaskNotificationObject &c, const QDateTime &moment) -> QCoro::Task<> {
            const int id = notificationIdOf(c.key);
            // Marked before scheduling, so an earlier reminder with this id is not cancelled when
            // the new request is refused.
            owned.insert(id);
            notificationInfo((pending.contains(id)
                                      ? QStringLiteral("Проверка необходимости обновления уведомления для задачи: ")
                                      : QStringLiteral("Создание нового уведомления для задачи: ")) +
                             c.key);
            // Runs for known and new reminders alike; pending merely picks the log text above.
            auto creating = createNotification(c, moment, language);
            co_await std::move(creating);
        };
        for (const auto &c : own) {
            // These carry their own moment, so no lead is taken off.
            auto one = createOrUpdate(c, c.start);
            co_await std::move(one);
            if (life.expired()) co_return;
        }
        for (const auto &c : terms) {
            // A closed task gets no new reminder, but its id counts as owned and the loop below
            // passes over it. Cards are exempt from the status check.
            if (c.cardUid.isEmpty() && isClosedStatus(c.status)) {
                owned.insert(notificationIdOf(c.key));
                continue;
            }
            // With a lead of 30, a start at 14:00 gives 13:30.
            auto one = createOrUpdate(c, c.start.addSecs(-qint64(lead) * 60));
            co_await std::move(one);
            if (life.expired()) co_return;
        }
        for (const auto &c : urgent) owned.insert(notificationIdOf(c.key));
        // pending holds no reserved ids, otherwise this loop would cancel the morning, evening and
        // overdue notifications, which are not in owned.
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
            if (owned.contains(it.key())) continue;
            notificationInfo(QStringLiteral("Отмена уведомления для задачи: %1").arg(it.key()));
            auto cancelling = _notifications->cancel(it.key());
            co_await std::move(cancelling);
            if (life.expired()) co_return;
        }
        notificationInfo(QStringLiteral("=== ЗАВЕРШЕНО создание/обновление уведомлений ==="));
    } catch (const async::Abandoned &) {
        // coalesced() must see this one to stop the queue and release its waiters.
        throw;
    } catch (...) {
        // With the failure logged, the pass counts as finished and start() goes on to the daily
        // pass.
        notificationError(QStringLiteral("ОШИБКА при планировании уведомлений: ") + err(), err());
    }
    notificationInfo(QStringLiteral("=== ПЛАНИРОВАНИЕ УВЕДОМЛЕНИЙ ЗАВЕРШЕНО ==="));
}

// Returns the pending reminders by id, without the reserved daily ones, which belong to dailyPass.
// Should an id occur twice, the later entry replaces the earlier.
QCoro::Task<QMap<int, PendingNotificationRequest>> ScheduleTaskNotificationManagerImpl::buildCurrentNotificationsMap() {
    notificationInfo(QStringLiteral("Получение pending уведомлений из системы..."));
    auto reading = _notifications->getPendingNotificationRequests();
    const QList<PendingNotificationRequest> pending = co_await std::move(reading);
    notificationInfo(QStringLiteral("Всего pending уведомлений в системе: %1").arg(pending.size()));
    QMap<int, PendingNotificationRequest> map;
    for (const auto &p : pending) {
        notificationInfo(
                QStringLiteral("Обработка уведомления ID: %1, Title: %2").arg(p.id).arg(p.title.value_or(QString())));
        if (DailyNotificationIds::isReserved(p.id)) {
            notificationInfo(QStringLiteral("Пропуск системного уведомления: %1").arg(p.id));
            continue;
        }
        map.insert(p.id, p);
    }
    notificationInfo(QStringLiteral("Всего обработано: %1").arg(map.size()));
    co_return map;
}

QCoro::Task<QList<TaskNotificationObject>> ScheduleTaskNotificationManagerImpl::buildDbNotificationsMap(QDateTime from,
                                                                                                        QString login) {
    notificationInfo(QStringLiteral("Запрос задач для уведомлений из БД..."));
    auto tasksTask = _tasks->getFirst64TaskNotificationObjects(from, login);
    const std::weak_ptr<const int> life = _life;
    QList<TaskNotificationObject> all = co_await std::move(tasksTask);
    // planningPass checks life before it uses the result, so this empty list is not mistaken for
    // "no candidates" and does not lead to cancelling.
    if (life.expired()) co_return {};
    notificationInfo(QStringLiteral("Получено задач из БД: %1").arg(all.size()));
    // The card source is optional; without it the list is made of tasks alone.
    if (_cards) {
        auto cardsTask = _cards(from, login);
        all += co_await std::move(cardsTask);
    }
    // Tasks and cards are ordered together, so the limit keeps the earliest of both. The key
    // settles equal times, which makes the choice the same from run to run.
    std::stable_sort(all.begin(), all.end(), [](const TaskNotificationObject &a, const TaskNotificationObject &b) {
        if (a.start != b.start) return a.start < b.start;
        return a.key < b.key; // code-unit order
    });
    notificationInfo(QStringLiteral("Обычных кандидатов: %1, общий лимит: %2").arg(all.size()).arg(kTermLimit));
    QList<TaskNotificationObject> kept;
    QSet<QString> keys;
    for (const auto &c : all) {
        // Duplicates do not use up a place: if one key occurs twice among the first 65 candidates,
        // the 65th is still taken. Of two entries with one key the earlier start is kept.
        if (kept.size() == kTermLimit) break;
        if (keys.contains(c.key)) continue;
        keys.insert(c.key);
        kept << c;
    }
    co_return kept;
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::createNotification(TaskNotificationObject c, QDateTime moment,
                                                                      QString languageCode) {
    // The id is derived from the key, as in planningPass, so both agree on which reminder belongs
    // to a candidate.
    const int id = notificationIdOf(c.key);
    const QString title = lookupAppLocalizations(languageCode).notification_reminder_title();
    notificationInfo(QStringLiteral("- ID: %1").arg(id));
    notificationInfo(QStringLiteral("- Title: %1").arg(title));
    notificationInfo(QStringLiteral("- Body: %1").arg(c.name));
    notificationInfo(QStringLiteral("- Scheduled Time: %1").arg(momentText(moment)));
    notificationInfo(QStringLiteral("- Task UID: %1").arg(c.key));
    TaskNotificationRequest request;
    request.id = id;
    request.title = title;
    request.body = c.name;
    request.dueTime = moment;
    request.taskUid = c.taskUid;
    request.canComplete = c.canComplete;
    // Set for cards only, so that a plain task leaves the field as it was instead of holding an
    // empty uid.
    if (!c.cardUid.isEmpty()) request.cardUid = c.cardUid;
    request.isTaskTerm = c.isTaskTerm;
    request.reminderUid = c.key;
    request.languageCode = languageCode;
    // Failures are handled per reminder, so one refusal does not keep the pass from scheduling the
    // rest.
    try {
        auto scheduling = _notifications->scheduleTaskNotification(std::move(request));
        co_await std::move(scheduling);
        notificationInfo(QStringLiteral("✅ Уведомление успешно создано для задачи: %1").arg(c.key));
    } catch (const NotificationsUnavailable &) {
        // No notification server this session: said once by the notification service.
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(
                QStringLiteral("Система уведомлений отклонила напоминание %1 на %2").arg(c.key, momentText(moment)),
                err());
    }
}

// Removes pending notifications whose scheduled time lies 25 hours or more in the past. One
// without a readable time is left alone, because its age is unknown.
QCoro::Task<> ScheduleTaskNotificationManagerImpl::cancelOldNotifications() {
    const std::weak_ptr<const int> life = _life;
    auto reading = _notifications->getPendingNotificationRequests();
    const QList<PendingNotificationRequest> pending = co_await std::move(reading);
    notificationInfo(QStringLiteral("Начало удаления старых уведомлений..."));
    notificationInfo(QStringLiteral("Проверяем %1 уведомлений").arg(pending.size()));
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();
    for (const auto &p : pending) {
        std::optional<qint64> scheduled;
        try {
            // A missing payload is read as an empty object: it parses without a warning and yields
            // no time.
            const QByteArray bytes = p.payload.value_or(QStringLiteral("{}")).toUtf8();
            const auto j = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
            if (j.is_object())
                if (const auto it = j.find("scheduled_time"); it != j.end() && it->is_number_integer())
                    scheduled = it->get<qint64>();
        } catch (...) {
            notificationWarning(QStringLiteral("Ошибка парсинга scheduled_time: ") + err());
        }
        if (!scheduled) continue;
        // Both values are milliseconds since the epoch. 90,000,000 ms ago gives 25 and is removed;
        // a time still to come gives zero or less and stays.
        const qint64 hours = (now - *scheduled) / kHourMs;
        if (hours < kStaleHours) {
            notificationInfo(QStringLiteral("Уведомление не старое - оставляем: %1").arg(p.body.value_or(QString())));
            continue;
        }
        notificationInfo(QStringLiteral("Удаляем старое уведомление для задачи: %1 (%2ч назад)")
                                 .arg(p.body.value_or(QString()))
                                 .arg(hours));
        // Checked in each round before _notifications is used, as the wait for the previous cancel
        // may have outlasted the manager.
        if (life.expired()) co_return;
        auto cancelling = _notifications->cancel(p.id);
        co_await std::move(cancelling);
    }
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::cancelNotification(QString taskUid) {
    try {
        auto reading = _notifications->getPendingNotificationRequests();
        const QList<PendingNotificationRequest> pending = co_await std::move(reading);
        // The layer keeps payloads, so the task's reminders are found by their task uid.
        bool found = false;
        for (const auto &p : pending) {
            if (DailyNotificationIds::isReserved(p.id) || !p.payload) continue;
            const QByteArray bytes = p.payload->toUtf8();
            // The last argument turns parse errors into a discarded value, which is not an object,
            // so one malformed payload is passed over and the search goes on.
            const auto j = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
            if (!j.is_object()) continue;
            const auto it = j.find("uid_task");
            if (it == j.end() || !it->is_string()) continue;
            // The part before the first underscore is compared: "42_7" belongs to task "42". A
            // taskUid that itself contains an underscore would match nothing.
            if (QString::fromStdString(it->get<std::string>()).section(QLatin1Char('_'), 0, 0) != taskUid) continue;
            found = true;
            // The loop does not stop at the first match, since a task may have several reminders
            // pending.
            auto cancelling = _notifications->cancel(p.id);
            co_await std::move(cancelling);
        }
        if (!found) notificationInfo(QStringLiteral("Уведомление для задачи %1 не найдено").arg(taskUid));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Ошибка при отмене уведомления для задачи %1: ").arg(taskUid) + err(), err());
    }
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::cancelAccountNotifications() {
    notificationInfo(QStringLiteral("Отмена напоминаний при выходе"));
    // Failures other than Abandoned are logged in there, so they do not reach the caller.
    auto all = cancelAllNotifications();
    co_await std::move(all);
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::cancelAllNotifications() {
    try {
        auto all = _notifications->cancelAllNotifications();
        co_await std::move(all);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Cancelling all notifications failed"), err());
    }
}

// ---- The daily pass ----

QString ScheduleTaskNotificationManagerImpl::morningBody(
        const std::optional<reminder_queries::NotificationOnTodayTasksObject> &f, const QString &code) {
    const AppLocalizations l = lookupAppLocalizations(code);
    // Missing figures count as zero tasks. The return below then covers them, which is why f can
    // be used freely after it.
    const qint64 total = f ? f->myTasksCount + f->assignedToMeCount : 0;
    QStringList lines;
    if (total == 0) return l.notification_morning_none() + QLatin1Char('\n') + l.notification_morning_plan();
    // Five is the turning point, here and for the closing line: 3 own and 2 assigned tasks make 5
    // and read as busy, 4 in total get the short form.
    lines << (total >= 5 ? l.notification_morning_busy(QString::number(total))
                         : l.notification_morning_short(QString::number(total)));
    if (f->assignedToMeCount > 0) lines << l.notification_morning_assigned(QString::number(f->assignedToMeCount));
    lines << (total >= 5 ? l.notification_morning_busy_close() : l.notification_morning_ready());
    return lines.join(QLatin1Char('\n'));
}

QString ScheduleTaskNotificationManagerImpl::eveningBody(
        const std::optional<reminder_queries::NotificationOnTodayEndTasksObject> &f, const QString &code) {
    const AppLocalizations l = lookupAppLocalizations(code);
    // Missing figures and nothing completed give the same text.
    if (!f || f->completedCount == 0)
        return l.notification_evening_none() + QLatin1Char('\n') + l.notification_evening_plan();
    // The second number is the day's total: 3 completed and 2 remaining are shown as 3 and 5.
    QStringList lines{l.notification_evening_done(QString::number(f->completedCount),
                                                  QString::number(f->completedCount + f->remainingCount))};
    if (f->tomorrowCount > 0) lines << l.notification_evening_tomorrow(QString::number(f->tomorrowCount));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::dailyPass() {
    notificationInfo(QStringLiteral("=== НАЧАЛО ПЛАНИРОВАНИЯ ЕЖЕДНЕВНЫХ УВЕДОМЛЕНИЙ ==="));
    const QTime morning = timeSetting(SettingsArgument::morningNotificatonsTime, QTime(8, 0), "morning");
    const QTime evening = timeSetting(SettingsArgument::eveningNotificationsTime, QTime(18, 0), "evening");
    // Decided once, so the three days of a series keep the same offset however long the pass
    // waits.
    const bool morningPassed = startScheduleFromToday(morning);
    const bool eveningPassed = startScheduleFromToday(evening);
    const bool workStartPassed = startScheduleFromWorkStart();
    const bool dailyOn = intSetting(SettingsArgument::enableMorningAndEveningNotifications) == 1;
    const bool remindersOn = intSetting(SettingsArgument::enableNotifications) == 1;
    // Stays empty when the user data is missing or unreadable; the morning title is then built
    // with an empty name.
    QString name;
    try {
        if (const auto user = _userStorage->readUserData()) name = user->name;
    } catch (...) {
        notificationWarning(QStringLiteral("Stored user data unreadable: ") + err());
    }
    // Calendar days, not 24-hour steps: a day of 23 or 25 hours never skips or repeats a date.
    const QDate today = Clock::instance().now().date();
    const std::weak_ptr<const int> life = _life;

    // Fills three consecutive ids, one per day. With 8:00 as the time, a pass at 7:00 covers today
    // and the next two days, and a pass at 9:15 starts with tomorrow.
    for (int i = 0; i < 3; ++i) {
        if (!dailyOn) {
            notificationInfo(QStringLiteral("Уведомление отключено - отмена существующего"));
            // Cancels each of the three ids, so nothing from an earlier pass is left when the
            // setting is off.
            auto cancelling = _notifications->cancel(DailyNotificationIds::morning + i);
            co_await std::move(cancelling);
            if (life.expired()) co_return;
            continue;
        }
        notificationInfo(QStringLiteral("Планирование утреннего уведомления..."));
        auto one = scheduleMorning(DailyNotificationIds::morning + i, today.addDays(i + (morningPassed ? 1 : 0)),
                                   morning, name);
        co_await std::move(one);
        if (life.expired()) co_return;
    }
    // The evening has its own offset: in the afternoon the mornings may start tomorrow while the
    // evenings still start today.
    for (int i = 0; i < 3; ++i) {
        if (!dailyOn) {
            notificationInfo(QStringLiteral("Уведомление отключено - отмена существующего"));
            auto cancelling = _notifications->cancel(DailyNotificationIds::evening + i);
            co_await std::move(cancelling);
            if (life.expired()) co_return;
            continue;
        }
        notificationInfo(QStringLiteral("Планирование вечернего уведомления..."));
        auto one =
                scheduleEvening(DailyNotificationIds::evening + i, today.addDays(i + (eveningPassed ? 1 : 0)), evening);
        co_await std::move(one);
        if (life.expired()) co_return;
    }
    // Stays 0 when reminders are off or the count fails, and both then lead to the cancelling
    // branch below.
    qint64 overdue = 0;
    if (remindersOn) {
        try {
            auto counting = _tasks->getOverdueAssignedToMeCount();
            overdue = co_await std::move(counting);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            notificationError(QStringLiteral("Ошибка при подсчёте просроченных порученных задач"), err());
        }
        if (life.expired()) co_return;
    }
    // Hangs on the reminder setting, not on dailyOn, so it can be scheduled while morning and
    // evening are off.
    if (remindersOn && overdue != 0) {
        notificationInfo(QStringLiteral("Планирование уведомления о просроченных поручениях..."));
        // One notification at the start of work: today if that is still ahead, otherwise tomorrow.
        auto one = scheduleOverdueAssigned(today.addDays(workStartPassed ? 1 : 0));
        co_await std::move(one);
    } else {
        notificationInfo(QStringLiteral("Просроченные поручения: отмена уведомления id=3001"));
        auto cancelling = _notifications->cancel(DailyNotificationIds::overdueAssigned);
        co_await std::move(cancelling);
    }
    notificationInfo(QStringLiteral("=== ПЛАНИРОВАНИЕ ЕЖЕДНЕВНЫХ УВЕДОМЛЕНИЙ ЗАВЕРШЕНО ==="));
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::scheduleMorning(int id, QDate day, QTime time, QString name) {
    try {
        const std::weak_ptr<const int> life = _life;
        // The figures are asked for the day on which the notification appears, from its local
        // midnight, so the three mornings can differ in text.
        auto reading = _tasks->getTasksForToday(QDateTime(day, QTime(0, 0), Qt::LocalTime));
        const auto figures = co_await std::move(reading);
        // Has to precede reminderLanguage(), which reads members.
        if (life.expired()) co_return;
        const QString code = reminderLanguage();
        const QString title = lookupAppLocalizations(code).notification_morning_title(name);
        auto scheduling =
                _notifications->scheduleDaily(id, title, morningBody(figures, code), DailyNotificationType::morning,
                                              QDateTime(day, time, Qt::LocalTime), false);
        // Not scheduled (no notification server, or refused): said where it failed.
        if (const bool scheduled = co_await std::move(scheduling); scheduled)
            notificationInfo(QStringLiteral("✅ Утреннее уведомление успешно запланировано"));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        // Ends here so that dailyPass goes on with the next day.
        notificationError(QStringLiteral("Ошибка планирования утреннего уведомления: ") + err(), err());
    }
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::scheduleEvening(int id, QDate day, QTime time) {
    try {
        const std::weak_ptr<const int> life = _life;
        auto reading = _tasks->getTasksOnEndDay(QDateTime(day, QTime(0, 0), Qt::LocalTime));
        const auto figures = co_await std::move(reading);
        if (life.expired()) co_return;
        notificationInfo(QStringLiteral("Создание вечернего уведомления..."));
        const QString code = reminderLanguage();
        // Turned off only by figures that show nothing completed. Without figures it stays on,
        // while eveningBody uses the same text in both cases.
        const bool openProductivity = !(figures && figures->completedCount == 0);
        auto scheduling = _notifications->scheduleDaily(id, lookupAppLocalizations(code).notification_evening_title(),
                                                        eveningBody(figures, code), DailyNotificationType::evening,
                                                        QDateTime(day, time, Qt::LocalTime), openProductivity);
        // Not scheduled (no notification server, or refused): said where it failed.
        if (const bool scheduled = co_await std::move(scheduling); scheduled)
            notificationInfo(QStringLiteral("✅ Вечернее уведомление успешно запланировано"));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Ошибка планирования вечернего уведомления: ") + err(), err());
    }
}

QCoro::Task<> ScheduleTaskNotificationManagerImpl::scheduleOverdueAssigned(QDate day) {
    try {
        // The same source as the workStartPassed check in dailyPass, so day and time are chosen
        // from one setting.
        const QTime start = workStartTime();
        notificationInfo(QStringLiteral("Создание уведомления о просроченных поручениях на %1-%2-%3 %4:%5...")
                                 .arg(day.year())
                                 .arg(day.month())
                                 .arg(day.day())
                                 .arg(start.hour())
                                 .arg(start.minute()));
        // The interface language, not the reminder language.
        const AppLocalizations l = localization();
        auto scheduling = _notifications->scheduleDaily(
                DailyNotificationIds::overdueAssigned, l.notification_overdue_title(), l.notification_overdue_body(),
                DailyNotificationType::overdueAssigned, QDateTime(day, start, Qt::LocalTime), false);
        // Not scheduled (no notification server, or refused): said where it failed.
        if (const bool scheduled = co_await std::move(scheduling); scheduled)
            notificationInfo(QStringLiteral("✅ Уведомление о просроченных поручениях успешно запланировано"));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Ошибка планирования уведомления о просроченных поручениях: ") + err(), err());
    }
}

} // namespace vel
