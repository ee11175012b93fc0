/*
 * Checks the task service, the main page's counters, the unread projects and the search against a
 * database opened in SetUp() for each test. A test writes rows through file, calls the code under
 * test, blocks on its answer with waitFor() and compares the answer, and often the stored rows,
 * with figures worked out by hand or with a slower reference: one update per position, sorted
 * trees or an SQL statement. A sort is answered once its positions are recorded, so reading the
 * rows afterwards needs a wait for afterQueuedJobs(). Several comparisons are backed by a check
 * that the two sides are not merely both empty.
 */
#include "task_db_fixture.h"

#include "core/utils/logger/logger.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/repository/database/models/model_support.h"
#include "data/services/main_tasks_service/priority_counts.h"
#include "data/services/projects_service/unread_projects.h"
#include "data/services/search_service/search_service_impl.h"
#include "sqlite/sqlite_error.h"

#include <QFile>
#include <QTimer>
#include <limits>

using namespace vel;
using namespace vel::test;

namespace {

// Members are built in the order of their declaration and destroyed in reverse. The service stands
// last, so it goes first, while the database, the settings and the counter its hook writes to
// still exist.
class TaskService : public ::testing::Test {
protected:
    void SetUp() override { file.open(); }
    // Builds the service at the first call and returns the same one afterwards, so a test that
    // works on the database alone never creates it. The hook counts reorderings in
    // parts.reordered, which tests reset and read.
    TasksServiceImpl &service() {
        if (!_service)
            _service = std::make_unique<TasksServiceImpl>(file.db, parts.settings,
                                                          TasksServiceHooks{[this] { ++parts.reordered; }});
        return *_service;
    }
    // Reads the order straight from the table, past the service. Where there is no number to read
    // the answer is -99, which equals no order expected in these tests, so a missing row fails the
    // comparison.
    double orderNew(const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)})
                .realOr(-99);
    }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    std::unique_ptr<TasksServiceImpl> _service;
};

TEST_F(TaskService, NewTaskOrdersAndRenumbering) {
    // An empty table behaves as if its one order were 0: a task put at the top gets 0 - 1 = -1,
    // one put at the end gets 0 + 1 = 1.
    EXPECT_EQ(vel::test::waitFor(service().getOrderForNewTask(true, kMe)), -1.0);
    EXPECT_EQ(vel::test::waitFor(service().getOrderForNewTask(false, kMe)), 1.0);
    struct Case {
        double smallest;
        double expected;
        bool renumbers;
    };
    // 2.5 → 1.5; 0.0625 (four fraction digits) → −0.9375; 0.03125 (five) and −1000000 (eight
    // integer characters with the sign) renumber first and give −1.
    for (const Case c :
         {Case{2.5, 1.5, false}, Case{0.0625, -0.9375, false}, Case{0.03125, -1, true}, Case{-1000000.0, -1, true}}) {
        file.exec(QStringLiteral("DELETE FROM Tasks"));
        // Two rows share the smallest order, and b goes in before a, so ranking the equal ones by
        // insertion would give b the 0 and fail the checks below. After a renumbering the smallest
        // order is 0, and the new task gets -1.
        file.insert({{.uid = "b", .order = c.smallest}, {.uid = "a", .order = c.smallest}, {.uid = "c", .order = 50}});
        // The hook's counter runs on across the cases, so it starts from 0 for each.
        parts.reordered = 0;
        EXPECT_EQ(vel::test::waitFor(service().getOrderForNewTask(true, kMe)), c.expected) << c.smallest;
        EXPECT_EQ(parts.reordered, c.renumbers ? 1 : 0) << c.smallest;
        if (c.renumbers) {
            // Equal orders are ranked by uid.
            EXPECT_EQ(orderNew("a"), 0);
            EXPECT_EQ(orderNew("b"), 1);
            EXPECT_EQ(orderNew("c"), 2);
            // A renumbering changes all the rows, not just the one with the long order, so all
            // three must be marked for sending.
            EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE usn = 0 AND needSendObject = 1")),
                      3);
        }
    }
    file.exec(QStringLiteral("DELETE FROM Tasks"));
    file.insert({{.uid = "big", .order = 9999999.0}});
    // A largest order of seven digits is stepped past without a renumbering. Had there been one,
    // the single row would hold 0 and the answer would be 1.
    EXPECT_EQ(vel::test::waitFor(service().getOrderForNewTask(false, kMe)), 10000000.0);
    // The text of an order takes the exponent form for a tiny value, while a whole number keeps
    // one fraction digit.
    EXPECT_EQ(TasksServiceImpl::orderText(1e-7), "1e-7");
    EXPECT_EQ(TasksServiceImpl::orderText(5), "5.0");
}

TEST_F(TaskService, StoredOrdersOfAReorderedAndASortedList) {
    file.insert({{.uid = "A", .order = 9}, {.uid = "B", .customer = kBoss, .order = 8}, {.uid = "C", .order = 7}});
    QList<TaskElement> shown;
    for (const char *uid : {"A", "B", "C"}) {
        TaskElement e;
        e.uid = QString::fromLatin1(uid);
        e.customerEmail = QLatin1String(uid) == QLatin1String("B") ? kBoss : kMe;
        shown << e;
    }
    // The position is the index in the whole shown list, counted over other owners' tasks too: A
    // gets 0, B at index 1 is passed over, and C gets 2, not 1.
    vel::test::waitFor(service().reorderTasks(shown, kMe));
    EXPECT_EQ(orderNew("A"), 0);
    EXPECT_EQ(orderNew("B"), 8); // another owner's task keeps its value and its place
    EXPECT_EQ(orderNew("C"), 2);

    // 1000 elements: positions 0..999 for every owner, each marked to be sent.
    QList<TaskElement> many;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray uid = "t" + QByteArray::number(i);
        // The stored orders run against the list: t0 holds 1000 and t999 holds 1. Just t500
        // already has the order of its position, so a sort that writes nothing cannot pass.
        file.insert({{.uid = uid.constData(), .customer = i % 2 ? kBoss : kMe, .order = double(1000 - i)}});
        TaskElement e;
        e.uid = QString::fromLatin1(uid);
        many << e;
    }
    // Clears the flag, so that a 1 found later was set by the sort and not by the insert.
    file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
    // The answer is a status: 0 once the sort is recorded, 1 when it failed before that.
    EXPECT_EQ(vel::test::waitFor(service().recalculateTasksOrderInDatabase(many)), 0);
    // The expected position is read out of the uid: for t42, substr from the second character
    // gives 42, compared as 42.0. The LIKE keeps A, B and C of the first part out of the count.
    const QString stored = QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE uid LIKE 't%' AND orderNew = "
                                          "CAST(substr(uid, 2) AS REAL) AND needSendObject = 1 AND usn = 0");
    // The sort is answered once it is recorded; the reads queued after it see its rows.
    vel::test::waitFor(file.db.queue().afterQueuedJobs());
    EXPECT_EQ(file.scalar(stored), 1000);
    // The record of the sort is gone once its positions are in the rows.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Sorted_positions")), 0);

    // Any access of the store failing: nothing of the sort reaches the rows (some of it alone would
    // mix the new positions with the old ones), and nothing is marked for sending. A failure
    // before the sort is recorded is answered; after it, the record stays and is written with
    // the next sort, or at the next opening of the file.
    const auto reset = [&] {
        // Brings the rows back to a state where any trace of a sort shows: positions start at 0,
        // so an order of 0 or more can only have been written after the reset, and so can a set
        // needSendObject.
        file.exec(QStringLiteral("DELETE FROM Sorted_positions"));
        file.exec(QStringLiteral("UPDATE Tasks SET orderNew = -1, needSendObject = 0"));
    };
    reset();
    // A run without a fault, up to the end of its queued jobs, tells how many accesses there are
    // to fail. The reset comes before clear(), and the count is taken before any other query, so
    // that the test's own statements stay out of it.
    sqlite::FaultInjection::clear();
    EXPECT_EQ(vel::test::waitFor(service().recalculateTasksOrderInDatabase(many)), 0);
    vel::test::waitFor(file.db.queue().afterQueuedJobs());
    const qint64 accesses = sqlite::FaultInjection::accessCount();
    ASSERT_GT(accesses, 0);
    int answeredFailed = 0;
    int keptRecorded = 0;
    for (int n = 1; n <= accesses; ++n) {
        reset();
        // Neither of the two answers, so a value that was never assigned counts as no success and
        // no failure.
        int answer = -1;
        {
            // The fault is set after the reset, which must itself succeed, and lasts until the
            // queue is drained, so that the writing done after the answer can be hit as well as
            // the recording before it. It ends with this block, so the checks below run without
            // it.
            sqlite::ScopedFault fault(n);
            answer = vel::test::waitFor(service().recalculateTasksOrderInDatabase(many));
            vel::test::waitFor(file.db.queue().afterQueuedJobs());
        }
        // No row may have a new position, whichever access failed. A single order of 0 or more
        // would mean that the rows were written in part.
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE orderNew >= 0")), 0) << "access " << n;
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE needSendObject = 1")), 0)
                << "access " << n;
        const qint64 recorded = file.scalar(QStringLiteral("SELECT COUNT(*) FROM Sorted_positions"));
        // A whole sort is recorded as one row, though it holds 1000 positions. The answer and the
        // record must agree: 0 with the record in place, failure without one.
        EXPECT_EQ(recorded, answer == 0 ? 1 : 0) << "access " << n;
        answeredFailed += answer == 1;
        keptRecorded += recorded == 1;
        if (recorded == 1) {
            // The next sort (here one of nothing) writes what the last one left recorded.
            EXPECT_EQ(vel::test::waitFor(service().recalculateTasksOrderInDatabase({})), 0) << "access " << n;
            // These checks do not wait for the queued jobs first, unlike those after the full sort
            // above. All 1000 positions must come from the leftover record, since the sort just
            // asked for lists nothing.
            EXPECT_EQ(file.scalar(stored), 1000) << "access " << n;
            EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Sorted_positions")), 0) << "access " << n;
        }
    }
    // The loop must have met both kinds of failure, before and after the record was made. With one
    // of them missing, half of the checks above would have passed without being tried.
    EXPECT_GT(answeredFailed, 0);
    EXPECT_GT(keptRecorded, 0);
}

// Every column of every task row, typed (1 and 1.0 differ), in the table's order.
QStringList taskRowsAsText(TaskDb &file) {
    // The columns are taken from the table itself, so one added to Tasks later is compared without
    // a change here. quote() also turns NULL into the text NULL; joined by || as it is, a single
    // NULL would make the whole row's text NULL and hide every other difference in it.
    QStringList columns;
    for (const auto &c : file.db.database().query(QStringLiteral("PRAGMA table_info(Tasks)")))
        columns << QStringLiteral("quote(%1)").arg(c.value(QStringLiteral("name")).textOr({}));
    QStringList out;
    for (const auto &r :
         file.db.database().query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(" || '|' || ")) +
                                  QStringLiteral(" AS r FROM Tasks ORDER BY rowid")))
        out << r.value("r").textOr({});
    return out;
}

// The expected rows come from the plain way of storing a sort, one UPDATE per position, run in a
// transaction that is rolled back. The service then sorts the same starting rows and must leave
// the same text, column by column.
TEST_F(TaskService, SortedOrderStoresWhatOneUpdatePerPositionStores) {
    // A tree with children, another owner's task, synced rows (usn and versions set), a row the
    // sort does not list, a uid without a row and a uid listed twice.
    file.insert({{.uid = "A", .order = 5},
                 {.uid = "A1", .parent = "A", .order = 6},
                 {.uid = "A2", .parent = "A", .order = 7},
                 {.uid = "B", .customer = kBoss, .order = 1},
                 {.uid = "C", .order = 2.5},
                 {.uid = "D", .order = 3},
                 {.uid = "E", .parent = "C", .order = 4}});
    // Gives each row a usn other than 0 and its own version, so that both the reset to 0 and the
    // raised version show, and so does a row that was changed without being listed.
    file.exec(QStringLiteral("UPDATE Tasks SET usn = 4000 + rowid, orderNewUsn = rowid, needSendObject = 0"));
    // NULL + 1 is NULL in SQL, so the version of E stays NULL in the reference. A sort that took a
    // missing version for 0 would store a number here and differ.
    file.exec(QStringLiteral("UPDATE Tasks SET orderNewUsn = NULL WHERE uid = 'E'"));
    // C stands at 0 and 8 and E at 1 and 7: the last place wins, and the version is raised once
    // for each mention. ghost has no row but still takes place 2, so B gets 3.
    const QStringList sorted{"C", "E", "ghost", "B", "A", "A2", "A1", "E", "C"};

    const QStringList before = taskRowsAsText(file);
    sqlite::Connection &db = file.db.database();
    db.begin();
    for (qsizetype k = 0; k < sorted.size(); ++k)
        db.execute(QStringLiteral("UPDATE Tasks SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0, "
                                  "needSendObject = 1 WHERE uid = ?"),
                   {double(k), sorted[k]});
    // Read on the same connection before the rollback, where the uncommitted updates can be seen.
    // After it they are gone.
    const QStringList expected = taskRowsAsText(file);
    db.rollback();
    // The service must start from the very rows the reference started from, so the rollback is
    // checked. The next line checks that the reference changed something at all.
    ASSERT_EQ(taskRowsAsText(file), before);
    ASSERT_NE(expected, before);

    QList<TaskElement> elements;
    for (const QString &uid : sorted) {
        TaskElement e;
        e.uid = uid;
        elements << e;
    }
    EXPECT_EQ(vel::test::waitFor(service().recalculateTasksOrderInDatabase(elements)), 0);
    vel::test::waitFor(file.db.queue().afterQueuedJobs());
    EXPECT_EQ(taskRowsAsText(file), expected);
    EXPECT_EQ(orderNew("C"), 8); // its last place
    EXPECT_EQ(orderNew("D"), 3);
    // A sort of nothing, with no record left over, must not write the last one again: a second
    // pass would raise the versions once more.
    EXPECT_EQ(vel::test::waitFor(service().recalculateTasksOrderInDatabase({})), 0);
    EXPECT_EQ(taskRowsAsText(file), expected);
}

TEST_F(TaskService, SortsByEachKeyAndCollapsedFlag) {
    auto task = [](const char *uid, const char *name, const char *begin, const char *created, const char *marker,
                   qint64 markerOrder) {
        TaskElement e;
        e.uid = QString::fromLatin1(uid);
        e.customerEmail = kMe;
        e.name = QString::fromLatin1(name);
        e.termBegin = wall(begin);
        e.creatingDate = wall(created);
        e.markerUid = QString::fromLatin1(marker);
        e.markerOrder = markerOrder;
        return e;
    };
    const QList<TaskElement> flat = {task("1", "beta", "02.03.2024 10:00:00", "01.01.2024 10:00:00", "m3", 3),
                                     task("2", "Zed", "01.01.1900 00:00:00", "03.01.2024 10:00:00", "", 0),
                                     task("3", "alpha", "01.03.2024 10:00:00", "02.01.2024 10:00:00", "m5", 5),
                                     task("4", "gamma", "05.03.2024 10:00:00", "04.01.2024 10:00:00", "", 0)};
    // Sorts the flat list alone, with no trees given, and reads the flat part of the answer.
    auto order = [&](SortTaskType type) { return uidsOf(service().sortTasks(kMe, flat, type, {}).myFlatTasks); };
    EXPECT_EQ(order(SortTaskType::name), (QStringList{"2", "3", "1", "4"})); // capitals first
    // The begin of 1900 comes first, then 1, 2 and 5 March.
    EXPECT_EQ(order(SortTaskType::date), (QStringList{"2", "3", "1", "4"}));
    // Creation dates run the other way, the newest first: 4, 3, 2 and 1 January.
    EXPECT_EQ(order(SortTaskType::createDate), (QStringList{"4", "2", "3", "1"}));
    // The higher marker order comes first, 5 before 3, and the tasks without a marker follow.
    EXPECT_EQ(order(SortTaskType::color), (QStringList{"3", "1", "2", "4"}));

    TaskElement root = flat[0];
    // The sub-tasks are given as gamma, alpha, so the order 3, 4 expected below shows that sorting
    // reaches below the roots.
    root.subElements = {flat[3], flat[2]};
    TaskElement foreign = flat[1];
    foreign.customerEmail = kBoss;
    const SortedTasks sortedRoots = service().sortTasks(kMe, {}, SortTaskType::name, {root, foreign});
    // The root owned by kBoss is not among the user's own trees.
    ASSERT_EQ(uidsOf(sortedRoots.myTasks), QStringList{"1"});
    EXPECT_EQ(uidsOf(sortedRoots.myTasks.front().subElements), (QStringList{"3", "4"}));

    file.insert({{.uid = "c"}});
    EXPECT_TRUE(vel::test::waitFor(service().updateTaskCollapsed(false, QStringLiteral("c"))));
    // Packs two columns into one number: collapsed 0 and collapsedUsn 1 give 0 * 10 + 1 = 1, while
    // a task left collapsed would give 11.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT collapsed * 10 + collapsedUsn FROM Tasks WHERE uid = 'c'")), 1);
}

// The sort over a forest by index answers the same pre-order as the sorted trees, for every key,
// over trees with equal keys, unmarked tasks and roots of another owner; a malformed forest
// answers nothing.
TEST_F(TaskService, SortedPreorderOfAForestEqualsTheSortedTrees) {
    // A task is named by its index: elements[i] is the task, children[i] the indexes of its
    // sub-tasks, and roots the indexes at the top. The loop adds to elements and children
    // together, as the two must stay equally long.
    TaskForest forest;
    for (int i = 0; i < 400; ++i) {
        TaskElement e;
        e.uid = QStringLiteral("u%1").arg(i);
        e.customerEmail = i % 7 == 3 ? kBoss : kMe;
        // Five letters and four digits make 20 different names, each shared by 20 of the 400
        // tasks, so the order among equal names is compared as well.
        e.name = QStringLiteral("%1%2").arg(QChar(u"aBcZb"[(i * 7) % 5])).arg((i * 13) % 4); // equal names too
        e.termBegin = wall("01.01.2024 10:00:00").addSecs(3600 * ((i * 11) % 9));
        e.creatingDate = wall("01.01.2023 10:00:00").addDays((i * 17) % 23);
        // Dates missing (before every other, equal among themselves) and one instant told in
        // another zone (equal to its local twin).
        if (i % 10 == 4) e.termBegin = QDateTime();
        if (i % 9 == 2) e.creatingDate = QDateTime();
        if (i % 8 == 5) e.termBegin = e.termBegin.toUTC();
        // The marker order is set for tasks without a marker too: task 3 has no marker and the
        // order 15 % 6 = 3. Both sorts must treat such a task alike.
        if (i % 3) e.markerUid = QStringLiteral("m");
        e.markerOrder = (i * 5) % 6;
        forest.elements.push_back(std::make_shared<const TaskElement>(e));
        forest.children.emplace_back();
        const int parent = i < 40 ? -1 : (i * 31) % i; // a parent listed before the child
        if (parent < 0) forest.roots.push_back(i);
        else forest.children[size_t(parent)].push_back(i);
    }
    // Builds the nested copy of one task from the indexes. The recursion ends because a child's
    // index is always higher than its parent's.
    std::function<TaskElement(int)> tree = [&](int i) {
        TaskElement e = *forest.elements[size_t(i)];
        for (int c : forest.children[size_t(i)]) e.subElements << tree(c);
        return e;
    };
    QList<TaskElement> roots;
    for (int r : forest.roots) roots << tree(r);
    // Lists the uids in pre-order, a task before its sub-tasks, which is the order
    // sortedPreorder() answers in.
    std::function<void(const QList<TaskElement> &, QStringList &)> walk = [&](const QList<TaskElement> &level,
                                                                              QStringList &out) {
        for (const TaskElement &e : level) {
            out << e.uid;
            walk(e.subElements, out);
        }
    };
    for (SortTaskType type : {SortTaskType::name, SortTaskType::date, SortTaskType::createDate, SortTaskType::color}) {
        SCOPED_TRACE(sortTaskTypeName(type).toStdString());
        QStringList expected, actual;
        walk(service().sortTasks(kMe, {}, type, roots).myTasks, expected);
        for (int i : service().sortedPreorder(kMe, type, forest)) actual << forest.elements[size_t(i)]->uid;
        // A forest that is refused gives an empty answer, so two short or empty lists must not
        // pass for equal ones.
        EXPECT_GT(expected.size(), 300);
        EXPECT_EQ(actual, expected);
    }

    TaskForest twice = forest; // a task under two parents
    twice.children[0].push_back(forest.children[1].empty() ? 1 : forest.children[1].front());
    TaskForest outOfRange = forest; // an only child past the end
    // The elements have the indexes 0 to 399, so 400 is the first one past the end. It must be
    // caught before it is used to look up an element.
    outOfRange.children[size_t(forest.roots.back())] = {400};
    const auto log = std::make_shared<LogLines>();
    // The sink is there just for the two malformed forests, which must log one line each, and is
    // removed again because the logger is not part of the fixture.
    logger().addSink(log);
    for (const TaskForest *bad : {&twice, &outOfRange})
        EXPECT_TRUE(service().sortedPreorder(kMe, SortTaskType::name, *bad).empty());
    logger().removeSink(log);
    EXPECT_EQ(log->count(QStringLiteral("Error with method sortTasks()")), 2);
}

TEST_F(TaskService, SnapshotsComeInChunksAndDropHiddenRows) {
    QStringList uids;
    for (int i = 0; i < 251; ++i) {
        const QByteArray uid = "s" + QByteArray::number(i);
        file.insert({{.uid = uid.constData()}});
        uids << QString::fromLatin1(uid);
    }
    file.insert({{.uid = "ready-of-other", .status = 5, .customer = kBoss, .performer = kBoss},
                 {.uid = "done", .status = 1}});
    // Two uids that can never give a task, an empty one and one without a row, join the two rows
    // that some requests hide.
    uids << QString() << QStringLiteral("ready-of-other") << QStringLiteral("done") << QStringLiteral("gone");
    EXPECT_EQ(vel::test::waitFor(service().loadTaskSnapshots({}, kMe, std::nullopt, false)).size(), 0);
    const QList<TaskElement> ordinary = vel::test::waitFor(service().loadTaskSnapshots(uids, kMe, std::nullopt, false));
    EXPECT_EQ(ordinary.size(), 251); // someone else's ready task and the completed one are hidden
    const QList<TaskElement> search = vel::test::waitFor(service().loadTaskSnapshots(uids, kMe, true, true));
    // One of the two rows hidden above is shown with these flags: 251 + 1.
    EXPECT_EQ(search.size(), 252);
    // With false given for the optional flag both hidden rows are back, 251 + 2. The empty uid and
    // the missing row add nothing and cause no failure.
    EXPECT_EQ(vel::test::waitFor(service().loadTaskSnapshots(uids, kMe, false, false)).size(), 253);
}

TEST_F(TaskService, OneTaskWithItsDiscussionAndSafeFilePaths) {
    const QString fileUid = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001");
    file.insert({{.uid = "AB-TASK"}});
    file.exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('U1', 'boss@x.ru', 'Boss')"));
    auto message = [&](const char *uid, const char *created) {
        file.exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, createdDate, message) VALUES "
                                 "(?, 'AB-TASK', 'boss@x.ru', ?, 'hi')"),
                  {QString::fromLatin1(uid), QString::fromLatin1(created)});
    };
    message("m2", "03.03.2024 10:00:00");
    message("m1", "01.03.2024 10:00:00");
    auto attach = [&](const char *uid, const QString &fUid, const char *name, const char *created) {
        file.exec(QStringLiteral("INSERT INTO Task_files (uid, taskUid, creatorEmail, createdDate, fileUid, fileName) "
                                 "VALUES (?, 'AB-TASK', 'boss@x.ru', ?, ?, ?)"),
                  {QString::fromLatin1(uid), QString::fromLatin1(created), fUid, QString::fromLatin1(name)});
    };
    // Messages and files lie in two tables and are inserted out of order. The answer has to merge
    // them by date: m1 on the 1st, f1 on the 2nd, m2 on the 3rd, then f2 and f3.
    attach("f1", fileUid, "plan.pdf", "02.03.2024 10:00:00");
    // f2 tries to leave the folder through its file name, f3 through its file uid, so both parts
    // of the path have to be checked.
    attach("f2", fileUid, "../../escape.txt", "04.03.2024 10:00:00");
    attach("f3", QStringLiteral("../x"), "a.txt", "05.03.2024 10:00:00");
    // An empty file at the folder of the file uid is enough for f1 to count as downloaded. The
    // check below expects this very path.
    QDir().mkpath(file.dir + QLatin1Char('/') + fileUid);
    QFile local(file.dir + QLatin1Char('/') + fileUid + QStringLiteral("/plan.pdf"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();

    // The row is stored as AB-TASK, so the uid must be found whatever the case of its letters.
    const auto task = vel::test::waitFor(service().getTaskByUid(QStringLiteral("ab-task"), kMe));
    ASSERT_TRUE(task);
    QStringList order;
    for (const MessageElement &m : task->messages) order << m.uid;
    EXPECT_EQ(order, (QStringList{"m1", "f1", "m2", "f2", "f3"}));
    // The message holds an address alone. The name comes from the title of the user with that
    // login.
    EXPECT_EQ(task->messages[0].creatorName, "Boss");
    EXPECT_TRUE(task->messages[1].downloaded.value_or(false));
    EXPECT_EQ(task->messages[1].path, file.dir + QLatin1Char('/') + fileUid + QStringLiteral("/plan.pdf"));
    // Names that would leave the folder get no path at all.
    for (int i : {3, 4}) {
        EXPECT_FALSE(task->messages[i].path) << i;
        // An absent flag would read as true here and fail, so downloaded must be given and be
        // false. For the file that exists, above, an absent flag reads as false, for the same
        // reason.
        EXPECT_FALSE(task->messages[i].downloaded.value_or(true)) << i;
    }
    EXPECT_FALSE(vel::test::waitFor(service().getTaskByUid(QStringLiteral("nobody"), kMe)));
}

TEST_F(TaskService, DetachingMarkersProjectsAndTags) {
    file.exec(QStringLiteral("INSERT INTO Markers (uid, name, orderInt) VALUES ('M1', 'Red', 5), ('M2', 'Blue', 3)"));
    file.insert(
            {{.uid = "marked", .project = "P1", .marker = "M1", .tags = "T-1..T-12", .order = 2},
             {.uid = "user-marked", .customer = kBoss, .project = "P1", .marker = "M2", .tags = "T-12", .order = 1}});
    // Both rows get M1 as the user's marker, then marked gets M2. Each row thus holds both
    // markers, in opposite columns. The usn of 7 and the cleared flag make the marks set by the
    // calls visible.
    file.exec(QStringLiteral("UPDATE Tasks SET userMarkerUid = 'M1', usn = 7, needSendObject = 0"));
    file.exec(QStringLiteral("UPDATE Tasks SET userMarkerUid = 'M2' WHERE uid = 'marked'"));

    EXPECT_TRUE(vel::test::waitFor(service().removeMarkerFromTasks(QStringLiteral("none"), kMe)).isEmpty());
    const auto unmarked = vel::test::waitFor(service().removeMarkerFromTasks(QStringLiteral("M1"), kMe));
    ASSERT_EQ(uidsOf(unmarked), QStringList{"marked"});
    // M1 has the order 5, so the task answered must have lost the marker's order along with its
    // uid.
    EXPECT_EQ(unmarked.front().markerOrder, 0);
    // Both marker columns of the task are emptied, although its userMarkerUid held M2 and not the
    // marker being removed.
    EXPECT_EQ(file.scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM Tasks WHERE markerUid = '' AND userMarkerUid = '' AND usn = 0 "
                      "AND needSendObject = 1")),
              1);
    // The other task has M1 in userMarkerUid, not in markerUid, and belongs to kBoss. It is
    // neither answered nor changed.
    EXPECT_EQ(file.scalar(
                      QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE uid = 'user-marked' AND userMarkerUid = 'M1'")),
              1);

    // Tag lists match whole uids: "T-1" is not part of "T-12"; nothing is written.
    const auto untagged = vel::test::waitFor(service().removeTagFromTasks(QStringLiteral("T-1"), kMe));
    ASSERT_EQ(uidsOf(untagged), QStringList{"marked"});
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE tagUidsStr = 'T-1..T-12'")), 1);

    const auto detached = vel::test::waitFor(service().removeProjectFromTasks(QStringLiteral("P1"), kMe));
    // Tasks of both owners are detached, and they are answered by their order, 1 before 2, not in
    // the order of insertion.
    EXPECT_EQ(uidsOf(detached), (QStringList{"user-marked", "marked"}));
    EXPECT_TRUE(detached.front().projectUid.isEmpty());
    EXPECT_EQ(file.scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM Tasks WHERE projectUid = '' AND projectUidUsn = 1 AND usn = 0 "
                      "AND needSendObject = 1")),
              2);
}

TEST_F(TaskService, ReReadGivenTasksDropsDeletedOnes) {
    file.insert({{.uid = "x", .order = 2}, {.uid = "y", .customer = kBoss, .order = 1}});
    TaskElement x, y, gone;
    x.uid = "x";
    y.uid = "y";
    gone.uid = "gone";
    // With nothing to read again, the list handed in last comes back as the user's own tasks.
    const TaskListResult none = vel::test::waitFor(service().loadAndUpdateTasks({}, {y}, {x}, kMe));
    EXPECT_EQ(uidsOf(none.mine), QStringList{"x"});
    // The answer follows the stored orders, y with 1 before x with 2, not the order asked, and the
    // task without a row is left out without a failure.
    const TaskListResult fresh = vel::test::waitFor(service().loadAndUpdateTasks({x, gone, y}, {}, {}, kMe));
    EXPECT_EQ(uidsOf(fresh.flat), (QStringList{"y", "x"}));
    EXPECT_EQ(uidsOf(fresh.mine), QStringList{"x"});
    EXPECT_EQ(uidsOf(fresh.others), QStringList{"y"});
}

// Tasks read again come back as trees, as a list loaded anew: a sub-task under its parent
// whoever owns it, by order at every level, a task whose parent was not asked for at the top, and
// tasks whose parents lead round in a loop kept, the first of them at the top.
TEST_F(TaskService, ReReadGivenTasksComeBackAsTrees) {
    file.insert({{.uid = "x", .order = 2},
                 {.uid = "x2", .parent = "x", .order = 5},
                 {.uid = "x1", .parent = "x", .customer = kBoss, .order = 4},
                 {.uid = "x1a", .parent = "x1", .order = 6},
                 {.uid = "orphan", .parent = "not-asked", .customer = kBoss, .order = 1},
                 {.uid = "l1", .parent = "l2", .order = 7},
                 {.uid = "l2", .parent = "l1", .order = 8}});
    const TaskListResult fresh =
            vel::test::waitFor(service().rereadTasks({"x2", "x1a", "l2", "x", "x1", "l1", "orphan"}, kMe));
    // The flat list goes by order alone, 1, 2, 4, 5, 6, 7, 8, without regard to the trees.
    EXPECT_EQ(uidsOf(fresh.flat), (QStringList{"orphan", "x", "x1", "x2", "x1a", "l1", "l2"}));
    // l1 and l2 name each other as parent. l1 has the lower order, 7 against 8, so it becomes the
    // root, although l2 was asked for first.
    ASSERT_EQ(uidsOf(fresh.mine), (QStringList{"x", "l1"}));
    // The tree's owner is taken from its root: x1 belongs to kBoss too, but stays under x in the
    // user's own trees.
    EXPECT_EQ(uidsOf(fresh.others), QStringList{"orphan"});
    const TaskElement &x = fresh.mine.front();
    ASSERT_EQ(uidsOf(x.subElements), (QStringList{"x1", "x2"}));
    EXPECT_EQ(uidsOf(x.subElements.front().subElements), QStringList{"x1a"});
    EXPECT_EQ(uidsOf(fresh.mine.back().subElements), QStringList{"l2"});
    // The loop is cut at l1, so l1 must not come up a second time under l2.
    EXPECT_TRUE(fresh.mine.back().subElements.front().subElements.isEmpty());
}

// Lists asked at one moment share a read only where they ask the same: each answer equals the
// list read on its own.
TEST_F(TaskService, ListsAskedAtOnceAnswerEachTheirOwnRequest) {
    file.insert({{.uid = "d6", .begin = "06.03.2024 09:00:00", .end = "06.03.2024 10:00:00"},
                 {.uid = "d7", .begin = "07.03.2024 09:00:00", .end = "07.03.2024 10:00:00"},
                 {.uid = "done6", .begin = "06.03.2024 11:00:00", .end = "06.03.2024 12:00:00", .canShow = 0},
                 {.uid = "given6",
                  .customer = kBoss,
                  .performer = kJan,
                  .begin = "06.03.2024 13:00:00",
                  .end = "06.03.2024 14:00:00"}});
    auto request = [](int day, bool hide, QStringList people) {
        LoadTasksRequest r;
        r.argument = TaskArgument(TaskType::date, QDateTime(QDate(2024, 3, day), QTime(0, 0), Qt::LocalTime),
                                  std::move(people));
        r.login = kMe;
        r.hideCompleted = hide;
        r.needRepeatTasks = true;
        return r;
    };
    // The first two requests are equal. Each of the others differs from them in one thing: the
    // day, the hiding of completed tasks, or the people.
    const std::vector<LoadTasksRequest> asked{request(6, true, {}), request(6, true, {}), request(7, true, {}),
                                              request(6, false, {}), request(6, true, {kJan})};
    std::vector<QCoro::Task<TaskListResult>> loads;
    // All loads are started before the first is waited for, which is what lets them meet. Waiting
    // inside this loop would load the lists one after another.
    for (const LoadTasksRequest &r : asked) loads.push_back(service().loadTasks(r));
    std::vector<TaskListResult> together;
    for (auto &load : loads) together.push_back(vel::test::waitFor(std::move(load)));
    for (size_t i = 0; i < asked.size(); ++i) {
        const TaskListResult alone = vel::test::waitFor(service().loadTasks(asked[i]));
        EXPECT_EQ(uidsOf(together[i].flat), uidsOf(alone.flat)) << i;
    }
    // Shows that the day and the flag really change the list. If they did not, an answer handed to
    // the wrong request would go unnoticed above.
    EXPECT_NE(uidsOf(together[0].flat), uidsOf(together[2].flat));
    EXPECT_NE(uidsOf(together[0].flat), uidsOf(together[3].flat));
}

TEST_F(TaskService, WorkerLoadsTenThousandTasksWhileTheMainLoopTicks) {
    // One transaction for all the rows, so there is one commit instead of 10000.
    file.db.database().transaction([&] {
        for (int i = 0; i < 10000; ++i) {
            // The row holds bare pointers, so the uid and the parent are kept in named variables
            // that live until the insert has returned.
            const QByteArray uid = "w" + QByteArray::number(i);
            // Makes families of four: w5, w6 and w7 are under w4, while w4 itself gets an empty
            // parent.
            const QByteArray parent = i % 4 ? "w" + QByteArray::number(i - i % 4) : QByteArray();
            file.insert({{.uid = uid.constData(),
                          .parent = parent.constData(),
                          .status = i % 3 ? 0 : 4,
                          .order = double(i)}});
        }
    });
    LoadTasksRequest request;
    request.useWorker = true;
    request.argument = TaskArgument(TaskType::progress);
    request.login = kMe;
    // The load runs on the worker: the main loop handles an event posted after the call while
    // the list is being built. (How long the loop may wait is measured by bench/task_list_bench.)
    bool ticked = false;
    auto load = service().loadTasks(request);
    QTimer::singleShot(0, [&] { ticked = true; });
    const TaskListResult result = vel::test::waitFor(std::move(load), 60000);
    EXPECT_TRUE(ticked);
    // Every third task, 3334 of the 10000, has status 4. A list this long shows that the load had
    // real work to do while the timer fired.
    EXPECT_GT(result.flat.size(), 3000);
    // The same list computed on the main thread.
    request.useWorker = false;
    EXPECT_EQ(vel::test::waitFor(service().loadTasks(request)), result);
}

TEST_F(TaskService, ASortIsAnsweredOnceRecordedAndLaterListsShowItsOrder) {
    QStringList sorted;
    file.db.database().transaction([&] {
        for (int i = 0; i < 3000; ++i) {
            const QByteArray uid = "s" + QByteArray::number(i);
            file.insert({{.uid = uid.constData(), .status = 4, .order = double(i)}});
            // Prepending gives s2999 down to s0, the exact reverse of the stored orders, so a list
            // read with the old orders cannot pass.
            sorted.prepend(QString::fromLatin1(uid));
        }
    });
    LoadTasksRequest request;
    request.useWorker = true;
    request.argument = TaskArgument(TaskType::progress);
    request.login = kMe;
    // A list read on a worker's connection the moment the sort is answered, while its rows are
    // still being rewritten, shows the sorted order.
    auto sortThenLoad = [&]() -> QCoro::Task<TaskListResult> {
        // The coroutine reaches its captures through the lambda object, so that object must
        // outlive it. It does, being a named local of the test.
        auto sorting = service().recalculateTasksOrderByUids(JsonTextArray(sorted));
        const int stored = co_await std::move(sorting);
        EXPECT_EQ(stored, 0);
        // Asked for right after the sort's answer, with no wait for the queued jobs between the
        // two. Such a wait would let the rows be finished first and leave nothing to test.
        auto loading = service().loadTasks(request);
        co_return co_await std::move(loading);
    };
    const TaskListResult result = vel::test::waitFor(sortThenLoad(), 60000);
    QStringList shown;
    for (const TaskElement &e : result.flat) shown << e.uid;
    EXPECT_EQ(shown, sorted);
    // The list was answered with the rows already written, so the record is gone without a further
    // wait.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Sorted_positions")), 0);
}

TEST_F(TaskService, WorkerFailureReachesTheCallerWithItsMessage) {
    file.insert({{.uid = "bad", .focused = true}});
    // A damaged file: the worker's reader finds no table of markers to join.
    file.exec(QStringLiteral("DROP TABLE Markers"));
    LoadTasksRequest request;
    request.useWorker = true;
    request.argument = TaskArgument(TaskType::inFocus);
    request.login = kMe;
    try {
        vel::test::waitFor(service().loadTasks(request));
        // Reached only when the load answers instead of throwing.
        FAIL() << "the load should fail";
    } catch (const DatabaseError &e) {
        // The error crosses from the worker to the waiting caller with its type and text: the name
        // of the missing table must still be in the message.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Markers"))) << e.message().toStdString();
    }
}

TEST_F(TaskService, TreeRefreshOfOneTask) {
    file.insert({{.uid = "root"},
                 {.uid = "sub", .parent = "root"},
                 {.uid = "leaf", .parent = "sub"},
                 {.uid = "closed", .status = 1}});
    const TaskListResult sub =
            vel::test::waitFor(service().loadTaskTreeForRefresh(QStringLiteral("sub"), kMe, std::nullopt, false));
    // The task asked for is the top of its own tree. Its parent, root, is neither added nor a
    // reason to leave it out.
    ASSERT_EQ(uidsOf(sub.mine), QStringList{"sub"});
    EXPECT_EQ(uidsOf(sub.mine.front().subElements), QStringList{"leaf"});
    // A completed task and one without a row are answered alike, by an empty result and not by an
    // error.
    EXPECT_TRUE(vel::test::waitFor(service().loadTaskTreeForRefresh(QStringLiteral("closed"), kMe, std::nullopt, false))
                        .isEmpty());
    EXPECT_TRUE(vel::test::waitFor(service().loadTaskTreeForRefresh(QStringLiteral("gone"), kMe, std::nullopt, false))
                        .isEmpty());

    // Several trees in one read (on a worker): the same answers, in the order asked.
    const QList<TaskListResult> trees = vel::test::waitFor(service().loadTaskTreesForRefresh(
            {QStringLiteral("gone"), QStringLiteral("sub"), QStringLiteral("closed")}, kMe, std::nullopt, false));
    // There is one result for each uid asked, empty ones included, so a caller can match results
    // to uids by index.
    ASSERT_EQ(trees.size(), 3);
    EXPECT_TRUE(trees[0].isEmpty());
    EXPECT_EQ(trees[1], sub);
    EXPECT_TRUE(trees[2].isEmpty());
}

TEST_F(TaskService, MainPageCounters) {
    // Over an empty table the statement gives no row at all rather than a row of zeros, so its
    // first row may be taken only when there are tasks.
    const SqlQuery empty = MainTasksServiceImpl::buildPriorityCountsQuery(1, kMe, taskListNow());
    EXPECT_TRUE(file.db.database().query(empty.sql, empty.params).empty());
    file.exec(QStringLiteral("INSERT INTO Markers (uid, name) VALUES ('default', 'none')"));
    file.insert({
            {.uid = "focus-note", .status = 3, .read = false, .focused = true},
            {.uid = "inbox", .marker = "default"},
            {.uid = "inbox-sub", .parent = "inbox"},
            {.uid = "shared-unread",
             .customer = kBoss,
             .performer = kJan,
             .emails = "jan@x.ru..me@x.ru",
             .read = false},
            {.uid = "shared-part", .customer = kBoss, .performer = kJan, .emails = "xme@x.ru", .read = false},
            {.uid = "own-also-listed", .emails = "me@x.ru", .read = false},
            {.uid = "review", .status = 5, .performer = kBoss},
            {.uid = "review-mine", .status = 5},
            {.uid = "hidden", .status = 4, .canShow = 0},
            {.uid = "late", .begin = "01.03.2024 09:00:00", .end = "01.03.2024 10:00:00"},
    });
    const SqlQuery q = MainTasksServiceImpl::buildPriorityCountsQuery(1, kMe, taskListNow());
    const DbRow r = file.db.database().query(q.sql, q.params).front();
    // A column that is missing or holds no number reads as -1, which no count can be, so a
    // misspelt name fails instead of passing for 0.
    auto n = [&](const char *c) { return r.value(QLatin1String(c)).intOr(-1); };
    // The one task in focus has status 3 and is counted as a note: it is left out of this total
    // but not out of the unread figure below.
    EXPECT_EQ(n("inFocusTotal"), 0);
    EXPECT_EQ(n("inFocusUnread"), 1);
    EXPECT_EQ(n("inFocusTotalNotes"), 1);
    EXPECT_EQ(n("unassembledTasks"), 3); // inbox, own-also-listed, review-mine; not the sub-task
    EXPECT_EQ(n("sharedToMeTotal"), 1);  // the whole address only
    EXPECT_EQ(n("sharedToMeUnread"), 1);
    // review has another performer and counts. review-mine has the same status, 5, but is
    // performed by the user, and falls under the unassembled tasks instead.
    EXPECT_EQ(n("readyToReviewTotal"), 1);
    EXPECT_EQ(n("inWorkTotal"), 0); // hidden by canShowTask 0
    EXPECT_EQ(n("overdueTotal"), 1);
    EXPECT_EQ(n("unreadTotal"), 3);
    EXPECT_EQ(n("unreadNotes"), 1);
    const SqlQuery all = MainTasksServiceImpl::buildPriorityCountsQuery(0, kMe, taskListNow());
    // With 0 as the first argument the task hidden by canShowTask is counted as well.
    EXPECT_EQ(file.db.database().query(all.sql, all.params).front().value("inWorkTotal").intOr(), 1);
}

// The service counts the main page's figures in one read of the rows, weighed in C++: on rows
// that mix every value the conditions look at (NULLs, numbers and text where the other is
// expected, known and unknown markers and projects, letters of the address in another case),
// each figure equals the counting statement's.
TEST_F(TaskService, MainPageCountersOfOneReadEqualTheStatement) {
    // No rows give no figures rather than zeros, just as the statement gives no row.
    EXPECT_FALSE(countPriorities(file.db.database(), 1, kMe, taskListNow()).has_value());
    // A marker and, below, a project with an empty uid make a join on an empty markerUid or
    // projectUid find a row. The count in C++ has to give the same result as the statement there,
    // too.
    file.exec(QStringLiteral("INSERT INTO Markers (uid, name) VALUES ('default', 'none'), ('m1', 'red'), ('', 'e')"));
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('p1', 'Garden'), ('', 'empty')"));
    const qint64 today = wallClockMillis(QDateTime(taskListNow().date(), QTime(0, 0), Qt::UTC));
    const DbValue null;
    const std::vector<std::vector<DbValue>> choices{
            {null, 0, 1, 3, 4, 5, 6, 7, 8, 4.0, 3.5, QStringLiteral("x")},                           // status
            {null, 0, 1, QStringLiteral("no")},                                                      // isReaded
            {null, 0, 1, 2},                                                                         // canShowTask
            {null, 0, 1},                                                                            // isFocused
            {null, kMe, QStringLiteral("jan@x.ru"), QStringLiteral("ME@x.ru")},                      // performerEmail
            {null, kMe, QStringLiteral("boss@x.ru")},                                                // customerEmail
            {null, QStringLiteral("jan@x.ru..ME@X.RU"), QStringLiteral("xme@x.ru"), kMe, QString()}, // emails
            {null, QStringLiteral("01.01.1900 00:00:00"), QStringLiteral("01.03.2024 09:00:00")},    // termBegin
            {null, QStringLiteral("01.01.9000 23:59:59"), QStringLiteral("01.03.2024 10:00:00")},    // termEnd
            {null, QStringLiteral("01.01.1900 00:00:00"), QStringLiteral("02.03.2024 09:00:00")}, // customerTermBegin
            {null, today - 1, today, today + 86400000, QStringLiteral("soon")},                   // intTermEnd
            {null, today - 1, today + 1},                                                         // intCustomerTermEnd
            {null, QString(), QStringLiteral("default"), QStringLiteral("m1"), QStringLiteral("ghost")}, // markerUid
            {null, QString(), QStringLiteral("p1"), QStringLiteral("ghost")},                            // projectUid
            {null, QString(), QStringLiteral("t1")},                                                     // tagUidsStr
            {null, QString(), QStringLiteral("parent")},                                                 // parentUid
    };
    // The values are bound by place: after the uid, choices[c] goes to the column listed at c. A
    // column added or moved here needs the same change in choices and in the indexes used in the
    // loop below.
    const QString insert = QStringLiteral(
            "INSERT INTO Tasks (uid, status, isReaded, canShowTask, isFocused, performerEmail, customerEmail, emails, "
            "termBegin, termEnd, customerTermBegin, intTermEnd, intCustomerTermEnd, markerUid, projectUid, "
            "tagUidsStr, parentUid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Rows picked by a fixed generator, plus rows shaped to meet the inbox and the overdue rules.
    quint32 seed = 7;
    // The arithmetic wraps at 32 bits, which is well defined for unsigned numbers, so the same
    // rows come up in every run.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    file.exec(QStringLiteral("BEGIN"));
    for (int row = 0; row < 6000; ++row) {
        sqlite::DbParams params{QStringLiteral("r%1").arg(row)};
        for (size_t c = 0; c < choices.size(); ++c) {
            const auto &values = choices[c];
            // The low bits of such a generator repeat after few steps, the lowest simply
            // alternating, so they are dropped. A number is drawn even if the next lines replace
            // the pick, which keeps the sequence for the other columns unchanged.
            size_t pick = (next() >> 8) % values.size();
            if (row % 3 == 0 && (c == 4 || c == 5)) pick = 1;                                // mine to myself
            // Row 10 gets NULL for the term, marker, project, tags and parent; row 5 gets the
            // dates of 1900 and 9000 and empty strings. Both ways of storing nothing are thus met,
            // and rows 15 and 30 combine them with the rule above. Chance alone would rarely make
            // all six columns empty at once.
            if (row % 5 == 0 && (c == 7 || c == 8 || c >= 12)) pick = row % 10 == 0 ? 0 : 1; // no term, no label
            params.push_back(values[pick]);
        }
        file.exec(insert, params);
    }
    file.exec(QStringLiteral("COMMIT"));
    for (const qint64 canShow : {qint64(0), qint64(1)}) {
        const SqlQuery q = MainTasksServiceImpl::buildPriorityCountsQuery(canShow, kMe, taskListNow());
        const DbRow expected = file.db.database().query(q.sql, q.params).front();
        const std::optional<PriorityCounts> counted = countPriorities(file.db.database(), canShow, kMe, taskListNow());
        ASSERT_TRUE(counted.has_value());
        qint64 nonZero = 0;
        for (const auto &[name, member] : PriorityCounts::fields()) {
            // Each figure is found by its column name. A name the statement lacks reads as -1 and
            // cannot equal a count.
            EXPECT_EQ((*counted).*member, expected.value(QLatin1String(name)).intOr(-1))
                    << name << " canShow " << canShow;
            nonZero += (*counted).*member > 0;
        }
        // A figure that is 0 on both sides would prove nothing, so each has to be above 0.
        EXPECT_EQ(nonZero, qint64(PriorityCounts::fields().size())) << "every figure is met by some row";
    }
}

// The unread projects come from one read of the tasks and a walk of their tree: on a forest with
// rings, self-parents, missing parents, tasks handed in for approval and values of other storage
// classes, the walk finds the projects the recursive statement finds.
TEST_F(TaskService, UnreadProjectsOfOneWalkEqualTheStatement) {
    EXPECT_TRUE(unreadProjectUids(file.db.database(), kMe).isEmpty());
    file.exec(QStringLiteral("BEGIN"));
    for (int p = 0; p < 40; ++p)
        file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES (?, 'p')"), {QStringLiteral("p%1").arg(p)});
    const DbValue null;
    const std::vector<DbValue> statuses{0, 1, 3, 4, 5, 7, 8, 4.0, QStringLiteral("4"), null};
    const std::vector<DbValue> people{kMe, QStringLiteral("boss@x.ru"), null};
    quint32 seed = 11;
    // Gives a number from 0 to n - 1, so n must not be 0.
    auto next = [&](quint32 n) { return ((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (int row = 0; row < 3000; ++row) {
        const QString uid = QStringLiteral("t%1").arg(row);
        // Mostly a parent made earlier (a tree), some later (rings), themselves, missing or none.
        DbValue parent;
        switch (next(8)) {
        case 0: parent = QString(); break;
        case 1: parent = uid; break;
        case 2: parent = QStringLiteral("gone%1").arg(row); break;
        // Points one to five rows ahead. A ring closes when that later row leads back to this one.
        // For the last rows, such as t2999, the parent is never inserted and is one more missing
        // one.
        case 3: parent = QStringLiteral("t%1").arg(row + 1 + int(next(5))); break;
        case 4: parent = null; break;
        // Row 0 has no earlier row, and next(0) would divide by zero, so it gets an empty parent.
        default: parent = row ? DbValue(QStringLiteral("t%1").arg(next(quint32(row)))) : DbValue(QString());
        }
        // About three tasks in four have a project, from p0 to p44. Just p0 to p39 were inserted,
        // so some uids name a project without a row.
        const DbValue project = next(4) ? DbValue(QStringLiteral("p%1").arg(next(45))) : DbValue(QString());
        // Most tasks are read. Of the unread ones some hold 0.0 instead of 0, which the walk must
        // also take for unread.
        const DbValue read = next(3) ? DbValue(qint64(1)) : (next(4) ? DbValue(qint64(0)) : DbValue(0.0));
        // The values stand in a braced list, which C++ evaluates from left to right, so the draws
        // for the status and the two people come in a fixed order.
        file.exec(QStringLiteral("INSERT INTO Tasks (uid, parentUid, projectUid, isReaded, status, customerEmail, "
                                 "performerEmail) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {uid, parent, project, read, statuses[next(quint32(statuses.size()))],
                   people[next(quint32(people.size()))], people[next(quint32(people.size()))]});
    }
    file.exec(QStringLiteral("COMMIT"));
    QSet<QString> expected;
    for (const DbRow &r : file.db.database().query(unreadProjectsStatement(), {kMe, kMe}))
        expected.insert(r.value("uid").textOr());
    const QSet<QString> walked = unreadProjectUids(file.db.database(), kMe);
    EXPECT_EQ(walked, expected);
    // Together with the next check this keeps the comparison meaningful: the answer must be
    // neither nearly empty nor simply all 40 projects.
    EXPECT_GT(expected.size(), 5);
    EXPECT_LT(expected.size(), 40) << "some projects hold only hidden or read tasks";
}

TEST_F(TaskService, SearchesAnswerWhetherAnythingMatches) {
    SearchServiceImpl search(file.db);
    file.insert({{.uid = "t1", .name = "Купить хлеб"}, {.uid = "t2", .name = "done_task", .status = 1}});
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name, name_lc) VALUES ('P', '100% Garden', '100% garden')"));
    // The stored name is in small letters and the search in capitals. SQLite's own LIKE ignores
    // case for ASCII letters only, so Cyrillic needs folding of its own.
    EXPECT_TRUE(vel::test::waitFor(search.searchTasks(true, QStringLiteral("ХЛЕБ"), kMe)));
    // With true as the first argument the completed task is not looked at; the next line finds it
    // with false.
    EXPECT_FALSE(vel::test::waitFor(search.searchTasks(true, QStringLiteral("done_"), kMe)));
    EXPECT_TRUE(vel::test::waitFor(search.searchTasks(false, QStringLiteral("done_"), kMe)));
    // Taken as a wildcard, the percent sign would match done_task. It must be searched for as a
    // plain character.
    EXPECT_FALSE(vel::test::waitFor(search.searchTasks(false, QStringLiteral("done%k"), kMe)));
    EXPECT_TRUE(vel::test::waitFor(search.searchProjects(QStringLiteral("0% g"))));
    // An underscore taken as a wildcard would match the 100 in the project's name.
    EXPECT_FALSE(vel::test::waitFor(search.searchProjects(QStringLiteral("1_0"))));
    // No markers were inserted, and a search in the empty table answers false.
    EXPECT_FALSE(vel::test::waitFor(search.searchMarkers(QStringLiteral("x"))));
}

} // namespace
