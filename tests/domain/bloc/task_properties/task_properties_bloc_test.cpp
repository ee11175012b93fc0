// The task-properties holder on a real database file: tag edits, changes taken back when the
// store fails, and the rights its handlers check themselves.
#include "../add_task/add_task_fixture.h"

#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "support/closed_holder.h"
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace {

class TaskPropertiesTest : public AddTaskFixture {
protected:
    // On BOSS the user appears only among the shared emails, neither as customer nor as performer,
    // which is the case the rights test needs. MINE starts with project P0 and an unchecked box,
    // the values the failing store has to bring back.
    void SetUp() override {
        AddTaskFixture::SetUp();
        file.insert(
                {TaskRow{.uid = "MINE", .name = "Mine", .comment = "- [ ] milk", .project = "P0"},
                 TaskRow{.uid = "BOSS", .name = "Boss's", .customer = kBoss, .performer = kJan, .emails = "me@x.ru"}});
    }
    // The holder uses the fixture's services, so it is closed and destroyed before the base class
    // tears down.
    void TearDown() override {
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
        AddTaskFixture::TearDown();
    }
    // An earlier holder is not closed here, so a test that opens several in a row closes and
    // resets each one itself. No chat history or transcriber is given to the holder.
    TaskPropertiesBloc &open(const QString &uid, std::function<void()> onSaved = {}) {
        auto task = vel::test::waitFor(properties->getTask(uid, kMe));
        holder = std::make_unique<TaskPropertiesBloc>(
                TaskPropertiesBlocServices{achievements, sync, *tasks, *properties, planner, user}, task,
                std::move(onSaved));
        return *holder;
    }
    // The column name is put into the query text, since SQL cannot bind it; the uid is bound. An
    // empty result can mean an empty value or no such row.
    QString column(const QString &uid, const QString &name) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(name), {uid})
                .textOr();
    }
    // Null unless the current state is an update, so tests assert it before they read from it.
    const SuccessTaskPropertiesUpdateState *last() const {
        return std::get_if<SuccessTaskPropertiesUpdateState>(&holder->state());
    }
    std::unique_ptr<TaskPropertiesBloc> holder;
};

TagElement tag(const char *uid, const char *name) {
    TagElement t;
    t.uid = QString::fromLatin1(uid);
    t.name = QString::fromLatin1(name);
    t.color = QStringLiteral("#FF00FF00");
    return t;
}

} // namespace

TEST_F(TaskPropertiesTest, TagsAreStoredInOrderAndAnnouncedAfterTheSavedCallback) {
    QStringList order;
    // The callback notes how many sync requests exist at the moment it runs: "saved:0" means that
    // none had been made yet. The single entry also shows that one save calls it once.
    auto &h = open(QStringLiteral("MINE"), [&] { order << QStringLiteral("saved:%1").arg(sync.requests.size()); });
    // B is given before A on purpose: a store that sorted the tags would write "A..B".
    h.add(UpdateTaskPropertiesTagsEvent{QStringLiteral("MINE"), {tag("B", "b"), tag("A", "a")}});
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    EXPECT_EQ(column("MINE", "tagUidsStr"), QStringLiteral("B..A"));
    ASSERT_TRUE(last());
    ASSERT_TRUE(last()->tags);
    EXPECT_EQ(last()->tags->size(), 2);
    EXPECT_EQ(last()->tags->first().tagUid, QStringLiteral("B"));
    EXPECT_EQ(order, QStringList{QStringLiteral("saved:0")}) << "before the sync request";
    // No tags at all: the empty text.
    h.add(UpdateTaskPropertiesTagsEvent{QStringLiteral("MINE"), {}});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    EXPECT_EQ(column("MINE", "tagUidsStr"), QString());
    EXPECT_TRUE(h.task()->tags.isEmpty());
}

TEST_F(TaskPropertiesTest, TagsBeforeTheTaskIsLoadedAreStoredButNothingIsShown) {
    // The holder gets no task at all. The event names the uid itself, which is enough to write the
    // tags but leaves nothing to show.
    holder = std::make_unique<TaskPropertiesBloc>(
            TaskPropertiesBlocServices{achievements, sync, *tasks, *properties, planner, user}, std::nullopt);
    holder->add(UpdateTaskPropertiesTagsEvent{QStringLiteral("MINE"), {tag("A", "a")}});
    // The column is the only sign of success here, as neither a state nor a sync request follows.
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "tagUidsStr") == QStringLiteral("A"); }));
    settle();
    EXPECT_TRUE(std::holds_alternative<InitialTaskPropertiesState>(holder->state()));
    EXPECT_TRUE(sync.requests.empty());
    // After closing, events are dropped.
    vel::test::waitFor(holder->close());
    holder->add(UpdateTaskPropertiesTagsEvent{QStringLiteral("MINE"), {}});
    settle();
    // The event sent after closing had no tags, so handling it would have emptied the column.
    EXPECT_EQ(column("MINE", "tagUidsStr"), QStringLiteral("A"));
}

TEST_F(TaskPropertiesTest, ChangesShownBeforeTheStoreAreTakenBackWhenItFails) {
    auto &h = open(QStringLiteral("MINE"));
    ProjectElement work;
    work.uid = QStringLiteral("P1");
    work.name = QStringLiteral("Work");
    MarkerElement red;
    red.uid = QStringLiteral("RED");
    red.name = QStringLiteral("Red");
    // What each state shows: the new project comes first, before the failed store takes it back.
    QStringList shownProjects;
    auto sub = h.listen([&](const TaskPropertiesState &state) {
        if (const auto *shown = std::get_if<SuccessTaskPropertiesUpdateState>(&state))
            shownProjects << shown->task.projectUid;
    });
    {
        // The fault lasts for this block, and both waits are inside it, so the changes are tried
        // and taken back while the store still fails.
        sqlite::ScopedFault fault(1, true);
        h.add(UpdateTaskPropertiesProjectEvent{QStringLiteral("MINE"), work});
        h.add(UpdateTaskPropertiesMarkerEvent{{QStringLiteral("MINE")}, red});
        h.add(TaskPropertiesMarkdownCheckboxTapEvent{0, true});
        ASSERT_TRUE(waitUntil([&] { return shownProjects.contains(QStringLiteral("P1")); }))
                << "shown before it is stored";
        // P0, no marker and the unchecked box are also the values before the first event. The wait
        // for P1 above is therefore needed: without it this condition could hold at once, before
        // anything was changed.
        ASSERT_TRUE(waitUntil([&] {
            return h.task()->projectUid == QStringLiteral("P0") && h.task()->markerUid.isEmpty() &&
                    h.task()->description == QStringLiteral("- [ ] milk");
        }));
    }
    settle();
    EXPECT_EQ(h.task()->projectUid, QStringLiteral("P0")) << "the project comes back";
    EXPECT_EQ(h.task()->markerUid, QString()) << "the marker comes back";
    EXPECT_EQ(h.task()->description, QStringLiteral("- [ ] milk")) << "the check box comes back";
    EXPECT_EQ(column("MINE", "projectUid"), QStringLiteral("P0"));
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->task.projectUid, QStringLiteral("P0")) << "the screen shows what is stored";
    // With a working store the same changes stay.
    h.add(TaskPropertiesMarkdownCheckboxTapEvent{0, true});
    h.add(UpdateTaskPropertiesProjectEvent{QStringLiteral("MINE"), work});
    // This waits for the project only; the settle after it gives the check box time to be stored
    // as well.
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "projectUid") == QStringLiteral("P1"); }));
    settle();
    EXPECT_EQ(h.task()->projectUid, QStringLiteral("P1"));
    EXPECT_EQ(column("MINE", "comment"), QStringLiteral("- [X] milk"));
}

TEST_F(TaskPropertiesTest, RightsAreCheckedByTheHandlers) {
    // A task shared with the user, neither created by nor given to the user.
    auto &h = open(QStringLiteral("BOSS"));
    ASSERT_TRUE(h.task());
    // Four handlers are tried in turn: rename, share, delete and status. The status change comes
    // last, so its failure state is the one still current at the end.
    h.add(UpdateTaskPropertiesNameEvent{QStringLiteral("BOSS"), QStringLiteral("Renamed"), {}, true});
    h.add(ChangeTaskSharedUsersEvent{{*h.task()}, {QStringLiteral("x@x.ru")}});
    h.add(DeleteTaskEvent{QStringLiteral("BOSS")});
    h.add(UpdateTaskPropertiesStatusEvent{QStringLiteral("BOSS"), true, 1,
                                          QStringLiteral("task_properties_status_tap")});
    // Refusals store nothing that could be waited for, so the events are left to run out before
    // the rows are read.
    settle();
    EXPECT_EQ(column("BOSS", "name"), QStringLiteral("Boss's"));
    EXPECT_EQ(column("BOSS", "emails"), QStringLiteral("me@x.ru"));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'BOSS'")), 0);
    EXPECT_EQ(count("uid = 'BOSS'"), 1) << "not deleted";
    EXPECT_TRUE(std::holds_alternative<TaskPropertiesStatusUpdateFailedState>(holder->state()));
    EXPECT_TRUE(sync.requests.empty());
}

TEST_F(TaskPropertiesTest, TheCreatorRenamesCompletesAndDeletes) {
    auto &h = open(QStringLiteral("MINE"));
    // The name is stored without the spaces around it: "  Milk run  " becomes "Milk run".
    h.add(UpdateTaskPropertiesNameEvent{QStringLiteral("MINE"), QStringLiteral("  Milk run  "), {}, true});
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "name") == QStringLiteral("Milk run"); }));
    h.add(UpdateTaskPropertiesStatusEvent{QStringLiteral("MINE"), true, 4,
                                          QStringLiteral("task_properties_status_tap")});
    ASSERT_TRUE(
            waitUntil([&] { return file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'MINE'")) == 4; }));
    // Each change was waited for in the database before the next event, so the deletion does not
    // overtake the rename or the status.
    h.add(DeleteTaskEvent{QStringLiteral("MINE")});
    ASSERT_TRUE(waitUntil([&] { return count("uid = 'MINE'") == 0; }));
}

// Completing a repeating task its creator owns opens the next occurrence in the same step;
// cancelling it does too, and a status that does not end it opens nothing.
TEST_F(TaskPropertiesTest, EndingARepeatingTaskOpensItsNextOccurrence) {
    const struct {
        int status;
        int occurrences;
    } cases[] = {{1, 1}, {7, 1}, {4, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Deleted by name and not by uid, because the occurrence opened by the previous case has a
        // uid of its own. Left in place, it would make the count 2 in the second case and 1 in the
        // last, where none is expected.
        file.exec(QStringLiteral("DELETE FROM Tasks WHERE name = 'Daily'"));
        file.insert({TaskRow{.uid = "DAILY",
                             .name = "Daily",
                             .begin = "04.03.2024 09:00:00",
                             .end = "04.03.2024 10:00:00",
                             .seriesType = 1}});
        auto &h = open(QStringLiteral("DAILY"));
        ASSERT_TRUE(h.task() && h.task()->isRepeated);
        // Requests pile up over the cases, so each one waits for a number above its own starting
        // point.
        const size_t syncs = sync.requests.size();
        h.add(UpdateTaskPropertiesStatusEvent{QStringLiteral("DAILY"), false, c.status,
                                              QStringLiteral("task_properties_status_dialog")});
        ASSERT_TRUE(waitUntil([&] { return sync.requests.size() > syncs; }));
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'DAILY'")), c.status);
        // The new occurrence is an open task with the same name and another uid; the ended one is
        // excluded twice, by uid and by status.
        EXPECT_EQ(count("name = 'Daily' AND uid != 'DAILY' AND status = 0"), c.occurrences);
        ASSERT_TRUE(last());
        // The -1 stands for a state without a status and matches none of the cases.
        EXPECT_EQ(last()->status.value_or(-1), c.status);
        EXPECT_EQ(h.task()->status, c.status);
        // Needed because open does not close the previous holder, and the next case deletes the
        // rows this one works on.
        vel::test::closeAndIdle(*holder);
        holder.reset();
    }
}

// The task window goes while its edit waits for the database; the answer arrives after the
// holder was destroyed and must not resume it.
TEST_F(TaskPropertiesTest, ClosedWhileReadingTheTaskHolderIsNeverResumed) {
    const struct {
        const char *what;
        TaskPropertiesEvent event;
    } cases[] = {
            {"a name", UpdateTaskPropertiesNameEvent{QStringLiteral("MINE"), QStringLiteral("Later"), {}, true}},
            {"tags", UpdateTaskPropertiesTagsEvent{QStringLiteral("MINE"), {tag("A", "a")}}},
    };
    // Read once, before the reads are held back; under the gate the answer would not come.
    const auto task = vel::test::waitFor(properties->getTask(QStringLiteral("MINE"), kMe));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The holder's memory can still be examined after the object is destroyed, so a late write
        // by a resumed handler shows up as a changed byte.
        PoisonedHolder<TaskPropertiesBloc> held;
        auto &h = held.make(TaskPropertiesBlocServices{achievements, sync, *tasks, *properties, planner, user}, task,
                            std::function<void()>{});
        // Whatever the new holder starts by itself is finished first, so that only the handler of
        // the event is caught by the gate.
        settle();
        {
            HeldReads gate(file.db.database());
            h.add(c.event);
            pump(5);
            // Without this check the test could pass for nothing: a handler that had not started
            // or was already done would have no answer to be resumed by.
            ASSERT_GT(h.runningHandlers(), 0) << "the handler waits for the database";
            vel::test::waitFor(h.close());
            // The order matters: the holder is closed and destroyed while its read is still held,
            // and the gate opens only at the closing brace. The answer thus finds the holder gone.
            held.destroy();
        }
        // Gives the released answer time to arrive, so a handler that wrongly resumed would have
        // done its writing before the memory is checked.
        settle();
        EXPECT_TRUE(held.untouched()) << "the handler wrote to its holder after it was gone, at byte "
                                      << held.touchedAt() << " of " << sizeof(TaskPropertiesBloc);
    }
}
