// The application's lifecycle from Qt's application state, with "resumed" debounced.

#include "app/shell/app_lifecycle.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace app;

TEST(AppLifecycle, ResumedIsToldOnceTheWindowStaysActiveAndNotAfterEveryFocusReturn) {
    qint64 now = 1'000'000;
    AppLifecycle::Options o;
    o.nowMs = [&now] { return now; };
    AppLifecycle life(o);
    QSignalSpy resumed(&life, &AppLifecycle::resumed);
    QSignalSpy states(&life, &AppLifecycle::stateChanged);

    life.onApplicationState(Qt::ApplicationInactive);
    life.onApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(life.settling());
    EXPECT_EQ(resumed.count(), 0) << "not before it settles";
    // Left again before it settled: nothing.
    life.onApplicationState(Qt::ApplicationInactive);
    EXPECT_FALSE(life.settling());
    life.settle();
    EXPECT_EQ(resumed.count(), 0);

    life.onApplicationState(Qt::ApplicationActive);
    life.settle();
    EXPECT_EQ(resumed.count(), 1);

    // A focus return soon after does not resume again; after the gap it does.
    now += 20'000;
    life.onApplicationState(Qt::ApplicationInactive);
    life.onApplicationState(Qt::ApplicationActive);
    life.settle();
    EXPECT_EQ(resumed.count(), 1);
    now += 60'000;
    life.onApplicationState(Qt::ApplicationHidden);
    EXPECT_EQ(life.state(), LifecycleState::paused);
    life.onApplicationState(Qt::ApplicationActive);
    life.settle();
    EXPECT_EQ(resumed.count(), 2);
    EXPECT_EQ(states.count(), 8);
}
