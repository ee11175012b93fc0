#pragma once

#include <QDateTime>
#include <QString>

namespace vel {

// Files and folders the program creates from now on are owner-only: 0600 and 0700 whatever
// mode a library asks for (the process's umask becomes 077). Returns the mask it replaced.
unsigned makeNewFilesOwnerOnly();

// Narrows what an earlier version left readable by others under `root`: the folder and every
// folder below it to 0700, every file to 0600 (only group and other bits are taken away).
// Symbolic links are not followed. Returns how many entries were narrowed.
int narrowToOwner(const QString &root);

// A download is written to a hidden part file beside its place (prefix, a uuid, suffix) and
// renamed into place once it is whole.
inline constexpr char kDownloadPartPrefix[] = ".download-";
inline constexpr char kDownloadPartSuffix[] = ".part";
bool isDownloadPartName(const QString &fileName);

// Removes the unfinished downloads a killed program left under `root`: regular files of
// this user, named as parts, last written before `before` (the running session's start, so that
// its own downloads are left alone). Symbolic links are neither followed nor removed. Returns how
// many were removed.
int removeStaleDownloadParts(const QString &root, const QDateTime &before);

} // namespace vel

namespace vel {

// QFile::copy, with the copy owner-only (0600) whatever mode its source has: QFile::copy gives
// the copy its source's mode, so a picture attached from a shared folder would keep 0644.
bool copyFileOwnerOnly(const QString &from, const QString &to);

} // namespace vel
