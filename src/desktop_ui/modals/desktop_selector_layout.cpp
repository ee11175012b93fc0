/*
 * Computes the rectangle, side and outline of an arrowed bubble from plain geometry, without
 * touching a widget. layout() first settles the axis, then measures the space on both sides of the
 * anchor, asks the caller for the content height and picks the side. That side is remembered
 * between calls and limits the height in later ones, so one DesktopSelectorLayout object has to
 * serve one bubble. withArrow() finally joins the arrow to the body.
 */
#include "desktop_ui/modals/desktop_selector_layout.h"

#include <algorithm>

namespace vel::kit {

QString desktopSelectorSideText(DesktopSelectorSide side) {
    // Indexed by the enum value, so the order has to match the declaration of DesktopSelectorSide.
    static const char *names[] = {"left", "right", "top", "bottom"};
    return QStringLiteral("DesktopSelectorSide.") + QLatin1String(names[int(side)]);
}

namespace {
DesktopSelectorSide opposite(DesktopSelectorSide s) {
    switch (s) {
    case DesktopSelectorSide::left: return DesktopSelectorSide::right;
    case DesktopSelectorSide::right: return DesktopSelectorSide::left;
    case DesktopSelectorSide::top: return DesktopSelectorSide::bottom;
    case DesktopSelectorSide::bottom: return DesktopSelectorSide::top;
    }
    return s;
}
bool horizontalSide(DesktopSelectorSide s) { return s == DesktopSelectorSide::left || s == DesktopSelectorSide::right; }
} // namespace

DesktopSelectorLayout::Result DesktopSelectorLayout::layout(QRectF anchor, QRectF area, DesktopSelectorSide preferred,
                                                            double width,
                                                            const std::function<double(double, double)> &heightFor) {
    Result r{};
    // Returns an empty body and leaves the remembered side as it was.
    if (area.width() <= 0 || area.height() <= 0) {
        r.side = preferred;
        return r;
    }
    const double a = kArrow;
    DesktopSelectorSide side = preferred;
    // An axis is given up when neither side has room for more than the arrow. With an area from 8
    // to 792 and an anchor from 10 to 790, the arrow would reach 4 and 796, so a left or right
    // preference becomes bottom. The horizontal test comes first, so when both axes are full the
    // bubble goes above or below.
    const bool noHorizontalRoom = anchor.left() - a <= area.left() && anchor.right() + a >= area.right();
    const bool noVerticalRoom = anchor.top() - a <= area.top() && anchor.bottom() + a >= area.bottom();
    if (noHorizontalRoom) {
        if (horizontalSide(side)) side = DesktopSelectorSide::bottom;
    } else if (noVerticalRoom) {
        if (!horizontalSide(side)) side = DesktopSelectorSide::right;
    }
    const bool horizontal = horizontalSide(side);
    const double extent = horizontal ? area.width() : area.height();
    // Space between the area's edge and the arrow tip. For an anchor from 100 to 200 in an area
    // from 8 to 792, before is 86 and after is 586. An anchor outside the area gives 0, not a
    // negative space.
    const double before =
            std::clamp(horizontal ? anchor.left() - area.left() - a : anchor.top() - area.top() - a, 0.0, extent);
    const double after = std::clamp(
            horizontal ? area.right() - anchor.right() - a : area.bottom() - anchor.bottom() - a, 0.0, extent);
    const bool beforeSide = side == DesktopSelectorSide::left || side == DesktopSelectorSide::top;
    const double preferredSpace = beforeSide ? before : after;
    const double oppositeSpace = beforeSide ? after : before;

    // A change of content height alone keeps the side; a moved anchor or a resized area decides
    // anew.
    if (_lastAnchor != anchor || _lastArea != area) _chosen.reset();
    _lastAnchor = anchor;
    _lastArea = area;

    const double w = std::min(width, area.width());
    const double childWidth = horizontal ? std::min(w, std::max(before, after)) : w;
    double maxHeight;
    // Until a side is chosen, the content may use the larger space; afterwards it gets the space
    // of its own side. With 100 above, 400 below and top preferred, content 80 high settles on
    // top, and if it grows to 300 it is held to 100 instead of jumping below.
    if (horizontal) maxHeight = area.height();
    else if (!_chosen) maxHeight = std::max(before, after);
    else maxHeight = *_chosen == side ? preferredSpace : oppositeSpace;
    const double childHeight = std::min(heightFor(childWidth, maxHeight), maxHeight);

    const double needed = horizontal ? w : childHeight;
    // Both conditions are needed: with equal space on both sides the preferred one stays, even
    // when the content does not fit. With 100 above and 400 below, content 300 high moves from top
    // to bottom.
    if (!_chosen) _chosen = (preferredSpace < needed && preferredSpace < oppositeSpace) ? opposite(side) : side;
    const DesktopSelectorSide chosen = *_chosen;

    const QPointF c = anchor.center();
    double x, y;
    switch (chosen) {
    case DesktopSelectorSide::left: x = anchor.left() - a - childWidth; break;
    case DesktopSelectorSide::right: x = anchor.right() + a; break;
    default: x = c.x() - childWidth / 2;
    }
    switch (chosen) {
    case DesktopSelectorSide::top: y = anchor.top() - a - childHeight; break;
    case DesktopSelectorSide::bottom: y = anchor.bottom() + a; break;
    default: y = c.y() - childHeight / 2;
    }
    // Centring on the anchor can push the body past the area, so it is moved back in. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - childWidth));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - childHeight));
    r.child = QRectF(x, y, childWidth, childHeight);
    r.side = chosen;
    r.maxHeight = maxHeight;
    QPainterPath body;
    body.addRoundedRect(r.child, 10, 10);
    r.shape = withArrow(body, r.child, c, chosen);
    return r;
}

QPainterPath DesktopSelectorLayout::withArrow(const QPainterPath &body, QRectF rect, QPointF anchorCenter,
                                              DesktopSelectorSide side) {
    if (rect.isEmpty()) return body;
    const bool horizontal = horizontalSide(side);
    const double L = horizontal ? rect.height() : rect.width();
    // Keeps the arrow clear of the rounded corners while it follows the anchor's centre. On a
    // short edge both values shrink: an edge of 20 gives an inset of 10 and a half width of 5.
    const double inset = std::min(L / 2, 16.0);
    const double half = std::min(L / 4, 6.0);
    QPointF base, tip, across;
    if (horizontal) {
        const double yy =
                std::clamp(anchorCenter.y(), rect.top() + inset, std::max(rect.top() + inset, rect.bottom() - inset));
        // A bubble on the left of the anchor carries its arrow on its right edge, and so on for
        // the other sides.
        base = QPointF(side == DesktopSelectorSide::left ? rect.right() : rect.left(), yy);
        tip = base + QPointF(side == DesktopSelectorSide::left ? kArrow : -kArrow, 0);
        across = QPointF(0, half);
    } else {
        const double xx =
                std::clamp(anchorCenter.x(), rect.left() + inset, std::max(rect.left() + inset, rect.right() - inset));
        base = QPointF(xx, side == DesktopSelectorSide::top ? rect.bottom() : rect.top());
        tip = base + QPointF(0, side == DesktopSelectorSide::top ? kArrow : -kArrow);
        across = QPointF(half, 0);
    }
    QPainterPath arrow;
    arrow.moveTo(base - across);
    arrow.lineTo(tip);
    arrow.lineTo(base + across);
    arrow.closeSubpath();
    // A union gives one outline, so the border is not drawn across the arrow's base.
    return body.united(arrow);
}

} // namespace vel::kit
