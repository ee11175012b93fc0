/*
 * Keeps what the program stores readable by its user alone, and clears away unfinished downloads.
 * The umask covers files yet to be created, narrowToOwner() walks a tree for those already there,
 * and copyFileOwnerOnly() resets the mode a copy takes from its source. Both walks examine entries
 * with lstat(), so a symbolic link is seen as itself and not as its target.
 */
#include "platform/file_modes/owner_only_files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace vel {

unsigned makeNewFilesOwnerOnly() { return ::umask(077); }

namespace {
// Takes the group and other bits away; true when there were any.
bool narrow(const QByteArray &path) {
    struct stat st {};
    // chmod() follows symbolic links, so without this test the mode of a link's target would
    // change.
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if ((st.st_mode & 077) == 0) return false;
    // 0644 becomes 0600 and 0755 becomes 0700.
    return ::chmod(path.constData(), st.st_mode & 0700) == 0;
}
} // namespace

int narrowToOwner(const QString &root) {
    if (!QFileInfo::exists(root)) return 0;
    int narrowed = narrow(QFile::encodeName(root)) ? 1 : 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (narrow(QFile::encodeName(it.next()))) ++narrowed;
    return narrowed;
}

bool isDownloadPartName(const QString &fileName) {
    const QLatin1StringView prefix(kDownloadPartPrefix), suffix(kDownloadPartSuffix);
    // Something must stand between prefix (10 characters) and suffix (5): ".download-.part" alone
    // is no part name.
    return fileName.size() > prefix.size() + suffix.size() && fileName.startsWith(prefix) && fileName.endsWith(suffix);
}

int removeStaleDownloadParts(const QString &root, const QDateTime &before) {
    if (!QFileInfo::exists(root)) return 0;
    const qint64 limit = before.toMSecsSinceEpoch();
    const uid_t me = ::geteuid();
    int removed = 0;
    // Without FollowSymlinks the walk never enters a linked folder.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isDownloadPartName(it.fileName())) continue;
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
        const qint64 written = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // A file written in the very millisecond of `before` stays.
        if (written >= limit) continue;
        if (::unlink(name.constData()) == 0) ++removed;
    }
    return removed;
}

} // namespace vel

namespace vel {

bool copyFileOwnerOnly(const QString &from, const QString &to) {
    // QFile::copy() never overwrites: an existing `to` gives false here, so the remove() below can
    // only hit the copy just made.
    if (!QFile::copy(from, to)) return false;
    if (QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return true;
    QFile::remove(to);
    return false;
}

} // namespace vel
