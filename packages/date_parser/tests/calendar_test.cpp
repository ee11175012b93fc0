// The calendar value: day arithmetic by duration, month arithmetic by calendar, normalisation.
#include "date_parser/calendar.h"
#include "parser_test_support.h"

using namespace date_parser;
using date_parser::test::berlin;
using date_parser::test::moscow;

namespace {
// Numbers are not zero-padded and the zone is left out: midnight on 1 February 2025 reads
// "2025-2-1 0:0:0.0", and two instants with the same wall-clock fields give the same text.
QString fields(const CalendarValue &v) {
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
            .arg(v.year())
            .arg(v.month())
            .arg(v.day())
            .arg(v.hour())
            .arg(v.minute())
            .arg(v.second())
            .arg(v.millisecond());
}
} // namespace

TEST(CalendarValue, BuildingFromOutOfRangeFieldsNormalisesForward) {
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2025, 1, 32)), "2025-2-1 0:0:0.0");
    // February 2025 has 28 days, so day 30 lies two days past its end, on 2 March. Day 0 below
    // counts back instead, to the last day of February.
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2025, 2, 30)), "2025-3-2 0:0:0.0");
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2025, 13, 1)), "2026-1-1 0:0:0.0");
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2025, 3, 0)), "2025-2-28 0:0:0.0");
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2025, 1, 1, 24, 0, 0, 1234)), "2025-1-2 0:0:1.234");
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2024, 2, 29)), "2024-2-29 0:0:0.0");
}

TEST(CalendarValue, MonthsAndYearsAddByCalendarWithOverflow) {
    const auto jan31 = CalendarValue::fromFields(moscow(), 2025, 1, 31, 10, 30);
    // The day is not clamped to the shorter month: 31 February 2025 becomes 3 March.
    EXPECT_EQ(fields(jan31.addMonths(1)), "2025-3-3 10:30:0.0");
    EXPECT_EQ(fields(jan31.addMonths(-2)), "2024-12-1 10:30:0.0"); // 31 November rolls on
    EXPECT_EQ(fields(CalendarValue::fromFields(moscow(), 2024, 2, 29).addYears(1)), "2025-3-1 0:0:0.0");
    // A quarter adds three months, so 31 April rolls on to 1 May.
    EXPECT_EQ(fields(jan31.add(QStringLiteral("quarter"), 1)), "2025-5-1 10:30:0.0");
}

TEST(CalendarValue, DaysAreWholeDurationsAcrossDaylightSaving) {
    // Berlin moves its clocks from 02:00 to 03:00 on 30 March 2025.
    const auto before = CalendarValue::fromFields(berlin(), 2025, 3, 29, 12, 0);
    // 24 elapsed hours from 12:00 at UTC+1 end at 13:00 at UTC+2. Adding a month below goes by the
    // calendar and keeps 12:00.
    EXPECT_EQ(fields(before.addDays(1)), "2025-3-30 13:0:0.0");
    EXPECT_EQ(before.addDays(1).diffMs(before), 86'400'000);
    EXPECT_EQ(fields(before.addWeeks(1)), "2025-4-5 13:0:0.0");
    EXPECT_EQ(fields(before.addMonths(1)), "2025-4-29 12:0:0.0");
}

TEST(CalendarValue, GapAndAmbiguousWallClockTimes) {
    // 02:30 does not exist on 30 March 2025 in Berlin: read with the offset before the gap.
    EXPECT_EQ(fields(CalendarValue::fromFields(berlin(), 2025, 3, 30, 2, 30)), "2025-3-30 3:30:0.0");
    // 02:30 exists twice on 26 October 2025: the earlier instant (summer time) is taken.
    const auto twice = CalendarValue::fromFields(berlin(), 2025, 10, 26, 2, 30);
    // The offset tells the two 02:30 instants apart, as fields() gives the same text for both;
    // 7200 s is summer time, UTC+2.
    EXPECT_EQ(twice.offsetFromUtcSeconds(), 7200);
    EXPECT_EQ(fields(twice), "2025-10-26 2:30:0.0");
}

TEST(CalendarValue, FieldsWeekdaysAndComparison) {
    const auto v = CalendarValue::fromFields(moscow(), 2025, 12, 10, 15, 0); // a Wednesday
    // Weekdays run from Monday 1 to Sunday 7 here, while the Weekday enum has Sunday at 0.
    EXPECT_EQ(v.weekday(), 3);
    EXPECT_EQ(CalendarValue::fromFields(moscow(), 2025, 12, 14).weekday(), 7);
    EXPECT_EQ(v.toIsoString(), "2025-12-10T15:00:00.000+03:00");
    EXPECT_TRUE(v.isBefore(v.addMSecs(1)));
    EXPECT_TRUE(v.addHours(0.5).isAfter(v));
    // withDay gives 31 December, then withMonth makes it 31 February, which rolls on to 3 March.
    EXPECT_EQ(fields(v.withDay(31).withMonth(2)), "2025-3-3 15:0:0.0");
    EXPECT_EQ(fields(v.add(QStringLiteral("year"), 0.5)), "2026-6-10 15:0:0.0");
}

TEST(CalendarValue, HugeAmountsSaturateInsteadOfOverflowing) {
    const auto v = CalendarValue::fromFields(moscow(), 2025, 1, 1);
    const auto far = v.add(QStringLiteral("d"), 1e30);
    // Only the direction and rough size are checked, not the exact limit at which the value stops.
    EXPECT_TRUE(far.isAfter(v));
    EXPECT_GT(far.year(), 200000);
    EXPECT_TRUE(v.add(QStringLiteral("year"), -1e20).isBefore(v));
    // An unknown unit leaves the value as it is.
    EXPECT_EQ(v.add(QStringLiteral("furlong"), 3), v);
}
