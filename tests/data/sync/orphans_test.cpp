// Two computers of one account: while this one is offline it adds a sub-task under a task and
// moves another task into a project, and the other computer deletes that task and that project.
// After both have synced nothing the user made is gone: the sub-task and the moved task are on
// both computers and on the server, and both computers show them.

#include "data/sync/colleague_device.h"
#include "data/sync/sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"
#include "data/services/tasks_service/tasks_service_impl.h"

namespace vel::test {
namespace orphans_test {

const QString kParent = QStringLiteral("0B8C7D1E-9206-4A2B-9C3D-000000000001");
const QString kMoved = QStringLiteral("0B8C7D1E-9206-4A2B-9C3D-000000000002");
const QString kSubTask = QStringLiteral("0B8C7D1E-9206-4A2B-9C3D-000000000003");
const QString kProject = QStringLiteral("0B8C7D1E-9206-4A2B-9C3D-0000000000B1");

class OrphansStayVisible : public SyncStoryTest {
protected:
    static QString cell(SqfliteService &on, const char *column, const QString &uid) {
        return on.database()
                .scalar(QStringLiteral("SELECT ") + QString::fromLatin1(column) +
                                QStringLiteral(" FROM Tasks WHERE uid = ?"),
                        {uid})
                .textOr(QStringLiteral("<none>"));
    }
};

TEST_F(OrphansStayVisible, ASubTaskUnderADeletedTaskAndATaskMovedIntoADeletedProjectAreKeptAndShownOnBoth) {
    for (const QString &uid : {kParent, kMoved})
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(uid, {{"Name", uid == kParent ? "Renovate" : "Call the bank"},
                                                     {"EmailCreator", kLogin},
                                                     {"EmailCustomer", kLogin},
                                                     {"EmailPerformer", kLogin},
                                                     {"TermBegin", "01.01.1900 00:00:00"},
                                                     {"TermEnd", "01.01.9000 23:59:59"},
                                                     {"Categories", ""},
                                                     {"UidMarker", ""},
                                                     {"Focus", "0"},
                                                     {"Status", "0"}}));
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(kProject, {{"Name", "Bank"}, {"EmailCreator", kLogin}, {"Emails", ""}}));
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ColleagueDevice other(env, server, kLogin, kPassword);
    other.fullSync();
    ASSERT_EQ(cell(other.db, "name", kParent), "Renovate");

    // Offline here: a sub-task under "Renovate", and "Call the bank" moved into "Bank".
    reachable = false;
    TasksServiceImpl mine(db, *settings);
    CreateTaskRequest sub;
    sub.login = QString::fromStdString(kLogin);
    sub.uid = kSubTask;
    sub.name = QStringLiteral("Choose the tiles");
    sub.parentUid = kParent;
    sub.termBegin = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    sub.termEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::UTC);
    ASSERT_TRUE(test::waitFor(mine.createTask(sub)));
    db.database().execute(QStringLiteral("UPDATE Tasks SET projectUid = ?, projectUidUsn = projectUidUsn + 1, usn = 0, "
                                         "needSendObject = 1 WHERE uid = ?"),
                          {kProject, kMoved});
    // The other computer deletes the task and the project.
    test::waitFor(other.db.deleteByUidsWithTombstones(QStringLiteral("Tasks"), {kParent}, QStringLiteral("Task_rem")));
    test::waitFor(
            other.db.deleteByUidsWithTombstones(QStringLiteral("Projects"), {kProject}, QStringLiteral("Project_rem")));
    other.fullSync();
    ASSERT_TRUE(server.isDeleted(kLogin, "tasks", kParent.toStdString()));

    reachable = true;
    ASSERT_EQ(runSync(), std::nullopt);
    other.fullSync();
    ASSERT_EQ(runSync(), std::nullopt);

    for (SqfliteService *on : {&db, &other.db}) {
        SCOPED_TRACE(on == &db ? "this computer" : "the other computer");
        EXPECT_EQ(cell(*on, "name", kParent), "<none>") << "the deletion is applied";
        EXPECT_EQ(cell(*on, "name", kSubTask), "Choose the tiles");
        EXPECT_EQ(cell(*on, "canShowTask", kSubTask), "1") << "the sub-task is shown, as a task of its own";
        EXPECT_EQ(cell(*on, "name", kMoved), "Call the bank");
        EXPECT_EQ(cell(*on, "canShowTask", kMoved), "1");
        // Neither has a date, a project or a parent any more: the list of tasks without them
        // shows both, so that no list loses them.
        TasksServiceImpl lists(*on, *settings);
        LoadTasksRequest request;
        request.argument = TaskArgument(TaskType::unassembled);
        request.login = QString::fromStdString(kLogin);
        const TaskListResult shown = test::waitFor(lists.loadTasks(request));
        QStringList uids;
        for (const TaskElement &t : shown.flat) uids << t.uid.toUpper();
        for (const QString &uid : {kSubTask, kMoved})
            EXPECT_TRUE(uids.contains(uid)) << uid.toStdString() << " in " << uids.join(", ").toStdString();
    }
    EXPECT_TRUE(server.record(kLogin, "tasks", kSubTask.toStdString()));
    EXPECT_TRUE(server.record(kLogin, "tasks", kMoved.toStdString()));
}

} // namespace orphans_test
} // namespace vel::test
