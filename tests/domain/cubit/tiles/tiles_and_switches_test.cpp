// The e-mail integration switches over a real settings file (what they store, how a refused write
// is shown) and the home-screen tile state over a recording tile updater (order of control steps,
// folding of redraws, renames and sign-out); the onboarding page index and the tour of hints.

#include "../../../data/settings/settings_fixture.h"

#include "core/async/shared_task.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater.h"
#include "domain/cubit/integrations/integrations_basic_cubit.h"
#include "domain/cubit/onboarding/onboarding_cubit.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/cubit/tiles/tasklist_widget_cubit.h"
#include "domain/models/elements/elements.h"
#include "domain/stream/event_buses.h"
#include "support/failing_settings.h"
#include "support/fake_sync_service.h"

using namespace vel;
using namespace vel::test;

namespace tiles_and_switches_test {

// Exercises state holders from the outside and checks what they store, show and ask for. The
// switch and tile tests use the settings store of the shared fixture; the tile tests also fire
// events on the one TasksEventBus instance and read the resulting call order from a recording
// updater. The work is asynchronous, so a test waits for the call it expects, then pumps briefly
// where it must show that nothing more follows. Tests that hold a redraw keep one order: hold,
// fire, wait for the first call, queue more events, clear the hold, release. The page index and
// the tour are plain synchronous checks.
class EmailSwitches : public SettingsFixture {};

// Runs one body for both settings, with the other setting as a bystander that must not change.
TEST_F(EmailSwitches, StoreOneOrZeroRaiseTheVersionAndFollowFinishedSyncs) {
    FakeSyncService sync;
    struct Case {
        SettingsArgument setting;
        SettingsArgument untouched;
    };
    for (const Case k : {Case{SettingsArgument::enableMailNotify, SettingsArgument::enableReport},
                         Case{SettingsArgument::enableReport, SettingsArgument::enableMailNotify}}) {
        IntegrationsBasicCubit c(k.setting, settings(), &sync);
        EXPECT_FALSE(c.state().value); // never stored
        // Read before the writes and compared afterwards. In the second pass the bystander is
        // enableMailNotify, which the first pass left at 1, so a fixed 0 would be the wrong
        // expectation.
        const qint64 untouched = std::get<qint64>(settings().getParameter(k.untouched));
        waitFor(c.setIntegrations(true));
        EXPECT_TRUE(c.state().value);
        EXPECT_EQ(std::get<qint64>(settings().getParameter(k.setting)), 1);
        // Taken after the first write. The next call stores the same 1 again, and the version must
        // still go from usn to usn + 1.
        const qint64 usn = settings().getUsn(k.setting);
        waitFor(c.setIntegrations(true)); // every change raises the version by one
        EXPECT_EQ(settings().getUsn(k.setting), usn + 1);
        EXPECT_EQ(std::get<qint64>(settings().getParameter(k.untouched)), untouched);
        waitFor(c.setIntegrations(false));
        EXPECT_EQ(std::get<qint64>(settings().getParameter(k.setting)), 0);
        // The server set another value: a finished sync shows it; 2 is not "on".
        waitFor(settings().updateParameter(k.setting, SettingValue(qint64(2)), false));
        sync.publish(SyncFinishedEvent{});
        // The state is already false here and must stay so, which leaves no change to wait for; a
        // fixed pump gives the sync event time to be handled.
        pump(20);
        EXPECT_FALSE(c.state().value);
        waitFor(settings().updateParameter(k.setting, SettingValue(qint64(1)), false));
        sync.publish(SyncFinishedEvent{});
        // Now the state has to turn from false to true, so waiting for it proves that the finished
        // sync made the cubit read the setting again.
        EXPECT_TRUE(waitUntil([&] { return c.state().value; }));
        waitFor(c.close());
    }
}

// The error reaches the caller, and the state ends on what the store holds. The cubit is also
// built with no sync service here, so null has to be accepted.
TEST_F(EmailSwitches, ARefusedWriteShowsTheStoredValueAgain) {
    FailingSettings failing(settings());
    failing.failing.insert(SettingsArgument::enableReport);
    IntegrationsBasicCubit c(SettingsArgument::enableReport, failing, nullptr);
    EXPECT_ANY_THROW(waitFor(c.setIntegrations(true)));
    EXPECT_FALSE(c.state().value);
    EXPECT_EQ(std::get<qint64>(settings().getParameter(SettingsArgument::enableReport)), 0);
}

// A tile updater that records what it is asked, and can hold a redraw until released.
class RecordingUpdater : public TasklistWidgetUpdater {
public:
    // One entry per recorded request, in call order, with the uid or kind joined on. Reading the
    // selection leaves no entry, so it cannot disturb the expected sequences.
    QStringList calls;
    // Stands for the tile's current selection: a test may preset it, type changes and renames
    // write it, and getWidgetTypeData hands it out.
    TaskListWidgetTypeData selection;
    // Looked at once, when a redraw starts. Clearing it lets later redraws through but does not
    // free one that already waits; that takes release().
    bool holdRedraw = false;
    // The predicates handed to the redraws, in the same order as the "redraw" entries. Calling one
    // later tells whether that redraw still counts as the current one.
    std::vector<std::function<bool()>> currency;
    // The gates are moved out first, so that a redraw which starts while one is being opened adds
    // its gate to the member and not to the vector being walked.
    void release() {
        auto gates = std::move(_gates);
        for (auto &g : gates) g->open();
    }
    // The call is recorded before any waiting, so a test can see that a redraw has begun while it
    // is still held.
    QCoro::Task<> updateWidget(std::function<bool()> onIsCurrent) override {
        calls << QStringLiteral("redraw");
        currency.push_back(onIsCurrent);
        if (holdRedraw) {
            // Shared with _gates: release() drops its own copies, and the one in this coroutine
            // keeps the latch alive until the wait is over.
            auto gate = std::make_shared<async::Latch>();
            _gates.push_back(gate);
            auto waiting = gate->wait();
            co_await waiting;
        }
    }
    // A copy: QCoro's co_return of a non-const lvalue moves from it (it would empty the member).
    QCoro::Task<TaskListWidgetTypeData> getWidgetTypeData() override { co_return TaskListWidgetTypeData(selection); }
    QCoro::Task<> updateWidgetType(TaskListWidgetTypeData d) override {
        calls << QStringLiteral("type");
        selection = d;
        co_return;
    }
    // Changes the name without comparing the uid. Deciding whether the renamed project is the
    // tile's own is left to the cubit, and the rename test checks that decision.
    QCoro::Task<> updateWidgetFromProjectRenamed(QString uid, QString name) override {
        calls << QStringLiteral("renamed:") + uid;
        selection.name = name;
        co_return;
    }
    QCoro::Task<> updateWidgetFromProjectRemoved(QString uid) override {
        calls << QStringLiteral("removed:") + uid;
        co_return;
    }
    QCoro::Task<> updateCreateWidgetType(int kind) override {
        calls << QStringLiteral("create:%1").arg(kind);
        co_return;
    }

private:
    std::vector<std::shared_ptr<async::Latch>> _gates;
};

// The updater and the sync are fixture members, so they outlive the cubit that a test body creates
// as a local.
class TileState : public SettingsFixture {
protected:
    RecordingUpdater updater;
    FakeSyncService sync;
};

TEST_F(TileState, TenTaskEventsDuringARedrawCauseExactlyOneMore) {
    TasklistWidgetCubit c(settings(), &sync, updater);
    updater.holdRedraw = true;
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    // The first redraw must be under way before the burst; otherwise the ten events could fold
    // into it and no second call would follow.
    ASSERT_TRUE(waitUntil([&] { return updater.calls.size() == 1; }));
    for (int i = 0; i < 10; ++i) TasksEventBus::instance().fire<TaskListUpdatedEvent>();
    pump(30);
    EXPECT_FALSE(updater.currency[0]()); // the running redraw was overtaken
    // Cleared before the release, because the follow-up redraw would otherwise wait at a new gate
    // that nobody opens.
    updater.holdRedraw = false;
    updater.release();
    ASSERT_TRUE(waitUntil([&] { return updater.calls.size() == 2; }));
    pump(30);
    EXPECT_EQ(updater.calls, (QStringList{QStringLiteral("redraw"), QStringLiteral("redraw")}));
    EXPECT_TRUE(logs->contains(QStringLiteral("Widget refresh rerun: tasks")));
}

// Four calls are expected: the held redraw, the two control steps in the order they were fired,
// and a single redraw that serves both the new list and the task change.
TEST_F(TileState, ControlStepsRunInOrderBeforeTheRedrawTheyAskFor) {
    TasklistWidgetCubit c(settings(), &sync, updater);
    updater.holdRedraw = true;
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    ASSERT_TRUE(waitUntil([&] { return updater.calls.size() == 1; }));
    // While that redraw runs: a new list, the add tile's target and a task change.
    auto data = std::make_shared<const TaskListWidgetTypeData>(
            TaskListWidgetTypeData{TaskListWidgetType::unsorted, std::nullopt, QStringLiteral("Inbox")});
    // With true the given selection is stored as it is; the sign-out test passes false and finds
    // the empty selection in its place.
    TasksEventBus::instance().fire<TaskListWidgetTypeUpdatedEvent>(data, true);
    TasksEventBus::instance().fire<CreateWidgetTypeUpdatedEvent>(1);
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    pump(30);
    updater.holdRedraw = false;
    updater.release();
    // Waits for at least four, so that a surplus call shows up as a difference in the exact list
    // below and not as a timeout here.
    ASSERT_TRUE(waitUntil([&] { return updater.calls.size() >= 4; }));
    pump(30);
    EXPECT_EQ(updater.calls,
              (QStringList{QStringLiteral("redraw"), QStringLiteral("type"), QStringLiteral("create:1"),
                           QStringLiteral("redraw")}));
    EXPECT_EQ(std::get<TaskListWidgetTypeData>(settings().getParameter(SettingsArgument::tasklistWidgetType)), *data);
}

TEST_F(TileState, ARenameOfTheShownProjectRedrawsWithoutWaitingOnItself) {
    // Set before the cubit exists: P1 is the project that the renamed uid is measured against.
    updater.selection = {TaskListWidgetType::project, QStringLiteral("P1"), QStringLiteral("Old")};
    TasklistWidgetCubit c(settings(), &sync, updater);
    auto fire = [](const char *uid) {
        auto e = std::make_shared<EntityUpdatedEvent>();
        auto p = std::make_shared<ProjectElement>();
        p->uid = QString::fromLatin1(uid);
        p->name = QStringLiteral("New");
        e->project = p;
        TasksEventBus::instance().fire(e);
    };
    fire("OTHER"); // not the tile's project: the step runs and asks for nothing
    // A rename of another project leaves no trace in the updater, so the count of finished control
    // steps is the only sign that the event was handled.
    ASSERT_TRUE(waitUntil([&] { return c.controlsRun().size() == 1; }));
    pump(30);
    EXPECT_EQ(updater.calls, QStringList{});
    // The tile's project: the step marks a redraw and returns, the drain then redraws (no deadlock).
    waitFor(c.updateWidgetFromProjectRenamed(QStringLiteral("P1"), QStringLiteral("New")), 2000);
    // Checked with no pump in between, so the awaited rename may finish only after the redraw it
    // asked for has been made.
    EXPECT_EQ(updater.calls, (QStringList{QStringLiteral("renamed:P1"), QStringLiteral("redraw")}));
    EXPECT_EQ(updater.selection.name, QStringLiteral("New"));
}

TEST_F(TileState, SignOutStoresTheEmptySelectionAndDropsAPendingRedraw) {
    TasklistWidgetCubit c(settings(), &sync, updater);
    updater.holdRedraw = true;
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    ASSERT_TRUE(waitUntil([&] { return updater.calls.size() == 1; }));
    TasksEventBus::instance().fire<TaskCreatedEvent>(); // pending behind the running one
    // The event carries a "today" selection, yet the false flag that goes with it makes the cubit
    // store and pass on the empty one.
    auto signedOut = std::make_shared<const TaskListWidgetTypeData>(
            TaskListWidgetTypeData{TaskListWidgetType::today, std::nullopt, QStringLiteral("Today")});
    TasksEventBus::instance().fire<TaskListWidgetTypeUpdatedEvent>(signedOut, false);
    pump(30);
    updater.holdRedraw = false;
    updater.release();
    ASSERT_TRUE(waitUntil([&] { return updater.calls.contains(QStringLiteral("type")); }));
    pump(30);
    // Without the drop, the second task event would add another "redraw" to this list.
    EXPECT_EQ(updater.calls, (QStringList{QStringLiteral("redraw"), QStringLiteral("type")}));
    const auto stored = std::get<TaskListWidgetTypeData>(settings().getParameter(SettingsArgument::tasklistWidgetType));
    EXPECT_EQ(stored.name, QStringLiteral("empty"));
    EXPECT_EQ(updater.selection.type, TaskListWidgetType::empty);
    // After closing, neither the event bus nor a finished sync may reach the updater, so the count
    // stays at two.
    waitFor(c.close());
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    sync.publish(SyncFinishedEvent{});
    pump(30);
    EXPECT_EQ(updater.calls.size(), 2);
}

// Three pages allow the indexes 0 to 2, and anything outside is pulled to the nearest end: 7
// becomes 2, and -1 becomes 0.
TEST(OnBoardingPages, TheIndexStaysWithinThePages) {
    OnBoardingCubit c({{QStringLiteral("a"), {}, {}}, {QStringLiteral("b"), {}, {}}, {QStringLiteral("c"), {}, {}}});
    EXPECT_EQ(c.state().index, 0);
    c.onPageChanged(2);
    EXPECT_EQ(c.state().index, 2);
    c.onPageChanged(7);
    EXPECT_EQ(c.state().index, 2);
    c.onPageChanged(-1);
    EXPECT_EQ(c.state().index, 0);
}

TEST(ShowcasesTour, StepsStartNextAndReplacement) {
    using K = ShowcaseStepKind;
    const ShowcasesState hidden = ShowcasesHidden{};
    auto shown = [](K k, int i) { return ShowcasesState(ShowcasesShow{k, i}); };
    ShowcasesBloc tour;
    // A start with no steps is not remembered: the list set next stays hidden until start() is
    // called again.
    tour.start(); // no steps yet
    EXPECT_EQ(tour.state(), hidden);
    tour.setSteps({K::addTaskButton, K::calendarDay, K::addTaskButton});
    EXPECT_EQ(tour.state(), hidden); // nothing shows before a start
    tour.start();
    EXPECT_EQ(tour.state(), shown(K::addTaskButton, 0));
    tour.next();
    EXPECT_EQ(tour.state(), shown(K::calendarDay, 1));
    // A new list of three while the second step shows: its second step.
    tour.setSteps({K::calendarDay, K::addTaskButton, K::calendarDay});
    EXPECT_EQ(tour.state(), shown(K::addTaskButton, 1));
    // A list of one: the second step is gone, the tour hides.
    tour.setSteps({K::calendarDay});
    EXPECT_EQ(tour.state(), hidden);
    // Once hidden, the tour is not brought back by a longer list; it needs a new start, which
    // begins at index 0.
    tour.setSteps({K::addTaskButton, K::calendarDay});
    EXPECT_EQ(tour.state(), hidden);
    tour.start();
    tour.next();
    EXPECT_EQ(tour.state(), shown(K::calendarDay, 1));
    tour.next(); // past the last step
    EXPECT_EQ(tour.state(), hidden);
    tour.next();
    EXPECT_EQ(tour.state(), hidden);
    tour.start();
    EXPECT_EQ(tour.state(), shown(K::addTaskButton, 0));
    tour.stop();
    EXPECT_EQ(tour.state(), hidden);
}

} // namespace tiles_and_switches_test
