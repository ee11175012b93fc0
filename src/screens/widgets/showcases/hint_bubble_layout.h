#pragma once

// Where a one-time hint's bubble sits beside its target: the first side with room (left, right,
// below, above), its width from the room there, clamped into the screen margins, with the arrow
// on the edge facing the target, pointing at its centre.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace vel::kit {

enum class BubbleSide { left, right, top, bottom };

struct HintBubblePlacement {
    BubbleSide side = BubbleSide::left;
    QRectF rect;            // the bubble, its height the measured (or estimated) one
    double arrowOffset = 0; // from the bubble's top (left/right) or left (top/bottom) to the arrow
};

// window: the window size; target: its rectangle; margin: the screen margin of the step;
// height: the bubble's measured height (100 until measured).
HintBubblePlacement placeHintBubble(QSizeF window, QRectF target, QMarginsF margin, double height,
                                    BubbleSide preferred = BubbleSide::left);

// The arrow's centre along its edge: at least 16 from either end of the body.
double hintArrowCentre(double arrowOffset, double edgeLength);

} // namespace vel::kit
