// Instances, configurations, the search loop, refiners and time zones.
#include "date_parser/common/timezone.h"
#include "date_parser/locales/en/configuration.h"
#include "parser_test_support.h"

#include <typeinfo>

using namespace date_parser;
using namespace date_parser::test;

namespace {
// Turns the parsers or the refiners of a configuration into readable class names, in list order.
// The joined names let one assertion pin both which classes run and in what sequence. typeid is
// applied to the object, not to the pointer, so the name is that of the concrete class behind each
// entry.
QStringList names(const Configuration &c, bool parsers) {
    QStringList out;
    auto clean = [](const char *mangled) {
        QString s = QString::fromLatin1(mangled);
        // The order of this list has no effect on the output, which follows the configuration. A
        // class that is added to a configuration also needs its name here, or the tests will see
        // its raw type name.
        static const QStringList known = {"ENTimeUnitCasualRelativeFormatParser",
                                          "ENRelativeDateFormatParser",
                                          "ENMonthNameParser",
                                          "ENCasualTimeParser",
                                          "ENCasualDateParser",
                                          "ISOFormatParser",
                                          "SlashDateFormatParser",
                                          "ENTimeUnitWithinFormatParser",
                                          "ENMonthNameLittleEndianParser",
                                          "ENMonthNameMiddleEndianParser",
                                          "ENWeekdayParser",
                                          "ENCasualYearMonthDayParser",
                                          "ENSlashMonthFormatParser",
                                          "ENTimeExpressionParser",
                                          "ENTimeUnitAgoFormatParser",
                                          "ENTimeUnitLaterFormatParser",
                                          "RUDateWithMonthNameParser",
                                          "RURelativeDateFormatParser",
                                          "RUCasualTimeParser",
                                          "RUCasualDateParser",
                                          "RUWeekdayParser",
                                          "RUHourWithClockWordParser",
                                          "RUTimeExpressionParser",
                                          "RUTimeUnitAgoFormatParser",
                                          "RUTimeUnitLaterFormatParser",
                                          "ENHourAfterAtParser",
                                          "RUHourAfterVParser",
                                          "OverlapRemovalRefiner",
                                          "ExtractTimezoneOffsetRefiner",
                                          "MergeWeekdayComponentRefiner",
                                          "ENMergeRelativeDateRefiner",
                                          "ENMergeDateTimeRefiner",
                                          "RUMergeDateTimeRefiner",
                                          "ExtractTimezoneAbbrRefiner",
                                          "ForwardDateRefiner",
                                          "UnlikelyFormatFilter",
                                          "RUMergeLeadingYearRefiner",
                                          "ENMergeDateRangeRefiner"};
        // Itanium-style type names write the length of an identifier before it, so
        // ENMonthNameParser, 17 letters long, is looked up as "17ENMonthNameParser". The length
        // ties the match to a whole identifier and not to a fragment of a longer one.
        for (const auto &k : known)
            if (s.contains(QString::number(k.size()) + k)) return k;
        // An unlisted type keeps its raw name, so it shows up in the failure message instead of
        // vanishing from the sequence.
        return s;
    };
    if (parsers) {
        for (const auto &p : c.parsers) out << clean(typeid(*p).name());
    } else {
        for (const auto &r : c.refiners) out << clean(typeid(*r).name());
    }
    return out;
}
} // namespace

TEST(Pipeline, EnglishAndRussianOrders) {
    const auto &en = Chrono::en().configuration();
    // The strings are compared as a whole: moving, adding or removing one parser fails the test.
    // Position matters because a parser that stands earlier in the list can win over a later one
    // at the same place, as "next mon" shows in the vocabulary tests.
    EXPECT_EQ(
            names(en, true).join(' '),
            "ENTimeUnitCasualRelativeFormatParser ENRelativeDateFormatParser ENMonthNameParser ENCasualTimeParser "
            "ENCasualDateParser ISOFormatParser SlashDateFormatParser ENTimeUnitWithinFormatParser ENMonthNameLittleEndianParser "
            "ENMonthNameMiddleEndianParser ENWeekdayParser ENCasualYearMonthDayParser ENSlashMonthFormatParser "
            "ENTimeExpressionParser ENHourAfterAtParser ENTimeUnitAgoFormatParser ENTimeUnitLaterFormatParser");
    // OverlapRemovalRefiner and ENMergeDateTimeRefiner each occur twice, so a check of mere
    // presence would not be enough. The second date-time merge runs after UnlikelyFormatFilter,
    // and the range merge comes last.
    EXPECT_EQ(
            names(en, false).join(' '),
            "OverlapRemovalRefiner ExtractTimezoneOffsetRefiner MergeWeekdayComponentRefiner ENMergeRelativeDateRefiner "
            "ENMergeDateTimeRefiner ExtractTimezoneAbbrRefiner OverlapRemovalRefiner ForwardDateRefiner UnlikelyFormatFilter "
            "ENMergeDateTimeRefiner ENMergeDateRangeRefiner");
    // Chrono::create() gives an instance with the Russian configuration, while Chrono::en() gives
    // the English one.
    const auto ru = Chrono::create();
    EXPECT_EQ(
            names(ru->configuration(), true).join(' '),
            "RUDateWithMonthNameParser RURelativeDateFormatParser RUCasualTimeParser RUCasualDateParser ISOFormatParser "
            "SlashDateFormatParser RUWeekdayParser RUHourWithClockWordParser RUTimeExpressionParser RUHourAfterVParser "
            "RUTimeUnitAgoFormatParser RUTimeUnitLaterFormatParser");
    // The Russian list reuses two English refiners, ENMergeRelativeDateRefiner and
    // ENMergeDateRangeRefiner, so a change to either of them affects both languages.
    // RUMergeLeadingYearRefiner has to stand before the range merge.
    EXPECT_EQ(
            names(ru->configuration(), false).join(' '),
            "OverlapRemovalRefiner ExtractTimezoneOffsetRefiner MergeWeekdayComponentRefiner ENMergeRelativeDateRefiner "
            "RUMergeDateTimeRefiner ExtractTimezoneAbbrRefiner OverlapRemovalRefiner ForwardDateRefiner UnlikelyFormatFilter "
            "RUMergeDateTimeRefiner RUMergeLeadingYearRefiner ENMergeDateRangeRefiner");
}

TEST(Pipeline, LocaleNormalisation) {
    // The number of parsers serves as the fingerprint of a locale: 12 for Russian and 17 for
    // English, as in the lists above. Letter case, a region after "-" or "_" and blanks around the
    // name must not change the choice.
    for (const char *l : {"RU", "ru-RU", " ru_RU "}) {
        EXPECT_EQ(ChronoInstance::withLocale(QLatin1String(l))->configuration().parsers.size(), 12u) << l;
    }
    // A language without a configuration of its own, such as "uk" or "es", falls back to the
    // English set instead of failing.
    for (const char *l : {"uk", "es", ""}) {
        EXPECT_EQ(ChronoInstance::withLocale(QLatin1String(l))->configuration().parsers.size(), 17u) << l;
    }
    // The same word is parsed under two locales. It is found with "ru-RU" and not with "en", which
    // shows that the locale list given to the free function really selects the vocabulary.
    const auto r = parse(QStringLiteral("завтра"), ref(2025, 12, 10), {QStringLiteral("ru-RU")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(parse(QStringLiteral("завтра"), ref(2025, 12, 10), {QStringLiteral("en")}).empty());
}

TEST(Pipeline, ResultsAreOrderedSlicesOfTheText) {
    const QString text = QStringLiteral("meet 5 March at 10:00, then tomorrow and friday");
    const auto results = Chrono::en().parse(text, ref(2025, 12, 10, 15));
    ASSERT_EQ(results.size(), 3u);
    // The date and the time are merged into one result that also covers the "at" between them. The
    // words "then" and "and" do not join dates, so the other two stay separate.
    EXPECT_EQ(results[0].text, "5 March at 10:00");
    EXPECT_EQ(results[1].text, "tomorrow");
    EXPECT_EQ(results[2].text, "friday");
    for (size_t i = 0; i < results.size(); ++i) {
        // A caller can cut or highlight the phrase in its own string only if index and text
        // describe the same slice of the input, with nothing trimmed or rewritten.
        EXPECT_EQ(text.mid(results[i].index, results[i].text.size()), results[i].text);
        if (i) {
            // The strict comparison rules out two results that start at the same place, besides
            // checking the order.
            EXPECT_LT(results[i - 1].index, results[i].index);
        }
    }
}

TEST(Pipeline, SearchResumesInsideARejectedMatch) {
    // "12.25" is rejected, yet the search goes on and finds the later date.
    const auto results = Chrono::en().parse(QStringLiteral("12.25 or 12/26"), ref(2025, 12, 10));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "12/26");
    // "12.25 or " takes nine characters, so the index still counts from the start of the whole
    // text after the search has resumed.
    EXPECT_EQ(results[0].index, 9);
}

TEST(Pipeline, OffsetsCountUtf16UnitsAndSurrogatesAreSafe) {
    // Each emoji is a surrogate pair and takes two UTF-16 units. The lone 0xD800 is half of a
    // pair, which makes the string malformed on purpose: the search has to step over it and still
    // find the date behind it.
    const QString text = QStringLiteral("😀😀 tomorrow ") + QChar(0xD800) + QStringLiteral(" 12.25 😀12/26");
    const auto results = Chrono::en().parse(text, ref(2025, 12, 10));
    ASSERT_EQ(results.size(), 2u);
    // Two emoji make four units and the blank makes five, so "tomorrow" starts at 5. Counting code
    // points would give 3.
    EXPECT_EQ(results[0].index, 5);
    EXPECT_EQ(results[0].text, "tomorrow");
    EXPECT_EQ(results[1].text, "12/26");
    // The date follows an emoji directly, so the index must point just behind the pair and not
    // into the middle of it.
    EXPECT_EQ(text.mid(results[1].index, 5), "12/26");
}

TEST(Pipeline, GettersGiveWallClockValues) {
    const auto results = Chrono::en().parse(QStringLiteral("tomorrow at 9:05 pm"), ref(2025, 12, 10, 15));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].date(), QDate(2025, 12, 11));
    // 9:05 pm becomes 21:05, as 12 is added to the hour.
    EXPECT_EQ(results[0].time(), QTime(21, 5));
    const auto dateOnly = Chrono::en().parse(QStringLiteral("friday"), ref(2025, 12, 10, 15));
    ASSERT_EQ(dateOnly.size(), 1u);
    // The reference, 10 December 2025, is a Wednesday, so the coming Friday is the 12th.
    EXPECT_EQ(dateOnly[0].date(), QDate(2025, 12, 12));
    // A date without a stated hour still carries an implied one, but time() reports nothing, so
    // callers can tell "friday" from "friday at noon".
    EXPECT_FALSE(dateOnly[0].time());
}

TEST(Pipeline, ForwardDatesCanBeSwitchedOff) {
    ParsingOption off;
    // At 15:00 the time 10:00 has already passed. With the option on, such a time moves to the
    // next day; with it off, the result stays on the 10th.
    off.forwardDate = false;
    const auto results = Chrono::en().parse(QStringLiteral("10:00"), ref(2025, 12, 10, 15), off);
    ASSERT_EQ(results.size(), 1u);
    // In expectation strings "=" asks for a known component, "~" for an implied one and "!" for
    // one that is not known. The day was never written in the text, hence "day~10".
    EXPECT_TRUE(matchesExpectation(results[0], "day~10"));
}

TEST(TimeZones, NumericOffsets) {
    // The columns are the input, the expected text of the result, its index and the expected
    // components; a nullptr text means that nothing may be found. Offsets are in minutes east of
    // UTC: +03:00 gives 180, and -0530 gives -(5 * 60 + 30) = -330. "10:00 -03:00" could also be
    // read as a range, so "noend" insists on the offset. "-15" is not taken as an offset and stays
    // out of the text.
    runCases(Chrono::en(), ref(2025, 12, 10, 8),
             {
                     {"10:00 +03:00", "10:00 +03:00", 0, "timezoneOffset=180"},
                     {"10:00 GMT+3", "10:00 GMT+3", 0, "timezoneOffset=180"},
                     {"10:00 UTC-0530", "10:00 UTC-0530", 0, "timezoneOffset=-330"},
                     {"10:00 -03:00", "10:00 -03:00", 0, "timezoneOffset=-180 noend"},
                     {"10:00 -15", "10:00", 0, "!timezoneOffset"},
             });
}

TEST(TimeZones, Abbreviations) {
    // EST has a fixed offset, while PT and CET depend on the parsed date: 5 March precedes the
    // second Sunday of March, so PT is still -480, and in July it is -420. After a time a
    // lower-case "est" counts, but after a bare date "get" is an ordinary word and only "GET" is a
    // zone. An offset already given by "Z" is kept, and the EST behind it is left out of the text.
    runCases(Chrono::en(), ref(2025, 12, 10, 8),
             {
                     {"10:00 EST", "10:00 EST", 0, "timezoneOffset=-300"},
                     {"10:00 est", "10:00 est", 0, "timezoneOffset=-300"},
                     {"10:00 (MSK)", "10:00 (MSK)", 0, "timezoneOffset=180"},
                     {"2024-03-05T10:20Z EST", "2024-03-05T10:20Z", 0, "timezoneOffset=0"},
                     {"5 March PT", "5 March PT", 0, "timezoneOffset=-480"},
                     {"5 July PT", "5 July PT", 0, "timezoneOffset=-420"},
                     {"15 June CET", "15 June CET", 0, "timezoneOffset=120"},
                     {"15 January CET", "15 January CET", 0, "timezoneOffset=60"},
                     {"tomorrow get", "tomorrow", 0, "!timezoneOffset"},
                     {"tomorrow GET", "tomorrow GET", 0, "timezoneOffset=240"},
                     {"10:00 YEKST", "10:00", 0, "!timezoneOffset"},
             });
    // The offset shifts the instant; the wall-clock getters stay as written.
    const auto r = Chrono::en().parse(QStringLiteral("10:00 EST"), ref(2025, 12, 10, 8));
    ASSERT_EQ(r.size(), 1u);
    // EST is 300 minutes behind UTC, so 10:00 there is 15:00 UTC.
    EXPECT_EQ(r[0].dateTime().toQDateTime().toUTC().time(), QTime(15, 0));
    EXPECT_EQ(r[0].time(), QTime(10, 0));
}

TEST(TimeZones, TableAndRules) {
    // The keys and the map are counted separately, so adding or dropping an abbreviation means
    // updating both numbers.
    EXPECT_EQ(timezone::TIMEZONE_ABBR_KEYS().size(), 193u);
    EXPECT_EQ(timezone::TIMEZONE_ABBR_MAP().size(), 193u);
    // Offsets are in minutes and need not be whole hours: NPT is 5 * 60 + 45 = 345. Some
    // abbreviations are shared by several zones and the table settles on one, such as 330 for IST.
    const std::vector<std::pair<const char *, int>> fixed = {
            {"GMT", 0},    {"UTC", 0},     {"WET", 0},    {"WT", 0},      {"AZOST", 0},  {"EGST", 0},   {"BST", 60},
            {"EET", 120},  {"MSK", 180},   {"MSD", 240},  {"IST", 330},   {"NPT", 345},  {"JST", 540},  {"ACST", 570},
            {"AEST", 600}, {"CHADT", 825}, {"LINT", 840}, {"EST", -300},  {"EDT", -240}, {"PST", -480}, {"HAT", -90},
            {"NDT", -90},  {"HNT", -150},  {"NST", -150}, {"MART", -510}, {"NUT", -660}, {"SST", -660}};
    for (const auto &[k, v] : fixed) EXPECT_EQ(timezone::TIMEZONE_ABBR_MAP().at(QLatin1String(k)).fixedOffset, v) << k;
    const auto z = moscow();
    // No weekday is passed, as these helpers look for Sundays. The argument after the month is n:
    // 9 March is the second Sunday of March 2025 and 2 November the first of that month.
    EXPECT_EQ(timezone::getNthWeekdayOfMonth(2025, Month::MARCH, 2, 2, z).day(), 9);
    EXPECT_EQ(timezone::getNthWeekdayOfMonth(2025, Month::NOVEMBER, 1, 2, z).day(), 2);
    // 30 March and 26 October are the last Sundays of their months in 2025.
    EXPECT_EQ(timezone::getLastWeekdayOfMonth(2025, Month::MARCH, 2, z).day(), 30);
    EXPECT_EQ(timezone::getLastWeekdayOfMonth(2025, Month::OCTOBER, 3, z).day(), 26);
    // ET has no single offset, so the date passed along decides: summer time in July, standard
    // time in December.
    EXPECT_EQ(timezone::toTimezoneOffset("ET", CalendarValue::fromFields(z, 2025, 7, 1)), -240);
    EXPECT_EQ(timezone::toTimezoneOffset("ET", CalendarValue::fromFields(z, 2025, 12, 1)), -300);
    EXPECT_FALSE(timezone::toTimezoneOffset("CHST", CalendarValue::fromFields(z, 2025, 12, 1)));
}

TEST(Refiners, OverlapsKeepTheLongerOrTheEarlier) {
    // "5 March 2024" (month-name parsers) overlaps "March 2024" (month alone): the longer stays.
    const auto r = Chrono::en().parse(QStringLiteral("on 5 March 2024"), ref(2025, 12, 10));
    ASSERT_EQ(r.size(), 1u);
    // The preposition belongs to the slice, so "on " is part of the text that survives.
    EXPECT_EQ(r[0].text, "on 5 March 2024");
}

TEST(Refiners, MonthRangesAndReversedRanges) {
    // In the second case the end month comes before the start month. The end therefore moves to
    // the next year, 2026, instead of lying eleven months before the start. Both years are
    // implied, as the text names none.
    runCases(Chrono::en(), ref(2025, 12, 10, 15),
             {
                     {"5 March - 7 March", "5 March - 7 March", 0, "day=5 end.day=7 end.month=3"},
                     {"15 December - 5 January", "15 December - 5 January", 0,
                      "day=15 month=12 year~2025 end.day=5 end.year~2026"},
             });
}

TEST(Pipeline, ParserOrderDecidesBetweenEqualPhrasesAtOneIndex) {
    // "may 2026" is found by the month-name parser; the year-month-day parser (later in the list)
    // finds nothing there, so the month-name result stays with day 1 implied.
    runCases(Chrono::en(), ref(2025, 12, 10), {{"may 2026", "may 2026", 0, "month=5 year=2026 day~1"}});
    // A lone number is never a date.
    runCases(Chrono::en(), ref(2025, 12, 10), {{"2024", nullptr, 0, ""}, {"call 555 1234", nullptr, 0, ""}});
}
