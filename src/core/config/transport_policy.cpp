/*
 * Decides from an address's text alone, with no name lookup, whether it points at this computer,
 * and from that whether an unencrypted scheme may be used. isTransportAllowed() passes https and
 * wss for any host and leaves http and ws to isLoopbackHost(), which tries the name, then the IPv4
 * form, then the IPv6 one.
 */
#include "core/config/transport_policy.h"

#include <QStringList>

namespace vel {

namespace {
bool isLoopbackIpv4(QStringView host) {
    const QList<QStringView> parts = host.split(u'.');
    if (parts.size() != 4) return false;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3) return false;
        // isDigit() also accepts the digits of other scripts; the code limit keeps this to ASCII.
        for (QChar c : part)
            if (!c.isDigit() || c.unicode() > 127) return false;
        if (part.toInt() > 255) return false;
    }
    return parts.front().toInt() == 127;
}

// ::1 in any of its spellings (leading zeros, groups written out), or ::ffff:127.x.y.z.
bool isLoopbackIpv6(const QString &host) {
    if (!host.contains(u':')) return false;
    QString text = host.toLower();
    if (text.startsWith(u'[') && text.endsWith(u']')) text = text.mid(1, text.size() - 2);
    if (text.contains(u'%')) return false; // a zone names an interface, not this computer's loopback
    const qsizetype lastColon = text.lastIndexOf(u':');
    const QString tail = text.mid(lastColon + 1);
    QStringList groups;
    if (tail.contains(u'.')) {
        // The IPv4-mapped form: ::ffff:127.0.0.1
        if (!isLoopbackIpv4(tail)) return false;
        // Two hex groups replace the dotted tail so that the group count below works out. Any
        // 127.x.y.z may become 7f00:1, since the final test reads only the high byte, 7f.
        text = text.left(lastColon + 1) + QStringLiteral("7f00:1");
    }
    const qsizetype gap = text.indexOf(QLatin1String("::"));
    if (gap >= 0 && text.indexOf(QLatin1String("::"), gap + 1) >= 0) return false;
    const QString head = gap >= 0 ? text.left(gap) : text;
    const QString rest = gap >= 0 ? text.mid(gap + 2) : QString();
    const QStringList before = head.isEmpty() ? QStringList() : head.split(u':');
    const QStringList after = rest.isEmpty() ? QStringList() : rest.split(u':');
    if (gap < 0 && before.size() != 8) return false;
    // A "::" stands for at least one group, so no more than seven may be written beside it.
    if (before.size() + after.size() > (gap >= 0 ? 7 : 8)) return false;
    groups = before;
    // For ::1 nothing stands before the gap and one group after it, so seven zeros are added to
    // make eight.
    for (qsizetype i = before.size() + after.size(); i < 8; ++i) groups << QStringLiteral("0");
    groups << after;
    QList<quint16> values;
    for (const QString &g : groups) {
        // Four hex digits at most, so the value fits quint16. An empty group comes from a stray
        // colon.
        if (g.isEmpty() || g.size() > 4) return false;
        bool ok = false;
        const uint v = g.toUInt(&ok, 16);
        if (!ok) return false;
        values << quint16(v);
    }
    bool zerosFirst = true;
    for (int i = 0; i < 5; ++i) zerosFirst = zerosFirst && values[i] == 0;
    if (!zerosFirst) return false;
    if (values[5] == 0 && values[6] == 0 && values[7] == 1) return true; // ::1
    return values[5] == 0xffff && (values[6] >> 8) == 0x7f; // ::ffff:127.x.y.z
}
} // namespace

bool isLoopbackHost(const QString &host) {
    if (host.isEmpty()) return false;
    QString name = host;
    // One trailing dot marks a fully qualified name, so "localhost." counts as "localhost".
    if (name.endsWith(u'.')) name.chop(1);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    return isLoopbackIpv4(name) || isLoopbackIpv6(host);
}

bool isTransportAllowed(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) return isLoopbackHost(url.host());
    return false;
}

QString refusedTransportMessage(const QUrl &url) {
    return QStringLiteral("Refused to connect to %1 over plain %2: it is not a host on this computer")
            .arg(url.host(), url.scheme());
}

} // namespace vel
