#pragma once

// Frosted surfaces: what lies beneath an overlay panel is grabbed once when the panel opens and
// blurred, and the panel paints that picture under its own fill.

#include <QImage>
#include <QRect>
#include <QWidget>

namespace vel::kit {

// A Gaussian-like blur of the image (three box passes). Large sigmas work on a scaled-down copy.
QImage blurImage(const QImage &image, double sigma);

// The window content that lies beneath the overlay layer in rect (overlay coordinates), drawn
// without the overlay itself. Empty when the layer has no parent.
QImage grabBeneathOverlay(QWidget *overlayLayer, const QRect &rect);

} // namespace vel::kit
