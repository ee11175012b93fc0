// Known and implied components, results' getters, relative components and the regex dialect.
#include "date_parser/regexp.h"
#include "parser_test_support.h"

using namespace date_parser;
using namespace date_parser::test;

namespace {
// Components take the reference through a shared pointer to const, so several of them can share
// one reference and none can alter it.
ReferencePtr refPtr(const ReferenceWithTimezone &r) { return std::make_shared<const ReferenceWithTimezone>(r); }
} // namespace

TEST(ParsingComponents, FreshComponentsImplyTodayAtNoon) {
    const auto c = ParsingComponents(refPtr(ref(2025, 12, 10, 15)));
    // The reference time is 15:00, yet a fresh date implies noon and not the current hour.
    EXPECT_EQ(c.get(Component::hour), 12);
    EXPECT_FALSE(c.get(Component::weekday));
    EXPECT_FALSE(c.get(Component::meridiem));
    EXPECT_FALSE(c.get(Component::timezoneOffset));
    // The loop counts from 0 up to timezoneOffset, so it covers the whole enumeration only while
    // that enumerator stays last and the values have no gaps.
    for (int i = 0; i <= int(Component::timezoneOffset); ++i) EXPECT_FALSE(c.isCertain(Component(i)));
    EXPECT_EQ(c.date().toIsoString(), "2025-12-10T12:00:00.000+03:00");
}

TEST(ParsingComponents, AssignAndImplyNeverOverlap) {
    ParsingComponents c(refPtr(ref(2025, 12, 10)));
    // A known value wins whatever the order of calls: the later imply leaves the hour at 9.
    c.assign(Component::hour, 9).imply(Component::hour, 20);
    EXPECT_EQ(c.get(Component::hour), 9);
    // The other way round, assign replaces the implied 5 with a known 7.
    c.imply(Component::minute, 5).assign(Component::minute, 7);
    EXPECT_TRUE(c.isCertain(Component::minute));
    EXPECT_EQ(c.get(Component::minute), 7);
    c.addTag(QStringLiteral("x"));
    ParsingComponents copy = c.clone();
    // The clone has its own values, so changing its hour must not reach the original.
    copy.assign(Component::hour, 1);
    EXPECT_EQ(c.get(Component::hour), 9);
    // Tags are not carried over by clone(): "x" stays with the original only.
    EXPECT_TRUE(copy.tags().isEmpty());
}

TEST(ParsingComponents, Validity) {
    auto r = refPtr(ref(2025, 12, 10));
    // No year is given, so that of the reference, 2025, applies. 30 February must be refused and
    // not roll over into March.
    EXPECT_FALSE(ParsingComponents(r, {{Component::day, 30}, {Component::month, 2}}).isValidDate());
    EXPECT_FALSE(ParsingComponents(r, {{Component::day, 31}, {Component::month, 4}}).isValidDate());
    // 29 February passes because 2024 is a leap year.
    EXPECT_TRUE(
            ParsingComponents(r, {{Component::day, 29}, {Component::month, 2}, {Component::year, 2024}}).isValidDate());
    EXPECT_FALSE(ParsingComponents(r, {{Component::hour, 24}}).isValidDate());
    // 02:30 in Berlin's spring gap is no valid local time.
    auto b = refPtr(ref(2025, 3, 1, 12, 0, berlin()));
    // On 30 March 2025 Berlin clocks jump from 02:00 to 03:00, so 02:30 does not occur that day.
    // The year comes from the reference.
    EXPECT_FALSE(
            ParsingComponents(
                    b, {{Component::day, 30}, {Component::month, 3}, {Component::hour, 2}, {Component::minute, 30}})
                    .isValidDate());
}

TEST(ParsingComponents, TimezoneOffsetMovesTheInstant) {
    auto r = refPtr(ref(2025, 12, 10));
    ParsingComponents utc(r, {{Component::hour, 10}, {Component::timezoneOffset, 0}});
    // With offset 0 the hour is read as UTC; without an offset, as below, it is read in the zone
    // of the reference.
    EXPECT_EQ(utc.date().toQDateTime().toUTC().time(), QTime(10, 0));
    ParsingComponents local(r, {{Component::hour, 10}});
    EXPECT_EQ(local.date().toIsoString(), "2025-12-10T10:00:00.000+03:00");
}

TEST(ParsingComponents, RelativeFromReference) {
    auto r = refPtr(ref(2025, 12, 10, 15));
    TimeUnits days;
    // A shift by days makes the date known, but the hour is implied and copied from the reference,
    // 15 and not noon.
    days.set(QStringLiteral("d"), 2);
    EXPECT_TRUE(matchesExpectation(ParsingResult(r, 0, {}, ParsingComponents::createRelativeFromReference(r, days)),
                                   "day=12 month=12 year=2025 hour~15"));
    TimeUnits week;
    // A week is vaguer: all parts of the date are only implied, 10 + 7 = 17, together with the
    // weekday of the reference.
    week.set(QStringLiteral("week"), 1);
    EXPECT_TRUE(matchesExpectation(ParsingResult(r, 0, {}, ParsingComponents::createRelativeFromReference(r, week)),
                                   "day~17 month~12 year~2025 weekday~3"));
    TimeUnits hour;
    // An amount of zero still counts as a unit, so "now" gives a known hour and minute.
    hour.set(QStringLiteral("hour"), 0);
    EXPECT_TRUE(matchesExpectation(ParsingResult(r, 0, {}, ParsingComponents::createRelativeFromReference(r, hour)),
                                   "day=10 hour=15 minute=0 meridiem=1"));
    TimeUnits month;
    // A month makes month and year known and leaves the day implied. December plus one carries
    // over into January 2026.
    month.set(QStringLiteral("month"), 1);
    EXPECT_TRUE(matchesExpectation(ParsingResult(r, 0, {}, ParsingComponents::createRelativeFromReference(r, month)),
                                   "day~10 month=1 year=2026"));
}

TEST(ParsingResult, DateAndTimeGettersNeedKnownParts) {
    auto r = refPtr(ref(2025, 12, 10, 15));
    ParsingResult bareTime(r, 0, QStringLiteral("10"), ParsingComponents(r, {{Component::hour, 10}}));
    // The day is only implied from the reference, so date() gives nothing.
    EXPECT_FALSE(bareTime.date());
    EXPECT_EQ(bareTime.time(), QTime(10, 0));
    ParsingResult weekday(r, 0, QStringLiteral("fri"), ParsingComponents(r, {{Component::weekday, 5}}));
    weekday.start.imply(Component::day, 12);
    // A known weekday is enough for date() to answer, even though the day itself is implied.
    EXPECT_EQ(weekday.date(), QDate(2025, 12, 12));
    EXPECT_FALSE(weekday.time());
    // Only the first 40 characters are compared, so the tags that follow are not pinned.
    EXPECT_EQ(bareTime.toString().left(40), "ParsingResult {index: 0, text: '10', tag");
}

TEST(EcmaRegex, AsciiClassesUnicodeSpacesEndAnchorAndCyrillicFolding) {
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^\\w$")).matches(QStringLiteral("ж")));
    EXPECT_TRUE(EcmaRegex(QStringLiteral("^\\W$")).matches(QStringLiteral("ж")));
    // The digit is the Arabic-Indic three: \d, like \w above, covers ASCII only.
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^\\d$")).matches(QStringLiteral("٣")));
    // \s also has to accept the no-break space.
    EXPECT_TRUE(EcmaRegex(QStringLiteral("^a\\sb$")).matches(QStringLiteral("a\u00a0b")));
    // "$" matches at the very end only, not before a final line break as Perl-style patterns do by
    // default.
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^ab$")).matches(QStringLiteral("ab\n")));
    EXPECT_TRUE(EcmaRegex(QStringLiteral("^завтра$")).matches(QStringLiteral("ЗАВТРА")));
    // Ё lies outside the range а-я, so it is replaced first; the case tests capitals against a
    // lower-case range.
    EXPECT_TRUE(EcmaRegex(QStringLiteral("^[а-я]+$")).matches(QStringLiteral("ЁЖ").replace("Ё", "Ж")));
    // Full Unicode folding would equate the long s with "s", which is not wanted here.
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^sunday$")).matches(QStringLiteral("ſunday")));
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^ab$"), RegexFlags{false}).matches(QStringLiteral("AB")));
    // Longer words come first, or "a." and the like could cut a match short, and the dot is
    // escaped to stand for itself.
    EXPECT_EQ(matchAnyPattern({"a.", "abc", "b"}), "(?:abc|a\\.|b)");
    // The capturing group becomes non-capturing, so repeating the unit does not shift group
    // numbers. The first unit may be followed by up to ten more.
    EXPECT_EQ(repeatedTimeunitPattern("P", "(x)(?:y)"), "P(?:x)(?:y)\\s{0,5}(?:,?\\s{0,5}(?:x)(?:y)){0,10}");
}
