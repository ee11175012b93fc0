/*
 * Turns a given name into a local path in two stages: the text of the component is checked first,
 * then the joined and cleaned path is tested against its root. The two-level join goes through the
 * single-component one for each level, so both stages apply to each. A refusal is an empty
 * optional, which joinOrThrow turns into an exception.
 */
#include "core/helpers/safe_path.h"

#include "core/errors/errors.h"

#include <QDir>

namespace vel::safe_path {

bool isUidShaped(const QString &uid) {
    // The length is fixed before the loop, so at(i) stays in range. The dashes follow from the
    // groups: 8 digits put the first at index 8, and 4 more digits put the next at 8 + 1 + 4 = 13.
    if (uid.size() != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = uid.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-')) return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

bool isPlainComponent(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // Counted in encoded bytes, not characters: 128 Cyrillic letters take 256 bytes and are
    // refused.
    if (name.toUtf8().size() > 255) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    // A drive form ("C:x") would leave the root on the Windows host.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()) return false;
    return !QDir::isAbsolutePath(name);
}

static bool acceptable(const QString &component, Kind kind) {
    return isPlainComponent(component) && (kind != Kind::Uid || isUidShaped(component));
}

bool isInside(const QString &root, const QString &path) {
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    if (cleanRoot.isEmpty()) return false;
    if (cleanPath == cleanRoot) return true;
    // The closing slash keeps out a sibling with the same beginning: "/data/ab" starts with
    // "/data/a" but not with "/data/a/". A root of "/" already ends in one.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    return cleanPath.startsWith(prefix);
}

std::optional<QString> join(const QString &root, const QString &component, Kind kind) {
    if (root.isEmpty() || !acceptable(component, kind)) return std::nullopt;
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + component);
    // The result must lie below root, so a path equal to root is refused here although isInside()
    // accepts it.
    if (!isInside(root, path) || QDir::cleanPath(path) == QDir::cleanPath(root)) return std::nullopt;
    return path;
}

std::optional<QString> join(const QString &root, const QString &first, Kind firstKind, const QString &second,
                            Kind secondKind) {
    const auto folder = join(root, first, firstKind);
    if (!folder) return std::nullopt;
    const auto path = join(*folder, second, secondKind);
    if (!path || !isInside(root, *path)) return std::nullopt;
    return path;
}

QString joinOrThrow(const QString &root, const QString &component, Kind kind) {
    if (auto path = join(root, component, kind)) return *path;
    throw ArgumentError(QStringLiteral("refused a path component of %1 characters").arg(component.size()));
}

} // namespace vel::safe_path
