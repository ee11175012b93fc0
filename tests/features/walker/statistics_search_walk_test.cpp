// The walker over the statistics dialog, the settings pages of the integrations, the AI report
// and the tiles, the search dialog and "Labels and colors", each opened where the user meets it,
// on the signed-in walker account of the fake sync server.

#include "features/walker/walker_world.h"

#include "desktop_ui/search/desktop_search_dialog.h"
#include "screens/home/home_root_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/statistics/statistic_screen.h"
#include "screens/tasks/tags_and_colors_screen.h"
#include "screens/widgets/kit/navigator.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace statistics_search_walk_test {

// Controls a click on which shows nothing, by design, with the reason.
const std::vector<Exemption> kExemptions = {
        {QStringLiteral("*"), QStringLiteral("StatisticWeekTab"),
         QStringLiteral("the statistics open on the week: a tap on the period shown changes nothing")},
        {QStringLiteral("/ai_assistant_screen"), QStringLiteral("SettingsEntry/ai_assistant_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("/import_and_integrations_screen"),
         QStringLiteral("SettingsEntry/import_and_integrations_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("/subscribe_social_screen"), QStringLiteral("SettingsEntry/subscribe_social_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("*"), QStringLiteral("SettingsEntryLogout"),
         QStringLiteral("signing out ends the walk's session; the start-to-home story covers it")},
        {QStringLiteral("Labels and colors"), QStringLiteral("section_tagsAndColors"),
         QStringLiteral("the column's Labels and colors on its own page: the page already shown")},
        {QStringLiteral("*"), QStringLiteral("CalendarViewRow0"),
         QStringLiteral("the day view is the view the Calendar tab opens on: choosing it again changes nothing")},
        {QStringLiteral("*"), QStringLiteral("DesktopEmployeeDepartmentItem:AllEmployeesItem"),
         QStringLiteral("the employees page opens on All employees: a tap shows the list already shown")},
        {QStringLiteral("Search"), QStringLiteral("SearchTab_tasks"),
         QStringLiteral("the first kind with matches is the one shown: a tap shows it again")},
};

void expectNoDeadControls(Walker &w, const Screen &s) {
    const std::vector<Finding> findings = w.walk(s);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
}

// The statistics dialog and the settings pages of the integrations, the AI report and the tiles,
// each opened where the user meets it.
TEST(StatisticsSearchWalk, EveryControlOfTheStatisticsAndTheIntegrationPagesHasAnEffect) {
    WalkerWorld world;
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    Walker w(kExemptions, world.probes());
    Screen stats;
    stats.name = QStringLiteral("Statistics");
    stats.open = [&world] {
        QWidget *window = world.openHome(HomeRootScreen::today);
        statistics::openStatisticsDialog(window->findChild<HomeRootScreen *>());
        (void)waitUntil([window] { return window->findChild<statistics::StatisticScreen *>() != nullptr; }, 3000);
        pump(50);
        return window;
    };
    stats.close = [&world] { world.closeWindow(); };
    stats.depth = 1; // the dialog's own controls (closing it leads back to the Today page)
    expectNoDeadControls(w, stats);
    namespace r = settings::settings_routes;
    // A section of the settings dialog, and a page pushed from it.
    auto page = [&world](QString section, QString pushed) {
        return [&world, section, pushed] {
            QWidget *window = world.openHome(HomeRootScreen::today);
            settings::SettingsEnvironment env;
            env.scope = &world.scope;
            auto shown = settings::showDesktopSettingsDialog(window->findChild<HomeRootScreen *>(), env);
            Q_UNUSED(shown);
            settings::DesktopSettingsContent *content = nullptr;
            (void)waitUntil([&] { return (content = window->findChild<settings::DesktopSettingsContent *>()); }, 3000);
            if (content) {
                content->select(section);
                if (!pushed.isEmpty()) content->nested()->pushNamed(pushed);
            }
            pump(80);
            return window;
        };
    };
    const std::vector<std::pair<QString, QString>> pages = {
            {r::aiAssistant, QString()},
            {r::integrations, QString()},
            {r::integrations, QStringLiteral("/task_by_email_screen")},
            {r::integrations, QStringLiteral("/email_report_screen")},
            {r::integrations, QStringLiteral("/telegram_bot_screen")},
            {r::integrations, QStringLiteral("/max_bot_screen")},
            {r::social, QString()},
            {r::account, r::widgets},
    };
    for (const auto &[section, pushed] : pages) {
        Screen s;
        s.name = pushed.isEmpty() ? section : pushed;
        s.open = page(section, pushed);
        s.close = [&world] { world.closeWindow(); };
        s.depth = 1;
        expectNoDeadControls(w, s);
    }
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    for (const char *control : {"StatisticMonthTab", "StatisticCloseButton", "AiMonth11",
                                "IntegrationRow_integ_telegram", "SocialRow_social_youtube", "WidgetCreateRow1"})
        EXPECT_TRUE(clicked.contains(QString::fromLatin1(control))) << control << " was not walked";
}

// The search dialog with a word of the seeded data typed, and "Labels and colors" of the Tasks
// tab with its add menu and the rows' menus.
TEST(StatisticsSearchWalk, EveryControlOfTheSearchAndOfLabelsAndColorsHasAnEffect) {
    WalkerWorld world;
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    Walker w(kExemptions, world.probes());
    Screen search;
    search.name = QStringLiteral("Search");
    search.open = [&world] {
        QWidget *window = world.openHome(HomeRootScreen::today);
        auto *home = window->findChild<HomeRootScreen *>();
        home->onDestinationSelected(shell::DesktopSidebarDestination::search);
        search_ui::DesktopSearchDialog *d = nullptr;
        (void)waitUntil([&] { return (d = window->findChild<search_ui::DesktopSearchDialog *>()); }, 3000);
        if (d) {
            QTest::keyClicks(d->field(), QStringLiteral("r")); // the project, tag, colour and task
            (void)waitUntil([d] { return !d->tabs().isEmpty(); }, 3000);
        }
        pump(50);
        return window;
    };
    search.close = [&world] { world.closeWindow(); };
    search.depth = 1;
    expectNoDeadControls(w, search);
    Screen tags;
    tags.name = QStringLiteral("Labels and colors");
    tags.open = [&world] {
        QWidget *window = world.openHome(HomeRootScreen::tasks);
        auto *home = window->findChild<HomeRootScreen *>();
        home->tabNavigator(HomeRootScreen::tasks)->pushNamed(QStringLiteral("/tags_and_colors"));
        (void)waitUntil([window] { return window->findChild<TagsAndColorsScreen *>() != nullptr; }, 3000);
        pump(80);
        return window;
    };
    tags.close = [&world] { world.closeWindow(); };
    tags.depth = 1;
    expectNoDeadControls(w, tags);
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    for (const char *control : {"SearchCompletedFilter", "SearchClose", "TagsAndColorsAdd"})
        EXPECT_TRUE(clicked.contains(QString::fromLatin1(control))) << control << " was not walked";
}

} // namespace statistics_search_walk_test
} // namespace vel::test::walker
