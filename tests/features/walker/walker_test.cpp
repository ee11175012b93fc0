// The walker over the start pages, the home shell, Today and Tasks: every visible, enabled
// control is clicked from a fresh state, and a control whose click shows no effect fails with
// its path. A screen is added to a walk with one entry in the lists below; a control without an
// effect to see is exempted in kExemptions, with the reason.

#include "features/walker/walker_world.h"

#include "screens/home/home_root_screen.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vel::test::walker {
namespace walker_test {
namespace {

// Controls a click on which shows nothing, by design, with the reason.
const std::vector<Exemption> kExemptions = {
        {QStringLiteral("*"), QStringLiteral("OnboardingVkTile"),
         QStringLiteral("no VK sign-in exists in this system: the tile does nothing")},
        {QStringLiteral("*"), QStringLiteral("ProfileMenu_logout"),
         QStringLiteral("signing out ends the walk's session; the start-to-home story covers it")},
};

void expectNoDeadControls(Walker &w, const Screen &s) {
    const std::vector<Finding> findings = w.walk(s);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
}

TEST(Walker, EveryControlOfTheStartPagesHasAnEffect) {
    WalkerWorld world;
    Walker w(kExemptions, world.probes());
    const std::vector<std::pair<QString, std::pair<QString, QVariant>>> pages = {
            {QStringLiteral("onboarding"), {routes::onboarding, {}}},
            {QStringLiteral("e-mail"), {routes::email, {}}},
            {QStringLiteral("sign-in"), {routes::signIn, WalkerWorld::login}},
            {QStringLiteral("sign-up"), {routes::signUp, QStringLiteral("new@example.com")}},
    };
    for (const auto &[name, page] : pages) {
        Screen s;
        s.name = name;
        s.open = [&world, route = page.first, args = page.second] { return world.openStart(route, args); };
        s.close = [&world] { world.closeWindow(); };
        expectNoDeadControls(w, s);
    }
    EXPECT_GT(w.clicked().size(), 8) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

TEST(Walker, EveryControlOfTheHomeShellTodayAndTasksHasAnEffect) {
    WalkerWorld world;
    ASSERT_TRUE(world.signIn());
    Walker w(kExemptions, world.probes());
    const std::vector<std::pair<QString, int>> tabs = {
            {QStringLiteral("Today"), HomeRootScreen::today},
            {QStringLiteral("Tasks"), HomeRootScreen::tasks},
    };
    for (const auto &[name, tab] : tabs) {
        Screen s;
        s.name = name;
        s.open = [&world, tab = tab] { return world.openHome(tab); };
        s.close = [&world] { world.closeWindow(); };
        expectNoDeadControls(w, s);
    }
    EXPECT_GT(w.clicked().size(), 15) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace walker_test
} // namespace vel::test::walker
