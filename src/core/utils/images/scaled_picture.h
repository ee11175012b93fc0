#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace vel {

// The largest pictures read from disk for showing: a file whose header announces an edge above
// kMaxPictureEdge or more than kMaxPicturePixels pixels is refused without being decoded.
inline constexpr int kMaxPictureEdge = 16384;
inline constexpr qint64 kMaxPicturePixels = 64LL * 1000 * 1000;

// What a reader of pictures accepts; each kind of view may set its own.
struct PictureLimits {
    int maxEdge = kMaxPictureEdge;
    qint64 maxPixels = kMaxPicturePixels;
};

// Whether a picture smaller than its box keeps its own size or is scaled up to the box.
enum class PictureScaling { shrinkOnly, toBox };

// Decodes the picture file at the size it is shown: no larger than needed to fill `box` (device
// pixels; Qt::KeepAspectRatioByExpanding) or to fit into it (Qt::KeepAspectRatio); a smaller
// picture keeps its own size unless `scaling` asks for the box. Its header's dimensions are
// checked against `limits` first. A null image when the file is missing, announces no size, is
// too large, or cannot be decoded.
QImage readScaledPicture(const QString &path, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding,
                         PictureScaling scaling = PictureScaling::shrinkOnly, PictureLimits limits = {});

// Whether the file is a picture that readScaledPicture would decode: its header names a known
// format and a size within `limits`. Reads the header only.
bool isPictureFile(const QString &path, PictureLimits limits = {});

} // namespace vel
