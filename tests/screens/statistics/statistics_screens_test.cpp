// The statistics card and the AI report pages on the offscreen platform: the heat map's grid and
// cell rules, the charts' axes, the period switch over a held statistics service, the month list
// and consent, and the report page against the loopback integrations server.

#include "core/async/shared_task.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "data/services/integration_services/integration_services_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/statistic_service/statistic_service.h"
#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"
#include "domain/cubit/statistics/statistic_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/ai_assistant/ai_assistant_screens.h"
#include "screens/statistics/statistic_chart_helpers.h"
#include "screens/statistics/statistic_screen.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_http_server.h"
#include "support/fake_integrations.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/loop_watch.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vel;
using namespace vel::test;
using namespace vel::statistics;

namespace statistics_screens_test {

// Row r holds the count r in each of its columns, so row 0 is empty and row 6 is the busiest; the
// tests below pick cells by that. The hour labels run up from 8, which makes weekData(13) cover 8
// to 20. Zero hours still gives seven rows, but each without a cell, and fewer rows than seven
// gives a grid that must be refused.
StatisticWeekHeatmapData weekData(int hours, int rows = 7) {
    StatisticWeekHeatmapData d;
    for (int h = 0; h < hours; ++h) d.hours << 8 + h;
    for (int r = 0; r < rows; ++r) {
        d.counts << QList<int>(hours, r);
        d.breakdowns << QList<StatisticTaskBreakdown>(hours);
    }
    return d;
}

// The points come oldest first and end at `last`, which stands in for today. With n = 7 and 4
// March 2026 the first point is 26 February and index 6 is 4 March itself.
QList<StatisticChartPoint> days(QDate last, int n, int count = 1) {
    QList<StatisticChartPoint> out;
    for (int i = n - 1; i >= 0; --i) out << StatisticChartPoint{last.addDays(-i), count, {}};
    return out;
}

TEST(StatisticRules, HeatLevelsSizesWeeksAndAxes) {
    setCurrentLanguage(QStringLiteral("en"));
    struct Level {
        int maximum, value;
        HeatLevel level;
    };
    // The pairs pin both borders from either side. 33 of 100 is still low, yet 1 of 3 (33.3 %) is
    // medium; 66 of 100 is still medium, yet 2 of 3 (66.7 %) is high. A maximum of 0 must give the
    // empty level and not divide by it.
    for (const Level k :
         {Level{3, 1, HeatLevel::medium}, Level{3, 2, HeatLevel::high}, Level{3, 3, HeatLevel::high},
          Level{100, 33, HeatLevel::low}, Level{100, 66, HeatLevel::medium}, Level{100, 67, HeatLevel::high},
          Level{0, 0, HeatLevel::empty}, Level{5, 0, HeatLevel::empty}})
        EXPECT_EQ(heatmapLevel(k.maximum, k.value), k.level) << k.maximum << "/" << k.value;
    // 8 to 20: 13 columns of 24 px that scroll; 9 to 18: 10 columns that fill the width.
    const HeatmapGeometry wide = heatmapGeometry(600, 13);
    // Thirteen columns take 13 * 24 + 12 * 4 = 360 px and would fit into 600, so it is the number
    // of columns and not a lack of room that makes this grid scroll.
    EXPECT_TRUE(wide.scrolls);
    EXPECT_EQ(wide.cell, 24);
    EXPECT_EQ(wide.gridWidth, 13 * 24 + 12 * 4);
    const HeatmapGeometry fits = heatmapGeometry(600, 10);
    EXPECT_FALSE(fits.scrolls);
    // 600 less 42 px leaves 558 for the ten columns, whatever width each cell then gets.
    EXPECT_DOUBLE_EQ(fits.gridWidth, 600 - 38 - 4);
    // The same 42 px are more than the whole width of 20, so a plain subtraction would go below
    // zero here.
    EXPECT_EQ(heatmapGeometry(20, 7).cell, 0); // never negative
    // ISO weeks: 31 Dec 2024 is in week 1, 1 Jan 2021 in week 53.
    EXPECT_EQ(isoWeekNumber(QDate(2024, 12, 31)), 1);
    EXPECT_EQ(isoWeekNumber(QDate(2021, 1, 1)), 53);
    // A year below 1000 is padded to four digits, which keeps the keys equally long and their text
    // order the same as the date order.
    EXPECT_EQ(dateKey(QDate(987, 3, 4)), QStringLiteral("0987-03-04"));
    // 5 January 2025 is the Sunday that closes ISO week 1, a week that began on 30 December 2024.
    // The last row must take its number from the ISO week, while the columns start on Monday
    // whatever weekday the first point falls on.
    const auto month = buildStatisticHeatmapViewData(days(QDate(2025, 1, 5), 30), StatisticPeriod::month, {}, {});
    EXPECT_EQ(month.columnLabels.first(), QStringLiteral("Mon"));
    EXPECT_EQ(month.rowLabels.last(), QStringLiteral("Wk.1"));
    EXPECT_TRUE(month.isDrawable());
    // The opposite turn of the year: Sunday 3 January 2021 still belongs to week 53 of 2020, so a
    // row number counted from 1 January would be wrong.
    const auto older = buildStatisticHeatmapViewData(days(QDate(2021, 1, 3), 30), StatisticPeriod::month, {}, {});
    EXPECT_EQ(older.rowLabels.last(), QStringLiteral("Wk.53"));
    // The labels run backwards from the given day, a Wednesday, so index 0 is today and index 6
    // the day furthest back.
    EXPECT_EQ(rollingStatisticWeekdayLabels(QDate(2026, 3, 4)).mid(0, 3),
              (QStringList{QStringLiteral("Wed"), QStringLiteral("Tue"), QStringLiteral("Mon")}));
    // Charts: a greatest count of 4 tops the axis at 5, labelled 0, 2 and 5.
    QList<StatisticChartPoint> four = days(QDate(2026, 3, 4), 7, 0);
    four[3].count = 4;
    EXPECT_EQ(chartTop(four), 5);
    // Half of 5 is 2.5, and the middle label shows it as the whole number 2.
    EXPECT_EQ(chartLeftLabels(5), (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("5")}));
    // Without points the axis still gets a top of 1, so its range is not zero.
    EXPECT_EQ(chartTop({}), 1);
    // Thirty titles would not fit side by side, so each fifth index gets one. The last index, 29,
    // is not a multiple of 5 and is added because it is today.
    QList<int> shown;
    for (int i = 0; i < 30; ++i)
        if (shouldShowStatisticBottomTitle(30, i, StatisticPeriod::month)) shown << i;
    EXPECT_EQ(shown, (QList<int>{0, 5, 10, 15, 20, 25, 29}));
    EXPECT_EQ(statisticChartBottomTitle(days(QDate(2026, 3, 7), 30), 29, StatisticPeriod::month), QStringLiteral("7"));
    // Seven points have the indexes 0 to 6. Index 7 lies just past them and must give an empty
    // title instead of reading beyond the list.
    EXPECT_EQ(statisticChartBottomTitle(four, 7, StatisticPeriod::week), QString());
    // The three figures of the breakdown are 1, 2 and 3, and for created tasks the middle one is
    // left out. Each line, the last one too, ends with a line break.
    EXPECT_EQ(chartTooltipText({1, 2, 3}, PerformanceType::create), QStringLiteral("My - 1\nAssigned by me - 3\n"));
    // A dash running past the side is cut at the corner.
    const auto dashes = dashedSegments({0, 0}, {10, 0}, 3, 3);
    ASSERT_EQ(dashes.size(), 2);
    EXPECT_DOUBLE_EQ(dashes[1].x2(), 9);
    // A side without length has no direction to walk along, so it must give no dash at all.
    EXPECT_TRUE(dashedSegments({0, 0}, {0, 0}, 3, 3).isEmpty());
}

TEST(StatisticRules, TheHeatMapDrawsOnlyWholeGrids) {
    setCurrentLanguage(QStringLiteral("en"));
    const QDate today(2026, 3, 4);
    HeatmapBody body;
    body.resize(300, 300); // narrower than 13 cells of 24 px
    body.show();
    // The second argument says whether a load is running. The body gets both the day points and
    // the week's grid, and for the week period both must be usable before anything is drawn.
    body.setData(StatisticPeriod::week, false, days(today, 7), weekData(13), today);
    EXPECT_FALSE(body.showsNoData());
    EXPECT_TRUE(body.geometryNow().scrolls);
    EXPECT_EQ(body.grid()->cellRect(0, 0).width(), 24);
    // Row 6 holds 6, the maximum of the whole grid, and row 0 holds 0, so these two cells show the
    // two ends of the scale.
    EXPECT_EQ(body.grid()->cellRole(6, 0), AppColorRole::heatmapHighActivity);
    EXPECT_EQ(body.grid()->cellRole(0, 0), AppColorRole::heatmapEmptyCell);
    EXPECT_GT(body.grid()->width(), body.scrollArea()->viewport()->width());
    body.resize(640, 300);
    body.setData(StatisticPeriod::week, false, days(today, 7), weekData(10), today);
    EXPECT_FALSE(body.geometryNow().scrolls);
    // The computed grid width is a fraction while widgets are whole pixels wide, hence the one
    // pixel of tolerance.
    EXPECT_LE(body.grid()->width(), body.scrollArea()->viewport()->width() + 1);
    // A grid of six rows, a row too short, no completion points, or no week data yet: "No data".
    for (const StatisticWeekHeatmapData &bad : {weekData(10, 6), weekData(0), StatisticWeekHeatmapData{}}) {
        // A load is reported as running here, and still "No data" must win over the loading look,
        // since there is no grid to lay it over.
        body.setData(StatisticPeriod::week, true, days(today, 7), bad, today);
        EXPECT_TRUE(body.showsNoData());
        EXPECT_FALSE(body.showsLoading());
    }
    StatisticWeekHeatmapData ragged = weekData(10);
    // Row 3 now has nine counts for ten hours. The other rows are whole, so this fails only if
    // each row's length is compared with the hours.
    ragged.counts[3].removeLast();
    body.setData(StatisticPeriod::week, false, days(today, 7), ragged, today);
    EXPECT_TRUE(body.showsNoData());
    body.setData(StatisticPeriod::week, false, {}, weekData(10), today);
    EXPECT_TRUE(body.showsNoData());
    // A week without completions is a full grid of empty cells.
    StatisticWeekHeatmapData none = weekData(10);
    // fill(0) without a size keeps the row's length, so the grid stays whole. Zeros are data,
    // unlike a missing grid.
    for (auto &row : none.counts) row.fill(0);
    body.setData(StatisticPeriod::week, true, days(today, 7, 0), none, today);
    EXPECT_FALSE(body.showsNoData());
    // With a whole grid the load does show, over the cells that are already there.
    EXPECT_TRUE(body.showsLoading());
    EXPECT_EQ(body.grid()->cellRole(6, 9), AppColorRole::heatmapEmptyCell);
}

// Figures of a week or a month whose passes the test may hold.
class ScreenStatistics : public StatisticService {
public:
    // Set it before the load that is to be stopped. Only getCreatedByMeCount looks at it, which is
    // enough to keep a load waiting that needs this figure.
    bool hold = false;
    // Counts the calls of getCreatedByMeCount alone, held ones included, as a measure of how often
    // the figures were loaded.
    int passes = 0;
    // Opens the gates of the calls waiting now. The list is moved out first, because a resumed
    // coroutine may ask for figures again and add a gate while the loop is running. `hold` stays
    // as it is, so a later call waits again.
    void release() {
        auto gates = std::move(_gates);
        for (auto &g : gates) g->open();
    }
    QCoro::Task<int> getCreatedByMeCount(StatisticPeriod p) override {
        // Counted before the wait, so a load that is still held already shows in the number.
        ++passes;
        if (hold) {
            // Shared by this coroutine and the list: release() drops its copies when it returns,
            // and the latch must live until the waiting call is through with it.
            auto gate = std::make_shared<async::Latch>();
            _gates.push_back(gate);
            auto waiting = gate->wait();
            co_await waiting;
        }
        // The two periods differ so that a card tells whose figure it shows, and five digits are
        // enough to reveal a thousands separator.
        co_return p == StatisticPeriod::week ? 12345 : 40000;
    }
    QCoro::Task<int> getCompletedByMeCount(StatisticPeriod) override { co_return 7; }
    QCoro::Task<int> getAssignedByMeCompletedCount(StatisticPeriod) override { co_return 2; }
    QCoro::Task<int> getAssignedToMeCompletedCount(StatisticPeriod) override { co_return 1; }
    QCoro::Task<QList<StatisticChartPoint>> getCompletionChartData(StatisticPeriod p) override {
        // Two completions a day make 14 for the week, the sum the chart's summary is checked
        // against.
        co_return days(QDate::currentDate(), p == StatisticPeriod::week ? 7 : 30, 2);
    }
    QCoro::Task<QList<StatisticChartPoint>> getCreateChartData(StatisticPeriod p) override {
        co_return days(QDate::currentDate(), p == StatisticPeriod::week ? 7 : 30, 1);
    }
    QCoro::Task<StatisticWeekHeatmapData> getWeekHeatmapData() override { co_return weekData(13); }

private:
    std::vector<std::shared_ptr<async::Latch>> _gates;
};

class StatisticScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLanguage(QStringLiteral("en"));
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
    }
    // Declared first and so destroyed last, after the preferences store whose file lies in it. The
    // windows are locals of the tests, so the screens are gone before `settings` and `stats`,
    // which their cubits refer to.
    TempEnv env;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    ScreenStatistics stats;
};

TEST_F(StatisticScreenTest, SwitchingToTheMonthShowsTheOldFiguresWhileLoading) {
    KitWindow w;
    StatisticScreen::Inputs in;
    in.inDesktopDialog = true;
    bool closed = false;
    in.onClose = [&] { closed = true; };
    auto *screen = new StatisticScreen(in, std::make_unique<StatisticCubit>(*settings, stats, nullptr), w.page);
    screen->resize(760, 680);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->cubit()->state().isLoading; }));
    pump(20);
    EXPECT_EQ(screen->card(StatisticCouterType::created)->countText(), QStringLiteral("12345")); // no grouping
    EXPECT_EQ(screen->card(StatisticCouterType::completedAssignedByMe)->countText(), QStringLiteral("2"));
    EXPECT_TRUE(screen->weekTab()->isSelectedTab());
    EXPECT_EQ(screen->completionChart()->canvas()->bottomLabels().size(), 7);
    EXPECT_EQ(screen->completionChart()->summaryText(), QStringLiteral("Today: 2 tasks|Week: 14 tasks"));
    // Must come before the click: the load that the click starts then stops at its first held
    // figure, and the state between the two periods can be looked at for as long as needed.
    stats.hold = true;
    screen->monthTab()->click();
    pump(20);
    // The tab changes at once, while the card keeps the week's 12345 until the month's figures are
    // in.
    EXPECT_TRUE(screen->monthTab()->isSelectedTab());
    EXPECT_EQ(screen->card(StatisticCouterType::created)->countText(), QStringLiteral("12345"));
    EXPECT_TRUE(screen->heatmap()->showsLoading());
    // The week tab of the period already selected changes nothing.
    const int passes = stats.passes;
    stats.release();
    ASSERT_TRUE(waitUntil([&] { return !screen->cubit()->state().isLoading; }));
    pump(20);
    EXPECT_EQ(screen->card(StatisticCouterType::created)->countText(), QStringLiteral("40000"));
    EXPECT_FALSE(screen->heatmap()->showsNoData()); // the month's heat map comes from its points
    EXPECT_EQ(screen->heatmap()->viewData().columnLabels.size(), 7);
    EXPECT_EQ(screen->completionChart()->canvas()->bottomLabels().size(), 30);
    screen->monthTab()->click();
    pump(30);
    EXPECT_EQ(stats.passes, passes);
    QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("StatisticCloseButton")), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

TEST_F(StatisticScreenTest, InTheDarkLookTheBodyAndTheHeatMapLieOnTheDarkPage) {
    // The theme manager is one object for the whole process, so the provider would carry over into
    // later tests. The inner block ends the window first, and only then is the provider taken out.
    ThemeManager::instance().setSystemDarkProvider([] { return true; });
    {
        KitWindow w;
        StatisticScreen::Inputs in;
        in.inDesktopDialog = true;
        auto *screen = new StatisticScreen(in, std::make_unique<StatisticCubit>(*settings, stats, nullptr), w.page);
        screen->resize(760, 1600); // everything in view
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->cubit()->state().isLoading; }));
        pump(20);
        const QImage image = screen->grab().toImage();
        // The margin around the card, below the header, and the hour labels of the heat map.
        const QPoint margin(6, 56 + 6);
        // Two pixels into the grid's own corner, turned into the screen's coordinates because the
        // picture is of the whole screen.
        const QPoint grid = screen->heatmap()->grid()->mapTo(screen, QPoint(2, 2));
        for (QPoint at : {margin, grid}) {
            if (QRect(QPoint(), image.size()).contains(at)) {
                // Lightness runs from 0 to 255. The bound of 80 accepts any dark shade, so the
                // test does not depend on the exact colours of the theme.
                EXPECT_LT(QColor(image.pixel(at)).lightness(), 80) << at.x() << "," << at.y();
            }
        }
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST_F(StatisticScreenTest, TheDialogReportsItsOpeningOnceAndEscapeClosesAPushedPageBeforeTheDialog) {
    KitWindow w;
    w.show();
    int shown = 0;
    auto closed = showDesktopStatisticsDialog(w.page, [&] { ++shown; });
    // Turns null by itself when the dialog is destroyed, which lets the test ask later whether the
    // dialog is still there.
    QPointer<QWidget> content;
    ASSERT_TRUE(
            waitUntil([&] { return (content = w.findChild<QWidget *>(QStringLiteral("DesktopStatisticsContent"))); }));
    // The dialog has a stack of pages of its own, apart from the window's navigator. Escape has to
    // try this inner one first.
    kit::Navigator *stack = statisticsDialogStack(content);
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->history().size(), 1u);
    EXPECT_EQ(stack->top()->widget()->objectName(), QStringLiteral("StatisticScreen"));
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
    // Asks for another paint, since an opening reported from painting would be reported a second
    // time here.
    content->update();
    pump(50);
    EXPECT_EQ(shown, 1); // not again on a redraw
    // A second statistics page inside the dialog: Escape closes it alone, the next Escape the dialog.
    stack->push(new kit::PageRoute(QStringLiteral("/statistics"), [](QWidget *parent) -> QWidget * {
        StatisticScreen::Inputs in;
        in.inDesktopDialog = true;
        return new StatisticScreen(in, nullptr, parent);
    }));
    ASSERT_EQ(stack->history().size(), 2u);
    pump(20);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->history().size() == 1u; }));
    pump(20);
    EXPECT_TRUE(content);
    // The window's own page and the dialog: the first Escape took a page from the inner stack and
    // left this one alone.
    EXPECT_EQ(w.navigator->history().size(), 2u);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return w.navigator->history().size() == 1u; }));
    EXPECT_EQ(shown, 1);
    // A new opening starts on one statistics page again.
    auto again = showDesktopStatisticsDialog(w.page, [&] { ++shown; });
    ASSERT_TRUE(waitUntil([&] { return shown == 2; }));
    content = w.findChild<QWidget *>(QStringLiteral("DesktopStatisticsContent"));
    ASSERT_TRUE(content);
    // The page pushed during the first opening must not come back, so the stack is built anew and
    // not kept between openings.
    EXPECT_EQ(statisticsDialogStack(content)->history().size(), 1u);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return w.navigator->history().size() == 1u; }));
}

// ---- AI report -------------------------------------------------------------------------------------------

class AiScreens : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLanguage(QStringLiteral("en"));
        // The routes must be in place before a test sends its first request to the server.
        integrations.install(http);
        users.signIn(QStringLiteral("me@example.com"));
        // The one password the fake integrations accept, so signing in to them succeeds.
        users.password = QStringLiteral("secret");
        reports = std::make_unique<AiReportsCubit>(users, nullptr);
        // `deps` holds plain pointers to members of this fixture. Pages made from it must not
        // outlive the test, which their parent, a window local to the test, sees to.
        deps.service = &service;
        deps.users = &users;
        deps.reports = reports.get();
        deps.openUrl = [this](const QString &u) { opened << u; };
    }
    // The snackbars are kept by a manager shared by all tests. One left over would spoil the count
    // of exactly one expected after a failed report.
    void TearDown() override { kit::OverlaySnackbarManager::removeAll(); }
    FakeHttpServer http{0, 0}; // no idle connections kept: the one server thread stays free
    FakeIntegrations integrations{[](const std::string &, const std::string &p) { return p == "secret"; }};
    // Takes its addresses from `http` while it is being built, so it has to stay declared below
    // it.
    AiAssistantServiceImpl service{http.origin(), http.origin()};
    FakeUserStorage users;
    std::unique_ptr<AiReportsCubit> reports;
    ai_assistant::AiAssistantDeps deps;
    QStringList opened;
};

TEST_F(AiScreens, MonthsRunDownFromDecemberAndAskForConsentOnce) {
    KitWindow w;
    auto *screen = new ai_assistant::AIAssistantScreen(deps, true, w.page);
    screen->resize(700, 900);
    screen->show();
    const auto rows = screen->months();
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows.first()->text(), QStringLiteral("December"));
    EXPECT_EQ(rows.last()->text(), QStringLiteral("January"));
    // Months count from 0 and the list runs downwards, so row i is month 11 - i and row 9 is month
    // 2.
    QTest::mouseClick(rows[9], Qt::LeftButton); // March
    ai_assistant::ConsentDataProcessingDialog *consent = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (consent = w.findChild<ai_assistant::ConsentDataProcessingDialog *>()); }));
    // One box is not enough; unticking disables "Continue" again.
    QTest::mouseClick(consent->personalItem(), Qt::LeftButton);
    EXPECT_FALSE(consent->continueButton()->isEnabled());
    QTest::mouseClick(consent->impersonalItem(), Qt::LeftButton);
    EXPECT_TRUE(consent->continueButton()->isEnabled());
    QTest::mouseClick(consent->impersonalItem(), Qt::LeftButton);
    EXPECT_FALSE(consent->continueButton()->isEnabled());
    // Closing without accepting stores nothing.
    QTest::mouseClick(consent->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w.findChild<ai_assistant::ConsentDataProcessingDialog *>(); }));
    EXPECT_TRUE(users.initialized.isEmpty());
    // The rows are asked for again instead of using the earlier list, which would hold dead
    // pointers had the screen rebuilt them meanwhile.
    QTest::mouseClick(screen->months()[9], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return (consent = w.findChild<ai_assistant::ConsentDataProcessingDialog *>()); }));
    QTest::mouseClick(consent->personalItem(), Qt::LeftButton);
    QTest::mouseClick(consent->impersonalItem(), Qt::LeftButton);
    QTest::mouseClick(consent->continueButton(), Qt::LeftButton);
    ai_assistant::AIReportPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = w.findChild<ai_assistant::AIReportPage *>()) && page->isVisible(); }));
    EXPECT_EQ(page->title(), QStringLiteral("AI Assistant: March"));
    // Exactly one entry, under the signed-in user's address: the refused dialog left none and the
    // accepted one is not stored twice.
    EXPECT_EQ(users.initialized, QStringList{QStringLiteral("me@example.com")});
    EXPECT_TRUE(page->showsPlaceholder());
    EXPECT_EQ(page->generateLabel(), QStringLiteral("Generate"));
}

TEST_F(AiScreens, TheReportPageGeneratesStoresAndShowsTheMonthSafely) {
    // Month 4 is May, counted from 0. The text carries a remote picture, a web link and a link to
    // a local file, each checked further down.
    integrations.setReport(4,
                           "# May\n\n![tracker](http://127.0.0.1:1/pixel.png) See [the plan](https://example.com/p) "
                           "and [a file](file:///etc/passwd).");
    KitWindow w;
    auto *page = new ai_assistant::AIReportPage(4, deps, std::make_unique<AiAssistantCubit>(service, users), w.page);
    page->resize(700, 800);
    page->show();
    integrations.setReportDelayMs(300); // the loopback answer would otherwise come before the first look
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    // Far shorter than the 300 ms of delay, so the request is still under way at the next lines.
    pump(10);
    EXPECT_TRUE(page->showsLoading());
    // While a report is being made there is no button at all, so a second request cannot be
    // started by a click.
    EXPECT_EQ(page->generateButton(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->shownReport().isEmpty(); }))
            << "state " << page->cubit()->state().index() << " sign-ins " << integrations.signIns() << " reports "
            << integrations.reportRequests() << " requests " << http.requests().size();
    pump(20);
    // The page hands the text to the shared store, from which it is shown at later openings too.
    EXPECT_TRUE(std::get<AiReportsLoaded>(reports->state()).hasText(4));
    EXPECT_EQ(page->generateLabel(), QStringLiteral("Recreate"));
    ai_assistant::ReportTextView *view = page->reportView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->isLaidOut(); }));
    // resource() also tries to load what it does not hold yet, so an invalid answer means that the
    // picture is refused on demand as well.
    EXPECT_FALSE(view->document()
                         ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:1/pixel.png")))
                         .isValid());
    EXPECT_EQ(http.requestsFor("/pixel.png").size(), 0u);
    // A click opens only the https link.
    view->activateLink(QUrl(QStringLiteral("file:///etc/passwd")));
    view->activateLink(QUrl(QStringLiteral("https://example.com/p")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/p")});
    // A failure shows the error once and keeps the stored report.
    integrations.refuseReports(500);
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AiAssistantError>(page->cubit()->state()); }));
    pump(20);
    EXPECT_EQ(kit::OverlaySnackbarManager::count(), 1);
    // Searched from the window, because the snackbar is laid over the page and need not be a child
    // of it.
    const QList<QLabel *> subtitles = page->window()->findChildren<QLabel *>(QStringLiteral("SnackbarSubtitle"));
    ASSERT_EQ(subtitles.size(), 1);
    EXPECT_EQ(subtitles.front()->text(),
              QStringLiteral("An error occurred while generating the report, please try again later"));
    EXPECT_TRUE(page->shownReport().contains(QStringLiteral("May")));
    EXPECT_TRUE(page->generateButton());
}

// A report in the shape the assistant writes, with every kind of markup, of about `bytes`.
std::string markupReport(std::size_t bytes) {
    std::string out;
    // Adds whole sections until the size is reached, so the text may run over by up to one section
    // and no markup is cut off. The week number makes each section distinct, and the last one
    // proves that a text is complete.
    for (int week = 1; out.size() < bytes; ++week) {
        const std::string n = std::to_string(week);
        out += "## Week " + n +
                "\n\n**Key metrics:** *12* tasks done, ~~3~~ 2 overdue, see [the plan](https://example.com/" + n +
                ").\n\n- **Delays:** the _review_ of `report " + n + "` slipped by 2 days\n- Overload on " +
                "Tuesday: 9 tasks\n  - nested point with **bold** and *italic*\n1. First recommendation\n" +
                "2. Second one, [details](https://example.com/d" + n + ")\n\n> Quoted remark " + n +
                "\n\n| metric | value |\n|---|---|\n| done | 12 |\n| late | 2 |\n\n";
    }
    return out;
}

// Adds nothing to the fixture. The separate name lets the long-text tests be chosen on their own.
class LongTextNeverHolds : public AiScreens {};

TEST_F(LongTextNeverHolds, TheAiReportOfAnySizeIsLaidOutOffTheLoopAtEveryOpeningAndWidth) {
    for (const std::size_t bytes : {std::size_t(1) << 10, std::size_t(10) << 10, std::size_t(500) << 10}) {
        SCOPED_TRACE(bytes);
        const std::string markdown = markupReport(bytes);
        // The heading mark is 8 characters long, so the number starts right behind it, and atoi
        // stops at the line break.
        const int lastWeek = std::atoi(markdown.c_str() + markdown.rfind("## Week ") + 8);
        integrations.setReport(2, markdown);
        KitWindow w;
        // Generated, then shown again from the store on a later opening.
        for (const bool generate : {true, false}) {
            SCOPED_TRACE(generate);
            auto *page =
                    new ai_assistant::AIReportPage(2, deps, std::make_unique<AiAssistantCubit>(service, users), w.page);
            page->resize(700, 800);
            // The text's part from here: its request, its layout, its paint, a new width.
            std::optional<LoopWatch> watch;
            if (generate) {
                // Opened and settled before the watch starts: from the second size on, the page
                // first shows the shorter report stored before, which is not what is measured.
                page->show();
                pump(50);
                watch.emplace();
                QTest::mouseClick(page->generateButton(), Qt::LeftButton);
            } else {
                // Here the opening itself is measured, since showing the page is what lays out the
                // stored text.
                watch.emplace();
                page->show();
            }
            ASSERT_TRUE(waitUntil([&] { return page->reportView() && page->reportView()->isLaidOut(); }, 120000));
            // A new width is a new layout, off the loop as well.
            page->resize(900, 800);
            // (The view may be between two renders, when none is shown.)
            ASSERT_TRUE(waitUntil([&] { return page->reportView() && page->reportView()->isLaidOut(); }, 120000));
            page->repaint();
            // Laid out on the loop, a 500 kB report held it far longer; the bound leaves room for a
            // loaded machine's scheduling (the benchmark measures the holds themselves).
            EXPECT_LT(watch->longestGapMs(), std::max<qint64>(50, test::kFrameMs));
            ASSERT_TRUE(page->reportView());
            // This size's report, whole: not the shorter one stored before it, nor a part.
            EXPECT_TRUE(page->reportView()->plainText().contains(QStringLiteral("report %1 slipped").arg(lastWeek)));
            // Deleted now and not with the window, so the next round finds no older page still
            // working on a layout during its measurement.
            delete page;
            pump(20);
        }
    }
}

// Twelve months of long reports: each one kept, the syncs' data changes that read the store
// again, and the month pages opened one after another.
TEST_F(LongTextNeverHolds, TwelveLongReportsAreKeptReadAgainAndShownMonthAfterMonth) {
    FakeSyncService sync;
    AiReportsCubit store(users, &sync);
    // The store is a local here. The window is declared after it and so goes first, taking along
    // the pages that point to the store.
    deps.reports = &store;
    const QString report = QString::fromStdString(markupReport(std::size_t(500) << 10));
    KitWindow w;
    std::optional<LoopWatch> watch;
    watch.emplace();
    for (int month = 0; month < 12; ++month) {
        store.addGeneratedReport(month, report + QStringLiteral("\n\nMonth %1").arg(month));
        // Comes right after the report was added, when it may not be written yet. Reading the
        // store again must not put the older stored value over it, or the month would be missing
        // from the twelve checked at the end.
        sync.publish(DataChangedEvent{{}, {}, {}, {}, {}});
        pump(5);
    }
    // Written once every report is in: twelve of about half a megabyte each.
    ASSERT_TRUE(waitUntil([&] { return users.reports && users.reports->size() > 12 * report.size(); }, 60000));
    for (int i = 0; i < 3; ++i) {
        sync.publish(DataChangedEvent{{}, {}, {}, {}, {}});
        pump(20);
    }
    for (const int month : {3, 4}) {
        SCOPED_TRACE(month);
        auto *page =
                new ai_assistant::AIReportPage(month, deps, std::make_unique<AiAssistantCubit>(service, users), w.page);
        page->resize(700, 800);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->reportView() && page->reportView()->isLaidOut(); }, 120000));
        page->repaint();
        EXPECT_TRUE(page->reportView()->plainText().endsWith(QStringLiteral("Month %1").arg(month)));
        delete page;
        pump(20);
    }
    // Parsed and encoded on the loop, the store held it for as long as its value is long.
    EXPECT_LT(watch->longestGapMs(), std::max<qint64>(50, test::kFrameMs));
    // Every month was written, and reads back in a new store (as at the first opening of the AI
    // section after a start): the six megabytes are read on a worker while the loop turns.
    watch.emplace();
    AiReportsCubit again(users, nullptr);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AiReportsLoaded>(again.state()); }, 60000));
    EXPECT_LT(watch->longestGapMs(), std::max<qint64>(50, test::kFrameMs));
    watch.reset();
    // A reference into the cubit's state, good for as long as the state is not replaced. No events
    // are run from here to the end.
    const auto &loaded = std::get<AiReportsLoaded>(again.state());
    ASSERT_EQ(loaded.generatedReports.size(), 12);
    for (int month = 0; month < 12; ++month)
        EXPECT_TRUE(loaded.generatedReports.value(month).endsWith(QStringLiteral("Month %1").arg(month)));
}

TEST_F(LongTextNeverHolds, AReportLoadsNoPictureOfThisComputer) {
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("secret.png"));
    // A real picture that can be read, so if it is missing from the document, that is not for lack
    // of a file.
    QImage(40, 40, QImage::Format_RGB32).save(picture);
    const QUrl url = QUrl::fromLocalFile(picture);
    // The same file named in two ways, as a file URL and as a bare path without a scheme; a check
    // of the scheme alone might miss the second.
    integrations.setReport(6, "See ![a](" + url.toString().toStdString() + ") and ![b](" + picture.toStdString() + ")");
    KitWindow w;
    auto *page = new ai_assistant::AIReportPage(6, deps, std::make_unique<AiAssistantCubit>(service, users), w.page);
    page->resize(700, 800);
    page->show();
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->reportView() && page->reportView()->isLaidOut(); }, 20000));
    // Paints the page once, so a picture fetched as late as painting would be there for the checks
    // below.
    page->grab();
    QTextDocument *doc = page->reportView()->document();
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, url).isValid());
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl(picture)).isValid());
}

} // namespace statistics_screens_test
