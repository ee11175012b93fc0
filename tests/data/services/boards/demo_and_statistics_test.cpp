/*
 * Runs the demo data creator and the statistics service against the fixture's database and
 * compares the rows and figures with literal dates. Both tests hand the service a fixed clock and
 * hold a ZoneGuard for Berlin, because the chosen day, 29 March 2026, has only 23 hours there. Any
 * step done in units of 24 hours would then show up as a wrong date or a missing day. The zone is
 * process-wide state, so the guard has to outlive the service calls it is meant to affect.
 */
#include "boards_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/demo_data_service/demo_data_service_impl.h"
#include "data/services/statistic_service/statistic_service_impl.h"

#include <QFileInfo>
#include <QTimeZone>
#include <ctime>

using namespace vel;
using namespace vel::test;

namespace {

// Serves as the loader passed to DemoDataServiceImpl. It throws on a file that cannot be opened,
// so a missing asset fails the test instead of being stored as empty content.
QByteArray asset(const QString &path) {
    QFile f(QStringLiteral(VELORA_SOURCE_DIR "/") + path);
    if (!f.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("missing asset ") + path);
    return f.readAll();
}

// Runs the test under a zone with a daylight-saving change.
class ZoneGuard {
public:
    // The old value is read in the initialiser list, before the body overwrites it. tzset() makes
    // the C library take up the new TZ.
    explicit ZoneGuard(const char *zone) : _old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        // qgetenv returns an empty array both for an unset and for an empty TZ, so both end up
        // unset here.
        if (_old.isEmpty()) qunsetenv("TZ");
        else qputenv("TZ", _old);
        tzset();
    }

private:
    QByteArray _old;
};

TEST_F(BoardsTest, DemoDataOnADaylightSavingSundayUsesCalendarDays) {
    ZoneGuard zone("Europe/Berlin");
    ScopedLanguage lang(QStringLiteral("pt"));
    // 29 March 2026 is a Sunday with 23 hours in Berlin.
    const QDateTime now(QDate(2026, 3, 29), QTime(12, 0), Qt::LocalTime);
    // An existing task at 7.5 gives the demo tasks something to follow: they are expected at 8.5,
    // 9.5, 10.5 and 11.5.
    db().execute(QStringLiteral("INSERT INTO Tasks (uid, customerEmail, orderNew) VALUES ('OLD', ?, 7.5)"),
                 {kBoardsMe});
    DemoDataServiceImpl demo(svc, &asset, [now] { return now; });
    vel::test::waitFor(demo.createDemoData(kBoardsMe));

    const DbRows tasks = db().query(
            QStringLiteral("SELECT orderNew, termBegin, termEnd FROM Tasks WHERE uid != 'OLD' ORDER BY orderNew"));
    ASSERT_EQ(tasks.size(), 4u);
    // In order: today, tomorrow, today, and an open range from 1900 to 9000. Midnight of 29 March
    // plus 24 hours would be 01:00 on 30 March, so the second row holds only when days are counted
    // on the calendar.
    const char *expected[][2] = {{"29.03.2026 00:00:00", "29.03.2026 23:59:59"},
                                 {"30.03.2026 00:00:00", "30.03.2026 23:59:59"},
                                 {"29.03.2026 00:00:00", "29.03.2026 23:59:59"},
                                 {"01.01.1900 00:00:00", "01.01.9000 23:59:59"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tasks[size_t(i)].value("orderNew").realOr(), 8.5 + i);
        EXPECT_EQ(tasks[size_t(i)].value("termBegin").textOr(), QString::fromLatin1(expected[i][0])) << i;
        EXPECT_EQ(tasks[size_t(i)].value("termEnd").textOr(), QString::fromLatin1(expected[i][1])) << i;
    }
    // The Portuguese names depend on the ScopedLanguage above.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Markers WHERE name = 'Compras'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tags WHERE name = 'Importante'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stages")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 11);
    EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM Cards c JOIN Stages s ON s.uid = c.stage WHERE s.orderNew = 3")),
            0);
    // The self-join counts projects whose parent is the one at position 5, so it also proves that
    // the stored parentUid points at an existing row.
    EXPECT_EQ(count(QStringLiteral(
                      "SELECT COUNT(*) FROM Projects p JOIN Projects h ON h.uid = p.parentUid WHERE h.orderInt = 5")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Projects WHERE isFavorite = 1 AND orderInt = 1")), 1);

    // The cover is reached through coverFile, which holds the uid of the Card_files row, while
    // fileUid names the folder on disk that is checked below.
    const DbRows cover = db().query(QStringLiteral(
            "SELECT f.fileUid AS fileUid, f.fileName AS fileName, c.coverColor AS color FROM Cards c JOIN Card_files f ON f.uid = "
            "c.coverFile WHERE c.cost = 100000"));
    ASSERT_EQ(cover.size(), 1u);
    EXPECT_EQ(cover[0].value("fileName").textOr(), QStringLiteral("demo_image1.png"));
    EXPECT_TRUE(cover[0].value("color").textOr().startsWith(u'#'));
    EXPECT_TRUE(QFileInfo(svc.databasePath() + QLatin1Char('/') + cover[0].value("fileUid").textOr() +
                          QStringLiteral("/demo_image1.png"))
                        .isFile());
}

class StatisticsTest : public BoardsTest {
protected:
    // The default creation time, 20 March, lies before the week of 23 to 29 March, so these rows
    // stay out of the weekly creation figures.
    void done(const QString &uid, int status, const QString &customer, const QString &performer,
              const QString &complete, const QString &created = QStringLiteral("20.03.2026 10:00:00")) {
        db().execute(
                QStringLiteral(
                        "INSERT INTO Tasks (uid, status, customerEmail, performerEmail, completeTime, createdTime) "
                        "VALUES (?, ?, ?, ?, ?, ?)"),
                {uid, status, customer, performer, complete, created});
    }
    const QDate today{2026, 3, 29};
    std::unique_ptr<StatisticServiceImpl> stats = nullptr;
};

TEST_F(StatisticsTest, PeriodBoundariesRolesAndWorkingHours) {
    ZoneGuard zone("Europe/Berlin");
    stats = std::make_unique<StatisticServiceImpl>(
            svc, users, [] { return QStringLiteral("09:00-18:30"); }, [this] { return today; });
    // The week covers seven calendar days with both ends included: 23 March 00:00:00 and 29 March
    // 23:59:59 count, one second before the start does not.
    done(QStringLiteral("LAST"), 1, kBoardsMe, kBoardsMe, QStringLiteral("29.03.2026 23:59:59"));
    done(QStringLiteral("FIRST"), 1, kBoardsMe, kBoardsMe, QStringLiteral("23.03.2026 00:00:00"));
    done(QStringLiteral("BEFORE"), 1, kBoardsMe, kBoardsMe, QStringLiteral("22.03.2026 23:59:59"));
    done(QStringLiteral("CANCEL"), 7, kBoardsMe, kBoardsMe, QStringLiteral("28.03.2026 10:15:00"));
    done(QStringLiteral("MINE5"), 5, kBoardsMe, kBoardsMe, QStringLiteral("28.03.2026 10:15:00"));
    done(QStringLiteral("BY"), 5, kBoardsMe, QStringLiteral("o@x.com"), QStringLiteral("28.03.2026 19:05:00"));
    done(QStringLiteral("TO"), 1, QStringLiteral("o@x.com"), kBoardsMe, QStringLiteral("27.03.2026 09:00:00"));
    // With no performer this task fits none of the roles, yet it is the one task created inside
    // the week.
    db().execute(QStringLiteral("INSERT INTO Tasks (uid, status, customerEmail, createdTime) VALUES ('NOPERF', 0, ?, "
                                "'29.03.2026 08:00:00')"),
                 {kBoardsMe});

    // LAST and FIRST. The cancelled task, MINE5 with status 5 and the task received from someone
    // else are left out.
    EXPECT_EQ(vel::test::waitFor(stats->getCompletedByMeCount(StatisticPeriod::week)), 2);
    EXPECT_EQ(vel::test::waitFor(stats->getAssignedByMeCompletedCount(StatisticPeriod::week)), 1);
    EXPECT_EQ(vel::test::waitFor(stats->getAssignedToMeCompletedCount(StatisticPeriod::week)), 1);
    const auto chart = vel::test::waitFor(stats->getCompletionChartData(StatisticPeriod::week));
    ASSERT_EQ(chart.size(), 7); // across the change to summer time
    EXPECT_EQ(chart.front().date, QDate(2026, 3, 23));
    EXPECT_EQ(chart.back().date, today);
    EXPECT_EQ(chart[5].count, 2); // 28 March: cancelled own task and the one assigned by me
    EXPECT_EQ(chart[5].breakdown, (StatisticTaskBreakdown{1, 0, 1}));
    // A day without finished tasks keeps its entry with a zero, so the index stays the distance
    // from 23 March.
    EXPECT_EQ(chart[1].count, 0);
    EXPECT_EQ(vel::test::waitFor(stats->getCompletionChartData(StatisticPeriod::month)).size(), 30);

    const auto created = vel::test::waitFor(stats->getCreateChartData(StatisticPeriod::week));
    EXPECT_EQ(created.back().count, 1);
    // The total includes the task without a performer, but no part of the breakdown does.
    EXPECT_EQ(created.back().breakdown, StatisticTaskBreakdown::zero());
    EXPECT_EQ(vel::test::waitFor(stats->getCreatedByMeCount(StatisticPeriod::week)), 1);

    // Rows count days back from today and columns count hours from the first working hour: 28
    // March 19:05 lands in row 1, column 19 - 9 = 10. The end of 18:30 is rounded up, which gives
    // the last column 19.
    const auto heat = vel::test::waitFor(stats->getWeekHeatmapData());
    EXPECT_EQ(heat.hours.front(), 9);
    EXPECT_EQ(heat.hours.back(), 19);
    EXPECT_EQ(heat.counts[1][1], 1);  // yesterday 10:00 (the cancelled own task)
    EXPECT_EQ(heat.counts[1][10], 1); // 19:05 of the task assigned by me
    EXPECT_EQ(heat.counts[2][0], 1);  // 27 March 09:00
    EXPECT_EQ(StatisticServiceImpl::workHours(QStringLiteral("09:00-18:00")), qMakePair(9, 18));
    // One unreadable half discards the whole text and gives 8 to 20; the valid 09:00 is not kept.
    EXPECT_EQ(StatisticServiceImpl::workHours(QStringLiteral("09:00-xx:00")), qMakePair(8, 20));

    // Without a signed-in user the calls answer zero or empty results and do not throw.
    users->login.reset();
    EXPECT_EQ(vel::test::waitFor(stats->getCompletedByMeCount(StatisticPeriod::week)), 0);
    EXPECT_TRUE(vel::test::waitFor(stats->getCompletionChartData(StatisticPeriod::week)).isEmpty());
    EXPECT_TRUE(vel::test::waitFor(stats->getWeekHeatmapData()).hours.isEmpty());
}

} // namespace
