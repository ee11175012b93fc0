#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

// ECMAScript regular-expression semantics on top of QRegularExpression (PCRE2).
//
// Every pattern of the application is written for the ECMAScript dialect: "\d", "\w" and "\b"
// are ASCII-only (PCRE2 without Unicode properties agrees), while "\s" is Unicode white space
// and line ends are LF, CR, U+2028 and U+2029 (PCRE2 differs on both). Patterns here therefore
// spell "\s", ".", multi-line "^"/"$" and end-of-text "$" with the explicit forms below, and
// case-insensitive literals with explicit ASCII letter pairs (PCRE2's caseless UTF mode would
// also fold characters such as U+212A KELVIN SIGN onto "k", which ECMAScript does not).
namespace vel::ecma {

// The characters of ECMAScript "\s", for use inside a character class.
inline constexpr char kWhiteSpaceChars[] =
        "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
// ECMAScript line terminators, for use inside a character class.
inline constexpr char kLineTerminatorChars[] = "\\n\\r\\x{2028}\\x{2029}";

// "\s" and "\S".
QString ws();
QString nonWs();
// "." without the dot-all flag: anything but a line terminator.
QString dot();
// "^" and "$" under the multi-line flag.
QString lineStart();
QString lineEnd();
// "$" without the multi-line flag: the very end of the text.
inline constexpr char kEnd[] = "\\z";

// A case-insensitive ASCII literal: each ASCII letter becomes a two-letter class ("vel" ->
// "[vV][eE][lL]"); everything else is copied as written, so the caller escapes metacharacters.
QString caseless(QStringView literal);

// Compiles a pattern once (callers keep the result in a function-local static). An invalid
// pattern is a programming error: it is logged and matches nothing.
QRegularExpression compile(const QString &pattern,
                           QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

// ECMAScript white space ("\s"), and text trimmed of it at both ends.
bool isWhiteSpace(QChar c);
QString trimmed(const QString &text);

// The text to hand to QRegularExpression for matching: the same text, with every unpaired
// surrogate replaced by U+FFFD so that matching never fails on text that is not valid UTF-16
// (ECMAScript matches such text by code units). Lengths and offsets are unchanged.
QString matchable(const QString &text);

} // namespace vel::ecma
