// The rules behind the pickers: term results, the day and range bodies, typed dates, the month
// grid, the wheels and the dial, the repeat map and its names, and the reminder drafts.
#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "screens/pickers/reminder_models.h"
#include "screens/pickers/repeat_rule.h"
#include "screens/pickers/term_picker_model.h"
#include "screens/pickers/time_models.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace vel;
using namespace vel::pickers;

namespace {
// Local time throughout, and midnight when only the day is given.
QDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}
} // namespace

// ---- term picker ----------------------------------------------------------------------------

TEST(TermPicker, NoDeadlineIsTheSentinelPairEvenWithAValidDraft) {
    TermPickerModel m(dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59), true);
    // Makes sure there is a valid draft, otherwise the check below would not show that it is
    // ignored.
    ASSERT_TRUE(m.buildResult());
    const auto r = m.noDeadline();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->termBegin, dt(1900, 1, 1, 0, 0, 0));
    EXPECT_EQ(r->termEnd, dt(9000, 1, 1, 23, 59, 59));
}

// Opens the model with a stored term and saves at once, without a change. The length of the term
// picks the tab, and a term that is missing or incomplete opens empty with nothing to save.
TEST(TermPicker, OpeningAndSavingTable) {
    struct Case {
        const char *name;
        std::optional<QDateTime> begin, end;
        // 0 is the single day, 1 the period.
        int tab;
        bool saveEnabled;
        std::optional<TermResult> saved;
    };
    // A period keeps its days only: 10 March 09:00 to 14 March 11:00 is saved from midnight to
    // 23:59:59. The sentinels carry odd times, 05:00 and 01:00, to show that their time of day
    // does not matter.
    const Case cases[] = {
            {"one whole day", dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59), 0, true,
             TermResult{dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59)}},
            {"day with times", dt(2025, 3, 10, 9), dt(2025, 3, 10, 11), 0, true,
             TermResult{dt(2025, 3, 10, 9), dt(2025, 3, 10, 11)}},
            {"period drops the times", dt(2025, 3, 10, 9), dt(2025, 3, 14, 11), 1, true,
             TermResult{dt(2025, 3, 10), dt(2025, 3, 14, 23, 59, 59)}},
            {"sentinel begin opens empty", dt(1900, 1, 1, 5), dt(2025, 3, 14), 0, false, std::nullopt},
            {"sentinel end opens empty", dt(2025, 3, 10), dt(9000, 1, 1, 1), 0, false, std::nullopt},
            {"only one half opens empty", dt(2025, 3, 10), std::nullopt, 0, false, std::nullopt},
    };
    for (const auto &c : cases) {
        TermPickerModel m(c.begin, c.end, false);
        EXPECT_EQ(m.tab(), c.tab) << c.name;
        EXPECT_EQ(m.saveEnabled(), c.saveEnabled) << c.name;
        EXPECT_EQ(m.save(), c.saved) << c.name;
    }
}

TEST(TermPicker, ClearingTheInitialDayEnablesSaveWhichGivesNoTerm) {
    TermPickerModel m(dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59), false);
    // The sentinel pair stands for a cleared day. As the model opened with a term, clearing is a
    // change worth saving, and saving gives the empty term, not nullopt.
    m.updateTermBegin(minEmptyTaskDate());
    m.updateTermEnd(maxEmptyTaskDate());
    EXPECT_TRUE(m.saveEnabled());
    EXPECT_EQ(m.save(), emptyTerm());
}

TEST(TermPicker, HalfAPeriodNeverClearsTheTerm) {
    TermPickerModel m(dt(2025, 3, 10), dt(2025, 3, 14, 23, 59, 59), false);
    ASSERT_EQ(m.tab(), 1);
    // The first tap of a new range reports a start and no end.
    m.updateTermBegin(dt(2025, 3, 20));
    m.updateTermEnd(std::nullopt);
    // With a start and no end there is nothing to save: nullopt, which differs from the empty term
    // that removes the deadline. Mixing the two would wipe a term halfway through choosing a new
    // one.
    EXPECT_FALSE(m.saveEnabled());
    EXPECT_EQ(m.save(), std::nullopt);
    m.updateTermEnd(dt(2025, 3, 22));
    EXPECT_TRUE(m.saveEnabled());
    // The end was given as midnight and is saved as the last second of that day.
    EXPECT_EQ(m.save(), (TermResult{dt(2025, 3, 20), dt(2025, 3, 22, 23, 59, 59)}));
    // Both halves cleared: the term may be removed.
    m.updateTermEnd(std::nullopt);
    m.updateTermBegin(std::nullopt);
    EXPECT_EQ(m.save(), emptyTerm());
}

// A period needs two different days; 12 March to 12 March belongs on the other tab.
TEST(TermPicker, PeriodOnOneDayKeepsSaveOff) {
    TermPickerModel m(std::nullopt, std::nullopt, false);
    m.changeTab(1);
    m.updateTermBegin(dt(2025, 3, 12));
    m.updateTermEnd(dt(2025, 3, 12));
    EXPECT_FALSE(m.saveEnabled());
}

// The call checks for itself whether the button is offered: with the last argument false it gives
// nothing, with true the empty term.
TEST(TermPicker, HiddenNoDeadlineDoesNothing) {
    TermPickerModel m(std::nullopt, std::nullopt, false);
    EXPECT_FALSE(m.resetVisible());
    EXPECT_EQ(m.noDeadline(), std::nullopt);
    TermPickerModel shown(std::nullopt, std::nullopt, true);
    EXPECT_EQ(shown.noDeadline(), emptyTerm());
}

TEST(TermPicker, TabSwitchRestoresTheInitialTermUnlessCleared) {
    TermPickerModel m(dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59), false);
    // The result tells whether the tab really changed: 0 to 0 does not, 0 to 1 does.
    EXPECT_FALSE(m.changeTab(0));
    EXPECT_TRUE(m.changeTab(1));
    // A one-day term is no period, so the period tab starts without a result; going back brings
    // the day in again.
    EXPECT_EQ(m.buildResult(), std::nullopt);
    m.changeTab(0);
    EXPECT_EQ(m.buildResult(), (TermResult{dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59)}));
    // After the user has cleared the term, switching tabs must not bring the initial one back.
    m.updateTermBegin(std::nullopt);
    m.changeTab(1);
    m.changeTab(0);
    EXPECT_EQ(m.termBegin(), std::nullopt);
    EXPECT_EQ(m.bodyBeginInit(), std::nullopt);
}

// The first argument is empty in every call here, as when the picker closes without a result. The
// held draft then counts only if the flag is set, and an update with nothing erases it.
TEST(TermPicker, DismissReturnsTheLastDraftOnlyWithSaveOnDismiss) {
    TermDraftHolder h;
    EXPECT_EQ(h.resolve(std::nullopt, true), std::nullopt);
    h.update(TermResult{dt(2025, 3, 10), dt(2025, 3, 11)});
    EXPECT_EQ(h.resolve(std::nullopt, true), (TermResult{dt(2025, 3, 10), dt(2025, 3, 11)}));
    EXPECT_EQ(h.resolve(std::nullopt, false), std::nullopt);
    h.update(std::nullopt);
    EXPECT_EQ(h.resolve(std::nullopt, true), std::nullopt);
}

// ---- one-day body ---------------------------------------------------------------------------

TEST(DayBody, OpeningShowsTheDayAndTimes) {
    // Midnight to 23:59:59 reads as a day without times, so the time text is empty. Equal begin
    // and end at 09:00 are real times and both are shown.
    DayBodyModel whole(dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59), QDate(2025, 3, 1));
    EXPECT_EQ(whole.dateText(), QStringLiteral("10.03.2025"));
    EXPECT_TRUE(whole.startTimeText().isEmpty());
    DayBodyModel nine(dt(2025, 3, 10, 9), dt(2025, 3, 10, 9), QDate(2025, 3, 1));
    EXPECT_EQ(nine.startTimeText(), QStringLiteral("09:00"));
    EXPECT_EQ(nine.endTimeText(), QStringLiteral("09:00")); // shown empty by the end field
    // A term over several days does not fit this body, so it opens as if no day were chosen.
    DayBodyModel period(dt(2025, 3, 10), dt(2025, 3, 12), QDate(2025, 3, 1));
    EXPECT_TRUE(period.dateText().isEmpty());
    EXPECT_EQ(period.termBegin(), minEmptyTaskDate());
}

// One model goes through all steps, so each expectation builds on the one before. The end is never
// earlier than the start: a later start pulls it along, an earlier end is held back.
TEST(DayBody, TimesFollowEachOther) {
    DayBodyModel m(std::nullopt, std::nullopt, QDate(2025, 3, 5));
    m.setStartTime(14, 0); // no day yet: today
    EXPECT_EQ(m.termBegin(), dt(2025, 3, 5, 14));
    EXPECT_EQ(m.termEnd(), dt(2025, 3, 5, 14));
    EXPECT_EQ(m.dateText(), QStringLiteral("05.03.2025"));
    m.setEndTime(16, 0);
    EXPECT_EQ(m.termEnd(), dt(2025, 3, 5, 16));
    m.setStartTime(17, 0); // after the end: the end follows
    EXPECT_EQ(m.termEnd(), dt(2025, 3, 5, 17));
    EXPECT_EQ(m.endTimeText(), QStringLiteral("17:00"));
    m.setEndTime(13, 0); // before the start: kept at the start
    EXPECT_EQ(m.termEnd(), dt(2025, 3, 5, 17));
    // Without a start time the end time goes as well, and the term becomes the whole day again.
    m.clearStartTime();
    EXPECT_EQ(m.termBegin(), dt(2025, 3, 5));
    EXPECT_EQ(m.termEnd(), dt(2025, 3, 5, 23, 59, 59));
    EXPECT_TRUE(m.endTimeText().isEmpty());
    // Without a day both halves return to the sentinels.
    m.clearDate();
    EXPECT_EQ(m.termBegin(), minEmptyTaskDate());
    EXPECT_EQ(m.termEnd(), maxEmptyTaskDate());
}

TEST(DayBody, TypedDatesSelectWithoutRewritingTheText) {
    DayBodyModel m(std::nullopt, std::nullopt, QDate(2025, 3, 5));
    // The result tells whether the text gave a day. An unfinished date does not, and leaves the
    // term as it was.
    EXPECT_FALSE(m.dateTextChanged(QStringLiteral("15.04.20__")));
    EXPECT_EQ(m.termBegin(), minEmptyTaskDate());
    EXPECT_TRUE(m.dateTextChanged(QStringLiteral("15.04.2025")));
    EXPECT_EQ(m.selectedDay(), QDate(2025, 4, 15));
    // A typed day without times ends at its last second, like one stored as a whole day.
    EXPECT_EQ(m.termEnd(), dt(2025, 4, 15, 23, 59, 59));
}

TEST(DateText, ParseTable) {
    // The accepted dates run from 1 January 2023 to 31 December 2050, both included, with one day
    // beyond each end refused. Day and month need two digits and dots between them, and a date
    // that does not exist, such as 31 February, is not moved to a near one.
    const std::pair<const char *, std::optional<QDate>> cases[] = {
            {"15.04.2025", QDate(2025, 4, 15)}, {"01.01.2023", QDate(2023, 1, 1)}, {"31.12.2050", QDate(2050, 12, 31)},
            {"31.12.2022", std::nullopt},       {"01.01.2051", std::nullopt},      {"15.04.20__", std::nullopt},
            {"1.04.2025", std::nullopt},        {"31.02.2025", std::nullopt},      {"15-04-2025", std::nullopt},
    };
    for (const auto &[text, want] : cases) EXPECT_EQ(tryParseDdMmYyyy(QString::fromLatin1(text)), want) << text;
}

// ---- range body -----------------------------------------------------------------------------

TEST(RangeBody, TapsAndTypingCloseTheRange) {
    // The steps build on one another, starting from a complete range of 10 to 14 March.
    RangeBodyModel m(dt(2025, 3, 10), dt(2025, 3, 14));
    EXPECT_EQ(m.startText(), QStringLiteral("10.03.2025"));
    EXPECT_EQ(m.endText(), QStringLiteral("14.03.2025"));
    // A tap on a complete range begins a new one with a start only.
    m.tapDay(QDate(2025, 3, 12));
    EXPECT_EQ(m.termEnd(), std::nullopt);
    // The second tap lies before the first, so the two change places: 5 to 12 March.
    m.tapDay(QDate(2025, 3, 5));
    EXPECT_EQ(m.rangeStart(), QDate(2025, 3, 5));
    EXPECT_EQ(m.rangeEnd(), QDate(2025, 3, 12));
    // A typed start after the end drags the end to the same day; below, a typed end before the
    // start drags the start back in the same way.
    m.startTextChanged(QStringLiteral("20.03.2025"));
    EXPECT_EQ(m.rangeEnd(), QDate(2025, 3, 20));
    EXPECT_EQ(m.endText(), QStringLiteral("20.03.2025"));
    m.endTextChanged(QStringLiteral("01.03.2025"));
    EXPECT_EQ(m.rangeStart(), QDate(2025, 3, 1));
    m.reset();
    EXPECT_EQ(m.rangeStart(), std::nullopt);
    EXPECT_TRUE(m.startText().isEmpty() && m.endText().isEmpty());
    // A single day is not taken as a range, so both fields open empty.
    RangeBodyModel oneDay(dt(2025, 3, 10), dt(2025, 3, 10, 23, 59, 59));
    EXPECT_TRUE(oneDay.startText().isEmpty());
}

TEST(MonthGrid, WeeksStartOnMondayAndOtherMonthsStayEmpty) {
    // March 2025 starts on a Saturday.
    const auto cells = monthCells(QDate(2025, 3, 1), QDate(2025, 3, 3), QDate(2050, 12, 31), QDate(2025, 3, 10));
    // Six weeks of seven cells. With Monday at index 0 the first, a Saturday, falls on index 5, so
    // day n stands at n + 4: the 3rd at 7, the 10th at 14.
    ASSERT_EQ(cells.size(), 42);
    EXPECT_FALSE(cells[4].day.isValid());
    EXPECT_EQ(cells[5].day, QDate(2025, 3, 1));
    EXPECT_TRUE(cells[5].weekend);
    EXPECT_FALSE(cells[5].enabled); // before the first day
    // 3 March is the first day allowed, and the limit itself counts.
    EXPECT_TRUE(cells[7].enabled);
    EXPECT_TRUE(cells[14].today);
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(monthTitle(QDate(2025, 1, 1)), QStringLiteral("Январь 2025"));
}

// ---- wheels and dial ------------------------------------------------------------------------

TEST(Wheels, TurnTheShortWayAndFollowTheOwner) {
    NumberWheelModel hours(0, 23, 0);
    // From 0 to 23 is one row back instead of 23 forward.
    EXPECT_EQ(hours.setValue(23), -1);
    NumberWheelModel h2(0, 23, 0);
    // Twelve rows either way on a wheel of 24: the tie goes forward.
    EXPECT_EQ(h2.setValue(12), 12);
    NumberWheelModel interval(1, 31, 0);
    // The start value 0 lies outside 1 to 31 and is brought to 1.
    EXPECT_EQ(interval.selectedValue(), 1);
    // The user's own pick echoed by the owner does not turn the wheel.
    NumberWheelModel m(0, 59, 5);
    EXPECT_EQ(m.scrolledTo(6), 6);
    // The wheel already stands on 6, so there is nothing to turn; a turn here would fight the
    // user's finger.
    EXPECT_EQ(m.setValue(6), std::nullopt);
    // An owner that keeps another number is followed, never left stale.
    EXPECT_EQ(m.scrolledTo(7), 7);
    // From 7 to 30 is 23 rows forward, against 37 back.
    EXPECT_EQ(m.setValue(30), nearestCycleOffset(7, 30, 60));
    EXPECT_EQ(m.selectedValue(), 30);
    // One notch is one row, past the end it loops.
    NumberWheelModel w(1, 12, 12);
    // Only the sign of the notch counts: 480 moves one row, from 12 round to 1, and -1 moves one
    // row back. Zero moves nothing.
    EXPECT_EQ(w.wheelNotch(480), 1);
    EXPECT_EQ(w.wheelNotch(-1), 12);
    EXPECT_EQ(w.wheelNotch(0), std::nullopt);
}

// Points are built from a minute position and a radius, then sent through both steps the dial
// uses: dialHit turns the point into an angle and a ring, timeForTheta turns these into a time.
TEST(Dial, HitMathsTable) {
    using M = HourMinuteMode;
    using T = HourDialType;
    const double side = 256;
    // With a side of 256 the outer labels lie at radius 100 and the inner ones at 72.
    const double labelR = side / 2 - 28, innerR = labelR - 28;
    // Angles run counter-clockwise from 3 o'clock, so minute 0 is a quarter turn up and minutes
    // subtract from it. The sine is negated because y grows downwards on screen: minute 15 gives
    // (radius, 0).
    auto at = [](double minutes, double radius) {
        const double theta = std::numbers::pi / 2 - minutes / 60.0 * 2 * std::numbers::pi;
        return QPointF(radius * std::cos(theta), -radius * std::sin(theta));
    };
    auto pick = [&](QPointF o, bool round, M mode, T type, HourMinute sel) {
        const DialHit h = dialHit(o, side, round, mode, type, sel);
        return timeForTheta(h.theta, round, h.ring, mode, type, sel);
    };
    // The part that is not being picked is taken from this time.
    const HourMinute sel{10, 20};
    // The flag rounds to five minutes, without it to one: 7.4 gives 5 or 7, and 7.5 gives 10 or 8.
    EXPECT_EQ(pick(at(7.4, labelR), true, M::minute, T::twentyFourHourDoubleRing, sel).minute, 5);
    EXPECT_EQ(pick(at(7.4, labelR), false, M::minute, T::twentyFourHourDoubleRing, sel).minute, 7);
    EXPECT_EQ(pick(at(7.5, labelR), true, M::minute, T::twentyFourHourDoubleRing, sel).minute, 10);
    EXPECT_EQ(pick(at(7.5, labelR), false, M::minute, T::twentyFourHourDoubleRing, sel).minute, 8);
    // 58.6 rounds up to 60, which wraps to 0. The hour stays 10 and is not carried to 11.
    EXPECT_EQ(pick(at(58.6, labelR), true, M::minute, T::twentyFourHourDoubleRing, sel), (HourMinute{10, 0}));
    // Rings: 3 o'clock outside is 3, inside 15; halfway counts as outside.
    EXPECT_EQ(pick(at(15, labelR), false, M::hour, T::twentyFourHourDoubleRing, sel).hour, 3);
    EXPECT_EQ(pick(at(15, innerR), false, M::hour, T::twentyFourHourDoubleRing, sel).hour, 15);
    // Halfway is radius 86, the exact border between the rings.
    EXPECT_EQ(pick(at(15, (labelR + innerR) / 2), false, M::hour, T::twentyFourHourDoubleRing, sel).hour, 3);
    // The centre reads as 6 o'clock on the inner ring.
    EXPECT_EQ(pick(QPointF(0, 0), false, M::hour, T::twentyFourHourDoubleRing, sel).hour, 18);
    EXPECT_EQ(pick(QPointF(0, 0), false, M::minute, T::twentyFourHourDoubleRing, sel).minute, 30);
    // Twelve-hour keeps the period of the selected time.
    EXPECT_EQ(pick(at(15, labelR), false, M::hour, T::twelveHour, HourMinute{14, 20}), (HourMinute{15, 20}));
    EXPECT_NEAR(thetaForTime({0, 15}, M::minute, T::twentyFourHour), 0, 1e-9);
    // The same hour has different places: with two rings a turn is twelve hours, so 6 points
    // straight down; with one ring of 24 it is a quarter turn and lies where 3 o'clock would be.
    EXPECT_NEAR(thetaForTime({6, 0}, M::hour, T::twentyFourHourDoubleRing), 3 * std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(thetaForTime({6, 0}, M::hour, T::twentyFourHour), 0, 1e-9);
    EXPECT_EQ(ringForTime({13, 0}, M::hour, T::twentyFourHourDoubleRing), 0);
}

// Reports a pick only if it differs from the time last known. The owner passing 14:00 replaces
// that time, so 09:05 counts as new again although it was the last pick.
TEST(Dial, APickEqualToThePreviousFieldsTimeIsTaken) {
    TimePickReporter r({9, 0});
    EXPECT_FALSE(r.pick({9, 0}));
    EXPECT_TRUE(r.pick({9, 5}));
    r.ownerPassed({14, 0}); // the owner switched to the end field
    EXPECT_TRUE(r.pick({9, 5}));
}

TEST(TimeField, PresetHour) {
    // An empty field offers the next full hour, and after 23 that wraps to 0. A time already typed
    // wins over the current hour.
    EXPECT_EQ(timeFieldPreset(QString(), 14), (HourMinute{15, 0}));
    EXPECT_EQ(timeFieldPreset(QString(), 23), (HourMinute{0, 0}));
    EXPECT_EQ(timeFieldPreset(QStringLiteral("09:45"), 14), (HourMinute{9, 45}));
}

// ---- repeat ---------------------------------------------------------------------------------

TEST(Repeat, ResetIsExactlyTwoKeys) {
    // The text is compared whole, so the order of the keys counts. Here seriesType comes first,
    // unlike the "none" rule a draft writes in the table below.
    EXPECT_EQ(RepeatMap::reset().text(), QStringLiteral("{\"seriesType\":0,\"isRepeated\":false}"));
}

TEST(Repeat, ReadAndWriteTable) {
    ScopedLanguage en(QStringLiteral("en"));
    const QDate today(2025, 3, 12); // a Wednesday
    // Keys are set in the order listed, with integer values only.
    auto map = [](std::initializer_list<std::pair<const char *, int>> kv) {
        RepeatMap m;
        for (auto &[k, v] : kv) m.set(QString::fromLatin1(k), v);
        return m;
    };
    struct Case {
        const char *name;
        RepeatMap in;
        const char *out;
    };
    const Case cases[] = {
            {"empty map", RepeatMap(), "{\"isRepeated\":false,\"seriesType\":0}"},
            {"daily 0 is none", map({{"seriesType", 1}, {"seriesAfterCount", 0}}),
             "{\"isRepeated\":false,\"seriesType\":0}"},
            {"daily 45 kept", map({{"seriesType", 1}, {"seriesAfterCount", 45}}),
             "{\"isRepeated\":true,\"seriesType\":1,\"seriesAfterType\":1,\"seriesAfterCount\":45}"},
            {"weekly no days",
             map({{"seriesType", 2},
                  {"seriesWeekCount", 2},
                  {"seriesWeekMon", 0},
                  {"seriesWeekTue", 0},
                  {"seriesWeekWed", 0},
                  {"seriesWeekThu", 0},
                  {"seriesWeekFri", 0},
                  {"seriesWeekSat", 0},
                  {"seriesWeekSun", 0}}),
             "{\"isRepeated\":false,\"seriesType\":0}"},
            {"weekly",
             map({{"seriesType", 2},
                  {"seriesWeekCount", 2},
                  {"seriesWeekMon", 1},
                  {"seriesWeekTue", 0},
                  {"seriesWeekWed", 0},
                  {"seriesWeekThu", 0},
                  {"seriesWeekFri", 1},
                  {"seriesWeekSat", 0},
                  {"seriesWeekSun", 0}}),
             "{\"isRepeated\":true,\"seriesType\":2,\"seriesAfterType\":2,\"seriesWeekCount\":2,\"seriesWeekMon\":1,\"seriesWeekTue\":0,"
             "\"seriesWeekWed\":0,\"seriesWeekThu\":0,\"seriesWeekFri\":1,\"seriesWeekSat\":0,\"seriesWeekSun\":0}"},
            {"month day 32 is none",
             map({{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 1}, {"seriesMonthDay", 32}}),
             "{\"isRepeated\":false,\"seriesType\":0}"},
            {"month schedule week type 0 is first",
             map({{"seriesType", 3},
                  {"seriesMonthType", 2},
                  {"seriesMonthCount", 2},
                  {"seriesMonthWeekType", 0},
                  {"seriesMonthDayOfWeek", 3}}),
             "{\"isRepeated\":true,\"seriesType\":3,\"seriesMonthType\":2,\"seriesMonthCount\":2,\"seriesMonthDay\":1,"
             "\"seriesMonthWeekType\":1,\"seriesMonthDayOfWeek\":3}"},
            {"year month 13 is none", map({{"seriesType", 4}, {"seriesYearType", 1}, {"seriesYearMonth", 13}}),
             "{\"isRepeated\":false,\"seriesType\":0}"},
            {"year exact",
             map({{"seriesType", 4}, {"seriesYearType", 1}, {"seriesYearMonth", 2}, {"seriesYearMonthDay", 29}}),
             "{\"isRepeated\":true,\"seriesType\":4,\"seriesYearType\":1,\"seriesYearMonth\":2,\"seriesYearMonthDay\":29}"},
            {"type 5 is none", map({{"seriesType", 5}}), "{\"isRepeated\":false,\"seriesType\":0}"},
    };
    // Reading and writing back must give a valid rule or none. Values out of range, such as day
    // 32, month 13 or type 5, turn the whole rule into "none" instead of being clamped; the week
    // type 0 is the exception and becomes 1. Fields that were absent can be filled in, as
    // seriesMonthDay with 1.
    for (const auto &c : cases)
        EXPECT_EQ(RepeatDraft::read(c.in, today).result().text(), QString::fromLatin1(c.out)) << c.name;
    const RepeatDraft fresh = RepeatDraft::read(RepeatMap(), today);
    // Week days count from 0 for Monday here, so Wednesday is 2, while months count from 1 and
    // March is 3.
    EXPECT_EQ(fresh.selectedDaysForEveryWeek, QSet<int>{2});
    EXPECT_EQ(fresh.selectedMonthForEveryYear, 3);
}

TEST(Repeat, KindsKeepTheirValuesAndYearDaysShorten) {
    ScopedLanguage en(QStringLiteral("en"));
    RepeatDraft d = RepeatDraft::read(RepeatMap(), QDate(2025, 3, 12));
    d.selectRepeatType(repeatName(RepeatType::month));
    d.selectedMonthTab = 1;
    d.selectedDayForEveryMonth = 15;
    // Going to the yearly kind and back must not lose the monthly day 15.
    d.selectRepeatType(repeatName(RepeatType::year));
    d.selectRepeatType(repeatName(RepeatType::month));
    EXPECT_EQ(d.result().intValue(QStringLiteral("seriesMonthDay")), 15);
    d.selectedDayForEveryYear = 31;
    d.selectYearMonth(2, 2025);
    EXPECT_EQ(d.selectedDayForEveryYear, 28);
    // Set to 31 again, because the 28 left by 2025 would fit February 2028 unchanged and show
    // nothing about the leap year.
    d.selectedDayForEveryYear = 31;
    d.selectYearMonth(2, 2028);
    EXPECT_EQ(d.selectedDayForEveryYear, 29);
    // A label of another language matches nothing: no repeat, never an invalid rule.
    d.selectedMonthTab = 0;
    d.valueForEveryMonth = QStringLiteral("Первый");
    // The month kind is still selected, but its label cannot be resolved, so the whole rule falls
    // back to type 0.
    EXPECT_EQ(d.result().intValue(QStringLiteral("seriesType")), 0);
    EXPECT_FALSE(d.result().isRepeated());
}

TEST(Repeat, NamesInFourLanguages) {
    struct Case {
        const char *lang;
        const char *none, *year, *may, *tue, *tueShort, *last;
    };
    const Case cases[] = {
            {"en", "Don't repeat", "Every year", "May", "Tuesday", "Tue", "Last"},
            {"ru", "Не повторять", "Ежегодно", "Май", "Вторник", "Вт", "Последний"},
            {"pt", "Não repetir", "Cada ano", "Maio", "Terça-feira", "Ter", "Último"},
            {"es", "No repetir", "Cada año", "Mayo", "Martes", "Mar", "Último"},
    };
    for (const auto &c : cases) {
        ScopedLanguage l(QString::fromLatin1(c.lang));
        // These functions count from 1: month 5 is May, week day 2 is Tuesday. Range 5 is "Last".
        EXPECT_EQ(repeatName(RepeatType::none), QString::fromUtf8(c.none)) << c.lang;
        EXPECT_EQ(repeatName(RepeatType::year), QString::fromUtf8(c.year)) << c.lang;
        EXPECT_EQ(monthName(5), QString::fromUtf8(c.may)) << c.lang;
        EXPECT_EQ(weekDayName(2), QString::fromUtf8(c.tue)) << c.lang;
        EXPECT_EQ(weekDayShortName(2), QString::fromUtf8(c.tueShort)) << c.lang;
        EXPECT_EQ(rangeName(5), QString::fromUtf8(c.last)) << c.lang;
    }
    ScopedLanguage en(QStringLiteral("en"));
    // The index functions count from 0, so May is 4. An index outside the year gives January.
    EXPECT_EQ(monthNameFromIndex(-1), QStringLiteral("January"));
    EXPECT_EQ(monthNameFromIndex(12), QStringLiteral("January"));
    // The month is found inside a longer text, which is also why "Mayo" matches the English "May".
    // The Russian name has no match in English and gives -1.
    EXPECT_EQ(monthIndexFromName(QStringLiteral("Every May")), 4);
    EXPECT_EQ(monthIndexFromName(QStringLiteral("Mayo")), 4);
    EXPECT_EQ(monthIndexFromName(QStringLiteral("Март")), -1);
}

// ---- reminders ------------------------------------------------------------------------------

TEST(Reminders, ListKeepsOrderAndEditsInPlace) {
    // The seconds are there on purpose: 08:30:41 plus ten minutes must become 08:40 sharp.
    const QDateTime now = dt(2025, 3, 10, 8, 30, 41);
    ReminderListModel empty({}, true, now);
    // With no reminders the model opens straight in the editor, and the next line relies on that.
    ASSERT_TRUE(empty.editing());
    EXPECT_EQ(empty.editing()->start, dt(2025, 3, 10, 8, 40)); // ten minutes on, to the minute
    empty.backToList();
    EXPECT_FALSE(empty.resetAllVisible());

    ReminderListModel m({{dt(2025, 3, 11, 9), false}, {dt(2025, 3, 11, 20), true}}, true, now);
    m.openTimePicker();
    // A new reminder is placed by time, not at the end: 18:00 lands between 09:00 and 20:00.
    m.saveReminder({dt(2025, 3, 11, 18), false});
    QStringList times;
    for (const auto &r : m.reminders()) times << r.date.toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(times, (QStringList{"09:00", "18:00", "20:00"}));
    m.editReminder(2);
    EXPECT_EQ(m.editedUrgently(), true);
    // Leaves out the reminder being edited, so that it cannot count as a duplicate of itself.
    EXPECT_EQ(m.otherReminders().size(), 2);
    // The index names the entry to replace. The new time of 08:00 then moves it to the front, so
    // indexes taken before the save no longer hold.
    m.saveReminder({dt(2025, 3, 11, 8), true}, m.editing()->index);
    times.clear();
    for (const auto &r : m.reminders()) times << r.date.toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(times, (QStringList{"08:00", "09:00", "18:00"}));
    // Always index 0, because the rest move up after each removal.
    m.removeReminder(0);
    m.removeReminder(0);
    m.removeReminder(0);
    EXPECT_FALSE(m.resetAllVisible());
    // The second argument is false here and true above: both lists end up empty, but only this one
    // still offers to reset all.
    ReminderListModel dialog({{dt(2025, 3, 11, 9), false}}, false, now);
    dialog.removeReminder(0);
    EXPECT_TRUE(dialog.resetAllVisible()); // the task had reminders when the picker opened
}

TEST(Reminders, TimeValidationAtMinutePrecisionAndUrgentKept) {
    ScopedLanguage en(QStringLiteral("en"));
    const QDateTime now = dt(2025, 3, 10, 8, 30);
    struct Case {
        const char *name;
        QDateTime moment;
        const char *error;
    };
    // The one existing reminder, at 09:00 sharp, that the candidates are checked against.
    const NotifyDetails others{{dt(2025, 3, 11, 9, 0, 0), false}};
    const Case cases[] = {
            {"now is not the future", now, "Specify a date and time in the future."},
            {"the past", dt(2025, 3, 9, 9), "Specify a date and time in the future."},
            {"same minute, other seconds", dt(2025, 3, 11, 9, 0, 30), "A notification with this time already exists."},
            {"next minute", dt(2025, 3, 11, 9, 1), ""},
    };
    for (const auto &c : cases) {
        ReminderTimeModel m(others, c.moment, true);
        // Gives a reminder exactly when no error text is set. The moment must be later than now,
        // not equal to it, and 09:00:30 clashes with 09:00 because seconds are ignored, while
        // 09:01 is free.
        const auto r = m.choose(now);
        EXPECT_EQ(m.errorText(), QString::fromLatin1(c.error)) << c.name;
        EXPECT_EQ(r.has_value(), QString::fromLatin1(c.error).isEmpty()) << c.name;
        if (r) {
            EXPECT_TRUE(r->urgently) << c.name; // an urgent reminder stays urgent
        }
    }
    ReminderTimeModel dateOnly(others, std::nullopt, std::nullopt);
    dateOnly.updateTermBegin(dt(2025, 3, 12));
    // A day without a time is enough only when the flag allows it.
    EXPECT_FALSE(dateOnly.saveEnabled(false));
    EXPECT_TRUE(dateOnly.saveEnabled(true));
    // The sentinel date counts as no date even with a time of 10:00.
    ReminderTimeModel sentinel(others, dt(1900, 1, 1, 10), std::nullopt);
    EXPECT_EQ(sentinel.termBegin(), std::nullopt);
}
