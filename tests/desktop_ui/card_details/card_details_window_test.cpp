// The card window as a user drives it, on a real card holder over a real database file: the
// blocks per role, the menu and its link, the budget, archive, restore and move pickers, Escape,
// the cover banner, and what is saved when the window closes.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/helpers/clipboard_text.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "platform/preferences/preferences_store.h"
#include "desktop_ui/card_details/card_details_logic.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/card_details/card_discussion_part.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/discussion_preview.h"
#include "desktop_ui/card_details/card_pickers.h"
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "screens/boards/boards_services.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <iostream>

using namespace vel;
using namespace vel::card_details;
using namespace vel::test;

namespace card_details_window_test {

// Wraps an object owned elsewhere in a shared pointer whose deleter does nothing, so the locator
// can hold it without destroying it. The object must outlive every copy of the pointer, which is
// why the fixture empties the locator before its base class tears the services down.
template <class T>
std::shared_ptr<T> cdwtLent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// Runs pending events, post-frame callbacks and deferred deletions in turn. Deletions are sent by
// hand because plain event processing may leave deleteLater() objects alive. Ten rounds let work
// queued by one round finish in a later one. The count is fixed, so a result that comes from the
// database thread still needs waitUntil.
void cdwtSettle() {
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Clicks the middle of the widget and settles. A failed assertion here leaves only this helper,
// not the test that called it, and after the call a pointer to a widget that the click closed may
// dangle.
void cdwtClick(QWidget *w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    cdwtSettle();
}

// Puts real services over the fixture's database into the locator, and a board with two columns
// and one card into the database. Tests change rows with sql() while no card window is open, open
// the window with open(), act on it, and read the outcome back with stored(), so what they check
// is what was written and not only what is shown.
class CardWindow : public KanbanFixture {
protected:
    void SetUp() override {
        // The base class goes first because the lines below dereference the services it makes. The
        // locator is then emptied, so that nothing registered earlier is found in their place.
        KanbanFixture::SetUp();
        auto &l = locator();
        l.resetForTests();
        l.registerSingleton<BoardsService>(cdwtLent<BoardsService>(*boards));
        l.registerSingleton<KanbanService>(cdwtLent<KanbanService>(*kanban));
        l.registerSingleton<CardPropertiesService>(cdwtLent<CardPropertiesService>(*cards));
        l.registerSingleton<SyncService>(cdwtLent<SyncService>(sync));
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<TaskNotificationPlanner>(cdwtLent<TaskNotificationPlanner>(planner));
        l.registerSingleton<SettingsService>(cdwtLent<SettingsService>(settings));
        // This hook and the clipboard writer below keep a pointer to the fixture, so TearDown has
        // to take both away again.
        boards_ui::environment().databasesFolder = [this] { return svc.databasePath(); };
        ClipboardText::setWriter([this](const QString &t) { clipboard = t; });
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
        card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
        window = std::make_unique<KitWindow>();
    }
    // The order matters. Windows close first, while the services their last saves need are still
    // registered; then the widgets go, then the hooks and the locator, and the base class last.
    void TearDown() override {
        for (auto *w : window->findChildren<CardDetailsWindow *>()) w->closeWindow();
        cdwtSettle();
        window.reset();
        cdwtSettle();
        // The condition is never true, so this simply runs the event loop for 50 ms and gives late
        // replies time to arrive before the services go away.
        waitUntil([] { return false; }, 50);
        // Puts the default pickers back. Tests replace them with lambdas that refer to their own
        // local variables, which must not be called once the test has ended.
        cardPickers() = {};
        ClipboardText::setWriter(nullptr);
        boards_ui::environment().databasesFolder = nullptr;
        locator().resetForTests();
        KanbanFixture::TearDown();
    }
    // Opens the window on a card freshly read from the database, which must exist, as the result
    // is dereferenced unchecked. The names stand for what the opener knows about the columns.
    // Returns null if no window came up, so callers assert the result first.
    CardDetailsWindow *open(const QString &uid = QStringLiteral("C"), QMap<QString, QString> names = {}) {
        CardWindowArgs args;
        args.card = *vel::test::waitFor(cards->getCardByUid(uid));
        args.columnNames = std::move(names);
        args.returnBoardUid = QStringLiteral("B");
        showCardDetails(window->page, args);
        CardDetailsWindow *w = shown();
        // The role arrives after the window is shown, and the set of blocks depends on it. Without
        // this wait a test could look at blocks that are about to change.
        if (w) waitUntil([&] { return w->roleResolved(); });
        cdwtSettle();
        return w;
    }
    // The budget picker on screen now (one that is closing is no longer visible).
    CardBudgetPickerView *shownBudgetPicker() const {
        for (auto *w : window->findChildren<QWidget *>(QStringLiteral("CardBudgetPicker")))
            if (auto *p = dynamic_cast<CardBudgetPickerView *>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    // A window on its way out can still be a child of the main window, so only one whose route is
    // active counts. Null therefore means closed, even before the widget is deleted.
    CardDetailsWindow *shown() const {
        for (auto *w : window->findChildren<CardDetailsWindow *>())
            if (kit::Route::of(w) && kit::Route::of(w)->isActive()) return w;
        return nullptr;
    }
    // Blocks until the row is read and throws if the card is gone. A test that expects a deletion
    // must query the service itself.
    CardElement stored(const QString &uid = QStringLiteral("C")) {
        return vel::test::waitFor(cards->getCardByUid(uid)).value();
    }
    // Writes to the tables directly and not through the services, to set up states such as someone
    // else's board.
    void sql(const QString &statement, const sqlite::DbParams &p = {}) { db().execute(statement, p); }

    // As a member it keeps the language English for the whole test, which the label comparisons
    // rely on.
    ScopedLanguage en{QStringLiteral("en")};
    CountingPlanner planner;
    QString clipboard;
    std::unique_ptr<KitWindow> window;
};

TEST_F(CardWindow, OwnerSeesEveryBlockAndAReaderNeitherEditsNorReachesThemByKeyboard) {
    // The column holds a hundred times the budget: 123456700 here is read back as 1234567 and
    // shown as 1 234 567.
    sql(QStringLiteral("UPDATE Cards SET user = ?, cost = 123456700 WHERE uid = 'C'"), {kBoardsMe});
    // The opener passes another name for S1 on purpose, to show that the one in the database
    // replaces it.
    CardDetailsWindow *w = open(QStringLiteral("C"), {{QStringLiteral("S1"), QStringLiteral("To do")}});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role(), BoardUserRole::owner);
    EXPECT_EQ(w->columnLabelWidget()->text(), QStringLiteral("Column S1")) << "the stored name follows the opener's";
    // The performer and the budget are set, so they appear as plain blocks, while the cover is not
    // and appears as an offer.
    EXPECT_EQ(w->blockNames(), (QStringList{"performer", "term", "coverOffer", "budget", "move"}));
    EXPECT_EQ(w->blockText(QStringLiteral("budget")),
              QStringLiteral("1") + QChar(0x00A0) + "234" + QChar(0x00A0) + "567");
    EXPECT_FALSE(w->nameEdit()->isReadOnly());
    EXPECT_TRUE(w->archiveButton()->isEnabled());
    w->closeWindow();
    cdwtSettle();

    // The same card for a reader of someone else's board.
    sql(QStringLiteral("UPDATE Boards SET creatorEmail = 'boss@x.com', reads = ? WHERE uid = 'B'"), {kBoardsMe});
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role(), BoardUserRole::reader);
    EXPECT_EQ(w->blockNames(), (QStringList{"performer", "term", "budget"})) << "no offers and no Move";
    // Disabled and out of the focus chain are checked separately, because a block must be closed
    // to the mouse and to the Tab key alike.
    for (const char *name : {"performer", "term", "budget"}) {
        EXPECT_FALSE(w->block(QString::fromLatin1(name))->isEnabled()) << name;
        EXPECT_EQ(w->block(QString::fromLatin1(name))->focusPolicy(), Qt::NoFocus) << name;
    }
    EXPECT_TRUE(w->nameEdit()->isReadOnly());
    EXPECT_EQ(w->nameEdit()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(w->descriptionField()->isEditable());
    EXPECT_FALSE(w->archiveButton()->isEnabled());
    // Every write path checks the role, also when called directly.
    vel::test::waitFor(w->pickBudget());
    vel::test::waitFor(w->archiveOrRestore());
    vel::test::waitFor(w->runMenuAction(CardMenuAction::remove));
    cdwtSettle();
    // Reading the card also shows that the remove action did nothing, since stored() throws when
    // the row is missing. The unchanged cost and stage cover the two other calls.
    EXPECT_EQ(stored().cost, 1234567);
    EXPECT_EQ(stored().stage, QStringLiteral("S1"));
}

// Under the program's own style sheet (which pads text fields) the name starts where the
// description under it starts, and the block keeps its 16 px inset around both.
TEST_F(CardWindow, TheNameLinesUpWithTheDescriptionUnderTheProgramsStyleSheet) {
    const ThemeManager &theme = ThemeManager::instance();
    // The sheet is set before the card opens, so the window is laid out with its paddings from the
    // start.
    window->setStyleSheet(styleSheet(theme.theme(), theme.typography()));
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    QPlainTextEdit *name = w->nameEdit();
    QWidget *block = name->parentWidget();
    QTextCursor start(name->document());
    // Measures where the first character is drawn, not where the field's frame begins. The cursor
    // rectangle is in viewport coordinates, so it is mapped from the viewport; mapping it from the
    // field would lose the padding being tested.
    start.setPosition(0);
    const QPoint caret = name->viewport()->mapTo(block, name->cursorRect(start).topLeft());
    const QPoint description = w->descriptionField()->mapTo(block, QPoint(0, 0));
    // Two pixels of play allow for small differences in how the two text widgets place their text.
    EXPECT_NEAR(caret.x(), description.x(), 2);
    EXPECT_NEAR(caret.x(), 16, 2);
    EXPECT_NEAR(caret.y(), 16, 2);
}

TEST_F(CardWindow, MenuCopiesExactlyTheLinkAndEscapeClosesTheMenuBeforeTheWindowSavingTheName) {
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    vel::test::waitFor(w->runMenuAction(CardMenuAction::copyLink));
    EXPECT_EQ(clipboard, QStringLiteral("vel://card?{C}"));
    vel::test::waitFor(w->runMenuAction(CardMenuAction::toggleFiles));
    EXPECT_TRUE(w->filesOnly());

    w->nameEdit()->setFocus();
    // The new name is only typed, not confirmed, so the check at the end shows that closing the
    // window saves it.
    w->nameEdit()->setPlainText(QStringLiteral("Renamed card"));
    // The menu button: the menu glyph turned a three-quarter turn (its dots lie flat).
    EXPECT_EQ(w->menuButton()->asset(), QStringLiteral("assets/icons/task_properties_menu.svg"));
    EXPECT_EQ(w->menuButton()->iconRotation(), 270);
    EXPECT_TRUE(kit::hasIcon(w->menuButton()->asset()));
    cdwtClick(w->menuButton());
    ASSERT_TRUE(kit::GlassMenuOverlayRegistry::menuIsOpened());
    // The key goes to whatever holds the focus, as a real key press would, and to the window if
    // nothing does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    cdwtSettle();
    EXPECT_FALSE(kit::GlassMenuOverlayRegistry::menuIsOpened());
    EXPECT_TRUE(shown()) << "the first Escape closes only the menu";
    window->navigator->pop(); // what Escape asks of the window's route
    cdwtSettle();
    EXPECT_FALSE(shown());
    // The save runs on after the window has gone, so the database is polled and not read once.
    ASSERT_TRUE(waitUntil([&] { return stored().name == QStringLiteral("Renamed card"); }));
}

TEST_F(CardWindow, DeleteFromTheMenuRemovesTheCardAndClosesTheWindow) {
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    vel::test::waitFor(w->runMenuAction(CardMenuAction::remove));
    cdwtSettle();
    EXPECT_FALSE(shown());
    // Asks the service directly, because stored() would throw at the very moment the card is gone.
    ASSERT_TRUE(waitUntil([&] { return !vel::test::waitFor(cards->getCardByUid(QStringLiteral("C"))).has_value(); }));
}

TEST_F(CardWindow, BudgetPickerTakesDigitsAndAnEmptyFieldRemovesTheBudget) {
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    // The card has no cost yet, so the row is the offer. It turns into the "budget" block after
    // saving and back again once the budget is removed.
    cdwtClick(w->block(QStringLiteral("budgetOffer")));
    auto *picker = shownBudgetPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->field()->text().isEmpty());
    // The focus may come a little after the picker is shown, and keys typed before that would be
    // lost.
    ASSERT_TRUE(waitUntil([&] { return window->focusWidget() == picker->field(); })) << "typing goes nowhere";
    EXPECT_EQ(picker->counter()->text(), QStringLiteral("0/10"));
    // The letter is dropped and the zeros stay as typed, so five keys leave the four characters
    // 0070.
    QTest::keyClicks(window->focusWidget(), QStringLiteral("00a70"));
    EXPECT_EQ(picker->field()->text(), QStringLiteral("0070"));
    EXPECT_EQ(picker->counter()->text(), QStringLiteral("4/10"));
    // Four characters are there already, so seven more would make eleven; the last one is refused
    // and ten remain.
    QTest::keyClicks(picker->field(), QStringLiteral("1234567"));
    EXPECT_EQ(picker->field()->text().size(), 10) << "the eleventh digit cannot be entered";
    // Goes back to leading zeros, which stay in the field but not in the saved number: 0070 is
    // stored as 70.
    picker->field()->setText(QStringLiteral("0070"));
    cdwtClick(picker->saveButton());
    ASSERT_TRUE(waitUntil([&] { return stored().cost == 70; }));
    ASSERT_TRUE(waitUntil([&] { return w->block(QStringLiteral("budget")) != nullptr; }));
    EXPECT_EQ(w->blockText(QStringLiteral("budget")), QStringLiteral("70"));

    cdwtClick(w->block(QStringLiteral("budget")));
    // The pointer is fetched anew because the first picker has closed and may be deleted. The wait
    // gives the second one time to appear.
    ASSERT_TRUE(waitUntil([&] { return (picker = shownBudgetPicker()) != nullptr; }));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->field()->text(), QStringLiteral("70"));
    picker->field()->clear();
    cdwtClick(picker->saveButton());
    ASSERT_TRUE(waitUntil([&] { return stored().cost == 0; }));
    ASSERT_TRUE(waitUntil([&] { return w->block(QStringLiteral("budgetOffer")) != nullptr; }));
}

TEST_F(CardWindow, ArchiveThenRestoreCloseExactlyTheirOwnDialogAndTheWindow) {
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    cdwtClick(w->archiveButton());
    // The picker is looked up by its object name and then cast, so a widget of another type under
    // that name would give null and fail the assertion.
    auto *picker =
            dynamic_cast<CardArchivePickerView *>(window->findChild<QWidget *>(QStringLiteral("card-archive-menu")));
    ASSERT_TRUE(picker);
    // Two quick clicks close the picker once.
    picker->select(QStringLiteral("SuccessStage"));
    picker->select(QStringLiteral("FailStage"));
    cdwtSettle();
    EXPECT_FALSE(shown());
    ASSERT_TRUE(waitUntil([&] { return stored().stage == QStringLiteral("SuccessStage"); }));

    // A dialog that lies under the card window stays when the restore closes the window.
    Completer<QVariant> under = kit::showBaseAlertDialog(window->page, QStringLiteral("Under"));
    cdwtSettle();
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->columnLabelWidget()->text(), QStringLiteral("Completed"));
    EXPECT_EQ(w->archiveButton()->asset(), QStringLiteral("assets/icons/archive_restore.svg"));
    // Answers the confirmation with yes, so that the restore runs without a dialog on screen.
    cardPickers().restoreQuestion = [](QWidget *) -> QCoro::Task<bool> { co_return true; };
    vel::test::waitFor(w->archiveOrRestore());
    cdwtSettle();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(under.isCompleted()) << "only the card's own window closed";
    // Restoring clears the stage: the card comes back unsorted and does not return to S1, where it
    // was before.
    ASSERT_TRUE(waitUntil([&] { return stored().stage.isEmpty(); }));
}

TEST(CardArchiveMenu, PlacedUnderTheButtonsRightEdgeAndInsideTheWindow) {
    struct Case {
        const char *what;
        QRectF anchor;
        QSizeF layer;
        QMarginsF padding;
        QRectF menu;
    };
    // The menu wants 240 by 96 and keeps 8 px from the edges. In the first row the button ends at
    // 740 and 90, giving 740 - 240 = 500 and 90 + 8 = 98. Near the left edge 50 - 240 is negative
    // and becomes 8. A layer 200 wide leaves 184, and one 600 high pushes the menu up to 600 - 8 -
    // 96 = 496. With a left padding of 20 it starts at 28, and a layer 50 high leaves 34 for its
    // height.
    const Case cases[] = {
            {"right edges meet, 8 px below", {700, 50, 40, 40}, {1000, 700}, {}, {500, 98, 240, 96}},
            {"a button near the left edge", {10, 50, 40, 40}, {1000, 700}, {}, {8, 98, 240, 96}},
            {"a narrow window", {150, 50, 40, 40}, {200, 700}, {}, {8, 98, 184, 96}},
            {"a button near the bottom", {700, 560, 40, 40}, {1000, 600}, {}, {500, 496, 240, 96}},
            {"a padded screen", {0, 0, 40, 40}, {1000, 700}, {20, 30, 0, 0}, {28, 48, 240, 96}},
            {"a window too low for the menu", {700, 0, 40, 40}, {1000, 50}, {}, {500, 8, 240, 34}},
    };
    for (const Case &c : cases) EXPECT_EQ(archiveMenuPlace(c.anchor, c.layer, c.padding, 96), c.menu) << c.what;
}

TEST_F(CardWindow, ArchivePickerHangsUnderTheArchiveButtonAndFollowsIt) {
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    cdwtClick(w->archiveButton());
    auto *picker = window->findChild<QWidget *>(QStringLiteral("card-archive-menu"));
    ASSERT_TRUE(picker && picker->isVisible());
    // Measures button and menu anew at each call, both in overlay coordinates, so the same check
    // serves before and after the resize.
    auto expectUnder = [&](const char *when) {
        const QRectF button = kit::rectInOverlay(w->archiveButton());
        const QRectF menu = kit::rectInOverlay(picker);
        EXPECT_EQ(menu.right(), button.right()) << when;
        EXPECT_EQ(menu.top(), button.bottom() + 8) << when;
        EXPECT_EQ(menu.width(), kArchiveMenuWidth) << when;
        EXPECT_GE(menu.height(), 2 * 40) << when << ": both entries show";
    };
    expectUnder("opened");
    const QRectF before = kit::rectInOverlay(w->archiveButton());
    window->resize(window->width() + 240, window->height() + 120);
    cdwtSettle();
    // Guards the check that follows: if the button had not moved, a menu that stayed in place
    // would pass as well.
    ASSERT_NE(kit::rectInOverlay(w->archiveButton()), before) << "the card window moved with the resize";
    expectUnder("after the window grew");
    // Dismissed, it leaves the card where it was.
    window->key(Qt::Key_Escape);
    cdwtSettle();
    // Escape takes away the picker alone. The card window stays and, as no entry was chosen, the
    // stage is still S1.
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("card-archive-menu")));
    EXPECT_TRUE(shown());
    EXPECT_EQ(stored().stage, QStringLiteral("S1"));
}

TEST_F(CardWindow, MovePickerTicksTheCurrentColumnAndSavesTheChosenOne) {
    // The second column loses its name so that its row has to show the substitute text.
    sql(QStringLiteral("UPDATE Stages SET name = '' WHERE uid = 'S2'"));
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    cdwtClick(w->block(QStringLiteral("move")));
    // The board's columns are read on the database thread before the picker opens.
    CardMovePickerView *picker = nullptr;
    // The lambda sets the pointer as well as testing it, so once the wait succeeds the picker can
    // be used at once.
    ASSERT_TRUE(waitUntil([&] {
        picker = dynamic_cast<CardMovePickerView *>(window->findChild<QWidget *>(QStringLiteral("CardMovePicker")));
        return picker != nullptr;
    }));
    ASSERT_EQ(picker->rows().size(), 2);
    EXPECT_TRUE(picker->rows()[0]->property("selected").toBool());
    EXPECT_EQ(picker->rows()[1]->findChild<QLabel *>()->text(), QStringLiteral("Unsorted"));
    EXPECT_TRUE(picker->otherBoardRow());
    cdwtClick(picker->rows()[1]);
    // A click only marks the column. Nothing has to be stored until the save button is pressed,
    // further down.
    EXPECT_EQ(picker->selected(), QStringLiteral("S2"));
    // The chosen row's tick is the accent check, not a dark stroke.
    const QImage tick = picker->rows()[1]->grab().toImage();
    const QColor accent = kit::role(AppColorRole::iconOrange500);
    bool accentTick = false;
    // Looks for one pixel close to the accent colour in the right half of the row, where the tick
    // is drawn, and stops at the first. A difference below 24 in each channel allows for smoothed
    // edges.
    for (int y = 0; y < tick.height() && !accentTick; ++y)
        for (int x = tick.width() / 2; x < tick.width() && !accentTick; ++x) {
            const QColor c = tick.pixelColor(x, y);
            accentTick = std::abs(c.red() - accent.red()) < 24 && std::abs(c.green() - accent.green()) < 24 &&
                    std::abs(c.blue() - accent.blue()) < 24;
        }
    EXPECT_TRUE(accentTick);
    cdwtClick(picker->saveButton());
    ASSERT_TRUE(waitUntil([&] { return stored().stage == QStringLiteral("S2"); }));
    EXPECT_TRUE(shown()) << "a move within the board keeps the window";
}

// The cover picture is one of the card's files: a row of Card_files names its folder and name.
TEST_F(CardWindow, CoverBannerCollapsesOnScrollAndAColourThatCannotBeReadFallsBack) {
    // The folder is named after the file's uid under the database path, so this picture is the one
    // that the row inserted below points to.
    const QString folder = svc.databasePath() + QStringLiteral("/F1");
    QDir().mkpath(folder);
    QImage(40, 20, QImage::Format_RGB32).save(folder + QStringLiteral("/sea.png"));
    sql(QStringLiteral(
            "INSERT INTO Card_files (uid, cardUid, fileUid, fileName) VALUES ('CF1', 'C', 'F1', 'sea.png')"));
    // The unreadable colour is stored beside a valid picture and must not keep the banner from
    // showing. The two hundred lines make the description far longer than the window.
    sql(QStringLiteral("UPDATE Cards SET coverFile = 'CF1', coverColor = 'nonsense', comment = ? WHERE uid = 'C'"),
        {QString(QStringLiteral("line\n")).repeated(200)});
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->coverShown());
    EXPECT_EQ(w->header()->height(), 160);
    // The handler is called directly, which gives exact offsets: 8 is the first that collapses the
    // banner, and 0 with the flag set opens it again.
    w->contentScrolled(8, false);
    cdwtSettle();
    EXPECT_EQ(w->header()->height(), 62);
    w->contentScrolled(0, true);
    cdwtSettle();
    EXPECT_EQ(w->header()->height(), 160);
    ASSERT_TRUE(w->block(QStringLiteral("cover")));
    EXPECT_TRUE(w->block(QStringLiteral("cover"))->findChild<QWidget *>(QStringLiteral("card-cover-thumbnail")));
    w->closeWindow();
    cdwtSettle();

    // A colour cover whose text is no colour draws the cover icon instead of breaking.
    sql(QStringLiteral("UPDATE Cards SET coverFile = '', coverColor = '#ZZZ' WHERE uid = 'C'"));
    // With no picture left and a colour that cannot be read, the banner is gone, but the row is
    // still the "cover" block and not the offer.
    w = open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->coverShown());
    ASSERT_TRUE(w->block(QStringLiteral("cover")));
    EXPECT_TRUE(w->block(QStringLiteral("cover"))->findChild<QWidget *>(QStringLiteral("card-cover-icon")));
    // Rendering to an image makes the window paint, so a paint routine that could not take the bad
    // colour would fail here.
    w->grab(); // paints
}

TEST_F(CardWindow, ClosingRightAfterEditsKeepsTheChecklistAndQueuedWrites) {
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    ChecklistEditorCubit *editor = w->checklistEditor();
    ASSERT_TRUE(editor);
    editor->requestAddNewItem();
    vel::test::waitFor(editor->saveItemText(0, false, QStringLiteral("Buy paint")));
    const QDateTime a(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), b(QDate(2026, 6, 2), QTime(9, 0), Qt::UTC);
    // Two different terms are sent without waiting between them. If closing dropped what was still
    // queued, the first would be the one left in the database.
    w->holder().add(card::SetCardTermEvent{a, a.addSecs(3600)});
    w->holder().add(card::SetCardTermEvent{b, b.addSecs(3600)}); // queued behind the first
    w->closeWindow();
    cdwtSettle();
    // Waits for the later begin, since the first term may be stored for a moment before it.
    ASSERT_TRUE(waitUntil([&] { return stored().termBegin == b; }, 5000)) << "the queued term is written too";
    EXPECT_TRUE(stored().checkList.contains(QStringLiteral("Buy paint")));
}

// "Comment" opens the card's discussion with its input taking the keyboard: what is typed at
// once lands in it.
TEST_F(CardWindow, CardCommentFocusTheFirstTypedTextLandsInTheDiscussionInput) {
    // The discussion needs these two services, which the fixture does not register, so they have
    // to be in the locator before the window opens.
    locator().registerSingleton<PreferencesStore>(prefs);
    locator().registerSingleton<ChatHistoryService>(std::make_shared<ChatHistoryServiceImpl>(svc));
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return w->discussion() != nullptr && w->discussion()->entry(); }));
    CardDiscussionPart *d = w->discussion();
    QWidget *entry = d->entry();
    ASSERT_TRUE(entry->isVisible());
    // The click goes through the main window at the entry's place, so anything lying over the
    // entry would catch it, as it would for a user.
    window->click(entry->mapTo(window.get(), entry->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return d->sheet() != nullptr && d->sheet()->isVisible(); }));
    cdwtSettle();
    auto *field = d->sheet()->input()->field();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }))
            << "focus: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    // Typed into whatever has the focus, not into the field by name, so the text arrives only if
    // the input really took the keyboard.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hello"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Hello"));
    // Closes the sheet and waits for the part to notice, so the test does not end with the
    // discussion still open.
    kit::closeRoute(d->sheet());
    ASSERT_TRUE(waitUntil([&] { return !d->isOpen(); }));
}

} // namespace card_details_window_test

namespace card_details_window_test {

// A picked picture becomes the cover: copied into the card's files, the card's rows written, the
// banner shown; one over 50 MB or one that does not decode is refused and sends nothing.
// The property rows and the cover menu's rows are buttons to a screen reader, named by their
// labels, and the keyboard reaches and runs them.
TEST_F(CardWindow, TheCoverRowAndTheCoverMenuRowsAreButtonsTheKeyboardRuns) {
    int asked = 0;
    // Counts the requests and answers that nothing was chosen, so each key press can be checked
    // without a menu opening or the card changing.
    cardPickers().coverAction = [&asked](QWidget *, bool) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return std::nullopt;
    };
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    QWidget *cover = w->block(QStringLiteral("coverOffer"));
    ASSERT_TRUE(cover);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(cover);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Cover"));
    EXPECT_TRUE(cover->focusPolicy() & Qt::TabFocus);
    // Focus is given as the Tab key would give it. Space and Return must then each start the
    // action once, which the counter shows as 1 and then 2.
    cover->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cover, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return asked == 1; }));
    QTest::keyClick(cover, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return asked == 2; }));
    cardPickers().coverAction = nullptr;

    // The task is kept and not awaited here, because it finishes only when a row is chosen, and
    // that happens further down.
    auto menu = showCardCoverActions(cover, true);
    QWidget *reset = nullptr;
    // The rows are looked up from the top-level window, as the menu is not a child of the cover
    // block. Once the reset row exists, the others are looked up without waiting.
    ASSERT_TRUE(waitUntil([&] { return (reset = w->window()->findChild<QWidget *>(QStringLiteral("card-cover-reset"))); }));
    for (const auto &[name, text] : {std::pair{"card-cover-picture", "Cover"}, std::pair{"card-cover-color", "Color"},
                                     std::pair{"card-cover-reset", "Reset"}}) {
        QWidget *row = w->window()->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        QAccessibleInterface *rowNode = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(rowNode->role(), QAccessible::Button) << name;
        EXPECT_EQ(rowNode->text(QAccessible::Name), QString::fromLatin1(text));
        EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus) << name;
    }
    reset->setFocus(Qt::TabFocusReason);
    QTest::keyClick(reset, Qt::Key_Return);
    // Only now is the result awaited. The Return key on the focused row has to complete it with
    // that row's own value.
    const std::optional<QString> chosen = vel::test::waitFor(std::move(menu));
    EXPECT_EQ(chosen, std::optional<QString>(QStringLiteral("reset")));
}

TEST_F(CardWindow, APickedPictureBecomesTheCoverAndOneOverFiftyMegabytesOrUndecodableIsRefused) {
    const QString dir = svc.databasePath() + QStringLiteral("/picked");
    QDir().mkpath(dir);
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x40, 0x80));
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/sea.png")));
    QFile big(dir + QStringLiteral("/big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused.
    ASSERT_TRUE(big.resize(kCoverPictureMaxBytes + 1)); // sparse: no 50 MB written
    big.close();
    QFile junk(dir + QStringLiteral("/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Has the name of a picture but the content of plain text, so only decoding it can tell.
    junk.write("not a picture");
    junk.close();

    QStringList errors;
    QString next;
    // Stands in for the cover menu and always answers "cover", which leads pickCover() straight to
    // the choice of a picture.
    cardPickers().coverAction = [](QWidget *, bool) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("cover");
    };
    // The path is held by reference, so changing the variable decides which file the next call
    // picks.
    cardPickers().picture = [&next](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return next; };
    cardPickers().error = [&errors](QWidget *, QString m) { errors << m; };
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    for (const auto &[file, message] :
         {std::pair{QStringLiteral("big.png"),
                    QStringLiteral("File size exceeds 50 MB.\nPlease select a smaller file.")},
          std::pair{QStringLiteral("junk.png"), QStringLiteral("Unknown error, please try again later")}}) {
        next = dir + QLatin1Char('/') + file;
        // Emptied on each round, so that the comparison demands exactly one message and the right
        // one for this file.
        errors.clear();
        vel::test::waitFor(w->pickCover());
        cdwtSettle();
        EXPECT_EQ(errors, QStringList{message}) << file.toStdString();
        EXPECT_TRUE(stored().coverFileUid.isEmpty()) << file.toStdString() << ": nothing is sent";
    }
    // Neither refusal may leave a file row behind, even one that no card uses as its cover.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files")), 0);

    next = dir + QStringLiteral("/sea.png");
    errors.clear();
    vel::test::waitFor(w->pickCover());
    ASSERT_TRUE(waitUntil([&] { return !stored().coverFileUid.isEmpty(); }));
    EXPECT_TRUE(errors.isEmpty());
    const CardElement c = stored();
    // The cover colour is worked out from the picture, which was filled evenly with 20, 40, 80 in
    // hex.
    EXPECT_EQ(c.coverColor, QStringLiteral("#204080"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE cardUid = 'C' AND fileName = 'sea.png'")), 1);
    // The copy lies in a folder named after the file's uid and keeps the picked name, the same
    // layout in which the banner looks for it.
    const QString copied = svc.databasePath() + QLatin1Char('/') + c.coverFileUid + QStringLiteral("/sea.png");
    EXPECT_TRUE(QFileInfo(copied).isFile()) << "the picture is copied into the card's files";
    EXPECT_EQ(QImage(copied).size(), QSize(120, 60));
    ASSERT_TRUE(waitUntil([&] { return w->coverShown(); }));
    EXPECT_TRUE(w->block(QStringLiteral("cover")));

    // A colour chosen elsewhere while the user still picks: the picked picture is not sent.
    cardPickers().picture = [&](QWidget *) -> QCoro::Task<std::optional<QString>> {
        w->holder().add(card::SetCardColorEvent{QStringLiteral("#AA0000")});
        co_return dir + QStringLiteral("/sea.png");
    };
    vel::test::waitFor(w->pickCover());
    // The colour is awaited first and the queue settled after it, so a picture sent by mistake
    // would have had time to show up in the checks below.
    ASSERT_TRUE(waitUntil([&] { return stored().coverColor == QStringLiteral("#AA0000"); }));
    cdwtSettle();
    EXPECT_TRUE(stored().coverFileUid.isEmpty()) << "the colour stays";
    // The one row is that of the earlier pick, so the count would be 2 if the second picture had
    // been copied.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE cardUid = 'C' AND fileName = 'sea.png'")), 1)
            << "no second copy of the picture";
}

// The discussion's place: the preview for everyone, the comment entry for those who may write;
// the entry opens the discussion window once, and a reader gets no entry.
TEST_F(CardWindow, TheDiscussionPreviewAndEntryOpenOneDiscussionWindowAndAReaderGetsNoEntry) {
    locator().registerSingleton<PreferencesStore>(prefs);
    locator().registerSingleton<ChatHistoryService>(std::make_shared<ChatHistoryServiceImpl>(svc));
    message(QStringLiteral("M1"), QStringLiteral("C"), 1);
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    // The result is kept so that the collected log can be printed before the assertion ends the
    // test.
    const bool placed = waitUntil([&] { return w->discussion() != nullptr; });
    if (!placed)
        for (const auto &l : log->lines) std::cerr << l.message.toStdString() << " | " << l.error.toStdString() << "\n";
    ASSERT_TRUE(placed);
    CardDiscussionPart *d = w->discussion();
    ASSERT_TRUE(d->preview());
    ASSERT_TRUE(d->entry());
    EXPECT_TRUE(d->entry()->isVisible());
    // Both calls come before any event is handled, so the second one meets a sheet that is still
    // opening. The count of one sheet further down would catch a second window.
    d->open(true);
    d->open(false); // a second request while it opens does nothing
    ASSERT_TRUE(waitUntil([&] { return d->sheet() != nullptr; }));
    cdwtSettle();
    EXPECT_EQ(window->findChildren<QWidget *>(QStringLiteral("card-chat-sheet")).size(), 1);
    EXPECT_TRUE(d->isOpen());
    // Read before the sheet closes, as it is the closing that has to raise it.
    const int revision = d->revision();
    kit::closeRoute(d->sheet());
    ASSERT_TRUE(waitUntil([&] { return !d->isOpen(); }));
    EXPECT_GT(d->revision(), revision) << "the preview reads the stored facts again";
    w->closeWindow();
    cdwtSettle();

    // Giving the board another creator and listing the user among its readers turns the same card
    // into one that can only be read.
    sql(QStringLiteral("UPDATE Boards SET creatorEmail = 'other@x.com', reads = ? WHERE uid = 'B'"), {kBoardsMe});
    w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return w->discussion() != nullptr; }));
    EXPECT_EQ(w->role(), BoardUserRole::reader);
    EXPECT_TRUE(w->discussion()->preview());
    EXPECT_EQ(w->discussion()->entry(), nullptr) << "a reader writes nothing";
}

// A board member known by e-mail only (no user record, no employee) chosen as responsible is
// shown by the e-mail in the window, as the tile shows them, right after the choice and after the
// card is opened again.
TEST_F(CardWindow, CardResponsibleByEmailIsShownAfterTheChoiceAndAfterReopening) {
    const QString bob = QStringLiteral("bob@example.com");
    // The address is added to the writers' list alone, so the picker has no name to show and must
    // use the e-mail.
    sql(QStringLiteral("UPDATE Boards SET writes = ? WHERE uid = 'B'"), {bob});
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->blockNames().contains(QStringLiteral("performerOffer")));
    // The task stays open while the picker is on screen and is awaited after the click on a row.
    auto pick = w->pickPerformer();
    QWidget *picker = nullptr;
    // A picker that is closing can still be found by name, so only a visible one is taken.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *v : window->findChildren<QWidget *>(QStringLiteral("AssignPicker")))
            if (v->isVisible()) picker = v;
        return picker != nullptr;
    }));
    QStringList labels;
    for (auto *l : picker->findChildren<QLabel *>()) labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Responsible"))) << labels.join(QLatin1Char('|')).toStdString();
    auto *tree = picker->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
    ASSERT_TRUE(tree);
    const auto found = tree->findItems(bob, Qt::MatchExactly);
    // Exactly one row: the person must be in the list, and not twice.
    ASSERT_EQ(found.size(), 1);
    // Tree items are not widgets, so the click goes to the viewport at the place where the item is
    // drawn.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(found.first()).center());
    vel::test::waitFor(std::move(pick));
    cdwtSettle();
    ASSERT_TRUE(waitUntil([&] { return stored().performerEmail == bob; }));
    // The window is looked up again after the choice, so the checks do not depend on the earlier
    // pointer.
    w = shown();
    ASSERT_TRUE(w);
    EXPECT_TRUE(waitUntil([&] { return w->blockText(QStringLiteral("performer")) == bob; }))
            << w->blockNames().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(w->blockNames().contains(QStringLiteral("performerOffer")));
    w->closeWindow();
    cdwtSettle();

    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->blockText(QStringLiteral("performer")), bob);
    EXPECT_FALSE(w->blockNames().contains(QStringLiteral("performerOffer")));

    // A row too narrow for the address cuts it on one line with an ellipsis, whole in its tooltip.
    QWidget *row = w->block(QStringLiteral("performer"));
    auto *label = row->findChild<QLabel *>(QStringLiteral("performerLabel"));
    ASSERT_TRUE(label);
    // At 120 px the address does not fit. The label is shortened on a later layout pass, hence the
    // wait for the ellipsis character.
    row->setFixedWidth(120);
    ASSERT_TRUE(waitUntil([&] { return label->text().endsWith(QChar(0x2026)); })) << label->text().toStdString();
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->toolTip(), bob);
    // The block still reports the whole address, although its label shows only a part of it.
    EXPECT_EQ(w->blockText(QStringLiteral("performer")), bob);

    // Holding the button on the row shows who it is, by the e-mail; the release opens no picker.
    const QPoint at = row->rect().center();
    // Press and release are sent apart, and the wait between them is long enough for the press to
    // count as a hold.
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([] { return kit::CustomOverlayController::instance().current() != nullptr; }));
    auto *card = kit::CustomOverlayController::instance().current()->findChild<QWidget *>(
            QStringLiteral("PerformerPreview"));
    ASSERT_TRUE(card);
    QStringList texts;
    for (auto *l : card->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(bob)) << texts.join(u'|').toStdString();
    // The release goes to the row that was pressed. It has to take the preview away and must not
    // count as a click, which would open the picker.
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, at);
    cdwtSettle();
    EXPECT_EQ(kit::CustomOverlayController::instance().current(), nullptr);
    for (auto *v : window->findChildren<QWidget *>(QStringLiteral("AssignPicker")))
        EXPECT_FALSE(v->isVisible()) << "the release after the card opens no picker";
}

} // namespace card_details_window_test
