// The waiting views: the dots ring's geometry, the loading text's cycle on the fake timers,
// and the shimmer's colours.
#include "screens/support/kit_window.h"
#include "screens/widgets/custom/loaders.h"
#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

TEST(RotatingDotsLoader, SixDotsOnARingOf17) {
    // The first dot sits 17 right of the centre at the start of each turn.
    EXPECT_EQ(RotatingDotsLoader::dotCentre(0, 42, 8, 0), QPointF(17, 0));
    EXPECT_EQ(RotatingDotsLoader::dotCentre(0, 42, 8, 360).toPoint(), QPoint(17, 0));
    const QPointF third = RotatingDotsLoader::dotCentre(3, 42, 8, 0);
    EXPECT_NEAR(third.x(), -17, 1e-9);
    EXPECT_NEAR(third.y(), 0, 1e-9);
}

TEST(LoadingText, AlwaysThreeCharactersAfterTheTextThroughFourFormsEveryTwoSeconds) {
    test::ScopedFakeTime time;
    test::KitWindow w;
    auto *t = new LoadingText(QStringLiteral("Loading"), kitFont(14), w.page);
    t->show();
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        seen << t->shownText();
        time.timers.advance(500);
    }
    EXPECT_EQ(seen, (QStringList{"Loading   ", "Loading.  ", "Loading.. ", "Loading...", "Loading   "}));
    delete t; // its timer goes with it
    time.timers.advance(5000);
}

TEST(ShimmerSkeleton, ColoursFromTheSettingsElseThePalette) {
    ShimmerSkeleton given(100, 20, QColor(Qt::red), QColor(Qt::blue));
    EXPECT_EQ(given.baseColor(), QColor(Qt::red));
    EXPECT_EQ(given.shineColor(), QColor(Qt::blue));
    ShimmerSkeleton themed(100, 20);
    EXPECT_EQ(themed.baseColor(), role(AppColorRole::skeletonBackground));
    EXPECT_EQ(themed.shineColor(), role(AppColorRole::skeletonHighlight));
    EXPECT_EQ(themed.size(), QSize(100, 20));
}

TEST(ShimmerSkeleton, DarkPlaceholdersStandOutFromThePageAndTheSurface) {
    ThemeManager::instance().setSystemDarkProvider([] { return true; });
    ASSERT_TRUE(isDark());
    ShimmerSkeleton themed(100, 20);
    const QColor page = role(AppColorRole::pageBackground), surface = role(AppColorRole::surfaceBackground);
    auto lightness = [](QColor c) { return c.lightnessF(); };
    // Lighter than the surface (and so than the page), the band lighter still.
    EXPECT_GT(lightness(themed.baseColor()), lightness(surface) + 0.03);
    EXPECT_GT(lightness(themed.shineColor()), lightness(themed.baseColor()) + 0.03);
    EXPECT_GT(lightness(surface), lightness(page));
    ShimmerSkeleton given(100, 20, QColor(Qt::red), QColor(Qt::blue)); // given colours still win
    EXPECT_EQ(given.baseColor(), QColor(Qt::red));
    ThemeManager::instance().setSystemDarkProvider({});
}
