#include "task_list_fixture.h"

#include "sqlite/sqlite_error.h"
#include "support/fake_clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>

using namespace vel;
using namespace vel::test;

namespace {

// A loaded list as one line: each tree's tasks with their depth and label (the foreign trees,
// "--", the own ones), the expanded tasks, the count and the map's keys, all sorted where their
// order shows nothing; every node of the trees must be the map's.
std::string listShape(const LoadedTaskByParameterState &s, QString (*label)(const TaskElement &)) {
    QStringList out;
    std::function<void(const QList<TaskRef> &, int)> walk = [&](const QList<TaskRef> &level, int depth) {
        for (const TaskRef &t : level) {
            EXPECT_EQ(s.flatMap.value(t->uid()), t) << "the map holds the node of the tree";
            out << QString(depth, QLatin1Char('.')) + t->uid() + QLatin1Char('/') + label(t->element());
            walk(t->subElements(), depth + 1);
        }
    };
    walk(s.foreignSortedList, 0);
    out << QStringLiteral("--");
    walk(s.mySortedList, 0);
    QStringList open(s.unwrapedTasks);
    open.sort();
    QStringList keys = s.flatMap.keys();
    keys.sort();
    out << QStringLiteral("open ") + open.join(QLatin1Char(',')) << QStringLiteral("count %1").arg(s.tasksCount)
        << keys.join(QLatin1Char(','));
    return out.join(QLatin1Char(' ')).toStdString();
}

class TaskListBlocTest : public TaskListFixture {};

TEST_F(TaskListBlocTest, LoadsARealListAndALaterLoadOvertakesAnEarlierOne) {
    file.insert({{.uid = "A", .order = 2},
                 {.uid = "B", .order = 1},
                 {.uid = "C", .customer = kBoss, .order = 0},
                 {.uid = "A1", .parent = "A", .order = 0},
                 {.uid = "P", .project = "P1", .order = 5}});
    make();
    auto inbox = arg(TaskType::unassembled);
    LoadTaskListByParameterEvent first;
    first.argument = inbox;
    first.inWorker = true;
    bloc->add(first);
    auto &s = load(arg(TaskType::project, ProjectElement{QStringLiteral("P1")}));
    settle();
    EXPECT_EQ(loaded()->taskType(), TaskType::project); // the earlier (worker) load emitted nothing
    EXPECT_EQ(uids(s.mySortedList), QStringList{"P"});

    auto &all = load(arg(TaskType::unassembled));
    EXPECT_EQ(uids(all.mySortedList), (QStringList{"B", "A", "P"}));
    EXPECT_TRUE(all.foreignSortedList.isEmpty());
    EXPECT_EQ(uids(all.flatMap.value("A")->subElements()), QStringList{"A1"});
    EXPECT_EQ(all.tasksCount, 4);
}

// A long list shown anew paints its first screen first: the start of each owner's roots, then
// the whole list in a state of its own. A short list comes in one state.
TEST_F(TaskListBlocTest, ALongListShowsItsFirstScreenThenTheWholeList) {
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P1', 'Garden')"));
    for (int i = 0; i < 300; ++i) {
        const QByteArray uid = QByteArray("own-") + QByteArray::number(i);
        file.insert(taskOf({.uid = uid.constData(), .project = "P1", .order = double(i)}));
    }
    for (int i = 0; i < 3; ++i) {
        const QByteArray uid = QByteArray("other-") + QByteArray::number(i);
        file.insert(taskOf({.uid = uid.constData(), .customer = kBoss, .project = "P1", .order = double(i)}));
    }
    file.insert({{.uid = "inbox-only", .order = 1}});
    make();
    std::vector<std::shared_ptr<LoadedTaskByParameterState>> shown;
    auto sub = bloc->listen([&](const TaskListStatePtr &s) {
        if (asLoaded(s)) shown.push_back(std::static_pointer_cast<LoadedTaskByParameterState>(s));
    });
    auto &whole = load(arg(TaskType::project, ProjectElement{QStringLiteral("P1")}), true);
    settle();
    ASSERT_EQ(shown.size(), 2u);
    const LoadedTaskByParameterState &first = *shown.front();
    EXPECT_TRUE(first.partial);
    EXPECT_FALSE(whole.partial);
    EXPECT_EQ(shown.back().get(), &whole);
    EXPECT_EQ(uids(first.foreignSortedList), uids(whole.foreignSortedList));
    ASSERT_LT(first.mySortedList.size(), whole.mySortedList.size());
    EXPECT_GE(first.mySortedList.size(), 40);
    EXPECT_EQ(uids(first.mySortedList), uids(whole.mySortedList).mid(0, first.mySortedList.size()));
    EXPECT_EQ(first.tasksCount, first.flatMap.size());
    EXPECT_EQ(whole.tasksCount, 303);
    EXPECT_EQ(whole.flatMap.size(), 303);

    shown.clear();
    auto &inbox = load(arg(TaskType::unassembled), true);
    settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(inbox.partial);
    EXPECT_EQ(uids(inbox.mySortedList), QStringList{"inbox-only"});
}

TEST_F(TaskListBlocTest, ASyncPacketDuringALoadRequeuesTheLoad) {
    file.insert({{.uid = "A"}});
    make();
    LoadTaskListByParameterEvent e;
    e.argument = arg(TaskType::unassembled);
    e.inWorker = true; // suspends on the worker
    bloc->add(e);
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, {QStringLiteral("A")}, {}, {}, {}}});
    ASSERT_TRUE(waitUntil([&] { return loaded() != nullptr; }));
    EXPECT_EQ(bloc->loadEventCount(), 2);
    EXPECT_TRUE(log->contains(QStringLiteral("Изменение во время загрузки: повторяем чтение списка для unassembled")));
}

// A list out of sight reads nothing for the changes it hears (a sync's, another list's, a
// reorder); shown again, it reads itself once and shows them all.
TEST_F(TaskListBlocTest, AListOutOfSightReadsItselfOnceWhenShownAgain) {
    file.insert({{.uid = "A"}});
    auto &s = load(arg(TaskType::unassembled));
    bool shown = false;
    bloc->setShownCheck([&] { return shown; });
    const int loads = bloc->loadEventCount();
    file.insert({{.uid = "B"}});
    sync.publish(DataChangedEvent{{EntityType::tasks}, {QStringLiteral("B")}, {}, {}, {}});
    TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(QStringList{QStringLiteral("B")}, QStringList{});
    TasksEventBus::instance().fire<ReorderAllTasksUpdatedEvent>();
    settle();
    EXPECT_EQ(bloc->syncEventCount(), 0);
    EXPECT_EQ(bloc->loadEventCount(), loads);
    EXPECT_TRUE(bloc->isBehind());
    EXPECT_EQ(uids(s.mySortedList), QStringList{"A"});

    shown = true;
    bloc->shownAgain();
    bloc->shownAgain(); // a second showing before the read ends reads nothing more
    ASSERT_TRUE(waitUntil([&] { return loaded() && loaded()->flatMap.contains(QStringLiteral("B")); }));
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 1);
    EXPECT_FALSE(bloc->isBehind());
    bloc->shownAgain();
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 1);
}

// A change heard while out of sight, during a read that began before it, leaves the list behind
// after that read: it is read again when shown.
TEST_F(TaskListBlocTest, AChangeMissedDuringAReadOutOfSightIsReadWhenShown) {
    file.insert({{.uid = "A"}});
    make();
    bool shown = false;
    bloc->setShownCheck([&] { return shown; });
    LoadTaskListByParameterEvent e;
    e.argument = arg(TaskType::unassembled);
    e.inWorker = true; // suspends on the worker
    bloc->add(e);
    file.insert({{.uid = "B"}});
    sync.publish(DataChangedEvent{{EntityType::tasks}, {QStringLiteral("B")}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return loaded() != nullptr; }));
    settle();
    EXPECT_TRUE(bloc->isBehind());
    shown = true;
    bloc->shownAgain();
    ASSERT_TRUE(waitUntil([&] { return loaded()->flatMap.contains(QStringLiteral("B")); }));
}

// Packets too large to merge, one after another: one read of the list (and one more for those
// that came while it read), none cut short by the next.
TEST_F(TaskListBlocTest, ABurstOfLargePacketsReadsTheListOnceMore) {
    file.insert({{.uid = "A"}});
    load(arg(TaskType::unassembled));
    const int loads = bloc->loadEventCount();
    file.insert({{.uid = "B"}});
    QStringList many{QStringLiteral("B")};
    for (int i = 0; i < TaskListBloc::kMaxMergedUids; ++i) many << QStringLiteral("X%1").arg(i);
    for (int i = 0; i < 3; ++i) bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, many, {}, {}, {}}});
    ASSERT_TRUE(waitUntil([&] { return loaded() && loaded()->flatMap.contains(QStringLiteral("B")); }));
    settleHandlers();
    EXPECT_EQ(bloc->loadEventCount(), loads + 2);
    EXPECT_EQ(log->count(QStringLiteral("Полная загрузка после sync уже идёт: large packet")), 2);
}

TEST_F(TaskListBlocTest, RefreshInPlaceKeepsNodesAndMovesReparentedTasks) {
    file.insert({{.uid = "A", .order = 0}, {.uid = "B", .order = 1}, {.uid = "C", .parent = "A", .order = 0}});
    auto &s = load(arg(TaskType::unassembled));
    const TaskRef b = s.flatMap.value("B");
    const TaskListStatePtr before = bloc->state();
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'renamed' WHERE uid = 'B'"));
    file.exec(QStringLiteral("UPDATE Tasks SET parentUid = 'B' WHERE uid = 'C'"));
    LoadTaskListByParameterEvent refresh;
    refresh.argument = s.argument;
    refresh.replaceState = false;
    refresh.inWorker = false;
    bloc->add(refresh);
    ASSERT_TRUE(waitUntil([&] { return b->element().name == QLatin1String("renamed"); }));
    EXPECT_EQ(bloc->state(), before);           // patched, not replaced
    EXPECT_EQ(loaded()->flatMap.value("B"), b); // same view model
    EXPECT_EQ(uids(b->subElements()), QStringList{"C"});
    EXPECT_TRUE(loaded()->flatMap.value("A")->subElements().isEmpty());
}

// The unread list loaded again reads the tasks it shows once more: one read meanwhile stays with
// its fresh fields, the lists come back by order and by owner, a deleted one goes and a new unread
// one waits for a load from scratch.
TEST_F(TaskListBlocTest, TheUnreadListLoadedAgainRereadsTheTasksItShows) {
    file.insert({{.uid = "A", .read = false, .order = 2},
                 {.uid = "B", .customer = kBoss, .read = false, .order = 1},
                 {.uid = "C", .read = false, .order = 0},
                 {.uid = "D", .read = false, .order = 3}});
    auto &s = load(arg(TaskType::unread));
    EXPECT_EQ(uids(s.mySortedList), (QStringList{"C", "A", "D"}));
    EXPECT_EQ(uids(s.foreignSortedList), QStringList{"B"});
    file.exec(QStringLiteral("UPDATE Tasks SET isReaded = 1, name = 'read now', orderNew = 5 WHERE uid = 'C'"));
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'D'"));
    file.insert({{.uid = "E", .read = false, .order = 4}});
    const TaskListStatePtr before = bloc->state();
    LoadTaskListByParameterEvent again;
    again.argument = s.argument;
    again.replaceState = true;
    bloc->add(again);
    ASSERT_TRUE(waitUntil([&] { return bloc->state() != before && loaded(); }));
    EXPECT_EQ(uids(loaded()->mySortedList), (QStringList{"A", "C"}));
    EXPECT_EQ(uids(loaded()->foreignSortedList), QStringList{"B"});
    EXPECT_EQ(loaded()->flatMap.value("C")->element().name, QStringLiteral("read now"));
    EXPECT_FALSE(loaded()->flatMap.contains("D"));
    EXPECT_FALSE(loaded()->flatMap.contains("E"));
}

// The set of expanded uids that a list keeps with them (the views read it instead of making
// their own) agrees with the list after a load, a load expanding the same tasks (which hands the
// very set shown), a change in place (which leaves it behind) and a load expanding others.
TEST_F(TaskListBlocTest, TheExpandedSetFollowsItsListThroughLoadsAndChangesInPlace) {
    file.insert({{.uid = "A", .order = 0},
                 {.uid = "A1", .parent = "A", .order = 0},
                 {.uid = "B", .order = 1},
                 {.uid = "B1", .parent = "B", .order = 0},
                 {.uid = "C", .order = 2}});
    // 0 shows a task's sub-tasks.
    file.exec(QStringLiteral("UPDATE Tasks SET collapsed = CASE WHEN uid IN ('A', 'B') THEN 0 ELSE 1 END"));
    auto &s = load(arg(TaskType::unassembled));
    const QSet<QString> ab{QStringLiteral("A"), QStringLiteral("B")};
    ASSERT_NE(s.expandedSet(), nullptr);
    EXPECT_EQ(*s.expandedSet(), ab);
    EXPECT_EQ(QSet<QString>(s.unwrapedTasks.cbegin(), s.unwrapedTasks.cend()), ab);

    auto reload = [&] {
        const TaskListStatePtr before = bloc->state();
        LoadTaskListByParameterEvent again;
        again.argument = s.argument;
        again.replaceState = true;
        bloc->add(again);
        EXPECT_TRUE(waitUntil([&] { return bloc->state() != before && loaded(); }));
        return before;
    };
    const TaskListStatePtr first = reload();
    ASSERT_NE(loaded()->expandedSet(), nullptr);
    EXPECT_EQ(*loaded()->expandedSet(), ab);
    EXPECT_TRUE(loaded()->expandedSet()->constBegin() == asLoaded(first)->expandedSet()->constBegin()); // shared
    EXPECT_TRUE(loaded()->copyWith({})->expandedSet()->constBegin() == loaded()->expandedSet()->constBegin());

    loaded()->unwrap(QStringLiteral("C"));
    EXPECT_EQ(loaded()->expandedSet(), nullptr);
    EXPECT_EQ(loaded()->copyWith({})->expandedSet(), nullptr);

    file.exec(QStringLiteral("UPDATE Tasks SET collapsed = 1 WHERE uid = 'B'"));
    reload();
    ASSERT_NE(loaded()->expandedSet(), nullptr);
    EXPECT_EQ(*loaded()->expandedSet(), QSet<QString>{QStringLiteral("A")});
    EXPECT_EQ(loaded()->unwrapedTasks, QStringList{QStringLiteral("A")});
}

TEST_F(TaskListBlocTest, AFailedLoadAfterAResetDoesNotLeaveTheListLoading) {
    file.insert({{.uid = "A"}});
    auto &s = load(arg(TaskType::unassembled));
    const TaskListStatePtr shown = bloc->state();
    file.exec(QStringLiteral("DROP TABLE Tasks"));
    LoadTaskListByParameterEvent again;
    again.argument = s.argument;
    again.shouldReset = true;
    again.inWorker = false;
    bloc->add(again);
    // The read fails on the database thread; the list that was shown comes back.
    EXPECT_TRUE(waitUntil([&] { return bloc->state() == shown; }));
}

TEST_F(TaskListBlocTest, MergeLimitAndTagOnlyPackets) {
    file.insert({{.uid = "A"}});
    load(arg(TaskType::today));
    const int loads = bloc->loadEventCount();
    auto packet = [](int n) {
        DataChangedEvent c;
        for (int i = 0; i < n; ++i) c.taskUids << QStringLiteral("X%1").arg(i);
        return c;
    };
    bloc->add(HandleSyncDataChangedEvent{{}, packet(250)});
    // The rows are read on a worker: wait for the merge to end.
    ASSERT_TRUE(waitUntil([&] { return log->contains(QStringLiteral("Применён пакет: changed=250")); }));
    EXPECT_EQ(bloc->loadEventCount(), loads); // 250 unknown uids: merged, nothing shown changes
    bloc->add(HandleSyncDataChangedEvent{{}, packet(251)});
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 1);
    EXPECT_TRUE(log->contains(QStringLiteral("[Smart Update] Полная загрузка после sync: large packet")));

    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tags, EntityType::tasks}, {}, {}, {}, {}}});
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 1);
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::markers}, {}, {}, {}, {}}});
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 2);
    EXPECT_TRUE(log->contains(QStringLiteral("Полная загрузка после sync: tags/markers")));
}

// A merged packet opens and closes the tasks whose rows say so, keeps the order of those still
// open and stores the new set; a packet that opens and closes nothing keeps the list and its set
// as they were and stores nothing.
TEST_F(TaskListBlocTest, MergeFollowsTheExpandedFlagsOfTheChangedTasks) {
    file.insert({{.uid = "A", .order = 0},
                 {.uid = "A1", .parent = "A", .order = 0},
                 {.uid = "B", .order = 1},
                 {.uid = "B1", .parent = "B", .order = 0},
                 {.uid = "C", .order = 2},
                 {.uid = "C1", .parent = "C", .order = 0}});
    make();
    file.exec(QStringLiteral("UPDATE Tasks SET status = 4, collapsed = CASE WHEN uid IN ('A', 'B') THEN 0 ELSE 1 END"));
    load(arg(TaskType::progress));
    ASSERT_EQ(loaded()->unwrapedTasks, (QStringList{"A", "B"}));
    auto merge = [&](const char *sql, QStringList changed) {
        const TaskListStatePtr before = bloc->state();
        file.exec(QString::fromLatin1(sql));
        bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tasks}, changed, {}, {}, {}}});
        EXPECT_TRUE(waitUntil([&] { return bloc->state() != before && loaded(); }));
        settle();
        return before;
    };
    user.expanded = {QStringLiteral("untouched")};
    const TaskListStatePtr renamed = merge("UPDATE Tasks SET name = 'renamed' WHERE uid = 'A'", {"A"});
    EXPECT_EQ(loaded()->unwrapedTasks, (QStringList{"A", "B"}));
    ASSERT_NE(loaded()->expandedSet(), nullptr);
    EXPECT_TRUE(loaded()->unwrapedTasks.isSharedWith(asLoaded(renamed)->unwrapedTasks));
    EXPECT_EQ(user.expanded, QStringList{"untouched"});

    merge("UPDATE Tasks SET collapsed = CASE uid WHEN 'A' THEN 1 WHEN 'C' THEN 0 ELSE collapsed END", {"A", "C"});
    EXPECT_EQ(loaded()->unwrapedTasks, (QStringList{"B", "C"}));
    ASSERT_NE(loaded()->expandedSet(), nullptr);
    EXPECT_EQ(*loaded()->expandedSet(), (QSet<QString>{"B", "C"}));
    EXPECT_EQ(user.expanded, (QStringList{"B", "C"}));
}

TEST_F(TaskListBlocTest, MergePatchesTitlesInPlaceAndRebuildsMovedTrees) {
    file.insert({{.uid = "A", .name = "old", .order = 0},
                 {.uid = "A1", .parent = "A", .order = 0},
                 {.uid = "B", .order = 1}});
    // A list the merge supports, with every task in it.
    make();
    file.exec(QStringLiteral("UPDATE Tasks SET status = 4"));
    auto &list = load(arg(TaskType::progress));
    const TaskRef a = list.flatMap.value("A");
    const TaskRef a1 = list.flatMap.value("A1");
    BusRecorder bus;
    file.exec(QStringLiteral("UPDATE Tasks SET name = 'new' WHERE uid = 'A'"));
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tasks}, {QStringLiteral("A")}, {}, {}, {}}});
    ASSERT_TRUE(waitUntil([&] { return a->element().name == QLatin1String("new"); }));
    EXPECT_EQ(loaded()->flatMap.value("A"), a); // patched in place, same view model
    EXPECT_EQ(a1->element().parentName, QStringLiteral("new"));
    settle();
    ASSERT_EQ(bus.of<TasksUpdatedFromSyncEvent>().size(), 1); // one event for the whole packet
    EXPECT_EQ(bus.of<TasksUpdatedFromSyncEvent>().front()->tasks.front().name, QStringLiteral("new"));
    EXPECT_TRUE(bus.of<TaskPropertiesUpdatedEvent>().isEmpty());

    // B moves under A: both trees are rebuilt, the root lists stay sorted.
    file.exec(QStringLiteral("UPDATE Tasks SET parentUid = 'A' WHERE uid = 'B'"));
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tasks}, {QStringLiteral("B")}, {}, {}, {}}});
    ASSERT_TRUE(waitUntil([&] { return loaded()->mySortedList.size() == 1; }));
    EXPECT_EQ(uids(loaded()->flatMap.value("A")->subElements()), (QStringList{"A1", "B"}));

    // A deleted root goes with its tree.
    file.exec(QStringLiteral("DELETE FROM Tasks"));
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tasks}, {}, {QStringLiteral("A")}, {}, {}}});
    ASSERT_TRUE(waitUntil([&] { return loaded()->flatMap.isEmpty(); }));
    EXPECT_TRUE(loaded()->mySortedList.isEmpty());
}

// A list long enough that the merge walks its tasks in slices side by side: a root that leaves
// goes from the flat map, the roots, the count and the expanded uids (their order kept, the set
// stored); a renamed parent renames its shown sub-task; a task that is not shown but is the
// parent of a shown root is merged without a tree load, its name reaching that root.
TEST_F(TaskListBlocTest, MergesIntoALongListWalkedInSlices) {
    const int count = 20000;
    auto uid = [](int i) { return QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0')); };
    file.db.database().transaction([&] {
        for (int i = 0; i < count; ++i) {
            Task t = taskOf({.uid = "", .status = 4, .order = double(i)});
            t.uid = uid(i);
            if (i % 10 == 1) t.parentUid = uid(i - 1);
            if (i == count - 1) t.parentUid = QStringLiteral("x-parent");
            file.insert(t);
        }
    });
    file.insert({{.uid = "x-parent", .name = "outside", .status = 0}});
    file.exec(QStringLiteral("UPDATE Tasks SET collapsed = 0 WHERE uid IN ('t00105', 't00200', 't00300')"));
    make();
    auto &list = load(arg(TaskType::progress), true);
    ASSERT_EQ(list.flatMap.size(), count);
    ASSERT_EQ(list.unwrapedTasks, (QStringList{"t00105", "t00200", "t00300"}));
    // `list` lives in the state the first merge replaces: what is compared later is taken now.
    const qsizetype sortedBefore = list.mySortedList.size();
    auto merge = [&](const QString &sql, const QString &changed) {
        const TaskListStatePtr before = bloc->state();
        file.exec(sql);
        bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tasks}, {changed}, {}, {}, {}}});
        EXPECT_TRUE(waitUntil([&] { return bloc->state() != before && loaded(); }));
        settleHandlers();
    };
    const int loads = bloc->loadEventCount();

    merge(QStringLiteral("UPDATE Tasks SET status = 0 WHERE uid = 't00105'"), QStringLiteral("t00105"));
    EXPECT_FALSE(loaded()->flatMap.contains("t00105"));
    EXPECT_EQ(loaded()->flatMap.size(), count - 1);
    EXPECT_EQ(loaded()->tasksCount, count - 1);
    EXPECT_EQ(loaded()->mySortedList.size(), sortedBefore - 1);
    EXPECT_EQ(loaded()->unwrapedTasks, (QStringList{"t00200", "t00300"}));
    ASSERT_NE(loaded()->expandedSet(), nullptr);
    EXPECT_EQ(*loaded()->expandedSet(), (QSet<QString>{"t00200", "t00300"}));
    EXPECT_EQ(user.expanded, (QStringList{"t00200", "t00300"}));

    merge(QStringLiteral("UPDATE Tasks SET name = 'renamed' WHERE uid = 't00200'"), QStringLiteral("t00200"));
    EXPECT_EQ(loaded()->flatMap.value("t00201")->element().parentName, QStringLiteral("renamed"));
    EXPECT_EQ(loaded()->flatMap.size(), count - 1);

    merge(QStringLiteral("UPDATE Tasks SET name = 'outside, renamed' WHERE uid = 'x-parent'"),
          QStringLiteral("x-parent"));
    EXPECT_EQ(loaded()->flatMap.value(uid(count - 1))->element().parentName, QStringLiteral("outside, renamed"));
    EXPECT_FALSE(loaded()->flatMap.contains("x-parent"));
    EXPECT_EQ(bloc->loadEventCount(), loads);                   // merged each time, never read whole
    EXPECT_EQ(log->count(QStringLiteral("Деревья пакета")), 1); // the tree load for the root that left only
}

// One task's new version patches the loaded row, keeps what an upload did not change, renames the
// shown sub-tasks, and drops a task that left the list while its sub-task that still fits stays.
TEST_F(TaskListBlocTest, OneTaskUpdatesPatchInPlaceOrLeaveTheListKeepingFittingSubTasks) {
    file.insert({{.uid = "A", .name = "old", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 18:00:00"},
                 {.uid = "A1", .parent = "A", .begin = "05.03.2024 10:00:00", .end = "05.03.2024 11:00:00"}});
    load(arg(TaskType::date, wall("05.03.2024 00:00:00")));
    const TaskRef a = loaded()->flatMap.value("A");
    ASSERT_TRUE(a);
    ASSERT_EQ(uids(a->subElements()), QStringList{"A1"});
    auto update = [&](const TaskElement &t, bool filesOnly) {
        const TaskListStatePtr before = bloc->state();
        bloc->add(UpdateTaskListByUidEvent{{}, t, false, filesOnly});
        EXPECT_TRUE(waitUntil([&] { return bloc->state() != before; }));
    };

    TaskElement renamed = a->element();
    renamed.name = QStringLiteral("new");
    renamed.subElements.clear(); // a version read alone carries no children
    renamed.collapsed = true;    // expanded
    update(renamed, false);
    EXPECT_EQ(loaded()->flatMap.value("A"), a);
    EXPECT_EQ(a->element().name, QStringLiteral("new"));
    EXPECT_EQ(uids(a->subElements()), QStringList{"A1"});
    EXPECT_TRUE(loaded()->unwrapedTasks.contains(QStringLiteral("A")));

    TaskElement older = renamed;
    older.name = QStringLiteral("stale");
    older.countFiles = 3;
    update(older, true);
    EXPECT_EQ(a->element().countFiles, 3);
    EXPECT_EQ(a->element().name, QStringLiteral("new"));

    // The children's parent name follows, matched whatever the uid's case; the same name emits nothing.
    const TaskListStatePtr beforeNames = bloc->state();
    bloc->add(UpdateChildParentNamesEvent{{}, QStringLiteral("a"), QStringLiteral("new")});
    ASSERT_TRUE(waitUntil([&] { return bloc->state() != beforeNames; }));
    EXPECT_EQ(loaded()->flatMap.value("A1")->element().parentName, QStringLiteral("new"));
    const TaskListStatePtr named = bloc->state();
    bloc->add(UpdateChildParentNamesEvent{{}, QStringLiteral("A"), QStringLiteral("new")});
    settle();
    EXPECT_EQ(bloc->state(), named);

    TaskElement nextWeek = a->element();
    nextWeek.termBegin = wall("12.03.2024 09:00:00");
    nextWeek.termEnd = wall("12.03.2024 18:00:00");
    update(nextWeek, false);
    EXPECT_FALSE(loaded()->flatMap.contains("A"));
    EXPECT_EQ(uids(loaded()->mySortedList), QStringList{"A1"});
    EXPECT_EQ(loaded()->tasksCount, 1);
}

TEST_F(TaskListBlocTest, ChecklistProtectionWindowsFollowTheClock) {
    file.insert({{.uid = "A", .status = 4}});
    auto &s = load(arg(TaskType::progress));
    const TaskRef a = s.flatMap.value("A");
    TaskElement edited = a->element();
    edited.checkListString = QStringLiteral("[x] one\n[ ] two");
    TasksEventBus::instance().fire<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(edited));
    ASSERT_TRUE(waitUntil([&] { return a->element().checkListString == edited.checkListString; }));
    EXPECT_TRUE(bloc->hasPendingChecklist("A"));

    // A stale sync result within 10 s keeps the local checklist and its counters.
    TaskElement stale = a->element();
    stale.checkListString = QString();
    stale.name = QStringLiteral("synced");
    bloc->add(UpdateTaskListByUidEvent{{}, stale, true, false});
    ASSERT_TRUE(waitUntil([&] { return a->element().name == QLatin1String("synced"); }));
    EXPECT_EQ(a->element().checkListString, edited.checkListString);

    // Sync confirms the text: 3 more seconds from now.
    now.clock.advanceMs(9000);
    TaskElement confirmed = a->element();
    bloc->add(UpdateTaskListByUidEvent{{}, confirmed, true, false});
    settle();
    now.clock.advanceMs(2500); // 11.5 s after the edit, 2.5 s after the confirmation
    stale.name = QStringLiteral("again");
    bloc->add(UpdateTaskListByUidEvent{{}, stale, true, false});
    ASSERT_TRUE(waitUntil([&] { return a->element().name == QLatin1String("again"); }));
    EXPECT_EQ(a->element().checkListString, edited.checkListString);
    now.clock.advanceMs(1000);
    stale.name = QStringLiteral("late");
    bloc->add(UpdateTaskListByUidEvent{{}, stale, true, false});
    ASSERT_TRUE(waitUntil([&] { return a->element().name == QLatin1String("late"); }));
    EXPECT_TRUE(a->element().checkListString.isEmpty()); // the window closed: sync wins
    EXPECT_FALSE(bloc->hasPendingChecklist("A"));
}

TEST_F(TaskListBlocTest, BusReactions) {
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 18:00:00"}});
    load(arg(TaskType::date, wall("05.03.2024 00:00:00")));
    const int loads = bloc->loadEventCount();
    TasksEventBus::instance().fire<OverdueInTodayUpdatedEvent>();
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 1);
    // An unchanged visibility setting reloads nothing; a changed one reloads once.
    TasksEventBus::instance().fire<CanShowTaskUpdatedEvent>();
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 1);
    vel::test::waitFor(parts.settings.setCanShow(0));
    TasksEventBus::instance().fire<CanShowTaskUpdatedEvent>();
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads + 2);
    // Only the child is shown under the deleted uid: the match goes through its parent link.
    const int other = bloc->otherEventCount();
    TasksEventBus::instance().fire<DeletedTaskUpdateEvent>(QStringList{QStringLiteral("zz")});
    settle();
    EXPECT_EQ(bloc->otherEventCount(), other);
    sync.publish(DataChangedEvent{{EntityType::boards}, {}, {}, {QStringLiteral("card")}, {}});
    settle();
    EXPECT_EQ(bloc->syncEventCount(), 0);
    sync.publish(DataChangedEvent{{EntityType::tasks}, {QStringLiteral("A")}, {}, {}, {}});
    settle();
    EXPECT_EQ(bloc->syncEventCount(), 1);
    // A sync-marked properties event is ignored entirely.
    TaskElement t = loaded()->flatMap.value("A")->element();
    t.name = QStringLiteral("x");
    TasksEventBus::instance().fire<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(t), nullptr, true,
                                                               false);
    settle();
    EXPECT_NE(loaded()->flatMap.value("A")->element().name, QStringLiteral("x"));
}

// ---- Drag and drop --------------------------------------------------------------------------

class DragAndDrop : public TaskListFixture {
protected:
    void drop(const char *uid, const char *target, double index, std::optional<QString> anchor = std::nullopt,
              std::optional<bool> before = std::nullopt) {
        DragAndDropEvent e;
        e.selectedItemUID = QString::fromLatin1(uid);
        e.targetItemUID = QString::fromLatin1(target);
        e.targetItemIndex = index;
        e.anchorItemUID = anchor;
        e.insertBeforeAnchor = before;
        e.argument = loaded()->argument;
        const int calls = changes.calls.size();
        bloc->add(e);
        waitUntil([&] { return changes.calls.size() > calls; }, 2000);
        if (changes.holdMove && !changes.released) settle();
        else settleHandlers();
    }
};

TEST_F(DragAndDrop, OrderArithmeticFromNeighbours) {
    file.insert({{.uid = "A", .order = 1}, {.uid = "B", .order = 3}, {.uid = "D", .order = 10}});
    load(arg(TaskType::unassembled));
    drop("D", "", 2, QStringLiteral("A"), false);
    EXPECT_EQ(changes.lastOrder, 2);
    EXPECT_TRUE(changes.lastSiblings.isEmpty());
    EXPECT_EQ(uids(loaded()->mySortedList), (QStringList{"A", "D", "B"}));

    // Not strictly increasing siblings: renumbered 0, 2, 4; after the first gives 1.
    file.exec(QStringLiteral("DELETE FROM Tasks"));
    file.insert(
            {{.uid = "A", .order = 1}, {.uid = "B", .order = 1}, {.uid = "C", .order = 5}, {.uid = "D", .order = 9}});
    load(arg(TaskType::unassembled));
    drop("D", "", 99, QStringLiteral("A"), false);
    EXPECT_EQ(changes.lastOrder, 1);
    EXPECT_EQ(changes.lastSiblings.value("A"), 0);
    EXPECT_EQ(changes.lastSiblings.value("B"), 2);
    EXPECT_EQ(changes.lastSiblings.value("C"), 4);
    // After the last of n siblings when renumbering: 2n - 1; before the first: -1.
    drop("A", "", std::nan(""), QStringLiteral("C"), false);
    EXPECT_EQ(changes.lastOrder, 2 * 3 - 1);
    drop("A", "", std::nan(""), QStringLiteral("D"), true);
    EXPECT_EQ(changes.lastOrder, -1);
}

TEST_F(DragAndDrop, NestedDropsExpandTheParentAndDescendantsAreRefused) {
    file.insert({{.uid = "A", .order = 0}, {.uid = "A1", .parent = "A", .order = 0}, {.uid = "B", .order = 1}});
    load(arg(TaskType::unassembled));
    drop("B", "A", 7);
    EXPECT_EQ(changes.lastOrder, 7); // nested: the proposal stands
    EXPECT_EQ(uids(loaded()->flatMap.value("A")->subElements()), (QStringList{"A1", "B"}));
    EXPECT_TRUE(loaded()->unwrapedTasks.contains("A"));

    const QStringList before = changes.calls;
    DragAndDropEvent e;
    e.selectedItemUID = QStringLiteral("A");
    e.targetItemUID = QStringLiteral("A1");
    e.argument = loaded()->argument;
    bloc->add(e);
    settle();
    EXPECT_EQ(changes.calls, before); // nothing written
    EXPECT_EQ(uids(loaded()->mySortedList), QStringList{"A"});
    EXPECT_EQ(loaded()->flatMap.value("A")->parentUid(), QString());
}

TEST_F(DragAndDrop, ListPropertiesOnlyAfterAStoredMoveAndReloadOnFailure) {
    file.insert({{.uid = "A", .project = "P1", .order = 0}, {.uid = "B", .parent = "A", .project = "P1", .order = 1}});
    load(arg(TaskType::project, ProjectElement{QStringLiteral("P1")}));
    changes.answer = false;
    drop("B", "", 5);
    EXPECT_FALSE(changes.calls.join(QLatin1Char('|')).contains(QStringLiteral("projectIfEmpty")));
    EXPECT_TRUE(log->contains(QStringLiteral("Не удалось сохранить положение задачи после DragAndDropEvent")));
    ASSERT_TRUE(waitUntil(
            [&] { return loaded()->flatMap.contains("B") && loaded()->flatMap.value("B")->parentUid() == "A"; }));
    changes.answer = true;
    drop("B", "", 5);
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("projectIfEmpty B P1")));
}

TEST_F(DragAndDrop, LongOrderTextsRenumberTheTopLevel) {
    file.insert({{.uid = "A", .order = 0}, {.uid = "B", .order = 1}});
    load(arg(TaskType::unassembled));
    drop("B", "", 0.1234567);
    EXPECT_EQ(loaded()->flatMap.value("A")->orderNew(), 0);
    EXPECT_EQ(loaded()->flatMap.value("B")->orderNew(), 1);
    EXPECT_EQ(TaskListBloc::orderText(0.123456), QStringLiteral("0.123456"));

    // Renumbering keeps another customer's dropped task ahead of the user's own ones in the list
    // the drop shows. Only the user's own tasks take new positions; the announced re-read then
    // shows the other customer's task where a load puts it.
    file.exec(QStringLiteral("DELETE FROM Tasks"));
    file.insert({{.uid = "A", .focused = true, .order = 0},
                 {.uid = "F", .customer = "boss@example.com", .focused = true, .order = 5}});
    load(arg(TaskType::inFocus));
    QList<std::pair<QStringList, double>> shown; // taken as each state comes: the nodes change in place
    auto sub = bloc->listen([&](const TaskListStatePtr &st) {
        if (auto *l = asLoaded(st); l && l->flatMap.contains("F"))
            shown.append({uids(l->mySortedList), l->flatMap.value("F")->orderNew()});
    });
    drop("F", "", 0.1234567);
    EXPECT_TRUE(shown.contains(std::pair(QStringList{"F", "A"}, 1.0))) << shown.size();
    const auto stored = [&](const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)})
                .realOr(-999);
    };
    EXPECT_EQ(stored("A"), 0);
    EXPECT_DOUBLE_EQ(stored("F"), 0.1234567);
    EXPECT_EQ(uids(loaded()->mySortedList), QStringList{"A"});
    EXPECT_EQ(uids(loaded()->foreignSortedList), QStringList{"F"});
}

// A holder may go away or change while a write it awaits is stored: once destroyed it is touched
// no more; closed, it finishes the stored change's announcements and only drops its states; and a
// state another event put in meanwhile is kept.
TEST_F(DragAndDrop, AHolderDestroyedOrClosedWhileTheMoveIsStored) {
    file.insert({{.uid = "A", .order = 1}, {.uid = "B", .order = 3}, {.uid = "D", .order = 10}});
    load(arg(TaskType::unassembled));
    changes.holdMove = true;
    {
        BusRecorder bus;
        drop("D", "", 2, QStringLiteral("A"), false);
        const size_t syncs = sync.requests.size();
        bloc.reset();
        changes.released = true;
        settle();
        EXPECT_TRUE(bus.of<TaskListUpdatedEvent>().isEmpty());
        EXPECT_EQ(sync.requests.size(), syncs);
    }

    changes.released = false;
    load(arg(TaskType::unassembled));
    {
        BusRecorder bus;
        drop("D", "", 2, QStringLiteral("A"), false);
        const TaskListStatePtr shown = bloc->state();
        waitFor(bloc->close());
        bool idle = false;
        auto waiting = [](TaskListBloc &b, bool &idle) -> QCoro::Task<> {
            auto wait = b.idle();
            co_await std::move(wait);
            idle = true;
        }(*bloc, idle);
        settle();
        EXPECT_FALSE(idle) << "the move is still being stored";
        changes.released = true;
        EXPECT_TRUE(waitUntil([&] { return idle; }));
        EXPECT_TRUE(waitUntil([&] { return bus.of<TaskListUpdatedEvent>().size() == 1; }));
        EXPECT_EQ(bloc->state(), shown) << "a closed holder takes no new state";
        bloc.reset();
    }

    changes.released = false;
    load(arg(TaskType::unassembled));
    drop("D", "", 2, QStringLiteral("A"), false);
    TaskElement added = loaded()->flatMap.value("B")->element();
    added.uid = QStringLiteral("N");
    added.orderNew = -5;
    bloc->add(PrependTaskEvent{{}, added});
    settle();
    changes.released = true;
    settle();
    EXPECT_EQ(uids(loaded()->mySortedList), (QStringList{"N", "A", "D", "B"}));
}

// A list read that saw the rows before an edit of the list was stored is read again: it never
// puts the old rows back over the edit.
TEST_F(DragAndDrop, AReadThatOverlapsADropIsReadAgain) {
    file.insert({{.uid = "A", .order = 1}, {.uid = "B", .order = 3}, {.uid = "D", .order = 10}});
    load(arg(TaskType::unassembled));
    DbThread *thread = file.db.queue().thread();
    ASSERT_TRUE(thread);
    // The reload's read runs on the database thread; a marker behind it says when it has run.
    // Its answer waits in the main loop, which does not turn until the drop has been stored.
    LoadTaskListByParameterEvent reload;
    reload.argument = loaded()->argument;
    reload.inWorker = false;
    bloc->add(reload);
    std::atomic<bool> readDone = false;
    auto marker = file.db.queue().addOffLoop([&readDone](sqlite::Connection &) { readDone = true; });
    QElapsedTimer waited;
    waited.start();
    while (!readDone && waited.elapsed() < 5000) QThread::yieldCurrentThread();
    ASSERT_TRUE(readDone);
    DragAndDropEvent e;
    e.selectedItemUID = QStringLiteral("D");
    e.targetItemIndex = 2;
    e.anchorItemUID = QStringLiteral("A");
    e.insertBeforeAnchor = false;
    e.argument = loaded()->argument;
    bloc->add(e);
    ASSERT_EQ(changes.lastOrder, 2) << "the drop is stored at once";
    settle(60);
    EXPECT_EQ(uids(loaded()->mySortedList), (QStringList{"A", "D", "B"}));
    EXPECT_EQ(loaded()->flatMap.value("D")->orderNew(), 2);
}

// ---- Sorting, paste, move, new -------------------------------------------------------------

TEST_F(TaskListBlocTest, SortStoresPreOrderPositionsAndDefersSyncPackets) {
    file.insert({{.uid = "A", .name = "b", .focused = true, .order = 0},
                 {.uid = "A1", .parent = "A", .name = "z", .focused = true, .order = 0},
                 {.uid = "B", .name = "a", .focused = true, .order = 1},
                 {.uid = "F", .customer = kBoss, .focused = true, .order = -3}});
    auto &s = load(arg(TaskType::inFocus));
    const TaskRef foreign = s.flatMap.value("F");
    const int loads = bloc->loadEventCount();
    sync.holdRuns = true; // the sort waits for its sync request with isSorting set
    bloc->add(SortTaskListEvent{{}, SortTaskType::name});
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, {QStringLiteral("A")}, {}, {}, {}}});
    settle();
    EXPECT_EQ(bloc->loadEventCount(), loads);
    sync.release();
    ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting() && bloc->loadEventCount() == loads + 1; }));
    settle();
    auto order = [&](const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)})
                .realOr(-99);
    };
    EXPECT_EQ(order("B"), 0);
    EXPECT_EQ(order("A"), 1);
    EXPECT_EQ(order("A1"), 2);
    EXPECT_EQ(loaded()->flatMap.value("F")->orderNew(), -3);
    EXPECT_EQ(foreign->orderNew(), -3);
}

// The unread list sorted and then read again (the sync that follows a sort announces every task
// it renumbered, and the list reloads): the boss's sub-task of my task, my sub-task under it and
// my other sub-task stay in their trees, in the sort's order at every level, and the sections are
// those of the list loaded anew: my roots, the boss's own root apart.
TEST_F(TaskListBlocTest, TheUnreadListSortedAndReadAgainKeepsSubTasksUnderTheirParents) {
    file.insert({{.uid = "A", .name = "b", .read = false, .order = 0},
                 {.uid = "A1", .parent = "A", .name = "z", .customer = kBoss, .read = false, .order = 0},
                 {.uid = "A1a", .parent = "A1", .name = "q", .read = false, .order = 0},
                 {.uid = "A2", .parent = "A", .name = "y", .read = false, .order = 1},
                 {.uid = "B", .name = "a", .read = false, .order = 1},
                 {.uid = "F", .name = "c", .customer = kBoss, .read = false, .order = -3}});
    // The sections and every tree below them: a task per item, a dot per level below the top,
    // the others' section first as the list shows it.
    const auto shape = [](const LoadedTaskListState &s) {
        QStringList out;
        std::function<void(const QList<TaskRef> &, int)> walk = [&](const QList<TaskRef> &level, int depth) {
            for (const TaskRef &t : level) {
                EXPECT_EQ(s.flatMap.value(t->uid()), t) << "the map holds the node of the tree";
                out << QString(depth, QLatin1Char('.')) + t->uid();
                walk(t->subElements(), depth + 1);
            }
        };
        walk(s.foreignSortedList, 0);
        out << QStringLiteral("--");
        walk(s.mySortedList, 0);
        return out.join(QLatin1Char(' ')).toStdString();
    };
    const auto unread = arg(TaskType::unread);
    auto &s = load(unread);
    ASSERT_EQ(shape(s), "F -- A .A1 ..A1a .A2 B");
    const int loads = bloc->loadEventCount();
    sync.holdRuns = true; // the sort's sync announces the renumbered tasks while it runs
    bloc->add(SortTaskListEvent{{}, SortTaskType::name});
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    const std::string sorted = "F -- B A .A2 .A1 ..A1a";
    EXPECT_EQ(shape(*loaded()), sorted);
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, {"B", "A", "A2", "A1", "A1a"}, {}, {}, {}}});
    sync.holdRuns = false;
    sync.release();
    ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting() && bloc->loadEventCount() == loads + 1; }));
    settleHandlers();
    EXPECT_EQ(shape(*loaded()), sorted);
    EXPECT_EQ(loaded()->flatMap.size(), 6);
    EXPECT_EQ(loaded()->tasksCount, 6);

    // Read again once more (the list's page shown again), and loaded anew by another holder.
    const TaskListStatePtr before = bloc->state();
    LoadTaskListByParameterEvent again;
    again.argument = unread;
    bloc->add(again);
    ASSERT_TRUE(waitUntil([&] { return bloc->state() != before && loaded(); }));
    EXPECT_EQ(shape(*loaded()), sorted);
    TaskListBloc fresh(TaskListBlocServices{planner, *service, user, sync, changes, parts.settings, achievements});
    LoadTaskListByParameterEvent first;
    first.argument = unread;
    fresh.add(first);
    ASSERT_TRUE(waitUntil([&] { return asLoaded(fresh.state()) && !asLoaded(fresh.state())->partial; }));
    EXPECT_EQ(shape(*asLoaded(fresh.state())), sorted);
    vel::test::closeAndIdle(fresh);
}

// A list whose page closes while it sorts (the sort runs on a worker, then in the store, then
// waits for its sync) is closed and freed at once: the sort stops there instead of touching the
// gone holder, at each of those steps.
TEST_F(TaskListBlocTest, AListFreedWhileItSortsStopsQuietlyAtEveryStep) {
    file.insert({{.uid = "A", .name = "b", .focused = true, .order = 0},
                 {.uid = "B", .name = "a", .focused = true, .order = 1}});
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // A new holder over the same task service (a worker of the last one may still read it).
        if (service)
            bloc = std::make_unique<TaskListBloc>(
                    TaskListBlocServices{planner, *service, user, sync, changes, parts.settings, achievements});
        load(arg(TaskType::inFocus));
        sync.holdRuns = step == 2;
        bloc->add(SortTaskListEvent{{}, SortTaskType::name});
        if (step == 1) pump(); // the worker has answered: the store runs
        if (step == 2) {
            ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
        }
        vel::test::waitFor(bloc->close());
        bloc.reset();
        sync.release();
        settle();
        sync.holdRuns = false;
    }
}

// The sort walks the list a turn after it was chosen: a list cleared before that turn sorts and
// stores nothing, and a packet put off meanwhile still loads the list again, as after any sort.
TEST_F(TaskListBlocTest, AListClearedBeforeItsSortWalksStoresNoOrderAndStillReloadsForAPacket) {
    file.insert({{.uid = "A", .name = "b", .focused = true, .order = 0},
                 {.uid = "B", .name = "a", .focused = true, .order = 1}});
    load(arg(TaskType::inFocus));
    const int loads = bloc->loadEventCount();
    const size_t requests = sync.requests.size();
    bloc->add(SortTaskListEvent{{}, SortTaskType::name});
    bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, {QStringLiteral("A")}, {}, {}, {}}});
    bloc->add(ClearTaskListEvent{});
    ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting() && bloc->loadEventCount() == loads + 1; }));
    settle();
    EXPECT_EQ(sync.requests.size(), requests) << "nothing stored, nothing to send";
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = 'B'")).realOr(-99), 1);
    ASSERT_NE(loaded(), nullptr) << "the list is loaded again";
    EXPECT_EQ(loaded()->flatMap.size(), 2);
}

TEST_F(TaskListBlocTest, SortReordersTheShownNodesInOneStateAndAFailedStoreChangesNothing) {
    file.insert({{.uid = "A", .name = "b", .focused = true, .order = 0},
                 {.uid = "A1", .parent = "A", .name = "z", .focused = true, .order = 0},
                 {.uid = "A2", .parent = "A", .name = "y", .focused = true, .order = 1},
                 {.uid = "B", .name = "a", .focused = true, .order = 1},
                 {.uid = "C", .name = "c", .focused = true, .order = 2.5}});
    auto &s = load(arg(TaskType::inFocus));
    const TaskRef a = s.flatMap.value("A");
    const QList<TaskRef> children = a->subElements();
    file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
    int emitted = 0;
    QStringList shown;
    auto sub = bloc->listen([&](const TaskListStatePtr &state) {
        ++emitted;
        if (auto *l = asLoaded(state)) shown << uids(l->mySortedList).join(QLatin1Char(','));
    });
    {
        sqlite::ScopedFault fault(1, true); // the store fails
        bloc->add(SortTaskListEvent{{}, SortTaskType::name});
        ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting(); }));
    }
    settle();
    EXPECT_TRUE(log->contains(QStringLiteral("database not updated _sortTasks")));
    // The list never moved: nothing was shown before the store answered.
    EXPECT_EQ(emitted, 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(uids(loaded()->mySortedList), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(a->subElements(), children);
    EXPECT_EQ(a->orderNew(), 0);
    EXPECT_EQ(loaded()->flatMap.value("C")->orderNew(), 2.5);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE needSendObject = 1")), 0);
    EXPECT_TRUE(sync.requests.empty()) << "nothing stored, nothing to send";
    emitted = 0;

    bloc->add(SortTaskListEvent{{}, SortTaskType::name});
    ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting(); }));
    settle();
    EXPECT_EQ(emitted, 1);
    const auto &sorted = *loaded();
    EXPECT_EQ(uids(sorted.mySortedList), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(sorted.flatMap.value("A"), a); // the rows keep their nodes
    EXPECT_EQ(uids(a->subElements()), (QStringList{"A2", "A1"}));
    const QStringList preorder{"B", "A", "A2", "A1", "C"};
    for (qsizetype k = 0; k < preorder.size(); ++k) {
        SCOPED_TRACE(preorder[k].toStdString());
        EXPECT_EQ(sorted.flatMap.value(preorder[k])->orderNew(), double(k));
        EXPECT_EQ(file.db.database()
                          .scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {preorder[k]})
                          .realOr(-1),
                  double(k));
    }
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE needSendObject = 1")), 5);
}

// A sorted list shows its new order only once the order is stored (the write queue is busy
// here); the sync the sort asks for and a fresh holder see the stored order.
TEST_F(TaskListBlocTest, ASortShowsItsOrderOnceStoredAndEveryLaterReadSeesIt) {
    file.insert({{.uid = "A", .name = "b", .focused = true, .order = 0},
                 {.uid = "A1", .parent = "A", .name = "z", .focused = true, .order = 0},
                 {.uid = "A2", .parent = "A", .name = "y", .focused = true, .order = 1},
                 {.uid = "B", .name = "a", .focused = true, .order = 1}});
    const QStringList preorder{"B", "A", "A2", "A1"};
    file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
    ASSERT_EQ(uids(load(arg(TaskType::inFocus)).mySortedList), (QStringList{"A", "B"}));
    // The queue's thread waits here (and holds the main connection) until let go, whatever the
    // test meets.
    std::atomic<bool> letGo = false;
    auto busy = file.db.queue().addOffLoop([&letGo](sqlite::Connection &) {
        while (!letGo) QThread::yieldCurrentThread();
    });
    const std::shared_ptr<void> release(nullptr, [&letGo](void *) { letGo = true; });
    const TaskListStatePtr before = bloc->state();
    bloc->add(SortTaskListEvent{{}, SortTaskType::name});
    for (int i = 0; i < 40; ++i) pump();
    EXPECT_EQ(bloc->state(), before) << "nothing changes while the order is being stored";
    EXPECT_EQ(uids(loaded()->flatMap.value("A")->subElements()), (QStringList{"A1", "A2"}));
    EXPECT_TRUE(sync.requests.empty());
    letGo = true;
    vel::test::waitFor(std::move(busy));
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    // A read queued when the sync is asked for (as the sync's own are) finds every row at its
    // position and marked to be sent.
    auto queued = file.db.queue().addOffLoop([](sqlite::Connection &db) {
        QStringList rows;
        for (const auto &row :
             db.query(QStringLiteral("SELECT uid FROM Tasks WHERE needSendObject = 1 ORDER BY orderNew")))
            rows << row.value(QStringLiteral("uid")).textOr();
        return rows;
    });
    EXPECT_EQ(vel::test::waitFor(std::move(queued)), preorder);
    ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting(); }));
    settleHandlers();
    EXPECT_EQ(uids(loaded()->mySortedList), (QStringList{"B", "A"}));
    EXPECT_EQ(uids(loaded()->flatMap.value("A")->subElements()), (QStringList{"A2", "A1"}));
    TaskListBloc fresh(TaskListBlocServices{planner, *service, user, sync, changes, parts.settings, achievements});
    LoadTaskListByParameterEvent first;
    first.argument = arg(TaskType::inFocus);
    fresh.add(first);
    ASSERT_TRUE(waitUntil([&] { return asLoaded(fresh.state()) && !asLoaded(fresh.state())->partial; }));
    EXPECT_EQ(uids(asLoaded(fresh.state())->mySortedList), (QStringList{"B", "A"}));
    EXPECT_EQ(uids(asLoaded(fresh.state())->flatMap.value("A")->subElements()), (QStringList{"A2", "A1"}));
    vel::test::closeAndIdle(fresh);
}

// A long list is taken and renumbered in pieces side by side: the orders are those of one walk
// of its trees, and a task met in two trees (a tree that is not one) is renumbered once, where a
// walk meets it first.
TEST_F(TaskListBlocTest, ALongListSortsInPiecesAsInOneWalk) {
    // Nine thousand top-level tasks named in another order than the stored one, each with a
    // sub-task "z", one in ten with a second one "a": copies of two rows, made in SQL (a row at a
    // time would take seconds).
    file.insert({{.uid = "r", .focused = true}, {.uid = "c", .parent = "r", .name = "z", .focused = true}});
    auto copies = [&](const char *of, const QString &set, const QString &where) {
        file.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Copies"));
        file.exec(QStringLiteral("CREATE TEMP TABLE Copies AS SELECT * FROM Tasks WHERE uid = ?"),
                  {QString::fromLatin1(of)});
        for (int k = 0; k < 14; ++k) file.exec(QStringLiteral("INSERT INTO Copies SELECT * FROM Copies"));
        file.exec(QStringLiteral("DELETE FROM Copies WHERE rowid > 9000"));
        file.exec(QStringLiteral("UPDATE Copies SET ") + set);
        file.exec(QStringLiteral("INSERT INTO Tasks SELECT * FROM Copies WHERE ") + where);
    };
    copies("r",
           QStringLiteral("uid = 'r' || (rowid - 1), name = printf('%05d', ((rowid - 1) * 7919) % 9000), "
                          "orderNew = rowid - 1"),
           QStringLiteral("1"));
    copies("c", QStringLiteral("uid = 'c' || (rowid - 1), parentUid = 'r' || (rowid - 1)"), QStringLiteral("1"));
    copies("c", QStringLiteral("uid = 'd' || (rowid - 1), parentUid = 'r' || (rowid - 1), name = 'a', orderNew = 1"),
           QStringLiteral("(rowid - 1) % 10 = 0"));
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid IN ('r', 'c')"));
    auto &s = load(arg(TaskType::inFocus));
    ASSERT_EQ(s.flatMap.size(), 18900);
    QList<TaskRef> roots = s.mySortedList;
    const auto byName = [](const TaskRef &a, const TaskRef &b) { return a->element().name < b->element().name; };
    std::stable_sort(roots.begin(), roots.end(), byName);
    QList<TaskRef> preorder;
    for (const TaskRef &r : roots) {
        preorder << r;
        QList<TaskRef> children = r->subElements();
        std::stable_sort(children.begin(), children.end(), byName);
        preorder << children;
    }
    auto sortByName = [&] {
        bloc->add(SortTaskListEvent{{}, SortTaskType::name});
        ASSERT_TRUE(waitUntil([&] { return !bloc->isSorting(); }, 60000));
        settle();
    };
    sortByName();
    EXPECT_EQ(loaded()->mySortedList, roots);
    for (qsizetype k = 0; k < preorder.size(); ++k)
        ASSERT_EQ(preorder[k]->orderNew(), double(k)) << preorder[k]->uid().toStdString();
    EXPECT_EQ(uids(preorder.first()->subElements()).first(), QStringLiteral("d") + preorder.first()->uid().mid(1));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {preorder.last()->uid()}),
              preorder.size() - 1);

    // The last top-level task (taken by another piece than the first) is also a sub-task of the first.
    const TaskRef first = loaded()->mySortedList.first(), last = loaded()->mySortedList.last();
    first->mutableSubElements() << last;
    sortByName();
    EXPECT_FALSE(loaded()->mySortedList.contains(last));
    EXPECT_EQ(loaded()->mySortedList.size(), roots.size() - 1);
    std::vector<double> orders;
    std::function<void(const TaskRef &)> collect = [&](const TaskRef &n) {
        orders.push_back(n->orderNew());
        for (const TaskRef &c : n->subElements()) collect(c);
    };
    for (const TaskRef &r : loaded()->mySortedList) collect(r);
    std::sort(orders.begin(), orders.end());
    ASSERT_EQ(orders.size(), size_t(preorder.size()));
    for (size_t k = 0; k < orders.size(); ++k) ASSERT_EQ(orders[k], double(k));
    // Within the first task's tree: its sub-tasks and the moved one's own come right after it.
    EXPECT_GT(last->orderNew(), first->orderNew());
    EXPECT_LE(last->orderNew(), first->orderNew() + 4);
}

TEST_F(TaskListBlocTest, PasteMoveAndNewTaskOrders) {
    file.insert({{.uid = "A", .order = 10}, {.uid = "A1", .parent = "A", .order = -4}, {.uid = "B", .order = 12}});
    load(arg(TaskType::unassembled));
    BusRecorder bus;
    TaskElement a;
    a.uid = QStringLiteral("S1");
    bloc->add(PasteTaskCopyEvent{{}, {a, a, a}});
    ASSERT_TRUE(
            waitUntil([&] { return changes.calls.join(QLatin1Char('|')).contains(QStringLiteral("pasteCopy 9")); }));
    bloc->add(MoveTaskEvent{{}, true, a});
    ASSERT_TRUE(waitUntil([&] { return changes.calls.contains(QStringLiteral("move S1 -5")); }));
    changes.answer = false;
    bloc->add(PasteSubTaskCutEvent{{}, a, {a}});
    settle();
    EXPECT_TRUE(log->contains(QStringLiteral("TaskElement database not updated")));
    EXPECT_EQ(bus.of<MultipleTasksByUidUpdatedEvent>().size(), 2); // the failed paste announced nothing

    // A new task of another project is not shown in a project list, which is still re-emitted.
    load(arg(TaskType::project, ProjectElement{QStringLiteral("P1")}));
    const TaskListStatePtr before = bloc->state();
    TaskElement fresh;
    fresh.uid = QStringLiteral("N");
    fresh.projectUid = QStringLiteral("P2");
    bloc->add(PrependTaskEvent{{}, fresh});
    ASSERT_TRUE(waitUntil([&] { return bloc->state() != before; }));
    EXPECT_FALSE(loaded()->flatMap.contains("N"));
    fresh.projectUid = QStringLiteral("P1");
    bloc->add(PrependTaskEvent{{}, fresh});
    ASSERT_TRUE(waitUntil([&] { return loaded()->flatMap.contains("N"); }));
}

// ---- Bulk edits and removals ---------------------------------------------------------------

TEST_F(TaskListBlocTest, BulkDeleteAnnouncesEveryDeletedUid) {
    make();
    BusRecorder bus;
    TaskElement chosen;
    chosen.uid = QStringLiteral("A");
    changes.deletedWithDescendants = {QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("A11")};
    bloc->add(DeleteMultiChoiceTasksEvent{{}, {chosen}});
    ASSERT_TRUE(waitUntil([&] { return !bus.of<MultipleTasksByUidUpdatedEvent>().isEmpty(); }));
    EXPECT_EQ(bus.of<MultipleTasksByUidUpdatedEvent>().front()->deletedUids, (QStringList{"A", "A1", "A11"}));
}

TEST_F(TaskListBlocTest, RemovalsLeaveNoTraceAndEditsWriteThenAnnounce) {
    file.insert({{.uid = "A", .order = 0},
                 {.uid = "A1", .parent = "A", .order = 0},
                 {.uid = "A11", .parent = "A1"},
                 {.uid = "B", .order = 1},
                 {.uid = "B1", .parent = "B"}});
    auto &s = load(arg(TaskType::unassembled));
    s.flatMap.value("B1")->mutableElement().markerUid = QStringLiteral("M");
    s.unwrapAll({QStringLiteral("A1"), QStringLiteral("A1"), QStringLiteral("B")});
    EXPECT_EQ(s.unwrapedTasks, (QStringList{"A1", "B"})); // set semantics
    const TaskRef b = s.flatMap.value("B");
    bloc->add(ClearTaskListDeletedTasksEvent{{}, {QStringLiteral("A1")}});
    ASSERT_TRUE(waitUntil([&] { return !loaded()->flatMap.contains("A1"); }));
    EXPECT_FALSE(loaded()->flatMap.contains("A11"));
    EXPECT_TRUE(loaded()->flatMap.value("A")->subElements().isEmpty());
    EXPECT_EQ(loaded()->unwrapedTasks, QStringList{"B"});

    BusRecorder bus;
    changes.answer = false;
    bloc->add(ChangeReadTasksEvent{{}, {b->element()}});
    settle();
    EXPECT_TRUE(bus.of<MultipleTasksByUidUpdatedEvent>().isEmpty());
    EXPECT_TRUE(sync.requests.empty());
    changes.answer = true;
    bloc->add(ChangeTasksTagEvent{{}, {b->element()}, {}});
    bloc->add(ChangeTasksColorEvent{{}, {b->element()}, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return bus.of<MultipleTasksByUidUpdatedEvent>().size() == 2; }));
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("tags ''")));
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("marker ''")));

    // Each announcement comes back through the bus and re-reads its tasks: let those land first.
    settleHandlers();
    const TaskListStatePtr before = bloc->state();
    bloc->add(UpdateTasksAfterMarkerRemovedEvent{{}, QStringLiteral("none")});
    settle();
    EXPECT_EQ(bloc->state(), before); // nobody carries it: nothing emitted
    bloc->add(UpdateTasksAfterMarkerRemovedEvent{{}, QStringLiteral("M")});
    ASSERT_TRUE(waitUntil([&] { return loaded()->flatMap.value("B1")->element().markerUid.isEmpty(); }));
}

TEST_F(TaskListBlocTest, AFailedDeleteLeavesTheParentsSubTasks) {
    file.insert({{.uid = "A"}, {.uid = "A1", .parent = "A"}});
    load(arg(TaskType::unassembled));
    changes.answer = false;
    bloc->add(DeleteTasksEvent{{}, QStringLiteral("A1")});
    settle();
    EXPECT_EQ(uids(loaded()->flatMap.value("A")->subElements()), QStringList{"A1"});
    EXPECT_TRUE(log->contains(QStringLiteral("database not updated _deleteTask")));
    changes.answer = true;
    bloc->add(DeleteTasksEvent{{}, QStringLiteral("A1")});
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<DeletedTaskState *>(bloc->state().get()) != nullptr; }));
    EXPECT_TRUE(loaded()->flatMap.value("A")->subElements().isEmpty());
    EXPECT_EQ(loaded()->tasksCount, 1);
}

TEST_F(TaskListBlocTest, TomorrowIsTheNextCalendarDayKeepingTheTimes) {
    file.insert({{.uid = "A", .begin = "05.03.2024 10:00:00", .end = "05.03.2024 11:30:00", .focused = true},
                 {.uid = "E", .focused = true}});
    load(arg(TaskType::inFocus));
    bloc->add(FastChangeDateEvent{{}, loaded()->flatMap.value("A")->element(), false});
    bloc->add(FastChangeDateEvent{{}, loaded()->flatMap.value("E")->element(), false});
    ASSERT_TRUE(waitUntil([&] { return changes.calls.size() >= 2; }));
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("dates 06.03 10:00:00 06.03 11:30:00 1")));
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("dates 06.03 00:00:00 06.03 23:59:59 1")));
}

TEST_F(TaskListBlocTest, DatesAndAssignmentsCountAchievementsOnlyForRealChanges) {
    file.insert({{.uid = "A"}});
    load(arg(TaskType::unassembled));
    const TaskElement a = loaded()->flatMap.value("A")->element();
    const QDateTime begin(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    struct Case {
        std::optional<QDateTime> begin, end;
        QString stored;
        bool fiveReminders, twoWeeks;
    } cases[] = {
            {std::nullopt, std::nullopt, "dates 01.01 00:00:00 01.01 23:59:59 1", false, false},
            {begin, begin.addSecs(13 * 86400 + 23 * 3600), "dates 05.03 10:00:00 19.03 09:00:00 1", true, false},
            {begin, begin.addDays(14), "dates 05.03 10:00:00 19.03 10:00:00 1", true, true},
    };
    auto count = [&](AchievmentType type) {
        return std::count_if(achievements.added.cbegin(), achievements.added.cend(),
                             [&](const auto &p) { return p.first == type; });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        achievements.added.clear();
        changes.calls.clear();
        const auto syncs = sync.requests.size();
        bloc->add(ChangeTermTasksEvent{{}, c.begin, c.end, {a}});
        ASSERT_TRUE(waitUntil([&] { return sync.requests.size() > syncs; }));
        EXPECT_EQ(changes.calls.filter(QStringLiteral("dates ")), QStringList{c.stored});
        EXPECT_EQ(count(AchievmentType::fiveRemindersSet), c.fiveReminders ? 1 : 0);
        EXPECT_EQ(count(AchievmentType::twoWeekTaskCreated), c.twoWeeks ? 1 : 0);
    }

    // Assigning to oneself stores the signed-in login and is no achievement; a colleague is one.
    achievements.added.clear();
    bloc->add(AssignTaskEvent{{}, std::nullopt, {a}});
    bloc->add(AssignTaskEvent{{}, QStringLiteral("colleague@x.ru"), {a}});
    ASSERT_TRUE(waitUntil([&] { return changes.calls.filter(QStringLiteral("performer ")).size() == 2; }));
    settleHandlers();
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("performer '%1' A").arg(kMe)));
    EXPECT_TRUE(changes.calls.contains(QStringLiteral("performer 'colleague@x.ru' A")));
    EXPECT_EQ(count(AchievmentType::firstEmployeeAssigned), 1);
}

// ---- Status --------------------------------------------------------------------------------

class StatusChanges : public TaskListFixture {
protected:
    void SetUp() override {
        TaskListFixture::SetUp();
        timers = std::make_unique<FakeTimerSource>();
        TimerSource::setInstance(timers.get());
    }
    void TearDown() override {
        TaskListFixture::TearDown();
        TimerSource::setInstance(nullptr);
    }
    void tap(const QString &uid, int status, int previous) {
        TaskStatusQueue::instance().queueStatusUpdate(
                uid, status, previous,
                [this](const QString &u, int st) {
                    bloc->add(UpdateTaskStatusEvent{{}, u, st, false, false});
                },
                [this](const QString &u, int st) {
                    bloc->add(UpdateTaskStatusEvent{{}, u, st, false, false});
                });
    }
    std::unique_ptr<FakeTimerSource> timers;
};

TEST_F(StatusChanges, ThreeTapsWithinTheWindowStoreOnce) {
    file.insert({{.uid = "A", .status = 0}, {.uid = "A1", .parent = "A"}});
    load(arg(TaskType::unassembled));
    changes.storedTask = loaded()->flatMap.value("A")->element();
    tap("A", 4, 0);
    timers->advance(200);
    tap("A", 6, 4);
    timers->advance(200);
    tap("A", 1, 6);
    timers->advance(499);
    EXPECT_EQ(changes.storeCount, 0);
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return changes.storeCount == 1; }));
    EXPECT_FALSE(loaded()->flatMap.value("A1")->element().canShow); // the loaded sub-task closed before the store
    settle();
    EXPECT_EQ(changes.calls.filter(QStringLiteral("status ")), QStringList{"status A 1"});
    EXPECT_EQ(log->count(QStringLiteral("[TaskStatusQueue] replace pending status update taskUid=A")), 2);
}

TEST_F(StatusChanges, UndoOfAWithdrawnChangeRestoresTheRowOnly) {
    file.insert({{.uid = "A", .status = 4}});
    load(arg(TaskType::unassembled));
    const TaskRef a = loaded()->flatMap.value("A");
    a->mutableElement().status = 1; // the row changed itself
    tap("A", 1, 4);
    timers->advance(300);
    TaskStatusQueue::instance().cancelUpdate("A");
    bloc->add(UpdateTaskStatusEvent{{}, QStringLiteral("A"), 4, false, true});
    settle();
    timers->advance(1000);
    settle();
    EXPECT_EQ(a->element().status, 4);
    EXPECT_EQ(changes.storeCount, 0); // nothing stored, the stored previous status untouched
}

TEST_F(StatusChanges, AChangeArrivingWhileTheTaskIsStoredRunsAfterIt) {
    file.insert({{.uid = "A", .status = 0}});
    load(arg(TaskType::unassembled));
    changes.storedTask = loaded()->flatMap.value("A")->element();
    changes.holdStatus = true;
    bloc->add(UpdateTaskStatusEvent{{}, QStringLiteral("A"), 4, false, false});
    ASSERT_TRUE(waitUntil([&] { return changes.storeCount == 1; }));
    bloc->add(UpdateTaskStatusEvent{{}, QStringLiteral("A"), 6, false, false});
    settle();
    EXPECT_EQ(changes.storeCount, 1);
    changes.released = true;
    ASSERT_TRUE(waitUntil([&] { return changes.storeCount == 2; }));
    EXPECT_EQ(changes.calls.filter(QStringLiteral("status ")), (QStringList{"status A 4", "status A 6"}));
}

TEST_F(StatusChanges, CompletingMyRepeatingTaskCreatesOneOccurrenceWithinFiveSeconds) {
    file.insert({{.uid = "R", .status = 0}});
    load(arg(TaskType::unassembled));
    TaskElement stored = loaded()->flatMap.value("R")->element();
    stored.isRepeated = true;
    changes.storedTask = stored;
    BusRecorder bus;
    auto complete = [&] {
        bloc->add(UpdateTaskStatusEvent{{}, QStringLiteral("R"), 1, true, false});
        settle();
    };
    complete();
    EXPECT_EQ(changes.calls.filter(QStringLiteral("repeat ")).size(), 1);
    EXPECT_TRUE(log->contains(QStringLiteral(
            "repeat completion sourceUid=R repeatUid=NEXT status=1 statusName=completed repeatStatus=created")));
    ASSERT_FALSE(bus.of<MultipleTasksByUidUpdatedEvent>().isEmpty());
    EXPECT_TRUE(bus.of<MultipleTasksByUidUpdatedEvent>().back()->changedUids.contains(QStringLiteral("NEXT")));

    now.clock.advanceMs(4999); // still inside the window: nothing is stored
    complete();
    EXPECT_EQ(changes.calls.filter(QStringLiteral("repeat ")).size(), 1);
    EXPECT_TRUE(log->contains(QStringLiteral("Пропущено повторное создание повтора для задачи R со статусом 1")));

    now.clock.advanceMs(2);
    complete();
    EXPECT_EQ(changes.calls.filter(QStringLiteral("repeat ")).size(), 2);

    // Someone else's repeating task: the status is stored, no occurrence is created.
    stored.customerEmail = QStringLiteral("boss@example.com");
    changes.storedTask = stored;
    now.clock.advanceMs(10000);
    complete();
    EXPECT_EQ(changes.calls.filter(QStringLiteral("repeat ")).size(), 2);
    EXPECT_EQ(changes.calls.filter(QStringLiteral("status R 1")).size(), 1);
}

TEST_F(StatusChanges, AFailedStoreRollsBackToTheStoredStatus) {
    file.insert({{.uid = "A", .status = 4}, {.uid = "A1", .parent = "A", .status = 4}});
    load(arg(TaskType::unassembled));
    changes.storedTask = loaded()->flatMap.value("A")->element();
    changes.answer = false;
    bloc->add(UpdateTaskStatusEvent{{}, QStringLiteral("A"), 1, false, false});
    settle();
    EXPECT_EQ(loaded()->flatMap.value("A")->element().status, 4);
    EXPECT_TRUE(loaded()->flatMap.value("A")->element().canShow);
}

// One-task packets merged into a long unread list, each giving the list that a load of the same
// tasks gives: roots in their order in both sections, every tree with its parent names, the
// expanded tasks, the count and the map. A root leaves with its expanded sub-tasks, a task moves
// to the other section, a new one comes between two others, a sub-task moves under another root,
// a parent is renamed.
TEST_F(TaskListBlocTest, OneTaskPacketsMergedIntoALongListGiveTheListALoadGives) {
    std::deque<QByteArray> names;
    auto uid = [&](const QByteArray &u) {
        names.push_back(u);
        return names.back().constData();
    };
    for (int i = 0; i < 300; ++i) {
        const QByteArray r = "R" + QByteArray::number(i);
        file.insert({{.uid = uid(r), .read = false, .order = double(i)}});
        if (i % 5 == 0)
            file.insert({{.uid = uid(r + "a"), .parent = uid(r), .read = false, .order = 0},
                         {.uid = uid(r + "b"), .parent = uid(r), .read = false, .order = 1}});
    }
    for (int i = 0; i < 60; ++i)
        file.insert({{.uid = uid("F" + QByteArray::number(i)), .customer = kBoss, .read = false, .order = double(i)}});
    // 1 shows a task's sub-tasks.
    file.exec(QStringLiteral("UPDATE Tasks SET collapsed = CASE WHEN uid IN ('R50', 'R100', 'R20') THEN 1 ELSE 0 END"));
    const auto unread = arg(TaskType::unread);
    load(unread);
    const auto shape = [](const LoadedTaskByParameterState &s) {
        return listShape(s, [](const TaskElement &e) { return e.parentName; });
    };
    struct Case {
        const char *what;
        QString sql;
        QString uid;
    };
    const Case cases[] = {
            {"an expanded root leaves", QStringLiteral("UPDATE Tasks SET isReaded = 1 WHERE uid = 'R50'"), "R50"},
            {"a root goes to the other section",
             QStringLiteral("UPDATE Tasks SET customerEmail = 'boss@x.ru' WHERE uid = 'R101'"), "R101"},
            {"a new task comes between two", {}, "N1"},
            {"a sub-task moves under another root",
             QStringLiteral("UPDATE Tasks SET parentUid = 'R20' WHERE uid = 'R15a'"), "R15a"},
            {"a parent is renamed", QStringLiteral("UPDATE Tasks SET name = 'renamed' WHERE uid = 'R100'"), "R100"},
            {"a sub-task leaves", QStringLiteral("UPDATE Tasks SET isReaded = 1 WHERE uid = 'R100b'"), "R100b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sql.isEmpty()) file.insert({{.uid = "N1", .read = false, .order = 150.5}});
        else file.exec(c.sql);
        const TaskListStatePtr before = bloc->state();
        bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, {c.uid}, {}, {}, {}}});
        ASSERT_TRUE(waitUntil([&] { return bloc->state() != before; }));
        settleHandlers();
        ASSERT_EQ(bloc->loadEventCount(), 1) << "merged, not loaded again";
        TaskListBloc fresh(TaskListBlocServices{planner, *service, user, sync, changes, parts.settings, achievements});
        LoadTaskListByParameterEvent first;
        first.argument = unread;
        fresh.add(first);
        ASSERT_TRUE(waitUntil([&] { return asLoaded(fresh.state()) && !asLoaded(fresh.state())->partial; }));
        EXPECT_EQ(shape(*loaded()), shape(*asLoaded(fresh.state())));
        vel::test::closeAndIdle(fresh);
    }
}

// A long unread list read again after a large packet (a sort's sync names every task it
// renumbered) keeps the state it shows when the tasks were stored as shown; a few tasks with other
// fields where they stand change in place, and anything else that differs (the order of roots or
// of sub-tasks, a task opened, a task gone to the other section) makes the state a load gives.
TEST_F(TaskListBlocTest, ALongListReadAgainAsItIsShownKeepsItsStateAndShowsAnyChange) {
    std::deque<QByteArray> names;
    auto uid = [&](const QByteArray &u) {
        names.push_back(u);
        return names.back().constData();
    };
    QStringList all;
    for (int i = 0; i < 1100; ++i) {
        const QByteArray r = "R" + QByteArray::number(i);
        file.insert({{.uid = uid(r), .read = false, .order = double(i)}});
        all << QString::fromLatin1(r);
        if (i % 50 == 0) {
            file.insert({{.uid = uid(r + "a"), .parent = uid(r), .read = false, .order = 0},
                         {.uid = uid(r + "b"), .parent = uid(r), .read = false, .order = 1}});
            all << QString::fromLatin1(r + "a") << QString::fromLatin1(r + "b");
        }
    }
    for (int i = 0; i < 20; ++i) {
        file.insert({{.uid = uid("F" + QByteArray::number(i)), .customer = kBoss, .read = false, .order = double(i)}});
        all << QStringLiteral("F%1").arg(i);
    }
    file.exec(QStringLiteral("UPDATE Tasks SET collapsed = CASE WHEN uid IN ('R50', 'R100') THEN 1 ELSE 0 END"));
    const auto unread = arg(TaskType::unread);
    load(unread);
    const auto shape = [](const LoadedTaskByParameterState &s) {
        return listShape(s, [](const TaskElement &e) { return e.name; });
    };
    const auto readAgain = [&] {
        const int loads = bloc->loadEventCount();
        bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{EntityType::tasks}, all, {}, {}, {}}});
        EXPECT_TRUE(waitUntil([&] { return bloc->loadEventCount() == loads + 1; }));
        settleHandlers();
    };
    const auto freshShape = [&] {
        TaskListBloc fresh(TaskListBlocServices{planner, *service, user, sync, changes, parts.settings, achievements});
        LoadTaskListByParameterEvent first;
        first.argument = unread;
        fresh.add(first);
        EXPECT_TRUE(waitUntil([&] { return asLoaded(fresh.state()) && !asLoaded(fresh.state())->partial; }));
        const std::string out = shape(*asLoaded(fresh.state()));
        vel::test::closeAndIdle(fresh);
        return out;
    };

    const TaskListStatePtr shown = bloc->state();
    readAgain();
    EXPECT_EQ(bloc->state(), shown) << "stored as shown: the state stays";
    EXPECT_TRUE(log->contains(QStringLiteral("Список прочитан снова без изменений")));

    enum class Shown { inPlace, anew, either };
    struct Case {
        const char *what;
        QString sql;
        Shown shown;
    };
    const Case cases[] = {
            {"a task is renamed", QStringLiteral("UPDATE Tasks SET name = 'renamed' WHERE uid = 'R700'"),
             Shown::inPlace},
            {"a sub-task and a root of the others are renamed",
             QStringLiteral("UPDATE Tasks SET name = uid || ' again' WHERE uid IN ('R150a', 'F3')"), Shown::inPlace},
            {"a hundred tasks are renamed",
             QStringLiteral("UPDATE Tasks SET name = uid || ' third' WHERE rowid % 11 = 0"), Shown::either},
            {"a root goes to the other section",
             QStringLiteral("UPDATE Tasks SET customerEmail = 'boss@x.ru' WHERE uid = 'R900'"), Shown::anew},
            {"two roots swap places",
             QStringLiteral("UPDATE Tasks SET orderNew = CASE uid WHEN 'R3' THEN 4 ELSE 3 "
                            "END WHERE uid IN ('R3', 'R4')"),
             Shown::anew},
            {"two sub-tasks swap places",
             QStringLiteral("UPDATE Tasks SET orderNew = 1 - orderNew WHERE uid IN "
                            "('R150a', 'R150b')"),
             Shown::anew},
            {"a task is opened", QStringLiteral("UPDATE Tasks SET collapsed = 1 WHERE uid = 'R200'"), Shown::anew},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        file.exec(c.sql);
        const TaskListStatePtr before = bloc->state();
        readAgain();
        if (c.shown == Shown::inPlace) {
            EXPECT_EQ(bloc->state(), before);
        } else if (c.shown == Shown::anew) {
            EXPECT_NE(bloc->state(), before);
        }
        ASSERT_NE(loaded(), nullptr);
        EXPECT_EQ(shape(*loaded()), freshShape());
    }
    // The renamed parent's sub-tasks take its new name with it.
    EXPECT_TRUE(log->contains(QStringLiteral("задач изменено на месте: 3 ")));
}

} // namespace

namespace {

// Records the thread that destroys it.
struct DestroyProbe {
    std::shared_ptr<std::atomic<Qt::HANDLE>> thread = std::make_shared<std::atomic<Qt::HANDLE>>(nullptr);
    struct Mark {
        std::shared_ptr<std::atomic<Qt::HANDLE>> thread;
        ~Mark() { thread->store(QThread::currentThreadId()); }
    };
    // A listener whose captured mark goes when the node goes.
    void attach(const TaskRef &node) {
        auto mark = std::make_shared<Mark>();
        mark->thread = thread;
        subs.push_back(node->listen([mark] {}));
    }
    std::vector<state::Subscription> subs;
};

} // namespace

TEST_F(TaskListBlocTest, AReplacedListIsFreedOffTheMainLoopUnlessSomeoneStillHoldsIt) {
    file.insert({{.uid = "A"}, {.uid = "B"}});
    auto reload = [&] {
        const TaskListState *before = bloc->state().get();
        LoadTaskListByParameterEvent e;
        e.argument = loaded()->argument;
        e.replaceState = true;
        bloc->add(std::move(e));
        return waitUntil([&] { return bloc->state().get() != before && loaded(); });
    };
    load(arg(TaskType::unassembled));
    DestroyProbe freed;
    freed.attach(loaded()->flatMap.value("A"));
    ASSERT_TRUE(reload());
    ASSERT_TRUE(waitUntil([&] { return freed.thread->load() != nullptr; }));
    EXPECT_NE(freed.thread->load(), QThread::currentThreadId());

    // A view still holding the old state frees it itself.
    DestroyProbe held;
    held.attach(loaded()->flatMap.value("A"));
    TaskListStatePtr view = bloc->state();
    ASSERT_TRUE(reload());
    settle();
    EXPECT_EQ(held.thread->load(), nullptr);
    view.reset();
    EXPECT_EQ(held.thread->load(), QThread::currentThreadId());
}

TEST_F(TaskListBlocTest, ALargeListIsBuiltOnAWorkerWithTheSameTrees) {
    // 1 200 rows: every fourth is a sub-task of the row before it; every tenth is hidden.
    file.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 1200; ++i) {
        const QByteArray uid = QByteArray("T") + QByteArray::number(i);
        const QByteArray parent = i % 4 == 3 ? QByteArray("T") + QByteArray::number(i - 1) : QByteArray();
        file.insert(taskOf(
                {.uid = uid.constData(), .parent = parent.constData(), .canShow = i % 10 ? 1 : 0, .order = double(i)}));
    }
    file.exec(QStringLiteral("COMMIT"));
    auto &s = load(arg(TaskType::unassembled));
    // The same list as the service reads it.
    LoadTasksRequest r;
    r.argument = *s.argument;
    r.login = kMe;
    const TaskListResult rows = vel::test::waitFor(service->loadTasks(r));
    ASSERT_EQ(rows.flat.size(), s.flatMap.size());
    QStringList flat, roots;
    int visible = 0;
    for (const auto &t : rows.flat) {
        flat << t.uid;
        visible += t.canShow ? 1 : 0;
    }
    for (const auto &t : rows.mine) roots << t.uid;
    EXPECT_EQ(s.flatMap.keys(), flat);
    EXPECT_EQ(uids(s.mySortedList), roots);
    EXPECT_EQ(s.tasksCount, visible);
    EXPECT_EQ(uids(s.flatMap.value("T2")->subElements()), QStringList{"T3"});
    EXPECT_EQ(s.flatMap.value("T3"), s.flatMap.value("T2")->subElements().front()); // one node per task
}

TEST_F(TaskListBlocTest, ASearchWithAWildcardCharacterReloadsWhereTreesWouldBeRebuilt) {
    file.insert({{.uid = "A", .name = "plan 50% a_b", .order = 0}, {.uid = "B", .name = "plan 50% a_b", .order = 1}});
    const QString reason = QStringLiteral("Полная загрузка после sync: incomplete hierarchy/filter/repeat");
    for (const char *text : {"plan", "50%", "a_b"}) {
        SCOPED_TRACE(text);
        file.exec(QStringLiteral("UPDATE Tasks SET name = 'plan 50% a_b'"));
        auto &s = load(arg(TaskType::search, SearchQuery{QString::fromLatin1(text)}));
        ASSERT_EQ(s.flatMap.size(), 2);
        const int loads = bloc->loadEventCount();
        const int reloads = log->count(reason);
        // A's new title drops it from the search: its tree must be rebuilt.
        file.exec(QStringLiteral("UPDATE Tasks SET name = 'other' WHERE uid = 'A'"));
        bloc->add(HandleSyncDataChangedEvent{{}, DataChangedEvent{{}, {QStringLiteral("A")}, {}, {}, {}}});
        const bool wildcard = QByteArray(text) != "plan";
        ASSERT_TRUE(waitUntil([&] { return wildcard ? log->count(reason) > reloads : loaded()->flatMap.size() == 1; }));
        EXPECT_EQ(bloc->loadEventCount(), loads + (wildcard ? 1 : 0));
        settle();
    }
}
