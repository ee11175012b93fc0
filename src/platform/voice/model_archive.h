#pragma once

// The recognition model arrives as a ZIP archive and is used as a folder. The archive unpacks
// into a temporary folder beside the target and is renamed into place only when complete, so a
// half-unpacked model is never taken for a whole one. Entries with an absolute name, a ".."
// step or a link are refused. Only stored and deflated entries are read; each entry's declared
// size is checked against its bytes and it is inflated in pieces straight to its file.

#include <QString>
#include <functional>
#include <memory>

namespace vel {
class OfflineModel;
}

namespace vel {

// An archive with more entries, or entries that unpack to more bytes in all, is refused before
// anything is written.
constexpr int kMaxModelArchiveEntries = 20000;
constexpr qint64 kMaxModelUnpackedBytes = qint64(4) << 30;

// The folder of an archive: its path without the ".zip" extension.
QString modelFolderForArchive(const QString &archivePath);

// Unpacks archivePath into targetFolder (which must not exist yet). Throws std::runtime_error
// when the archive is unreadable or holds a refused entry; nothing is left behind then.
void unpackModelArchive(const QString &archivePath, const QString &targetFolder);

// The model folder to load: the folder itself when it exists; else the archive beside it is
// unpacked first. Throws std::runtime_error when neither is there or the unpacking fails.
QString ensureModelFolder(const QString &folder);

// The model of a folder: ensureModelFolder, then load. A folder that came from the archive and
// fails to load is removed, so that the next capture unpacks the archive again.
std::shared_ptr<OfflineModel>
loadModelFromFolder(const QString &folder, const std::function<std::shared_ptr<OfflineModel>(const QString &)> &load);

} // namespace vel
