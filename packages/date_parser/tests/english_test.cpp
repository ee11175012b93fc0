// The English instance end to end: phrase, reference, known and implied components, text and index.
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/constants.h"
#include "parser_test_support.h"

using namespace date_parser;
using namespace date_parser::test;

// Reference: Wednesday 10 December 2025, 15:00 in Moscow (UTC+3).
TEST(English, CasualWordsAndDayParts) {
    // A date and a time join into one result in either order, but "or" keeps them apart, so
    // "tomorrow or 10:00" yields "tomorrow" with no known hour. A day part alone finds nothing;
    // after a date it supplies the hour, implied for "evening" (20) and known for "midnight" (0).
    // "today" merely implies the reference hour, whereas "now" makes it known. A word must not
    // start inside another one: "xtoday" fails, while the bracket in "(today" is skipped and moves
    // the index to 1.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"call Anna tomorrow at 10:00", "tomorrow at 10:00", 10,
                      "day=11 month=12 year=2025 hour=10 minute=0"},
                     {"10:00 tomorrow", "10:00 tomorrow", 0, "day=11 hour=10"},
                     {"call mom tomorrow at 10", "tomorrow at 10", 9, "day=11 hour=10 minute=0"},
                     {"today", "today", 0, "day=10 month=12 year=2025 hour~15"},
                     {"now", "now", 0, "day=10 hour=15 minute=0 meridiem=1"},
                     {"yesterday", "yesterday", 0, "day=9"},
                     {"tmrw", "tmrw", 0, "day=11"},
                     {"tonight", "tonight", 0, "day=10 hour~22 meridiem~1"},
                     {"tomorrow morning", "tomorrow morning", 0, "day=11 hour~6 meridiem~0"},
                     {"tomorrow evening", "tomorrow evening", 0, "day=11 hour~20"},
                     {"tomorrow midnight", "tomorrow midnight", 0, "day=11 hour=0"},
                     {"evening", nullptr, 0, ""},
                     {"midnight", nullptr, 0, ""},
                     {"xtoday", nullptr, 0, ""},
                     {"(today", "today", 1, "day=10"},
                     {"tomorrow or 10:00", "tomorrow", 0, "day=11 !hour"},
                     {"", nullptr, 0, ""},
                     {"buy milk", nullptr, 0, ""},
             });
}

TEST(English, LastNightDependsOnTheHour) {
    // At 23:00 the phrase means the night that led into today, so the date steps back to the 9th.
    // At 05:00 below that night is still the current one and the date stays on the 10th.
    runCases(Chrono::en(), ref(2025, 12, 10, 23), {{"last night", "last night", 0, "day=9 hour~0"}});
    runCases(Chrono::en(), ref(2025, 12, 10, 5), {{"last night", "last night", 0, "day=10 hour~0"}});
}

TEST(English, MidnightImpliesTomorrowLateInTheDay) {
    // The helper is called directly because the parser finds nothing in "midnight" alone. At 01:00
    // the implied day stays on the 10th; at 15:00 that midnight is long past, so it becomes the
    // 11th.
    auto early = std::make_shared<const ReferenceWithTimezone>(ref(2025, 12, 10, 1));
    auto late = std::make_shared<const ReferenceWithTimezone>(ref(2025, 12, 10, 15));
    // The helper returns bare components, so they are wrapped in a result with an empty text to
    // suit matchesExpectation.
    EXPECT_TRUE(matchesExpectation(ParsingResult(early, 0, {}, casual_references::midnight(early)),
                                   "day~10 hour=0 minute~0"));
    EXPECT_TRUE(matchesExpectation(ParsingResult(late, 0, {}, casual_references::midnight(late)),
                                   "day~11 hour=0 minute~0"));
}

TEST(English, WeekdaysAndModifiers) {
    // A weekday is known but the date worked out from it is only implied: from Wednesday the 10th,
    // "friday" gives the 12th and "next friday" the 19th. A stated weekday is kept even if it
    // disagrees with the date: 15 March 2026 is a Sunday, yet "Friday, 15 March" keeps weekday 5.
    // In "Friday - Monday" the end follows the start, on the 15th. Zone names become minutes from
    // UTC, so EST is -5 * 60 = -300.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"friday", "friday", 0, "weekday=5 day~12 month~12"},
                     {"on Friday", "on Friday", 0, "weekday=5 day~12"},
                     {"next friday", "next friday", 0, "weekday=5 day~19"},
                     // Forward dates move a past weekday on: "last friday" lands on the coming Friday.
                     {"last friday", "last friday", 0, "weekday=5 day~12"},
                     {"friday next week", "friday next week", 0, "weekday=5 day~19"},
                     {"wednesday", "wednesday", 0, "weekday=3 day~17"}, // today's noon has passed
                     {"Friday, 15 March", "Friday, 15 March", 0, "weekday=5 day=15 month=3 year~2026"},
                     {"Friday 15 March", "Friday 15 March", 0, "weekday=5 day=15 month=3"},
                     {"Friday - Monday", "Friday - Monday", 0, "weekday=5 day~12 end.weekday=1 end.day~15"},
                     {"friday at 10:00", "friday at 10:00", 0, "weekday=5 day~12 hour=10"},
                     // A date with a time range over midnight ends on the next day.
                     {"Tuesday 21:00 to 01:00", "Tuesday 21:00 to 01:00", 0,
                      "weekday=2 day~16 hour=21 end.hour=1 end.day~17"},
                     {"friday 10:00 EST", "friday 10:00 EST", 0, "weekday=5 hour=10 timezoneOffset=-300"},
             });
    // Said on a Saturday, Friday is next week's and Monday moves a week on to follow it.
    runCases(Chrono::en(), ref(2025, 12, 13, 9), {{"Friday - Monday", "Friday - Monday", 0, "day~19 end.day~22"}});
}

TEST(English, MonthNames) {
    // In a range the month, and the year if given, may be written once for both ends. An
    // impossible day is never rolled on as CalendarValue would do: "30 February" finds nothing,
    // and "32nd of March" leaves just "March" at index 8 with day 1 implied. A BE year loses 543,
    // so 2560 becomes 2017. The short "mar" needs a day or year beside it, while "may" is accepted
    // alone and, being past in December 2025, implies 2026.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"31st of March", "31st of March", 0, "day=31 month=3 year~2026"},
                     {"March 31st", "March 31st", 0, "day=31 month=3"},
                     {"32nd of March", "March", 8, "month=3 day~1"},
                     {"5 to 7 March", "5 to 7 March", 0, "day=5 month=3 end.day=7 end.month=3"},
                     {"March 5 - 7, 2024", "March 5 - 7, 2024", 0, "day=5 month=3 year=2024 end.day=7"},
                     {"5 March 2020 ad", "5 March 2020 ad", 0, "year=2020"},
                     {"5 March 2560 BE", "5 March 2560 BE", 0, "year=2017"},
                     {"Mar 2020 AD", "Mar 2020 AD", 0, "month=3 year=2020 day~1"},
                     {"may", "may", 0, "month=5 day~1 year~2026"},
                     {"in may", "may", 3, "month=5"},
                     {"mar", nullptr, 0, ""},
                     {"2025/03/15", "2025/03/15", 0, "day=15 month=3 year=2025"},
                     {"2025 mar 15", "2025 mar 15", 0, "day=15 month=3 year=2025"},
                     {"3/2025", "3/2025", 0, "month=3 year=2025 day~1"},
                     {"30 February", nullptr, 0, ""},
                     {"15 January", "15 January", 0, "day=15 month=1 year~2026"},
             });
}

TEST(English, ClosestYearOfADayAndMonth) {
    // The year is implied from the nearest occurrence: on 20 September 2025 the last 15 March is
    // 189 days back and the next one 176 days ahead, so 2026 is taken. From 10 March it is five
    // days ahead, in the same year.
    runCases(Chrono::en(), ref(2025, 9, 20), {{"15 March", "15 March", 0, "year~2026"}});
    runCases(Chrono::en(), ref(2025, 3, 10), {{"15 March", "15 March", 0, "year~2025"}});
    // Forward dates: 15 January said in March is next January.
    runCases(Chrono::en(), ref(2025, 3, 10), {{"15 January", "15 January", 0, "year~2026"}});
}

TEST(English, NumericAndIsoDates) {
    // Slashed dates are read month first, and the two numbers swap when the first cannot be a
    // month, as in "25/12/2024". Dotted or dashed pairs without a year are not dates, which keeps
    // decimals and version numbers out. An ISO date alone leaves hour and offset unknown; with a
    // time but no zone the offset is known to be 0. The sign of an offset covers its minutes too:
    // -03:30 is -(3 * 60 + 30) = -210.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"12/25", "12/25", 0, "month=12 day=25 year~2025"},
                     {"25/12/2024", "25/12/2024", 0, "month=12 day=25 year=2024"},
                     {"12/25/99", "12/25/99", 0, "year=1999"},
                     {"12.25", nullptr, 0, ""},
                     {"12-25", nullptr, 0, ""},
                     {"1.2", nullptr, 0, ""},
                     {"version 1.12.3", nullptr, 0, ""},
                     {"13/13/2024", nullptr, 0, ""},
                     {"2024-03-05", "2024-03-05", 0, "year=2024 month=3 day=5 !hour !timezoneOffset"},
                     {"2024-03-05T10:20", "2024-03-05T10:20", 0, "hour=10 minute=20 timezoneOffset=0"},
                     {"2024-03-05T10:20+03:00", "2024-03-05T10:20+03:00", 0, "timezoneOffset=180"},
                     {"2024-03-05t10:20:30.5-03:30", "2024-03-05t10:20:30.5-03:30", 0,
                      "second=30 millisecond=5 timezoneOffset=-210"},
                     {"2024-13-05", nullptr, 0, ""},
             });
}

TEST(English, TimeExpressions) {
    // The reference is 08:00, so 10:30 stays on the 10th, while "12:15 am" is 00:15, already past,
    // and moves to the 11th. A "pm" after a range applies to both ends: "10:00 - 11:30 pm" starts
    // at 22. If the end is earlier than the start, it falls on the next day. Words such as "at
    // night" settle the meridiem, turning 10 into 22. Rows with no match guard the limits: hour
    // 24, minute 60, "13:00 pm", a bare "10 pm" and the full-width colon.
    runCases(Chrono::en(), ref(2025, 12, 10, 8),
             {
                     {"10:30", "10:30", 0, "hour=10 minute=30 meridiem~0 day~10"},
                     {"9:05 pm", "9:05 pm", 0, "hour=21 minute=5 meridiem=1"},
                     {"12:15 am", "12:15 am", 0, "hour=0 minute=15 meridiem=0 day~11"},
                     {"23:59:59.250", "23:59:59.250", 0, "second=59 millisecond=250"},
                     {"at 10:30", "at 10:30", 0, "hour=10"},
                     {"10:00 at night", "10:00 at night", 0, "hour=22 meridiem=1"},
                     {"3:00 in the afternoon", "3:00 in the afternoon", 0, "hour=15 meridiem=1"},
                     {"10:00 - 11:30", "10:00 - 11:30", 0, "hour=10 end.hour=11 end.minute=30 end.day~10"},
                     {"10:00 - 11:30 pm", "10:00 - 11:30 pm", 0, "hour=22 end.hour=23 end.minute=30"},
                     {"10:00 to 11:00", "10:00 to 11:00", 0, "hour=10 end.hour=11"},
                     {"22:00 - 01:00", "22:00 - 01:00", 0, "hour=22 day~10 end.hour=1 end.day~11"},
                     {"13:00 pm", nullptr, 0, ""},
                     {"25:00", nullptr, 0, ""},
                     {"10:60", nullptr, 0, ""},
                     {"10 pm", nullptr, 0, ""},
                     {"1030", nullptr, 0, ""},
                     {"10:00a", nullptr, 0, ""},
                     {"10：00", nullptr, 0, ""},
                     {"24:00", nullptr, 0, ""},
             });
    // Said at 15:00, 10:00 is tomorrow.
    runCases(Chrono::en(), ref(2025, 12, 10, 15), {{"10:00", "10:00", 0, "hour=10 day~11"}});
    // The end of a range over midnight on the last day of a month is the first of the next one.
    runCases(Chrono::en(), ref(2025, 1, 31, 8),
             {{"22:00 to 01:00", "22:00 to 01:00", 0, "day~31 end.day~1 end.month~2"}});
}

// After "at" an hour alone is a time at the full hour; a bare number without it never is.
TEST(English, AnHourAloneAfterAt) {
    // "at" must be a word of its own, so "flat 10" finds nothing. What follows the number matters
    // as well: a full stop or comma that ends the phrase is left out of the text, but "10.5",
    // "10%" and "10a" reject the match. When the number belongs to a date, as in "at 5 March", the
    // date wins, "at" is left out and the index is 3. Hour 0 has passed by 08:00, so "at 0" falls
    // on the 11th; "at 17" implies PM without stating it.
    runCases(Chrono::en(), ref(2025, 12, 10, 8),
             {
                     {"at 10", "at 10", 0, "hour=10 minute=0 meridiem~0 day~10"},
                     {"at 10pm", "at 10pm", 0, "hour=22 minute=0 meridiem=1"},
                     {"At 10 PM", "At 10 PM", 0, "hour=22"},
                     {"at 9 a.m.", "at 9 a.m.", 0, "hour=9 meridiem=0"},
                     {"at 12 am", "at 12 am", 0, "hour=0 day~11"},
                     {"at 12pm", "at 12pm", 0, "hour=12 meridiem=1"},
                     {"at 17", "at 17", 0, "hour=17 meridiem~1"},
                     {"at 0", "at 0", 0, "hour=0 day~11"},
                     {"at 10 o'clock", "at 10 o'clock", 0, "hour=10"},
                     {"Call mom tomorrow at 10", "tomorrow at 10", 9, "day=11 month=12 hour=10 minute=0"},
                     {"at 10 tomorrow", "at 10 tomorrow", 0, "day=11 hour=10"},
                     {"friday at 9pm", "friday at 9pm", 0, "weekday=5 day~12 hour=21"},
                     {"at 10:30", "at 10:30", 0, "hour=10 minute=30"},
                     {"meet at 10.", "at 10", 5, "hour=10"},
                     {"meet at 10, then lunch", "at 10", 5, "hour=10"},
                     {"10", nullptr, 0, ""},
                     {"call mom 10", nullptr, 0, ""},
                     {"10 pm", nullptr, 0, ""},
                     {"at 24", nullptr, 0, ""},
                     {"at 13pm", nullptr, 0, ""},
                     {"at 100", nullptr, 0, ""},
                     {"at 10:60", nullptr, 0, ""},
                     {"at 10.5", nullptr, 0, ""},
                     {"at 10%", nullptr, 0, ""},
                     {"at 10a", nullptr, 0, ""},
                     {"flat 10", nullptr, 0, ""},
                     {"at 5 March", "5 March", 3, "day=5 month=3 !hour"},
                     {"at 12/25", "12/25", 3, "day=25 month=12"},
             });
    // Said at 15:00, "at 10" is tomorrow.
    runCases(Chrono::en(), ref(2025, 12, 10, 15), {{"at 10", "at 10", 0, "hour=10 day~11"}});
}

TEST(English, RelativePhrases) {
    // The unit decides what becomes known. Hours and minutes make the time known: 15:00 plus 1
    // hour 30 minutes is hour=16 minute=30. Days make the date known and only imply the hour, so
    // "in 2 days" gives day=12 with hour~15. Months make month and year known and imply the day,
    // so "next month" crosses into January 2026. "3 days before 15 March" counts from that date's
    // next occurrence, 15 March 2026, and the resulting year is known.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"+2d", "+2d", 0, "day=12 month=12"},
                     {"-3h", "-3h", 0, "hour=12 day=10"},
                     {"last 3 days", "last 3 days", 0, "day=7"},
                     {"in 2 days", "in 2 days", 0, "day=12 hour~15"},
                     {"within 3 hours", "within 3 hours", 0, "hour=18 minute=0"},
                     {"2 days later", "2 days later", 0, "day=12"},
                     {"3 hours from now", "3 hours from now", 0, "hour=18"},
                     {"1 hour 30 minutes later", "1 hour 30 minutes later", 0, "hour=16 minute=30"},
                     {"half an hour later", "half an hour later", 0, "hour=15 minute=30"},
                     {"3 days ago", "3 days ago", 0, "day=7 hour~15"},
                     {"3 hours ago", "3 hours ago", 0, "day=10 hour=12"},
                     {"3 days before 15 March", "3 days before 15 March", 0, "day=12 month=3 year=2026"},
                     {"next month", "next month", 0, "month=1 year=2026 day~10"},
                     // A known year alone counts as a time without an hour and is dropped.
                     {"last year", nullptr, 0, ""},
                     {"this month", "this month", 0, "day~1 month=12 year=2025"},
                     {"this year", nullptr, 0, ""},
                     {"next week", nullptr, 0, ""}, // implied values only: dropped as a time without an hour
                     {"in 2 weeks", nullptr, 0, ""},
             });
}

TEST(English, TimeUnitsAndNumbers) {
    // Plurals and spellings are folded into the unit names TimeUnits uses, so the lookups below
    // ask for "minute" and, for days, "d".
    const auto units = en::parseTimeUnits(QStringLiteral("1 hour 30 minutes"));
    ASSERT_EQ(units.entries().size(), 2u);
    EXPECT_EQ(units.get("hour"), 1);
    EXPECT_EQ(units.get("minute"), 30);
    const auto two = en::parseTimeUnits(QStringLiteral("2 days, 3 hours"));
    EXPECT_EQ(two.get("d"), 2);
    EXPECT_EQ(two.get("hour"), 3);
    // Vague amounts have fixed values, which relative phrases depend on.
    EXPECT_EQ(en::parseNumberPattern("a few"), 3);
    EXPECT_EQ(en::parseNumberPattern("a couple of"), 2);
    EXPECT_EQ(en::parseNumberPattern("several"), 7);
    EXPECT_EQ(en::parseNumberPattern("Twelve"), 12);
    EXPECT_EQ(en::parseNumberPattern("1.5"), 1.5);
    EXPECT_EQ(en::parseOrdinalNumberPattern("twenty-first"), 21);
    EXPECT_EQ(en::parseOrdinalNumberPattern("22nd"), 22);
    // Two-digit years split here: up to 50 they fall in the 2000s, from 51 in the 1900s.
    EXPECT_EQ(en::parseYear("50"), 2050);
    EXPECT_EQ(en::parseYear("51"), 1951);
    EXPECT_EQ(en::parseYear("300 BC"), -300);
    EXPECT_EQ(en::parseYear("BE"), -543);
    // The sizes pin the word tables, so adding or removing a word means changing the count here
    // too.
    EXPECT_EQ(en::MONTH_WORDS().size(), 36u);
    EXPECT_EQ(en::WEEKDAY_WORDS().size(), 25u);
    EXPECT_EQ(en::ORDINAL_WORDS().size(), 41u);
}

TEST(English, WeekOffsetsGiveImpliedDatesOnly) {
    auto reference = std::make_shared<const ReferenceWithTimezone>(ref(2025, 12, 10, 15));
    TimeUnits units = en::parseTimeUnits(QStringLiteral("2 weeks"));
    // Called directly, since the parser drops "in 2 weeks" for having implied values only. Two
    // weeks from Wednesday the 10th is Wednesday the 24th, hence weekday 3.
    const auto c = ParsingComponents::createRelativeFromReference(reference, units);
    EXPECT_TRUE(matchesExpectation(ParsingResult(reference, 0, {}, c), "day~24 month~12 weekday~3 !day"));
}

// Phrases as a new user types them into the quick-add, on Wednesday 10 December 2025.
TEST(English, PhrasesANewUserTyped) {
    // A dotted date needs its year: "25.12.2025" is found but "25.12" is not, so "Dentist 25.12 at
    // 9" yields only "at 9". Its index is 14, from 8 characters for "Dentist " and 6 for "25.12 ",
    // and its day is not known.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"next Friday 15:30", "next Friday 15:30", 0, "weekday=5 day~19 hour=15 minute=30"},
                     {"Friday 15:30", "Friday 15:30", 0, "weekday=5 day~12 hour=15"},
                     {"25.12", nullptr, 0, ""},
                     {"Dentist 25.12 at 9", "at 9", 14, "hour=9 !day"},
                     {"25/12", "25/12", 0, "day=25 month=12 year~2025"},
                     {"25.12.2025", "25.12.2025", 0, "day=25 month=12 year=2025"},
             });
    // At 19:15 "at 9" has passed today: the parser reads it as tomorrow (implied).
    runCases(Chrono::en(), ref(2025, 12, 10, 19, 15), {{"at 9", "at 9", 0, "hour=9 minute=0 day~11"}});
}
