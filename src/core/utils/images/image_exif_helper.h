#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace vel {

// True when the text after the last "." (lower-cased; the whole name when there is no ".") is
// jpg, jpeg, png or webp.
bool canStripAttachmentExif(const QString &fileName);

// Decodes the picture and encodes it again so that no metadata of the source travels with it.
// The EXIF orientation is applied to the pixels first, so the picture keeps the way it looked.
// The format follows the target name: PNG for .png, WebP for .webp when an encoder is available,
// JPEG (quality 90) otherwise; a .webp target without a WebP encoder gets the extension .jpg, so
// a file's name never lies about its bytes. Returns the path written (replacing any file there).
// FormatError "Не удалось декодировать изображение" when the bytes are not a picture.
QString removeExifMetadata(const QByteArray &bytes, const QString &targetPath);
QString removeExifMetadataFromFile(const QString &sourcePath, const QString &targetPath);
// Runs removeExifMetadataFromFile on a worker thread named "image-exif"; a failure there reaches
// the caller.
QCoro::Task<QString> removeExifMetadataInIsolate(const QString &targetPath, const QString &sourcePath);

} // namespace vel
