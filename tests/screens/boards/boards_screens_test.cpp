// The Boards tab's views over real board rows: the first board of an empty section and a
// favourite show their rows, the empty hint sits mid-page, the board form shows what each role
// may change, the board header hides what a reader may not use, and a live switch to the dark
// look recolours the page title, the board's title, its search field and the zoom button.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/favorite_service/favorite_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/boards/boards_services.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"
#include "support/wait.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/post_frame.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::test;

namespace boards_screens_test {

// Runs the board views over database rows and checks what they show and what they write back. The
// fixture puts the services into the locator before a view is built, since the blocs and views
// find them there; bstLent wraps those the fixture owns in pointers that never delete them. The
// open helpers make a view in one shared window column, and tests then change rows by SQL, click,
// or switch the look. Results arrive asynchronously, so waitUntil waits for a condition and
// bstSettle then lets layout and deletions finish. The last two tests build their own windows
// without the fixture.
template <class T>
std::shared_ptr<T> bstLent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// One pass can queue work for another: an event may post a frame callback, which may delete a
// widget. Ten passes let such chains run out. Deferred deletes are sent by hand, because Qt holds
// a deleteLater back until control returns to the right event loop level. This waits for no
// particular result, so data still being loaded needs waitUntil.
void bstSettle() {
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whether a widget shows on screen: visible, and not clipped away by a parent.
bool onScreen(const QWidget *w) { return w && w->isVisible() && !w->visibleRegion().isEmpty(); }

// Stands in for the achievements service that the form's bloc asks for, and drops whatever is
// reported to it.
class NoAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

// The lent services belong to the base fixture, so whatever uses them must be gone before the base
// TearDown runs.
class BoardsScreens : public KanbanFixture {
protected:
    // The base SetUp runs first because the services registered below are taken from it. Employees
    // come before projects, and projects before favourites, as each is handed to the next.
    void SetUp() override {
        KanbanFixture::SetUp();
        auto &l = locator();
        // The locator is shared by the whole process, so registrations left by an earlier test are
        // dropped before new ones are made.
        l.resetForTests();
        l.registerSingleton<BoardsService>(bstLent<BoardsService>(*boards));
        l.registerSingleton<KanbanService>(bstLent<KanbanService>(*kanban));
        l.registerSingleton<CardPropertiesService>(bstLent<CardPropertiesService>(*cards));
        l.registerSingleton<SyncService>(bstLent<SyncService>(sync));
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<SettingsService>(bstLent<SettingsService>(settings));
        employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        projects = std::make_shared<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, employees, users));
        // The callback names the signed-in user; it returns the same address that the tests use as
        // "me".
        l.registerSingleton<FavoriteService>(
                std::make_shared<FavoriteServiceImpl>(svc, *boards, *projects, [] { return kBoardsMe; }));
        // This hook is global and captures the fixture. TearDown clears it, or a later call would
        // reach a destroyed object.
        boards_ui::environment().databasesFolder = [this] { return svc.databasePath(); };
        window = std::make_unique<KitWindow>();
        column = new QVBoxLayout(window->page);
        column->setContentsMargins(0, 0, 0, 0);
    }
    // Takes things down from the outside in: the widgets with the window, then the blocs they
    // listen to, then the global hooks and the locator, and last the base fixture with the
    // services themselves.
    void TearDown() override {
        window.reset();
        bstSettle();
        // Closing is asynchronous, so it is waited for before the pointer is dropped. Tests that
        // opened no form, or closed it themselves, have a null form here.
        if (form) vel::test::waitFor(form->close());
        form.reset();
        bloc.reset();
        bstSettle();
        // The theme manager outlives the test, so a look set by switchLook would otherwise carry
        // over into the next one.
        ThemeManager::instance().setSystemDarkProvider({});
        boards_ui::environment().databasesFolder = nullptr;
        locator().resetForTests();
        KanbanFixture::TearDown();
    }
    // Must run before reload(), which uses the bloc made here. The wait is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value. The window's page
    // owns the widget.
    boards_ui::BoardsPage *openPage() {
        bloc = boards_ui::boardsBloc();
        auto *page = new boards_ui::BoardsPage(bloc, window->page);
        column->addWidget(page);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
        bstSettle();
        return page;
    }
    void reload() {
        // The old state is still loaded while the new one is read, so waiting for a non-null state
        // would succeed at once. Comparing the pointers waits for a new state object.
        const auto *before = bloc->loaded();
        bloc->add(LoadBoardsEvent{});
        ASSERT_TRUE(waitUntil([&] { return bloc->loaded() && bloc->loaded() != before; }));
        bstSettle();
    }
    // Returns once the body shows the board. The user's role and the board's record may come
    // later, so tests that depend on them wait for them separately.
    kanban_ui::KanbanScreen *openBoard(const QString &uid) {
        auto *screen =
                new kanban_ui::KanbanScreen(boards_ui::makeKanbanBloc(), nullptr, nullptr, uid, uid, 3, window->page);
        column->addWidget(screen);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return screen->bodyState() == QStringLiteral("board"); }));
        bstSettle();
        return screen;
    }
    boards_ui::BoardFormSheet *openForm(const BoardElement &board, BoardsOptions mode) {
        // The bloc is kept in the fixture because it has to be closed after the sheet is gone.
        // Opening another form replaces the pointer, so a test with several forms closes each one
        // first. Nothing here waits for the role or the members.
        form = std::make_shared<AddBoardBloc>(
                AddBoardBlocServices{*boards, *employees, *users, sync, nullptr, achievements, svc.databasePath(), {}});
        auto *sheet = new boards_ui::BoardFormSheet(form, board, mode, {}, window->page);
        column->addWidget(sheet);
        window->show();
        bstSettle();
        return sheet;
    }
    // The row is written (the fixture's writes go through the write queue).
    void stored(const QString &uid) {
        // Tests call this before they change the row by SQL: an UPDATE that ran ahead of the
        // queued insert would match no row and be lost without an error.
        ASSERT_TRUE(waitUntil(
                [&] { return count(QStringLiteral("SELECT COUNT(*) FROM Boards WHERE uid = ?"), {uid}) == 1; }));
        // The row is also read through the boards service, so a row the views could not find fails
        // here and not later in a view.
        const auto row = vel::test::waitFor(boards_ui::boards().getBoardFromCache(uid));
        ASSERT_TRUE(row.has_value()) << uid.toStdString();
    }
    // The window takes the look as the application does on a live switch.
    void switchLook(bool dark) {
        ThemeManager &m = ThemeManager::instance();
        // The provider goes in before theme() is read, so that the palette and the style sheet
        // below belong to the new look.
        m.setSystemDarkProvider([dark] { return dark; });
        window->setPalette(toQPalette(m.theme()));
        window->setStyleSheet(styleSheet(m.theme(), m.typography()));
        bstSettle();
    }
    std::shared_ptr<EmployeesServiceImpl> employees;
    std::shared_ptr<ProjectsServiceImpl> projects;
    NoAchievements achievements;
    std::shared_ptr<BoardsBloc> bloc;
    std::shared_ptr<AddBoardBloc> form;
    // Pins the language, since the tests compare visible texts such as "Delete board".
    ScopedLanguage en{QStringLiteral("en")};
    std::unique_ptr<KitWindow> window;
    // Owned by the window's page, so it dangles once the window is reset.
    QVBoxLayout *column = nullptr;
};

TEST_F(BoardsScreens, TheFirstBoardOfAnEmptySectionAndAFavouriteShowTheirRowsAndTheEmptyHintSitsMidPage) {
    boards_ui::BoardsPage *page = openPage();
    QLabel *hint = page->emptyHint();
    ASSERT_TRUE(hint->isVisible());
    // Both centres are mapped to window coordinates, as the hint and the page have different
    // origins. The tolerance of 60 pixels leaves room for what else stands on the page.
    const int middle = page->mapTo(window.get(), page->rect().center()).y();
    EXPECT_NEAR(hint->mapTo(window.get(), hint->rect().center()).y(), middle, 60) << "the hint is in the middle";

    // The first board of "My boards" shows at once (not only after the page was shown again).
    board(QStringLiteral("A"), kBoardsMe, 0);
    reload();
    // Row names are the section and the uid, so the same board can be looked up separately in two
    // sections.
    QWidget *row = window->findChild<QWidget *>(QStringLiteral("my_boards_A"));
    ASSERT_TRUE(row);
    // findChild also finds hidden and zero-height widgets; onScreen proves that some part of the
    // row can be seen.
    EXPECT_TRUE(waitUntil([&] { return onScreen(row); })) << "the row is laid out inside its section";
    EXPECT_FALSE(hint->isVisible());

    // A favourite shows in its own section too.
    db().execute(QStringLiteral("UPDATE Boards SET favorite = 1, favoriteOrder = 0 WHERE uid = 'A'"));
    // The UPDATE went past the bloc, which learns of it only by loading again.
    reload();
    QWidget *favourite = window->findChild<QWidget *>(QStringLiteral("favorite_boards_A"));
    ASSERT_TRUE(favourite);
    EXPECT_TRUE(waitUntil([&] { return onScreen(favourite); }));
    // Being a favourite adds a row and does not move the board out of "My boards".
    EXPECT_TRUE(onScreen(window->findChild<QWidget *>(QStringLiteral("my_boards_A"))));
}

TEST_F(BoardsScreens, TheBoardFormShowsWhatEachRoleMayChange) {
    struct Case {
        const char *what;
        const char *list; // the column of the board row that names me; none: I created it
        BoardsOptions mode;
        BoardUserRole role;
        bool editable; // name editable, colour row, "+" for access
        bool transfer; // "Transfer board"
        const char *footer;
    };
    const Case cases[] = {
            {"owner", nullptr, BoardsOptions::editBoard, BoardUserRole::owner, true, true, "Delete board"},
            {"admin", "admins", BoardsOptions::editBoard, BoardUserRole::admin, true, false, "Leave board"},
            {"writer", "writes", BoardsOptions::boardProperties, BoardUserRole::writer, false, false, "Leave board"},
            {"reader", "reads", BoardsOptions::boardProperties, BoardUserRole::reader, false, false, "Leave board"},
    };
    for (const Case &c : cases) {
        // Each pass has its own board, for example FADMIN, so no role is left over from the pass
        // before.
        const QString uid = QStringLiteral("F") + QString::fromLatin1(c.what).toUpper();
        const QString creator = c.list ? QStringLiteral("boss@x.com") : kBoardsMe;
        Board row = board(uid, creator, 0);
        stored(uid);
        // A column name cannot be a bound parameter, so it is put into the text; it comes from the
        // table above. The values are bound.
        if (c.list)
            db().execute(QStringLiteral("UPDATE Boards SET %1 = ? WHERE uid = ?").arg(QString::fromLatin1(c.list)),
                         {kBoardsMe, uid});
        // The element carries no role. The sheet has to work it out from the stored row, which is
        // why the loop waits for it next.
        BoardElement element;
        element.uid = uid;
        element.name = row.name;
        element.creatorEmail = creator;
        boards_ui::BoardFormSheet *sheet = openForm(element, c.mode);
        ASSERT_TRUE(waitUntil([&] {
            return sheet->role() == c.role && sheet->findChild<QWidget *>(QStringLiteral("BoardAccessTitle"));
        })) << c.what
            << " role " << int(sheet->role()) << " login " << boards_ui::signedInLogin().toStdString();
        bstSettle();
        auto shown = [&](const char *name) { return onScreen(sheet->findChild<QWidget *>(QString::fromLatin1(name))); };
        EXPECT_EQ(sheet->nameField()->isReadOnly(), !c.editable) << c.what;
        // The description follows the mode and not the role: it shows while editing and is hidden
        // in the properties view.
        EXPECT_EQ(sheet->descriptionField()->isVisible(), c.mode != BoardsOptions::boardProperties) << c.what;
        EXPECT_EQ(shown("BoardColorRow"), c.editable) << c.what;
        EXPECT_EQ(shown("BoardAccessAdd"), c.editable) << c.what;
        EXPECT_TRUE(shown("BoardFavoriteSwitch")) << c.what << ": every role keeps the favourite switch";
        // Transfer depends on the members, which load after the sheet opens, so the owner's row
        // may appear late. In the other passes the condition can hold at once.
        EXPECT_TRUE(waitUntil([&] { return shown("BoardTransfer") == c.transfer; })) << c.what;
        auto *footer = sheet->findChild<QPushButton *>(QStringLiteral("BoardFormFooter"));
        ASSERT_TRUE(footer) << c.what;
        EXPECT_EQ(footer->text(), QString::fromLatin1(c.footer)) << c.what;
        auto *title = sheet->findChild<QLabel *>(QStringLiteral("BoardAccessTitle"));
        EXPECT_EQ(title->text(), c.editable ? QStringLiteral("Access") : QStringLiteral("Employees")) << c.what;
        // The sheet goes before its bloc is closed, so it cannot react to a closing bloc, and the
        // next pass finds the column free.
        delete sheet;
        vel::test::waitFor(form->close());
        form.reset();
        bstSettle();
    }
}

TEST_F(BoardsScreens, AReaderGetsNoArchiveNoStatisticsAndNoColumnMenusWhereAWriterGetsThem) {
    struct Case {
        const char *list;
        BoardUserRole role;
        bool archive;
    };
    for (const Case &c : {Case{"reads", BoardUserRole::reader, false}, Case{"writes", BoardUserRole::writer, true},
                          Case{"admins", BoardUserRole::admin, true}}) {
        // The uids become SREADS, SWRITES and SADMINS, so each role is tested on a board of its
        // own.
        const QString uid = QStringLiteral("S") + QString::fromLatin1(c.list).toUpper();
        board(uid, QStringLiteral("boss@x.com"), 0);
        // Gives the board one column, so there is something in the columns view to offer a menu
        // for.
        stage(uid + QStringLiteral("1"), uid, 0);
        stored(uid);
        db().execute(QStringLiteral("UPDATE Boards SET %1 = ? WHERE uid = ?").arg(QString::fromLatin1(c.list)),
                     {kBoardsMe, uid});
        kanban_ui::KanbanScreen *screen = openBoard(uid);
        // The body can show the board before the role is known, and the buttons checked below
        // depend on the role.
        ASSERT_TRUE(waitUntil([&] { return screen->role() == c.role && screen->board().has_value(); }))
                << c.list << " role " << int(screen->role()) << " board " << screen->board().has_value() << " login "
                << boards_ui::signedInLogin().toStdString();
        bstSettle();
        EXPECT_EQ(screen->archiveButton()->isVisible(), c.archive) << c.list;
        EXPECT_TRUE(screen->filterButton()->isVisible()) << c.list;
        EXPECT_TRUE(screen->menuButton()->isVisible()) << c.list;
        EXPECT_EQ(screen->columnsView()->role(), c.role) << c.list << ": the columns offer their menus by role";
        QStringList menu;
        for (const auto &e : kanban_ui::kanbanMenuEntries(screen->role())) menu << e.key;
        // One flag serves both checks, because the roles that get the archive button are the ones
        // that get statistics.
        EXPECT_EQ(menu.contains(QStringLiteral("kb_board_statistics")), c.archive) << c.list;
        // Removes this screen from the shared column before the next role's screen is added.
        delete screen;
        bstSettle();
    }
}

TEST_F(BoardsScreens, ALiveSwitchToDarkRecoloursTheTitlesTheSearchFieldAndTheZoomButton) {
    // Starts from a known light look whatever the machine's own setting is, so that lightText
    // below really is the light colour.
    switchLook(false);
    board(QStringLiteral("A"), kBoardsMe, 0);
    stage(QStringLiteral("A1"), QStringLiteral("A"), 0);
    boards_ui::BoardsPage *page = openPage();
    // Page and board are open together in the column, so one switch has to reach both while they
    // are live.
    kanban_ui::KanbanScreen *screen = openBoard(QStringLiteral("A"));
    auto *pageTitle = page->findChild<QLabel *>(QStringLiteral("TabTitle"));
    auto *boardTitle = screen->findChild<QLabel *>(QStringLiteral("KanbanTitle"));
    ASSERT_TRUE(pageTitle && boardTitle);
    // Read before the switch, since textColor() follows the current look. HexArgb gives the
    // #AARRGGBB form, which is the text the style sheets are searched for.
    const QString lightText = kit::textColor().name(QColor::HexArgb);

    switchLook(true);
    const QString darkText = kit::textColor().name(QColor::HexArgb);
    // If both looks had the same text colour, the search below would succeed without any
    // recolouring.
    ASSERT_NE(lightText, darkText);
    for (QWidget *w : {static_cast<QWidget *>(pageTitle), static_cast<QWidget *>(boardTitle),
                       static_cast<QWidget *>(screen->searchField())})
        EXPECT_TRUE(w->styleSheet().contains(darkText)) << w->objectName().toStdString() << " keeps the light look";
    // The zoom button is a dark disc on the dark board, not a light square.
    QAbstractButton *zoom = screen->zoomButton();
    ASSERT_TRUE(onScreen(zoom));
    // The window is grabbed and not the button, so that the picture includes what lies behind the
    // button's corners.
    const QImage picture = window->grab(QRect(zoom->mapTo(window.get(), QPoint()), zoom->size())).toImage();
    // Sample points are taken from the picture's size. Half the width and a tenth of the height
    // lies near the top edge, inside the disc: (20, 4) if the picture is 40 by 40. The point (1,
    // 1) lies outside a round shape and shows the board behind it.
    const QColor inside = picture.pixelColor(picture.width() / 2, picture.height() / 10);
    const QColor corner = picture.pixelColor(1, 1);
    EXPECT_LT(inside.lightnessF(), 0.5) << inside.name().toStdString();
    EXPECT_LT(corner.lightnessF(), 0.5) << corner.name().toStdString();

    // And back: the light look comes back as well.
    switchLook(false);
    EXPECT_TRUE(boardTitle->styleSheet().contains(lightText));
}

TEST_F(BoardsScreens, TheBoardMenusByListAndRoleAndTheDeleteText) {
    openPage();
    // The menus are built from this element alone, so no board row is needed in the database.
    BoardElement b;
    b.uid = QStringLiteral("A");
    b.name = QStringLiteral("A");
    auto titles = [](const std::vector<boards_ui::BoardMenuAction> &entries) {
        QStringList out;
        for (const auto &e : entries) out << e.title;
        return out;
    };
    // The last argument tells whether the menu is opened from the favourites; with true, below,
    // the entry for a sub-board is missing.
    EXPECT_EQ(titles(boards_ui::ownBoardMenu(window->page, *bloc, b, false)),
              (QStringList{"Edit board", "Create subboard", "Add to favorites", "Create copy", "Delete board"}));
    b.favorite = true;
    EXPECT_EQ(titles(boards_ui::ownBoardMenu(window->page, *bloc, b, true)),
              (QStringList{"Edit board", "Remove from favorites", "Create copy", "Delete board"}))
            << "no sub-board from the favourites";
    b.favorite = false;
    EXPECT_EQ(titles(boards_ui::sharedBoardMenu(window->page, *bloc, b, BoardUserRole::reader)),
              (QStringList{"View board properties", "Add to favorites", "Leave board"}));
    // Writer and admin get the same shared menu; compared with a reader's it has "Create copy" in
    // addition.
    for (BoardUserRole r : {BoardUserRole::writer, BoardUserRole::admin})
        EXPECT_EQ(titles(boards_ui::sharedBoardMenu(window->page, *bloc, b, r)),
                  (QStringList{"View board properties", "Add to favorites", "Create copy", "Leave board"}));
    // The last own entry deletes the board: it is marked destructive and its icon keeps its own
    // colours.
    const auto own = boards_ui::ownBoardMenu(window->page, *bloc, b, false);
    EXPECT_TRUE(own.back().destructive && own.back().untintedIcon);
    // The expected text includes the space before the line break, so a trimmed translation would
    // fail.
    EXPECT_EQ(kit::loc(QStringLiteral("kb_delete_board_text")),
              QStringLiteral("Are you sure you want to delete the board? \nAll subboards will be permanently deleted "
                             "without the possibility of recovery."));
    {
        ScopedLanguage pt(QStringLiteral("pt"));
        // The word is kept in a string before the second language is set. The scopes end in
        // reverse order, so Spanish is undone first, then Portuguese, and English is back after
        // the block.
        const QString portuguese = boards_ui::copyWord();
        ScopedLanguage es(QStringLiteral("es"));
        EXPECT_EQ(portuguese, boards_ui::copyWord());
        EXPECT_EQ(portuguese, QStringLiteral("Copia"));
    }
}

// A board row's menu is the desktop board menu: choosing an entry runs it and no more, so an entry
// that does not close the menu leaves it open; the board entries close it themselves.
TEST_F(BoardsScreens, ABoardRowMenuStaysOpenUnlessItsEntryClosesIt) {
    openPage();
    board(QStringLiteral("A"), kBoardsMe, 0);
    reload();
    // Looks at the navigator's top route only, so it gives null both when nothing is open and when
    // the top route is not a menu.
    auto menuOnTop = [&]() -> kit::DesktopDropdown * {
        kit::Route *top = window->navigator->top();
        return top && top->widget() ? top->widget()->findChild<kit::DesktopDropdown *>() : nullptr;
    };
    auto choose = [&](kit::DesktopDropdown *menu, int i) {
        // The index is checked before it is used. The click goes through the real row widget, so
        // the menu's own mouse handling is tested as well.
        auto rows = menu->rows();
        ASSERT_LT(i, int(rows.size()));
        QTest::mouseClick(rows[size_t(i)], Qt::LeftButton, Qt::NoModifier, rows[size_t(i)]->rect().center());
        bstSettle();
    };
    int runs = 0;
    auto stays = boards_ui::showBoardMenu(
            window->page, {{QStringLiteral("assets/icons/edit.svg"), QStringLiteral("Stay"), [&] { ++runs; }}},
            std::nullopt);
    bstSettle();
    kit::DesktopDropdown *menu = menuOnTop();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->findChild<QWidget *>(QStringLiteral("DesktopBoardMenuItem0")));
    choose(menu, 0);
    EXPECT_EQ(runs, 1);
    // Comparing with the earlier pointer shows that the same menu stayed, not that one closed and
    // another opened.
    EXPECT_EQ(menuOnTop(), menu) << "the menu does not close by itself";
    // This entry closes nothing, so the menu is closed from the keyboard before the next one
    // opens.
    window->key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return menuOnTop() == nullptr; }));

    // "Add to favorites" of the own-board menu marks the board and closes the menu.
    ASSERT_TRUE(bloc->loaded() && !bloc->loaded()->ownBoards.isEmpty());
    // A copy, because the loaded state can be replaced once the favourite is written. The
    // assertion above keeps front() from being called on an empty list.
    const BoardElement a = bloc->loaded()->ownBoards.front();
    auto own = boards_ui::showBoardMenu(window->page, boards_ui::ownBoardMenu(window->page, *bloc, a, false),
                                        std::nullopt);
    bstSettle();
    menu = menuOnTop();
    ASSERT_TRUE(menu);
    // Index 2 is "Add to favorites": for a board that is not a favourite the own menu begins with
    // "Edit board" and "Create subboard".
    choose(menu, 2);
    EXPECT_TRUE(waitUntil([&] { return menuOnTop() == nullptr; })) << "the entry closed its menu";
    // Writes go through a queue, so the table is polled and not read once after the menu has
    // closed.
    EXPECT_TRUE(waitUntil([&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM Boards WHERE uid = 'A' AND favorite = 1")) == 1;
    }));
}

TEST_F(BoardsScreens, TheMemberRolePickerTicksTheRoleAndClosesWithItsFullWidthButton) {
    const QString uid = QStringLiteral("FROLES");
    const QString ann = QStringLiteral("ann@x.com");
    board(uid, kBoardsMe, 0);
    stored(uid);
    // Puts ann into the readers' column, so she starts as a reader and the picker has a role to
    // show as ticked.
    db().execute(QStringLiteral("UPDATE Boards SET reads = ? WHERE uid = ?"), {ann, uid});
    BoardElement element;
    element.uid = uid;
    element.name = QStringLiteral("Roles");
    element.creatorEmail = kBoardsMe;
    boards_ui::BoardFormSheet *sheet = openForm(element, BoardsOptions::editBoard);
    // The label is looked up again on each call, because her row may be rebuilt after a change and
    // a kept pointer could dangle. Null means that ann has no row.
    auto label = [&]() -> QAbstractButton * {
        QWidget *row = sheet->findChild<QWidget *>(QStringLiteral("MemberRow_") + ann);
        return row ? row->findChild<QAbstractButton *>(QStringLiteral("MemberRole")) : nullptr;
    };
    auto picker = [&] { return window->findChild<boards_ui::BoardRolePicker *>(QStringLiteral("BoardRolePicker")); };
    {
        // Every member row (the owner's and ann's) is followed by its hairline (the members are
        // read after the sheet opens).
        QList<QWidget *> rows;
        auto memberRows = [&] {
            // The condition is polled, so without clearing, rows from earlier attempts would be
            // counted again.
            rows.clear();
            for (QWidget *w : sheet->findChildren<QWidget *>())
                if (w->objectName().startsWith(QStringLiteral("MemberRow_"))) rows << w;
            return rows.size();
        };
        ASSERT_TRUE(waitUntil([&] { return memberRows() == 2; })) << rows.size();
        const auto rules = sheet->findChildren<QWidget *>(QStringLiteral("MemberRowRule"));
        // As many hairlines as rows; together with the check below, no row goes without one.
        ASSERT_EQ(rules.size(), rows.size());
        for (QWidget *row : rows) {
            QLayout *column = row->parentWidget() ? row->parentWidget()->layout() : nullptr;
            ASSERT_TRUE(column);
            // itemAt gives null past the end, so a last row without its hairline fails the
            // expectation and does not crash.
            QLayoutItem *next = column->itemAt(column->indexOf(row) + 1);
            EXPECT_TRUE(next && next->widget() && rules.contains(next->widget())) << row->objectName().toStdString();
        }
    }
    auto press = [&](QAbstractButton *b) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        bstSettle();
    };
    // Presses a freshly found label and waits for the picker; the test asserts on the pointer
    // afterwards, since this lambda returns a value and can only EXPECT.
    auto open = [&]() -> boards_ui::BoardRolePicker * {
        press(label());
        EXPECT_TRUE(waitUntil([&] { return picker() && picker()->isVisible(); }));
        return picker();
    };
    // Reads the role from the form's state and not from the label, so both can be checked. It is
    // empty while the form or its members are not loaded and when ann is not a member.
    auto roleOf = [&]() -> std::optional<BoardRole> {
        const auto *f = form->form();
        for (const Persons &m : f && f->members ? *f->members : QList<Persons>())
            if (m.email == ann) return m.role;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return label() != nullptr; }));
    EXPECT_EQ(label()->text(), QStringLiteral("Reader"));

    // Four rows in one group, the member's role ticked, and "Close" under them as wide as they are.
    boards_ui::BoardRolePicker *p = open();
    ASSERT_TRUE(p);
    // The indices used below follow this order: 0 reader, 1 editor, 2 admin, 3 revoke.
    const auto rows = p->rows();
    ASSERT_EQ(rows.size(), 4);
    QStringList titles;
    for (auto *r : rows) titles << r->text();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Reader"), QStringLiteral("Editor"), QStringLiteral("Admin"),
                           QStringLiteral("Revoke access")}));
    EXPECT_TRUE(rows[0]->selected());
    EXPECT_FALSE(rows[2]->selected());
    QAbstractButton *close = p->closeButton();
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(close->height(), 56);
    // The width is compared with a row's, not with a number, so the button has to follow the group
    // when the picker's width changes.
    EXPECT_EQ(close->width(), rows[0]->width());
    EXPECT_GT(close->geometry().top(), rows[3]->geometry().bottom());
    press(close);
    EXPECT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    EXPECT_EQ(roleOf(), BoardRole::reader) << "closing changes nothing";

    // A role chosen is the member's, and the picker closes.
    p = open();
    ASSERT_TRUE(p);
    press(p->rows()[2]);
    EXPECT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    // Waits for the state and the label together, as the label follows the state by way of a
    // rebuild.
    ASSERT_TRUE(waitUntil(
            [&] { return roleOf() == BoardRole::admin && label() && label()->text() == QStringLiteral("Admin"); }));

    // "Revoke access" asks first: cancelling closes the picker and keeps the member; confirming
    // removes the member.
    for (const char *answer : {"DeleteDialogLeft", "DeleteDialogRight"}) {
        p = open();
        ASSERT_TRUE(p);
        // In the second pass this also shows that the cancelled revoke left her an admin.
        EXPECT_TRUE(p->rows()[2]->selected());
        press(p->rows()[3]);
        QAbstractButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The assignment inside the condition keeps the button found by the last attempt for
            // the press below.
            return (button = window->findChild<QAbstractButton *>(QString::fromLatin1(answer))) != nullptr &&
                    button->isVisible();
        }));
        press(button);
        EXPECT_TRUE(waitUntil([&] { return picker() == nullptr; })) << answer;
        if (QByteArray(answer).endsWith("Left")) {
            EXPECT_EQ(roleOf(), BoardRole::admin) << "a cancelled revoke keeps the member";
        }
    }
    // The member must be gone from the state, and her row from the sheet.
    ASSERT_TRUE(waitUntil([&] { return !roleOf() && label() == nullptr; }));
}

TEST_F(BoardsScreens, AReplacedBoardCoverIsShownAfterTheBoardIsReadAgain) {
    const QString uid = QStringLiteral("0E0A2B5C-AAAA-4222-8333-944445555777");
    board(uid, kBoardsMe, 0);
    stage(QStringLiteral("A1"), uid, 0);
    stored(uid);
    // The cover is found by name: the board's uid with .png, in the databases folder that the
    // fixture's hook returns.
    const QString path = svc.databasePath() + QLatin1Char('/') + uid + QStringLiteral(".png");
    // PNG keeps colours exactly, so a pixel read back can be compared for equality.
    auto writeCover = [&](const QColor &colour, int side) {
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(path, "PNG"));
    };
    // Written before the screen opens, so the first load already finds a cover.
    writeCover(Qt::red, 40);
    kanban_ui::KanbanScreen *screen = openBoard(uid);
    ASSERT_TRUE(waitUntil([&] { return !screen->coverPicture().isNull(); }));
    EXPECT_EQ(screen->coverPicture().toImage().pixelColor(5, 5), QColor(Qt::red));

    // The same file name with a new picture, as the board form stores a changed cover.
    writeCover(Qt::blue, 48);
    // The path does not change, so a picture remembered by its path alone would still be red after
    // this.
    vel::test::waitFor(screen->refreshAppearance());
    EXPECT_EQ(screen->coverImagePath(), path);
    EXPECT_EQ(screen->coverPicture().toImage().pixelColor(5, 5), QColor(Qt::blue));
}

// The owner picker in a real window: a click anywhere on a row chooses the person, a search icon
// leads the field, rows are parted by dividers, and "Cancel" (shown only while someone is chosen)
// closes the picker without a result; the access list has no "Cancel" and keeps several ticks.
TEST(OwnerPicker, ARowClickChoosesAndCancelClosesWithoutAResult) {
    KitWindow w;
    // A list of two, none ticked; the builder below captures it by value, because it may run after
    // the call that takes it.
    QList<Persons> people;
    for (const char *email : {"ann@x.com", "bob@x.com"}) {
        Persons p;
        p.email = QString::fromUtf8(email);
        people << p;
    }
    // Given by position: title, confirm label, single choice, the current user's address, and a
    // last field left empty.
    boards_ui::PeoplePicker::Options o{
            QStringLiteral("Transfer board"), QStringLiteral("Transfer board"), true, QStringLiteral("boss@x.com"), {}};
    auto shown = kit::showPropertyPickerModal(
            w.page, [people, o](QWidget *parent) { return new boards_ui::PeoplePicker(people, o, parent); });
    boards_ui::PeoplePicker *picker = nullptr;
    // The modal builds the picker itself, so it is looked up in the window until it is visible.
    ASSERT_TRUE(waitUntil([&] {
        picker = w.findChild<boards_ui::PeoplePicker *>();
        return picker && picker->isVisible();
    }));
    pump(10);
    EXPECT_FALSE(picker->search()->actions().isEmpty()) << "the search icon";
    ASSERT_TRUE(picker->cancelButton());
    // In single mode the button exists from the start and is merely hidden; the access list below
    // has none at all.
    EXPECT_FALSE(picker->cancelButton()->isVisible()) << "nothing chosen yet";
    EXPECT_FALSE(picker->confirmButton()->isEnabled());
    QWidget *row = picker->findChild<QWidget *>(QStringLiteral("PersonRow_bob@x.com"));
    ASSERT_TRUE(row);
    // A third across and half way down is away from the row's ends and centre, so the row itself
    // has to take the click.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() / 3, row->height() / 2));
    pump(10);
    EXPECT_TRUE(picker->items()[1].selected);
    EXPECT_FALSE(picker->items()[0].selected);
    EXPECT_TRUE(picker->confirmButton()->isEnabled());
    EXPECT_TRUE(picker->cancelButton()->isVisible());
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown.isCompleted(); }));
    // The modal does complete on cancel, but its value holds no list of people, which tells it
    // apart from a confirmed choice.
    EXPECT_FALSE(shown.value().canConvert<QList<Persons>>()) << "no new owner";

    // The same people with single choice off. This picker is shown as its own window, without a
    // modal around it.
    boards_ui::PeoplePicker access(
            people,
            boards_ui::PeoplePicker::Options{
                    QStringLiteral("Board access"), QStringLiteral("Save"), false, QStringLiteral("boss@x.com"), {}});
    access.resize(420, 400);
    access.show();
    pump(10);
    EXPECT_FALSE(access.cancelButton());
    for (const char *name : {"PersonRow_ann@x.com", "PersonRow_bob@x.com"}) {
        QWidget *r = access.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(r);
        QTest::mouseClick(r, Qt::LeftButton, Qt::NoModifier, QPoint(r->width() / 3, r->height() / 2));
        pump(10);
    }
    // The second click left the first tick in place, unlike in single mode.
    EXPECT_TRUE(access.items()[0].selected && access.items()[1].selected);
}

// The arrow keys walk the tab's controls and stop at its ends (a dialog in it, at the dialog's);
// Tab still leaves the tab, and grouped buttons keep their own arrow moves.
TEST(BoardsTabFocus, ArrowKeysStopAtTheFirstAndLastControlOfTheTab) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *rail = new QPushButton(QStringLiteral("rail"), &window);
    auto *tab = new QWidget(&window);
    auto *tabColumn = new QVBoxLayout(tab);
    QPushButton *b[3];
    for (int i = 0; i < 3; ++i) tabColumn->addWidget(b[i] = new QPushButton(QString::number(i), tab));
    auto *dialog = new QWidget(tab);
    // The object name is the one thing that sets this widget apart from a plain container, and the
    // moves below expect the arrows to stay inside it.
    dialog->setObjectName(QStringLiteral("PopupBarrier"));
    auto *dialogColumn = new QVBoxLayout(dialog);
    QPushButton *d[2];
    for (int i = 0; i < 2; ++i) dialogColumn->addWidget(d[i] = new QPushButton(QStringLiteral("d%1").arg(i), dialog));
    auto *r1 = new QRadioButton(QStringLiteral("r1"), tab), *r2 = new QRadioButton(QStringLiteral("r2"), tab);
    tabColumn->addWidget(dialog);
    tabColumn->addWidget(r1);
    tabColumn->addWidget(r2);
    column->addWidget(rail);
    column->addWidget(tab);
    // Called on the finished tab, after its buttons, the dialog and the radio buttons are in
    // place.
    boards_ui::stopArrowFocusAtEdges(tab);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window; without it hasFocus() below would be false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Where focus starts, the key, and where it must end. Up on b[0] stays although the rail comes
    // before it, and Down on d[1] stays although r1 follows the dialog. The rail lies outside the
    // tab, so Down from it still enters at b[0], and Backtab from b[0] still leaves. r1 to r2 is
    // the radio group's own move.
    const struct {
        QWidget *from;
        int key;
        QWidget *to;
    } moves[] = {
            {b[0], Qt::Key_Up, b[0]},   {b[0], Qt::Key_Left, b[0]}, {b[0], Qt::Key_Down, b[1]},
            {b[2], Qt::Key_Up, b[1]},   {b[1], Qt::Key_Right, b[2]}, {d[1], Qt::Key_Down, d[1]},
            {d[0], Qt::Key_Up, d[0]},   {d[0], Qt::Key_Down, d[1]}, {b[0], Qt::Key_Backtab, rail},
            {rail, Qt::Key_Down, b[0]}, {r1, Qt::Key_Down, r2},
    };
    for (const auto &m : moves) {
        // Focus is set anew for each move, so a failed one does not disturb those after it.
        m.from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(m.from->hasFocus());
        QTest::keyClick(m.from, Qt::Key(m.key));
        // The cast in the message holds because the starting widgets are all buttons.
        EXPECT_EQ(QApplication::focusWidget(), m.to)
                << qPrintable(m.from->objectName() + qobject_cast<QAbstractButton *>(m.from)->text()) << " key " << m.key;
    }
    // The last control of the tab: Down stays, Tab goes on through the window.
    r2->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(r2, Qt::Key_Tab);
    // The rail is the one control outside the tab, so Tab from the last control goes round to it.
    EXPECT_FALSE(tab->isAncestorOf(QApplication::focusWidget()));
}

} // namespace boards_screens_test
