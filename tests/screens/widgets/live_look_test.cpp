// The look followed live: a window that follows the look takes the theme's palette and style
// sheet, and a change of the theme or the text size brings the widgets that baked colours and
// sizes of the old look into their style sheets, palettes, icons and fonts to the new look, as a
// fresh build would draw them. Check boxes and plain buttons take readable colours in each theme.

#include "core/extensions/date_extension.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "screens/calendar/calendar_year_view.h"
#include "screens/calendar/data_grid.h"
#include "screens/task_list/task_row_painter.h"
#include "screens/widgets/kit/control_style.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/svg_icon.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusFrame>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vel::test {

// A paint that holds the look reads the theme it began with, and only until it ends: the next
// paint shows a theme chosen meanwhile, and a hold inside another gives the outer one back.
TEST(HeldLook, KeepsTheThemeOnlyWhileItLives) {
    auto restore = qScopeGuard([] { ThemeManager::instance().setSystemDarkProvider({}); });
    bool dark = false;
    ThemeManager::instance().setSystemDarkProvider([&dark] { return dark; });
    const QColor light = kit::surfaceColor();
    const QColor lightRole = kit::role(AppColorRole::taskBackground);
    {
        const kit::HeldLook held;
        dark = true;
        EXPECT_EQ(kit::surfaceColor(), light);
        EXPECT_EQ(kit::role(AppColorRole::taskBackground), lightRole);
        {
            const kit::HeldLook inner;
            EXPECT_EQ(kit::surfaceColor(), light) << "the theme cannot change within a paint";
        }
        EXPECT_EQ(kit::surfaceColor(), light);
    }
    EXPECT_NE(kit::surfaceColor(), light) << "the dark theme once the paint is over";
    EXPECT_NE(kit::role(AppColorRole::taskBackground), lightRole);
    EXPECT_TRUE(kit::isDark());
}
namespace live_look_test {
namespace {

class LiveLook : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = ThemeManager::instance().settingsStore();
        auto store = std::make_shared<FunctionThemeSettingsStore>();
        store->readThemeId = [this]() -> std::optional<int> { return theme; };
        store->readTextSizeId = [this]() -> QVariant { return size; };
        ThemeManager::instance().setSettingsStore(store);
        ThemeManager::instance().notifyListeners();
        kit::installControlStyle();
    }
    void TearDown() override {
        theme = themeModeId(ThemeModeSetting::light);
        size = textSizeId(TextSizeSetting::normal);
        ThemeManager::instance().notifyListeners();
        ThemeManager::instance().setSettingsStore(_previous);
        ThemeManager::instance().notifyListeners();
    }
    void setLook(ThemeModeSetting t, TextSizeSetting s) {
        theme = themeModeId(t);
        size = textSizeId(s);
        ThemeManager::instance().notifyListeners();
    }
    int theme = themeModeId(ThemeModeSetting::light);
    int size = textSizeId(TextSizeSetting::normal);

private:
    std::shared_ptr<ThemeSettingsStore> _previous;
};

// A panel as views build them: colours and sizes of the look in force baked in.
struct Panel {
    QWidget window;
    QLabel *title;
    QWidget *side;
    QToolButton *button;
    kit::SvgIcon *icon;
    Panel() {
        window.resize(300, 200);
        auto *column = new QVBoxLayout(&window);
        title = new QLabel(QStringLiteral("Week"));
        title->setFont(kit::kitFont(15, 600));
        title->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: %3px;")
                                     .arg(css(kit::textColor()), cssColor(kit::surfaceColor()))
                                     .arg(qRound(12 * kit::textScale())));
        side = new QWidget;
        side->setAutoFillBackground(true);
        QPalette pal = side->palette();
        pal.setColor(QPalette::Window, kit::surfaceColor());
        pal.setColor(QPalette::WindowText, kit::textColor());
        side->setPalette(pal);
        button = new QToolButton;
        button->setIcon(
                QIcon(kit::iconPixmap(QStringLiteral("assets/icons/filter.svg"), {24, 24}, kit::iconColor(), 2.0)));
        icon = new kit::SvgIcon(QStringLiteral("assets/icons/filter.svg"), {20, 20});
        icon->setTint(kit::textColor());
        for (QWidget *w : std::initializer_list<QWidget *>{title, side, button, icon}) column->addWidget(w);
    }
    QRgb iconColour() const {
        const QImage image = button->icon().pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) return image.pixel(x, y) & 0xFFFFFF;
        return 0;
    }
};

TEST_F(LiveLook, AThemeAndTextSizeChangeGiveTheWidgetsTheLookOfAFreshBuild) {
    Panel live;
    kit::followLook(live.window);
    live.window.show();
    EXPECT_EQ(live.window.styleSheet(),
              styleSheet(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
    setLook(ThemeModeSetting::dark, TextSizeSetting::large);
    Panel fresh; // built with the new look
    EXPECT_EQ(live.title->styleSheet(), fresh.title->styleSheet());
    EXPECT_EQ(live.title->font().pixelSize(), fresh.title->font().pixelSize());
    EXPECT_EQ(live.iconColour(), fresh.iconColour());
    EXPECT_EQ(live.icon->tint(), fresh.icon->tint());
    // The window itself took the new sheet; back to the first look, the first values return.
    EXPECT_EQ(live.window.styleSheet(),
              styleSheet(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
    setLook(ThemeModeSetting::light, TextSizeSetting::normal);
    Panel first;
    EXPECT_EQ(live.title->styleSheet(), first.title->styleSheet());
    EXPECT_EQ(live.title->font().pixelSize(), first.title->font().pixelSize());
}

TEST_F(LiveLook, TheTextSizeScalesTheKitFonts) {
    const std::vector<std::pair<TextSizeSetting, int>> sizes = {
            {TextSizeSetting::small, 14}, {TextSizeSetting::normal, 16}, {TextSizeSetting::large, 20}};
    for (const auto &[setting, px] : sizes) {
        setLook(ThemeModeSetting::light, setting);
        EXPECT_EQ(kit::kitFont(16).pixelSize(), px);
    }
}

// The body font of the application follows too: the file dialog and the tool tips are windows
// of their own and take the text size from it.
TEST_F(LiveLook, TheApplicationFontFollowsTheTextSize) {
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([before] { QApplication::setFont(before); });
    QWidget window;
    kit::followLook(window);
    setLook(ThemeModeSetting::light, TextSizeSetting::large);
    EXPECT_EQ(QApplication::font().pixelSize(), kit::kitFont(16).pixelSize());
    setLook(ThemeModeSetting::light, TextSizeSetting::small);
    EXPECT_EQ(QApplication::font().pixelSize(), kit::kitFont(16).pixelSize());
    EXPECT_EQ(window.font().pixelSize(), QApplication::font().pixelSize());
}

// A task row measures with the text size in force, as a list built with it does.
TEST_F(LiveLook, TaskRowsMeasureWithTheTextSizeInForce) {
    TaskElement t;
    t.uid = QStringLiteral("A");
    t.name = QStringLiteral("Buy milk");
    rows::RowPaintInput in;
    in.task = &t;
    setLook(ThemeModeSetting::light, TextSizeSetting::normal);
    const int normal = rows::TaskRowPainter::height(in, 600);
    setLook(ThemeModeSetting::light, TextSizeSetting::large);
    EXPECT_GT(rows::TaskRowPainter::height(in, 600), normal);
    setLook(ThemeModeSetting::light, TextSizeSetting::normal);
    EXPECT_EQ(rows::TaskRowPainter::height(in, 600), normal);
}

// The year grid's month names keep their room at every text size, also after a live change.
TEST_F(LiveLook, TheYearGridsMonthColumnHoldsTheLongestNameAtEveryTextSize) {
    ScopedLanguage lang{QStringLiteral("ru")};
    QWidget window;
    window.resize(1000, 700);
    kit::followLook(window);
    auto *v = new calendar::CalendarYearView(nullptr, &window);
    v->setGeometry(0, 0, 1000, 700);
    window.show();
    for (const TextSizeSetting size : {TextSizeSetting::normal, TextSizeSetting::large, TextSizeSetting::small}) {
        setLook(ThemeModeSetting::light, size);
        const QFontMetricsF names(kit::kitFont(12));
        double longest = 0;
        for (int m = 1; m <= 12; ++m)
            longest = std::max(longest, names.horizontalAdvance(DateTimeUtils::monthHeading(m)));
        // The name is drawn right-aligned, 8 px from the column's right edge.
        EXPECT_GE(v->grid()->columns()[3].width - 8, longest) << textSizeId(size);
    }
}

QImage rendered(QWidget &w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    w.render(&image);
    return image;
}

bool hasColour(const QImage &image, const QRect &r, QColor c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (c.rgb() & 0xFFFFFF)) return true;
    return false;
}

// Ticked: the accent box with the white check mark; not ticked: the inset box with the outline;
// the same for a plain check box and an item view's check column, in the dark theme as in the light.
TEST_F(LiveLook, CheckBoxesDrawTheKitsTickedAndUntickedLooksInEveryTheme) {
    for (const ThemeModeSetting t : {ThemeModeSetting::dark, ThemeModeSetting::light}) {
        setLook(t, TextSizeSetting::normal);
        QWidget window;
        window.resize(240, 120);
        kit::followLook(window);
        auto *ticked = new QCheckBox(&window);
        ticked->setChecked(true);
        ticked->setGeometry(0, 0, 30, 30);
        auto *unticked = new QCheckBox(&window);
        unticked->setGeometry(40, 0, 30, 30);
        auto *tree = new QTreeWidget(&window);
        tree->setStyleSheet(
                QStringLiteral("QTreeWidget { background: transparent; } QTreeWidget::item { min-height: 40px; }"));
        tree->setHeaderHidden(true);
        tree->setGeometry(0, 40, 240, 80);
        auto *item = new QTreeWidgetItem(tree, {QStringLiteral("Work")});
        item->setCheckState(0, Qt::Checked);
        window.show();
        const QImage image = rendered(window);
        const QColor accent = kit::role(AppColorRole::backgroundPrimaryOrange500);
        EXPECT_TRUE(hasColour(image, ticked->geometry(), accent));
        EXPECT_TRUE(hasColour(image, ticked->geometry(), Qt::white));
        EXPECT_FALSE(hasColour(image, unticked->geometry(), accent));
        EXPECT_TRUE(hasColour(image, unticked->geometry(), kit::role(AppColorRole::insetSurfaceBackground)));
        EXPECT_TRUE(hasColour(image, tree->geometry(), accent));
        EXPECT_FALSE(hasColour(image, tree->geometry(), Qt::black));
    }
}

// A plain button the kit did not style keeps its label readable on its fill in every theme.
TEST_F(LiveLook, APlainButtonsLabelIsReadableOnItsFill) {
    for (int id = 1; id <= 10; ++id) {
        setLook(ThemeModeSetting(id), TextSizeSetting::normal);
        const ThemeData &theme = ThemeManager::instance().theme();
        const QPalette q = toQPalette(theme);
        EXPECT_GE(kit::contrastRatio(q.color(QPalette::ButtonText), q.color(QPalette::Button)), 4.5)
                << theme.name.toStdString();
        QWidget window;
        window.resize(160, 60);
        kit::followLook(window);
        auto *b = new QPushButton(QStringLiteral("Skip"), &window);
        b->setGeometry(0, 0, 160, 60);
        window.show();
        const QImage image = rendered(window);
        const QRgb fill = image.pixel(20, 30);
        EXPECT_GE(kit::contrastRatio(q.color(QPalette::ButtonText), QColor::fromRgb(fill)), 4.5)
                << theme.name.toStdString();
    }
}

// A control reached with the keyboard keeps its focus ring through a live change of the theme
// and the text size (the restyle hides Qt's frame), and a click takes the ring away as before.
TEST_F(LiveLook, TheKeyboardsFocusRingStaysAroundItsControlThroughALiveSwitch) {
    QWidget window;
    window.resize(300, 120);
    kit::followLook(window);
    auto *first = new QPushButton(QStringLiteral("First"), &window);
    first->setGeometry(10, 10, 120, 40);
    auto *second = new QPushButton(QStringLiteral("Second"), &window);
    second->setGeometry(150, 10, 120, 40);
    for (QPushButton *b : {first, second}) b->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    auto ring = [&window]() -> QWidget * {
        for (auto *f : window.findChildren<QFocusFrame *>(QStringLiteral("KeyboardFocusRing")))
            if (f->isVisible()) return f;
        return nullptr;
    };
    ASSERT_NE(ring(), nullptr) << "Tab draws the ring";
    setLook(ThemeModeSetting::dark, TextSizeSetting::large);
    pump();
    ASSERT_NE(ring(), nullptr) << "the ring is gone after the live switch";
    EXPECT_TRUE(ring()->geometry().contains(second->geometry())) << "around the control that has the keys";
    setLook(ThemeModeSetting::light, TextSizeSetting::normal);
    pump();
    EXPECT_NE(ring(), nullptr);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    pump();
    EXPECT_EQ(ring(), nullptr) << "a click puts the ring away";
}

// A button with a fill of its own that has the keyboard's focus draws that fill alone: the ring
// round it is the one sign of the focus, with no second frame inside its edge.
TEST_F(LiveLook, AFocusedButtonDrawsNoFrameOfItsOwnInsideTheRing) {
    QWidget window;
    window.resize(200, 80);
    auto *before = new QPushButton(QStringLiteral("Before"), &window);
    before->setGeometry(0, 0, 10, 10);
    auto *b = new QPushButton(&window);
    b->setGeometry(20, 20, 160, 44);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #ff4c00; border: none; border-radius: 6px; }"));
    for (QPushButton *button : {before, b}) button->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab); // the keys moved the focus: a focus look shows
    ASSERT_TRUE(b->hasFocus());
    const QImage image = b->grab().toImage();
    int other = 0;
    for (int y = 8; y < image.height() - 8; ++y)
        for (int x = 8; x < image.width() - 8; ++x)
            if (image.pixelColor(x, y) != QColor(0xff, 0x4c, 0x00)) ++other;
    EXPECT_EQ(other, 0) << "pixels of another colour inside the button";
}

// A plain text field without a decoration of its own takes the theme's input look: the dark
// theme fills it with 33000000 over the window and shows its hint in white at alpha 0.85; the
// light one fills it white inside a 16 px rounded outline.
TEST_F(LiveLook, APlainTextFieldTakesTheThemesInputLook) {
    auto over = [](QColor top, QColor under) {
        const double a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                                top.blueF() * a + under.blueF() * (1 - a));
    };
    auto near = [](QRgb a, QColor b, int tolerance) {
        return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
                std::abs(qBlue(a) - b.blue()) <= tolerance;
    };
    for (const ThemeModeSetting t : {ThemeModeSetting::dark, ThemeModeSetting::light}) {
        setLook(t, TextSizeSetting::normal);
        const ThemeData &theme = ThemeManager::instance().theme();
        const QColor window_ = theme.scaffoldBackground;
        QWidget window;
        window.resize(300, 80);
        window.setAutoFillBackground(true);
        kit::followLook(window);
        auto *field = new QLineEdit(&window);
        field->setPlaceholderText(QStringLiteral("WWWWWWWW"));
        field->setGeometry(10, 10, 280, 60);
        window.show();
        const QImage image = rendered(window);
        const QColor fill = over(theme.inputDecoration.fillColor, window_);
        // Beyond the hint's text, inside the outline.
        EXPECT_TRUE(near(image.pixel(270, 40), fill, 2)) << theme.name.toStdString();
        // The outline's corner is rounded by 16 px: the field's very corner shows the window.
        EXPECT_TRUE(near(image.pixel(11, 11), window_, 2)) << theme.name.toStdString();
        if (t == ThemeModeSetting::dark) {
            const QColor hint = over(QColor::fromRgbF(1, 1, 1, 0.85), fill);
            int brightest = 0;
            for (int y = 20; y < 60; ++y)
                for (int x = 20; x < 200; ++x) brightest = std::max(brightest, qGray(image.pixel(x, y)));
            EXPECT_NEAR(brightest, hint.red(), 3) << "the hint is white at alpha 0.85";
        }
    }
}

} // namespace
} // namespace live_look_test
} // namespace vel::test
