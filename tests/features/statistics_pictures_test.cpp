// Pictures of the statistics dialog (week and month, over a week of completed tasks), the AI report
// pages, the consent dialog, the integration pages and the tile settings on a signed-in account
// of the loopback server, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/statistics_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/theme_manager.h"
#include "data/services/tasks/task_db_fixture.h"
#include "data/services/tasks_service/tasks_service.h"
#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"
#include "domain/cubit/statistics/statistic_cubit.h"
#include "screens/ai_assistant/ai_assistant_screens.h"
#include "screens/home/home_root_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/statistics/statistic_screen.h"
#include "support/render.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vel::test::walker {
namespace statistics_pictures_test {
namespace {

// A week of work: tasks completed at different hours on each of the last seven days.
void seedWeek(WalkerWorld &world) {
    // An empty login would give every row an empty customer and performer, so this runs after
    // signIn, as picture does.
    const QString me = world.user->readUserLogin().value_or(QString());
    sqlite::Connection &d = world.db.database();
    const QDate today = QDate::currentDate();
    // Remainders of i spread the 24 rows without random data, so each run draws the same amounts.
    // Every fifth row (0, 5, 10, 15, 20) goes to the colleague, which leaves 19 performed by the
    // user.
    for (int i = 0; i < 24; ++i) {
        // The byte array is a named local because the row is given its constData(), which must
        // stay valid while the row is turned into a map.
        const QByteArray uid = QByteArray("PIC-") + QByteArray::number(i);
        TaskRow row{.uid = uid.constData(), .name = "done", .status = 1, .customer = me, .performer = me};
        if (i % 5 == 0) row.performer = QStringLiteral("colleague@example.com");
        const DbRow task = taskOf(row).toMap();
        d.execute(sql::insertSql(QStringLiteral("Tasks"), task), sql::rowParams(task));
        // The offset is i % 7 days back, plus a week more for multiples of three: i = 7 gives
        // today, i = 1 yesterday, i = 6 gives 13 days ago. The older rows fall outside the last
        // seven days.
        const QDate day = today.addDays(-(i % 7) - (i % 3 == 0 ? 7 : 0));
        // The hour is 9 for even i and 14 for odd i, zero-padded to two digits: i = 2 gives
        // 09:20:00 and i = 3 gives 14:20:00.
        const QString when = day.toString(QStringLiteral("dd.MM.yyyy")) +
                QStringLiteral(" %1:20:00").arg(9 + (i * 5) % 10, 2, 10, QLatin1Char('0'));
        // The times are written after the insert, as text in the dd.MM.yyyy form, with creation
        // and completion at the same moment.
        d.execute(QStringLiteral("UPDATE Tasks SET completeTime = ?, createdTime = ? WHERE uid = ?"),
                  {when, when, QString::fromLatin1(uid)});
    }
}

using Show = std::function<void(WalkerWorld &, HomeRootScreen &)>;

// Each name yields four images, one per pair of theme and language, and each starts from a new
// world so that nothing opened for one leaks into the next. The function returns void because the
// ASSERT macros need it.
void picture(const QString &name, const Show &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the world is built, so its widgets start in the right look. The lambda
            // copies dark, since the provider is still installed after this round of the loop
            // ends.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            WalkerWorld world;
            ScopedLanguage language(lang);
            ASSERT_TRUE(world.signIn());
            world.seedTasks();
            // The week goes in before Home opens, so the screens find the rows already stored.
            seedWeek(world);
            world.openHome(HomeRootScreen::today);
            pump(100);
            // The cast gives null if the top page is not Home, and the check below stops before
            // show would receive a bad reference.
            auto *home = qobject_cast<HomeRootScreen *>(world.window->navigator->top()->widget());
            ASSERT_NE(home, nullptr);
            show(world, *home);
            // Some callbacks return right after a click or a push, so the new page gets time to
            // settle before it is drawn.
            pump(400);
            // A new QImage holds undefined pixels, hence the fill before rendering.
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            world.window->render(&image);
            const QString path =
                    QStringLiteral("%1/statistics_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            world.closeWindow();
        }
    // The last round leaves a provider that answers dark; it is dropped here so later tests don't
    // inherit it.
    ThemeManager::instance().setSystemDarkProvider({});
}

// Returns once the data has loaded or after five seconds. The result is null if no screen
// appeared, so callers that use it check it first.
statistics::StatisticScreen *openStatistics(WalkerWorld &world, HomeRootScreen &home) {
    statistics::openStatisticsDialog(&home);
    statistics::StatisticScreen *s = nullptr;
    (void)waitUntil(
            [&] {
                s = world.window->findChild<statistics::StatisticScreen *>();
                return s && s->cubit() && !s->cubit()->state().isLoading;
            },
            5000);
    return s;
}

// Null means that the dialog did not appear in time. The pump after select matters: callers look
// for the section's page at once, without a wait of their own.
settings::DesktopSettingsContent *openSettings(WalkerWorld &world, HomeRootScreen &home, const QString &section) {
    home.openSettingsDialog();
    settings::DesktopSettingsContent *c = nullptr;
    (void)waitUntil([&] { return (c = world.window->findChild<settings::DesktopSettingsContent *>()); });
    pump(50);
    if (c) c->select(section);
    pump(50);
    return c;
}

TEST(ScreensStatistics, Dialog) {
    picture(QStringLiteral("week"), [](WalkerWorld &world, HomeRootScreen &home) { openStatistics(world, home); });
    picture(QStringLiteral("month"), [](WalkerWorld &world, HomeRootScreen &home) {
        if (auto *s = openStatistics(world, home)) {
            s->monthTab()->click();
            (void)waitUntil([s] { return !s->cubit()->state().isLoading; });
        }
    });
}

TEST(ScreensStatistics, AiReport) {
    namespace r = settings::settings_routes;
    picture(QStringLiteral("ai_list"), [](WalkerWorld &world, HomeRootScreen &home) {
        // Added before the settings open, so the list has a finished report to show. Months count
        // from zero here: 1 goes with February, and 2 with March below.
        locator().get<AiReportsCubit>()->addGeneratedReport(1, QStringLiteral("# February"));
        openSettings(world, home, r::aiAssistant);
    });
    picture(QStringLiteral("ai_consent"), [](WalkerWorld &world, HomeRootScreen &home) {
        openSettings(world, home, r::aiAssistant);
        // Consent has not been given in this world, so tapping the month is what brings up the
        // dialog.
        if (auto *list = world.window->findChild<ai_assistant::AIAssistantScreen *>()) list->tapMonth(2);
    });
    picture(QStringLiteral("ai_report"), [](WalkerWorld &world, HomeRootScreen &home) {
        // The server must hold the text before the generate button is pressed. The 24 completed
        // tasks match the number of rows in seedWeek.
        world.server.integrations().setReport(
                2,
                "# March\n\n**Key metrics**\n\n- Tasks completed: 24\n- Overdue: 3\n\n**Overloads**\n\nWednesday "
                "held twice the usual work.\n\n**Recommendations**\n\nMove routine tasks to the morning.");
        locator().get<AiReportsCubit>()->acceptAiConsentData();
        openSettings(world, home, r::aiAssistant);
        if (auto *list = world.window->findChild<ai_assistant::AIAssistantScreen *>()) list->openMonth(2);
        ai_assistant::AIReportPage *page = nullptr;
        (void)waitUntil([&] { return (page = world.window->findChild<ai_assistant::AIReportPage *>()); });
        // The click starts a request to the loopback server, so the wait that follows is longer
        // than the default and ends when the page shows some text.
        if (page && page->generateButton()) page->generateButton()->click();
        (void)waitUntil([&] { return page && !page->shownReport().isEmpty(); }, 8000);
    });
}

TEST(ScreensStatistics, Integrations) {
    namespace r = settings::settings_routes;
    // An empty route means the integrations section itself; the others are pushed on the dialog's
    // nested navigator, over that section.
    const std::pair<const char *, QString> pages[] = {
            {"integrations", QString()},
            {"telegram", QStringLiteral("/telegram_bot_screen")},
            {"max", QStringLiteral("/max_bot_screen")},
            {"task_by_email", QStringLiteral("/task_by_email_screen")},
            {"email_report", QStringLiteral("/email_report_screen")},
    };
    for (const auto &[name, pushed] : pages)
        picture(QString::fromLatin1(name), [pushed](WalkerWorld &world, HomeRootScreen &home) {
            if (auto *c = openSettings(world, home, r::integrations); c && !pushed.isEmpty())
                c->nested()->pushNamed(pushed);
        });
    picture(QStringLiteral("social"),
            [](WalkerWorld &world, HomeRootScreen &home) { openSettings(world, home, r::social); });
    picture(QStringLiteral("widgets"), [](WalkerWorld &world, HomeRootScreen &home) {
        if (auto *c = openSettings(world, home, r::account)) c->nested()->pushNamed(r::widgets);
    });
}

} // namespace
} // namespace statistics_pictures_test
} // namespace vel::test::walker
