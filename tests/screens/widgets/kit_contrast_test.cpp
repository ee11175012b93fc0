// No kit control is unreadable: in the light and the dark theme each control's text stands out
// from its fill (or, for the controls without a fill, from the page) by at least 3:1.
#include "core/theme/theme_manager.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/kit/kit_style.h"

#include <gtest/gtest.h>

namespace vel::test {
namespace kit_contrast_test {
namespace {

struct ThemeScope {
    explicit ThemeScope(bool dark) {
        ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
    }
    ~ThemeScope() { ThemeManager::instance().setSystemDarkProvider({}); }
};

TEST(KitContrast, TheContrastOfTwoColours) {
    EXPECT_NEAR(kit::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(kit::contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_GT(kit::contrastRatio(QColor(0x4A, 0x4B, 0x56), Qt::white), 3.0);
    // A see-through text counts as laid over its fill.
    EXPECT_LT(kit::contrastRatio(QColor(0, 0, 0, 10), Qt::white), 1.2);
    // A readable pair stays as it is; an unreadable one becomes the accent pair.
    const kit::ColorPair kept = kit::readablePair(Qt::black, Qt::white);
    EXPECT_EQ(kept.foreground, QColor(Qt::black));
    const kit::ColorPair swapped = kit::readablePair(Qt::white, Qt::white);
    EXPECT_NE(swapped.background, QColor(Qt::white));
    EXPECT_GE(kit::contrastRatio(swapped.foreground, swapped.background), 3.0);
}

TEST(KitContrast, EveryKitControlIsReadableInBothThemes) {
    for (const bool dark : {false, true}) {
        ThemeScope theme(dark);
        KitWindow w;
        const char *look = dark ? "dark" : "light";
        kit::BaseAppButton filled(QStringLiteral("Save"), kit::BaseAppButton::Options{[] {}}, w.page);
        EXPECT_GE(kit::contrastRatio(filled.foregroundColor(), filled.backgroundColor()), 3.0)
                << "filled button, " << look;
        // The inline button at rest (hovered and pressed it takes the accent text, the accent's
        // own pair).
        auto *inlineButton = kit::BaseInlineButton::text(QStringLiteral("More"), [] {}, {}, w.page);
        EXPECT_GE(kit::contrastRatio(inlineButton->foreground(), kit::pageColor()), 3.0) << "inline button, " << look;
        const AppPalette &pal = kit::palette();
        EXPECT_GE(kit::contrastRatio(pal.outlinedButtonForeground(), pal.outlinedButtonBackground()), 3.0)
                << "outlined button, " << look;
        EXPECT_GE(kit::contrastRatio(kit::textColor(), kit::pageColor()), 3.0) << "page text, " << look;
    }
}

} // namespace
} // namespace kit_contrast_test
} // namespace vel::test
