// Where the hint bubble of a showcase sits beside its target.
#include "screens/widgets/showcases/hint_bubble_layout.h"

#include <gtest/gtest.h>

using namespace vel::kit;

TEST(HintBubbleLayout, SideWidthAndArrowTable) {
    const QMarginsF addTask(12, 12, 12, 72), calendar(12, 12, 12, 12);
    struct Case {
        const char *what;
        QSizeF window;
        QRectF target;
        QMarginsF margin;
        BubbleSide side;
        QRectF bubble;
        double arrow;
    };
    const Case cases[] = {
            // Room on the left: 8 away, centred on the target, arrow at its centre.
            {"left", {1280, 720}, {600, 300, 56, 56}, addTask, BubbleSide::left, {312, 278, 280, 100}, 50},
            // Near the bottom the add-task margin keeps the bubble 72 above the window's edge.
            {"left low", {1280, 720}, {600, 640, 56, 56}, addTask, BubbleSide::left, {312, 548, 280, 100}, 120},
            // Narrow room on the left: the bubble takes what there is, at least 180.
            {"left narrow", {1280, 720}, {220, 300, 40, 40}, calendar, BubbleSide::left, {12, 270, 200, 100}, 50},
            // Less than 168 on both sides, room below: centred under the target.
            {"below", {400, 720}, {150, 100, 100, 40}, calendar, BubbleSide::bottom, {60, 148, 280, 100}, 140},
            // No room below either: above it.
            {"above", {400, 300}, {150, 220, 100, 40}, calendar, BubbleSide::top, {60, 112, 280, 100}, 140},
    };
    for (const auto &c : cases) {
        const auto p = placeHintBubble(c.window, c.target, c.margin, 100);
        EXPECT_EQ(p.side, c.side) << c.what;
        EXPECT_EQ(p.rect, c.bubble) << c.what;
        EXPECT_EQ(p.arrowOffset, c.arrow) << c.what;
    }
    // No side with room: the preferred one.
    EXPECT_EQ(placeHintBubble({200, 100}, {50, 20, 100, 60}, calendar, 100).side, BubbleSide::left);
    EXPECT_EQ(hintArrowCentre(4, 100), 16);
    EXPECT_EQ(hintArrowCentre(95, 100), 84);
}
