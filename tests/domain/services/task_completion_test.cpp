/*
 * Drives the task completion service and the date-changing function against a task database that
 * each test fills with its own rows, then checks both the returned answer and what the table
 * holds. The fixture signs a user in and counts events on the shared tasks bus. The completion
 * tests call the service built from the fixture's members; the dates test calls a free function
 * with a scripted prompt in place of the dialog. Asynchronous calls are run to their end with
 * waitFor before their results are compared.
 */
#include "../../data/services/tasks/task_db_fixture.h"

#include "domain/services/change_task_dates/change_task_dates.h"
#include "domain/services/task_completion/task_completion_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "domain/stream/event_buses.h"
#include "support/fake_user_storage.h"
#include "support/gate.h"

#include <QCoreApplication>

using namespace vel;
using namespace vel::test;

namespace {

// Members are built in the order of their declaration. The tasks service takes the database and
// the settings, and the completion service takes the tasks service and the users, so each must
// stay below what it is built from.
class TaskCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        users.signIn(kMe);
        users.session = QStringLiteral("S1");
        // The bus is one instance for the whole process, and every event on it raises the counter,
        // whatever its type.
        events = TasksEventBus::instance().listen([this](const auto &) { ++fired; });
    }
    // Reads the table directly rather than through the service under test. The value comes back as
    // text, which is why callers compare it with "1" and not with a number.
    QString status(const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)})
                .textOr();
    }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    FakeUserStorage users;
    TasksServiceImpl tasks{file.db, parts.settings};
    TaskCompletionServiceImpl completion{tasks, users, parts.settings};
    BusSubscription events;
    int fired = 0;
};

TEST_F(TaskCompletion, EveryAnswer) {
    // One row for each answer that depends on stored data. OWN keeps the helper's defaults, GIVEN
    // has another customer, CANCELLED starts in status 7, and SHARED lies between two other
    // people. NONE is left out on purpose.
    file.insert({{.uid = "OWN"},
                 {.uid = "GIVEN", .customer = kBoss, .seriesType = 1},
                 {.uid = "CANCELLED", .status = 7},
                 {.uid = "SHARED", .customer = kBoss, .performer = kJan, .emails = "me@x.ru"}});
    EXPECT_EQ(vel::test::waitFor(completion.complete("OWN")), TaskCompletionResult::completed);
    EXPECT_EQ(status("OWN"), "1");
    EXPECT_EQ(vel::test::waitFor(completion.complete("GIVEN")), TaskCompletionResult::readyToApprove);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Tasks"), 4); // no next occurrence for a performer
    // Status 7 gets the same answer as a task that was completed before.
    EXPECT_EQ(vel::test::waitFor(completion.complete("CANCELLED")), TaskCompletionResult::alreadyCompleted);
    EXPECT_EQ(vel::test::waitFor(completion.complete("SHARED")), TaskCompletionResult::forbidden);
    EXPECT_EQ(vel::test::waitFor(completion.complete("NONE")), TaskCompletionResult::notFound);
    // OWN is still in the table with status 1, yet the answer becomes notFound and not
    // alreadyCompleted: a missing login decides before the stored status does.
    users.login.reset();
    EXPECT_EQ(vel::test::waitFor(completion.complete("OWN")), TaskCompletionResult::notFound);
    EXPECT_EQ(taskCompletionResultName(TaskCompletionResult::readyToApprove), "TaskCompletionResult.readyToApprove");
}

TEST_F(TaskCompletion, ARepeatGivenToAColleagueCreatesTheNextOccurrenceOnceForTwoCallers) {
    // The series settings put the next occurrence one day later: a begin of 05.03.2024 09:00 has
    // to give a new row at 06.03.2024 09:00.
    file.insert({{.uid = "REP",
                  .performer = kJan,
                  .begin = "05.03.2024 09:00:00",
                  .end = "05.03.2024 10:00:00",
                  .seriesType = 1,
                  .seriesAfterCount = 1}});
    // Each item is a flag line followed by its text, and an empty line parts the items. Both flags
    // start at 1, so the zeros expected in the new occurrence show that they were reset.
    file.exec(QStringLiteral("UPDATE Tasks SET checkList = ? WHERE uid = 'REP'"),
              {QStringLiteral("1\r\nA\r\n\r\n1\r\nB")});
    // A queued job holds the queue, so both calls are in flight together.
    Gate gate;
    auto hold = file.db.queue().add([gate](sqlite::Connection &) -> QCoro::Task<> {
        // Captures live in the lambda object and not in the coroutine's frame. The local copy
        // keeps the gate alive for as long as the job is suspended.
        Gate wait = gate;
        co_await wait;
    });
    auto first = completion.complete("REP");
    auto second = completion.complete("REP");
    // Has to come before the waits: the held job ends only once the gate opens, and both
    // completions are queued behind it.
    gate.open();
    vel::test::waitFor(std::move(hold));
    EXPECT_EQ(vel::test::waitFor(std::move(first)), TaskCompletionResult::completed);
    // The second caller shares the first one's answer; alreadyCompleted is for calls that start
    // after the work is done, as at the end of this test.
    EXPECT_EQ(vel::test::waitFor(std::move(second)), TaskCompletionResult::completed);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Tasks WHERE uid != 'REP' AND termBegin = '06.03.2024 09:00:00'"), 1);
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT checkList FROM Tasks WHERE uid != 'REP'")).textOr(),
              QStringLiteral("0\r\nA\r\n\r\n0\r\nB"));
    // Bus events are delivered from the event loop, so the count is read only after it has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(vel::test::waitFor(completion.complete("REP")), TaskCompletionResult::alreadyCompleted);
}

// The dialog as a stub: a scripted answer, and what happens while it is open.
class StubPrompt : public SubtaskDatePrompt {
public:
    bool canAsk() const override { return true; }
    // Notes the question, then runs the hook, and reads the answer last. A test can therefore
    // change the session, or even the answer, at the moment the dialog would be on screen.
    QCoro::Task<SubtaskDateAnswer> askSubtaskDates(QDateTime, QDateTime, bool noDeadline) override {
        ++asked;
        lastNoDeadline = noDeadline;
        if (whileOpen) whileOpen();
        co_return answer;
    }
    void showChoiceNotSaved() override { ++notSaved; }
    SubtaskDateAnswer answer;
    std::function<void()> whileOpen;
    int asked = 0;
    int notSaved = 0;
    bool lastNoDeadline = false;
};

TEST_F(TaskCompletion, ChangingDatesAsksAboutSubTasksAndRemembers) {
    file.insert({{.uid = "P"}, {.uid = "C", .parent = "P"}, {.uid = "LONE"}});
    TaskPropertiesServiceImpl properties(file.db);
    StubPrompt prompt;
    const QDateTime b(QDate(2024, 3, 7), QTime(9, 0), Qt::UTC), e(QDate(2024, 3, 7), QTime(10, 0), Qt::UTC);
    // Waits for the result, so the calls below run strictly one after another. The prompt and the
    // settings are shared by all of them, and the counters add up.
    auto change = [&](QStringList uids, QDateTime begin, QDateTime end) {
        return vel::test::waitFor(changeTaskDates(begin, end, properties, uids, parts.settings, users, prompt));
    };
    EXPECT_FALSE(change({"P"}, e, b)); // end before begin
    EXPECT_TRUE(change({"LONE"}, b, e));
    // Still zero after both calls: the reversed range was refused without a question, and LONE has
    // no subtask to ask about.
    EXPECT_EQ(prompt.asked, 0);

    prompt.answer = {true, true};
    EXPECT_TRUE(change({"P"}, b, e));
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT termBegin FROM Tasks WHERE uid = 'C'")).textOr(),
              QStringLiteral("07.03.2024 09:00:00"));
    EXPECT_EQ(parts.settings.get<SubtaskDateMode>(SettingsArgument::subtaskDateMode), SubtaskDateMode::move);
    // The remembered mode is applied here, so the subtask takes the empty begin as well. The last
    // check of this test relies on that.
    EXPECT_TRUE(change({"P"}, emptyTaskBegin(), emptyTaskEnd()));
    EXPECT_EQ(prompt.asked, 1); // remembered: no more questions

    // Back to asking; with the mode still remembered the prompt would not open and its hook would
    // not run.
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::subtaskDateMode, SubtaskDateMode::ask, false));
    prompt.answer = {true, false};
    // Another session takes over while the dialog is open, so the answer belongs to a session that
    // is gone and the change must be dropped.
    prompt.whileOpen = [&] { users.session = QStringLiteral("S2"); };
    EXPECT_FALSE(change({"P"}, b, e));
    EXPECT_TRUE(prompt.lastNoDeadline == false);
    // This is the empty begin from the earlier call, not 07.03.2024, so the dropped change did not
    // touch the subtask.
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT termBegin FROM Tasks WHERE uid = 'C'")).textOr(),
              QStringLiteral("01.01.1900 00:00:00"));
}

} // namespace
