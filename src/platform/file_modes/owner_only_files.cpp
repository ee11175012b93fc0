#include "platform/file_modes/owner_only_files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace vel {

unsigned makeNewFilesOwnerOnly() { return ::umask(077); }

namespace {
// Takes the group and other bits away; true when there were any.
bool narrow(const QByteArray &path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if ((st.st_mode & 077) == 0) return false;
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

} // namespace vel
