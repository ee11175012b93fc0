/*
 * Works out a hint bubble's side, rectangle and arrow position from plain numbers, with no widget
 * and no stored state. The side is settled first, since the width and both coordinates depend on
 * it.
 */
#include "screens/widgets/showcases/hint_bubble_layout.h"

#include <algorithm>

namespace vel::kit {

namespace {
constexpr double kGap = 8;
constexpr double kMinWidth = 180, kMaxWidth = 280;
// Clamps like the layout rules read: the lower bound wins when the range is empty (a window
// too small for the bubble keeps it at the margin).
double clampLow(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
} // namespace

HintBubblePlacement placeHintBubble(QSizeF window, QRectF r, QMarginsF m, double h, BubbleSide preferred) {
    const double W = window.width(), H = window.height();
    BubbleSide side = preferred;
    // With no room anywhere the preferred side stays. For a target starting at 200 and a margin of
    // 12, the left has 188, so the bubble is 200 - 12 - 8 = 180 wide and starts at 12.
    if (r.left() - m.left() >= 168) side = BubbleSide::left;
    else if (W - m.right() - r.right() >= 168) side = BubbleSide::right;
    else if (H - m.bottom() - r.bottom() >= 68) side = BubbleSide::bottom;
    else if (r.top() - m.top() >= 68) side = BubbleSide::top;

    HintBubblePlacement out;
    out.side = side;
    double width, x, y;
    const QPointF c = r.center();
    if (side == BubbleSide::left || side == BubbleSide::right) {
        const double room = side == BubbleSide::left ? r.left() - m.left() - kGap : W - m.right() - r.right() - kGap;
        width = std::clamp(room, kMinWidth, kMaxWidth);
        x = side == BubbleSide::left ? r.left() - kGap - width : r.right() + kGap;
        x = clampLow(x, m.left(), W - m.right() - width);
        y = clampLow(c.y() - h / 2, m.top(), H - m.bottom() - h);
        // Measured after the clamp, so the arrow still points at the target when the bubble was
        // pushed aside: centre 30, height 100 and margin 12 give y 12 and offset 18.
        out.arrowOffset = c.y() - y;
    } else {
        width = clampLow(kMaxWidth, kMinWidth, W - m.left() - m.right());
        x = clampLow(c.x() - width / 2, m.left(), W - m.right() - width);
        y = side == BubbleSide::top ? r.top() - kGap - h : r.bottom() + kGap;
        y = clampLow(y, m.top(), H - m.bottom() - h);
        out.arrowOffset = c.x() - x;
    }
    out.rect = QRectF(x, y, width, h);
    return out;
}

// On an edge shorter than 32 the lower bound wins.
double hintArrowCentre(double arrowOffset, double edgeLength) {
    return std::max(16.0, std::min(arrowOffset, edgeLength - 16));
}

} // namespace vel::kit
