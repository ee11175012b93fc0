// The services' own reads (a task, its discussion, the lists by project, a refreshed row, the
// order of a new project or board) wait for the writes queued before them: none of them answers
// from the state a queued write is about to change, nor from inside another job.

#include "task_db_fixture.h"

#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "support/fake_user_storage.h"
#include "support/gate.h"

#include <functional>

namespace vel::test {
namespace read_order_in_services_test {

// References to the objects the fixture owns, gathered so that the plain functions in the table
// below can reach them. They own nothing, so the fixture and this struct must outlive a reader
// that is still suspended.
struct Services {
    TasksServiceImpl &tasks;
    TaskPropertiesServiceImpl &properties;
    ProjectsServiceImpl &projects;
    BoardsServiceImpl &boards;
    TaskDb &file;
};

// One row of the parameter table. The name becomes the suffix of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct Case {
    const char *name;
    // The write that waits in the queue.
    std::function<void(sqlite::Connection &)> write;
    // The service's read (or a write that reads first), answering what it saw as text.
    std::function<QCoro::Task<QString>(Services &)> read;
    // Must differ from what the seeded file would answer, or the row could not tell an early read
    // from a late one: "W1" against the seeded "W0", "1" message against none.
    QString expected;
};

// Counts the discussion of T1: the seed has no message, so "1" can come from the queued insert
// alone.
QCoro::Task<QString> messagesSeen(Services &s) {
    auto reading = s.properties.getMessages(0, 1, QStringLiteral("T1"));
    const QList<MessageElement> messages = co_await std::move(reading);
    co_return QString::number(messages.size());
}

QCoro::Task<QString> taskSeen(Services &s) {
    auto reading = s.properties.getTask(QStringLiteral("T1"), kMe);
    const std::optional<TaskElement> task = co_await std::move(reading);
    co_return task ? task->name : QStringLiteral("none");
}

QCoro::Task<QString> projectListSeen(Services &s) {
    auto reading = s.tasks.getTasksByProject(QStringLiteral("P1"), kMe);
    const QList<TaskElement> tasks = co_await std::move(reading);
    co_return QString::number(tasks.size());
}

// The element handed in carries a uid and an empty name, so a name in the answer has to come from
// the stored row.
QCoro::Task<QString> refreshedSeen(Services &s) {
    TaskElement e;
    e.uid = QStringLiteral("T1");
    auto reading = s.tasks.loadAndUpdateTasks({e}, {}, {}, kMe);
    const TaskListResult result = co_await std::move(reading);
    co_return result.flat.isEmpty() ? QStringLiteral("none") : result.flat.front().name;
}

// T1 has no sub-task in the seed; "yes" needs the queued T2 to be found below it.
QCoro::Task<QString> editableBelowSeen(Services &s) {
    auto reading = s.properties.hasEditableDateDescendants({QStringLiteral("T1")}, kMe);
    co_return (co_await std::move(reading)) ? QStringLiteral("yes") : QStringLiteral("no");
}

// A write that reads first: the service picks the order itself and the test reads it back by the
// uid it passed in. With P0 queued at 5, the new project is expected at 4, one below it.
QCoro::Task<QString> newProjectOrder(Services &s) {
    auto adding = s.projects.addProject(QString(), {}, false, false, QStringLiteral("New"), QString(),
                                        QStringLiteral("P-NEW"));
    co_await std::move(adding);
    co_return QString::number(s.file.scalar(QStringLiteral("SELECT orderInt FROM Projects WHERE uid = 'P-NEW'")));
}

// Here the service makes the uid, so the stored row is looked up by the answer; "none" stands for
// a board that was not added.
QCoro::Task<QString> newBoardOrder(Services &s) {
    auto adding = s.boards.addBoard({}, {}, {}, QStringLiteral("New"), QString(), false, std::nullopt, std::nullopt, 0);
    const std::optional<QString> uid = co_await std::move(adding);
    if (!uid) co_return QStringLiteral("none");
    co_return QString::number(s.file.db.database()
                                      .scalar(QStringLiteral("SELECT favoriteOrder FROM Boards WHERE uid = ?"), {*uid})
                                      .intOr());
}

const Case kCases[] = {
        {"Discussion",
         [](sqlite::Connection &c) {
             c.execute(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, "
                                      "modifyDate, usn) VALUES ('M1', 'T1', ?, 'hi', '02.03.2024 10:00:00', "
                                      "'02.03.2024 10:00:00', 0)"),
                       {kMe});
         },
         messagesSeen, QStringLiteral("1")},
        {"Task", [](sqlite::Connection &c) { c.exec(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = 'T1'")); },
         taskSeen, QStringLiteral("W1")},
        {"ProjectList",
         [](sqlite::Connection &c) { c.exec(QStringLiteral("UPDATE Tasks SET projectUid = 'P1' WHERE uid = 'T1'")); },
         projectListSeen, QStringLiteral("1")},
        {"RefreshedRow",
         [](sqlite::Connection &c) { c.exec(QStringLiteral("UPDATE Tasks SET name = 'W1' WHERE uid = 'T1'")); },
         refreshedSeen, QStringLiteral("W1")},
        {"EditableSubtask",
         [](sqlite::Connection &c) {
             // The statement and its parameters are both made from this one row, so that columns
             // and values match. T2 is stored with T1 as its parent.
             const DbRow row = taskOf(TaskRow{"T2", "T1"}).toMap();
             c.execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
         },
         editableBelowSeen, QStringLiteral("yes")},
        {"NewProjectOrder",
         [](sqlite::Connection &c) {
             // The 5 is what the expected 4 is counted from; a project placed before this row
             // exists would not take it into account.
             c.exec(QStringLiteral("INSERT INTO Projects (uid, name, orderInt, usn) VALUES ('P0', 'Old', 5, 1)"));
         },
         newProjectOrder, QStringLiteral("4")},
        {"NewBoardOrder",
         [](sqlite::Connection &c) {
             c.exec(QStringLiteral("INSERT INTO Boards (uid, name, orderNew, usn) VALUES ('B0', 'Old', 5, 1)"));
         },
         newBoardOrder, QStringLiteral("4")},
};

class ReadAfterQueuedWriteInServices : public TaskServiceFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        TaskServiceFixture::SetUp();
        // A fatal failure in SetUp makes the test body be skipped, so the order is not judged when
        // there is no database thread.
        ASSERT_TRUE(file.db.queue().thread()) << "the reads under test run on the database thread";
        // A task of mine that someone else created, without a discussion, a project or subtasks.
        file.insert({TaskRow{.uid = "T1", .name = "W0", .customer = kBoss}});
        users->signIn(kMe);
    }
    // Has to stay above the two services that take it: members are initialised in the order they
    // are declared.
    std::shared_ptr<FakeUserStorage> users = std::make_shared<FakeUserStorage>();
    TaskPropertiesServiceImpl properties{file.db, [] { return kMe; }};
    ProjectsServiceImpl projects{file.db, std::make_shared<ProjectHelper>(file.db, nullptr, users)};
    BoardsServiceImpl boards{std::make_shared<BoardsHelper>(users, file.db), file.db};
};

// Holds the queue with one job, puts the write behind it, starts the read last, and then checks
// both that the read waited and that it saw the write.
TEST_P(ReadAfterQueuedWriteInServices, SeesTheWrite) {
    const Case &c = GetParam();
    Services s{tasks(), properties, projects, boards, file};
    // A job that holds the queue (it waits for a reply, say) and the write behind it.
    Gate gate;
    // The job holds copies of the gate, and opening the local one must release it, so the copies
    // share one state.
    auto ahead = file.db.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> { co_await Gate(gate); });
    auto write = file.db.queue().addOffLoop(c.write);
    bool done = false;
    QString seen;
    // The closure is kept in a named variable because a suspended coroutine lambda reaches its
    // captures through the closure object; a temporary would be gone by the time it resumes.
    auto reader = [&]() -> QCoro::Task<> {
        auto r = c.read(s);
        seen = co_await std::move(r);
        done = true;
    };
    auto reading = reader();
    // Gives a read that does not queue the chance to finish while the gate is still shut. Without
    // this pause the check below would prove little.
    pump(20);
    EXPECT_FALSE(done) << "the read waits for the jobs queued before it";
    // Must come before the waits: the first job cannot end while the gate is shut, and the write
    // and the read stand behind it.
    gate.open();
    test::waitFor(std::move(ahead));
    test::waitFor(std::move(write));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(ReadAfterQueuedWriteInServices, ReadAfterQueuedWriteInServices, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace read_order_in_services_test
} // namespace vel::test
