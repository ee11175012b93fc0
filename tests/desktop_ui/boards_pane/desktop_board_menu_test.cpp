// The desktop board menu and the column emptying dialog on real widgets: an entry runs its
// action and leaves the menu open unless the action closes it, a column menu's rows are taller,
// and the dialog reports exactly one choice, or none when it is closed.
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/boards_pane/desktop_board_menu.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/support/kit_window.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::boards_pane;
using namespace vel::test;

namespace desktop_board_menu_test {
namespace {

// Opens each menu or dialog on a small test window, finds its widgets by object name, and drives
// them with real clicks and the Escape key. The show functions return at once with a handle whose
// isCompleted() turns true when the popup has ended, so the tests act first and then wait for it.
// Events are pumped after opening and clicking, because the widgets appear and react through the
// event loop. Popups are ended before their window is destroyed at the close of the scope.
kit::DesktopDropdown *openMenu(KitWindow &w) {
    pump(20);
    return w.findChild<kit::DesktopDropdown *>(QStringLiteral("ModalDesktopDropdown"));
}

// A failed ASSERT leaves only this helper, not the calling test, which then runs on without the
// click. The index is compared as int to avoid mixing signed and unsigned.
void clickRow(kit::DesktopDropdown *menu, int i) {
    auto rows = menu->rows();
    ASSERT_LT(i, int(rows.size()));
    QTest::mouseClick(rows[size_t(i)], Qt::LeftButton, Qt::NoModifier, rows[size_t(i)]->rect().center());
    pump(20);
}

TEST(DesktopBoardMenu, AnEntryRunsItsActionAndTheMenuStaysUntilClosed) {
    KitWindow w;
    int runs = 0;
    std::vector<DesktopBoardMenuAction> actions{
            {QStringLiteral("assets/icons/edit.svg"), QStringLiteral("Edit"), [&] { ++runs; }},
            {QStringLiteral("assets/icons/info.svg"), QStringLiteral("Info"), {}}};
    auto closed = showDesktopBoardMenu(w.page, actions, QPointF(600, 100), false);
    kit::DesktopDropdown *menu = openMenu(w);
    ASSERT_TRUE(menu);
    clickRow(menu, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(closed.isCompleted()) << "the menu does not close by itself";
    // This entry holds an empty function, so the click also shows that the menu does not try to
    // call it. Calling an empty std::function would throw.
    clickRow(menu, 1);
    EXPECT_EQ(menu->rows()[1]->opacityFactor(), 0.5) << "an entry without an action is dimmed";
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closed.isCompleted(); }));
}

TEST(DesktopBoardMenu, AColumnMenuHasTallerRowsAndItsEntriesCloseItFirst) {
    KitWindow w;
    auto board =
            showDesktopBoardMenu(w.page, {{QStringLiteral("assets/icons/edit.svg"), QStringLiteral("Edit"), [] {}}},
                                 QPointF(600, 100), false);
    kit::DesktopDropdown *menu = openMenu(w);
    ASSERT_TRUE(menu);
    // Read while the board menu is open, since its rows may go with it. The height serves as the
    // measure for the column menu further down.
    const int boardRow = menu->rows()[0]->sizeHint().height();
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return board.isCompleted(); }));

    bool menuGoneWhenRun = false;
    std::vector<kit::ActionSheetAction> actions;
    actions.push_back({QStringLiteral("Delete"), QStringLiteral("assets/icons/trash.svg"), QColor(Qt::red), [&] {
                           // Looks from inside the action, because what counts is the order: a
                           // column entry closes its menu first and then runs. A check after the
                           // click could not tell the two orders apart. The top may be null once
                           // nothing is left on the navigator.
                           QWidget *top = w.navigator->top() ? w.navigator->top()->widget() : nullptr;
                           menuGoneWhenRun = !top || !top->findChild<kit::DesktopDropdown *>();
                       }});
    auto column = showDesktopColumnMenu(w.page, w.page, std::move(actions));
    menu = openMenu(w);
    ASSERT_TRUE(menu);
    EXPECT_GE(menu->rows()[0]->sizeHint().height(), 52);
    // Compared with the measured board row as well as with 52, so the column rows must stay the
    // taller ones even if both sizes grow.
    EXPECT_GT(menu->rows()[0]->sizeHint().height(), boardRow);
    EXPECT_EQ(boardMenuRowMetrics(true).iconBoxWidth, 32);
    EXPECT_EQ(boardMenuRowMetrics(false).iconBoxWidth, 20);
    clickRow(menu, 0);
    EXPECT_TRUE(menuGoneWhenRun);
    EXPECT_TRUE(waitUntil([&] { return column.isCompleted(); }));
}

TEST(DesktopBoardMenu, ADestructiveEntrysIconIsRedInBothThemes) {
    // "Delete board" and "Leave board" keep their glyphs' own colours elsewhere, but in the menu
    // the glyph stands beside a red title and must not vanish on the dark surface.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The provider is set before the window is built, so the widgets start out in the wanted
        // theme. It captures dark by value because the theme manager keeps it beyond this turn of
        // the loop.
        ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
        KitWindow w;
        DesktopBoardMenuAction remove{QStringLiteral("assets/icons/trash.svg"), QStringLiteral("Delete board"), [] {}};
        remove.destructive = true;
        // Both flags are set on purpose: they pull in opposite directions, and the red of a
        // destructive entry has to win over the glyph's own colours.
        remove.keepIconColors = true;
        auto closed = showDesktopBoardMenu(w.page, {remove}, QPointF(600, 100), false);
        kit::DesktopDropdown *menu = openMenu(w);
        ASSERT_TRUE(menu);
        QWidget *row = menu->rows()[0];
        const QImage picture = row->grab().toImage();
        int red = 0;
        // The icon box is the row's first 40 pixels; the title starts after it.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < std::min(40, picture.width()); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Accepts a range of reds, as smoothed edges blend with the background. A pixel of
                // (220, 50, 60) counts; white does not, since its green of 255 is over 90, and a
                // dark surface fails on red.
                if (c.red() > 150 && c.green() < 90 && c.blue() < 110) ++red;
            }
        EXPECT_GT(red, 10);
        w.key(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return closed.isCompleted(); }));
    }
    // The theme manager is shared by the whole process, so the provider is taken back to keep
    // later tests from running in the dark theme.
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(DesktopDeleteColumnDialog, ReportsOneChoiceAndTheCloseButtonNone) {
    ScopedLanguage english(QStringLiteral("en"));
    KitWindow w;
    int archived = 0, deleted = 0;
    // Pumps before returning, so a caller can look up the dialog's widgets at once. The callbacks
    // only count, which lets the checks see a choice that is reported twice or to the wrong side.
    auto show = [&](QString body) {
        DeleteColumnDialogRequest r;
        r.title = QStringLiteral("Delete column");
        r.subscription = body;
        r.toArchive = [&] { ++archived; };
        r.toDelete = [&] { ++deleted; };
        auto shown = showDesktopDeleteColumnDialog(w.page, r);
        pump(20);
        return shown;
    };
    auto plain = show(QString());
    // With an empty text the label is not created at all, rather than left blank.
    EXPECT_FALSE(w.findChild<QLabel *>(QStringLiteral("DeleteColumnDialogText"))) << "no body without a question";
    auto *close = w.findChild<QAbstractButton *>(QStringLiteral("DeleteColumnDialogClose"));
    ASSERT_TRUE(close);
    close->click();
    EXPECT_TRUE(waitUntil([&] { return plain.isCompleted(); }));
    EXPECT_EQ(archived + deleted, 0);

    for (const QString &button :
         {QStringLiteral("DeleteColumnDialogArchive"), QStringLiteral("DeleteColumnDialogDelete")}) {
        auto shown = show(QStringLiteral("Delete all cards in column?"));
        auto *text = w.findChild<QLabel *>(QStringLiteral("DeleteColumnDialogText"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), QStringLiteral("Delete all cards in column?"));
        auto *b = w.findChild<QAbstractButton *>(button);
        ASSERT_TRUE(b);
        b->click();
        // The dialog must be finished before the next round opens another one, as the same object
        // names are looked up again.
        EXPECT_TRUE(waitUntil([&] { return shown.isCompleted(); }));
    }
    // One click per button gives 1 and 1. A button that ran both callbacks, or one that ran twice,
    // would push a count to 2.
    EXPECT_EQ(archived, 1);
    EXPECT_EQ(deleted, 1);
}

// The dialog's buttons stand side by side at the right; on a window too narrow for both they wrap,
// one under the other, still at the right.
TEST(DesktopDeleteColumnDialog, TheButtonsWrapAtTheRightOnANarrowWindow) {
    // The language is fixed because the width of the button labels decides whether both fit in one
    // row.
    ScopedLanguage russian(QStringLiteral("ru"));
    for (const int width : {1280, 300}) {
        SCOPED_TRACE(width);
        KitWindow w(QSize(width, 600));
        DeleteColumnDialogRequest r;
        r.title = QStringLiteral("Delete column");
        auto shown = showDesktopDeleteColumnDialog(w.page, r);
        pump(20);
        auto *archive = w.findChild<QAbstractButton *>(QStringLiteral("DeleteColumnDialogArchive"));
        auto *remove = w.findChild<QAbstractButton *>(QStringLiteral("DeleteColumnDialogDelete"));
        auto *card = w.findChild<QWidget *>(QStringLiteral("DeleteColumnDialog"));
        ASSERT_TRUE(archive && remove && card);
        // Both rectangles are mapped into the card's coordinates, so they can be compared with
        // each other and with the card's width.
        const QRect a(archive->mapTo(card, QPoint()), archive->size());
        const QRect d(remove->mapTo(card, QPoint()), remove->size());
        // QRect::right() is the last pixel inside, left + width - 1. In a card 400 wide the button
        // ends at pixel 383, which leaves 384 to 399, a margin of 16.
        EXPECT_EQ(d.right(), card->width() - 17) << "the last button ends at the card's inner right edge";
        if (width == 1280) {
            EXPECT_EQ(a.top(), d.top());
            // The extra 1 makes up for the same inclusive edge: with a.right() at 199 and d.left()
            // at 224, the free pixels are 200 to 223, which is 24. The vertical gap of 8 below is
            // counted the same way.
            EXPECT_EQ(d.left() - a.right() - 1, 24);
        } else {
            EXPECT_EQ(d.top() - a.bottom() - 1, 8);
            // Equal right edges show that the wrapped buttons stay at the right; starting at the
            // same left edge would not be enough when their labels differ in width.
            EXPECT_EQ(a.right(), d.right());
        }
        w.key(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return shown.isCompleted(); }));
    }
}

} // namespace
} // namespace desktop_board_menu_test
