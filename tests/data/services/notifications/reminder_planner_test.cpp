// The reminder planner: which reminders and daily notifications a pass leaves scheduled, with
// which ids, moments, texts and payloads.

#include "notifications_fixture.h"
#include "core/l10n/app_localizations.h"
#include "support/scoped_tz.h"

using namespace vel;
using namespace vel::test;

namespace {

// Adds nothing to the fixture beyond a suite name. Google Test builds a new object for each test,
// so lists and services do not carry over.
class ReminderPlannerTest : public NotificationsFixture {};

// A pass recognises its earlier reminders by id, so the same key must give the same id on each
// run. Thirty bits keep ordinary ids below 1073741824; setting bit 30 therefore moves a clash with
// a reserved id out of their range, as 2003 becomes 1073743827. The empty key gives 1, not 0.
TEST(NotificationIds, OneAtATimeHashCutTo30BitsAndNeverAReservedId) {
    // Computed by an independent implementation of the same hash.
    const QList<std::pair<QString, int>> cases{{QStringLiteral("a"), 170824770},
                                               {QStringLiteral("task-1"), 813899647},
                                               {QStringLiteral("card:B1"), 657829393},
                                               {QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666"), 210411610},
                                               {QString(), 1},
                                               // hashes to 2003, an evening id: moved above 30 bits
                                               {QStringLiteral("t326306255"), 2003 | (1 << 30)}};
    for (const auto &[key, id] : cases) EXPECT_EQ(notificationIdOf(key), id) << key.toStdString();
}

// Here the clock stands at 10:00 on 7 March. With a lead of 30 minutes, the task at 12:00 is due
// at 11:30 and the card at 15:00 at 14:30, while the own reminder stays at its 11:00. The payloads
// are compared as whole strings, so a change in key order fails the test as well.
TEST_F(ReminderPlannerTest, TermReminderComesLeadMinutesEarlyWithItsPayloadInOrder) {
    set(SettingsArgument::notificationDelay, qint64(4)); // 30 minutes
    // T2 starts at 10:20, so its reminder would have been due at 9:50, which is already past.
    queries->terms = {taskTerm("T1", at(7, 12)), taskTerm("T2", at(7, 10, 20))};
    cards = {cardTerm("C1", at(7, 15))};
    // The key differs from the task uid here: the id and reminder_uid come from the key, uid_task
    // from the second field.
    queries->own = {TaskNotificationObject{"T3_1741341600000", "T3", {}, "Call", at(7, 11), 0, false, false}};
    vel::test::waitFor(planner->scheduleTaskNotifications());

    // The term query starts after now plus the lead time: a start at 10:20 is not a candidate.
    EXPECT_EQ(queries->termFrom.value(0), at(7, 10, 30));
    EXPECT_FALSE(pendingOf(notificationIdOf("T2")));
    const auto t1 = pendingOf(notificationIdOf("T1"));
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->moment, at(7, 11, 30).toUTC());
    EXPECT_EQ(*t1->title, QStringLiteral("Notification"));
    EXPECT_EQ(*t1->body, QStringLiteral("Task T1"));
    const QString ms = QString::number(at(7, 11, 30).toMSecsSinceEpoch());
    EXPECT_EQ(*t1->payload,
              QStringLiteral(R"({"uid_task":"T1","scheduled_time":%1,"can_complete":true,)"
                             R"("reminder_uid":"T1","reminder_source":"task_term","actions_version":1,)"
                             R"("action_locale":"en"})")
                      .arg(ms));
    // A card's term and an own reminder: no term keys, at their own moment, the key as reminder uid.
    EXPECT_EQ(*pendingOf(notificationIdOf("card:C1"))->payload,
              QStringLiteral(R"({"uid_card":"C1","scheduled_time":%1,"can_complete":false,"reminder_uid":"card:C1"})")
                      .arg(at(7, 14, 30).toMSecsSinceEpoch()));
    const auto own = pendingOf(notificationIdOf("T3_1741341600000"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->moment, at(7, 11).toUTC());
    EXPECT_EQ(*own->payload,
              QStringLiteral(R"({"uid_task":"T3","scheduled_time":%1,"can_complete":false,)"
                             R"("reminder_uid":"T3_1741341600000"})")
                      .arg(at(7, 11).toMSecsSinceEpoch()));
}

// The query already cuts 70 tasks to 64 (T10 to T53 are the last 44 of them), but the ten cards
// arrive separately. The planner has to merge both lists, sort them and cut again, which drops T44
// to T53.
TEST_F(ReminderPlannerTest, OnlyThe64EarliestOfTasksAndCardsTiesByKey) {
    // The minute wraps at 60, so T60 to T69 share their start with T00 to T09 and come before T10.
    for (int i = 0; i < 70; ++i)
        queries->terms << taskTerm(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), at(8, 9, i % 60));
    for (int i = 0; i < 10; ++i) cards << cardTerm(QStringLiteral("C%1").arg(i), at(8, 9, 0));
    vel::test::waitFor(planner->scheduleTaskNotifications());
    EXPECT_EQ(schedule->pending().size(), 64);
    // 9:00 holds T00, T60 and ten cards: all in; "T" sorts after "c", so ties keep card keys first.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(pendingOf(notificationIdOf(QStringLiteral("card:C%1").arg(i))));
    // T60 is added late but starts at 9:00, so its place shows that the order follows the start
    // and not the position in the list.
    EXPECT_TRUE(pendingOf(notificationIdOf("T60")));
    // Then 9:01..9:09 hold two tasks each (T01 and T61, ...) and 9:10.. one each: the 64th is T43.
    EXPECT_TRUE(pendingOf(notificationIdOf("T69")));
    // Twelve entries at 9:00 and eighteen from 9:01 to 9:09 make 30; the remaining 34 places go to
    // T10 through T43.
    EXPECT_TRUE(pendingOf(notificationIdOf("T43")));
    EXPECT_FALSE(pendingOf(notificationIdOf("T44")));
}

// Five ids are put into the schedule directly, as if left by earlier passes. A pass may cancel
// just those that are neither reserved, urgent, nor known to the term query, which here leaves
// "gone" as the one to go.
TEST_F(ReminderPlannerTest, OrphansAreCancelledReservedAndUrgentIdsSurviveAndSwitchedOffLeavesAll) {
    // The moment lies two days ahead, so these entries are still pending in each pass below.
    auto layer = [&](int id) {
        vel::test::waitFor(schedule->schedule(LocalNotification{id, "x", "x", "{}", at(9, 9), {}}));
    };
    layer(1001);
    layer(3001);
    layer(notificationIdOf("gone"));
    layer(notificationIdOf("U1_5"));
    layer(notificationIdOf("DONE"));
    queries->urgent = {TaskNotificationObject{"U1_5", "U1", {}, "Urgent", at(8, 9), 0, true, false}};
    queries->terms = {taskTerm("DONE", at(8, 9), 1)}; // completed: skipped, but not an orphan yet

    set(SettingsArgument::enableNotifications, qint64(0));
    vel::test::waitFor(planner->scheduleTaskNotifications());
    // With notifications switched off the reminder pass neither schedules nor cancels, so even the
    // orphan is still there.
    EXPECT_EQ(schedule->pending().size(), 5);

    set(SettingsArgument::enableNotifications, qint64(1));
    vel::test::waitFor(planner->scheduleTaskNotifications());
    const QList<int> left = pendingIds();
    EXPECT_TRUE(left.contains(1001));
    EXPECT_TRUE(left.contains(3001));
    EXPECT_TRUE(left.contains(notificationIdOf("U1_5")));
    EXPECT_TRUE(left.contains(notificationIdOf("DONE")));
    EXPECT_FALSE(left.contains(notificationIdOf("gone")));
    // The title from layer is still in place. A pass that scheduled the urgent reminder itself
    // would have replaced it with its own text.
    EXPECT_EQ(*pendingOf(notificationIdOf("U1_5"))->title, QStringLiteral("x")); // not rescheduled

    // Signed out: the pass ends before it cancels anything.
    user->login.reset();
    // With the urgent list empty, U1_5 would now count as an orphan, so an unchanged size shows
    // that the pass stopped before its cancelling step.
    queries->urgent.clear();
    vel::test::waitFor(planner->scheduleTaskNotifications());
    EXPECT_EQ(schedule->pending().size(), left.size());
}

// Two passes running at once could each cancel reminders that the other has just scheduled, since
// each knows only its own candidates. Requests made during a pass therefore wait, and one further
// pass serves them all.
TEST_F(ReminderPlannerTest, OverlappingPassesRunOneAfterAnotherAndNeverCancelFreshReminders) {
    queries->terms = {taskTerm("A", at(8, 9))};
    queries->hold = std::make_shared<async::Latch>();
    auto first = planner->scheduleTaskNotifications();
    // While the first pass waits on its query, a new task is saved and three more passes are asked.
    queries->terms << taskTerm("B", at(8, 10));
    auto second = planner->scheduleTaskNotifications();
    auto third = planner->scheduleTaskNotifications();
    auto fourth = planner->scheduleTaskNotifications();
    // Still 1: the three later calls have returned their tasks without starting a query.
    EXPECT_EQ(queries->termQueries, 1);
    // Clearing hold before opening the latch lets the follow-up pass query without waiting; the
    // local pointer keeps the latch alive until it has been opened.
    auto hold = std::exchange(queries->hold, nullptr);
    hold->open();
    vel::test::waitFor(std::move(first));
    vel::test::waitFor(std::move(second));
    vel::test::waitFor(std::move(third));
    vel::test::waitFor(std::move(fourth));
    EXPECT_EQ(queries->termQueries, 2); // the three waiting requests shared one pass
    EXPECT_TRUE(pendingOf(notificationIdOf("A")));
    EXPECT_TRUE(pendingOf(notificationIdOf("B")));
}

// After each await the pass must check that its planner still exists before touching a member.
// Both the running pass and the request queued behind it have to complete, or waitFor on their
// tasks would not see them end.
TEST_F(ReminderPlannerTest, APlannerDestroyedWhileItsReadIsOutEndsThePassQuietly) {
    // The reads answer from the database thread, so the planner can go while one is out: the
    // pass must end there and schedule nothing, neither the reminder nor the daily notices.
    set(SettingsArgument::enableMorningAndEveningNotifications, qint64(1));
    queries->terms = {taskTerm("A", at(8, 9))};
    queries->hold = std::make_shared<async::Latch>();
    auto started = planner->start();
    // Confirms that start is held inside the term query; otherwise resetting the planner would not
    // exercise the pending read.
    ASSERT_EQ(queries->termQueries, 1);
    auto overlapping = planner->scheduleTaskNotifications(); // waits for the running pass
    planner.reset();
    auto hold = std::exchange(queries->hold, nullptr);
    hold->open();
    vel::test::waitFor(std::move(started));
    vel::test::waitFor(std::move(overlapping));
    pump(20);
    // The queued request must not begin a query of its own once the planner is gone.
    EXPECT_EQ(queries->termQueries, 1);
    EXPECT_TRUE(schedule->pending().isEmpty());
    // No day was asked for, so start did not go on to the daily notifications after the reminder
    // pass ended.
    EXPECT_TRUE(queries->dayStarts.isEmpty());
}

// The setting takes language codes as well as a full name such as "portuguese". Each pass
// schedules the same id again, so the title found is the one from the latest pass.
TEST_F(ReminderPlannerTest, ReminderLanguageFollowsTheSetting) {
    queries->terms = {taskTerm("T1", at(8, 9))};
    const QList<std::pair<QString, QString>> cases{
            {"ru", "Напоминание"}, {"portuguese", "Notificação"}, {"es", "Notificación"}, {"en", "Notification"}};
    for (const auto &[language, title] : cases) {
        set(SettingsArgument::language, language);
        vel::test::waitFor(planner->scheduleTaskNotifications());
        EXPECT_EQ(*pendingOf(notificationIdOf("T1"))->title, title);
    }
    // The last case of the loop was "en", and action_locale has to agree with the language of the
    // title.
    EXPECT_TRUE(pendingOf(notificationIdOf("T1"))->payload->endsWith(R"("action_locale":"en"})"));
}

// Age is judged by scheduled_time in the payload, not by the moment, which is in the future for
// all three. At 24 h 59 min the entry stays and at 25 h it goes; a payload that cannot be read as
// JSON gives no age, so its entry stays.
TEST_F(ReminderPlannerTest, StartDropsStaleOnesListensOnceAndStopEndsListening) {
    const auto layer = [&](int id, qint64 hoursAgo, int minutes = 0) {
        const qint64 t = time.clock.currentMSecsSinceEpoch() - hoursAgo * 3600000 - minutes * 60000LL;
        vel::test::waitFor(schedule->schedule(
                LocalNotification{id, "x", "x", QStringLiteral(R"({"scheduled_time":%1})").arg(t), at(9, 9), {}}));
    };
    layer(5001, 24, 59);
    layer(5002, 25);
    vel::test::waitFor(schedule->schedule(LocalNotification{77, "x", "x", "not json", at(9, 9), {}}));
    // Reminders off, so that only the stale removal can take anything away.
    set(SettingsArgument::enableNotifications, qint64(0));
    vel::test::waitFor(planner->start());
    vel::test::waitFor(planner->start()); // a second start replaces the first subscription
    EXPECT_TRUE(pendingOf(5001));
    EXPECT_FALSE(pendingOf(5002));
    EXPECT_TRUE(pendingOf(77));

    set(SettingsArgument::enableNotifications, qint64(1));
    // Taken as a starting value, so that the checks do not depend on how many queries the two
    // start calls made.
    const int before = queries->termQueries;
    sync->publish(UpdateStateMessageEvent{});
    sync->publish(SyncStartedEvent{});
    // waitUntil returns as soon as the first pass has queried. The pump after it gives a second
    // pass, such as one from a leftover subscription, time to show up before the count is checked
    // again.
    ASSERT_TRUE(waitUntil([&] { return queries->termQueries == before + 1; }));
    pump(20);
    EXPECT_EQ(queries->termQueries, before + 1);

    vel::test::waitFor(planner->stop());
    EXPECT_FALSE(planner->isListening());
    sync->publish(UpdateStateMessageEvent{});
    pump(20);
    EXPECT_EQ(queries->termQueries, before + 1);

    // Without stored user data start does nothing.
    user->data.reset();
    // stop has already ended the listening, so false here means that start did not subscribe
    // again.
    vel::test::waitFor(planner->start());
    EXPECT_FALSE(planner->isListening());
}

// ---- Daily notifications ----

TEST_F(ReminderPlannerTest, MorningWindowMovesOnOnceTheMorningTimeHasPassed) {
    // One minute before 8:00 the window is 7 to 9 March; one minute after, it is 8 to 10 March.
    // Ids 1001 to 1003 belong to places in the window, not to dates, so the second pass moves the
    // same three entries.
    for (const auto &[now, firstDay] : QList<std::pair<QDateTime, int>>{{at(7, 7, 59), 7}, {at(7, 8, 1), 8}}) {
        time.clock.set(now);
        vel::test::waitFor(planner->scheduleDailyNotifications());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pendingOf(1001 + i)->moment, at(firstDay + i, 8).toUTC()) << i;
    }
    EXPECT_EQ(*pendingOf(1001)->title, QStringLiteral("Good morning, Ann"));
    EXPECT_EQ(*pendingOf(1001)->payload,
              QStringLiteral(R"({"type":"morning_notification","scheduled_time":%1,"open_productivity":0})")
                      .arg(at(8, 8).toMSecsSinceEpoch()));
    // The tasks are asked for from local midnight of the current day, not from the present moment.
    EXPECT_EQ(queries->dayStarts.value(0), at(7, 0));
}

// At 23:30 both daily times have passed, so the window opens on 30 March, a day of 23 hours.
// Stepping by 24 hours from 8:00 on the 29th would land on 9:00; adding calendar days keeps 8:00
// and 18:00.
TEST_F(ReminderPlannerTest, TheWindowCountsCalendarDaysAcrossADaylightSavingChange) {
    ScopedTz berlin("Europe/Berlin"); // clocks go forward in the night to 30 March 2025
    // Set after the zone change, because a local time is resolved in the zone in force when it is
    // built.
    time.clock.set(QDateTime(QDate(2025, 3, 29), QTime(23, 30), Qt::LocalTime));
    vel::test::waitFor(planner->scheduleDailyNotifications());
    for (int i = 0; i < 3; ++i) {
        const QDateTime m = pendingOf(1001 + i)->moment.toLocalTime();
        EXPECT_EQ(m.date(), QDate(2025, 3, 30).addDays(i)) << i;
        EXPECT_EQ(m.time(), QTime(8, 0)) << i;
        EXPECT_EQ(pendingOf(2001 + i)->moment.toLocalTime(),
                  QDateTime(QDate(2025, 3, 30).addDays(i), QTime(18, 0), Qt::LocalTime));
    }
}

// The clock is at 10:00 on 7 March, which decides the first day of each notice: 8:00 has passed
// and moves to the 8th, 18:00 is still to come and stays on the 7th.
TEST_F(ReminderPlannerTest, SwitchesBadTimesAndTheOverdueNotice) {
    ScopedLanguage language(QStringLiteral("ru"));
    set(SettingsArgument::morningNotificatonsTime, QStringLiteral("8h"));
    set(SettingsArgument::eveningNotificationsTime, QStringLiteral("25:00"));
    set(SettingsArgument::calWorkTime, QStringLiteral("nine-18:00"));
    queries->overdue = 2;
    vel::test::waitFor(planner->scheduleDailyNotifications());
    // Unreadable times fall back to 8:00, 18:00 and a work start of 8:00 instead of stopping.
    EXPECT_EQ(pendingOf(1001)->moment, at(8, 8).toUTC());
    EXPECT_EQ(pendingOf(2001)->moment, at(7, 18).toUTC());
    EXPECT_EQ(pendingOf(3001)->moment, at(8, 8).toUTC());
    // The title is Russian although the fixture's hooks report English, so it follows the language
    // set at the top of this test.
    EXPECT_EQ(*pendingOf(3001)->title, QStringLiteral("Просроченные поручения"));

    set(SettingsArgument::enableMorningAndEveningNotifications, qint64(0));
    set(SettingsArgument::calWorkTime, QStringLiteral("11:30-18:00"));
    vel::test::waitFor(planner->scheduleDailyNotifications());
    // Switching off morning and evening cancels the six entries of the previous pass, while the
    // overdue notice has no part in that switch. It moves to 11:30, the part of the work time
    // before the dash.
    EXPECT_EQ(pendingIds(), QList<int>{3001});
    EXPECT_EQ(pendingOf(3001)->moment, at(7, 11, 30).toUTC());

    set(SettingsArgument::enableNotifications, qint64(0));
    vel::test::waitFor(planner->scheduleDailyNotifications());
    // Unlike the reminder pass, which leaves the schedule alone when notifications are off, the
    // daily pass takes its own entries away.
    EXPECT_TRUE(pendingIds().isEmpty());
    set(SettingsArgument::enableNotifications, qint64(1));
    // The morning and evening switch is still off, so the overdue notice is the one entry that
    // could appear, and a count of zero suppresses it.
    queries->overdue = 0;
    vel::test::waitFor(planner->scheduleDailyNotifications());
    EXPECT_TRUE(pendingIds().isEmpty());
}

// The body builders are static and take the language as an argument, so no fixture is needed.
TEST(DailyTexts, MorningAndEveningBodiesInFourLanguages) {
    using reminder_queries::NotificationOnTodayEndTasksObject;
    using reminder_queries::NotificationOnTodayTasksObject;
    using M = ScheduleTaskNotificationManagerImpl;
    // The total is the sum of both counts, 3 + 1 = 4, and the second count gets a line of its own.
    EXPECT_EQ(M::morningBody(NotificationOnTodayTasksObject{3, 1}, "en"),
              "Today you have 4 tasks in total — you can finish them before lunch.\n1 — tasks\nReady to start?");
    // With a second count of 0 that line is left out altogether.
    EXPECT_EQ(M::morningBody(NotificationOnTodayTasksObject{5, 0}, "ru"),
              "Сегодня у тебя 5 задач\nОтличный день, чтобы закрыть всё до вечера!");
    // No answer and an answer with two zeros lead to the same "no tasks" text, as this case and
    // the next show.
    EXPECT_EQ(M::morningBody(std::nullopt, "pt"), "Hoje não há tarefas\nTalvez planeje algo importante para hoje?");
    EXPECT_EQ(M::morningBody(NotificationOnTodayTasksObject{0, 0}, "es"),
              "Hoy no hay tareas\n¿Tal vez planees algo importante para hoy?");
    // Done and open tasks add up to the total, 2 + 3 = 5. The line about tomorrow appears only
    // when the third count is above zero.
    EXPECT_EQ(M::eveningBody(NotificationOnTodayEndTasksObject{2, 3, 0}, "en"), "2 out of 5 tasks completed");
    EXPECT_EQ(M::eveningBody(NotificationOnTodayEndTasksObject{2, 3, 4}, "es"),
              "Se completaron 2 de 5 tareas\nYa hay 4 tareas planificadas para mañana.");
    // With nothing done the text changes entirely, and neither the 3 open tasks nor the 4 for
    // tomorrow are mentioned.
    EXPECT_EQ(M::eveningBody(NotificationOnTodayEndTasksObject{0, 3, 4}, "ru"),
              "Сегодня задачи не закрывались.\nХочешь заранее расставить задачи на завтра?");
    EXPECT_EQ(M::eveningBody(std::nullopt, "pt"),
              "Nenhuma tarefa foi concluída hoje.\nQuer organizar as tarefas para amanhã antecipadamente?");
}

// Zero tasks done and no answer at all share one kind of evening text, but not the tap target: the
// first gives open_productivity 0, the second 1.
TEST_F(ReminderPlannerTest, EveningTapTargetFollowsWhatWasDone) {
    queries->endOfDay = reminder_queries::NotificationOnTodayEndTasksObject{0, 2, 0};
    // Without stored user data the daily pass still runs; the greeting just ends with an empty
    // name, as "Buenos días, ".
    user->data.reset();
    set(SettingsArgument::language, QStringLiteral("es"));
    vel::test::waitFor(planner->scheduleDailyNotifications());
    EXPECT_TRUE(pendingOf(2001)->payload->endsWith(R"("open_productivity":0})"));
    EXPECT_EQ(*pendingOf(2001)->title, QStringLiteral("¡Buenas tardes!"));
    EXPECT_EQ(*pendingOf(1001)->title, QStringLiteral("Buenos días, "));
    queries->endOfDay.reset(); // a failed query: nothing done, the tap opens productivity
    vel::test::waitFor(planner->scheduleDailyNotifications());
    EXPECT_TRUE(pendingOf(2001)->payload->endsWith(R"("open_productivity":1})"));
}

} // namespace
