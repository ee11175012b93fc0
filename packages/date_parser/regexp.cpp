/*
 * Translates ECMAScript pattern sources into PCRE, compiles them and wraps the matches.
 * ecmaToPcre() rewrites a source in one pass, writing case folding and line-end rules into the
 * pattern itself, and the EcmaRegex constructor compiles the outcome. For scanning, SearchText
 * hands out slices of a cleaned copy whose offsets equal those of the input, matchValid() searches
 * such a slice, and RegExpChronoMatch adds the slice's offset to get a position in the whole text.
 * The builders at the end assemble pattern sources, not compiled expressions.
 */
#include "date_parser/regexp.h"

#include <algorithm>

namespace date_parser {

namespace {

// ECMAScript white space and line terminators, as items of a character class.
const QString &spaceItems() {
    static const QString items = QStringLiteral(
            "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
    return items;
}

// ASCII letters and digits stay readable; anything else becomes a hex escape, so punctuation can't
// act as a metacharacter: "-" gives \x{2d}.
QString literal(char32_t cp) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return QString(QChar(cp));
    return QStringLiteral("\\x{%1}").arg(uint(cp), 0, 16);
}

// The other letters that a case-insensitive ECMAScript match (no Unicode flag) treats as equal:
// the simple upper and lower case forms, never mixing ASCII with non-ASCII.
std::vector<char32_t> caseVariants(char32_t cp) {
    std::vector<char32_t> out;
    // A single QChar can't hold code points above 0xFFFF, so they get no variants.
    if (cp > 0xFFFF) return out;
    const QChar c(cp);
    const bool ascii = cp < 128;
    for (char32_t v : {char32_t(c.toUpper().unicode()), char32_t(c.toLower().unicode())}) {
        // "я" yields "Я", while "ı" yields nothing because its upper case form is the ASCII "I".
        if (v == cp || (v < 128) != ascii) continue;
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    return out;
}

bool isHex(QChar c) {
    return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

// Walks the source once with i always at the next unread character. Escapes are handled first,
// inside and outside classes alike; inClass then picks between the class rules and the rules for
// plain pattern text.
QString ecmaToPcre(const QString &source, RegexFlags flags) {
    QString out;
    out.reserve(source.size() * 2);
    const qsizetype n = source.size();
    bool inClass = false;
    QString classExtra; // other-case letters to add before the class closes
    qsizetype i = 0;
    // Moves pos past the character only when it succeeds; on false the caller's position is
    // unchanged.
    auto readClassAtom = [&](qsizetype &pos, char32_t &cp) -> bool {
        // A plain (or escaped non-letter) character inside a class; false for class escapes.
        if (source[pos] == QLatin1Char('\\')) {
            if (pos + 1 >= n) return false;
            const QChar d = source[pos + 1];
            if (d.isLetterOrNumber() && d.unicode() < 128) return false;
            cp = d.unicode();
            pos += 2;
            return true;
        }
        cp = source[pos].unicode();
        pos += 1;
        return true;
    };
    while (i < n) {
        const QChar c = source[i];
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar d = source[i + 1];
            if (d == QLatin1Char('s')) {
                // Inside a class the items go in bare, since the surrounding brackets are already
                // open.
                out += inClass ? spaceItems() : QStringLiteral("[") + spaceItems() + QStringLiteral("]");
                i += 2;
            } else if (d == QLatin1Char('S') && !inClass) {
                out += QStringLiteral("[^") + spaceItems() + QStringLiteral("]");
                i += 2;
            } else if (d == QLatin1Char('u') && i + 5 < n && isHex(source[i + 2]) && isHex(source[i + 3]) &&
                       isHex(source[i + 4]) && isHex(source[i + 5])) {
                out += QStringLiteral("\\x{") + source.mid(i + 2, 4) + QStringLiteral("}");
                i += 6;
            } else if (d.unicode() < 128 && d.isLetterOrNumber()) {
                // Escapes such as \d, \w, \b or a back reference are copied as they are; \d and \w
                // stay ASCII-only because no Unicode property option is set when compiling.
                out += c;
                out += d;
                i += 2;
            } else {
                // An escaped punctuation character is itself.
                out += literal(d.unicode());
                i += 2;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']')) {
                // The collected other-case letters must go in before the bracket closes, and be
                // cleared so that they don't leak into the next class.
                out += classExtra;
                out += c;
                classExtra.clear();
                inClass = false;
                ++i;
                continue;
            }
            qsizetype pos = i;
            char32_t lo = 0;
            if (!readClassAtom(pos, lo)) {
                out += source.mid(i, 2);
                i += 2;
                continue;
            }
            char32_t hi = lo;
            // A "-" right before "]" is a literal, and so is one followed by a class escape such
            // as \d: hi then stays equal to lo and the next round reads the "-" by itself.
            if (pos + 1 < n && source[pos] == QLatin1Char('-') && source[pos + 1] != QLatin1Char(']')) {
                qsizetype p2 = pos + 1;
                char32_t end = 0;
                if (readClassAtom(p2, end)) {
                    hi = end;
                    pos = p2;
                }
            }
            out += literal(lo);
            if (hi != lo) {
                out += QLatin1Char('-');
                out += literal(hi);
            }
            // The loop visits each code of the range, so only ranges narrower than 0x3000 are
            // expanded; testing hi >= lo first keeps the unsigned subtraction from wrapping.
            if (flags.caseInsensitive && hi >= lo && hi - lo < 0x3000) {
                for (char32_t cp = lo; cp <= hi; ++cp) {
                    for (char32_t v : caseVariants(cp)) {
                        // Letters the range already covers are not repeated. For "[а-я]" the
                        // capitals А to Я lie outside it and are collected.
                        if (v >= lo && v <= hi) continue;
                        classExtra += literal(v);
                    }
                }
            }
            i = pos;
            continue;
        }
        if (c == QLatin1Char('[')) {
            inClass = true;
            out += c;
            ++i;
            // The negation sign has to be copied here, because later in the class "^" would be
            // escaped as an ordinary character.
            if (i < n && source[i] == QLatin1Char('^')) {
                out += source[i];
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('$')) {
            // PCRE's own "$" would also match before a final newline, hence \z. In multiline mode
            // the lookahead accepts the four ECMAScript line terminators without consuming them.
            out += flags.multiline ? QStringLiteral("(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)") : QStringLiteral("\\z");
            ++i;
            continue;
        }
        // Without the multiline flag "^" falls through and is copied unchanged, as PCRE then also
        // ties it to the start of the text.
        if (c == QLatin1Char('^') && flags.multiline) {
            out += QStringLiteral("(?:(?<=[\\n\\r\\x{2028}\\x{2029}])|\\A)");
            ++i;
            continue;
        }
        if (c == QLatin1Char('.')) {
            out += flags.dotAll ? QStringLiteral("(?s:.)") : QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
            ++i;
            continue;
        }
        if (flags.caseInsensitive) {
            const auto variants = caseVariants(c.unicode());
            if (!variants.empty()) {
                // "п" becomes a class of "п" and "П", so a quantifier that follows still applies
                // to one character.
                out += QLatin1Char('[');
                out += literal(c.unicode());
                for (char32_t v : variants) out += literal(v);
                out += QLatin1Char(']');
                ++i;
                continue;
            }
        }
        if (c.unicode() >= 128) {
            out += literal(c.unicode());
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

EcmaRegex::EcmaRegex(QString source, RegexFlags flags) : _source(std::move(source)), _flags(flags) {
    // No pattern options are passed, since the flags are already worked into the pattern text.
    _regex = QRegularExpression(ecmaToPcre(_source, _flags));
    _regex.optimize();
    // Asserts are compiled out of release builds; there isValid() is the way to notice a bad
    // pattern.
    Q_ASSERT_X(_regex.isValid(), "EcmaRegex", qPrintable(_regex.errorString() + QLatin1String(": ") + _source));
}

QRegularExpressionMatch EcmaRegex::match(QStringView text) const { return _regex.match(text); }

QRegularExpressionMatch EcmaRegex::matchValid(QStringView text) const {
    // A slice that cuts a pair at either end is checked (and refused) as usual.
    if (!text.isEmpty() && (text.front().isLowSurrogate() || text.back().isHighSurrogate())) return _regex.match(text);
    return _regex.match(text, 0, QRegularExpression::NormalMatch,
                        QRegularExpression::DontCheckSubjectStringMatchOption);
}

// ---- SearchText ----

SearchText::SearchText(const QString &text) : _clean(text) {
    const qsizetype n = _clean.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = _clean[i];
        if (c.isHighSurrogate()) {
            if (i + 1 < n && _clean[i + 1].isLowSurrogate()) {
                // Steps over the second half of a valid pair, which would otherwise be taken for a
                // lone surrogate.
                ++i;
            } else {
                _clean[i] = QChar::ReplacementCharacter;
            }
        } else if (c.isLowSurrogate()) {
            _clean[i] = QChar::ReplacementCharacter;
        }
    }
}

QStringView SearchText::from(qsizetype offset) {
    // At or past the end there is nothing left to search, so the view is null.
    if (offset >= _clean.size()) return QStringView();
    if (offset < 0) offset = 0;
    if (_clean[offset].isLowSurrogate()) {
        // The second half of a pair: the remaining text starts with a character of its own.
        _scratch = _clean.mid(offset);
        // One unit replaces one unit, so a match position plus offset still points into the full
        // text.
        _scratch[0] = QChar::ReplacementCharacter;
        return QStringView(_scratch);
    }
    return QStringView(_clean).mid(offset);
}

// ---- RegExpChronoMatch ----

RegExpChronoMatch::RegExpChronoMatch(QRegularExpressionMatch match, int groupCount, qsizetype baseOffset)
    : index(baseOffset + match.capturedStart(0)), _match(std::move(match)), _groupCount(groupCount) {}

// A failed search becomes nullopt. Otherwise baseOffset, the start of the searched slice, is added
// to the match position: a match at 3 in a slice starting at 10 gets index 13.
std::optional<RegExpChronoMatch> RegExpChronoMatch::matchOrNull(const QRegularExpressionMatch &match, int groupCount,
                                                                qsizetype baseOffset) {
    if (!match.hasMatch()) return std::nullopt;
    return RegExpChronoMatch(match, groupCount, baseOffset);
}

std::optional<QString> RegExpChronoMatch::raw(int n) const {
    if (n < 0 || n > _groupCount) return std::nullopt;
    // A start of -1 marks a group that took no part, which differs from a group that matched an
    // empty string.
    if (_match.capturedStart(n) < 0) return std::nullopt;
    return _match.captured(n);
}

std::optional<QString> RegExpChronoMatch::operator[](int n) const {
    if (n < 0 || n > _groupCount) return std::nullopt;
    auto it = _overrides.find(n);
    // An override may itself be nullopt; it then hides the matched group, and has() reports false.
    if (it != _overrides.end()) return it->second;
    return raw(n);
}

// Prints the overrides only, in ascending group order; groups as matched don't appear.
QString RegExpChronoMatch::toString() const {
    QStringList groups;
    for (const auto &[k, v] : _overrides)
        groups << QStringLiteral("%1: %2").arg(k).arg(v ? *v : QStringLiteral("null"));
    return QStringLiteral("RegExpChronoMatch { index: %1, _groups: {%2} }")
            .arg(index)
            .arg(groups.join(QStringLiteral(", ")));
}

// ---- pattern builders ----

QString matchAnyPattern(const std::vector<QString> &keys) {
    std::vector<QString> sorted = keys;
    // Alternation takes the first branch that fits, so "ab" has to come before "a" or the longer
    // key would lose. The stable sort keeps the given order among keys of equal length.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString joined = QStringList(sorted.begin(), sorted.end()).join(QLatin1Char('|'));
    // Only dots are escaped; other special characters in a key keep their regex meaning.
    joined.replace(QLatin1Char('.'), QStringLiteral("\\."));
    return QStringLiteral("(?:") + joined + QStringLiteral(")");
}

// Rewrites capturing groups as non-capturing ones, so using the pattern twice adds no group
// numbers for the caller. With an empty prefix, "(\d+)m" becomes
// "(?:\d+)m\s{0,5}(?:,?\s{0,5}(?:\d+)m){0,10}".
QString repeatedTimeunitPattern(const QString &prefix, const QString &single) {
    QString copy;
    copy.reserve(single.size() + 16);
    for (qsizetype i = 0; i < single.size(); ++i) {
        const QChar c = single[i];
        if (c == QLatin1Char('(') && (i + 1 >= single.size() || single[i + 1] != QLatin1Char('?'))) {
            copy += QStringLiteral("(?:");
        } else {
            copy += c;
        }
    }
    return prefix + copy + QStringLiteral("\\s{0,5}(?:,?\\s{0,5}") + copy + QStringLiteral("){0,10}");
}

} // namespace date_parser
