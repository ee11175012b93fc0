// The task lists' change operations written through the real task services on a real file.

#include "task_list_fixture.h"

#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "domain/services/change_task_dates/change_task_dates.h"

#include <QUuid>

using namespace vel;
using namespace vel::test;

namespace {

// Stands for an open window that answers at once. A test sets moveSubtasks before the call and
// reads asked afterwards to see whether the question was put.
class AnsweringPrompt final : public SubtaskDatePrompt {
public:
    bool moveSubtasks = false;
    int asked = 0;
    bool canAsk() const override { return true; }
    QCoro::Task<SubtaskDateAnswer> askSubtaskDates(QDateTime, QDateTime, bool) override {
        ++asked;
        co_return SubtaskDateAnswer{moveSubtasks, false};
    }
    void showChoiceNotSaved() override {}
};

// Reuses the base fixture's file, user and settings but replaces its recording fake with the real
// adapter, so the checks read stored rows instead of call lines.
class TaskChangesAdapterTest : public TaskListFixture {
protected:
    void SetUp() override {
        // Must come first: the services below are built on the file that the base opens.
        TaskListFixture::SetUp();
        service = std::make_unique<TasksServiceImpl>(file.db, parts.settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(file.db);
        // The prompt is handed over as a function that reads the member when called, so a test can
        // set or change it after this point without building the adapter again.
        ops = std::make_unique<TasksServiceTaskChanges>(*service, *properties, parts.settings, user,
                                                        [this] { return prompt; });
    }
    // A list holder that writes through the adapter.
    TaskListBloc &makeReal() {
        // Must be called before load(), which would otherwise use make(). That would build a bloc
        // on the recording fake and replace the service that the adapter was given.
        bloc = std::make_unique<TaskListBloc>(
                TaskListBlocServices{planner, *service, user, sync, *ops, parts.settings, achievements});
        return *bloc;
    }
    QString text(const QString &column, const char *uid) {
        // A column name cannot be bound as a parameter, so it is put into the statement text; the
        // uid is bound. Pass column names written in the test itself.
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(column), {QString::fromLatin1(uid)})
                .textOr();
    }
    double order(const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)})
                .realOr(-999);
    }

    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    // A bloc from makeReal() uses this object. TearDown() destroys the bloc before this member
    // goes, and the service in the base class outlives both.
    std::unique_ptr<TasksServiceTaskChanges> ops;
    // Null at the start, which stands for having no window to ask in.
    std::shared_ptr<SubtaskDatePrompt> prompt;
};

TEST_F(TaskChangesAdapterTest, ABulkDeleteThroughTheListAnnouncesEveryStoredDescendant) {
    file.insert({{.uid = "A"}, {.uid = "A1", .parent = "A"}, {.uid = "A11", .parent = "A1"}, {.uid = "B"}});
    makeReal();
    auto &s = load(arg(TaskType::unassembled));
    // Created after the load, so the events it holds come from the delete and not from filling the
    // list.
    BusRecorder bus;
    // Just the root A is chosen. A1 and A11 must be found through the stored parent links, two
    // levels down, while B has no link to A and must survive.
    bloc->add(DeleteMultiChoiceTasksEvent{{}, {s.flatMap.value("A")->element()}});
    ASSERT_TRUE(waitUntil([&] { return !bus.of<MultipleTasksByUidUpdatedEvent>().isEmpty(); }));
    // Sorted first, because the order of the uids in the announcement is not part of what is
    // checked.
    EXPECT_EQ(sorted(bus.of<MultipleTasksByUidUpdatedEvent>().front()->deletedUids), (QStringList{"A", "A1", "A11"}));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 1);
    // One row for each deleted task, so the descendants are entered here as well as the root.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_rem")), 3);
}

TEST_F(TaskChangesAdapterTest, ARecursiveDeleteThatFailsThrowsAndKeepsEveryRow) {
    file.insert({{.uid = "A"}, {.uid = "A1", .parent = "A"}});
    // Makes the delete fail part of the way, at the moment it writes to Task_rem. That both task
    // rows are still there afterwards shows that no half-finished delete is left behind.
    file.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Task_rem BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_ANY_THROW(vel::test::waitFor(ops->deleteTasksFromDatabaseRecursive({QStringLiteral("A")})));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 2);
    // The trigger is still in place, but an unknown uid has no row to enter, so the call answers
    // an empty list and does not throw.
    EXPECT_TRUE(vel::test::waitFor(ops->deleteTasksFromDatabaseRecursive({QStringLiteral("nothing")})).isEmpty());
}

TEST_F(TaskChangesAdapterTest, StatusChangesStoreTheVisibleFlagAndUndoRestoresThePreviousStatus) {
    // A starts at 4 and not at 0, so that a restored status can be told from a plain reset.
    file.insert({{.uid = "A", .status = 4}, {.uid = "A1", .parent = "A", .status = 0}});
    const QDateTime now = wall("05.03.2024 10:00:00");
    ASSERT_TRUE(vel::test::waitFor(ops->updateTaskStatusInDatabase(false, now, false, 1, QStringLiteral("A"), kMe)));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'A'")), 1);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT canShowTask FROM Tasks WHERE uid = 'A'")), 0);
    // The child was not named in the call; hiding a completed parent hides it too.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT canShowTask FROM Tasks WHERE uid = 'A1'")), 0);
    // The status passed here is 0, but the row goes back to 4: an undo takes the earlier stored
    // status and not the argument.
    ASSERT_TRUE(vel::test::waitFor(ops->updateTaskStatusInDatabase(true, now, true, 0, QStringLiteral("A"), kMe)));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'A'")), 4);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT canShowTask FROM Tasks WHERE uid = 'A'")), 1);
    // A list may complete a task someone gave the user (the notification path may not).
    file.insert({{.uid = "G", .customer = kBoss}});
    EXPECT_TRUE(vel::test::waitFor(ops->updateTaskStatusInDatabase(false, now, false, 1, QStringLiteral("G"), kMe)));
    // No row has the uid X, so the answer is false and nothing is thrown.
    EXPECT_FALSE(vel::test::waitFor(ops->updateTaskStatusInDatabase(false, now, false, 1, QStringLiteral("X"), kMe)));
}

TEST_F(TaskChangesAdapterTest, CompletingARepeatingTaskAnswersTheStoredNextOccurrence) {
    file.insert({{.uid = "R", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00", .seriesType = 1}});
    const std::optional<TaskElement> stored = vel::test::waitFor(ops->getTask(QStringLiteral("R"), kMe));
    ASSERT_TRUE(stored);
    // The same prepared occurrence is passed to both completions below, which makes the second a
    // true repeat of the first.
    const TaskElement next = vel::test::waitFor(ops->prepareRepeatTaskForCompletion(*stored));
    const TaskRepeatCompletion done = vel::test::waitFor(
            ops->completeTaskAndRepeat(false, wall("05.03.2024 10:00:00"), next, 1, QStringLiteral("R"), kMe));
    EXPECT_EQ(done.status, RepeatCompletionStatus::created);
    ASSERT_FALSE(done.repeatUid.isEmpty());
    // The returned uid must name a real row, and that row must be open: status 0, although the
    // completed task was given 1.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE uid = ? AND status = 0"), {done.repeatUid}),
              1);
    // The same completion again changes nothing and names no new task.
    const TaskRepeatCompletion again = vel::test::waitFor(
            ops->completeTaskAndRepeat(false, wall("05.03.2024 10:00:00"), next, 1, QStringLiteral("R"), kMe));
    // Without this guard, a completion sent twice would leave two next occurrences. The empty uid
    // tells the caller that there is nothing new to show.
    EXPECT_EQ(again.status, RepeatCompletionStatus::skippedDuplicate);
    EXPECT_TRUE(again.repeatUid.isEmpty());
}

TEST_F(TaskChangesAdapterTest, PastedSubtasksGoBeforeEveryStoredChildCompletedOnesIncluded) {
    // The lowest order among P's children belongs to C2, which is completed and hidden. Counting
    // just the visible child C1 would give a place before 3, not before -4.
    file.insert({{.uid = "P"},
                 {.uid = "C1", .parent = "P", .order = 3},
                 {.uid = "C2", .parent = "P", .status = 1, .canShow = 0, .order = -4},
                 {.uid = "X", .order = 9},
                 {.uid = "Y", .order = 10}});
    const QStringList copies =
            vel::test::waitFor(ops->pasteSubtaskFromCopyInDataBase(QStringLiteral("P"), {QStringLiteral("X")}, kMe));
    ASSERT_EQ(copies.size(), 1);
    // A copy pasted as a sub-task gets a time-based uid, in upper case.
    EXPECT_EQ(QUuid::fromString(copies.front()).version(), QUuid::Time);
    EXPECT_EQ(copies.front(), copies.front().toUpper());
    // One below the lowest child: -4 - 1 = -5. The fallback of 0 would fail the comparison if the
    // copy had not been stored.
    EXPECT_EQ(file.db.database()
                      .scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {copies.front()})
                      .realOr(0),
              -5.0);
    // Two tasks need two places below the copy, so they get -5 - 2 = -7 and -5 - 1 = -6. X is
    // named first and stays ahead of Y.
    ASSERT_TRUE(vel::test::waitFor(
            ops->pasteSubtaskFromCutInDatabase(QStringLiteral("P"), {QStringLiteral("X"), QStringLiteral("Y")})));
    EXPECT_EQ(text(QStringLiteral("parentUid"), "Y"), QStringLiteral("P"));
    EXPECT_EQ(order("X"), -7.0); // before the copy at -5
    EXPECT_EQ(order("Y"), -6.0);
    // Under its own descendant a task cannot go.
    EXPECT_FALSE(vel::test::waitFor(ops->pasteSubtaskFromCutInDatabase(QStringLiteral("C1"), {QStringLiteral("P")})));
}

TEST_F(TaskChangesAdapterTest, BulkAndSingleEditsReachTheStoredRows) {
    // A and B take the bulk edits and start unread; C is left out of the list to show that rows
    // not named stay as they are.
    file.insert({{.uid = "A", .read = false}, {.uid = "B", .read = false}, {.uid = "C"}});
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_TRUE(vel::test::waitFor(ops->changeTags(QStringLiteral("T1..T2"), ab)));
    EXPECT_TRUE(vel::test::waitFor(ops->changeProject(QStringLiteral("P1"), ab)));
    EXPECT_TRUE(vel::test::waitFor(ops->changeTaskMarker(QStringLiteral("M1"), ab)));
    EXPECT_TRUE(vel::test::waitFor(ops->changeTaskPerformer(kJan, ab)));
    EXPECT_TRUE(vel::test::waitFor(ops->changeTaskShared(kAn, ab)));
    // A is marked read through the bulk operation and B through the single one, so the loop below
    // covers both ways with one check.
    EXPECT_TRUE(vel::test::waitFor(ops->updateRead(true, {QStringLiteral("A")})));
    // The answer is the number 1 here and not a flag, unlike the bulk operation above.
    EXPECT_EQ(vel::test::waitFor(ops->setRead(QStringLiteral("B"), kMe)), 1);
    for (const char *uid : {"A", "B"}) {
        SCOPED_TRACE(uid);
        EXPECT_EQ(text(QStringLiteral("tagUidsStr"), uid), QStringLiteral("T1..T2"));
        EXPECT_EQ(text(QStringLiteral("projectUid"), uid), QStringLiteral("P1"));
        EXPECT_EQ(text(QStringLiteral("markerUid"), uid), QStringLiteral("M1"));
        EXPECT_EQ(text(QStringLiteral("performerEmail"), uid), kJan);
        EXPECT_EQ(text(QStringLiteral("emails"), uid), kAn);
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT isReaded FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)}),
                  1);
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT usn FROM Tasks WHERE uid = ?"), {QString::fromLatin1(uid)}), 0);
    }
    // C was not in the list of uids, so its project is still empty. The fill-if-empty calls
    // further down rely on that.
    EXPECT_EQ(text(QStringLiteral("projectUid"), "C"), QString());

    vel::test::waitFor(ops->moveTaskDatabase(QStringLiteral("C"), 42));
    EXPECT_EQ(order("C"), 42.0);
    vel::test::waitFor(ops->updateTaskTagIfEmpty(QStringLiteral("C"), QStringLiteral("T9")));
    vel::test::waitFor(ops->updateTaskProjectIfEmpty(QStringLiteral("C"), QStringLiteral("P9")));
    // A already has P1 from the bulk edit, so this call must leave it alone, while the same call
    // for C fills the empty field.
    vel::test::waitFor(ops->updateTaskProjectIfEmpty(QStringLiteral("A"), QStringLiteral("P9")));
    vel::test::waitFor(ops->updateTaskMarkerIfEmpty(QStringLiteral("C"), QStringLiteral("M9")));
    vel::test::waitFor(ops->updateTaskFocusIfEmpty(QStringLiteral("C")));
    vel::test::waitFor(
            ops->updateTaskTermIfEmpty(QStringLiteral("C"), wall("06.03.2024 00:00:00"), wall("06.03.2024 23:59:59")));
    EXPECT_EQ(text(QStringLiteral("tagUidsStr"), "C"), QStringLiteral("T9"));
    EXPECT_EQ(text(QStringLiteral("projectUid"), "C"), QStringLiteral("P9"));
    EXPECT_EQ(text(QStringLiteral("projectUid"), "A"), QStringLiteral("P1")); // only when empty
    EXPECT_EQ(text(QStringLiteral("markerUid"), "C"), QStringLiteral("M9"));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT isFocused FROM Tasks WHERE uid = 'C'")), 1);
    EXPECT_EQ(text(QStringLiteral("termBegin"), "C"), QStringLiteral("06.03.2024 00:00:00"));
}

TEST_F(TaskChangesAdapterTest, NewDatesAskAboutSubtasksOnlyThroughAWindow) {
    // Parent and sub-task start with the same dates, so it is easy to see whether the sub-task
    // followed its parent.
    file.insert({{.uid = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"},
                 {.uid = "A1", .parent = "A", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    const QDateTime begin = wall("07.03.2024 09:00:00"), end = wall("07.03.2024 10:00:00");
    // No window to ask in: the change is left undone.
    EXPECT_FALSE(vel::test::waitFor(ops->changeTaskDates(begin, end, {QStringLiteral("A")})));
    // The parent's own date is untouched too: without an answer about the sub-tasks, not even the
    // named task is changed.
    EXPECT_EQ(text(QStringLiteral("termBegin"), "A"), QStringLiteral("05.03.2024 09:00:00"));

    auto answering = std::make_shared<AnsweringPrompt>();
    answering->moveSubtasks = true;
    // Takes effect at once, because the adapter asks for the prompt through the function given to
    // it in SetUp().
    prompt = answering;
    EXPECT_TRUE(vel::test::waitFor(ops->changeTaskDates(begin, end, {QStringLiteral("A")})));
    // One named task with a sub-task leads to one question.
    EXPECT_EQ(answering->asked, 1);
    EXPECT_EQ(text(QStringLiteral("termBegin"), "A"), QStringLiteral("07.03.2024 09:00:00"));
    // A1 was not named in the call. It moves from 5 to 7 March with its parent because the prompt
    // answered that sub-tasks should move.
    EXPECT_EQ(text(QStringLiteral("termBegin"), "A1"), QStringLiteral("07.03.2024 09:00:00"));
    EXPECT_FALSE(vel::test::waitFor(ops->changeTaskDates(end, begin, {QStringLiteral("A")}))); // end before begin
}

} // namespace
