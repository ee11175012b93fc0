/*
 * Keeps temporary files in a folder under the application's data location, hands out randomly
 * named subfolders and empties the whole on request. Writers register an end function by name in a
 * shared map; clearPrivateTemp() calls these before it removes anything, so that a writer can stop
 * first.
 */
#include "core/helpers/private_temp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <unistd.h>

namespace vel {

namespace {
constexpr QFileDevice::Permissions kOwnerFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::map<QString, std::function<void()>> &writerEnds() {
    static std::map<QString, std::function<void()>> ends;
    return ends;
}

bool removeEntry(const QFileInfo &entry) {
    // A link is removed, never followed.
    if (entry.isSymLink() || !entry.isDir()) return QFile::remove(entry.absoluteFilePath());
    return QDir(entry.absoluteFilePath()).removeRecursively();
}
} // namespace

QString privateTempFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) return {};
    const QString folder = data + QStringLiteral("/tmp");
    const QFileInfo info(folder);
    // A link is refused before the next steps, since setting permissions would act on its target.
    if (info.isSymLink()) return {};
    if (!info.isDir() && !QDir().mkpath(folder)) return {};
    // Runs on each call, so an existing folder with wider permissions is narrowed as well.
    QFile::setPermissions(folder, kOwnerFolder);
    return folder;
}

QString newPrivateTempFolder(const QString &prefix) {
    const QString root = privateTempFolder();
    if (root.isEmpty()) return {};
    QTemporaryDir dir(root + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX")); // made 0700
    if (!dir.isValid()) return {};
    // Without this the folder would vanish when dir goes out of scope. The caller removes it, or
    // it stays until clearPrivateTemp().
    dir.setAutoRemove(false);
    return dir.path();
}

// A second registration under a name replaces the first, and an empty function removes it. An end
// function must not remove its own entry while it runs, because endPrivateTempWriters() is
// iterating over the map.
void beforeClearingPrivateTemp(const QString &name, std::function<void()> end) {
    if (end) writerEnds()[name] = std::move(end);
    else writerEnds().erase(name);
}

void endPrivateTempWriters() {
    for (const auto &[name, end] : writerEnds()) end();
}

bool clearPrivateTemp() {
    endPrivateTempWriters();
    bool all = true;
    // The path is built here because privateTempFolder() would create a missing folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString root = data.isEmpty() ? QString() : data + QStringLiteral("/tmp");
    if (!root.isEmpty() && QFileInfo(root).isDir() && !QFileInfo(root).isSymLink()) {
        for (const QFileInfo &entry :
             QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            all = removeEntry(entry) && all;
    }
    // Earlier versions cropped pictures into one shared folder of the system's temporary folder.
    const QFileInfo legacy(QDir::temp().filePath(QStringLiteral("velora-avatar")));
    // The system's temporary folder can be shared between users, so the folder and each file must
    // belong to this one.
    if (legacy.isDir() && !legacy.isSymLink() && legacy.ownerId() == ::getuid()) {
        for (const QFileInfo &entry : QDir(legacy.absoluteFilePath())
                                              .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (entry.ownerId() == ::getuid()) all = removeEntry(entry) && all;
    }
    return all;
}

} // namespace vel
