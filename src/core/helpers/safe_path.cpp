#include "core/helpers/safe_path.h"

#include <QDir>
#include <QFileInfo>

namespace vel::SafePath {

bool isPlainComponent(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
    if (name.size() >= 2 && name.at(1) == u':') return false;
    return true;
}

bool isUidShaped(const QString &uid) {
    if (uid.isEmpty() || uid.size() > 64) return false;
    for (const QChar c : uid) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                        c == u'_';
        if (!ok) return false;
    }
    return true;
}

std::optional<QString> child(const QString &root, const QString &component) {
    if (root.isEmpty() || !isPlainComponent(component)) return std::nullopt;
    const QString base = QDir::cleanPath(root);
    const QString out = QDir::cleanPath(base + QLatin1Char('/') + component);
    if (!out.startsWith(base + QLatin1Char('/'))) return std::nullopt;
    return out;
}

std::optional<QString> attachmentFolder(const QString &root, const QString &fileUid) {
    if (!isUidShaped(fileUid)) return std::nullopt;
    return child(root, fileUid);
}

std::optional<QString> attachmentPath(const QString &root, const QString &fileUid, const QString &fileName) {
    const auto folder = attachmentFolder(root, fileUid);
    if (!folder) return std::nullopt;
    return child(*folder, fileName);
}

} // namespace vel::SafePath
