/*
 * Stores avatar files and inspects image data for animation. Writing goes through a temporary file
 * that takes the target's place only when complete, so readers of the target see the old content
 * or the new. The two image helpers work apart from it: one recognises GIF and WebP by leading
 * bytes, the other extracts a still picture from an animation.
 */
#include "core/utils/images/avatar_file.h"

#include "core/errors/errors.h"
#include "core/errors/type_name.h"
#include "core/utils/logger/logger.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <unistd.h>

namespace vel {
void writeAvatarFile(const QString &targetPath, const QByteArray &bytes, const std::function<bool()> &canReplace) {
    // Placed beside the target, since rename() cannot cross file systems; the UUID keeps parallel
    // writes to one target apart.
    const QString tempPath =
            targetPath + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    logger().debug(QStringLiteral("Запись аватара: пустой=") +
                   (bytes.isEmpty() ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        {
            QFile temp(tempPath);
            if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw PlatformError(QStringLiteral("Could not open ") + tempPath + QStringLiteral(": ") +
                                    temp.errorString());
            // flush() hands Qt's buffer to the system, without which fsync() would have nothing to
            // push to disk.
            if (temp.write(bytes) != bytes.size() || !temp.flush())
                throw PlatformError(QStringLiteral("Could not write ") + tempPath + QStringLiteral(": ") +
                                    temp.errorString());
            ::fsync(temp.handle());
            temp.close();
        }
        // Asked as late as possible, after the slow writing. A refusal leaves the target as it was
        // and returns without an error; an empty function means no condition.
        if (canReplace && !canReplace()) {
            logger().debug(QStringLiteral("Устаревшая конвертация аватара пропущена"));
            QFile::remove(tempPath);
            return;
        }
        // rename(2) replaces the target atomically.
        if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(targetPath).constData()) != 0)
            throw PlatformError(QStringLiteral("Could not move the avatar onto ") + targetPath);
        logger().debug(QStringLiteral("Аватар заменён готовым файлом"));
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Не удалось записать аватар: ") + typeName(e));
        // No temporary file is left behind, and the caller still receives the exception.
        if (QFile::exists(tempPath)) QFile::remove(tempPath);
        throw;
    }
}

bool looksLikeGifOrWebpFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Twelve bytes reach both WebP marks: "RIFF" at 0 and "WEBP" at 8, with the size field between
    // them.
    const QByteArray head = file.read(12);
    file.close();
    if (head.size() >= 6 && head.startsWith("GIF")) return true;
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

std::optional<QByteArray> firstFrameAsPng(const QByteArray &bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer source;
    source.setData(bytes);
    if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    // Still images end here, as do formats for which Qt reports a count of 0, so no value does not
    // mean broken data.
    if (reader.imageCount() <= 1) return std::nullopt;
    const QImage first = reader.read();
    if (first.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !first.save(&out, "PNG") || png.isEmpty()) return std::nullopt;
    return png;
}

} // namespace vel
