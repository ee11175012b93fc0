/*
 * Pins down the date rules: which dates count as empty, how wall-clock times become milliseconds,
 * how terms read in each language, the date picker's limits and ISO weeks. Several of these calls
 * depend on process-wide state, which the tests set first: the time zone through ScopedTz, the
 * language through ScopedLanguage and today through the fixture's FakeClock. The local times they
 * compare are built with at.
 */
#include "core/errors/errors.h"
#include "core/extensions/date_extension.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/dates/date_time_helpers.h"
#include "core/utils/dates/week_calculator.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace vel;

namespace {

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Runs the process in another time zone for the lifetime of the object.
class ScopedTz {
public:
    // Keeps both the value and whether TZ was set, since an unset TZ and an empty one look the
    // same through qgetenv. tzset makes the C library take up the new value.
    explicit ScopedTz(const char *tz) : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTz() {
        if (_had) qputenv("TZ", _old);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray _old;
    bool _had;
};

// Today is fixed at 13 December 2026, 09:00, on which words such as Today and Tomorrow depend.
// Clock is given a pointer to a member of the fixture, so TearDown takes it back before the
// fixture is destroyed.
struct DatesFixture : ::testing::Test {
    test::FakeClock clock{at(2026, 12, 13, 9, 0)};
    void SetUp() override { Clock::setInstance(&clock); }
    void TearDown() override { Clock::setInstance(nullptr); }
};

} // namespace

TEST(DateConventions, SentinelsAndMillisecondMirrors) {
    EXPECT_TRUE(isTaskDateSentinel(std::nullopt));
    // Not only 1 January: another day in 1900 counts as empty too, while the last day of 8999 is a
    // real date.
    EXPECT_TRUE(isTaskDateSentinel(at(1900, 5, 5)));
    EXPECT_TRUE(isTaskDateSentinel(maxEmptyTaskDate()));
    EXPECT_FALSE(isTaskDateSentinel(at(8999, 12, 31)));
    EXPECT_EQ(minEmptyTaskDate().toString("dd.MM.yyyy HH:mm:ss"), "01.01.1900 00:00:00");
    EXPECT_EQ(maxEmptyTaskDate().toString("dd.MM.yyyy HH:mm:ss"), "01.01.9000 23:59:59");

    for (const char *tz : {"UTC", "Europe/Moscow", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"}) {
        ScopedTz zone(tz);
        SCOPED_TRACE(tz);
        // The local fields are read as if they were UTC and the 500 ms are dropped, so each zone
        // gives the same number.
        EXPECT_EQ(DateTimeUtils::toCustomMillisecondsSinceEpoch(at(2024, 5, 1, 10, 30, 15, 500)), 1714559415000);
        EXPECT_EQ(DateTimeUtils::toCustomMillisecondsSinceEpoch(at(1970, 1, 1)), 0);
        EXPECT_EQ(DateTimeUtils::toCustomMillisecondsSinceEpoch(at(1900, 1, 1)), -2208988800000);
        // A wall-clock value kept in UTC form gives the same mirror.
        EXPECT_EQ(
                DateTimeUtils::toCustomMillisecondsSinceEpoch(QDateTime(QDate(2024, 5, 1), QTime(10, 30, 15), Qt::UTC)),
                1714559415000);
    }
    // A wall-clock time inside a daylight-saving gap keeps its fields.
    ScopedTz berlin("Europe/Berlin");
    EXPECT_EQ(DateTimeUtils::toCustomMillisecondsSinceEpoch(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)),
              QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch());
}

TEST(DateConventions, RoundingRollingYearAndOffsets) {
    struct Case {
        QTime in;
        QDateTime out;
    };
    // Minutes round to the half hour with seconds ignored: below 15 down to :00, 15 to 44 to :30,
    // from 45 up to the next hour, which from 23:45 on falls on the next day.
    const Case cases[] = {
            {QTime(10, 14, 59), at(2026, 3, 5, 10, 0)}, {QTime(10, 15), at(2026, 3, 5, 10, 30)},
            {QTime(10, 44), at(2026, 3, 5, 10, 30)},    {QTime(10, 45), at(2026, 3, 5, 11, 0)},
            {QTime(23, 45), at(2026, 3, 6, 0, 0)},      {QTime(23, 50, 30), at(2026, 3, 6, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeUtils::roundMinutes(QDateTime(QDate(2026, 3, 5), c.in, Qt::LocalTime)), c.out)
                << c.in.toString().toStdString();
    const auto march = DateTimeUtils::rollingYearRange(at(2026, 3, 17, 15));
    EXPECT_EQ(march.first, at(2026, 3, 1));
    // The range runs from the first of the month to the last millisecond before the same month a
    // year later; 2027 is no leap year, so it ends on 28 February.
    EXPECT_EQ(march.second, at(2027, 2, 28, 23, 59, 59, 999));
    EXPECT_EQ(DateTimeUtils::rollingYearRange(at(2026, 1, 31)).second, at(2026, 12, 31, 23, 59, 59, 999));
    auto offset = [](int seconds) {
        return DateTimeUtils::formattedTimeZoneOffset(
                QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, seconds));
    };
    EXPECT_EQ(offset(3 * 3600), "+0300");
    EXPECT_EQ(offset(-5 * 3600), "-0500");
    EXPECT_EQ(offset(5 * 3600 + 1800), "+0530");
    EXPECT_EQ(offset(-(3 * 3600 + 1800)), "-0330");
    EXPECT_TRUE(DateTimeUtils::isSameDay(at(2026, 1, 1, 1), at(2026, 1, 1, 23)));
}

TEST_F(DatesFixture, TermTextsInEnglish) {
    const AppLocalizations en = lookupAppLocalizations("en");
    auto term = [&](const QDateTime &s, const QDateTime &e) {
        return DateFormatService::getDate(s, e, en, "en").toStdString();
    };
    EXPECT_EQ(term(at(2026, 12, 13), at(2026, 12, 13, 23, 59, 59)), "Today");
    EXPECT_EQ(term(at(2025, 12, 13), at(2025, 12, 13, 23, 59, 59)), "13 December 2025");
    // An end at 23:59:59 marks a whole-day term, shown without times. Without those 59 seconds the
    // end is a real time, so both times appear.
    EXPECT_EQ(term(at(2026, 12, 13), at(2026, 12, 13, 23, 59)), "Today, 00:00-23:59");
    EXPECT_EQ(term(at(2026, 12, 13, 10), at(2026, 12, 13, 10)), "Today, 10:00");
    EXPECT_EQ(term(at(2026, 12, 13, 10), at(2026, 12, 13, 11, 30)), "Today, 10:00-11:30");
    EXPECT_EQ(term(at(2025, 3, 5), at(2025, 3, 5, 23, 59, 59)), "5 March 2025");
    // The year is left out when it is the clock's, as for 30 December 2026, and shown when it
    // differs.
    EXPECT_EQ(term(at(2026, 12, 30), at(2027, 1, 2, 23, 59, 59)), "30 December-2 January 2027");
    EXPECT_EQ(term(at(2026, 12, 14, 9), at(2026, 12, 16, 18)), "Tomorrow, 09:00-16 December, 18:00");
    EXPECT_EQ(term(at(2026, 12, 15), at(2026, 12, 20, 23, 59, 59)), "15-20 December");
    // Inside one month a whole-day range uses day numbers, so the start reads 12 although it is
    // yesterday.
    EXPECT_EQ(term(at(2026, 12, 12), at(2026, 12, 20, 23, 59, 59)), "12-20 December");
    EXPECT_EQ(term(at(2026, 12, 12), at(2026, 12, 12, 23, 59, 59)), "Yesterday");
    EXPECT_EQ(DateFormatService::getDate(std::nullopt, at(2026, 1, 1)), "");
    // An open end or start (the empty-term years) is not shown as a date.
    EXPECT_EQ(term(at(2026, 12, 13), at(9000, 1, 1, 23, 59, 59)), "Today");
    EXPECT_EQ(term(at(2026, 12, 14, 9, 30), at(9000, 1, 1, 23, 59, 59)), "Tomorrow, 09:30");
    EXPECT_EQ(term(at(2025, 3, 5), at(9000, 1, 1, 23, 59, 59)), "5 March 2025");
    // With an open start only the end is shown; its 23:59:59 again means no time.
    EXPECT_EQ(term(at(1900, 1, 1), at(2026, 12, 15, 23, 59, 59)), "15 December");
    EXPECT_EQ(term(at(1900, 1, 1), at(2026, 12, 13, 18)), "Today, 18:00");
    EXPECT_EQ(term(at(1900, 1, 1), at(9000, 1, 1, 23, 59, 59)), "");
}

TEST_F(DatesFixture, TermTextsInOtherLanguages) {
    const AppLocalizations ru = lookupAppLocalizations("ru");
    EXPECT_EQ(DateFormatService::getDate(at(2026, 12, 15), at(2026, 12, 20, 23, 59, 59), ru, "ru"), "15-20 декабря");
    EXPECT_EQ(DateFormatService::getDate(at(2026, 12, 13, 10), at(2026, 12, 13, 11), ru, "ru"), "Сегодня, 10:00-11:00");
    // The end lies before the start here; the two are still shown in the order given.
    EXPECT_EQ(DateFormatService::getDate(at(2026, 12, 14, 9), at(2026, 3, 16, 18), ru, "ru"),
              "Завтра, 09:00-16 марта, 18:00");
    const AppLocalizations es = lookupAppLocalizations("es");
    // Calendar days count, not hours: 22:00 on the 14th is 37 hours after the clock's time and
    // still tomorrow.
    EXPECT_EQ(DateFormatService::getDayTitle(at(2026, 12, 14, 22), es, "es"), "Mañana");
    EXPECT_EQ(DateFormatService::getDayTitle(at(2026, 12, 12), lookupAppLocalizations("pt"), "pt"), "Ontem");
    EXPECT_EQ(DateFormatService::getDayTitle(at(2026, 5, 1), es, "es"), "1 mayo");
    // Day titles follow the catalogue, month names the settings language.
    EXPECT_EQ(DateFormatService::getDayTitle(at(2026, 5, 1), es, "pt"), "1 maio");
    {
        ScopedLanguage lang("pt");
        EXPECT_EQ(DateFormatService::getDate(at(2026, 12, 13), at(2026, 12, 13, 23, 59, 59)), "Hoje");
    }
}

TEST(DateFormatService, SmallFormattersAndParsers) {
    const QDateTime d = at(2026, 3, 5, 7, 8, 9);
    EXPECT_EQ(DateFormatService::getMonthAndDate(d, "ru"), "5 марта");
    EXPECT_EQ(DateFormatService::getDayAndMonthString(d), "5 March");
    EXPECT_EQ(DateFormatService::getDayNumber(d), "5");
    EXPECT_EQ(DateFormatService::getMonthName(d), "March");
    EXPECT_EQ(DateFormatService::getTime(d), "07:08");
    EXPECT_EQ(DateFormatService::getTimeWithSeconds(d), "07:08:09");
    EXPECT_EQ(DateFormatService::getYearString(d), "2026");
    EXPECT_EQ(DateFormatService::getHHMMYYYY(d), "05.03.2026");
    EXPECT_EQ(DateFormatService::getDateTimeFromString("15.03.2024"), at(2024, 3, 15));
    // Overflow rolls on instead of failing: February 2024 has 29 days, so day 31 becomes 2 March,
    // and month 13 below becomes January of the next year.
    EXPECT_EQ(DateFormatService::getDateTimeFromString("31.02.2024"), at(2024, 3, 2));
    EXPECT_EQ(DateFormatService::getDateTimeFromString("01.13.2024"), at(2025, 1, 1));
    EXPECT_THROW(DateFormatService::getDateTimeFromString("15.03"), FormatError);
    EXPECT_THROW(DateFormatService::getDateTimeFromString("aa.03.2024"), FormatError);
    EXPECT_EQ(DateFormatService::parseTimeString("09:45"), (TimeOfDay{9, 45}));
    EXPECT_THROW(DateFormatService::parseTimeString("0945"), FormatError);
    setLegalSiteHosts("ru.example", "intl.example");
    EXPECT_EQ(getPrivacyPolicyUrl("ru"), "https://ru.example/privacy-policy");
    // The language code is compared with its case: RU does not match ru and gets the other host.
    EXPECT_EQ(getPrivacyPolicyUrl("RU"), "https://intl.example/privacy-policy");
    EXPECT_EQ(getTermsOfUseUrl("en"), "https://intl.example/offer");
}

TEST_F(DatesFixture, PickerBounds) {
    auto b = resolveDatePickerCalendarBounds(at(2019, 3, 15, 12));
    // The default range, 2023 to 2050, widens to the start of the selected date's year when that
    // is earlier.
    EXPECT_EQ(b.firstDate, at(2019, 1, 1));
    EXPECT_EQ(b.lastDate, at(2050, 12, 31));
    EXPECT_EQ(b.initialDate, at(2019, 3, 15));
    b = resolveDatePickerCalendarBounds(at(2060, 6, 10));
    // A date past 2050 moves the end to the last day of the year after it: 2060 gives 2061.
    EXPECT_EQ(b.lastDate, at(2061, 12, 31));
    // Empty-term dates do not widen the range, and with nothing selected the picker opens at the
    // clock's day.
    b = resolveDatePickerCalendarBounds(std::nullopt, {minEmptyTaskDate(), maxEmptyTaskDate(), std::nullopt});
    EXPECT_EQ(b, (DatePickerCalendarBounds{at(2023, 1, 1), at(2050, 12, 31), at(2026, 12, 13)}));
    b = resolveDatePickerCalendarBounds(std::nullopt, {at(8999, 6, 1)});
    // A year further would be 9000, the empty-term year, so the end stays in 8999.
    EXPECT_EQ(b.lastDate, at(8999, 12, 31));
    clock.set(at(2060, 1, 1, 8));
    b = resolveDatePickerCalendarBounds(std::nullopt);
    // The clock's 2060 lies outside the default range, so the first date is used instead.
    EXPECT_EQ(b.initialDate, at(2023, 1, 1));
    EXPECT_TRUE(isDatePickerInputDateSupported(at(2050, 12, 31, 23)));
    EXPECT_FALSE(isDatePickerInputDateSupported(at(2022, 12, 31, 23)));
}

TEST(DateConventions, AbbreviatedDatesAndMonthHeadingsPerLanguage) {
    struct Case {
        const char *language;
        const char *date;      // 17 December 2026
        const char *may, *mar; // the month headings of May and March
    };
    const Case cases[] = {{"en", "Dec 17, 2026", "MAY", "MAR"},
                          {"ru", "17 дек. 2026 г.", "МАЙ", "МАР"},
                          {"es", "17 dic 2026", "MAY", "MAR"},
                          {"pt", "17 de dez. de 2026", "MAI", "MAR"}};
    for (const Case &k : cases) {
        ScopedLanguage language(QString::fromLatin1(k.language));
        EXPECT_EQ(DateTimeUtils::abbreviatedDate(QDate(2026, 12, 17)), QString::fromUtf8(k.date)) << k.language;
        EXPECT_EQ(DateTimeUtils::monthHeading(5), QString::fromUtf8(k.may)) << k.language;
        EXPECT_EQ(DateTimeUtils::monthHeading(3), QString::fromUtf8(k.mar)) << k.language;
    }
}

TEST(Weeks, IsoWeeksRangesAndWeekdayNames) {
    // An ISO week belongs to the year of its Thursday. Monday 29 December 2025 leads to Thursday 1
    // January 2026, so it is in week 1 of 2026; Friday 1 January 2027 follows Thursday 31 December
    // 2026, so it is in week 53 of 2026.
    EXPECT_EQ(WeekCalculator::getIsoWeekNumber(at(2025, 12, 29)), 1);
    EXPECT_EQ(WeekCalculator::getIsoWeekYear(at(2025, 12, 29)), 2026);
    EXPECT_EQ(WeekCalculator::getIsoWeekNumber(at(2027, 1, 1)), 53);
    EXPECT_EQ(WeekCalculator::getIsoWeekYear(at(2027, 1, 1)), 2026);
    // Agrees with Qt's own ISO week for every day of a long span, and 4 January is always week 1.
    for (QDate d(1999, 12, 1); d < QDate(2031, 2, 1); d = d.addDays(1)) {
        int qtYear = 0;
        const int qtWeek = d.weekNumber(&qtYear);
        ASSERT_EQ(WeekCalculator::getIsoWeekNumber(QDateTime(d, QTime(12, 0))), qtWeek) << d.toString().toStdString();
        ASSERT_EQ(WeekCalculator::getIsoWeekYear(QDateTime(d, QTime(12, 0))), qtYear) << d.toString().toStdString();
    }
    EXPECT_EQ(WeekCalculator::isoWeekStart(2026, 1), at(2025, 12, 29));
    EXPECT_EQ(WeekCalculator::isoWeekStart(2026, 53), at(2026, 12, 28));
    EXPECT_EQ(WeekCalculator::isoWeekStart(2025, 53), at(2025, 12, 22)); // 2025 has 52 weeks
    // Near New Year a week number needs its own year: week 1 in late December belongs to the next
    // year, week 53 on 1 January to the one before.
    EXPECT_EQ(WeekCalculator::resolveWeekYear(at(2025, 12, 30), 1), 2026);
    EXPECT_EQ(WeekCalculator::resolveWeekYear(at(2027, 1, 1), 53), 2026);
    EXPECT_EQ(WeekCalculator::resolveWeekYear(at(2026, 6, 1), 23), 2026);

    const QList<QDateTime> week = weekRange(at(2026, 4, 5, 15));
    ASSERT_EQ(week.size(), 7);
    // 5 April 2026 is a Sunday, the last day of a week that starts on Monday 30 March; the time of
    // day is dropped.
    EXPECT_EQ(week.first(), at(2026, 3, 30));
    EXPECT_EQ(week.last(), at(2026, 4, 5));
    EXPECT_EQ(weekRange(at(2026, 3, 30, 9)).first(), at(2026, 3, 30));
    ScopedLanguage es("es");
    // Days count from 1 for Monday, and the text brings its own comma and blank; 0 and 8 are out
    // of range and give an empty string.
    EXPECT_EQ(getWeekDayName(6), ", Sáb");
    EXPECT_EQ(getWeekDayName(0), "");
    EXPECT_EQ(getWeekDayName(8), "");
    ScopedLanguage ru("ru");
    EXPECT_EQ(getWeekDayName(1), ", Пн");
}
