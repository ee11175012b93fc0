// Placement of desktop menus and the sizes of the dialog frames, as tables.
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include "screens/support/kit_window.h"
#include "support/wait.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <limits>

using namespace vel::kit;

namespace {
// Stands for "no limit" in the tables. A minimum taken against infinity leaves the other bound in
// force, so such a row shows the limit set by the overlay or window alone.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// The expected sizes follow 42 per entry plus 16: 3 entries give 142, and 10 would give 436 but
// stop at the 252 limit. The menu's right edge lines up with the anchor's, so 900 + 32 - 240 =
// 692, and it starts 8 below the anchor, at 132 + 8 = 140.
TEST(DropdownGeometry, AnchoredBoundsTable) {
    struct Case {
        const char *what;
        bool above;
        QRectF anchor;
        int items;
        QSizeF overlay;
        double maxHeight;
        double width;
        QRectF expected;
    };
    // A margin of 12 to the overlay's edges wins over the anchor. Near the bottom the menu would
    // start at 718 and end at 902, so it moves up to 720 - 12 - 184 = 524 and covers the anchor.
    // The overlay limits the size too: 200 - 24 leaves a width of 176, and 100 - 24 a height of
    // 76. The limit of 20 still yields 58, the height of one entry.
    const Case cases[] = {
            {"glass menu of 3 entries", false, {900, 100, 32, 32}, 3, {1280, 720}, 252, 240, {692, 140, 240, 142}},
            {"glass menu of 10 entries is capped",
             false,
             {900, 100, 32, 32},
             10,
             {1280, 720},
             252,
             240,
             {692, 140, 240, 252}},
            {"no limit, 3 rows", false, {900, 100, 32, 32}, 3, {1280, 720}, kInf, 240, {692, 140, 240, 142}},
            {"a tiny limit keeps one row", false, {900, 100, 32, 32}, 3, {1280, 720}, 20, 240, {692, 140, 240, 58}},
            {"right edge keeps 12", false, {1270, 100, 10, 20}, 2, {1280, 720}, kInf, 300, {968, 128, 300, 100}},
            {"left edge keeps 12", false, {0, 100, 40, 20}, 2, {1280, 720}, kInf, 300, {12, 128, 300, 100}},
            {"near the bottom it is pushed up, not flipped",
             false,
             {600, 690, 40, 20},
             4,
             {1280, 720},
             kInf,
             200,
             {440, 524, 200, 184}},
            {"above the anchor", true, {600, 400, 40, 20}, 2, {1280, 720}, kInf, 200, {440, 292, 200, 100}},
            {"narrow overlay limits the width", false, {100, 10, 20, 20}, 1, {200, 720}, kInf, 360, {12, 38, 176, 58}},
            {"short overlay limits the height", false, {100, 10, 20, 20}, 10, {800, 100}, kInf, 200, {12, 12, 200, 76}},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing row, and the text in what
    // tells which one it was.
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopDropdown::anchoredBounds(c.above, c.anchor, c.items, c.overlay, c.maxHeight, c.width),
                  c.expected)
                << c.what;
    }
}

TEST(DropdownGeometry, ModalMenuPlacementTable) {
    EXPECT_EQ(DesktopDropdown::modalMenuWidth(1280), 360);
    // A window too narrow for 360 gives up 12 on both sides, 300 - 24 = 276. With a width of 10
    // that difference is negative, and the result stops at 0.
    EXPECT_EQ(DesktopDropdown::modalMenuWidth(300), 276);
    EXPECT_EQ(DesktopDropdown::modalMenuWidth(10), 0);
    struct Case {
        const char *what;
        QPointF anchor;
        QSizeF menu;
        QPointF expected;
    };
    // The anchor is a point here, and the menu's top right corner goes on it without a gap: 1200 -
    // 360 = 840. When the menu is taller than the window both vertical limits cannot hold; the top
    // one wins, so y is 12 rather than 720 - 12 - 800 = -92.
    const Case cases[] = {
            {"right edge on the point", {1200, 100}, {360, 200}, {840, 100}},
            {"pushed from the left edge", {100, 100}, {360, 200}, {12, 100}},
            {"pushed up from the bottom", {800, 650}, {360, 200}, {440, 508}},
            {"taller than the window stays at 12", {800, 100}, {360, 800}, {440, 12}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopDropdown::modalMenuPosition(c.anchor, QSizeF(1280, 720), c.menu), c.expected) << c.what;
}

TEST(DialogGeometry, FramesTable) {
    // The alert takes half of the window's width; the height plays no part in these two results.
    EXPECT_EQ(desktopAlertWidth(QSizeF(1600, 900)), 800);
    EXPECT_EQ(desktopAlertWidth(QSizeF(1280, 720)), 640);

    struct Case {
        const char *what;
        QSizeF window;
        std::optional<QSizeF> size;
        bool fit;
        QMargins insets;
        double width;
        // Empty means that the content decides the height, which differs from a height of 0, the
        // result for a tiny window.
        std::optional<double> height;
    };
    // QMargins takes left, top, right, bottom, so task removes 48 from the width and 64 from the
    // height: a 1000x800 window leaves 952x736.
    const QMargins m24(24, 24, 24, 24), task(24, 32, 24, 32);
    // Each side is the smaller of the requested size and the window less its insets. The settings
    // dialog asks for 680 but gets 720 - 48 = 672, while its width of 900 fits. Without a
    // requested size the width is 760 and the height is all that is left, unless fit is set.
    const Case cases[] = {
            {"default size on 1280x720", {1280, 720}, std::nullopt, false, m24, 760, 672},
            {"fit content follows the content", {1280, 720}, std::nullopt, true, m24, 760, std::nullopt},
            {"task details in 1000x800", {1000, 800}, QSizeF(1040, kInf), false, task, 952, 736},
            {"task details in a wide window", {1600, 900}, QSizeF(1040, kInf), false, task, 1040, 836},
            {"settings dialog", {1280, 720}, QSizeF(900, 680), false, m24, 900, 672},
            {"tiny window never below zero", {20, 20}, std::nullopt, false, m24, 0, 0},
    };
    for (const auto &c : cases) {
        const auto s = desktopPropertiesDialogSize(c.window, c.size, c.fit, c.insets);
        EXPECT_EQ(s.width, c.width) << c.what;
        EXPECT_EQ(s.height, c.height) << c.what;
    }
}

TEST(DialogGeometry, PropertyPickerTable) {
    auto g = desktopPropertyPickerDialogGeometry(QSizeF(1280, 800), false, false, false);
    EXPECT_EQ(g.width, 480);
    EXPECT_EQ(g.fixedHeight, 560);
    // The first flag widens the frame to 760 and lets the height fill the window less 24 at top
    // and bottom, 800 - 48 = 752.
    g = desktopPropertyPickerDialogGeometry(QSizeF(1280, 800), true, false, false);
    EXPECT_EQ(g.width, 760);
    EXPECT_EQ(g.fixedHeight, 752);
    g = desktopPropertyPickerDialogGeometry(QSizeF(1280, 800), false, true, false);
    EXPECT_TRUE(g.halfWidthFrame);
    EXPECT_EQ(g.width, 640);
    // With the second or third flag the height is no longer fixed but only limited, so fixedHeight
    // must be empty while heightLimit carries the number.
    EXPECT_EQ(g.fixedHeight, std::nullopt);
    EXPECT_EQ(g.heightLimit, 560);
    g = desktopPropertyPickerDialogGeometry(QSizeF(1280, 800), false, false, true);
    EXPECT_EQ(g.heightLimit, 752);
    EXPECT_EQ(g.fixedHeight, std::nullopt);
    // The wide frame also yields to a narrow window: 400 - 48 = 352 instead of 760.
    g = desktopPropertyPickerDialogGeometry(QSizeF(400, 800), true, false, false);
    EXPECT_EQ(g.width, 352);
}

// Unlike the dropdown, this panel lines up with the anchor's left edge, and the caller passes the
// gap below the anchor as offset: 100 + 50 + 12 = 162.
TEST(GlassGeometry, ContentPanelBoundsTable) {
    struct Case {
        const char *what;
        QRectF anchor;
        QSizeF overlay;
        double height, width, offset;
        QRectF expected;
    };
    // A height of 40 is raised to 68. An infinite one becomes 720 - 24 = 696, which fits only at y
    // = 12, so the panel moves up over its anchor.
    const Case cases[] = {
            {"dropdown straight under its field", {100, 100, 300, 50}, {1280, 720}, 152, 300, 0, {100, 150, 300, 152}},
            {"below the minimum height", {100, 100, 300, 50}, {1280, 720}, 40, 300, 12, {100, 162, 300, 68}},
            {"unbounded height", {100, 10, 300, 20}, {1280, 720}, kInf, 300, 12, {100, 12, 300, 696}},
            {"anchor at the bottom pushes it up", {100, 680, 300, 30}, {1280, 720}, 200, 300, 12, {100, 508, 300, 200}},
            {"layer narrower than the panel", {0, 0, 100, 20}, {200, 720}, 100, 324, 12, {12, 32, 176, 100}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(glassContentBounds(c.anchor, c.overlay, c.height, c.width, c.offset), c.expected) << c.what;
}

TEST(PreviewCard, TopTable) {
    // In the wide window the card stays at 12 whatever the first argument is; in the 400 wide one
    // it follows that value.
    EXPECT_EQ(CustomOverlayController::cardTop(500, QSizeF(1920, 1080)), 12);
    EXPECT_EQ(CustomOverlayController::cardTop(10, QSizeF(1920, 1080)), 12);
    // The card starts 50 above the given position, 300 - 50 = 250, but never above 12. At the
    // lower end 800 - 50 = 750 is held back to 608.
    EXPECT_EQ(CustomOverlayController::cardTop(300, QSizeF(400, 900)), 250);
    EXPECT_EQ(CustomOverlayController::cardTop(20, QSizeF(400, 900)), 12);
    EXPECT_EQ(CustomOverlayController::cardTop(800, QSizeF(400, 900)), 608);
}

// A leading picture of fixed size without a size hint (the avatars of the people-online menu)
// sits in the middle of its row's icon box, as one with a hint does.
TEST(DropdownGeometry, ALeadingPictureWithoutASizeHintIsCentredInItsRow) {
    std::vector<MenuActionEntry> entries(2);
    entries[0].label = QStringLiteral("Colleague");
    // A plain QWidget without a layout reports an invalid size hint, so only the fixed size tells
    // the row how large the picture is. The QLabel in the second entry has a hint of its own and
    // serves as the comparison.
    entries[0].leading = [](QWidget *parent) {
        auto *w = new QWidget(parent);
        w->setFixedSize(20, 20);
        return w;
    };
    entries[1].label = QStringLiteral("Hinted");
    entries[1].leading = [](QWidget *parent) {
        auto *w = new QLabel(QStringLiteral("M"), parent);
        w->setFixedSize(20, 20);
        return w;
    };
    std::unique_ptr<vel::kit::DesktopDropdown> menu(vel::kit::DesktopDropdown::fromEntries(entries, {}));
    menu->resize(370, menu->sizeHint().height());
    menu->grab(); // lays the rows out and paints them
    const auto rows = menu->findChildren<vel::kit::DesktopDropdownItem *>();
    ASSERT_EQ(rows.size(), 2);
    for (auto *row : rows) {
        auto *picture = row->findChild<QWidget *>();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(20, 20));
        // QRect::center() works in whole pixels and rounds for even sizes, hence the tolerance of
        // 1.
        EXPECT_NEAR(picture->geometry().center().y(), row->rect().center().y(), 1);
        EXPECT_NEAR(picture->geometry().left(), 10, 1) << "the row's left padding";
    }
}

namespace dropdown_button_test {

// The icon button that loads its entries and opens them below itself: a second click while the
// entries load starts no second load, an empty list shows nothing, a chosen entry runs its
// action, and the keyboard opens it too.
TEST(DesktopDropdownButton, OneLoadPerClickAnEmptyListShowsNothingAndAnEntryRunsItsAction) {
    vel::test::KitWindow w;
    int loads = 0, runs = 0;
    vel::Completer<bool> gate;
    bool empty = false;
    auto *button = new vel::kit::DesktopDropdownButton(
            QStringLiteral("assets/icons/more.svg"), std::nullopt, 240,
            [&]() -> QCoro::Task<std::vector<vel::kit::MenuActionEntry>> {
                // Counted before the first suspension, so a load that is still waiting at the gate
                // is already included.
                ++loads;
                // Holds the load open until the test completes the gate, which makes the busy
                // state observable between the two clicks.
                co_await gate;
                std::vector<vel::kit::MenuActionEntry> out;
                // Read after the gate, so the value at the time the load resumes decides the
                // result.
                if (empty) co_return out;
                vel::kit::MenuActionEntry e;
                e.label = QStringLiteral("Run");
                e.iconAsset = QStringLiteral("assets/icons/edit.svg");
                e.value = QVariant::fromValue(vel::kit::MenuAction([&] { ++runs; }));
                out.push_back(e);
                co_return out;
            },
            w.page);
    button->move(600, 100);
    button->show();
    vel::test::pump(10);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(button->isBusy());
    gate.complete(true);
    // The load resumes and the menu opens through the event loop, so the test waits for both
    // conditions before it looks for the menu.
    ASSERT_TRUE(vel::test::waitUntil([&] { return button->isMenuOpen() && !button->isBusy(); }));
    // The open menu is found among the descendants of the window, not as a separate top-level
    // widget.
    auto *menu = w.findChild<vel::kit::DesktopDropdown *>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->rows().size(), 1u);
    QTest::mouseClick(menu->rows()[0], Qt::LeftButton, Qt::NoModifier, menu->rows()[0]->rect().center());
    EXPECT_TRUE(vel::test::waitUntil([&] { return runs == 1 && !button->isMenuOpen(); }));

    // The gate has been completed by now, and the second load relies on passing it without another
    // complete().
    empty = true;
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(vel::test::waitUntil([&] { return !button->isBusy(); }));
    // Shows that the key press really started a load; without this check, a button that ignored
    // the key would also be idle with no menu open.
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(button->isMenuOpen()) << "an empty list shows nothing";
}

} // namespace dropdown_button_test
