#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace vel {

// The largest pictures read from disk for showing: a file whose header announces an edge above
// kMaxPictureEdge or more than kMaxPicturePixels pixels is refused without being decoded.
inline constexpr int kMaxPictureEdge = 16384;
inline constexpr qint64 kMaxPicturePixels = 64LL * 1000 * 1000;

// Decodes the picture file at the size it is shown: no larger than needed to fill `box` (device
// pixels; Qt::KeepAspectRatioByExpanding) or to fit into it (Qt::KeepAspectRatio); a picture
// smaller than the box keeps its own size. Its header's dimensions are checked first. A null
// image when the file is missing, announces no size, is too large, or cannot be decoded.
QImage readScaledPicture(const QString &path, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding);

} // namespace vel
