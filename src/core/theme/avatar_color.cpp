/*
 * Hashes a name to a number, takes the hue from it and converts that hue to RGB at fixed
 * saturation and lightness, so equal names share a colour.
 */
#include "core/theme/avatar_color.h"

#include <cmath>

namespace vel {

quint32 avatarNameHash(const QString &name) {
    // quint32 wraps on overflow, which the mixing relies on; an empty name leaves 0 and so returns
    // 1.
    quint32 h = 0;
    for (QChar ch : name) {
        h += ch.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFU;
    return h == 0 ? 1 : h;
}

QColor generateAvatarColor(const QString &name) {
    const double hue = static_cast<double>(avatarNameHash(name) % 360);
    const double s = 0.5, l = 0.7;
    const double chroma = (1 - std::fabs(2 * l - 1)) * s;
    const double hp = hue / 60.0;
    const double x = chroma * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) {
        r = chroma;
        g = x;
    } else if (hp < 2) {
        r = x;
        g = chroma;
    } else if (hp < 3) {
        g = chroma;
        b = x;
    } else if (hp < 4) {
        g = x;
        b = chroma;
    } else if (hp < 5) {
        r = x;
        b = chroma;
    } else {
        r = chroma;
        b = x;
    }
    // Chroma is 0.3 here, so m is 0.55 and the channels run from 0.55 to 0.85, that is 140 to 217.
    const double m = l - chroma / 2;
    auto to8 = [m](double v) { return static_cast<int>(std::lround((v + m) * 255.0)); };
    return QColor(to8(r), to8(g), to8(b), 255);
}

} // namespace vel
