// The desktop action sheet, the entity form kit and the typed time field, driven with real key
// and mouse events; their geometry and rules as tables.
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "desktop_ui/widget/base/desktop_time_field.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/post_frame.h"
#include "support/wait.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace desktop_forms_test {
namespace {
// Delivers what is queued, deletions included.
void settle() {
    // The first pump runs queued work, which may itself call deleteLater. Deferred deletions are
    // then sent by name, since plain event processing can leave them waiting, and the last pump
    // handles what the deletions have posted.
    test::pump(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::pump(0);
}
} // namespace

namespace {
// KitWindow::click is given window coordinates here, so the centre of a nested widget has to be
// mapped up to the window first.
QPoint centreIn(test::KitWindow &w, QWidget *widget) { return widget->mapTo(&w, widget->rect().center()); }
} // namespace

// ---- action sheet --------------------------------------------------------------------------------

TEST(DesktopActionSheet, RowsKeysAndShortcutHints) {
    test::KitWindow w;
    // The actions capture the log by reference, so one list shows which of them ran and in what
    // order.
    QStringList log;
    std::vector<ActionSheetAction> actions = {
            {QStringLiteral("Copy task"), QStringLiteral("assets/icons/copy.svg"), {}, [&] { log << "copy"; }},
            {QStringLiteral("Paste subtask"), QStringLiteral("assets/icons/paste.svg"), {}, [&] { log << "paste"; }},
            {QStringLiteral("Delete"), QStringLiteral("assets/icons/trash.svg"), Qt::red, [&] { log << "delete"; }},
    };
    // The hint is found from the label text alone, so a label without a shortcut gives an empty
    // string.
    EXPECT_EQ(actionSheetShortcutHint("Copy task"), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(actionSheetShortcutHint("Paste subtask"), QStringLiteral("Ctrl+V"));
    EXPECT_EQ(actionSheetShortcutHint("Delete"), QString());
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        int index;
    };
    // Control has to be held: the key alone or with Meta gives -1. An additional Shift does not
    // get in the way, as the last entry shows.
    const Key keys[] = {{Qt::Key_C, Qt::ControlModifier, 0},  {Qt::Key_V, Qt::ControlModifier, 1},
                        {Qt::Key_C, Qt::NoModifier, -1},      {Qt::Key_C, Qt::MetaModifier, -1},
                        {Qt::Key_X, Qt::ControlModifier, -1}, {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, 1}};
    for (const Key &k : keys) EXPECT_EQ(actionSheetShortcutIndex(actions, k.key, k.mods), k.index) << k.key;
    // Without a copy action Ctrl+C means nothing.
    EXPECT_EQ(actionSheetShortcutIndex({actions[2]}, Qt::Key_C, Qt::ControlModifier), -1);

    auto *anchor = new QPushButton(QStringLiteral("more"), w.page);
    // The anchor's bottom is 80 + 32 = 112, the top expected of the menu below.
    anchor->setGeometry(900, 80, 32, 32);
    anchor->show();
    auto done = showDesktopActionSheet(w.page, anchor, {}, actions);
    settle();
    auto *menu = w.findChild<DesktopDropdown *>(QStringLiteral("ModalDesktopDropdown"));
    ASSERT_TRUE(menu);
    const auto rows = menu->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The menu's right edge and top sit at the anchor's bottom-right corner.
    const QRect menuRect(
            menu->mapTo(&w, QPoint(0, 0)) +
                    QPoint(DesktopMenuSurface::shadowMargins().left(), DesktopMenuSurface::shadowMargins().top()),
            QSize(1, 1));
    // The menu widget is larger than the visible panel by its shadow margins, so these were added
    // to get the panel's top. The size of 1 by 1 plays no part.
    EXPECT_NEAR(menuRect.top(), 112, 2);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("ActionSheetShortcut"))->text(), QStringLiteral("Ctrl+C"));
    EXPECT_FALSE(rows[2]->findChild<QLabel *>(QStringLiteral("ActionSheetShortcut")));

    // The key goes to whatever has the focus, as a real key press would, and to the menu itself if
    // nothing has it.
    QTest::keyClick(w.focusWidget() ? w.focusWidget() : menu, Qt::Key_C); // C alone does nothing
    settle();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(done.isCompleted());
    QTest::keyClick(w.focusWidget() ? w.focusWidget() : menu, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(log, QStringList{"paste"});
    // The sheet's task must be complete before its value is read; the value is the index of the
    // action, here 1 for paste.
    ASSERT_TRUE(done.isCompleted());
    EXPECT_EQ(done.value().toInt(), 1);

    // A click on a row closes the menu with its index and runs the action.
    auto again = showDesktopActionSheet(w.page, anchor, {}, actions);
    settle();
    // The first menu was closed by the shortcut, so the pointer has to be looked up again.
    menu = w.findChild<DesktopDropdown *>(QStringLiteral("ModalDesktopDropdown"));
    w.click(centreIn(w, menu->rows()[2]));
    settle();
    EXPECT_EQ(log, (QStringList{"paste", "delete"}));
    ASSERT_TRUE(again.isCompleted());
    EXPECT_EQ(again.value().toInt(), 2);
}

// The page menus of projects, shared projects, tags and colours: each kind has its own text size,
// line limit and icon gap; a destructive row is red; a row without an action is dimmed; a click
// closes the menu, then runs the action.
TEST(DesktopTaskNavigationMenu, RowsTakeTheLookOfTheirKind) {
    struct Case {
        const char *what;
        TaskNavigationMenuKind kind;
        double fontSize;
        int maxLines, gap;
    };
    // The kinds differ in these three values alone; padding, icon size and minimum height are
    // checked below as the same for all of them. Only the tag menu has a line limit other than 0.
    const Case cases[] = {
            {"project", TaskNavigationMenuKind::project, 16, 0, 12},
            {"shared project", TaskNavigationMenuKind::sharedProject, 16, 0, 8},
            {"tag", TaskNavigationMenuKind::tag, 14, 4, 8},
            {"colour", TaskNavigationMenuKind::color, 16, 0, 12},
    };
    test::KitWindow w;
    auto *anchor = new QPushButton(QStringLiteral("more"), w.page);
    anchor->setGeometry(900, 80, 32, 32);
    anchor->show();
    for (const Case &c : cases) {
        // The log and the actions belong to one pass, and the actions refer to the log. The menu
        // must therefore be closed before the pass ends.
        QStringList log;
        // The second action has no callback, which makes its row a dimmed one; the true in the
        // third marks it as destructive.
        std::vector<TaskNavigationAction> actions = {
                {QStringLiteral("Edit"), QStringLiteral("assets/icons/edit.svg"), [&] { log << "edit"; }},
                {QStringLiteral("Nothing"), QStringLiteral("assets/icons/plus.svg"), {}},
                {QStringLiteral("Delete"), QStringLiteral("assets/icons/trash.svg"), [&] { log << "delete"; }, true},
        };
        auto done = showDesktopTaskNavigationMenu(w.page, c.kind, actions, anchor);
        settle();
        auto *menu = w.findChild<DesktopDropdown *>(QStringLiteral("ModalDesktopDropdown"));
        ASSERT_TRUE(menu) << c.what;
        const auto rows = menu->rows();
        ASSERT_EQ(rows.size(), 3u) << c.what;
        for (DesktopDropdownItem *row : rows) {
            const auto &o = row->options();
            EXPECT_EQ(o.fontSize, c.fontSize) << c.what;
            EXPECT_EQ(o.maxLines, c.maxLines) << c.what;
            EXPECT_EQ(o.gap, c.gap) << c.what;
            EXPECT_EQ(o.minHeight, 0) << c.what;
            EXPECT_EQ(o.padding, QMargins(10, 10, 10, 10)) << c.what;
            EXPECT_EQ(o.iconSize, 20) << c.what;
        }
        EXPECT_FALSE(rows[0]->options().labelColor) << "the theme's own colour";
        EXPECT_EQ(rows[1]->opacityFactor(), 0.5) << c.what;
        EXPECT_EQ(rows[2]->options().labelColor, role(AppColorRole::textSecondaryRed500, Qt::red)) << c.what;
        // The dimmed row comes first because its click must leave the menu open: the click on
        // Delete below uses the same rows.
        w.click(centreIn(w, rows[1]));
        settle();
        EXPECT_FALSE(done.isCompleted()) << c.what << ": a dimmed row does nothing";
        w.click(centreIn(w, rows[2]));
        settle();
        EXPECT_EQ(log, QStringList{"delete"}) << c.what;
        ASSERT_TRUE(done.isCompleted()) << c.what;
        // Every pass finds its menu by the same object name, so a menu left over would be mistaken
        // for the next one.
        EXPECT_FALSE(w.findChild<DesktopDropdown *>(QStringLiteral("ModalDesktopDropdown"))) << c.what;
    }
}

// A side-list row: the accent label on the selection fill while selected, the navigation text
// otherwise; the count only above 0; one button that a screen reader hears selected; the colours
// move to a new state instead of jumping.
TEST(DesktopTaskMenuItem, SelectionCountAndScreenReaderState) {
    // Has to come before the item is queried below, because Qt keeps the accessible interface it
    // once made for an object.
    a11y::installAccessibility();
    QCursor::setPos(QPoint(4000, 4000)); // no hover from a pointer left here by an earlier test
    test::KitWindow w;
    auto *item = new DesktopTaskMenuItem(QStringLiteral("Inbox"), DesktopTaskMenuItem::tintedIcon(
                                                                          QStringLiteral("assets/icons/calendar.svg")),
                                         w.page);
    item->setGeometry(10, 10, 280, 36);
    item->show();
    EXPECT_EQ(item->height(), 36);
    struct Count {
        std::optional<qint64> count;
        const char *shown;
    };
    // No count, zero and a negative count look the same: an empty text.
    for (const Count &c : {Count{std::nullopt, ""}, Count{0, ""}, Count{-2, ""}, Count{7, "7"}}) {
        item->setCount(c.count);
        EXPECT_EQ(item->countText(), QString::fromLatin1(c.shown));
    }
    // The expected colours are read from the same theme roles the kit uses, so the test holds no
    // colour values of its own.
    const QColor accent = role(AppColorRole::textPrimaryOrange500, primaryColor());
    const QColor plain = role(AppColorRole::macNavigationText, textColor());
    const QColor selection = role(AppColorRole::macNavigationSelection, withOpacity(primaryColor(), 0.12));
    {
        // With motion reduced the colours change at once and can be read straight after
        // setSelected. The scope ends before the part that needs the animation.
        ScopedReducedMotion still(true);
        EXPECT_EQ(item->labelColor(), plain);
        item->setSelected(true);
        EXPECT_EQ(item->labelColor(), accent);
        EXPECT_EQ(item->fillColor(), selection);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        // The same node is asked again after the item is deselected, so its state must follow the
        // item and not be a copy from the time of the query.
        EXPECT_TRUE(node->state().selected);
        item->setSelected(false);
        EXPECT_FALSE(node->state().selected);
        // Unselected means a fully transparent fill; its red, green and blue do not matter.
        EXPECT_EQ(item->fillColor().alpha(), 0);
    }
    // With motion on, the label must still be on its way right after the change and reach the
    // accent later. Checking only the end would also pass for a jump.
    ScopedReducedMotion moving(false);
    item->setSelected(true);
    EXPECT_NE(item->labelColor(), accent) << "the change has only begun";
    EXPECT_TRUE(test::waitUntil([&] { return item->labelColor() == accent; }));
    int clicks = 0;
    QObject::connect(item, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    w.click(centreIn(w, item));
    EXPECT_EQ(clicks, 1);
}

// ---- entity form ---------------------------------------------------------------------------------

TEST(DesktopEntityForm, FrameSizesAndPaletteRules) {
    struct Size {
        QSizeF window;
        double content;
        QSizeF frame;
    };
    // The frame takes the content's height until the window less 48 is reached: 720 - 48 = 672.
    // The width is limited in the same way, 400 - 48 = 352, and a window smaller than 48 gives 0
    // rather than a negative size.
    const Size sizes[] = {{{1280, 720}, 300, {480, 300}},
                          {{1280, 720}, 900, {480, 672}},
                          {{400, 300}, 500, {352, 252}},
                          {{30, 20}, 100, {0, 0}}};
    for (const Size &s : sizes) EXPECT_EQ(desktopFormFrameSize(s.window, 480, s.content), s.frame) << s.window.width();

    // Ten rows of eight, so index 8 opens the second row and 79 is the last entry. ASSERT is used
    // because the lines below index into the list.
    ASSERT_EQ(desktopFormColors().size(), 80);
    EXPECT_EQ(desktopFormColors().at(8), QStringLiteral("#434343")); // row 2 starts with the grey ramp
    EXPECT_EQ(desktopFormColors().at(79), QStringLiteral("#46162F"));
    // The normal form has no number sign and is in upper case, so colours written differently can
    // be compared.
    EXPECT_EQ(normalizedPaletteColor("#8b1a10"), QStringLiteral("8B1A10"));
    // The check mark is black on light colours, such as yellow and white, and not on dark ones.
    EXPECT_TRUE(paletteCheckIsBlack(QColor("#FFFF54")));
    EXPECT_FALSE(paletteCheckIsBlack(QColor("#2854C5")));
    EXPECT_TRUE(paletteCheckIsBlack(QColor("#FFFFFF")));
    EXPECT_FALSE(paletteCheckIsBlack(QColor("#000000")));

    // Given in lower case, reported in the palette's own upper case spelling.
    DesktopColorPalette palette(QStringLiteral("#8b1a10"));
    EXPECT_EQ(palette.selected(), QStringLiteral("#8B1A10"));
    // The height comes from the palette's own heightForWidth, so all the rows have room before
    // their positions are compared.
    palette.resize(300, palette.heightForWidth(300));
    palette.show(); // a hidden widget gets its resize event only when shown
    // Ten rows of eight in the 300-wide selector.
    EXPECT_EQ(palette.heightForWidth(300), 12 + 10 * 24 + 9 * 4 + 12);
    // Black and the dark red share a row, while the grey ramp starts a lower one. Positions are
    // compared, not numbers, so the order is tested without tying it to pixels.
    EXPECT_EQ(palette.swatch("#000000")->y(), palette.swatch("#531607")->y());
    EXPECT_LT(palette.swatch("#531607")->y(), palette.swatch("#434343")->y());
    DesktopColorPalette none(QStringLiteral(""));
    EXPECT_EQ(none.selected(), QString());
}

TEST(DesktopEntityForm, HeaderNameFieldRowsAndColourPick) {
    test::KitWindow w;
    QStringList log;
    bool saved = false;
    std::optional<QString> picked;
    // The builder is handed the parent the form must be made in. The rows and the name field are
    // created without a parent and passed to the form, which takes them into its own tree.
    auto form = showDesktopEntityForm(w.page, [&](QWidget *parent) {
        std::vector<QWidget *> rows;
        rows.push_back(new DesktopFormSwitch(QStringLiteral("assets/icons/star.svg"), QStringLiteral("Favourite"),
                                             false, [&](bool v) { log << QStringLiteral("switch %1").arg(v); }));
        rows.push_back(new DesktopFormColor(
                QStringLiteral("Add background color"), QStringLiteral("Background color"), QStringLiteral("#8b1a10"),
                [&](QString c) { picked = c; }, [&] { log << "clear"; }));
        // Without a colour and without callbacks: this row is there for its empty look and is not
        // clicked.
        rows.push_back(new DesktopFormColor(QStringLiteral("Add background color"), QStringLiteral("Background color"),
                                            QString(), {}, {}));
        auto *name = new DesktopEditorName({.isEditing = true,
                                            .initialText = QStringLiteral("Finance"),
                                            .hintText = QStringLiteral("Name"),
                                            .validator = [](QString t) -> std::optional<QString> {
                                                // A message means the name is refused, none means it
                                                // is accepted. Blanks alone count as empty because
                                                // the text is trimmed first.
                                                if (t.trimmed().isEmpty()) return QStringLiteral("Enter a name");
                                                return std::nullopt;
                                            }});
        return new DesktopEntityForm(
                QStringLiteral("Edit tag"), [&] { saved = true; }, name, rows, parent);
    });
    settle();
    auto *frame = w.findChild<QWidget *>(QStringLiteral("DesktopFormFrame"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 480);
    auto *f = frame->findChild<DesktopEntityForm *>();
    ASSERT_TRUE(f);

    // The switch row toggles from anywhere on the row.
    auto *sw = f->findChild<DesktopFormSwitch *>();
    // One click on the label and one on the switch itself. Each must give exactly one report, so
    // the row and its switch may not both react to the same click.
    w.click(sw->labelView()->mapTo(&w, QPoint(5, 5)));
    w.click(centreIn(w, sw->switchView()));
    // Both reports say 1: the row reports the opposite of the value it was built with, and the
    // first click does not change that value.
    EXPECT_EQ(log, (QStringList{"switch 1", "switch 1"}));

    // A colour set: swatch, label and the edit and delete buttons; none set: the empty label.
    const auto colours = f->findChildren<DesktopFormColor *>();
    // The colour rows are found in the order in which they were added, so index 0 is the one with
    // a colour.
    ASSERT_EQ(colours.size(), 2);
    EXPECT_TRUE(colours[0]->hasColor());
    EXPECT_EQ(colours[0]->labelView()->text(), QStringLiteral("Background color"));
    EXPECT_FALSE(colours[1]->hasColor());
    EXPECT_EQ(colours[1]->labelView()->text(), QStringLiteral("Add background color"));
    // A row without a colour has nothing to edit or delete, so there is no trailing view at all.
    EXPECT_FALSE(colours[1]->trailingView());
    // Delete only reports. The row still holds its colour afterwards, which is why the palette
    // opened below has it selected.
    w.click(centreIn(w, colours[0]->findChild<QWidget *>(QStringLiteral("DesktopFormColorDelete"))));
    EXPECT_EQ(log.last(), QStringLiteral("clear"));
    w.click(centreIn(w, colours[0]->labelView()));
    settle();
    // Searched for in the window and not in the form, because the palette opens in a layer of its
    // own.
    auto *palette = w.findChild<DesktopColorPalette *>();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->selected(), QStringLiteral("#8B1A10"));
    // Choosing a swatch both reports the colour and closes the palette, so no confirming step
    // follows.
    w.click(centreIn(w, palette->swatch("#2854C5")));
    settle();
    EXPECT_EQ(picked, QStringLiteral("#2854C5"));
    EXPECT_FALSE(w.findChild<DesktopColorPalette *>());

    // The name shows as text until clicked, with the edit icon while hovered.
    auto *name = f->findChild<DesktopEditorName *>();
    EXPECT_FALSE(name->isTyping());
    auto *display = name->findChild<QWidget *>(QStringLiteral("DesktopEditorNameDisplay"));
    // Hover events are sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(display, &enter);
    EXPECT_TRUE(name->isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(display, &leave);
    EXPECT_FALSE(name->isHovered());
    w.click(centreIn(w, display));
    // The click leaves part of its work until after the frame. It is run here, so that the field
    // exists and has the focus when it is checked.
    flushPostFrameCallbacks();
    EXPECT_TRUE(name->isTyping());
    EXPECT_TRUE(name->field()->hasFocus());
    // Selecting everything and deleting it empties the name in one edit; the validator's message
    // must show straight away, before anything is saved.
    name->field()->selectAll();
    QTest::keyClick(name->field(), Qt::Key_Backspace);
    EXPECT_EQ(name->errorText(), QStringLiteral("Enter a name"));
    EXPECT_FALSE(name->validate());
    QTest::keyClicks(name->field(), QStringLiteral("Taxes"));
    EXPECT_TRUE(name->validate());
    EXPECT_TRUE(name->isTyping()); // typing is final

    // Save calls the callback and leaves the form open, so the close button can still be clicked
    // below.
    w.click(centreIn(w, f->header()->saveButton()));
    EXPECT_TRUE(saved);
    w.click(centreIn(w, f->header()->closeButton()));
    settle();
    EXPECT_TRUE(form.isCompleted());
    // Closing gives an invalid QVariant: the route ends without a result, and the save is known
    // only through its callback.
    EXPECT_FALSE(form.value().isValid());
}

TEST(DesktopEntityForm, NewOrUnnamedStartsTypingAndSaveCanBeOff) {
    test::KitWindow w;
    struct Case {
        bool editing;
        const char *name;
        bool typing;
    };
    // The name starts as text in one case only, when something that exists is edited and it has a
    // name. A new item starts in the field even with a name filled in.
    const Case cases[] = {{false, "", true}, {false, "Draft", true}, {true, "", true}, {true, "Finance", false}};
    for (const Case &c : cases) {
        DesktopEditorName name({.isEditing = c.editing, .initialText = QString::fromUtf8(c.name)});
        EXPECT_EQ(name.isTyping(), c.typing) << c.editing << c.name;
    }
    // An empty save callback is how a form says that saving is not possible; the button is then
    // disabled.
    DesktopEntityFormHeader header(QStringLiteral("New tag"), {});
    EXPECT_FALSE(header.saveButton()->isEnabled());
}

// Keyboard only: an existing name is renamed with Enter, a colour row without a colour opens the
// palette with Space, and a switch row leaves the keyboard to its own switch.
TEST(DesktopEntityForm, NameAndRowsWorkFromTheKeyboard) {
    test::KitWindow w;
    // Stays at 0 to the end: neither the Space on the colour row nor the Return on the name may
    // reach the switch.
    int switches = 0;
    auto form = showDesktopEntityForm(w.page, [&](QWidget *parent) {
        std::vector<QWidget *> rows;
        rows.push_back(new DesktopFormSwitch(QStringLiteral("assets/icons/star.svg"), QStringLiteral("Favourite"),
                                             false, [&](bool) { ++switches; }));
        rows.push_back(new DesktopFormColor(QStringLiteral("Add background color"), QStringLiteral("Background color"),
                                            QString(), [](QString) {}, {}));
        auto *name = new DesktopEditorName(
                {.isEditing = true, .initialText = QStringLiteral("Finance"), .hintText = QStringLiteral("Name")});
        return new DesktopEntityForm(QStringLiteral("Edit tag"), [] {}, name, rows, parent);
    });
    settle();
    auto *f = w.findChild<DesktopEntityForm *>();
    ASSERT_TRUE(f);
    auto *sw = f->findChild<DesktopFormSwitch *>();
    EXPECT_EQ(sw->focusPolicy(), Qt::NoFocus) << "its switch takes the keyboard";
    auto *colour = f->findChild<DesktopFormColor *>();
    // Only the tab bit is tested, since a focus policy may also include clicks.
    EXPECT_TRUE(colour->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(colour->accessibleName(), QStringLiteral("Add background color"));
    // The key is sent to the row itself, so the row must have the focus as it would after tabbing
    // to it.
    colour->setFocus();
    QTest::keyClick(colour, Qt::Key_Space);
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return w.findChild<DesktopColorPalette *>() != nullptr; }));
    // Closes the palette alone; the form stays open and its name is used next.
    w.key(Qt::Key_Escape);
    settle();

    auto *name = f->findChild<DesktopEditorName *>();
    auto *display = name->findChild<QWidget *>(QStringLiteral("DesktopEditorNameDisplay"));
    // A screen reader hears the current name from the text view, which is a control to activate
    // and not just a label.
    EXPECT_EQ(display->accessibleName(), QStringLiteral("Finance"));
    display->setFocus();
    QTest::keyClick(display, Qt::Key_Return);
    flushPostFrameCallbacks();
    EXPECT_TRUE(name->isTyping());
    EXPECT_TRUE(name->field()->hasFocus());
    EXPECT_EQ(switches, 0);
}

// ---- time field ----------------------------------------------------------------------------------

TEST(DesktopTimeInput, ListGeometry) {
    struct Up {
        double below, top;
        bool up;
    };
    // The list opens upwards when less than 188 is free below and there is more room above. 100
    // below and 90 above therefore stays down, 100 and 101 goes up, and equal room goes down.
    const Up ups[] = {{187, 400, true}, {188, 400, false}, {100, 90, false}, {100, 101, true}, {0, 0, false}};
    for (const Up &u : ups) EXPECT_EQ(DesktopTimeInput::opensUp(u.below, u.top), u.up) << u.below << " " << u.top;
    struct First {
        int count, initial, first;
    };
    // Five rows show at once and the initial one is put third: 38 - 2 = 36. The result is kept
    // between 0 and count - 5, so 95 of 96 gives 91, and a list of four rows starts at 0.
    const First firsts[] = {{96, 38, 36}, {96, 0, 0}, {96, 1, 0}, {96, 95, 91}, {5, 4, 0}, {6, 5, 1}, {4, 3, 0}};
    for (const First &f : firsts)
        EXPECT_EQ(DesktopTimeInput::firstRow(f.count, f.initial), f.first) << f.count << " " << f.initial;
    struct Scroll {
        int row;
        double offset, expected;
    };
    // 160 visible of 96 rows (max offset 2912); from 1152 rows 36 to 40 are wholly visible.
    const Scroll scrolls[] = {{38, 1152, 1152}, {40, 1152, 1152}, {41, 1152, 1184}, {42, 1152, 1216},
                              {36, 1152, 1152}, {35, 1152, 1120}, {95, 0, 2912}};
    // Rows are 32 high. Row 41 ends at 42 * 32 = 1344, so the offset becomes 1344 - 160 = 1184.
    // Row 35 lies above the view and is aligned to its top, 35 * 32 = 1120. A row already visible
    // leaves the offset alone.
    for (const Scroll &s : scrolls)
        EXPECT_EQ(DesktopTimeInput::scrollToRow(s.row, s.offset, 160, 2912), s.expected) << s.row;
}

namespace {
// Puts a time field in a window and plays the page that owns it: every report is logged and handed
// back through setSaved, so the field shows the new value as it would in use.
struct TimeFieldFixture {
    test::KitWindow w;
    QStringList reports;
    std::vector<bool> ready;
    DesktopTimeField *field = nullptr;
    explicit TimeFieldFixture(QString saved, QPoint at = {400, 200}, QString start = {}) {
        DesktopTimeField::Options o;
        o.saved = saved;
        o.hintText = QStringLiteral("Add time");
        o.startText = start;
        // The callbacks capture this and read field only when they are called, after the
        // constructor has set it. The fixture must therefore stay where it was built.
        o.onValue = [this](QDateTime t) {
            reports << t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            // The field does not keep a committed time by itself in these tests; without this line
            // it would return to the old saved text.
            field->setSaved(t.toString(QStringLiteral("HH:mm")));
        };
        o.onDeleteText = [this] {
            reports << QStringLiteral("deleted");
            field->setSaved(QString());
        };
        o.onTimeInputReady = [this](bool r) { ready.push_back(r); };
        // The page is the parent and deletes the field, so the fixture holds a plain pointer.
        field = new DesktopTimeField(o, w.page);
        field->setGeometry(QRect(at, QSize(240, 44)));
        field->show();
    }
    // A real click gives the focus, and settle lets the list of options open before the test looks
    // for it.
    void focus() {
        w.click(centreIn(w, field->lineEdit()));
        settle();
    }
    void type(const QString &keys) { QTest::keyClicks(field->lineEdit(), keys); }
    void key(Qt::Key k) { QTest::keyClick(field->lineEdit(), k); }
};
} // namespace

TEST(DesktopTimeField, TypingEnterAndClamping) {
    TimeFieldFixture f{QString()};
    EXPECT_EQ(f.field->lineEdit()->placeholderText(), QStringLiteral("Add time"));
    EXPECT_FALSE(f.field->showsClearButton());
    f.focus();
    f.type(QStringLiteral("930"));
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("93:0"));
    f.type(QStringLiteral("0"));
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("93:00"));
    // The last readiness report counts: with 93:00 the text is complete, although the hour is
    // limited only on commit.
    EXPECT_TRUE(f.ready.back());
    f.type(QStringLiteral("1")); // refused: the old value stays
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("93:00"));
    f.key(Qt::Key_Return);
    // A report is a full date and time. The day is 2000-01-01 for all of them, so only the time
    // part carries a meaning.
    EXPECT_EQ(f.reports, QStringList{"2000-01-01 23:00"});
    EXPECT_FALSE(f.ready.back());
    EXPECT_FALSE(f.field->lineEdit()->hasFocus());
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("23:00")); // the saved value again

    struct Case {
        const char *typed;
        const char *report; // empty: nothing reported
    };
    // The rules known from the input's logic, now through real keys. 7:5 reports nothing because
    // its minutes have a single digit.
    const Case cases[] = {{"1", "10:00"}, {"2", "20:00"}, {"9", ""}, {"25:70", "23:59"}, {"7:5", ""}};
    for (const Case &c : cases) {
        // A new window and field for each row, so its reports start empty and no saved time
        // carries over.
        TimeFieldFixture g{QString()};
        g.focus();
        g.type(QString::fromLatin1(c.typed));
        // The Enter of the number pad, as Return was used above; both must commit.
        g.key(Qt::Key_Enter);
        // An empty string in the table has a zero as its first character, which selects the empty
        // list of reports.
        const QStringList expected =
                *c.report ? QStringList{QStringLiteral("2000-01-01 ") + QString::fromLatin1(c.report)} : QStringList{};
        EXPECT_EQ(g.reports, expected) << c.typed;
    }
}

TEST(DesktopTimeField, ListArrowsEscapeClickAndClear) {
    TimeFieldFixture f{QStringLiteral("09:30")};
    EXPECT_TRUE(f.field->showsClearButton());
    f.focus();
    TimeOptionsList *list = f.field->optionsList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->options().size(), 96);
    // The saved time decides where the list opens but is not active yet, so Enter on an untouched
    // list has no option to take.
    EXPECT_FALSE(list->activeIndex());
    EXPECT_EQ(list->firstVisibleRow(), 36); // 09:30 is the third visible row
    // The clear button gives way while the field is being edited and returns when editing ends.
    EXPECT_FALSE(f.field->showsClearButton());
    // All the text is selected on focus, so the first key typed replaces the old time instead of
    // adding to it.
    EXPECT_EQ(f.field->lineEdit()->selectedText(), QStringLiteral("09:30"));
    // The first arrow counts from the saved time's row: 38 + 1 = 39.
    f.key(Qt::Key_Down);
    EXPECT_EQ(list->activeIndex(), 39);
    f.key(Qt::Key_Up);
    EXPECT_EQ(list->activeIndex(), 38);
    for (int i = 0; i < 100; ++i) f.key(Qt::Key_Down);
    EXPECT_EQ(list->activeIndex(), 95); // stays within the list
    // The end of the scroll range: 96 rows of 32 less the 160 that are visible, 3072 - 160 = 2912.
    EXPECT_EQ(list->offset(), 2912);

    // Escape drops the typed text without a report.
    f.type(QStringLiteral("1"));
    // Typing narrows the options to those that begin with the text: ten hours of four quarters
    // each.
    EXPECT_EQ(f.field->optionsList()->options().size(), 40); // 10:00 .. 19:45
    f.key(Qt::Key_Escape);
    EXPECT_TRUE(f.reports.isEmpty());
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("09:30"));
    EXPECT_FALSE(f.field->optionsList());

    // A click on an option commits it.
    f.focus();
    // Escape has closed the first list, so the old pointer may no longer be used.
    list = f.field->optionsList();
    ASSERT_TRUE(list);
    // Row 38 can be clicked without scrolling because the list opens at row 36 and shows five.
    const QRect third = list->rowRect(38);
    f.w.click(list->mapTo(&f.w, third.center()));
    settle();
    // Choosing the time that is already saved is still reported; the field does not compare it
    // with the old value.
    EXPECT_EQ(f.reports, QStringList{"2000-01-01 09:30"});

    // The clear button empties the time.
    ASSERT_TRUE(f.field->showsClearButton());
    f.w.click(centreIn(f.w, f.field->findChild<QWidget *>(QStringLiteral("DesktopTimeFieldClear"))));
    settle();
    // Clearing goes through its own callback and not through a value, so the owner can tell a
    // deletion from a time.
    EXPECT_EQ(f.reports.last(), QStringLiteral("deleted"));
    EXPECT_EQ(f.field->lineEdit()->text(), QString());
    EXPECT_FALSE(f.field->showsClearButton());
}

TEST(DesktopTimeField, EndEqualToStartNearTheBottomAndTypingKeepsItsText) {
    // The field's bottom is at 640 + 44 = 684, near the lower edge of the window. Its saved end
    // equals its start and therefore counts as not set.
    TimeFieldFixture end{QStringLiteral("10:00"), QPoint(400, 640), QStringLiteral("10:00")};
    EXPECT_EQ(end.field->lineEdit()->text(), QString()); // shows the hint
    end.focus();
    EXPECT_TRUE(end.field->opensUp()); // 36 free below, 640 above
    ASSERT_TRUE(end.field->optionsList());
    // The panel (its widget keeps 10 of shadow room below it) ends 4 above the field.
    EXPECT_EQ(end.field->optionsList()->geometry().bottom() + 1 - 10, end.field->geometry().top() - 4);

    TimeFieldFixture f{QStringLiteral("09:30")};
    f.focus();
    f.type(QStringLiteral("11"));
    // A saved value that arrives during typing must not overwrite the text. It is kept and shown
    // once the editing ends.
    f.field->setSaved(QStringLiteral("12:00")); // the picker saves meanwhile
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("11"));
    // A press outside the field finishes: 11 is not a time, nothing reported, the new saved value shows.
    f.w.click(QPoint(50, 600));
    settle();
    // Leaving the field commits by the same rules as Enter, and text that is not a time is dropped
    // without a report.
    EXPECT_TRUE(f.reports.isEmpty());
    EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("12:00"));
    EXPECT_FALSE(f.field->lineEdit()->hasFocus());
}
// ---- dialog frame --------------------------------------------------------------------------------

// A scrolled body inside a rounded dialog frame: what reaches the window's backing store along the
// frame's sides must be the body, never pixels moved in from outside the rounded corners.
TEST(DesktopDialogFrame, ScrollingTheBodyLeavesNoCornerTracesAlongTheSides) {
    test::KitWindow w(QSize(900, 700));
    w.page->setAutoFillBackground(true);
    // The page is red and the body white, so a pixel dragged in from outside the frame cannot be
    // taken for the body.
    QPalette pagePalette = w.page->palette();
    pagePalette.setColor(QPalette::Window, QColor(200, 0, 0));
    w.page->setPalette(pagePalette);
    const QColor body(255, 255, 255);
    // Set by the builder below; the test needs it to scroll and, at the end, to close the dialog.
    QScrollArea *scroll = nullptr;
    auto shown = showDesktopPropertiesDialog(
            w.page,
            [&](QWidget *parent) -> QWidget * {
                scroll = new QScrollArea(parent);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setWidgetResizable(true);
                // No bar along the right side: both sides are the body's colour.
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                QPalette pal = scroll->viewport()->palette();
                pal.setColor(QPalette::Window, body);
                scroll->viewport()->setPalette(pal);
                scroll->viewport()->setBackgroundRole(QPalette::Window);
                scroll->viewport()->setAutoFillBackground(true);
                // The tall widget paints no background of its own, so the viewport's white is seen
                // through it. At 3000 it leaves far more room to scroll than is used.
                auto *tall = new QWidget();
                tall->setMinimumHeight(3000);
                scroll->setWidget(tall);
                return scroll;
            },
            false, QSizeF(600, 500), QMargins(24, 24, 24, 24));
    settle();
    auto *frame = w.findChild<DialogFrame *>(QStringLiteral("DesktopPropertiesDialog"));
    ASSERT_TRUE(frame && scroll);
    const QRect inWindow(frame->mapTo(&w, QPoint(0, 0)), frame->size());
    // Twelve small steps, each painted before the next: traces would come from moving pixels
    // already drawn, and one large jump could repaint everything. The total is 12 * 37 = 444.
    for (int step = 0; step < 12; ++step) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + 37);
        settle();
    }
    // Taken from the screen and not with QWidget::grab, which would render the widgets anew and
    // hide traces left in the window.
    const QImage shot = w.screen()->grabWindow(w.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    // The image is in device pixels while the geometry is in logical ones, so every point is
    // scaled before it is read.
    const qreal dpr = shot.devicePixelRatio();
    // The straight parts of both sides, well above the bottom corners' arcs.
    int wrong = 0;
    // One pixel inside each side, leaving out 30 at the top and bottom where the corners are
    // round.
    for (int y = inWindow.top() + 30; y < inWindow.bottom() - 30; ++y)
        for (int x : {inWindow.left() + 1, inWindow.right() - 1})
            if (shot.pixelColor(QPoint(int(x * dpr), int(y * dpr))) != body) ++wrong;
    EXPECT_EQ(wrong, 0);
    closeRoute(scroll);
    settle();
    EXPECT_TRUE(shown.isCompleted());
}

// A dialog fitted to its content grows when rows arrive after it was shown (a list read later),
// and stays within the window.
TEST(DesktopDialogFrame, AFittedDialogGrowsWithRowsAddedAfterItWasShown) {
    test::KitWindow w(QSize(900, 700));
    QVBoxLayout *rows = nullptr;
    auto shown = showDesktopPropertiesDialog(
            w.page,
            [&](QWidget *parent) -> QWidget * {
                auto *body = new QWidget(parent);
                rows = new QVBoxLayout(body);
                rows->addWidget(new QLabel(QStringLiteral("Title"), body));
                return body;
            },
            true, QSizeF(600, 500), QMargins(24, 24, 24, 24));
    settle();
    auto *frame = w.findChild<DialogFrame *>(QStringLiteral("DesktopPropertiesDialog"));
    ASSERT_TRUE(frame && rows);
    // Measured after settling, so it is the height fitted to the title alone.
    const int before = frame->height();
    for (int i = 0; i < 4; ++i) {
        auto *row = new QWidget(frame->content());
        // A fixed height makes the expected growth certain: four rows need at least 4 * 40 = 160.
        // The layout's spacing may add to that, hence the comparison with at least.
        row->setFixedHeight(40);
        rows->addWidget(row);
    }
    settle();
    EXPECT_GE(frame->height(), before + 160);
    // Another 40 * 40 = 1600 is more than the window has, so the frame must stop at the window's
    // 700 less the margin of 48.
    for (int i = 0; i < 40; ++i) {
        auto *row = new QWidget(frame->content());
        row->setFixedHeight(40);
        rows->addWidget(row);
    }
    settle();
    EXPECT_LE(frame->height(), 700 - 48);
    // Closes the dialog while the window still exists, so the route ends before the test's objects
    // go.
    QTest::keyClick(frame->content(), Qt::Key_Escape);
    settle();
}

// A dialog's content is made in its frame, under the window's style sheet: nothing of it is moved
// and styled again once made (a window of many widgets would be restyled whole), and the frame's
// corner guards still lie above it.
TEST(DesktopDialogFrame, TheContentIsMadeInItsFrameAndNotStyledAgain) {
    test::KitWindow w(QSize(900, 700));
    // Set before the dialog is opened, so the sheet already applies in the place where the content
    // is made.
    w.setStyleSheet(QStringLiteral("QLabel { color: #123456; }"));
    // Counts style changes and returns false, so the events still reach the widgets they were
    // meant for.
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::StyleChange) ++count;
            return false;
        }
    } changes;
    QWidget *madeIn = nullptr;
    QWidget *body = nullptr;
    auto shown = showDesktopPropertiesDialog(
            w.page,
            [&](QWidget *parent) -> QWidget * {
                madeIn = parent;
                body = new QWidget(parent);
                auto *rows = new QVBoxLayout(body);
                for (int i = 0; i < 20; ++i) rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), body));
                // The filters are put on at the end of the builder, so the count starts when the
                // content is complete and styling during its making is left out.
                body->installEventFilter(&changes);
                for (QLabel *label : body->findChildren<QLabel *>()) label->installEventFilter(&changes);
                return body;
            },
            false, QSizeF(600, 500), QMargins(24, 24, 24, 24));
    settle();
    auto *frame = w.findChild<DialogFrame *>(QStringLiteral("DesktopPropertiesDialog"));
    ASSERT_TRUE(frame && body);
    // The parent given to the builder is the frame itself, so no reparenting is needed later;
    // moving a widget to another parent is what would style it again.
    EXPECT_EQ(madeIn, frame);
    EXPECT_EQ(body->parentWidget(), frame);
    EXPECT_EQ(frame->content(), body);
    EXPECT_EQ(changes.count, 0);
    // A count of 0 would also result if the sheet never reached the labels. The colour in the
    // palette shows that it did.
    EXPECT_EQ(body->findChild<QLabel *>()->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(body->isVisible());
    // The content's geometry is relative to the frame, so equality with the frame's rect means
    // that it fills it wholly.
    EXPECT_EQ(body->geometry(), frame->rect());
    // The guards come after the content among the frame's children: they are painted above it.
    const QObjectList order = frame->children();
    // Qt paints siblings in the order of the children list, later ones on top, so only guards
    // after this index lie above the content.
    const qsizetype at = order.indexOf(body);
    int guardsAbove = 0;
    for (qsizetype i = at + 1; i < order.size(); ++i)
        if (order[i]->objectName() == QStringLiteral("DialogFrameCornerGuard")) ++guardsAbove;
    EXPECT_EQ(guardsAbove, 4);
    // Any widget inside the dialog identifies its route. Closing it here lets the task complete
    // before it is checked.
    closeRoute(body);
    settle();
    EXPECT_TRUE(shown.isCompleted());
}

} // namespace desktop_forms_test
