// Regular expressions of the date parser.
//
// Patterns are written with ECMAScript semantics (no Unicode flag): \d, \w, \W and \b are ASCII-only,
// so a Cyrillic letter counts as a non-word character; \s is the ECMAScript white space (NBSP,
// U+2028 and the other Unicode spaces included); "$" is the end of the text, never the place
// before a final newline; "." stops at line terminators; case-insensitive matching folds Latin and
// Cyrillic letters by their simple upper/lower case pairs only (no "ſ" for "s", no Kelvin sign for
// "k"). `compileEcma` turns such a source into a PCRE pattern for QRegularExpression that behaves
// that way; case folding is spelled out as character classes, so the compiled expression is always
// case-sensitive.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace date_parser {

struct RegexFlags {
    bool caseInsensitive = true;
    bool multiline = false;
    bool dotAll = false;
};

// The PCRE form of an ECMAScript pattern source.
QString ecmaToPcre(const QString &source, RegexFlags flags = {});

// An expression compiled from an ECMAScript source, remembering that source and its flags.
class EcmaRegex {
public:
    EcmaRegex() = default;
    explicit EcmaRegex(QString source, RegexFlags flags = {});

    const QString &source() const { return _source; }
    const RegexFlags &flags() const { return _flags; }
    const QRegularExpression &regex() const { return _regex; }
    int captureCount() const { return _regex.captureCount(); }
    bool isValid() const { return _regex.isValid(); }

    // First match in the text (the text's start counts as "^").
    QRegularExpressionMatch match(QStringView text) const;
    // The same for a slice of a `SearchText`'s cleaned text (valid UTF-16 but for a pair cut at
    // either end, which is checked as usual): the engine does not check the whole remaining text
    // again at every step, which would make a scan of a long text quadratic.
    QRegularExpressionMatch matchValid(QStringView text) const;
    bool matches(QStringView text) const { return match(text).hasMatch(); }

private:
    QString _source;
    RegexFlags _flags;
    QRegularExpression _regex;
};

// The text from `offset` on, as the remaining text of a search. Lone surrogates (which the regular
// expression engine refuses) are replaced with U+FFFD: the copy keeps the length, so offsets stay.
class SearchText {
public:
    explicit SearchText(const QString &text);
    // The remaining text from `offset`; valid until the next call.
    QStringView from(qsizetype offset);
    const QString &text() const { return _clean; }

private:
    QString _clean;
    QString _scratch;
};

// One match of a parser's expression, with a movable index and group overrides.
class RegExpChronoMatch {
public:
    RegExpChronoMatch(QRegularExpressionMatch match, int groupCount, qsizetype baseOffset);

    static std::optional<RegExpChronoMatch> matchOrNull(const QRegularExpressionMatch &match, int groupCount,
                                                        qsizetype baseOffset = 0);

    // Group n: nothing past the expression's groups; the override when one is set; else the group
    // as matched (nothing when it did not take part).
    std::optional<QString> operator[](int n) const;
    QString text(int n) const { return (*this)[n].value_or(QString()); }
    qsizetype length(int n) const { return text(n).size(); }
    bool has(int n) const { return (*this)[n].has_value(); }
    void set(int n, std::optional<QString> value) { _overrides[n] = std::move(value); }
    int groupCount() const { return _groupCount; }

    // The raw group, ignoring overrides.
    std::optional<QString> raw(int n) const;

    qsizetype index = 0;

    QString toString() const;

private:
    QRegularExpressionMatch _match;
    int _groupCount = 0;
    std::map<int, std::optional<QString>> _overrides;
};

// An alternation "(?:k1|k2|...)" of dictionary keys, longest first, dots escaped.
QString matchAnyPattern(const std::vector<QString> &keys);
template <typename Map>
QString matchAnyPatternOf(const Map &dictionary) {
    std::vector<QString> keys;
    for (const auto &entry : dictionary) keys.push_back(entry.first);
    return matchAnyPattern(keys);
}

// The single pattern, optionally followed by up to ten more, separated by an optional comma.
QString repeatedTimeunitPattern(const QString &prefix, const QString &singleTimeunitPattern);

} // namespace date_parser
