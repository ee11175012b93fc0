/*
 * Exercises the startup sequence with fake steps, then the marks it records and the root window it
 * leads to. timedSteps fills a StartupSteps with closures that move a fake clock forward, so
 * runStartup measures exact durations without waiting. Results come back through the marks, the
 * log lines caught by LineRecorder, and the report and rootRan variables the closures write to.
 * The MyApp tests use a real widget to check its layers, its disposal and how clicks move the
 * focus.
 */
#include "app/root/my_app.h"
#include "app/startup/startup_sequence.h"
#include "core/utils/logger/logger.h"
#include "support/fake_clock.h"
#include "support/render.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

using namespace app;

namespace {
// Keeps just the message text of each record, under a mutex, since a sink can be written to from
// more than one thread.
struct LineRecorder : vel::LogSink {
    std::mutex m;
    QStringList lines;
    void write(const vel::LogRecord &r) override {
        std::lock_guard l(m);
        lines << r.message;
    }
};

// Steps that each take a fixed time on the fake clock.
StartupSteps timedSteps(vel::test::FakeClock &clock, qint64 perStep, std::optional<QString> &report, bool &rootRan) {
    // Captures the clock by reference, so the clock must outlive the steps. One closure serves
    // five steps; the observer is a plain function and needs its own, which makes six timed steps.
    auto take = [&clock, perStep]() -> QCoro::Task<> {
        clock.advanceMs(perStep);
        co_return;
    };
    StartupSteps s;
    s.prepareLogSink = take;
    s.installBlocObserver = [&clock, perStep] { clock.advanceMs(perStep); };
    s.initDateFormatting = take;
    s.initialDependencies = take;
    s.initDeepLinks = take;
    s.initTimeZones = take;
    // Writes to the caller's variables by reference; a report that stays empty means runStartup
    // never called this.
    s.reportLongStart = [&report](const QString &text) { report = text; };
    s.runRootView = [&rootRan] { rootRan = true; };
    return s;
}
} // namespace

TEST(Startup, MarksEveryStepInOrderAndReportsOnlyPastThreshold) {
    vel::test::ScopedFakeTime time;
    auto rec = std::make_shared<LineRecorder>();
    vel::logger().addSink(rec);
    // Six timed steps: 500 ms each is exactly 3000 ms, which does not report.
    std::optional<QString> report;
    bool rootRan = false;
    auto marks = vel::test::waitFor(runStartup(timedSteps(time.clock, 500, report, rootRan)));
    EXPECT_FALSE(report);
    EXPECT_TRUE(rootRan);
    QStringList names;
    for (const auto &m : marks.marks()) names << m.first;
    EXPECT_EQ(names,
              (QStringList{"EngineBinding", "LogSink", "BlocObserver", "Orientation", "DateFormatting", "Dependencies",
                           "TimeZones"}));
    // 3000 is the running total at the last mark. Deep links have no mark of their own, so their
    // 500 ms and the 500 ms of the time zones both fall under TimeZones.
    EXPECT_EQ(marks.marks().last().second, 3000) << "deep links are timed inside the TimeZones step";
    EXPECT_TRUE(rec->lines.contains("LogSink prepared: 500ms"));
    EXPECT_TRUE(rec->lines.contains("Total initialization time: 3000ms"));
    // The logger is shared by the whole process, so a sink left in place would go on recording in
    // later tests.
    vel::logger().removeSink(rec);

    // One millisecond more reports, with each step's own time and the running total.
    std::optional<QString> slow;
    auto steps = timedSteps(time.clock, 500, slow, rootRan);
    // Copied before the step is replaced, or the new closure would call itself. The step now takes
    // 501 ms, which with the 500 ms of the deep links gives the 1001 ms expected below.
    auto base = steps.initTimeZones;
    steps.initTimeZones = [&time, base]() -> QCoro::Task<> {
        time.clock.advanceMs(1);
        co_await base();
    };
    vel::test::waitFor(runStartup(std::move(steps)));
    ASSERT_TRUE(slow);
    EXPECT_EQ(*slow,
              " Initialization times:- EngineBinding: 0ms (total: 0ms) - LogSink: 500ms (total: 500ms) "
              "- BlocObserver: 500ms (total: 1000ms) - Orientation: 0ms (total: 1000ms) "
              "- DateFormatting: 500ms (total: 1500ms) - Dependencies: 500ms (total: 2000ms) "
              "- TimeZones: 1001ms (total: 3001ms) Total time: 3001ms");
}

TEST(Startup, FailingStepStopsBeforeTheRootView) {
    bool rootRan = false;
    StartupSteps s;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
    // exception is kept in the task and comes out where the task is awaited.
    s.initialDependencies = []() -> QCoro::Task<> {
        throw std::runtime_error("database cannot open");
        co_return;
    };
    s.runRootView = [&] { rootRan = true; };
    EXPECT_THROW(vel::test::waitFor(runStartup(std::move(s))), std::runtime_error);
    EXPECT_FALSE(rootRan);
}

TEST(StartupMarks, EachNameIsWrittenOnce) {
    StartupMarks m;
    // The second mark for A is dropped, so B is measured from 5 and not from 9: 12 - 5 = 7 ms.
    m.mark("A", 5);
    m.mark("A", 9);
    m.mark("B", 12);
    EXPECT_EQ(m.reportText(12), " Initialization times:- A: 5ms (total: 5ms) - B: 7ms (total: 12ms) Total time: 12ms");
}

TEST(MyApp, OverlayCoversContentAndDisposalRunsOnceInOrder) {
    // Declared outside the block so that it outlives root, whose dispose steps write to it.
    QStringList ran;
    {
        MyApp root;
        root.resize(800, 600);
        root.show();
        EXPECT_EQ(root.windowTitle(), "Velora");
        EXPECT_EQ(root.overlay()->geometry(), root.rect());
        EXPECT_EQ(root.content()->geometry(), root.rect());
        EXPECT_TRUE(root.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(QFile::exists(vel::test::renderToPng(root, "root_view")));
        root.addDisposeStep("DiagnosticDelivery", [&] { ran << "DiagnosticDelivery"; });
        // Records its name before throwing, so the final list shows both that it ran and that the
        // step after it still did.
        root.addDisposeStep("failing", [&] {
            ran << "failing";
            throw std::runtime_error("x");
        });
        root.addDisposeStep("TasksEventBus", [&] { ran << "TasksEventBus"; });
        root.dispose();
        // A second call must run nothing again. The list is checked after root is destroyed, so
        // steps repeated by its destruction would show too.
        root.dispose();
    }
    EXPECT_EQ(ran, (QStringList{"DiagnosticDelivery", "failing", "TasksEventBus"}));
}

TEST(MyApp, AClickOutsideATextFieldTakesTheFocusAwayAndOneOnAnotherFieldMovesIt) {
    MyApp root;
    root.resize(800, 600);
    auto *page = new QWidget;
    auto *name = new QLineEdit(page);
    auto *other = new QLineEdit(page);
    auto *label = new QLabel(QStringLiteral("Today"), page);
    name->setGeometry(10, 10, 200, 30);
    other->setGeometry(10, 50, 200, 30);
    label->setGeometry(10, 100, 200, 30);
    root.content()->addWidget(page);
    root.content()->setCurrentWidget(page);
    root.show();
    // A widget has the focus only while its window is active, so the checks below need this first.
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    name->setFocus();
    ASSERT_TRUE(vel::test::waitUntil([&] { return name->hasFocus(); }));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus()) << "a click on another field gives it the focus";
    // A QLabel takes no focus on a click by default, so Qt alone would leave it in the field;
    // clearing it is the root's doing.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(other->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}
