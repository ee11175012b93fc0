// A write of several steps that the first account started and that a sign-out overtakes leaves
// nothing behind: after the next account signs in and syncs, neither its database nor its server
// holds anything of the first account.

#include "data/sync/sync_service_fixture.h"

#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/training_service/training_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "core/utils/constants/constants.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/kanban/task_to_card_cubit.h"
#include "domain/models/elements/task_element.h"

namespace vel::test {
namespace sign_out_fence_test {

const QString kTask = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString kSecret = QStringLiteral("private note of the old account");
const std::string kNext = "next@example.com";

const QString kBoard = QStringLiteral("B0A20000-0000-4000-8000-000000000001");
const QString kColumn = QStringLiteral("5A000000-0000-4000-8000-000000000001");

template <class T>
std::shared_ptr<T> borrowed(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

class NoReminders final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

class SignOutFence : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        tasks = std::make_unique<TasksServiceImpl>(db, *settings);
        properties =
                std::make_unique<TaskPropertiesServiceImpl>(db, [this] { return identity.login.value_or(QString()); });
        boards = std::make_unique<BoardsServiceImpl>(
                std::make_shared<BoardsHelper>(borrowed<UserStorage>(identity), db), db);
        cards = std::make_unique<CardPropertiesServiceImpl>(db);
        kanban = std::make_unique<KanbanServiceImpl>(db, std::make_shared<KanbanHelper>(db),
                                                     borrowed<UserStorage>(identity));
        nextSession = QString::fromStdString(server.addAccount(kNext, "next-password", "Next"));
    }

    CreateTaskRequest request(const QString &uid) const {
        CreateTaskRequest r;
        r.login = QString::fromStdString(kLogin);
        r.uid = uid;
        r.name = kSecret;
        r.termBegin = minEmptyTaskDate();
        r.termEnd = maxEmptyTaskDate();
        return r;
    }

    // The sign-out's clearing and the next account's binding, queued now; then the next account
    // is the signed-in one.
    void signOutAndInQueued(std::vector<std::function<QCoro::Task<>()>> &pending) {
        pending.push_back([this]() -> QCoro::Task<> {
            auto clear = db.clearDB();
            co_await std::move(clear);
        });
        pending.push_back([this]() -> QCoro::Task<> {
            auto bind = db.bindSyncSession(QString::fromStdString(kNext));
            co_await std::move(bind);
        });
    }
    void becomeNext() {
        identity.login = QString::fromStdString(kNext);
        identity.session = nextSession;
        identity.uid = QString::fromStdString(server.userUid(kNext));
        sessionId = nextSession;
        userUid = *identity.uid;
        session = TaskSyncSession::captureSync(db.database(), QString::fromStdString(kNext));
        ASSERT_TRUE(session);
    }
    // Nothing of the first account here or on the next account's server after a full sync.
    void expectNothingOfTheFirstAccount() {
        fullSession();
        for (const char *table :
             {"Tasks", "Boards", "Stages", "Cards", "Card_messages", "Card_files", "Task_files", "Files"})
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)), 0) << table;
        for (const char *section : {"tasks", "boards", "cards", "task_files"})
            EXPECT_EQ(server.count(kNext, section), 0u) << section;
        for (const auto &r : server.requestsFor("PutAll"))
            EXPECT_EQ(r.body.find(kSecret.toStdString()), std::string::npos) << "nothing of it was sent";
    }

    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<BoardsServiceImpl> boards;
    std::unique_ptr<CardPropertiesServiceImpl> cards;
    std::unique_ptr<KanbanServiceImpl> kanban;
    NoReminders reminders;
    QString nextSession;
};

// Starts the write, queues the sign-out and the next sign-in behind its first step, and waits
// for all of them (a refused write may fail or answer false).
template <class Start>
void raceWithSignOut(SignOutFence &t, Start start, std::vector<std::function<QCoro::Task<>()>> &signOut) {
    bool writeDone = false;
    auto write = [&]() -> QCoro::Task<> {
        try {
            auto w = start();
            co_await std::move(w);
        } catch (const std::exception &) {}
        writeDone = true;
    };
    auto running = write();
    std::vector<QCoro::Task<>> rest;
    for (auto &step : signOut) rest.push_back(step());
    for (auto &r : rest) test::waitFor(std::move(r));
    test::waitUntil([&] { return writeDone; }, 10000);
    ASSERT_TRUE(writeDone);
}

TEST_F(SignOutFence, CreateTaskOvertakenBetweenOrderAndInsert) {
    std::vector<std::function<QCoro::Task<>()>> signOut;
    signOutAndInQueued(signOut);
    raceWithSignOut(
            *this,
            [&]() -> QCoro::Task<> {
                auto create = tasks->createTask(request(kTask));
                co_await std::move(create);
            },
            signOut);
    becomeNext();
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, CreateTaskWhoseOrderWasReadBeforeTheSignOut) {
    // The add-task holder reads the order, the user signs out and the next one signs in, and only
    // then the insert it had prepared comes.
    const double order = test::waitFor(tasks->getOrderForNewTask(true, QString::fromStdString(kLogin)));
    test::waitFor(db.clearDB());
    test::waitFor(db.bindSyncSession(QString::fromStdString(kNext)));
    CreateTaskRequest r = request(kTask);
    r.orderNew = order;
    EXPECT_FALSE(test::waitFor(tasks->createTask(r)));
    becomeNext();
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, BoardDuplicationOvertakenBetweenReadAndInsert) {
    const auto uid =
            test::waitFor(boards->addBoard({}, {}, {}, kSecret, QString(), false, std::nullopt, std::nullopt, 0));
    ASSERT_TRUE(uid);
    std::vector<std::function<QCoro::Task<>()>> signOut;
    signOutAndInQueued(signOut);
    raceWithSignOut(
            *this,
            [&]() -> QCoro::Task<> {
                auto copy = boards->duplicateBoard(QStringLiteral("Copy of "), *uid);
                co_await std::move(copy);
            },
            signOut);
    becomeNext();
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, MessageWithFileQueuedBehindTheSignOut) {
    ASSERT_TRUE(test::waitFor(tasks->createTask(request(kTask))));
    TaskElement task;
    task.uid = kTask;
    FileModel file;
    file.uid = QStringLiteral("F11E0000-0000-4000-8000-000000000001");
    TaskFile taskFile;
    taskFile.uid = QStringLiteral("F11E0000-0000-4000-8000-000000000002");
    taskFile.taskUid = kTask;
    taskFile.fileUid = file.uid;
    taskFile.fileName = kSecret + QStringLiteral(".txt");
    taskFile.creatorEmail = QString::fromStdString(kLogin);
    taskFile.createdDate = QDateTime::currentDateTimeUtc();
    std::vector<std::function<QCoro::Task<>()>> signOut;
    // The sign-out is under way before the file is added: the addition is refused.
    bool clearing = false;
    auto clear = [&]() -> QCoro::Task<> {
        auto c = db.clearDB();
        clearing = true;
        co_await std::move(c);
    };
    auto clearRun = clear();
    ASSERT_TRUE(clearing);
    bool refused = false;
    try {
        test::waitFor(properties->addDiscussionFile(file, taskFile, task));
    } catch (const std::exception &) {
        refused = true;
    }
    test::waitFor(std::move(clearRun));
    EXPECT_TRUE(refused);
    test::waitFor(db.bindSyncSession(QString::fromStdString(kNext)));
    becomeNext();
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, TaskToCardOvertakenBetweenItsReadsAndTheStore) {
    ASSERT_TRUE(test::waitFor(tasks->createTask(request(kTask))));
    test::waitFor(db.queue().afterQueuedJobs());
    // A message to copy: the card would carry it.
    db.database().execute(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, "
                                         "modifyDate, usn) VALUES ('M1', ?, ?, ?, '02.01.2026 10:00:00', "
                                         "'02.01.2026 10:00:00', 1)"),
                          {kTask, QString::fromStdString(kLogin), kSecret});
    TaskToCardCubit cubit(TaskToCardServices{*cards, *kanban, *service, identity, *properties, *tasks,
                                             env.path(QStringLiteral("files"))});
    std::vector<std::function<QCoro::Task<>()>> signOut;
    signOutAndInQueued(signOut);
    raceWithSignOut(
            *this,
            [&]() -> QCoro::Task<> {
                auto convert = cubit.convertToCard(kBoard, kTask);
                co_await std::move(convert);
            },
            signOut);
    EXPECT_TRUE(std::holds_alternative<TaskToCardFailedState>(cubit.state()));
    test::waitFor(cubit.close());
    becomeNext();
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, CardDraftBegunBeforeTheSignOut) {
    // The add-card sheet was opened, the user signed out and the next one signed in, and only then
    // the card it had prepared is stored.
    AddCardCubit cubit(*cards, reminders, identity, env.path(QStringLiteral("files")));
    cubit.initial({}, kBoard, 1, kColumn);
    test::waitFor(db.clearDB());
    test::waitFor(db.bindSyncSession(QString::fromStdString(kNext)));
    becomeNext();
    EXPECT_THROW(test::waitFor(cubit.createCard(kSecret, kSecret)), std::exception);
    test::waitFor(cubit.close());
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, NewTaskFileAfterTheSignOut) {
    // The add-task sheet stored its task and sends its files one by one; the user signs out and the
    // next one signs in before the file's rows are written.
    ASSERT_TRUE(test::waitFor(tasks->createTask(request(kTask))));
    test::waitFor(db.clearDB());
    test::waitFor(db.bindSyncSession(QString::fromStdString(kNext)));
    becomeNext();
    DatabaseTaskAttachmentRows rows(db);
    MessageElement file;
    file.uid = QStringLiteral("F11E0000-0000-4000-8000-000000000003");
    file.fileUid = QStringLiteral("F11E0000-0000-4000-8000-000000000004");
    file.fileName = kSecret + QStringLiteral(".txt");
    file.emailCreator = QString::fromStdString(kLogin);
    file.createTime = QDateTime::currentDateTimeUtc();
    EXPECT_THROW(test::waitFor(rows.addTaskFile(kTask, file, QString::fromStdString(kLogin))), std::exception);
    expectNothingOfTheFirstAccount();
}

TEST_F(SignOutFence, TrainingContentAfterTheSignOut) {
    // The training pages read the account and its board first and store their tasks and cards
    // after; a sign-out and the next sign-in come in between.
    test::waitFor(db.clearDB());
    test::waitFor(db.bindSyncSession(QString::fromStdString(kNext)));
    becomeNext();
    TrainingServiceImpl training(db);
    CreateTaskRequest task = request(kTask);
    EXPECT_FALSE(test::waitFor(
            training.createTasks(QList<CreateTaskRequest>{task}, QString::fromStdString(kLogin), {}, {})));
    Card card;
    card.uid = QStringLiteral("CA000000-0000-4000-8000-000000000001");
    card.board = kBoard;
    card.stage = kColumn;
    card.name = kSecret;
    card.creatorEmail = QString::fromStdString(kLogin);
    EXPECT_THROW(test::waitFor(training.addColumnsAndCards(kBoard, {}, {card}, QString::fromStdString(kLogin))),
                 std::exception);
    expectNothingOfTheFirstAccount();
}

} // namespace sign_out_fence_test
} // namespace vel::test
