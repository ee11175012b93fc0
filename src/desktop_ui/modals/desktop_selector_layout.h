#pragma once

// Where the arrowed popover of the desktop pickers sits: on the caller's preferred side of the
// anchor, moved to the other axis when the anchor leaves no room on that one, flipped to the
// opposite side when the preferred side is too small and the opposite one larger. The decision
// holds while the anchor and the free area stay the same, so the bubble does not jump when its
// content changes height.

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace vel::kit {

enum class DesktopSelectorSide { left, right, top, bottom };
QString desktopSelectorSideText(DesktopSelectorSide side);

class DesktopSelectorLayout {
public:
    static constexpr double kArrow = 6;

    struct Result {
        QRectF child;             // the bubble's body
        DesktopSelectorSide side; // the side it sits on
        double maxHeight = 0;     // the height the content may take
        QPainterPath shape;       // body and arrow
    };

    // area is the free area (the route less the insets). heightFor gives the content's height at
    // a width within a maximum height.
    Result layout(QRectF anchor, QRectF area, DesktopSelectorSide preferred, double width,
                  const std::function<double(double width, double maxHeight)> &heightFor);

    std::optional<DesktopSelectorSide> chosenSide() const { return _chosen; }

    // The body path with the arrow on the edge facing the anchor centre.
    static QPainterPath withArrow(const QPainterPath &body, QRectF rect, QPointF anchorCenter,
                                  DesktopSelectorSide side);

private:
    std::optional<DesktopSelectorSide> _chosen;
    std::optional<QRectF> _lastAnchor;
    std::optional<QRectF> _lastArea;
};

} // namespace vel::kit
