/*
 * Decides which links may be opened and in what form they leave the application. isOpenable()
 * combines the scheme from schemeOf() with a trial run of tryPercentDecode(); openableForm() then
 * trims mail links and does not repeat that check, so callers ask isOpenable() first.
 */
#include "core/helpers/link_policy.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

namespace vel {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> LinkPolicy::tryPercentDecode(const QString &text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the "%" is at 1 and the size is 3, so 1 +
        // 2 >= 3 gives none.
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hexValue(in[i + 1]);
        const int lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Escapes yield bytes, not characters: "%C3" is 12 * 16 + 3 = 195. UTF-8 is decoded only
        // after the loop, because one character may span several escapes, as in "%C3%A9".
        out += char(hi * 16 + lo);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(out);
    if (decoder.hasError()) return std::nullopt;
    // A lone surrogate in the input comes back from toUtf8() as "?"; that is not a decoding
    // failure of the link itself.
    return decoded;
}

QString LinkPolicy::schemeOf(const QString &link) {
    const QString t = link.trimmed();
    qsizetype i = 0;
    if (t.isEmpty() || !((t[0] >= u'a' && t[0] <= u'z') || (t[0] >= u'A' && t[0] <= u'Z'))) return {};
    // The scheme ends at the first colon, and any character not allowed in a scheme before it
    // means there is none. "example.com:80" therefore gives "example.com", which isOpenable()
    // refuses.
    for (i = 1; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u':') return t.left(i).toLower();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                c == u'.' || c == u'-';
        if (!ok) return {};
    }
    return {};
}

bool LinkPolicy::isOpenable(const QString &link) {
    const QString scheme = schemeOf(link);
    bool allowed = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
    // The scheme has three letters, so the "://" must start at index 3; "vel:board" is refused.
    if (scheme == QLatin1String("vel")) allowed = link.trimmed().mid(3, 3) == QLatin1String("://");
    if (!allowed) return false;
    return tryPercentDecode(link).has_value();
}

QString LinkPolicy::openableForm(const QString &link) {
    const QString t = link.trimmed();
    if (schemeOf(t) != QLatin1String("mailto")) return link;
    const qsizetype q = t.indexOf(u'?');
    if (q < 0) return t;
    QStringList kept;
    const QString query = t.mid(q + 1).section(u'#', 0, 0);
    for (const QString &field : query.split(u'&', Qt::SkipEmptyParts)) {
        // The name is decoded only for the comparison, so an escaped spelling is recognised too;
        // the field is kept as written. "mailto:a@b?subject=Hi&attach=x" becomes
        // "mailto:a@b?subject=Hi".
        const std::optional<QString> name = tryPercentDecode(field.section(u'=', 0, 0));
        if (!name) continue;
        const QString n = name->trimmed().toLower();
        if (n == QLatin1String("subject") || n == QLatin1String("body") || n == QLatin1String("cc") ||
            n == QLatin1String("bcc"))
            kept << field;
    }
    return kept.isEmpty() ? t.left(q) : t.left(q) + u'?' + kept.join(u'&');
}

bool LinkPolicy::isSecureWebPage(const QString &link) {
    const QUrl u(link, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}

bool LinkPolicy::isMailAddress(const QString &link) {
    const QUrl u(link, QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("mailto")) return false;
    const QString address = u.path();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Requires text on both sides of the first "@".
    return at > 0 && at < address.size() - 1 && !address.contains(QLatin1Char('/'));
}

} // namespace vel
