// Build steps in turns of their own: one per turn of the loop, in the order asked, skipped once
// their context has gone; the steps a step asks for come after those already waiting, unless
// asked for before them.
#include "screens/widgets/kit/turns.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vel;

namespace {

// One turn of the loop after the steps' spacing has passed.
void oneTurn() {
    QTest::qSleep(6);
    QCoreApplication::processEvents();
}

TEST(Turns, OneStepPerTurnInOrderSkippingThoseWhoseContextWent) {
    kit::runPendingTurns();
    QObject page;
    auto gone = std::make_unique<QObject>();
    QStringList ran;
    kit::inTurnOfItsOwn(&page, [&] {
        ran << QStringLiteral("list");
        // Asked for by a step: behind what already waits.
        kit::inTurnOfItsOwn(&page, [&] { ran << QStringLiteral("planner"); });
    });
    kit::inTurnOfItsOwn(gone.get(), [&] { ran << QStringLiteral("gone"); });
    kit::inTurnOfItsOwn(&page, [&] { ran << QStringLiteral("quick add"); });
    kit::inTurnOfItsOwn(nullptr, [&] { ran << QStringLiteral("no context"); });
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs in the turn that asks";
    gone.reset();

    oneTurn();
    EXPECT_EQ(ran, QStringList{QStringLiteral("list")});
    oneTurn();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("list"), QStringLiteral("quick add")}))
            << "the step of a context that went is skipped, not given a turn";
    oneTurn();
    oneTurn();
    EXPECT_EQ(ran,
              (QStringList{QStringLiteral("list"), QStringLiteral("quick add"), QStringLiteral("no context"),
                           QStringLiteral("planner")}));
    EXPECT_EQ(kit::pendingTurns(), 0);
}

TEST(Turns, AStepAskedBeforeOthersRunsNextAndItsOwnStepsFollowIt) {
    kit::runPendingTurns();
    QObject page;
    QStringList ran;
    kit::inTurnOfItsOwn(&page, [&] { ran << QStringLiteral("next tab"); });
    kit::inTurnBeforeOthers(&page, [&] {
        ran << QStringLiteral("made");
        // The page's own part, asked for while it is made: after the page is in.
        kit::inTurnOfItsOwn(&page, [&] { ran << QStringLiteral("quick add"); });
        kit::inTurnBeforeOthers(&page, [&] {
            ran << QStringLiteral("styled");
            kit::inTurnBeforeOthers(&page, [&] { ran << QStringLiteral("shown"); });
        });
    });
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs in the turn that asks";
    kit::runPendingTurns();
    EXPECT_EQ(ran,
              (QStringList{QStringLiteral("made"), QStringLiteral("styled"), QStringLiteral("shown"),
                           QStringLiteral("next tab"), QStringLiteral("quick add")}));
}

TEST(Turns, RunPendingTurnsRunsEverythingAskedIncludingWhatTheStepsAsk) {
    QObject page;
    int depth = 0;
    std::function<void()> step = [&] {
        if (++depth < 4) kit::inTurnOfItsOwn(&page, step);
    };
    kit::inTurnOfItsOwn(&page, step);
    kit::runPendingTurns();
    EXPECT_EQ(depth, 4);
    EXPECT_EQ(kit::pendingTurns(), 0);
}

} // namespace
