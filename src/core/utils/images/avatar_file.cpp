#include "core/utils/images/avatar_file.h"

#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"

#include <QFile>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <unistd.h>

namespace vel {
namespace {
QString typeName(const std::exception &e) {
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return out;
}
} // namespace

void writeAvatarFile(const QString &targetPath, const QByteArray &bytes, const std::function<bool()> &canReplace) {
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
            if (temp.write(bytes) != bytes.size() || !temp.flush())
                throw PlatformError(QStringLiteral("Could not write ") + tempPath + QStringLiteral(": ") +
                                    temp.errorString());
            ::fsync(temp.handle());
            temp.close();
        }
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
        if (QFile::exists(tempPath)) QFile::remove(tempPath);
        throw;
    }
}

} // namespace vel
