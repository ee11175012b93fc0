// The Russian instance end to end.
#include "date_parser/locales/ru/constants.h"
#include "parser_test_support.h"

using namespace date_parser;
using namespace date_parser::test;

namespace {
// Builds the instance on first use and shares it between the tests of this file, so results must
// not depend on what was parsed before.
ChronoInstance &russian() {
    static const auto instance = Chrono::create();
    return *instance;
}
} // namespace

// Reference: Wednesday 10 December 2025, 15:00 (Moscow).
TEST(Russian, PhrasesAfterTheWholePipeline) {
    // Said at 15:00, "в 5 часов" moves to the 11th while "в 17 часов" stays on the 10th, and "в
    // среду", said on a Wednesday, means the 17th. Slashed dates put the day first, so "05/03" is
    // 5 March, and the next one is in 2026. "05.03" without a year is no date. In "31 - 35 мая"
    // the impossible end is dropped and the start is kept. "вечером" gives nothing by itself, but
    // after "завтра" it implies 20:00. "отчёт " takes six characters, hence index 6.
    runCases(russian(), ref(2025, 12, 10, 15),
             {
                     {"сегодня", "сегодня", 0, "day=10 month=12 year=2025 hour~15"},
                     {"завтра в 10:00", "завтра в 10:00", 0, "day=11 month=12 hour=10 minute=0"},
                     {"Завтра около 10:00", "Завтра около 10:00", 0, "day=11 hour=10"},
                     {"10:00 завтра", "10:00 завтра", 0, "day=11 hour=10"},
                     {"послезавтра", "послезавтра", 0, "day=12 month=12 hour~15"},
                     {"позавчера", "позавчера", 0, "day=8"},
                     {"вчера", "вчера", 0, "day=9"},
                     {"в пятницу", "в пятницу", 0, "weekday=5 day~12"},
                     {"в среду", "в среду", 0, "weekday=3 day~17"},
                     {"в следующий вторник", "в следующий вторник", 0, "weekday=2 day~16"},
                     {"15 января", "15 января", 0, "day=15 month=1 year~2026"},
                     {"15 января 2027", "15 января 2027", 0, "day=15 month=1 year=2027"},
                     {"2027 15 января", "2027 15 января", 0, "day=15 month=1 year=2027"},
                     {"отчёт 2027 15 января", "2027 15 января", 6, "year=2027"},
                     {"5-7 марта", "5-7 марта", 0, "day=5 month=3 year~2026 end.day=7 end.month=3"},
                     {"5 до 7 марта", "5 до 7 марта", 0, "day=5 end.day=7"},
                     {"5 марта до 7 марта", "5 марта", 0, "day=5 noend"},
                     {"31 - 35 мая", "31 - 35 мая", 0, "day=31 month=5 noend"},
                     {"0 мая", nullptr, 0, ""},
                     {"05.03.2026", "05.03.2026", 0, "day=5 month=3 year=2026"},
                     {"05/03", "05/03", 0, "day=5 month=3 year~2026"},
                     {"05.03", nullptr, 0, ""},
                     {"13/13/2024", nullptr, 0, ""},
                     {"через 2 часа", "через 2 часа", 0, "day=10 hour=17 minute=0"},
                     {"через полчаса", "через полчаса", 0, "hour=15 minute=30"},
                     {"3 дня назад", "3 дня назад", 0, "day=7 hour~15"},
                     {"в 5 часов", "в 5 часов", 0, "hour=5 minute=0 day~11 !meridiem"},
                     {"в 17 часов", "в 17 часов", 0, "hour=17 day~10"},
                     {"в 24 часа", nullptr, 0, ""},
                     {"завтра вечером", "завтра вечером", 0, "day=11 hour~20"},
                     {"завтра утром", "завтра утром", 0, "day=11 hour~6"},
                     {"вечером", nullptr, 0, ""},
                     {"утром", nullptr, 0, ""},
                     {"следующий месяц", "следующий месяц", 0, "month=1 year=2026 day~10"},
                     {"этот мес", "этот мес", 0, "day~1 month=12 year=2025"},
                     {"этот год", nullptr, 0, ""}, // a year alone is dropped by the filter
                     {"в 7:00 вечера", "в 7:00 вечера", 0, "hour=7 minute=0 day~11"},
                     {"с 10:00 до 12:00", "с 10:00 до 12:00", 0, "hour=10 end.hour=12"},
                     {"10:00 по 11:00", "10:00 по 11:00", 0, "hour=10 end.hour=11"},
                     {"следующая неделя", nullptr, 0, ""},
                     {"через неделю", nullptr, 0, ""},
                     {"отчёт к пятнице", nullptr, 0, ""},
             });
}

// After "в" an hour alone is a time at the full hour; the words of the day part move it.
TEST(Russian, AnHourAloneAfterV) {
    // The reference is 08:00, so 10:00 is still ahead today and only "в 2 ночи" moves to the 11th.
    // "вечера" adds 12 to 10 and gives 22. "дня" turns 2 into 14 but leaves 12 alone, and "ночи"
    // keeps 2 but turns 11 into 23. Hours that do not fit the day part, such as 15 or 12 with
    // "вечера", are refused. So is a number followed by something else, as in "в 2 раза" or "в 10
    // %". In "в 1 мая" the date wins: the text starts after "в " at index 2 and no hour is known.
    runCases(russian(), ref(2025, 12, 10, 8),
             {
                     {"в 10", "в 10", 0, "hour=10 minute=0 meridiem~0 day~10"},
                     {"В 10", "В 10", 0, "hour=10"},
                     {"в 10 вечера", "в 10 вечера", 0, "hour=22 minute=0 meridiem=1"},
                     {"в 8 утра", "в 8 утра", 0, "hour=8 meridiem=0"},
                     {"в 2 дня", "в 2 дня", 0, "hour=14 meridiem=1"},
                     {"в 12 дня", "в 12 дня", 0, "hour=12 meridiem=1"},
                     {"в 2 ночи", "в 2 ночи", 0, "hour=2 meridiem=0 day~11"},
                     {"в 11 ночи", "в 11 ночи", 0, "hour=23 meridiem=1"},
                     {"в 10 часов вечера", "в 10 часов вечера", 0, "hour=22"},
                     {"в 5 часов", "в 5 часов", 0, "hour=5 minute=0 !meridiem"},
                     {"в 18", "в 18", 0, "hour=18"},
                     {"Позвонить маме завтра в 10", "завтра в 10", 15, "day=11 month=12 hour=10 minute=0"},
                     {"в 10 завтра", "в 10 завтра", 0, "day=11 hour=10"},
                     {"в пятницу в 9 вечера", "в пятницу в 9 вечера", 0, "weekday=5 hour=21"},
                     {"в 10:30", "в 10:30", 0, "hour=10 minute=30"},
                     {"10", nullptr, 0, ""},
                     {"позвонить 10", nullptr, 0, ""},
                     {"10 вечера", nullptr, 0, ""},
                     {"в 24", nullptr, 0, ""},
                     {"в 15 вечера", nullptr, 0, ""},
                     {"в 12 вечера", nullptr, 0, ""},
                     {"в 100", nullptr, 0, ""},
                     {"в 10:60", nullptr, 0, ""},
                     {"в 10ти", nullptr, 0, ""},
                     {"в 2 раза", nullptr, 0, ""},
                     {"в 10 %", nullptr, 0, ""},
                     {"в 2025 году", nullptr, 0, ""},
                     {"в 1 мая", "1 мая", 2, "day=1 month=5 !hour"},
             });
    // The same phrase said at 15:00: 10:00 has passed, so the implied day becomes the 11th.
    runCases(russian(), ref(2025, 12, 10, 15), {{"в 10", "в 10", 0, "hour=10 day~11"}});
}

TEST(Russian, WordBoundaries) {
    // Russian letters count as non-word characters after a phrase, but not before one.
    runCases(russian(), ref(2025, 12, 10, 15),
             {
                     {"завтрак", "завтра", 0, "day=11"},
                     {"xзавтра", nullptr, 0, ""},
                     {"позвонить завтра", "завтра", 10, "day=11"},
             });
    const auto results = russian().parse(QStringLiteral("послезавтра"), ref(2025, 12, 10, 15));
    ASSERT_EQ(results.size(), 1u);
    // "завтра" is contained in this word. The result must be the whole word, two days ahead, and
    // not the shorter one inside it.
    EXPECT_EQ(results[0].text, "послезавтра");
}

TEST(Russian, FridaySaidOnAFridayAfternoonIsNextWeek) {
    // 12 December 2025 is a Friday. Noon, the hour that a date alone implies, lies between the two
    // reference times: at 15:00 the phrase means 12 + 7 = 19, at 09:00 it still means the same
    // day.
    runCases(russian(), ref(2025, 12, 12, 15), {{"в пятницу", "в пятницу", 0, "weekday=5 day~19"}});
    runCases(russian(), ref(2025, 12, 12, 9), {{"в пятницу", "в пятницу", 0, "weekday=5 day~12"}});
}

TEST(Russian, Vocabulary) {
    // These counts are pinned here, and the vocabulary tests compare the same dictionaries with
    // their own word tables. A new word therefore needs a change in both places.
    EXPECT_EQ(ru::TIME_UNIT_DICTIONARY().size(), 33u);
    EXPECT_EQ(ru::MONTH_WORDS_RU().size(), 36u);
    EXPECT_EQ(ru::WEEKDAY_WORDS_RU().size(), 17u);
    // Several units in one phrase are all kept, each under its own key.
    const auto units = ru::parseTimeUnits(QStringLiteral("2 часа 30 минут"));
    EXPECT_EQ(units.get("hour"), 2);
    EXPECT_EQ(units.get("minute"), 30);
    // "полчаса" has no number in front. The word itself carries the amount, half an hour, so
    // amounts can be fractions.
    EXPECT_EQ(ru::parseTimeUnits(QStringLiteral("полчаса")).get("hour"), 0.5);
}

// Phrases as a new user types them into the quick-add, on Wednesday 10 December 2025 at 15:00.
TEST(Russian, PhrasesANewUserTyped) {
    // "в следующую " takes 12 characters, which is the index at which the recognised part begins.
    // The masculine modifier does count and adds a week to the coming Friday, 12 + 7 = 19. A day
    // and month joined by a dot need a year, while "25/12" does not; as 25 December is still
    // ahead, its year stays 2025.
    runCases(russian(), ref(2025, 12, 10, 15),
             {
                     // Modifiers are read in the masculine form only: "следующую" is not one, so the
                     // weekday alone gives the coming Friday.
                     {"в следующую пятницу в 15:30", "пятницу в 15:30", 12, "weekday=5 day~12 hour=15 minute=30"},
                     {"в следующий пятницу", "в следующий пятницу", 0, "weekday=5 day~19"},
                     // The day part implies its hour only: today is known, 20:00 is not.
                     {"сегодня вечером", "сегодня вечером", 0, "day=10 month=12 hour~20"},
                     {"25.12", nullptr, 0, ""},
                     {"25.12.2025", "25.12.2025", 0, "day=25 month=12 year=2025"},
                     {"25/12", "25/12", 0, "day=25 month=12 year~2025"},
             });
}
