// The task-properties holder keeping its task fresh on a real database file: re-reads after a
// sync or a local change, the checklist saves with their debounced sync, the task of a
// notification that arrives later, and the rights of the property handlers.
#include "../add_task/add_task_fixture.h"

#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/stream/event_buses.h"
#include "support/fake_clock.h"
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace task_properties_refresh_test {

// One holder is open per test and its states pile up in a list. A test changes rows directly in
// the file, behind the holder's back, then triggers a re-read through synced() or the tasks bus.
// It calls settle() before asserting, because the holder handles events asynchronously.
class TaskRefreshTest : public AddTaskFixture {
protected:
    void SetUp() override {
        AddTaskFixture::SetUp();
        // The fake timers are in place before open() builds a holder, so the 650 ms and 10 s waits
        // pass only when a test calls advance().
        TimerSource::setInstance(&timers);
        file.insert(
                {TaskRow{.uid = "MINE", .name = "Mine", .comment = "note"},
                 TaskRow{.uid = "BOSS", .name = "Boss's", .customer = kBoss, .performer = kJan, .emails = "me@x.ru"}});
        // Both rows start without unsent changes. A row with needSendObject = 1 is skipped by the
        // re-read after a sync, so without this line the sync tests could see no refresh.
        file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
    }
    void TearDown() override {
        // The order matters: the listener goes first because it writes into this fixture, then the
        // holder closes while the fake timers are still installed. Only after that is the global
        // timer source reset, since it points at a member that dies with the fixture.
        sub.cancel();
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
        TimerSource::setInstance(nullptr);
        AddTaskFixture::TearDown();
    }
    // An empty uid opens the holder without a task, which is how a notification for a task not yet
    // in the database starts. Otherwise the task is read from the file first, as the signed-in
    // user kMe sees it.
    TaskPropertiesBloc &open(const QString &uid, QString notificationUid = {}) {
        std::optional<TaskElement> task;
        if (!uid.isEmpty()) task = vel::test::waitFor(properties->getTask(uid, kMe));
        TaskPropertiesBlocServices services{achievements, sync, *tasks, *properties, planner, user};
        services.settings = &parts.settings;
        holder = std::make_unique<TaskPropertiesBloc>(services, task,
                                                      TaskPropertiesBlocOptions{std::move(notificationUid), {}});
        sub = holder->listen([this](const TaskPropertiesState &s) { states.push_back(s); });
        return *holder;
    }
    // The column name goes into the SQL text because SQL cannot bind identifiers, while the uid is
    // bound as a parameter. Comparing the result with QString() accepts an empty text as well as a
    // null one, since Qt treats the two as equal.
    QString column(const QString &uid, const QString &name) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(name), {uid})
                .textOr();
    }
    // Counts over the whole test, because the list is not cleared between steps. Expected numbers
    // are therefore running totals: an unchanged count means that the last step emitted no such
    // state.
    template <class S>
    int seen() const {
        return int(std::count_if(states.begin(), states.end(),
                                 [](const auto &s) { return std::holds_alternative<S>(s); }));
    }
    // Searches from the newest state back and gives null when there is none. The pointer leads
    // into the vector, so the next recorded state may invalidate it; use it before anything else
    // is settled.
    template <class S>
    const S *lastOf() const {
        for (auto it = states.rbegin(); it != states.rend(); ++it)
            if (const auto *s = std::get_if<S>(&*it)) return s;
        return nullptr;
    }
    void synced() {
        sync.publish(UpdateStateMessageEvent{});
        settle();
    }

    // Built on the same clock that the fixture fixes, so timers and code reading that clock share
    // one time.
    FakeTimerSource timers{&now.clock};
    // May be empty at the end of a test: the closing test releases it into a shared pointer, which
    // is why TearDown checks before closing.
    std::unique_ptr<TaskPropertiesBloc> holder;
    state::Subscription sub;
    std::vector<TaskPropertiesState> states;
};

TEST_F(TaskRefreshTest, ACompletedSyncReReadsTheTaskUnlessItsLocalChangesAreUnsent) {
    auto &h = open(QStringLiteral("MINE"));
    // Plain SQL fires no bus event, so the holder can learn of the new name only from the sync
    // that follows.
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'From server' WHERE uid = 'MINE'"));
    synced();
    ASSERT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 1);
    EXPECT_EQ(lastOf<SuccessTaskPropertiesSyncUpdateState>()->task.name, QStringLiteral("From server"));
    EXPECT_EQ(h.task()->name, QStringLiteral("From server"));

    // Unsent local changes: the screen stays as it is.
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'Half sent', needSendObject = 1 WHERE uid = 'MINE'"));
    // The row now says "Half sent", but its send mark makes the re-read leave the screen alone.
    // The total stays at 1 and the held name stays the one from the first sync.
    synced();
    EXPECT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 1);
    EXPECT_EQ(h.task()->name, QStringLiteral("From server"));

    // A date change of this task comes back as a local refresh: read all the same, keeping the
    // name the screen shows.
    file.exec(QStringLiteral("UPDATE Tasks SET status = 4 WHERE uid = 'MINE'"));
    // The event names the task in lower case while the row has "MINE", so uids must match
    // regardless of case. The row still carries needSendObject = 1 from the step before, which
    // shows that the mark holds back only the refresh after a sync.
    TasksEventBus::instance().fire(std::make_shared<TaskDatesUpdatedEvent>(QStringList{QStringLiteral("mine")}));
    settle();
    ASSERT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 2);
    EXPECT_EQ(h.task()->status, 4);
    // The row's name is still "Half sent" here. The local refresh took the new status from it but
    // not the name.
    EXPECT_EQ(h.task()->name, QStringLiteral("From server"));
    // Another task's dates do not concern this one.
    TasksEventBus::instance().fire(std::make_shared<TaskDatesUpdatedEvent>(QStringList{QStringLiteral("BOSS")}));
    settle();
    EXPECT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 2);

    // Deleted on another device: the screen is told to close.
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'MINE'"));
    synced();
    EXPECT_EQ(seen<NeedCloseTaskPropertiesState>(), 1);
}

TEST_F(TaskRefreshTest, OfTwoQuickRefreshesOnlyTheSecondIsShown) {
    auto &h = open(QStringLiteral("MINE"));
    // Both events are queued before anything runs, so the second overtakes the first while that
    // one is still unfinished. A settle() between them would give two states.
    h.add(UpdateTaskAfterSyncEvent{QStringLiteral("MINE"), false});
    h.add(UpdateTaskAfterSyncEvent{QStringLiteral("MINE"), false});
    settle();
    EXPECT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 1);
}

TEST_F(TaskRefreshTest, ChecklistSavesAreStoredAtOnceAndSyncedOnce650msAfterTheLast) {
    auto &h = open(QStringLiteral("MINE"));
    // In the checklist text an item is a flag line and a name line, with an empty line between
    // items. The second text thus holds "milk" done and "bread" open, which gives the 2 items and
    // 1 completed checked below.
    const QString one = QStringLiteral("0\r\nmilk");
    const QString two = QStringLiteral("1\r\nmilk\r\n\r\n0\r\nbread");
    h.add(UpdateTaskChecklistEvent{one, QStringLiteral("MINE")});
    h.add(UpdateTaskChecklistEvent{two, QStringLiteral("MINE")});
    // Settling finishes the queued writes without moving the fake clock, so the row can be checked
    // while the sync is still waiting.
    settle();
    EXPECT_EQ(column("MINE", "checkList"), two) << "saved one after another, the last one wins";
    EXPECT_EQ(h.task()->checkListString, two);
    EXPECT_EQ(h.task()->checkListAll, 2);
    EXPECT_EQ(h.task()->checkListCompleted, 1);
    timers.advance(600);
    h.add(UpdateTaskChecklistEvent{one, QStringLiteral("MINE")});
    settle();
    // This is 1200 ms after the first two saves but only 600 ms after the third. A timer that was
    // not restarted would have fired at 650 ms; the further 50 ms complete the wait of the third
    // save.
    timers.advance(600);
    settle();
    EXPECT_TRUE(sync.requests.empty()) << "each save restarts the 650 ms";
    timers.advance(50);
    settle();
    EXPECT_EQ(sync.requests.size(), 1u);
    EXPECT_FALSE(h.checklistSyncDue());

    // A re-read within 10 s that still brings the older text keeps the one just saved.
    file.exec(QStringLiteral("UPDATE Tasks SET checkList = '%1', needSendObject = 0 WHERE uid = 'MINE'").arg(two));
    synced();
    ASSERT_TRUE(lastOf<SuccessTaskPropertiesSyncUpdateState>());
    EXPECT_EQ(lastOf<SuccessTaskPropertiesSyncUpdateState>()->task.checkListString, one);
    // After 10 s the database's text shows and the saved one is forgotten.
    timers.advance(10'000);
    // The last save is now 650 + 10,000 = 10,650 ms old, past the 10 s in which it outranks the
    // database.
    synced();
    EXPECT_EQ(lastOf<SuccessTaskPropertiesSyncUpdateState>()->task.checkListString, two);
    EXPECT_FALSE(h.pendingChecklist());
}

TEST_F(TaskRefreshTest, ClosingWithAChecklistSyncDueSyncsOnceAndQueuedSavesFinish) {
    auto &h = open(QStringLiteral("MINE"));
    // No settle() follows, so the saves are still queued when closing begins. Closing must let
    // them run in order, leaving "point 2" in the row.
    for (int i = 0; i < 3; ++i)
        h.add(UpdateTaskChecklistEvent{QStringLiteral("0\r\npoint %1").arg(i), QStringLiteral("MINE")});
    // finishAndClose() takes shared ownership, so the holder moves out of the fixture's unique
    // pointer. That also keeps TearDown from closing it a second time.
    std::shared_ptr<TaskPropertiesBloc> shared(holder.release());
    sub.cancel();
    vel::test::waitFor(TaskPropertiesBloc::finishAndClose(shared));
    EXPECT_EQ(column("MINE", "checkList"), QStringLiteral("0\r\npoint 2")) << "no queued save was cut off";
    EXPECT_TRUE(shared->isClosed());
    EXPECT_FALSE(shared->busy());
    EXPECT_EQ(sync.requests.size(), 1u) << "the due sync runs at close";
    // Well past 650 ms, so a timer left running would have added a second request by now.
    timers.advance(1000);
    settle();
    EXPECT_EQ(sync.requests.size(), 1u) << "the timer was cancelled";
}

TEST_F(TaskRefreshTest, ATaskNamedByANotificationLoadsAfterTheNextSync) {
    // The uid is given in lower case and the row arrives as "LATER", so this lookup ignores case
    // too.
    auto &h = open(QString(), QStringLiteral("later"));
    // This sync brings no such row. The holder has to stay open and keep waiting, so that the
    // following sync can still load the task.
    synced();
    EXPECT_FALSE(h.task());
    file.insert({TaskRow{.uid = "LATER", .name = "Arrived", .customer = kBoss, .read = false}});
    synced();
    ASSERT_TRUE(h.task());
    EXPECT_EQ(h.task()->name, QStringLiteral("Arrived"));
    ASSERT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 1);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT isPerformerReaded FROM Tasks WHERE uid = 'LATER'")), 1)
            << "marked read";
    // From now on it is refreshed like any other open task.
    file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
    synced();
    EXPECT_EQ(seen<SuccessTaskPropertiesSyncUpdateState>(), 2);
}

TEST_F(TaskRefreshTest, PerformerFocusRepeatAndRemindersOfTheCreator) {
    auto &h = open(QStringLiteral("MINE"));
    // Handing the user's own task to somebody else turns its type to byMe; the row stores the
    // address, not the person's uid.
    h.add(UpdateTaskPropertiesPerformerEvent{QStringLiteral("MINE"), Persons{"JAN", "Jan", kJan}, {}});
    settle();
    EXPECT_EQ(column("MINE", "performerEmail"), kJan);
    EXPECT_EQ(h.task()->type, TaskAssignmentType::byMe);
    // Without a person the user takes it back: the state names the user as "currentUser".
    h.add(UpdateTaskPropertiesPerformerEvent{QStringLiteral("MINE"), std::nullopt, {}});
    settle();
    EXPECT_EQ(column("MINE", "performerEmail"), kMe);
    const auto *back = lastOf<SuccessTaskPropertiesUpdateState>();
    ASSERT_TRUE(back && back->performer);
    // The placeholder uid exists only in the emitted state. The row checked above holds the user's
    // real address.
    EXPECT_EQ(back->performer->uid, QStringLiteral("currentUser"));
    // Two performer changes ran, but only giving the task to Jan earns the achievement; taking it
    // back adds no second entry.
    EXPECT_EQ(std::count(achievements.added.begin(), achievements.added.end(),
                         std::pair{AchievmentType::firstEmployeeAssigned, qint64(1)}),
              1);

    h.add(UpdateTaskPropertiesFocusEvent{QStringLiteral("MINE"), true});
    settle();
    EXPECT_EQ(column("MINE", "isFocused"), QStringLiteral("1"));
    EXPECT_TRUE(h.task()->isFocused);

    RepeatInfo weekly;
    weekly.insert(QStringLiteral("seriesType"), 2);
    // The repeat and the reminders are queued together, and the held task must show both
    // afterwards. An edit built on an outdated copy of the task would lose the other one.
    h.add(UpdateTaskRepeatEvent{QStringLiteral("MINE"), weekly});
    NotifyDetails reminders{NotifyElement{wall("06.03.2024 09:00:00")}};
    h.add(UpdateTaskPropertiesNotifyDetailsEvent{QStringLiteral("MINE"), reminders});
    settle();
    EXPECT_EQ(column("MINE", "seriesType"), QStringLiteral("2"));
    EXPECT_TRUE(h.task()->isRepeated);
    EXPECT_EQ(h.task()->notifyDetails.size(), 1);
}

TEST_F(TaskRefreshTest, DatesClearedStoreTheEmptyPairAndTwoWeeksCount) {
    auto &h = open(QStringLiteral("MINE"));
    // From the 5th to the 19th of March at the same hour is exactly 14 days, so the two-week
    // achievement includes its lower bound.
    h.add(UpdateTaskPropertiesDateEvent{*h.task(), wall("05.03.2024 09:00:00"), wall("19.03.2024 09:00:00")});
    settle();
    EXPECT_EQ(column("MINE", "termEnd"), QStringLiteral("19.03.2024 09:00:00"));
    EXPECT_TRUE(achievements.added.contains(std::pair{AchievmentType::twoWeekTaskCreated, qint64(1)}));
    EXPECT_EQ(h.task()->termEnd, wall("19.03.2024 09:00:00")) << "the dates event refreshed the held task";
    // Emptied so that the last check speaks only of clearing the dates, which must earn nothing.
    achievements.added.clear();
    h.add(UpdateTaskPropertiesDateEvent{*h.task(), std::nullopt, std::nullopt});
    settle();
    // A task without dates is stored with this far-off pair, not with NULL or empty text. Queries
    // and comparisons on these columns have to expect both values.
    EXPECT_EQ(column("MINE", "termBegin"), QStringLiteral("01.01.1900 00:00:00"));
    EXPECT_EQ(column("MINE", "termEnd"), QStringLiteral("01.01.9000 23:59:59"));
    EXPECT_TRUE(achievements.added.isEmpty());
}

TEST_F(TaskRefreshTest, SomeoneElsesTaskTakesOnlyHisOwnPerformerDatesAndColour) {
    // The user is neither customer nor performer of this task, only one of the addresses in its
    // emails.
    auto &h = open(QStringLiteral("BOSS"));
    ProjectElement work;
    work.uid = QStringLiteral("P1");
    RepeatInfo weekly;
    weekly.insert(QStringLiteral("seriesType"), 2);
    // Six edits follow that only the creator may make. They are queued together, and each must be
    // refused without touching the row.
    h.add(UpdateTaskPropertiesPerformerEvent{QStringLiteral("BOSS"), Persons{"ANN", "Ann", "ann@x.ru"}, {}});
    h.add(UpdateTaskPropertiesProjectEvent{QStringLiteral("BOSS"), work});
    h.add(UpdateTaskPropertiesTagsEvent{QStringLiteral("BOSS"), {TagElement{"G1", "g"}}});
    h.add(UpdateTaskRepeatEvent{QStringLiteral("BOSS"), weekly});
    h.add(UpdateTaskPropertiesNotifyDetailsEvent{QStringLiteral("BOSS"), {NotifyElement{wall("06.03.2024 09:00:00")}}});
    h.add(UpdateTaskChecklistEvent{QStringLiteral("[]"), QStringLiteral("BOSS")});
    settle();
    EXPECT_EQ(column("BOSS", "performerEmail"), kJan);
    EXPECT_EQ(column("BOSS", "projectUid"), QString());
    EXPECT_EQ(column("BOSS", "tagUidsStr"), QString());
    EXPECT_EQ(column("BOSS", "seriesType"), QStringLiteral("0"));
    EXPECT_EQ(column("BOSS", "checkList"), QString());
    // A stored edit marks its row for sending, so a mark still at 0 covers columns that are not
    // checked one by one, such as the reminders.
    EXPECT_EQ(column("BOSS", "needSendObject"), QStringLiteral("0")) << "nothing was stored";
    // He may take it himself and colour it for himself.
    h.add(UpdateTaskPropertiesPerformerEvent{QStringLiteral("BOSS"), std::nullopt, TaskAssignmentType::toMe});
    MarkerElement red;
    red.uid = QStringLiteral("RED");
    h.add(UpdateTaskPropertiesMarkerEvent{{QStringLiteral("BOSS")}, red});
    settle();
    EXPECT_EQ(column("BOSS", "performerEmail"), kMe);
    EXPECT_EQ(h.task()->type, TaskAssignmentType::toMe);
    // The colour of someone who did not create the task goes to the user's own marker. The shared
    // markerUid stays empty, so others do not see it.
    EXPECT_EQ(h.task()->userMarkerUid, QStringLiteral("RED"));
    EXPECT_EQ(h.task()->markerUid, QString());
}

} // namespace task_properties_refresh_test
