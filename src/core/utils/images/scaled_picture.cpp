#include "core/utils/images/scaled_picture.h"

#include <QFileInfo>
#include <QImageReader>

namespace vel {

namespace {
bool withinLimits(QSize size, const PictureLimits &limits) {
    return size.isValid() && !size.isEmpty() && size.width() <= limits.maxEdge && size.height() <= limits.maxEdge &&
            qint64(size.width()) * size.height() <= limits.maxPixels;
}
} // namespace

bool isPictureFile(const QString &path, PictureLimits limits) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    QImageReader reader(path);
    return reader.canRead() && withinLimits(reader.size(), limits);
}

QImage readScaledPicture(const QString &path, QSize box, Qt::AspectRatioMode mode, PictureScaling scaling,
                         PictureLimits limits) {
    if (path.isEmpty() || box.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!withinLimits(full, limits)) return {};
    // The decoder's bound on one decode (MB) is one for the whole process: this read gets one just
    // above what its limits let through, and every other reader keeps the bound it had.
    const int otherBound = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(int(limits.maxPixels * 4 / (1024 * 1024)) + 16);
    // EXIF rotation swaps the edges the reader reports only after decoding; the box is matched
    // against the stored orientation, which covers a rotated picture as well.
    const QSize wanted = full.scaled(box, mode).expandedTo(QSize(1, 1));
    const bool shrinks = wanted.width() < full.width() && wanted.height() < full.height();
    if (shrinks || (scaling == PictureScaling::toBox && wanted != full)) reader.setScaledSize(wanted);
    QImage image = reader.read();
    QImageReader::setAllocationLimit(otherBound);
    return image;
}

} // namespace vel
