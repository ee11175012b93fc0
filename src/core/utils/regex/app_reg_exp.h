#pragma once

#include <QList>
#include <QRegularExpression>
#include <utility>

namespace vel {

// The regular expressions that several parts of the application share. Each is compiled once,
// on first use, and shared for the life of the process. They follow ECMAScript semantics
// (see ecma_regex.h): match against ecma::matchable(text).
class AppRegExp {
public:
    // An internal task link with literal braces and an 8-4-4-4-12 uid (case-insensitive).
    static const QRegularExpression &urlRegExp();
    // Internal card, board and project links, braces literal or percent-encoded, 36 hex digits
    // and hyphens in any arrangement (case-insensitive).
    static const QRegularExpression &cardUrlRegExp();
    static const QRegularExpression &boardUrlRegExp();
    static const QRegularExpression &projectUrlRegExp();
    // A web address up to the first white space, ")", ">", "]" or "}" (case-insensitive).
    static const QRegularExpression &httpUrlRegExp();
    // An e-mail address inside text (one domain label, a full stop, a top-level label).
    static const QRegularExpression &emailRegExpInText();
    // A word of 10 to 15 digits.
    static const QRegularExpression &digitsOnlyPhoneRegExp();
    // A formatted phone number not inside a word.
    static const QRegularExpression &phoneIntlPrettyRegExp();
    // The matches of phoneIntlPrettyRegExp() in text, left to right and without overlap, as
    // (start, length) pairs: the same matches, found in one pass linear in the text's length (the
    // pattern itself backtracks quadratically on long runs such as "1-1-1-...", and a match tried
    // at every "+" of "+7 999 +7 999 ..." would check the rest of the text each time).
    static QList<std::pair<int, int>> prettyPhoneMatches(const QString &text);
    // Every character but digits and "+".
    static const QRegularExpression &cleanPhoneRegExp();
    // A uid as the last path segment of an address; group 1 is the uid (case-insensitive).
    static const QRegularExpression &uidPattern();
    // A whole text that is one e-mail address with one or more domain labels.
    static const QRegularExpression &emailRegExp();
    // A whole text that is one e-mail address, full stops allowed anywhere in the domain.
    static const QRegularExpression &defaultEmailRegExp();
    // A working-time range such as 9:00-18:00.
    static const QRegularExpression &timeRangeRegExp();
    // Any letter of the Russian alphabet, "ё" and "Ё" included.
    static const QRegularExpression &cyrillicRegExp();

    // True when the pattern is found in text (the anchored patterns test the whole text).
    static bool matches(const QRegularExpression &re, const QString &text);
};

} // namespace vel
