#pragma once

#include <QString>
#include <optional>

namespace vel {

// The one way a name from the server or another user (a file uid, a file name, a board uid)
// becomes a local path. A name is accepted only as a single plain component: not empty, no
// '/' or '\\', not "." or "..", no drive or absolute form, no control characters or NUL, at
// most 255 UTF-8 bytes. Where a uid is meant it must also be uid-shaped (8-4-4-4-12 hex
// digits). The joined path is checked to stay inside its root after cleaning.
namespace safe_path {

enum class Kind { Name, Uid };

bool isPlainComponent(const QString &name);
bool isUidShaped(const QString &uid);

// "<root>/<component>" when the component is acceptable for its kind and the result stays
// inside root; nothing otherwise.
std::optional<QString> join(const QString &root, const QString &component, Kind kind = Kind::Name);

// "<root>/<first>/<second>" (for example a folder per file uid, then the file name), each
// component checked for its own kind.
std::optional<QString> join(const QString &root, const QString &first, Kind firstKind, const QString &second,
                            Kind secondKind);

// As join(), but throws ArgumentError naming nothing of the refused text beyond its length.
QString joinOrThrow(const QString &root, const QString &component, Kind kind = Kind::Name);

// True when path, once cleaned, is root itself or lies below it.
bool isInside(const QString &root, const QString &path);

} // namespace safe_path
} // namespace vel
