/*
 * Holds the Russian words for units, months and weekdays, builds the patterns for amounts of time
 * from them, and parses such amounts into TimeUnits. The tables and patterns are function-local
 * statics, built on first use and kept until the program ends, so one can be built from another
 * without depending on initialization order across files. The same dictionary feeds both the
 * pattern and the later lookup, so a word added to it is matched and understood together.
 */
#include "date_parser/locales/ru/constants.h"

#include "date_parser/regexp.h"

namespace date_parser::ru {

// Maps abbreviations and case forms to one unit key, since Russian changes the noun with the
// number: "1 час", "2 часа", "5 часов" all give "hour". The day key is "d", not "day", and code
// that sets or compares units must use the same spelling.
const UnitDictionary &TIME_UNIT_DICTIONARY() {
    static const UnitDictionary d = {{"с", "second"},
                                     {"сек", "second"},
                                     {"секунда", "second"},
                                     {"секунды", "second"},
                                     {"секунд", "second"},
                                     {"м", "minute"},
                                     {"мин", "minute"},
                                     {"минута", "minute"},
                                     {"минуты", "minute"},
                                     {"минут", "minute"},
                                     {"ч", "hour"},
                                     {"час", "hour"},
                                     {"часа", "hour"},
                                     {"часов", "hour"},
                                     {"д", "d"},
                                     {"день", "d"},
                                     {"дня", "d"},
                                     {"дней", "d"},
                                     {"нед", "week"},
                                     {"неделя", "week"},
                                     {"недели", "week"},
                                     {"недель", "week"},
                                     {"мес", "month"},
                                     {"месяц", "month"},
                                     {"месяца", "month"},
                                     {"месяцев", "month"},
                                     {"квартал", "quarter"},
                                     {"квартала", "quarter"},
                                     {"кварталов", "quarter"},
                                     {"г", "year"},
                                     {"год", "year"},
                                     {"года", "year"},
                                     {"лет", "year"}};
    return d;
}

// Months count from 1 to 12. The nominative, the genitive used in dates ("15 марта") and short
// forms share a number.
const Dictionary &MONTH_WORDS_RU() {
    static const Dictionary d = {
            {"январь", 1},   {"января", 1},  {"янв", 1},    {"февраль", 2},  {"февраля", 2},  {"фев", 2},
            {"март", 3},     {"марта", 3},   {"мар", 3},    {"апрель", 4},   {"апреля", 4},   {"апр", 4},
            {"май", 5},      {"мая", 5},     {"июнь", 6},   {"июня", 6},     {"июн", 6},      {"июль", 7},
            {"июля", 7},     {"июл", 7},     {"август", 8}, {"августа", 8},  {"авг", 8},      {"сентябрь", 9},
            {"сентября", 9}, {"сен", 9},     {"сент", 9},   {"октябрь", 10}, {"октября", 10}, {"окт", 10},
            {"ноябрь", 11},  {"ноября", 11}, {"ноя", 11},   {"декабрь", 12}, {"декабря", 12}, {"дек", 12}};
    return d;
}

// Weekdays count from 0 for Sunday to 6 for Saturday. Accusative forms such as "среду" are listed
// because they follow "в", as in "в среду".
const Dictionary &WEEKDAY_WORDS_RU() {
    static const Dictionary d = {{"воскресенье", 0}, {"вс", 0},      {"понедельник", 1}, {"пн", 1},    {"вторник", 2},
                                 {"вт", 2},          {"среда", 3},   {"ср", 3},          {"среду", 3}, {"четверг", 4},
                                 {"чт", 4},          {"пятница", 5}, {"пятницу", 5},     {"пт", 5},    {"суббота", 6},
                                 {"сб", 6},          {"субботу", 6}};
    return d;
}

// Group 1 is the amount and group 2 the unit word, and parseTimeUnits reads them by these numbers.
// The amount is a number with an optional decimal point, or "пол" for one half. The space between
// them is optional, which lets "полчаса" match as "пол" and "часа".
const QString &SINGLE_TIME_UNIT_PATTERN() {
    static const QString p = QStringLiteral("((?:[0-9]+(?:\\.[0-9]+)?|пол))\\s{0,3}(") +
            matchAnyPatternOf(TIME_UNIT_DICTIONARY()) + QStringLiteral(")");
    return p;
}

// Accepts one or more amounts in a row, with "примерно" or "около" (about) allowed in front.
const QString &TIME_UNITS_PATTERN() {
    static const QString p =
            repeatedTimeunitPattern(QStringLiteral("(?:(?:примерно|около)\\s{0,3})?"), SINGLE_TIME_UNIT_PATTERN());
    return p;
}

// Takes amounts off the front of the text one after another. "2 ч 30 мин" first yields 2 hours,
// leaving "30 мин", which then yields 30 minutes. Text without any amount gives an empty
// TimeUnits.
TimeUnits parseTimeUnits(const QString &timeunitText) {
    static const EcmaRegex re(SINGLE_TIME_UNIT_PATTERN());
    TimeUnits fragments;
    QString remaining = timeunitText;
    auto m = re.match(remaining);
    while (m.hasMatch()) {
        const QString amountText = m.captured(1).trimmed().toLower();
        bool ok = true;
        const double amount = amountText == QStringLiteral("пол") ? 0.5 : amountText.toDouble(&ok);
        const auto unit = lookup(TIME_UNIT_DICTIONARY(), m.captured(2).toLower());
        // An amount that can't be converted or a unit that isn't found is skipped, and the loop
        // goes on with the rest.
        if (ok && unit) fragments.set(*unit, amount);
        // A match holds at least a digit and a unit letter, so the text gets shorter in each round
        // and the loop ends.
        remaining = remaining.mid(m.capturedLength(0)).trimmed();
        m = re.match(remaining);
    }
    return fragments;
}

} // namespace date_parser::ru
