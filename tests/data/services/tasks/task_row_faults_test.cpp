// Lists that meet rows they cannot fully read, or rows whose parents form a loop: the rest of the
// list is shown, and so are those rows.

#include "task_db_fixture.h"

#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_list_query.h"

using namespace vel;
using namespace vel::test;

namespace task_row_faults_test {

class RowFaults : public TaskServiceFixture {
protected:
    TaskListResult list(TaskType type, bool worker = false) {
        LoadTasksRequest r;
        r.argument = TaskArgument(type);
        r.login = kMe;
        r.useWorker = worker;
        return vel::test::waitFor(tasks().loadTasks(r));
    }
};

// A row written by hand (or synced) with fields no reader understands: each such field reads as
// its empty value, the row stays in its lists, and every other row is untouched.
TEST_F(RowFaults, AnUnreadableFieldEmptiesOnlyThatField) {
    file.insert({{.uid = "FAULT-NONE",
                  .begin = "05.03.2024 09:00:00",
                  .end = "05.03.2024 10:00:00",
                  .focused = true,
                  .order = 1},
                 {.uid = "FAULT-END",
                  .begin = "05.03.2024 09:00:00",
                  .end = "05.03.2024 10:00:00",
                  .focused = true,
                  .order = 2},
                 {.uid = "FAULT-MANY", .focused = true, .order = 3}});
    file.exec(QStringLiteral("UPDATE Tasks SET termEnd = '', intTermEnd = 'x' WHERE uid = 'FAULT-END'"));
    file.exec(QStringLiteral("UPDATE Tasks SET name = NULL, termBegin = '31.02.2024 09:00:00', status = 'done', "
                             "orderNew = 'first', notifyDetails = '{broken' WHERE uid = 'FAULT-MANY'"));

    const auto badEnd = vel::test::waitFor(tasks().getTask(QStringLiteral("FAULT-END"), kMe));
    ASSERT_TRUE(badEnd.has_value());
    EXPECT_EQ(badEnd->termEnd, emptyTaskEnd());
    EXPECT_EQ(badEnd->termBegin, QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC));
    EXPECT_FALSE(badEnd->isOverdue);
    const auto badMany = vel::test::waitFor(tasks().getTask(QStringLiteral("FAULT-MANY"), kMe));
    ASSERT_TRUE(badMany.has_value());
    EXPECT_EQ(badMany->name, QString());
    EXPECT_EQ(badMany->termBegin, emptyTaskBegin());
    EXPECT_EQ(badMany->status, 0);
    EXPECT_EQ(badMany->orderNew, 0);
    EXPECT_TRUE(badMany->notifyDetails.isEmpty());

    for (bool worker : {false, true}) {
        const TaskListResult focus = list(TaskType::inFocus, worker);
        EXPECT_EQ(sorted(uidsOf(focus.mine)), (QStringList{"FAULT-END", "FAULT-MANY", "FAULT-NONE"})) << worker;
    }
    // Each broken field is logged once with its table, task and column, however often it is read.
    EXPECT_EQ(log->count(QStringLiteral("table=Tasks uid=FAULT-END column=termEnd")), 1);
    EXPECT_EQ(log->count(QStringLiteral("table=Tasks uid=FAULT-END column=intTermEnd")), 1);
    for (const char *column : {"name", "termBegin", "status", "orderNew", "notifyDetails"})
        EXPECT_EQ(log->count(QStringLiteral("table=Tasks uid=FAULT-MANY column=%1").arg(QLatin1String(column))), 1)
                << column;
    EXPECT_EQ(log->count(QStringLiteral("uid=FAULT-NONE ")), 0);
}

// Parent links that come back to where they started: the row that closes the loop is shown as a
// root with the rest of the loop (and what hangs below it) under it.
TEST_F(RowFaults, ARowInAParentLoopIsShownAsARoot) {
    file.insert({{.uid = "LOOP-A", .parent = "LOOP-B", .focused = true, .order = 1},
                 {.uid = "LOOP-B", .parent = "LOOP-A", .focused = true, .order = 2},
                 {.uid = "LOOP-C", .parent = "LOOP-A", .focused = true, .order = 3},
                 {.uid = "LOOP-SELF", .parent = "LOOP-SELF", .focused = true, .order = 4},
                 {.uid = "LOOP-PLAIN", .focused = true, .order = 5}});
    for (bool worker : {false, true}) {
        const TaskListResult focus = list(TaskType::inFocus, worker);
        ASSERT_EQ(uidsOf(focus.mine), (QStringList{"LOOP-B", "LOOP-SELF", "LOOP-PLAIN"})) << worker;
        ASSERT_EQ(uidsOf(focus.mine[0].subElements), QStringList{"LOOP-A"}) << worker;
        EXPECT_EQ(uidsOf(focus.mine[0].subElements[0].subElements), QStringList{"LOOP-C"}) << worker;
        EXPECT_TRUE(focus.mine[1].subElements.isEmpty()) << worker;
        EXPECT_EQ(sorted(uidsOf(focus.flat)), (QStringList{"LOOP-A", "LOOP-B", "LOOP-C", "LOOP-PLAIN", "LOOP-SELF"}))
                << worker;
    }
    // The refresh of one task of the loop shows it with its sub-tree.
    const TaskListResult one =
            vel::test::waitFor(tasks().loadTaskTreeForRefresh(QStringLiteral("LOOP-SELF"), kMe, std::nullopt, false));
    EXPECT_EQ(uidsOf(one.mine), QStringList{"LOOP-SELF"});
    EXPECT_EQ(log->count(QStringLiteral("parent loop broken: uid=LOOP-B ")), 1);
    EXPECT_EQ(log->count(QStringLiteral("parent loop broken: uid=LOOP-SELF ")), 1);
}

} // namespace task_row_faults_test
