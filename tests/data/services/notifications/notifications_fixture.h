/*
 * Builds the objects that the reminder and daily notification tests share: a signed-in user,
 * settings, a notification schedule, and a planner whose task questions are answered from lists
 * the test fills in. A test sets those lists and the settings, runs a planner pass to its end,
 * then reads back what is pending through pendingOf or pendingIds. The planner and the test hold
 * the same query, settings, user and sync objects, so a change made between two passes is there
 * for the next one. SetUp must have run before planner or notifications is used, as both are null
 * until then.
 */
#pragma once

// The reminder planner and the notification service on real parts: the persistent schedule in a
// temporary folder in front of a presenter that records what it shows, the settings service on a
// real preferences file, the fake clock and timers, and task questions answered from lists.

#include "data/services/local_notifications_service/local_notifications_service_impl.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_clock.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace vel::test {

// None of these calls suspends, so the lists are already up to date when the caller's await
// returns.
class RecordingPresenter final : public NotificationPresenter {
public:
    QCoro::Task<bool> initialize() override { co_return true; }
    QCoro::Task<> show(LocalNotification n) override {
        shown << n;
        co_return;
    }
    QCoro::Task<> close(int id) override {
        closed << id;
        co_return;
    }
    QList<LocalNotification> shown;
    QList<int> closed;
};

// Answers come from public fields read at call time, so a test can change them between passes. The
// term query is the one that can be held back; the others finish at once.
class FakeReminderQueries final : public reminder_queries::TaskNotificationQueries {
public:
    QList<TaskNotificationObject> terms, own, urgent;
    // An empty optional stands for a query that gave no answer, which is not the same as an object
    // with zero counts.
    std::optional<reminder_queries::NotificationOnTodayTasksObject> today;
    std::optional<reminder_queries::NotificationOnTodayEndTasksObject> endOfDay;
    qint64 overdue = 0;
    int termQueries = 0;
    // termFrom gets one entry per term query and dayStarts one per getTasksForToday call;
    // getTasksOnEndDay records nothing.
    QList<QDateTime> termFrom, dayStarts;
    std::shared_ptr<async::Latch> hold; // while set and closed, the term query waits

    QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime from, QString) override {
        // Counted and recorded before the wait, so a test can tell that a pass has reached the
        // query while it is still held there.
        ++termQueries;
        termFrom << from;
        // The local copy keeps the latch alive during the wait, because tests set hold to null
        // before they open it.
        if (auto h = hold) {
            auto waiting = h->wait();
            co_await waiting;
        }
        // As the database answers: after the moment, by start then uid, at most 64.
        QList<TaskNotificationObject> out;
        // terms is read after the wait, so a task added while the query was held is part of the
        // answer. The comparison is strict: a start equal to from is left out.
        for (const auto &t : terms)
            if (t.start > from) out << t;
        std::sort(out.begin(), out.end(),
                  [](const auto &a, const auto &b) { return a.start != b.start ? a.start < b.start : a.key < b.key; });
        co_return out.mid(0, 64);
    }
    QCoro::Task<QList<TaskNotificationObject>> getFirst20UrgentlyNotificationObjects(QDateTime, QString,
                                                                                     bool isAlarm) override {
        // The flag picks the list: false gives the user's own reminders, true the urgent ones,
        // whose ids a pass must leave scheduled.
        co_return isAlarm ? urgent : own;
    }
    QCoro::Task<std::optional<reminder_queries::NotificationOnTodayTasksObject>>
    getTasksForToday(QDateTime d) override {
        dayStarts << d;
        co_return today;
    }
    QCoro::Task<std::optional<reminder_queries::NotificationOnTodayEndTasksObject>>
    getTasksOnEndDay(QDateTime) override {
        co_return endOfDay;
    }
    QCoro::Task<qint64> getOverdueAssignedToMeCount() override { co_return overdue; }
};

// The key equals the task uid, so notificationIdOf(uid) finds the reminder. The final true goes
// with the extra term keys in the payload, such as reminder_source and action_locale.
inline TaskNotificationObject taskTerm(const QString &uid, const QDateTime &start, int status = 0,
                                       bool canComplete = true) {
    return TaskNotificationObject{uid, uid, QString(), QStringLiteral("Task ") + uid, start, status, canComplete, true};
}
// The "card:" prefix is part of the key, so look the reminder up with notificationIdOf("card:" +
// uid). The task uid stays empty and the card uid is filled instead.
inline TaskNotificationObject cardTerm(const QString &uid, const QDateTime &start) {
    return TaskNotificationObject{
            QStringLiteral("card:") + uid, QString(), uid, QStringLiteral("Card ") + uid, start, 0, false, false};
}

class NotificationsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        user->signIn(QStringLiteral("me@velora.test"), QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666"),
                     QStringLiteral("Ann"));
        LocalNotificationsHooks hooks;
        hooks.platformLanguage = [] { return QStringLiteral("en"); };
        notifications = std::make_shared<LocalNotificationsServiceImpl>(schedule, hooks);
        vel::test::waitFor(notifications->initializeForBackground());
        // The card lambda reads the cards member at each call, so tests may fill it after SetUp.
        planner = std::make_shared<ScheduleTaskNotificationManagerImpl>(
                queries, [this](QDateTime, QString) -> QCoro::Task<QList<TaskNotificationObject>> { co_return cards; },
                user, settings, notifications, [this] { return std::static_pointer_cast<SyncService>(sync); });
    }
    void set(SettingsArgument a, SettingValue v) {
        vel::test::waitFor(settings->updateParameter(a, std::move(v), false));
    }
    QDateTime at(int day, int hour, int minute = 0) const {
        // The time is resolved in the zone in force at the call, so the same arguments give
        // another instant after a zone change.
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::LocalTime);
    }
    // Returns a copy, which stays valid when a later pass replaces or cancels the entry.
    std::optional<PendingNotification> pendingOf(int id) const {
        for (const auto &p : schedule->pending())
            if (p.id == id) return p;
        return std::nullopt;
    }
    QList<int> pendingIds() const {
        QList<int> ids;
        for (const auto &p : schedule->pending()) ids << p.id;
        return ids;
    }
    // Members are built in this order and destroyed in reverse: settings needs prefs, and schedule
    // needs presenter. Keep that order when adding one.
    TempEnv env;
    ScopedFakeTime time;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    std::shared_ptr<SettingsServiceImpl> settings = std::make_shared<SettingsServiceImpl>(
            prefs, SettingsServiceHooks{[] {}, [](SettingsBusEvent) {}, [] { return QStringLiteral("en_US"); }});
    std::shared_ptr<FakeUserStorage> user = std::make_shared<FakeUserStorage>();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<NotificationSchedule> schedule = std::make_shared<NotificationSchedule>(presenter);
    std::shared_ptr<FakeReminderQueries> queries = std::make_shared<FakeReminderQueries>();
    QList<TaskNotificationObject> cards;
    std::shared_ptr<FakeSyncService> sync = std::make_shared<FakeSyncService>();
    std::shared_ptr<LocalNotificationsServiceImpl> notifications;
    std::shared_ptr<ScheduleTaskNotificationManagerImpl> planner;
};

} // namespace vel::test
