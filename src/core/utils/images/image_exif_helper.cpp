/*
 * Re-encodes a picture so that nothing but its pixels reaches the target. The file variant loads
 * the source into memory and passes the bytes to removeExifMetadata, which decodes, copies,
 * encodes in memory and writes the file last. The coroutine runs the same path on a worker thread
 * and hands the written path or the exception back to its awaiting caller.
 */
#include "core/utils/images/image_exif_helper.h"

#include "core/errors/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>
#include <cstring>
#include <qcoro/qcorothread.h>

namespace vel {
namespace {

QString extensionOf(const QString &name) {
    const int dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

bool canWrite(const QByteArray &format) { return QImageWriter::supportedImageFormats().contains(format); }

} // namespace

bool canStripAttachmentExif(const QString &fileName) {
    const QString ext = extensionOf(fileName);
    return ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"webp";
}

QString removeExifMetadata(const QByteArray &bytes, const QString &targetPath) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // the orientation tag turns the pixels before it is dropped
    const QImage decoded = reader.read();
    if (decoded.isNull()) throw FormatError(QStringLiteral("Не удалось декодировать изображение"));
    // Only the pixels survive: a fresh image carries none of the decoded text entries.
    QImage image(decoded.size(), decoded.format());
    // Indexed formats store palette positions as pixels, so the copied rows have no colours
    // without this table; for other formats it is empty.
    image.setColorTable(decoded.colorTable());
    for (int y = 0; y < decoded.height(); ++y)
        memcpy(image.scanLine(y), decoded.constScanLine(y), static_cast<size_t>(decoded.bytesPerLine()));

    QString path = targetPath;
    QByteArray format = "jpeg";
    // Holds for JPEG and WebP alike; PNG replaces it with -1, which leaves the setting to the
    // encoder.
    int quality = 90;
    const QString ext = extensionOf(QFileInfo(targetPath).fileName());
    if (ext == u"png") {
        format = "png";
        quality = -1;
    } else if (ext == u"webp") {
        // Cutting four characters drops "webp" but keeps the dot: "photo.webp" becomes
        // "photo.jpg", while `format` stays "jpeg".
        if (canWrite("webp")) format = "webp";
        else path = targetPath.left(targetPath.size() - 4) + QStringLiteral("jpg");
    }
    // Encoding goes to memory first: a picture that cannot be encoded throws before the target is
    // opened and truncated, so a file already there survives.
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw PlatformError(QStringLiteral("Could not encode the picture: ") + writer.errorString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(encoded) != encoded.size())
        throw PlatformError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
    file.close();
    return path;
}

QString removeExifMetadataFromFile(const QString &sourcePath, const QString &targetPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Could not read ") + sourcePath + QStringLiteral(": ") +
                            source.errorString());
    return removeExifMetadata(source.readAll(), targetPath);
}

QCoro::Task<QString> removeExifMetadataInIsolate(const QString &targetPath, const QString &sourcePath) {
    // The lambda copies both pointers and both paths, so the worker does not depend on the
    // caller's reference parameters. An exception must not leave the thread function, hence it is
    // parked in `failure`.
    auto result = std::make_shared<QString>();
    auto failure = std::make_shared<std::exception_ptr>();
    std::unique_ptr<QThread> worker(QThread::create([=] {
        try {
            *result = removeExifMetadataFromFile(sourcePath, targetPath);
        } catch (...) {
            *failure = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("image-exif"));
    worker->start();
    // Both slots are read only once the thread has finished, so they need no lock.
    co_await qCoro(worker.get()).waitForFinished();
    if (*failure) std::rethrow_exception(*failure);
    co_return *result;
}

} // namespace vel
