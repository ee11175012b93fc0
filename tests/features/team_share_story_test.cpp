// Work given to a colleague, on the loopback sync server with a sync engine on each computer: the
// owner invites Kate and, before she has signed up, gives her the welcome task ("Got it"); Kate
// signs up and accepts; the owner shares a project holding a task and a board with her, and
// writes in the welcome task's discussion. Each reaches Kate's computer (and stays there after a
// restart), and her edit of the task comes back to the owner.

#include "data/sync/colleague_device.h"
#include "data/sync/sync_service_fixture.h"

#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/employees/add_employee_bloc.h"
#include "screens/employees/employee_invitation.h"

namespace vel::test {
namespace team_share_story_test {

template <class T>
std::shared_ptr<T> borrowed(T *p) {
    return std::shared_ptr<T>(p, [](T *) {});
}

const QString kKate = QStringLiteral("kate@example.com");
const QString kWelcome = QStringLiteral("3A1F0C2B-5D6E-4F70-8A9B-0C1D2E3F4A5B");
const QString kProject = QStringLiteral("4B2A1D3C-6E7F-4081-9BAC-1D2E3F4A5B6C");
const QString kProjectTask = QStringLiteral("5C3B2E4D-7F80-4192-ACBD-2E3F4A5B6C7D");
const QString kBoard = QStringLiteral("6D4C3F5E-8091-42A3-BDCE-3F4A5B6C7D8E");
const QString kMessage = QStringLiteral("7E5D4061-91A2-43B4-8EDF-4A5B6C7D8E9F");

class TeamShareStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        EmployeeResponse me;
        me.email = QString::fromStdString(kLogin);
        me.name = QStringLiteral("Owner");
        me.admin = QStringLiteral("1");
        identity.data = me;
        identity.organisation = OrganisationRecord{QString::fromStdString(kLogin), std::nullopt};
        usersPtr = borrowed<UserStorage>(&identity);
        employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, usersPtr));
        tasks = std::make_unique<TasksServiceImpl>(db, *settings);
        projects = std::make_unique<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, usersPtr));
        ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    }
    void TearDown() override {
        projects.reset();
        tasks.reset();
        SyncStoryTest::TearDown();
    }
    void sync() {
        ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
        ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    }
    static QString cell(SqfliteService &on, const QString &sql, const QString &uid) {
        return on.database().scalar(sql, {uid}).textOr(QStringLiteral("<none>"));
    }

    std::shared_ptr<UserStorage> usersPtr;
    std::shared_ptr<EmployeesServiceImpl> employees;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<ProjectsServiceImpl> projects;
};

TEST_F(TeamShareStory, AGivenTaskASharedProjectABoardAndAMessageReachTheColleagueAndHerEditComesBack) {
    // The owner invites Kate; "Got it" gives her the welcome task before she has an account.
    AddEmployeeBloc invitations(nullptr, borrowed<SyncService>(service.get()), employees);
    invitations.add(AddEmployeeSubmitEvent{QStringLiteral("Kate"), kKate});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddEmployeeState>(invitations.state()); }, 20000));
    const TaskElement welcome = vel::employees::employeeWelcomeTask(
            kKate, QString::fromStdString(kLogin), QStringLiteral("Owner"), userUid, QDateTime::currentDateTime());
    CreateTaskRequest given;
    given.login = QString::fromStdString(kLogin);
    given.uid = kWelcome;
    given.name = welcome.name;
    given.description = welcome.description;
    given.termBegin = welcome.termBegin;
    given.termEnd = welcome.termEnd;
    given.performerEmail = kKate;
    ASSERT_TRUE(vel::test::waitFor(tasks->createTask(given)));
    sync();
    ASSERT_TRUE(server.record(kLogin, "tasks", kWelcome.toStdString()));

    // Kate signs up on her own computer and accepts the invitation.
    server.addAccount(kKate.toStdString(), "kate-pass", "Kate");
    auto kate = std::make_unique<ColleagueDevice>(env, server, kKate.toStdString(), "kate-pass");
    kate->fullSync();
    ASSERT_TRUE(waitUntil([&] { return kate->invite.has_value(); }, 5000)) << kate->seen;
    vel::test::waitFor(kate->auth->acceptInvite(kate->invite->uidInvite, true));
    kate->fullSync();
    EXPECT_EQ(cell(kate->db, QStringLiteral("SELECT performerEmail FROM Tasks WHERE uid = ?"), kWelcome), kKate)
            << "the task given before she signed up is waiting for her";

    // The owner shares a project holding a task and a board with her, and writes to her.
    Persons member;
    member.email = kKate;
    member.name = QStringLiteral("Kate");
    ASSERT_TRUE(vel::test::waitFor(projects->addProject(QStringLiteral("#FF8800"), {member}, false, false,
                                                        QStringLiteral("Launch"), {}, kProject)));
    CreateTaskRequest inProject;
    inProject.login = QString::fromStdString(kLogin);
    inProject.uid = kProjectTask;
    inProject.name = QStringLiteral("Print the flyers");
    inProject.projectUid = kProject;
    inProject.termBegin = welcome.termBegin;
    inProject.termEnd = welcome.termEnd;
    ASSERT_TRUE(vel::test::waitFor(tasks->createTask(inProject)));
    Board board;
    board.uid = kBoard;
    board.name = QStringLiteral("Campaign");
    board.creatorEmail = QString::fromStdString(kLogin);
    board.writes = kKate;
    const DbRow boardRow = board.toMap();
    db.database().execute(sql::insertSql(Board::tableName, boardRow, sql::Conflict::None), sql::rowParams(boardRow));
    TaskMessage message;
    message.uid = kMessage;
    message.taskUid = kWelcome;
    message.creatorEmail = QString::fromStdString(kLogin);
    message.message = QStringLiteral("Welcome aboard!");
    message.createdDate = message.modifyDate = QDateTime::currentDateTimeUtc();
    const DbRow messageRow = message.toMap();
    db.database().execute(sql::insertSql(TaskMessage::tableName, messageRow, sql::Conflict::None),
                          sql::rowParams(messageRow));
    sync();

    // Each reaches Kate after her next sync, and stays after her program starts again.
    kate->fullSync();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "after her sync" : "after a restart");
        SqfliteService &hers = kate->db;
        EXPECT_EQ(cell(hers, QStringLiteral("SELECT name FROM Projects WHERE uid = ?"), kProject), "Launch");
        EXPECT_EQ(cell(hers, QStringLiteral("SELECT projectUid FROM Tasks WHERE uid = ?"), kProjectTask), kProject);
        EXPECT_EQ(cell(hers, QStringLiteral("SELECT name FROM Boards WHERE uid = ?"), kBoard), "Campaign");
        EXPECT_EQ(cell(hers, QStringLiteral("SELECT message FROM Task_messages WHERE uid = ?"), kMessage),
                  "Welcome aboard!");
        // Her own lists show the tasks, not only her database.
        TasksServiceImpl hersTasks(hers, *kate->settings);
        for (const QString &uid : {kWelcome, kProjectTask})
            EXPECT_TRUE(vel::test::waitFor(hersTasks.getTaskByUid(uid, kKate)).has_value()) << uid.toStdString();
        if (start == 0) {
            kate.reset();
            kate = std::make_unique<ColleagueDevice>(env, server, kKate.toStdString(), "kate-pass");
            kate->fullSync();
        }
    }

    // Her edit of the task comes back to the owner.
    TaskPropertiesServiceImpl hersProps(kate->db);
    vel::test::waitFor(hersProps.updateTaskName(true, kWelcome, QStringLiteral("Read the guide today")));
    kate->fullSync();
    sync();
    EXPECT_EQ(cell(db, QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), kWelcome), "Read the guide today");
    kate.reset();
    auto closing = invitations.close();
    vel::test::waitFor(std::move(closing));
}

} // namespace team_share_story_test
} // namespace vel::test
