// Wall-clock values never pass through the local zone: texts in a daylight-saving gap or overlap
// read back as written, in every zone, and the millisecond mirror reads the fields as UTC.
#include "core/db/wall_clock.h"
#include "support/scoped_tz.h"

#include <gtest/gtest.h>

#include <array>

using vel::WallClock;

namespace {

// Zones with a gap and an overlap (Lord Howe moves its clocks by half an hour).
const char *const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"};
// Gap and overlap times of those zones, and plain ones.
const char *const kTexts[] = {"31.03.2024 02:30:00", "27.10.2024 02:30:00", "10.03.2024 02:30:00",
                              "03.11.2024 01:30:00", "06.10.2024 02:15:00", "07.04.2024 01:45:00",
                              "01.01.1900 00:00:00", "01.01.9000 23:59:59", "29.02.2024 12:00:00"};

TEST(WallClock, GapAndOverlapTimesReadBackAsWrittenInEveryZone) {
    for (const char *zone : kZones) {
        vel::test::ScopedTz tz(zone);
        for (const char *text : kTexts) {
            SCOPED_TRACE(std::string(zone) + " " + text);
            const auto w = WallClock::parse(QString::fromLatin1(text));
            ASSERT_TRUE(w);
            EXPECT_EQ(w->toText(), QString::fromLatin1(text));
            // The mirror is the same in every zone: the fields read as UTC.
            const QDateTime asUtc = QDateTime(w->date(), w->time(), Qt::UTC);
            EXPECT_EQ(w->millis(), asUtc.toMSecsSinceEpoch());
            EXPECT_EQ(WallClock::fromMillis(w->millis()), *w);
            EXPECT_EQ(WallClock::fromCarrier(w->toCarrier()), *w);
            EXPECT_EQ(w->toCarrier().timeSpec(), Qt::UTC);
        }
    }
}

TEST(WallClock, ParsingIsExact) {
    for (const char *bad :
         {"", "1.03.2024 02:30:00", "31.03.2024 2:30:00", "31.03.2024T02:30:00", "31/03/2024 02:30:00",
          "31.03.2024 02:30", "31.03.2024 02:30:00 ", "31.02.2024 10:00:00", "31.03.2024 24:00:00",
          "31.03.2024 02:60:00", "3a.03.2024 02:30:00", "31.03.+024 02:30:00", "2024-03-31 02:30:00"})
        EXPECT_FALSE(WallClock::parse(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(WallClock().toText(), QString());
    EXPECT_EQ(WallClock(2024, 3, 31, 2, 30).toText(), "31.03.2024 02:30:00");
    EXPECT_LT(WallClock(2024, 3, 31, 2, 30), WallClock(2024, 3, 31, 2, 31));
}

// The stored text is the one Qt's format strings give, for every year, the short and the long ones
// and those before the common era too.
TEST(WallClock, TheTextIsQtsFormatForEveryYear) {
    const std::array<int, 6> cases[] = {
            {1, 1, 1, 0, 0, 0},     {9, 2, 3, 4, 5, 6},      {99, 10, 31, 10, 59, 59},  {999, 12, 1, 23, 9, 1},
            {1000, 1, 9, 9, 0, 10}, {1970, 1, 1, 0, 0, 0},   {2024, 2, 29, 12, 34, 56}, {9999, 12, 31, 23, 59, 59},
            {10000, 1, 1, 0, 0, 0}, {123456, 7, 8, 1, 2, 3}, {-1, 12, 31, 23, 0, 0},    {-2024, 6, 15, 8, 30, 0}};
    for (const auto &[y, mo, d, h, mi, s] : cases) {
        const WallClock w(QDate(y, mo, d), QTime(h, mi, s));
        ASSERT_TRUE(w.isValid()) << y;
        EXPECT_EQ(w.toText(),
                  QDate(y, mo, d).toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                          QTime(h, mi, s).toString(QStringLiteral("HH:mm:ss")))
                << y;
    }
}

} // namespace
