/*
 * Pins the exact colours, sizes and error types of the theme layer, from the default colour of a
 * role up to the Qt palette and style sheet. Role defaults feed the light and dark fallback
 * palettes, the named looks put their own entries on top, and ThemeManager picks a theme from the
 * stored setting and the system's darkness. Most tests work on shared constant themes and need no
 * setup. The ThemeManager tests change one process-wide instance, so their fixture installs a
 * store and a system provider before each test and replaces both afterwards. Hex conversion,
 * picture averages and avatar colours are checked on their own.
 */
#include "core/errors/errors.h"
#include "core/extensions/color_to_hex.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_typography.h"
#include "core/theme/avatar_color.h"
#include "core/theme/colored_theme.h"
#include "core/theme/qt_theme.h"
#include "core/theme/resources/color_resource.h"
#include "core/theme/resources/theme_resource.h"
#include "core/theme/theme_manager.h"
#include "support/wait.h"

#include <QBuffer>
#include <QPainter>
#include <QImage>
#include <gtest/gtest.h>

using namespace vel;

namespace {
// Literals are written 0xAARRGGBB. QColor's constructor from QRgb ignores the alpha byte, so
// fromRgba is needed to keep a value such as 0x1ADCDCE2 translucent.
QColor argb(QRgb v) { return QColor::fromRgba(v); }
// Returns a reference that the tests hold across further lookups, so the palette behind it has to
// live longer than the call.
const AppPalette &paletteOf(ThemeModeSetting s) { return AppPalette::of(ThemeResource::forSetting(s)); }
} // namespace

TEST(ColorRoles, SampleDefaultsFromEveryKindOfRow) {
    struct Case {
        AppColorRole role;
        // nullopt means that the role has no default for that brightness, which is different from
        // a fully transparent default such as 0x00000000.
        std::optional<QRgb> light, dark;
    };
    const Case cases[] = {
            {AppColorRole::calendarWeekendText, 0xFFFF4C00U, 0xFFFF4C00U},
            {AppColorRole::taskBackground, 0xFFFFFFFFU, 0xFF27282DU},
            {AppColorRole::taskSecondaryText, 0x990A0A0CU, 0x99FFFFFFU},
            {AppColorRole::taskDivider, 0x1ADCDCE2U, 0x1A4A4B56U},
            {AppColorRole::glassMenuBackground, 0xB8FFFFFFU, 0xE618191CU},
            {AppColorRole::taskMasterCategoryIconTint, std::nullopt, 0xFFFFFFFFU},
            {AppColorRole::searchInputFill, 0xFFFFFFFFU, std::nullopt},
            {AppColorRole::offlineIndicatorTint, std::nullopt, std::nullopt},
            {AppColorRole::calendarYearShimmerHeader, 0xFFEEEEF1U, std::nullopt},
            {AppColorRole::messageEditorFill, 0x00000000U, 0xFF18191CU},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(appColorRoleName(c.role).toStdString());
        // Both sides are optionals, so a missing default matches only nullopt and never an invalid
        // or black QColor.
        EXPECT_EQ(lightDefault(c.role), c.light ? std::optional<QColor>(argb(*c.light)) : std::nullopt);
        EXPECT_EQ(darkDefault(c.role), c.dark ? std::optional<QColor>(argb(*c.dark)) : std::nullopt);
    }
    // Adding or removing a role changes this count, so the number has to move together with the
    // role list.
    EXPECT_EQ(kAppColorRoleCount, 554);
    // The text form carries the type name in front, while the lookup below takes the bare role
    // name.
    EXPECT_EQ(appColorRoleText(AppColorRole::taskBackground), "AppColorRole.taskBackground");
    EXPECT_EQ(appColorRoleFromName("calendarCellBorder"), AppColorRole::calendarCellBorder);
    EXPECT_FALSE(appColorRoleFromName("nope").has_value());
}

TEST(AppPalette, FallbackNamedColoursAndLookups) {
    const AppPalette &light = AppPalette::lightFallback();
    const AppPalette &dark = AppPalette::darkFallback();
    EXPECT_EQ(light.searchFieldBackground(), argb(0xFFFFFFFFU));
    EXPECT_EQ(dark.searchFieldBackground(), argb(0xFF18191CU));
    EXPECT_EQ(dark.filledButtonBackground(), argb(0xFFFFFFFFU));
    EXPECT_EQ(dark.filledButtonForeground(), argb(0xFFFFFFFFU));
    EXPECT_EQ(light.switchInactiveTrack(), argb(0xFFDCDCE2U));
    EXPECT_EQ(dark.avatarToMeBorder(), argb(0xFFFF002CU));
    EXPECT_FALSE(light.optionalColor(AppColorRole::offlineIndicatorTint));
    EXPECT_FALSE(dark.optionalColor(AppColorRole::offlineIndicatorTint));
    EXPECT_EQ(light.optionalColor(AppColorRole::calendarYearShimmerHeader), argb(0xFFEEEEF1U));
    EXPECT_FALSE(dark.optionalColor(AppColorRole::calendarYearShimmerHeader));
    // color() insists on a value and throws for a role that has none in this brightness;
    // optionalColor() above reports the same gap as empty.
    EXPECT_THROW(dark.color(AppColorRole::calendarYearShimmerHeader), StateError);
    EXPECT_EQ(light.listDividerColor(), light.divider());
    EXPECT_EQ(dark.colorFunction()(AppColorRole::taskBackground), argb(0xFF27282DU));
    EXPECT_EQ(dark.colorByName()("taskStatusReady"), argb(0xFFFF002CU));
    // An unknown name is a bad argument and raises ArgumentError, unlike a known role without a
    // colour, which raises StateError.
    EXPECT_THROW(dark.colorByName()("noSuchRole"), ArgumentError);
    // With a role as argument the divider takes that role's colour; without one it is the
    // palette's general divider, as checked above.
    EXPECT_EQ(light.listDividerColor(AppColorRole::taskDivider), argb(0x1ADCDCE2U));
    // No explicit entry: the base colour at the role's alpha (0x1F of 255).
    const QColor hour = light.timePickerSelectedHour(argb(0xFF123456U));
    // rgb() reports an opaque alpha byte, so the mask leaves just red, green and blue to compare.
    EXPECT_EQ(hour.rgb() & 0xFFFFFF, 0x123456U);
    // One step of an 8-bit alpha is about 0.0039, so a tolerance of 0.001 still catches an alpha
    // that is off by one.
    EXPECT_NEAR(hour.alphaF(), 0x1F / 255.0, 1e-3);
    EXPECT_EQ(ColorResource::black80().rgb() & 0xFFFFFF, 0x1B1B1CU);
    // An alpha rounded to 128 of 255 would be 0.50196 and miss this tolerance, so the opacity has
    // to be kept finer than eight bits.
    EXPECT_NEAR(ColorResource::black50().alphaF(), 0.5, 1e-3);
}

TEST(AppPalette, ExplicitEntriesCopyWithAndThemeLookup) {
    AppPalette::Changes first;
    first.colors[AppColorRole::taskDivider] = argb(0xFF010203U);
    // The second copy below starts from this one, which shows that copyWith merges colour entries:
    // taskDivider survives although the second change does not mention it.
    const AppPalette a = AppPalette::lightFallback().copyWith(first);
    AppPalette::Changes second;
    second.colors[AppColorRole::taskBackground] = argb(0xFF0A0B0CU);
    second.set(AppPalette::Field::divider, argb(0xFF111111U));
    second.set(AppPalette::Field::textFieldError, argb(0xFF222222U)); // never replaced
    const AppPalette b = a.copyWith(second);
    EXPECT_EQ(b.color(AppColorRole::taskDivider), argb(0xFF010203U));
    EXPECT_EQ(b.color(AppColorRole::taskBackground), argb(0xFF0A0B0CU));
    // propertyColor passes over the explicit entry and still gives the light default, while
    // color() on the line above gives the entry.
    EXPECT_EQ(b.propertyColor(AppColorRole::taskBackground), argb(0xFFFFFFFFU));
    EXPECT_EQ(b.divider(), argb(0xFF111111U));
    EXPECT_EQ(b.textFieldError(), argb(0xFFFF002CU));
    EXPECT_EQ(b.brightness(), Brightness::light);

    ThemeData bare;
    // This theme has nothing but a brightness set, so the lookup has to choose the fallback
    // palette by that brightness.
    bare.colorScheme.brightness = Brightness::dark;
    EXPECT_EQ(AppPalette::of(bare), AppPalette::darkFallback());
    EXPECT_EQ(AppPalette::of(ThemeResource::darkTheme()), AppPalette::darkFallback());
}

TEST(AppPalette, LerpBetweenBrightnesses) {
    const AppPalette &light = AppPalette::lightFallback();
    const AppPalette &dark = AppPalette::darkFallback();
    // Colours are blended by t, but brightness cannot be: it stays with the receiver at 0.25 and
    // has changed to the other palette's at 0.5.
    const AppPalette q = light.lerp(&dark, 0.25);
    EXPECT_EQ(q.brightness(), Brightness::light);
    // Both defaults: a quarter of the way.
    const QColor bg = q.colors().at(AppColorRole::taskBackground);
    // 0x27 is 39, so red goes from 1.0 towards 0.153 and reaches about 0.788 after a quarter of
    // the way.
    EXPECT_NEAR(bg.redF(), 1.0 + (0x27 / 255.0 - 1.0) * 0.25, 1e-3);
    // Only the light default: the light one; only dark: absent. Equal defaults: no entry.
    EXPECT_EQ(q.colors().at(AppColorRole::searchInputFill), argb(0xFFFFFFFFU));
    EXPECT_EQ(q.colors().count(AppColorRole::taskMasterCategoryIconTint), 0u);
    EXPECT_EQ(q.colors().count(AppColorRole::backgroundRed), 0u);
    // Named colours are blended like role colours: from 1.0 towards 24/255 gives about 0.774.
    EXPECT_NEAR(q.searchFieldBackground().redF(), 1.0 + (0x18 / 255.0 - 1.0) * 0.25, 1e-3);
    const AppPalette h = light.lerp(&dark, 0.5);
    EXPECT_EQ(h.brightness(), Brightness::dark);
    // From the halfway point a one-sided colour follows the other palette. Dark has no default for
    // this role, so the entry that was there at 0.25 is gone.
    EXPECT_EQ(h.colors().count(AppColorRole::searchInputFill), 0u);
    // Without a second palette the receiver comes back unchanged, whatever t is.
    EXPECT_EQ(light.lerp(nullptr, 0.7), light);

    // An entry in one map without any default on the other side.
    AppPalette::Changes ch;
    ch.colors[AppColorRole::offlineIndicatorTint] = argb(0xFF445566U);
    const AppPalette withTint = light.copyWith(ch);
    // The tint exists in the receiver alone. It is kept whole at 0.4, not faded, and dropped at
    // 0.5, where the side without it takes over.
    EXPECT_EQ(withTint.lerp(&light, 0.4).colors().at(AppColorRole::offlineIndicatorTint), argb(0xFF445566U));
    EXPECT_EQ(withTint.lerp(&light, 0.5).colors().count(AppColorRole::offlineIndicatorTint), 0u);
}

TEST(ThemeResource, PlainThemes) {
    const ThemeData &light = ThemeResource::lightTheme();
    const ThemeData &dark = ThemeResource::darkTheme();
    EXPECT_EQ(light.colorScheme.primary, argb(0xFFEEEEF1U));
    EXPECT_EQ(dark.dialogBackground, argb(0xFF3B3B44U));
    EXPECT_EQ(dark.inputDecoration.fillColor, argb(0x33000000U));
    EXPECT_NEAR(dark.inputDecoration.hintStyle.color->alphaF(), 0.85, 1e-3);
    EXPECT_EQ(light.inputDecoration.focusedRadius, 12);
    EXPECT_EQ(light.primaryColor, argb(0xFFFF4C00U));
    // Addresses are compared, so forSetting must hand out the shared themes and not equal copies.
    // It treats system as light; the real system state is looked at by ThemeManager.
    EXPECT_EQ(&ThemeResource::forSetting(ThemeModeSetting::system), &light);
    EXPECT_EQ(&ThemeResource::forSetting(ThemeModeSetting::light), &light);
    EXPECT_EQ(&ThemeResource::forSetting(ThemeModeSetting::dark), &dark);
    EXPECT_EQ(ThemeResource::forSetting(ThemeModeSetting::sea).name, "sea");
}

TEST(ColoredThemes, RoleAndNamedColoursOfTheLooks) {
    const AppPalette &gray = paletteOf(ThemeModeSetting::gray);
    EXPECT_EQ(gray.color(AppColorRole::taskWorkspaceBackground), argb(0xFFF8F8FAU));
    // The look's own entry is visible through color() alone; propertyColor gives the value beneath
    // it.
    EXPECT_EQ(gray.propertyColor(AppColorRole::taskWorkspaceBackground), argb(0xFFEEEEF1U));
    const QColor grayDivider = gray.color(AppColorRole::taskDivider);
    // Colour and alpha are checked apart because an opacity of 0.1 would be 25.5 of 255 and has no
    // exact 8-bit literal.
    EXPECT_EQ(grayDivider.rgb() & 0xFFFFFF, 0xC4C6CCU);
    EXPECT_NEAR(grayDivider.alphaF(), 0.1, 1e-3);
    const AppPalette &forest = paletteOf(ThemeModeSetting::forest);
    const QColor forestDivider = forest.color(AppColorRole::taskDivider);
    EXPECT_EQ(forestDivider.rgb() & 0xFFFFFF, 0x4C7465U);
    EXPECT_NEAR(forestDivider.alphaF(), 0.2, 1e-3);

    struct Mobile {
        ThemeModeSetting look;
        QRgb expected;
    };
    // One role across all eight coloured looks, so an entry placed in the wrong look's column
    // shows up here.
    const Mobile mobile[] = {
            {ThemeModeSetting::gray, 0xFFD5D6DAU},   {ThemeModeSetting::sea, 0xFFC1DDDAU},
            {ThemeModeSetting::coffee, 0xFFF8F1E9U}, {ThemeModeSetting::purple, 0xFFF7F2FCU},
            {ThemeModeSetting::blue, 0xFFF2F6FDU},   {ThemeModeSetting::orange, 0xFFFCE8DAU},
            {ThemeModeSetting::forest, 0xFF1A2E27U}, {ThemeModeSetting::midnight, 0xFF18283DU},
    };
    for (const Mobile &m : mobile)
        EXPECT_EQ(paletteOf(m.look).color(AppColorRole::mobileAppearanceBackground), argb(m.expected))
                << themeModeName(m.look).toStdString();

    // Literal and conditional rows, named colours, brightness and roles without entries.
    EXPECT_EQ(paletteOf(ThemeModeSetting::midnight).color(AppColorRole::taskSecondaryText), argb(0xCCFFFFFFU));
    // Coffee gives the same value as the light default of this role, while midnight has a lighter
    // text of its own.
    EXPECT_EQ(paletteOf(ThemeModeSetting::coffee).color(AppColorRole::taskSecondaryText), argb(0x990A0A0CU));
    EXPECT_EQ(paletteOf(ThemeModeSetting::orange).color(AppColorRole::boardCreateText), argb(0xFFA93507U));
    EXPECT_EQ(forest.color(AppColorRole::boardCreateText), argb(0xFFF5F8FAU));
    EXPECT_EQ(forest.color(AppColorRole::boardTileBackground), argb(0xFF365C49U));
    EXPECT_EQ(paletteOf(ThemeModeSetting::blue).switchActiveTrack(), argb(0xFF315DA8U));
    EXPECT_EQ(paletteOf(ThemeModeSetting::purple).dialogBackground(), argb(0xFFFEFCFFU));
    EXPECT_EQ(forest.textFieldError(), argb(0xFFFF002CU));
    EXPECT_EQ(forest.brightness(), Brightness::dark);
    EXPECT_EQ(gray.brightness(), Brightness::light);
    // This role has the same default in light and dark, so a look without an entry for it still
    // gives this red.
    EXPECT_EQ(forest.color(AppColorRole::backgroundRed), argb(0xFFFF002CU));
    EXPECT_EQ(forest.color(AppColorRole::taskBackground), argb(0xFF263F35U));
    // Forest counts as dark, and this role has a default for light only, so nothing is found.
    EXPECT_FALSE(forest.optionalColor(AppColorRole::calendarYearShimmerHeader));
    // Forest sets 265 of the 554 roles; the other 289 depend on the defaults for its brightness. A
    // row added for this look changes the number.
    EXPECT_EQ(forest.colors().size(), 265u);

    const ThemeData &sea = ThemeResource::forSetting(ThemeModeSetting::sea);
    EXPECT_EQ(sea.scaffoldBackground, argb(0xFFE6F3EEU));
    EXPECT_EQ(sea.colorScheme.secondaryContainer, argb(0xFF607D72U));
    EXPECT_EQ(sea.selectionBackground, argb(0xFFC1DDDAU));
    EXPECT_EQ(sea.cupertino.primaryColor, argb(0xFF087669U));
    // An unknown look name is refused; the base theme is not returned in its place.
    EXPECT_THROW(buildColoredTheme(ThemeResource::lightTheme(), "pink"), ArgumentError);
}

namespace {
// Keeps both settings in plain fields, so a test can change them behind the manager's back as well
// as through the update calls.
class MemoryThemeStore : public ThemeSettingsStore {
public:
    ThemeModeSetting mode = ThemeModeSetting::system;
    TextSizeSetting size = TextSizeSetting::normal;
    // Checked before the assignment, so a refused save leaves the earlier value in place. The
    // exception is kept in the task and appears when the task is awaited.
    bool fail = false;
    ThemeModeSetting themeMode() const override { return mode; }
    TextSizeSetting textSize() const override { return size; }
    QCoro::Task<void> updateThemeMode(ThemeModeSetting s) override {
        if (fail) throw StateError("store refused");
        mode = s;
        co_return;
    }
    QCoro::Task<void> updateTextSize(TextSizeSetting s) override {
        if (fail) throw StateError("Text size save rejected");
        size = s;
        co_return;
    }
};

// ThemeManager is one instance for the whole process, so what SetUp installs would otherwise leak
// into the tests that run later.
struct ThemeManagerFixture : ::testing::Test {
    std::shared_ptr<MemoryThemeStore> store = std::make_shared<MemoryThemeStore>();
    // Read through the provider at the moment of the call, so a test can switch the system's
    // darkness halfway through.
    bool systemDark = false;
    void SetUp() override {
        ThemeManager::instance().setSettingsStore(store);
        // The lambda holds this, which is why TearDown has to replace it before the fixture object
        // is destroyed.
        ThemeManager::instance().setSystemDarkProvider([this] { return systemDark; });
    }
    void TearDown() override {
        ThemeManager::instance().setSettingsStore(nullptr);
        ThemeManager::instance().setSystemDarkProvider([] { return false; });
    }
};
} // namespace

TEST(ThemeSettings, IdsAndTexts) {
    EXPECT_EQ(themeModeFromId(7), ThemeModeSetting::blue);
    EXPECT_EQ(themeModeFromId(std::nullopt), ThemeModeSetting::system);
    // An id that no mode has falls back to system in the same way as a missing id.
    EXPECT_EQ(themeModeFromId(42), ThemeModeSetting::system);
    EXPECT_EQ(textSizeFromId(QVariant(2)), TextSizeSetting::large);
    // A QVariant holding the string "2" could be converted to a number, but only a real integer is
    // accepted, so the result is normal and not large.
    EXPECT_EQ(textSizeFromId(QVariant(QStringLiteral("2"))), TextSizeSetting::normal);
    EXPECT_EQ(textSizeFromId(QVariant(9)), TextSizeSetting::normal);
    EXPECT_EQ(themeModeText(ThemeModeSetting::midnight), "ThemeModeSetting.midnight");
    EXPECT_EQ(textSizeText(TextSizeSetting::small), "TextSizeSetting.small");
}

TEST_F(ThemeManagerFixture, ResolvesSystemAndDarkLooks) {
    ThemeManager &m = ThemeManager::instance();
    systemDark = true;
    // The store still says system, so the answer comes from the provider.
    EXPECT_EQ(m.resolvedSetting(), ThemeModeSetting::dark);
    EXPECT_EQ(m.themeMode(), Brightness::dark);
    EXPECT_EQ(&m.darkTheme(), &ThemeResource::darkTheme());
    systemDark = false;
    // No update call is needed after the switch: the manager works out the theme on request.
    EXPECT_EQ(&m.theme(), &ThemeResource::lightTheme());
    store->mode = ThemeModeSetting::midnight;
    EXPECT_EQ(m.themeMode(), Brightness::dark);
    // The dark theme follows the chosen dark look, while the light theme below stays the plain
    // one.
    EXPECT_EQ(m.darkTheme().name, "midnight");
    EXPECT_EQ(&m.lightTheme(), &ThemeResource::lightTheme());
    // The theme passed in carries no palette, yet the colour is midnight's. It comes from the
    // manager's current look, so the store has to be set first.
    EXPECT_EQ(AppPalette::appThemeColor(ThemeData{}), argb(0xFFF5F8FAU)); // midnight text
    // An empty provider takes the last one away: a dark system does not outlive it.
    store->mode = ThemeModeSetting::system;
    systemDark = true;
    m.setSystemDarkProvider({});
    // systemDark is still true here, so a provider left in place would make this fail.
    EXPECT_FALSE(m.systemIsDark());
    EXPECT_EQ(m.themeMode(), Brightness::light);
}

TEST_F(ThemeManagerFixture, UpdatesNotifyOnlyAfterTheStoreAccepted) {
    ThemeManager &m = ThemeManager::instance();
    int notified = 0;
    // The listener refers to a local counter, so it has to be removed before the test ends.
    const int id = m.addListener([&] { ++notified; });
    vel::test::waitFor(m.updateThemeMode(ThemeModeSetting::forest));
    EXPECT_EQ(store->mode, ThemeModeSetting::forest);
    EXPECT_EQ(notified, 1);
    store->fail = true;
    // The store's error travels through the manager to the waiting caller, and the counter must
    // not move.
    EXPECT_THROW(vel::test::waitFor(m.updateTextSize(TextSizeSetting::large)), StateError);
    EXPECT_EQ(notified, 1);
    m.removeListener(id);
    store->fail = false;
    store->size = TextSizeSetting::large;
    // The size was written straight into the store, so typography() has to read it at the time of
    // the call and not keep an older copy.
    EXPECT_EQ(m.typography().sizeSetting(), TextSizeSetting::large);
}

TEST(AppTypography, SizesByTextSize) {
    const AppTypography large(TextSizeSetting::large);
    const AppTextStyle body = large.body();
    EXPECT_EQ(*body.fontSize, 20);
    EXPECT_DOUBLE_EQ(*body.height, 1.4);
    AppTextStyle heading;
    heading.fontSize = 24;
    // Headings scale by a factor: large turns 24 into 30, which is 1.25 times, and small turns it
    // into 21, which is 0.875 times.
    EXPECT_DOUBLE_EQ(*large.markdownHeading(heading).fontSize, 30);
    EXPECT_DOUBLE_EQ(*AppTypography(TextSizeSetting::small).markdownHeading(heading).fontSize, 21);
    EXPECT_EQ(*AppTypography().title().fontSize, 20);
    EXPECT_EQ(*AppTypography(TextSizeSetting::small).quickAddHint().fontSize, 16);
    EXPECT_EQ(AppTypography::of(std::nullopt).sizeSetting(), TextSizeSetting::normal);
    // Text sizes are not blended. Even at 0.1 the result already has the target's setting.
    EXPECT_EQ(large.lerp(AppTypography(TextSizeSetting::small), 0.1).sizeSetting(), TextSizeSetting::small);
}

TEST(QtTheme, PaletteAndStyleSheetFollowTheLook) {
    const ThemeData &forest = ThemeResource::forSetting(ThemeModeSetting::forest);
    const QPalette q = toQPalette(forest);
    // The window colour is the value that the forest look has for mobileAppearanceBackground.
    EXPECT_EQ(q.color(QPalette::Window), argb(0xFF1A2E27U));
    EXPECT_EQ(q.color(QPalette::Text), argb(0xFFF5F8FAU));
    EXPECT_EQ(q.color(QPalette::Button), argb(0xFF223C31U));
    const QString css = styleSheet(forest, AppTypography(TextSizeSetting::large));
    // The body size goes to the root's font; the sheet names none, so a widget's own font wins.
    EXPECT_EQ(appFont(forest, AppTypography(TextSizeSetting::large)).pixelSize(), 20);
    EXPECT_FALSE(css.contains("font-size"));
    // cssColor writes the expected text, so the check does not depend on how the sheet spells
    // colours.
    EXPECT_TRUE(css.contains(cssColor(argb(0xFF223C31U)))); // text-field fill = group
}

TEST(HexColor, ParsingAndWriting) {
    // Empty input and a lone "#" are not errors; both give opaque black.
    EXPECT_EQ(HexColor::fromHex(""), argb(0xFF000000U));
    EXPECT_EQ(HexColor::fromHex("#"), argb(0xFF000000U));
    EXPECT_EQ(HexColor::fromHex("#1a2b3c"), argb(0xFF1A2B3CU));
    EXPECT_EQ(HexColor::fromHex("##1A2B3C"), argb(0xFF1A2B3CU));
    // With eight digits the first pair is the alpha; with six the colour is opaque.
    EXPECT_EQ(HexColor::fromHex("801A2B3C").alpha(), 0x80);
    // The message is part of what is checked, so the exception has to be caught by hand. Five
    // digits fit neither accepted length.
    try {
        HexColor::fromHex("#12345");
        FAIL();
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), "Invalid hexadecimal color format");
    }
    // The length is right here, so this case gets past a length check and fails on the digits.
    EXPECT_THROW(HexColor::fromHex("GG1A2B3C"), FormatError);
    EXPECT_EQ(HexColor::fromHexOr("not a colour", argb(0xFF123456U)), argb(0xFF123456U));
    EXPECT_EQ(HexColor::fromHexOr("#00FF00", Qt::black), argb(0xFF00FF00U));
    EXPECT_EQ(HexColor::toHex(argb(0xFF1A2B3CU)), "1A2B3C");
    EXPECT_EQ(HexColor::toHex(argb(0xFF1A2B3CU), true), "#1A2B3C");
    for (int v = 0; v < 256; ++v) {
        // Gives three channels that change differently: v = 100 makes 100, 155 and 188.
        // Single-digit values are covered too, so a lost leading zero would be noticed.
        const QRgb c = qRgb(v, 255 - v, (v * 7) & 0xFF);
        ASSERT_EQ(HexColor::fromHex(HexColor::toHex(QColor(c))).rgb(), c);
    }
    // The result is 2 on a light background and 1 on a dark one; middle gray counts as light.
    EXPECT_EQ(HexColor::getContrastColor(Qt::white), 2);
    EXPECT_EQ(HexColor::getContrastColor(Qt::black), 1);
    EXPECT_EQ(HexColor::getContrastColor(argb(0xFF808080U)), 2);
    EXPECT_NEAR(withAlphaOpacity(Qt::red, 0.25).alphaF(), 0.25, 1e-3);
}

namespace {
// Gives the picture as encoded bytes, which is what the sampler takes. PNG is lossless, so the
// pixel colours arrive exactly as painted.
QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

TEST(HexColor, AverageColourSampling) {
    // Small pictures: every 8th pixel of every 8th row.
    QImage small(8, 8, QImage::Format_RGBA8888);
    small.fill(QColor(10, 20, 30));
    small.setPixelColor(0, 0, QColor(200, 100, 50));
    // An 8 by 8 picture has a single sample, the top left pixel, so the other 63 do not count:
    // 200, 100, 50 is C8, 64, 32.
    EXPECT_EQ(HexColor::getAverageHexColor(png(small)), "#C86432");

    // 16 x 200 gives exactly 50 stepped samples: two from each of the rows 0..192.
    QImage tall(16, 200, QImage::Format_RGBA8888);
    tall.fill(QColor(0, 0, 0));
    // Of the two samples in a row, at x = 0 and x = 8, only the second is red 100. The average is
    // 50, which is 0x32.
    for (int y = 0; y <= 192; y += 8) tall.setPixelColor(8, y, QColor(100, 0, 0));
    tall.setPixelColor(0, 199, QColor(255, 255, 255)); // never sampled
    EXPECT_EQ(HexColor::getAverageHexColor(png(tall)), "#320000");
    EXPECT_THROW(HexColor::getAverageHexColor("not an image"), FormatError);
}

// Larger pictures are sampled over their whole area, not along their first row: a picture of two
// colours averages both, whichever way it is split.
TEST(HexColor, AverageColourOfTwoColourPictures) {
    const QColor blue(0, 0, 255), orange(255, 165, 0), white(255, 255, 255), black(0, 0, 0);
    struct Case {
        const char *name;
        QSize size;
        // Both directions are needed: samples taken from the first rows alone would pass a left
        // and right split and fail a top and bottom one.
        bool leftRight; // split into left and right halves, else top and bottom
        QColor first, second;
        const char *average;
    };
    // Exact halves end in .5 and round up: blue and orange give 127.5, 82.5 and 127.5, so 128, 83
    // and 128, which is #805380.
    const Case cases[] = {
            {"800 wide, blue left, orange right", {800, 600}, true, blue, orange, "#805380"},
            {"800 wide, blue top, orange bottom", {800, 600}, false, blue, orange, "#805380"},
            {"a wide strip, black left, white right", {1000, 16}, true, black, white, "#808080"},
            {"a tall strip, white top, black bottom", {16, 1000}, false, white, black, "#808080"},
            {"one colour", {640, 480}, true, orange, orange, "#FFA500"},
    };
    for (const auto &c : cases) {
        QImage image(c.size, QImage::Format_RGBA8888);
        image.fill(c.first);
        const QRect half = c.leftRight ? QRect(c.size.width() / 2, 0, c.size.width() / 2, c.size.height())
                                       : QRect(0, c.size.height() / 2, c.size.width(), c.size.height() / 2);
        // The temporary painter is destroyed at the end of this statement, so painting is finished
        // before the image is encoded.
        QPainter(&image).fillRect(half, c.second);
        EXPECT_EQ(HexColor::getAverageHexColor(png(image)), c.average) << c.name;
    }
}

TEST(AvatarColor, StableHueFromName) {
    // The remainder is the hue in degrees; the colour on the next line has this hue of about 51.
    EXPECT_EQ(avatarNameHash("abc") % 360, 51u);
    EXPECT_EQ(generateAvatarColor("abc"), argb(0xFFD9CD8CU));
    EXPECT_EQ(generateAvatarColor("Мария"), generateAvatarColor("Мария"));
}

TEST(ThemeSettings, FunctionStoreReadsAndWritesIds) {
    int storedTheme = 9;
    // Starts as a string so that the first read has to fall back to normal. The write below
    // replaces it with an integer, which can be read back.
    QVariant storedSize = QString("not an id");
    // The functions given to the store refer to the two locals above, which are declared first and
    // so outlive it.
    FunctionThemeSettingsStore store;
    store.readThemeId = [&] { return std::optional<int>(storedTheme); };
    store.readTextSizeId = [&] { return storedSize; };
    store.writeThemeId = [&](int id) -> QCoro::Task<void> {
        storedTheme = id;
        co_return;
    };
    store.writeTextSizeId = [&](int id) -> QCoro::Task<void> {
        storedSize = id;
        co_return;
    };
    EXPECT_EQ(store.themeMode(), ThemeModeSetting::forest);
    EXPECT_EQ(store.textSize(), TextSizeSetting::normal);
    vel::test::waitFor(store.updateThemeMode(ThemeModeSetting::coffee));
    vel::test::waitFor(store.updateTextSize(TextSizeSetting::small));
    EXPECT_EQ(storedTheme, 4);
    EXPECT_EQ(store.textSize(), TextSizeSetting::small);
}
