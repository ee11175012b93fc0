#pragma once

#include <QString>
#include <optional>

namespace vel::SafePath {

// A name from the server or another user becomes part of a path only through these helpers.
// A plain component is not empty, has no '/' or '\\', no NUL, is neither "." nor "..", and is not
// an absolute or drive form ("C:").
bool isPlainComponent(const QString &name);
// A uid: 1 to 64 characters of letters, digits, '-' and '_' (the form of our upper-case UUIDs).
bool isUidShaped(const QString &uid);
// root + "/" + component, or none when the component is not plain or the result leaves root.
std::optional<QString> child(const QString &root, const QString &component);
// The folder of a stored file: root/<fileUid>; none unless the uid is uid-shaped.
std::optional<QString> attachmentFolder(const QString &root, const QString &fileUid);
// The stored file itself: root/<fileUid>/<fileName>; none unless the uid is uid-shaped and the
// file name a plain component.
std::optional<QString> attachmentPath(const QString &root, const QString &fileUid, const QString &fileName);

} // namespace vel::SafePath
