// Every word of the English and Russian vocabularies, read through the parsers that use it.
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/ru/constants.h"
#include "parser_test_support.h"

using namespace date_parser;
using namespace date_parser::test;

namespace {
// One vocabulary word in UTF-8 with the number it stands for: a month from 1, a weekday from 0, a
// day of the month or a plain number, depending on the table. The loops unpack the fields by
// position, so their order matters.
struct Word {
    const char *key;
    int value;
};
// One word for a unit of time and the key under which the parsed amount is stored. Several words
// share a key, so a test has to ask for the unit and not for the word.
struct UnitWord {
    const char *key;
    const char *unit;
};

// One Russian instance for all tests of this file, built on first use.
ChronoInstance &ruInstance() {
    static const auto instance = Chrono::create();
    return *instance;
}

// Parses the phrase and expects one result that covers the whole phrase and matches the expectation.
void expectWhole(ChronoInstance &instance, const QString &phrase, const QString &expected) {
    // The helper is called in loops over whole tables, so the trace puts the phrase into the
    // failure message; without it one could not tell which word broke.
    SCOPED_TRACE(phrase.toStdString());
    const auto results = instance.parse(phrase, ref(2025, 12, 10, 15));
    // Guards the access to results[0] below. A failed ASSERT leaves only this helper, so the loop
    // in the caller goes on and reports the other words too.
    ASSERT_EQ(results.size(), 1u);
    // Together with index 0 this demands that the parser consumed the entire phrase. A word
    // recognised only in part, say "sept" without its dot, would fail here even if the month were
    // right.
    EXPECT_EQ(results[0].text, phrase);
    EXPECT_EQ(results[0].index, 0);
    EXPECT_TRUE(matchesExpectation(results[0], expected));
}

// Short forms are listed with and without the dot, as they are separate dictionary entries. "may"
// is its own short form and appears once; September has both "sep" and "sept".
const std::vector<Word> englishMonths = {
        {"january", 1},   {"jan", 1},    {"jan.", 1},  {"february", 2},  {"feb", 2},       {"feb.", 2},
        {"march", 3},     {"mar", 3},    {"mar.", 3},  {"april", 4},     {"apr", 4},       {"apr.", 4},
        {"may", 5},       {"june", 6},   {"jun", 6},   {"jun.", 6},      {"july", 7},      {"jul", 7},
        {"jul.", 7},      {"august", 8}, {"aug", 8},   {"aug.", 8},      {"september", 9}, {"sep", 9},
        {"sep.", 9},      {"sept", 9},   {"sept.", 9}, {"october", 10},  {"oct", 10},      {"oct.", 10},
        {"november", 11}, {"nov", 11},   {"nov.", 11}, {"december", 12}, {"dec", 12},      {"dec.", 12}};

// Weekdays count from Sunday as 0 to Saturday as 6, the numbering that the weekday component uses.
const std::vector<Word> englishWeekdays = {
        {"sunday", 0}, {"sun", 0},      {"sun.", 0},      {"monday", 1}, {"mon", 1},  {"mon.", 1},     {"tuesday", 2},
        {"tue", 2},    {"tue.", 2},     {"wednesday", 3}, {"wed", 3},    {"wed.", 3}, {"thursday", 4}, {"thurs", 4},
        {"thurs.", 4}, {"thur", 4},     {"thur.", 4},     {"thu", 4},    {"thu.", 4}, {"friday", 5},   {"fri", 5},
        {"fri.", 5},   {"saturday", 6}, {"sat", 6},       {"sat.", 6}};

// Compound ordinals appear twice, with a blank and with a hyphen. The table ends at 31, the last
// possible day of a month.
const std::vector<Word> englishOrdinals = {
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

// Numbers written as words go up to twelve.
const std::vector<Word> englishNumbers = {{"one", 1},  {"two", 2},  {"three", 3},   {"four", 4},
                                          {"five", 5}, {"six", 6},  {"seven", 7},   {"eight", 8},
                                          {"nine", 9}, {"ten", 10}, {"eleven", 11}, {"twelve", 12}};

// The keys are not uniform: "day" is stored under "d", and "w" keeps a key of its own, apart from
// "week". "m" means minutes and "mo" months, while "mon" is a month here although it is also
// listed as a weekday.
const std::vector<UnitWord> englishUnits = {{"second", "second"},
                                            {"seconds", "second"},
                                            {"minute", "minute"},
                                            {"minutes", "minute"},
                                            {"hour", "hour"},
                                            {"hours", "hour"},
                                            {"day", "d"},
                                            {"days", "d"},
                                            {"week", "week"},
                                            {"weeks", "week"},
                                            {"month", "month"},
                                            {"months", "month"},
                                            {"quarter", "quarter"},
                                            {"quarters", "quarter"},
                                            {"year", "year"},
                                            {"years", "year"},
                                            {"s", "second"},
                                            {"sec", "second"},
                                            {"m", "minute"},
                                            {"min", "minute"},
                                            {"mins", "minute"},
                                            {"h", "hour"},
                                            {"hr", "hour"},
                                            {"hrs", "hour"},
                                            {"d", "d"},
                                            {"w", "w"},
                                            {"mo", "month"},
                                            {"mon", "month"},
                                            {"mos", "month"},
                                            {"qtr", "quarter"},
                                            {"y", "year"},
                                            {"yr", "year"}};

// Each month has its nominative, its genitive, which is the form used after a day number as in "5
// января", and at least one short form, except for May, which is short already.
const std::vector<Word> russianMonths = {
        {"январь", 1},   {"января", 1},  {"янв", 1},    {"февраль", 2},  {"февраля", 2},  {"фев", 2},
        {"март", 3},     {"марта", 3},   {"мар", 3},    {"апрель", 4},   {"апреля", 4},   {"апр", 4},
        {"май", 5},      {"мая", 5},     {"июнь", 6},   {"июня", 6},     {"июн", 6},      {"июль", 7},
        {"июля", 7},     {"июл", 7},     {"август", 8}, {"августа", 8},  {"авг", 8},      {"сентябрь", 9},
        {"сентября", 9}, {"сен", 9},     {"сент", 9},   {"октябрь", 10}, {"октября", 10}, {"окт", 10},
        {"ноябрь", 11},  {"ноября", 11}, {"ноя", 11},   {"декабрь", 12}, {"декабря", 12}, {"дек", 12}};

// "среду", "пятницу" and "субботу" are the accusative forms needed after "в". The other days look
// the same in both cases, so they have no extra entry.
const std::vector<Word> russianWeekdays = {
        {"воскресенье", 0}, {"вс", 0}, {"понедельник", 1}, {"пн", 1},      {"вторник", 2}, {"вт", 2},
        {"среда", 3},       {"ср", 3}, {"среду", 3},       {"четверг", 4}, {"чт", 4},      {"пятница", 5},
        {"пятницу", 5},     {"пт", 5}, {"суббота", 6},     {"сб", 6},      {"субботу", 6}};

// Russian nouns change with the number before them, hence "час", "часа" and "часов" for one, two
// and five hours. After five or more, years become "лет", a different word altogether. "м" stands
// for minutes; months start at "мес".
const std::vector<UnitWord> russianUnits = {{"с", "second"},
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
} // namespace

TEST(Vocabulary, EveryEnglishMonthWordAfterAndBeforeADay) {
    // Comparing the sizes makes the test fail when a word is added to the dictionary but not to
    // this table, which is how "every" word stays true. The same check opens the other tests
    // below.
    EXPECT_EQ(englishMonths.size(), en::MONTH_WORDS().size());
    for (const auto &[key, month] : englishMonths) {
        const QString k = QString::fromUtf8(key);
        // The year is left out, because it is only implied and depends on whether the date has
        // passed by 10 December 2025.
        const QString expected = QStringLiteral("day=5 month=%1").arg(month);
        expectWhole(Chrono::en(), QStringLiteral("5 ") + k, expected);
        // Capitals must give the same result, for the dotted forms as well.
        expectWhole(Chrono::en(), QStringLiteral("5 ") + k.toUpper(), expected);
        // With the month first, the day may be followed by a comma and a year. The year is written
        // out here, so it is expected as known.
        expectWhole(Chrono::en(), k + QStringLiteral(" 5, 2027"), expected + QStringLiteral(" year=2027"));
    }
}

TEST(Vocabulary, EveryEnglishWeekdayWord) {
    // Guards the table against the dictionary before the loop relies on it.
    EXPECT_EQ(englishWeekdays.size(), en::WEEKDAY_WORDS().size());
    for (const auto &[key, weekday] : englishWeekdays) {
        expectWhole(Chrono::en(), QString::fromUtf8(key), QStringLiteral("weekday=%1").arg(weekday));
        // With "on" the preposition becomes part of the result, since expectWhole asks for the
        // entire phrase from index 0.
        expectWhole(Chrono::en(), QStringLiteral("on ") + QString::fromUtf8(key),
                    QStringLiteral("weekday=%1").arg(weekday));
    }
    // "mon" is also the month unit: after "next" the relative phrase, earlier in the parser list,
    // wins over the weekday at the same place.
    expectWhole(Chrono::en(), QStringLiteral("next mon"), QStringLiteral("month=1 year=2026 !weekday"));
    // The full word is no unit of time, so the weekday parser gets it. From Wednesday the 10th the
    // next Monday is the 15th.
    expectWhole(Chrono::en(), QStringLiteral("next monday"), QStringLiteral("weekday=1 day~15"));
}

TEST(Vocabulary, EveryEnglishOrdinalAndNumberWord) {
    EXPECT_EQ(englishOrdinals.size(), en::ORDINAL_WORDS().size());
    for (const auto &[key, day] : englishOrdinals) {
        // Two word orders are tried for each ordinal, before the month with "of" and after the
        // month without it, so "twenty-first of March" and "March twenty-first" both give day 21.
        expectWhole(Chrono::en(), QString::fromUtf8(key) + QStringLiteral(" of March"),
                    QStringLiteral("day=%1 month=3").arg(day));
        expectWhole(Chrono::en(), QStringLiteral("March ") + QString::fromUtf8(key),
                    QStringLiteral("day=%1 month=3").arg(day));
    }
    // The highest number is twelve, so the loop below reaches 10 + 12 = 22 December at most and
    // never leaves the month.
    EXPECT_EQ(englishNumbers.size(), en::NUMBER_WORDS().size());
    for (const auto &[key, n] : englishNumbers) {
        // Said on 10 December: n days on is within the month.
        expectWhole(Chrono::en(), QStringLiteral("in ") + QString::fromUtf8(key) + QStringLiteral(" days"),
                    QStringLiteral("day=%1 month=12").arg(10 + n));
    }
}

TEST(Vocabulary, EveryEnglishTimeUnitWord) {
    EXPECT_EQ(englishUnits.size(), en::TIME_UNIT_DICTIONARY().size());
    for (const auto &[key, unit] : englishUnits) {
        SCOPED_TRACE(key);
        // The unit parser is called directly and not through a sentence, because a full phrase
        // does not accept every abbreviation, as the end of this test shows.
        const auto units = en::parseTimeUnits(QStringLiteral("2 ") + QString::fromUtf8(key));
        // Exactly one entry means that the word was read as a single unit, not split into a
        // shorter one and a remainder.
        ASSERT_EQ(units.entries().size(), 1u);
        EXPECT_EQ(units.get(QString::fromUtf8(unit)), 2);
    }
    // Abbreviations count after a sign, full words after "in" only.
    expectWhole(Chrono::en(), QStringLiteral("+2h"), QStringLiteral("hour=17"));
    // 90 minutes after 15:00 is 16:30, so minutes above 59 carry over into the hour.
    expectWhole(Chrono::en(), QStringLiteral("+90 mins"), QStringLiteral("hour=16 minute=30"));
    expectWhole(Chrono::en(), QStringLiteral("in 2 hours"), QStringLiteral("hour=17"));
    // "hrs" is in the dictionary, yet after "in" the phrase yields nothing at all, not even a
    // partial result.
    EXPECT_TRUE(Chrono::en().parse(QStringLiteral("in 2 hrs"), ref(2025, 12, 10, 15)).empty());
}

TEST(Vocabulary, EveryRussianMonthWord) {
    // Fails when the Russian dictionary and the table differ in size, so new words have to be
    // listed here too.
    EXPECT_EQ(russianMonths.size(), ru::MONTH_WORDS_RU().size());
    for (const auto &[key, month] : russianMonths) {
        const QString k = QString::fromUtf8(key);
        const QString expected = QStringLiteral("day=5 month=%1").arg(month);
        expectWhole(ruInstance(), QStringLiteral("5 ") + k, expected);
        // Upper-casing runs through Cyrillic letters here, so it depends on the case folding of
        // the regular expressions.
        expectWhole(ruInstance(), QStringLiteral("5 ") + k.toUpper(), expected);
        // In a range the month and the year are written once, after the second day. The start
        // still gets both as known values, and the end gets its own day, 7.
        expectWhole(ruInstance(), QStringLiteral("5-7 ") + k + QStringLiteral(" 2027"),
                    expected + QStringLiteral(" year=2027 end.day=7"));
    }
}

TEST(Vocabulary, EveryRussianWeekdayWord) {
    EXPECT_EQ(russianWeekdays.size(), ru::WEEKDAY_WORDS_RU().size());
    for (const auto &[key, weekday] : russianWeekdays) {
        const QString k = QString::fromUtf8(key);
        expectWhole(ruInstance(), k, QStringLiteral("weekday=%1").arg(weekday));
        // Each form is tried after "в", including nominatives such as "в среда", which the parser
        // accepts although the grammar would ask for "среду".
        expectWhole(ruInstance(), QStringLiteral("в ") + k, QStringLiteral("weekday=%1").arg(weekday));
        // "следующий" stays masculine for all the days, since this is the form that the parser
        // reads as a modifier. Only the weekday is checked, as the day differs from word to word.
        expectWhole(ruInstance(), QStringLiteral("следующий ") + k, QStringLiteral("weekday=%1").arg(weekday));
    }
    // Russian letters after the word end it: no weekday inside a longer word.
    EXPECT_TRUE(ruInstance().parse(QStringLiteral("пнуть"), ref(2025, 12, 10, 15)).empty());
}

TEST(Vocabulary, EveryRussianTimeUnitWord) {
    EXPECT_EQ(russianUnits.size(), ru::TIME_UNIT_DICTIONARY().size());
    for (const auto &[key, unit] : russianUnits) {
        SCOPED_TRACE(key);
        // As in the English test, the dictionary is checked without a surrounding phrase, so each
        // grammatical form counts by itself, whether or not it agrees with the number 2.
        const auto units = ru::parseTimeUnits(QStringLiteral("2 ") + QString::fromUtf8(key));
        ASSERT_EQ(units.entries().size(), 1u);
        EXPECT_EQ(units.get(QString::fromUtf8(unit)), 2);
    }
    // Unlike "in" in English, "через" accepts the short form "ч". From 15:00 two hours ahead is 17
    // and two hours back is 13.
    for (const char *key : {"ч", "час", "часа", "часов"}) {
        expectWhole(ruInstance(), QStringLiteral("через 2 ") + QString::fromUtf8(key), QStringLiteral("hour=17"));
        expectWhole(ruInstance(), QStringLiteral("2 ") + QString::fromUtf8(key) + QStringLiteral(" назад"),
                    QStringLiteral("hour=13"));
    }
    // Days shift the date and make it known: 10 + 2 = 12.
    for (const char *key : {"д", "день", "дня", "дней"}) {
        expectWhole(ruInstance(), QStringLiteral("через 2 ") + QString::fromUtf8(key), QStringLiteral("day=12"));
    }
    // One month on from December crosses the year, so the result is January 2026. Both month and
    // year are known, while the day is not checked here.
    for (const char *key : {"мес", "месяц"}) {
        expectWhole(ruInstance(), QStringLiteral("следующий ") + QString::fromUtf8(key),
                    QStringLiteral("month=1 year=2026"));
    }
}
