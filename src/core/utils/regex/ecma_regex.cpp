/*
 * Builds pattern fragments and prepares both pattern and subject text so that PCRE2 matches as
 * ECMAScript would. The fragment functions wrap the shared character lists in classes or
 * lookarounds, callers join them into a pattern, and compile turns the result into a usable
 * expression. Text takes a separate path, through matchable, before a match. No state is kept
 * between calls.
 */
#include "core/utils/regex/ecma_regex.h"

#include "core/utils/logger/logger.h"

namespace vel::ecma {

QString ws() { return QStringLiteral("[") + QLatin1String(kWhiteSpaceChars) + QStringLiteral("]"); }
QString nonWs() { return QStringLiteral("[^") + QLatin1String(kWhiteSpaceChars) + QStringLiteral("]"); }
QString dot() { return QStringLiteral("[^") + QLatin1String(kLineTerminatorChars) + QStringLiteral("]"); }
QString lineStart() {
    return QStringLiteral("(?:^|(?<=[") + QLatin1String(kLineTerminatorChars) + QStringLiteral("]))");
}
// The lookahead consumes nothing, so the terminator stays available to the rest of the pattern; \z
// covers a last line that has none.
QString lineEnd() { return QStringLiteral("(?=[") + QLatin1String(kLineTerminatorChars) + QStringLiteral("]|\\z)"); }

QString caseless(QStringView literal) {
    QString out;
    out.reserve(literal.size() * 4);
    for (QChar c : literal) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            const char16_t lower = (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
            out += QLatin1Char('[');
            out += QChar(lower);
            out += QChar(char16_t(lower - 32));
            out += QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

QRegularExpression compile(const QString &pattern, QRegularExpression::PatternOptions options) {
    QRegularExpression re(pattern, options);
    if (!re.isValid()) {
        logger().error(QStringLiteral("Invalid regular expression %1: %2 at %3")
                               .arg(pattern, re.errorString())
                               .arg(re.patternErrorOffset()));
        // An empty negative lookahead fails at every position, so callers still hold a valid
        // expression and need no check of their own.
        return QRegularExpression(QStringLiteral("(?!)"));
    }
    re.optimize();
    return re;
}

bool isWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
            u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimmed(const QString &text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isWhiteSpace(text[b])) ++b;
    while (e > b && isWhiteSpace(text[e - 1])) --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

QString matchable(const QString &text) {
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (d[i].isSurrogate()) break;
    }
    if (i == n) return text;
    QString out = text;
    QChar *o = out.data();
    for (; i < n; ++i) {
        // A proper pair is stepped over whole. For D83D D83D DE00 the first unit has no low half
        // after it and is replaced, while the next two stay.
        if (o[i].isHighSurrogate() && i + 1 < n && o[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (o[i].isSurrogate()) o[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

} // namespace vel::ecma
