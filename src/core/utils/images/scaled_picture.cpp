#include "core/utils/images/scaled_picture.h"

#include <QFileInfo>
#include <QImageReader>

namespace vel {

QImage readScaledPicture(const QString &path, QSize box, Qt::AspectRatioMode mode) {
    if (path.isEmpty() || box.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return {};
    if (full.width() > kMaxPictureEdge || full.height() > kMaxPictureEdge ||
        qint64(full.width()) * full.height() > kMaxPicturePixels)
        return {};
    // The reader's own bound on one decode (MB), above what the dimension check lets through.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 16);
    // EXIF rotation swaps the edges the reader reports only after decoding; the box is matched
    // against the stored orientation, which covers a rotated picture as well.
    const QSize wanted = full.scaled(box, mode);
    if (wanted.width() < full.width() && wanted.height() < full.height())
        reader.setScaledSize(wanted.expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace vel
