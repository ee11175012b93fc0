#pragma once

#include <QColor>
#include <QString>

namespace vel {

// The stable pastel colour of an avatar without a picture: the hue comes from a hash of the
// name's UTF-16 code units; saturation 0.5, lightness 0.7, opaque.
QColor generateAvatarColor(const QString &name);
// The hash behind it (one-at-a-time over UTF-16 units, lowest 30 bits, 0 replaced by 1).
quint32 avatarNameHash(const QString &name);

} // namespace vel
