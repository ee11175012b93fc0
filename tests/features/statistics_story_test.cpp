// A user's week in the statistics: tasks completed day by day on the fake clock, then Statistics
// from the profile menu shows the counts, the charts and the heat map; and the AI assistant of the
// settings, against the loopback server, generates a month's report that the user reads.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/tasks/task_db_fixture.h"
#include "data/services/tasks_service/tasks_service.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "domain/cubit/statistics/statistic_cubit.h"
#include "screens/ai_assistant/ai_assistant_screens.h"
#include "screens/home/home_root_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/statistics/statistic_screen.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QTextBrowser>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace statistics_story_test {
namespace {

class StatisticsStory : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLanguage(QStringLiteral("en"));
        Clock::setInstance(&clock);
    }
    void TearDown() override {
        world.closeWindow();
        Clock::setInstance(nullptr);
    }
    HomeRootScreen *home() const { return world.window ? world.window->findChild<HomeRootScreen *>() : nullptr; }
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        pump(10);
    }
    void openProfileRow(const char *name) {
        click(home()->sidebar()->profileButton());
        QWidget *menu = home()->sidebar()->profileButton()->menu();
        ASSERT_NE(menu, nullptr);
        click(menu->findChild<QWidget *>(QString::fromLatin1(name)));
    }
    FakeClock clock;
    WalkerWorld world;
};

TEST_F(StatisticsStory, AWeekOfCompletedTasksShowsInTheStatisticsAndTheAiReportReadsAMonth) {
    const QDate monday(2026, 3, 2);
    clock.set(QDateTime(monday, QTime(8, 30)));
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    const QString me = world.user->readUserLogin().value_or(QString());
    // Ten tasks written on Monday morning; one of them is given to a colleague.
    sqlite::Connection &d = world.db.database();
    for (int i = 0; i < 10; ++i) {
        const QByteArray uid = QByteArray("WEEK-") + QByteArray::number(i);
        TaskRow row{.uid = uid.constData(), .name = "week task", .customer = me, .performer = me};
        if (i == 9) row.performer = QStringLiteral("colleague@example.com");
        const DbRow task = taskOf(row).toMap();
        d.execute(sql::insertSql(QStringLiteral("Tasks"), task), sql::rowParams(task));
        d.execute(QStringLiteral("UPDATE Tasks SET createdTime = '02.03.2026 08:30:00' WHERE uid = ?"),
                  {QString::fromLatin1(uid)});
    }
    // One task a day at 10:15, Monday to Sunday; the colleague finishes the given one on Sunday.
    auto tasks = locator().get<TasksService>();
    for (int day = 0; day < 7; ++day) {
        clock.set(QDateTime(monday.addDays(day), QTime(10, 15)));
        const QString uid = QStringLiteral("WEEK-%1").arg(day);
        ASSERT_TRUE(test::waitFor(tasks->updateTaskStatusInDatabase(1, clock.now(), false, 1, uid, me, true)));
    }
    ASSERT_TRUE(test::waitFor(
            tasks->updateTaskStatusInDatabase(1, clock.now(), false, 1, QStringLiteral("WEEK-9"), me, true)));

    world.openHome(HomeRootScreen::today);
    openProfileRow("ProfileMenu_statistics");
    statistics::StatisticScreen *screen = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] {
                screen = world.window->findChild<statistics::StatisticScreen *>();
                return screen && screen->isVisible() && screen->cubit() && !screen->cubit()->state().isLoading;
            },
            5000));
    pump(30);
    using statistics::StatisticCouterType;
    EXPECT_EQ(screen->card(StatisticCouterType::completed)->countText(), QStringLiteral("7"));
    EXPECT_EQ(screen->card(StatisticCouterType::completedAssignedByMe)->countText(), QStringLiteral("1"));
    EXPECT_EQ(screen->card(StatisticCouterType::completedAssignedToMe)->countText(), QStringLiteral("0"));
    EXPECT_EQ(screen->card(StatisticCouterType::created)->countText(), QStringLiteral("10"));
    EXPECT_EQ(screen->completionChart()->summaryText(), QStringLiteral("Today: 2 tasks|Week: 8 tasks"));
    EXPECT_FALSE(screen->creationChart()->showsNoData());
    // The heat map: a column per hour of the account's working day (scrolling past 12); today's
    // 10 o'clock is the hottest, Monday's the next.
    statistics::HeatmapBody *heat = screen->heatmap();
    ASSERT_FALSE(heat->showsNoData());
    const QStringList hours = heat->viewData().columnLabels;
    EXPECT_EQ(heat->geometryNow().scrolls, hours.size() > 12);
    EXPECT_EQ(heat->viewData().rowLabels.first(), QStringLiteral("Sun"));
    int ten = -1;
    for (int i = 0; i < hours.size(); ++i)
        if (hours[i].startsWith(QStringLiteral("10"))) ten = i;
    ASSERT_GE(ten, 0) << hours.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(heat->grid()->cellRole(0, ten), AppColorRole::heatmapHighActivity);
    EXPECT_EQ(heat->grid()->cellRole(1, ten), AppColorRole::heatmapMediumActivity);
    // The month: the old figures stay while the new ones load, then 30 days with week rows.
    screen->monthTab()->click();
    ASSERT_TRUE(waitUntil([&] {
        return screen->cubit()->state().selectedPeriod == StatisticPeriod::month && !screen->cubit()->state().isLoading;
    }));
    pump(20);
    EXPECT_EQ(screen->completionChart()->canvas()->bottomLabels().size(), 30);
    EXPECT_TRUE(heat->viewData().rowLabels.first().startsWith(QStringLiteral("Wk.")));
    world.window->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !world.window->findChild<statistics::StatisticScreen *>(); }, 3000));

    // The AI assistant: consent once, then March generated on the server and read on the page.
    world.server.integrations().setReport(2, "# March\n\nYou completed **8 tasks** this week.");
    openProfileRow("ProfileMenu_settings");
    settings::DesktopSettingsContent *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = world.window->findChild<settings::DesktopSettingsContent *>()); }));
    click(dialog->entry(settings::settings_routes::aiAssistant));
    ai_assistant::AIAssistantScreen *list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (list = world.window->findChild<ai_assistant::AIAssistantScreen *>()) && list->months().size() == 12;
    }));
    click(list->months()[9]);
    ai_assistant::ConsentDataProcessingDialog *consent = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] { return (consent = world.window->findChild<ai_assistant::ConsentDataProcessingDialog *>()); }));
    click(consent->personalItem());
    click(consent->impersonalItem());
    click(consent->continueButton());
    ai_assistant::AIReportPage *page = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] { return (page = world.window->findChild<ai_assistant::AIReportPage *>()) && page->isVisible(); }));
    EXPECT_EQ(page->title(), QStringLiteral("AI Assistant: March"));
    click(page->generateButton());
    ASSERT_TRUE(waitUntil([&] { return page->reportView() && page->reportView()->isLaidOut(); }, 10000));
    EXPECT_TRUE(page->reportView()->plainText().contains(QStringLiteral("You completed 8 tasks this week.")));
    EXPECT_EQ(page->generateLabel(), QStringLiteral("Recreate"));
    EXPECT_EQ(world.server.integrations().reportRequests(), 1);
}

} // namespace
} // namespace statistics_story_test
} // namespace vel::test::walker
