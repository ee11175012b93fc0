#include "core/utils/logger/secret_mask.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

namespace vel {

namespace {

// Names (lower-cased, without "_", "-", "." and blanks) whose values are secret as a whole.
constexpr std::array kExactSecretNames = {
        "session", "uidsession", "struidsession", "sessionid", "sessionuid", "authorization",  "proxyauthorization",
        "cookie",  "setcookie",  "apikey",        "xapikey",   "appkey",     "applicationkey", "privatekey",
};

QString normalisedName(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'_' || c == u'-' || c == u'.' || c.isSpace()) continue;
        out.append(c.toLower());
    }
    return out;
}

// Replaces capture group `group` of every match of `rx` in `text` by the mask when the name in
// capture group `nameGroup` is a secret (percent-decoded first when `decodeName`).
QString maskMatches(const QString &text, const QRegularExpression &rx, int nameGroup, int group,
                    const QString &replacement, bool decodeName = false) {
    QString out;
    qsizetype last = 0;
    auto it = rx.globalMatch(text);
    bool changed = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(group) == 0) continue;
        QString name = m.captured(nameGroup);
        if (decodeName && name.contains(u'%')) name = QUrl::fromPercentEncoding(name.toUtf8());
        if (!isSecretKey(name)) continue;
        if (m.captured(group) == replacement) continue;
        if (!changed) out.reserve(text.size());
        changed = true;
        out.append(QStringView(text).mid(last, m.capturedStart(group) - last));
        out.append(replacement);
        last = m.capturedEnd(group);
    }
    if (!changed) return text;
    out.append(QStringView(text).mid(last));
    return out;
}

const QString &mask() {
    static const QString m = QString::fromLatin1(kMaskedSecret);
    return m;
}

// Multipart form fields: a "Content-Disposition: ...; name=\"x\"" line, more header lines, an
// empty line, then the value up to the line break before the next "--" boundary line (or the
// end). One pass over the lines, so a long text without boundaries stays linear.
QString maskMultipart(const QString &text) {
    static const QRegularExpression disposition(QStringLiteral(R"rx(Content-Disposition:[^\r\n]*?\bname="([^"]*)")rx"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QLatin1StringView("Content-Disposition:"), Qt::CaseInsensitive)) return text;
    enum class State { Looking, Headers, Value } state = State::Looking;
    QString out;
    qsizetype copied = 0; // text before this index is already in `out`
    qsizetype valueStart = 0;
    bool secretField = false;
    const auto endValue = [&](qsizetype valueEnd) {
        if (secretField && valueEnd > valueStart &&
            QStringView(text).mid(valueStart, valueEnd - valueStart) != mask()) {
            out.append(QStringView(text).mid(copied, valueStart - copied));
            out.append(mask());
            copied = valueEnd;
        }
        state = State::Looking;
    };
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    while (lineStart <= n) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        const bool last = lineEnd < 0;
        if (last) lineEnd = n;
        qsizetype contentEnd = lineEnd;
        if (contentEnd > lineStart && text.at(contentEnd - 1) == u'\r') --contentEnd;
        const QStringView line = QStringView(text).mid(lineStart, contentEnd - lineStart);
        if (state == State::Value && line.startsWith(u"--")) {
            // The value ends before the line break that precedes the boundary.
            qsizetype valueEnd = lineStart > 0 ? lineStart - 1 : 0;
            if (valueEnd > valueStart && text.at(valueEnd - 1) == u'\r') --valueEnd;
            endValue(std::max(valueEnd, valueStart));
        }
        if (state == State::Looking) {
            if (line.contains(QLatin1StringView("Content-Disposition:"), Qt::CaseInsensitive)) {
                const auto m = disposition.match(line);
                if (m.hasMatch()) {
                    secretField = isSecretKey(m.capturedView(1));
                    state = State::Headers;
                }
            }
        } else if (state == State::Headers) {
            if (line.isEmpty()) {
                state = State::Value;
                valueStart = last ? n : lineEnd + 1;
            }
        }
        if (last) break;
        lineStart = lineEnd + 1;
    }
    if (state == State::Value) endValue(n);
    if (copied == 0) return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

const QString &quotedMask() {
    static const QString m = u'"' + QString::fromLatin1(kMaskedSecret) + u'"';
    return m;
}

const QString &escapedQuotedMask() {
    static const QString m = QStringLiteral("\\\"") + QString::fromLatin1(kMaskedSecret) + QStringLiteral("\\\"");
    return m;
}

// A cheap test that skips the expressions for texts that cannot hold a secret: does the text
// contain one of the hints, compared by case folding (as a case-insensitive search would)? One
// pass over the text; most log lines are short and hold none of the hints' first letters.
bool mayHoldSecret(const QString &text) {
    static constexpr std::array<std::u16string_view, 9> hints = {
            u"pass", u"token", u"session", u"secret", u"auth", u"cookie", u"key", u"bearer", u"pwd",
    };
    const auto fold = [](char16_t c) -> char16_t {
        if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        return QChar(c).toCaseFolded().unicode();
    };
    // For each ASCII letter, the hints that begin with it.
    static const std::array<quint16, 128> byFirst = [] {
        std::array<quint16, 128> t{};
        for (size_t h = 0; h < hints.size(); ++h) t[hints[h].front()] |= quint16(1u << h);
        return t;
    }();
    const char16_t *d = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t first = fold(d[i]);
        if (first >= 0x80) continue;
        for (quint16 set = byFirst[first]; set; set &= quint16(set - 1)) {
            const auto &hint = hints[size_t(std::countr_zero(set))];
            if (qsizetype(hint.size()) > n - i) continue;
            size_t k = 1;
            while (k < hint.size() && fold(d[i + qsizetype(k)]) == hint[k]) ++k;
            if (k == hint.size()) return true;
        }
    }
    return false;
}

} // namespace

bool isSecretKey(QStringView name) {
    if (name.isEmpty()) return false;
    // The application's own storage keys ("userToken.key", "sessionId.key") name the value they hold.
    if (name.size() > 4 && name.endsWith(u".key", Qt::CaseInsensitive)) name.chop(4);
    const QString n = normalisedName(name);
    if (n == u"pass" || n == u"pwd" || n.endsWith(u"pwd") || n == u"passphrase") return true;
    if (n.contains(u"password") || n.contains(u"passwd") || n.contains(u"secret")) return true;
    if (n.endsWith(u"token") || n.endsWith(u"tokens")) return true;
    for (const char *exact : kExactSecretNames)
        if (n == QLatin1StringView(exact)) return true;
    return false;
}

QString maskSecrets(const QString &text) {
    if (text.isEmpty() || !mayHoldSecret(text)) return text;

    using RX = QRegularExpression;
    // Bearer credentials wherever they appear.
    static const RX bearer(QString::fromLatin1(R"rx(\b(bearer)\s+([A-Za-z0-9._~+/\-]+=*))rx"),
                           RX::CaseInsensitiveOption);
    // JSON member: "name": value (string, number, literal or an array of scalars).
    static const RX json(QString::fromLatin1(
            R"rx("((?:[^"\\\r\n]|\\.){1,80})"\s*:\s*("(?:[^"\\]|\\.)*"|-?\d[0-9.eE+\-]*|true|false|\[[^\[\]{}]*\]))rx"));
    // JSON quoted inside a JSON string: \"name\": \"value\".
    static const RX escapedJson(QString::fromLatin1(
            R"rx(\\"([^"\\]{1,80})\\"\s*:\s*(\\"(?:[^"\\]|\\[^"])*\\"|-?\d[0-9.eE+\-]*|true|false))rx"));
    // Header or "name: value" line.
    static const RX headerLine(
            QString::fromLatin1(
                    R"rx(^[ \t]*(?:[A-Z][A-Z ]{0,40}:[ \t]*)?([A-Za-z][A-Za-z0-9_\-]{0,79})[ \t]*:[ \t]*([^\r\n]*[^\s]))rx"),
            RX::MultilineOption);
    // Unquoted name: value inside a line (printed maps such as {password: x, login: y}).
    static const RX loose(
            QString::fromLatin1(
                    R"rx((?:^|(?<=[{,(\s;]))([A-Za-z_][A-Za-z0-9_\-]{0,79})[ \t]*:[ \t]*(?![A-Za-z_][A-Za-z0-9_\-]{0,79}[ \t]*:(?:[ \t]|$))("(?:[^"\\]|\\.)*"|'[^']*'|[^,;}\s)\]]+))rx"),
            RX::MultilineOption);
    // Form bodies and query strings: name=value up to the next separator.
    static const RX form(
            QString::fromLatin1(R"rx((?:^|(?<=[?&;\s"'(,{\[]))([A-Za-z0-9_.\-\[\]%]{1,80})=([^&?\s"'#;,)}\]<>]*))rx"));

    QString out = text;
    out = maskMultipart(out);
    out.replace(bearer, QStringLiteral("\\1 ") + mask());
    out = maskMatches(out, json, 1, 2, quotedMask());
    out = maskMatches(out, escapedJson, 1, 2, escapedQuotedMask());
    out = maskMatches(out, headerLine, 1, 2, mask());
    out = maskMatches(out, loose, 1, 2, mask());
    out = maskMatches(out, form, 1, 2, mask(), true);
    return out;
}

} // namespace vel
