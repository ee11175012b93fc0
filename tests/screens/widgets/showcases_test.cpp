// One-time hints: the target's rectangle, the dimmed background with a hole that lets presses
// through to the control, the bubble beside it, and a step whose control is not there.
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/showcases/showcases_view.h"
#include "support/wait.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace showcases_test {
namespace {
// Delivers what is queued, deletions included.
void settle() {
    test::pump(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::pump(0);
}
} // namespace

TEST(Showcases, TargetRectanglesAreMovedOutThenClamped) {
    struct Case {
        QRectF rect;
        QMarginsF pad;
        QRectF expected;
    };
    const QSizeF window(1000, 800);
    const Case cases[] = {
            {{100, 100, 50, 50}, {}, {100, 100, 50, 50}}, {{100, 100, 50, 60}, {-4, -4, -4, -28}, {104, 104, 42, 28}},
            {{-20, 10, 60, 40}, {}, {0, 10, 60, 40}},     {{980, 790, 60, 40}, {}, {980, 790, 60, 40}},
            {{0, 0, 2000, 900}, {}, {0, 0, 1000, 800}},   {{100, 100, 6, 20}, {-4, -4, -4, -28}, {104, 104, 0, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(clampShowcaseRect(c.rect, c.pad, window), c.expected) << c.rect.x();
}

TEST(Showcases, PressOnTheDimmedAreaAdvancesAndThePressInTheHoleReachesTheControl) {
    test::KitWindow w(QSize(1280, 720));
    int next = 0, stop = 0, adds = 0;
    auto *add = new QPushButton(QStringLiteral("+"), w.page);
    add->setGeometry(1180, 600, 56, 56);
    add->show();
    QObject::connect(add, &QPushButton::clicked, [&] { ++adds; });
    ShowcaseTargets::set(ShowcaseStep::addTaskButton, add);
    ShowcasesView *view = ShowcasesOverlay::show(
            w.page, ShowcaseStep::addTaskButton, [&] { ++next; }, [&] { ++stop; });
    ASSERT_TRUE(view);
    settle();
    EXPECT_EQ(view->targetRect(), QRectF(1180, 600, 56, 56));
    // The bubble sits on the button's left, 8 away, its bottom at least 72 above the window's.
    const QRect bubble = view->bubble()->geometry();
    EXPECT_EQ(view->bubble()->side(), BubbleSide::left);
    EXPECT_EQ(bubble.right() + 1, 1180 - 8);
    EXPECT_LE(bubble.bottom() + 1, 720 - 72);
    w.click(QPoint(1208, 628)); // inside the hole: the button itself
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(next, 0);
    w.click(QPoint(300, 300));
    EXPECT_EQ(next, 1);
    w.click(view->bubble()->mapTo(&w, view->bubble()->rect().center()));
    EXPECT_EQ(next, 1); // a press on the bubble does nothing
    EXPECT_EQ(stop, 0);
    ShowcasesOverlay::hide();
    settle();
    EXPECT_FALSE(ShowcasesOverlay::current());
    w.click(QPoint(300, 300));
    EXPECT_EQ(next, 1);
}

TEST(Showcases, AStepWhoseControlIsMissingStopsWithoutShowing) {
    test::KitWindow w;
    int stop = 0;
    ShowcaseTargets::set(ShowcaseStep::calendarDay, nullptr);
    ShowcasesView *view = ShowcasesOverlay::show(w.page, ShowcaseStep::calendarDay, {}, [&] { ++stop; });
    ASSERT_TRUE(view);
    settle();
    flushPostFrameCallbacks();
    EXPECT_EQ(stop, 1);
    EXPECT_TRUE(view->hole().isEmpty());
    EXPECT_FALSE(view->bubble()->isVisible());
    ShowcasesOverlay::hide();
}
} // namespace showcases_test
