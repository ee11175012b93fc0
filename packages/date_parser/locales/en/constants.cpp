/*
 * Keeps the English word tables, builds regular-expression fragments from them and turns matched
 * text back into numbers. A table feeds both the pattern that finds a word and the lookup that
 * gives its value, so a new entry extends the two together. The tables and patterns are
 * function-local statics, built on first call in whatever order they need each other and returned
 * by reference. Parsers embed the fragments in their own expressions and then pass the captured
 * groups to the parse functions here.
 */
#include "date_parser/locales/en/constants.h"

#include "date_parser/regexp.h"

#include <cmath>
#include <limits>

namespace date_parser::en {

// Dotted and undotted abbreviations are separate entries because lookup compares whole keys:
// "jan." would not be found through "jan".
const Dictionary &MONTH_WORDS() {
    static const Dictionary d = {
            {"january", 1},   {"jan", 1},    {"jan.", 1},  {"february", 2},  {"feb", 2},       {"feb.", 2},
            {"march", 3},     {"mar", 3},    {"mar.", 3},  {"april", 4},     {"apr", 4},       {"apr.", 4},
            {"may", 5},       {"june", 6},   {"jun", 6},   {"jun.", 6},      {"july", 7},      {"jul", 7},
            {"jul.", 7},      {"august", 8}, {"aug", 8},   {"aug.", 8},      {"september", 9}, {"sep", 9},
            {"sep.", 9},      {"sept", 9},   {"sept.", 9}, {"october", 10},  {"oct", 10},      {"oct.", 10},
            {"november", 11}, {"nov", 11},   {"nov.", 11}, {"december", 12}, {"dec", 12},      {"dec.", 12}};
    return d;
}

// ENMonthNameParser uses this list to let through phrases shorter than four characters, which in
// practice admits "may" and turns away "jan" or "sep".
const Dictionary &FULL_MONTH_WORDS() {
    static const Dictionary d = {{"january", 1},   {"february", 2}, {"march", 3},     {"april", 4},
                                 {"may", 5},       {"june", 6},     {"july", 7},      {"august", 8},
                                 {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12}};
    return d;
}

// Days count from Sunday as 0 to Saturday as 6.
const Dictionary &WEEKDAY_WORDS() {
    static const Dictionary d = {{"sunday", 0}, {"sun", 0},     {"sun.", 0},     {"monday", 1}, {"mon", 1},
                                 {"mon.", 1},   {"tuesday", 2}, {"tue", 2},      {"tue.", 2},   {"wednesday", 3},
                                 {"wed", 3},    {"wed.", 3},    {"thursday", 4}, {"thurs", 4},  {"thurs.", 4},
                                 {"thur", 4},   {"thur.", 4},   {"thu", 4},      {"thu.", 4},   {"friday", 5},
                                 {"fri", 5},    {"fri.", 5},    {"saturday", 6}, {"sat", 6},    {"sat.", 6}};
    return d;
}

const Dictionary &NUMBER_WORDS() {
    static const Dictionary d = {{"one", 1},   {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5},    {"six", 6},
                                 {"seven", 7}, {"eight", 8}, {"nine", 9},  {"ten", 10}, {"eleven", 11}, {"twelve", 12}};
    return d;
}

// Compound ordinals appear with a space and with a hyphen, since lookup does not treat the two as
// equal.
const Dictionary &ORDINAL_WORDS() {
    static const Dictionary d = {
            {"first", 1},           {"second", 2},          {"third", 3},          {"fourth", 4},
            {"fifth", 5},           {"sixth", 6},           {"seventh", 7},        {"eighth", 8},
            {"ninth", 9},           {"tenth", 10},          {"eleventh", 11},      {"twelfth", 12},
            {"thirteenth", 13},     {"fourteenth", 14},     {"fifteenth", 15},     {"sixteenth", 16},
            {"seventeenth", 17},    {"eighteenth", 18},     {"nineteenth", 19},    {"twentieth", 20},
            {"twenty first", 21},   {"twenty-first", 21},   {"twenty second", 22}, {"twenty-second", 22},
            {"twenty third", 23},   {"twenty-third", 23},   {"twenty fourth", 24}, {"twenty-fourth", 24},
            {"twenty fifth", 25},   {"twenty-fifth", 25},   {"twenty sixth", 26},  {"twenty-sixth", 26},
            {"twenty seventh", 27}, {"twenty-seventh", 27}, {"twenty eighth", 28}, {"twenty-eighth", 28},
            {"twenty ninth", 29},   {"twenty-ninth", 29},   {"thirtieth", 30},     {"thirty first", 31},
            {"thirty-first", 31}};
    return d;
}

const UnitDictionary &TIME_UNIT_WORDS() {
    static const UnitDictionary d = {
            {"second", "second"},   {"seconds", "second"},   {"minute", "minute"}, {"minutes", "minute"},
            {"hour", "hour"},       {"hours", "hour"},       {"day", "d"},         {"days", "d"},
            {"week", "week"},       {"weeks", "week"},       {"month", "month"},   {"months", "month"},
            {"quarter", "quarter"}, {"quarters", "quarter"}, {"year", "year"},     {"years", "year"}};
    return d;
}

// Short forms come on top of the full words. "m" is a minute, while a month needs at least "mo".
const UnitDictionary &TIME_UNIT_DICTIONARY() {
    static const UnitDictionary d = [] {
        UnitDictionary out = {{"s", "second"},    {"sec", "second"},  {"m", "minute"}, {"min", "minute"},
                              {"mins", "minute"}, {"h", "hour"},      {"hr", "hour"},  {"hrs", "hour"},
                              {"d", "d"},         {"w", "w"},         {"mo", "month"}, {"mon", "month"},
                              {"mos", "month"},   {"qtr", "quarter"}, {"y", "year"},   {"yr", "year"}};
        for (const auto &e : TIME_UNIT_WORDS()) out.push_back(e);
        return out;
    }();
    return d;
}

// A linear scan that returns the first equal key. The comparison is case-sensitive and the tables
// are in lower case, so callers lower the text first.
std::optional<int> lookup(const Dictionary &dictionary, const QString &key) {
    for (const auto &[k, v] : dictionary)
        if (k == key) return v;
    return std::nullopt;
}
std::optional<QString> lookup(const UnitDictionary &dictionary, const QString &key) {
    for (const auto &[k, v] : dictionary)
        if (k == key) return v;
    return std::nullopt;
}

// The digit branch takes any one or two digits, so "45" matches as well; the range of a day is
// left to the parser that uses the pattern.
const QString &ORDINAL_NUMBER_PATTERN() {
    static const QString p =
            QStringLiteral("(?:") + matchAnyPatternOf(ORDINAL_WORDS()) + QStringLiteral("|[0-9]{1,2}(?:st|nd|rd|th)?)");
    return p;
}

// The integer branch stands before the decimal one, yet "1.5 hours" is still read whole: after "1"
// no unit follows, so the engine backtracks to "1.5".
const QString &NUMBER_PATTERN() {
    static const QString p =
            QStringLiteral("(?:") + matchAnyPatternOf(NUMBER_WORDS()) +
            QStringLiteral(
                    "|[0-9]+|[0-9]+\\.[0-9]+|half(?:\\s{0,2}an?)?|an?\\b(?:\\s{0,2}few)?|few|several|the|a?\\s{0,2}couple\\s{0,2}(?:of)?)");
    return p;
}

// Without an era a year has four digits starting with 1 or 2, or two digits from 50 to 99. A bare
// "25" is therefore not taken for a year.
const QString &YEAR_PATTERN() {
    static const QString p =
            QStringLiteral("((?:[1-9][0-9]{0,3}\\s{0,2}(?:BE|AD|BC|BCE|CE)|[1-2][0-9]{3}|[5-9][0-9]))");
    return p;
}

namespace {
// Group 1 is the amount and group 2 the unit; parseTimeUnits reads them by these numbers, so a
// capturing group added inside the number pattern would break it.
const QString &singleTimeUnitPattern() {
    static const QString p = QStringLiteral("(") + NUMBER_PATTERN() + QStringLiteral(")\\s{0,3}(") +
            matchAnyPatternOf(TIME_UNIT_DICTIONARY()) + QStringLiteral(")");
    return p;
}
// Takes the full unit words only, so "5 minutes" fits and "5 m" does not.
const QString &singleTimeUnitNoAbbrPattern() {
    static const QString p = QStringLiteral("(") + NUMBER_PATTERN() + QStringLiteral(")\\s{0,3}(") +
            matchAnyPatternOf(TIME_UNIT_WORDS()) + QStringLiteral(")");
    return p;
}
const EcmaRegex &singleTimeUnitRegex() {
    static const EcmaRegex r(singleTimeUnitPattern());
    return r;
}
} // namespace

const QString &TIME_UNITS_PATTERN() {
    static const QString p =
            repeatedTimeunitPattern(QStringLiteral("(?:(?:about|around)\\s{0,3})?"), singleTimeUnitPattern());
    return p;
}

const QString &TIME_UNITS_NO_ABBR_PATTERN() {
    static const QString p =
            repeatedTimeunitPattern(QStringLiteral("(?:(?:about|around)\\s{0,3})?"), singleTimeUnitNoAbbrPattern());
    return p;
}

// Exact words are tried before the substring tests, so "a" gives 1 while "a few" gives 3, "half
// an" 0.5 and "a couple of" 2. Text that is no number gives NaN rather than zero, which lets the
// caller tell it from a written "0".
double parseNumberPattern(const QString &match) {
    const QString num = match.toLower();
    if (auto v = lookup(NUMBER_WORDS(), num)) return *v;
    if (num == QLatin1String("a") || num == QLatin1String("an") || num == QLatin1String("the")) return 1;
    if (num.contains(QLatin1String("few"))) return 3;
    if (num.contains(QLatin1String("half"))) return 0.5;
    if (num.contains(QLatin1String("couple"))) return 2;
    if (num.contains(QLatin1String("several"))) return 7;
    bool ok = false;
    const double v = num.trimmed().toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

// Number words come from the table; otherwise the suffix is cut and the digits are converted, so
// "21st" becomes "21" and then 21. Text that is neither gives 0, the result of a failed toInt.
int parseOrdinalNumberPattern(const QString &match) {
    static const EcmaRegex suffix(QStringLiteral("(?:st|nd|rd|th)$"));
    const QString num = match.toLower();
    if (auto v = lookup(ORDINAL_WORDS(), num)) return *v;
    QString digits = num;
    const auto m = suffix.match(digits);
    if (m.hasMatch()) digits.truncate(m.capturedStart(0));
    return digits.toInt();
}

// Years with an era are taken as written, so "45 AD" stays 45 and only a bare two-digit year gets
// a century. "2568 BE" gives 2568 - 543 = 2025, and "44 BC" gives -44.
int parseYear(const QString &match) {
    static const EcmaRegex be(QStringLiteral("BE"));
    static const EcmaRegex bc(QStringLiteral("BCE?"));
    static const EcmaRegex ad(QStringLiteral("(AD|CE)"));
    // Trimming matters after the era is cut out: "44 BC" leaves "44 " and then "44".
    auto stripFirst = [](const QString &text, const QRegularExpressionMatch &m) {
        QString out = text;
        out.remove(m.capturedStart(0), m.capturedLength(0));
        return out.trimmed();
    };
    if (auto m = be.match(match); m.hasMatch()) return stripFirst(match, m).toInt() - 543;
    // This test has to precede the AD/CE one, because "BCE" contains "CE": tried the other way
    // round, "44 BCE" would leave "44 B", which converts to 0.
    if (auto m = bc.match(match); m.hasMatch()) return -stripFirst(match, m).toInt();
    if (auto m = ad.match(match); m.hasMatch()) return stripFirst(match, m).toInt();
    int year = match.trimmed().toInt();
    // The century turns at 50: "51" becomes 1951 and "50" becomes 2050.
    if (year < 100) year += year > 50 ? 1900 : 2000;
    return year;
}

// Takes one amount and unit at a time from the front of the text. For "1h 30m" the first pass sets
// hour to 1 and leaves "30m", the second sets minute to 30 and leaves nothing. Text without a unit
// gives an empty set.
TimeUnits parseTimeUnits(const QString &timeunitText) {
    TimeUnits fragments;
    QString remaining = timeunitText;
    const EcmaRegex &re = singleTimeUnitRegex();
    auto m = re.match(remaining);
    while (m.hasMatch()) {
        const double amount = parseNumberPattern(m.captured(1));
        // A pair with an unknown unit or a NaN amount is left out, but its text is still consumed
        // below.
        if (auto unit = lookup(TIME_UNIT_DICTIONARY(), m.captured(2).toLower()); unit && !std::isnan(amount))
            fragments.set(*unit, amount);
        // A match holds at least one unit character, so the remaining text shrinks on every pass
        // and the loop ends.
        remaining = remaining.mid(m.capturedLength(0)).trimmed();
        m = re.match(remaining);
    }
    return fragments;
}

} // namespace date_parser::en
