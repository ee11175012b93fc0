// The desktop boards pane over real board rows: its sections, the first selection, a board
// chosen in the sidebar (shown in place of the old one, whose holder closes first), the same
// board in two sections, a drag that blocks choosing, and the empty state.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/favorite_service/favorite_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "desktop_ui/boards_pane/desktop_boards_pane.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_services.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/post_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace vel;
using namespace vel::boards_pane;
using namespace vel::test;

namespace desktop_boards_pane_test {

// Drives the sidebar and content of the desktop boards pane with services built on the fixture's
// own storage. SetUp fills the locator before openPane takes the bloc and builds the two halves,
// so the rows a test inserts beforehand are what the first load finds. Tests then click sidebar
// rows or fire bus events, let queued work run with dbpSettle, and compare the shown board with
// the mark in each section. TearDown goes the other way: window, bloc, locator, then the base
// fixture.
template <class T>
std::shared_ptr<T> dbpLent(T &t) {
    // The empty deleter makes this a borrowed pointer: dropping it leaves the object alone, since
    // the fixture owns it. The object must outlive the registration, so TearDown resets the
    // locator before the base fixture goes.
    return std::shared_ptr<T>(&t, [](T *) {});
}

// One round can queue work for the next, for example a post-frame callback that posts an event or
// calls deleteLater, so the three steps are repeated ten times rather than run once.
void dbpSettle() {
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        // Qt holds back deleteLater until control returns to a suitable event loop, which a test
        // body may never do. Sending the DeferredDelete events by hand, for every receiver,
        // destroys replaced widgets here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class BoardsPane : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        auto &l = locator();
        // The locator is shared by the whole process, so it is emptied before this test's services
        // go in.
        l.resetForTests();
        l.registerSingleton<BoardsService>(dbpLent<BoardsService>(*boards));
        l.registerSingleton<KanbanService>(dbpLent<KanbanService>(*kanban));
        l.registerSingleton<CardPropertiesService>(dbpLent<CardPropertiesService>(*cards));
        l.registerSingleton<SyncService>(dbpLent<SyncService>(sync));
        // Already a shared pointer, so it is registered with real shared ownership and needs no
        // dbpLent.
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<SettingsService>(dbpLent<SettingsService>(settings));
        // Order matters from here: the projects helper takes employees, and the favourites service
        // takes projects. Both are kept as members because the favourites service is handed the
        // plain object *projects, not a shared pointer.
        employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        projects = std::make_shared<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, employees, users));
        l.registerSingleton<FavoriteService>(
                std::make_shared<FavoriteServiceImpl>(svc, *boards, *projects, [] { return kBoardsMe; }));
        // The lambda captures this fixture while the environment outlives it, so TearDown has to
        // clear it again.
        boards_ui::environment().databasesFolder = [this] { return svc.databasePath(); };
        window = std::make_unique<KitWindow>();
    }
    void TearDown() override {
        // The theme manager is a singleton; without this the provider set by switchLook would
        // carry over into the next test.
        ThemeManager::instance().setSystemDarkProvider({});
        // The widgets work on the bloc, so they are destroyed, and their deferred deletions run,
        // before the fixture lets go of its share of it.
        window.reset();
        dbpSettle();
        // The condition can never hold, so this waits out its whole limit of 50 and gives late
        // work a chance to finish while the bloc still exists.
        waitUntil([] { return false; }, 50);
        bloc.reset();
        dbpSettle();
        boards_ui::environment().databasesFolder = nullptr;
        locator().resetForTests();
        KanbanFixture::TearDown();
    }
    // The pane as the shell lays it out: the sidebar beside the content.
    void openPane() {
        bloc = boards_ui::boardsBloc();
        auto *row = new QHBoxLayout(window->page);
        row->setContentsMargins(0, 0, 0, 0);
        parts = makeDesktopBoardsPane(bloc, window->page);
        parts.sidebar->setFixedWidth(320);
        row->addWidget(parts.sidebar);
        row->addWidget(parts.content, 1);
        window->show();
        // loaded() is null until the first load is in. A failed ASSERT leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
        dbpSettle();
    }
    void switchLook(bool dark) {
        ThemeManager &m = ThemeManager::instance();
        // The provider is replaced before theme() is read for the palette and the style sheet. It
        // holds dark by value because it is kept after this call returns.
        m.setSystemDarkProvider([dark] { return dark; });
        window->setPalette(toQPalette(m.theme()));
        window->setStyleSheet(styleSheet(m.theme(), m.typography()));
        dbpSettle();
    }
    QString shown() const { return parts.content->shownBoardUid(); }
    kanban_ui::KanbanScreen *screen() const { return parts.content->screen(); }
    // Writes the row directly and fires no event, so call it before openPane. The order is 0 for
    // each board marked this way, so two favourites would have no defined order between them.
    void favourite(const QString &uid) {
        db().execute(QStringLiteral("UPDATE Boards SET favorite = 1, favoriteOrder = 0 WHERE uid = ?"), {uid});
    }
    // Rows are found by object name, a section prefix plus the uid: "my_boards_B" and
    // "shared_boards_S" name rows in different sections. The click is followed by a settle, so a
    // check that nothing changed is made after the click has had time to act.
    void clickRow(const QString &name) {
        QWidget *row = window->findChild<QWidget *>(name);
        ASSERT_TRUE(row) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        dbpSettle();
    }
    std::shared_ptr<EmployeesServiceImpl> employees;
    std::shared_ptr<ProjectsServiceImpl> projects;
    std::shared_ptr<BoardsBloc> bloc;
    // The widgets in here live in window->page and are destroyed with the window; do not use them
    // after window.reset().
    DesktopBoardsPaneParts parts;
    ScopedLanguage en{QStringLiteral("en")};
    std::unique_ptr<KitWindow> window;
};

TEST_F(BoardsPane, ShowsTheFirstBoardOfTheFirstSectionAndSwitchesAfterTheOldHolderClosed) {
    board(QStringLiteral("A"), kBoardsMe, 0);
    board(QStringLiteral("B"), kBoardsMe, 1);
    board(QStringLiteral("S"), QStringLiteral("other@x.com"), 0);
    // S belongs to someone else; naming the current user in reads is what brings it into the
    // shared section.
    db().execute(QStringLiteral("UPDATE Boards SET reads = ? WHERE uid = 'S'"), {kBoardsMe});
    stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
    openPane();
    // No favourites: their header stays away; "My boards" and "General boards" show.
    EXPECT_FALSE(parts.sidebar->sectionHeader(DesktopBoardsSection::favorites)->isVisible());
    EXPECT_TRUE(parts.sidebar->sectionHeader(DesktopBoardsSection::own)->isVisible());
    EXPECT_TRUE(parts.sidebar->sectionHeader(DesktopBoardsSection::shared)->isVisible());
    EXPECT_EQ(parts.sidebar->addButton()->toolTip(), QStringLiteral("Add board"));
    // The screen is made some time after the list has loaded, so its absence right after openPane
    // is not yet a failure.
    ASSERT_TRUE(waitUntil([&] { return screen() != nullptr; }));
    EXPECT_EQ(shown(), QStringLiteral("A"));
    EXPECT_EQ(parts.content->bodyState(), QStringLiteral("board"));
    EXPECT_FALSE(screen()->backButton()->isVisible()) << "the embedded board has nowhere to go back to";
    EXPECT_EQ(parts.sidebar->section(DesktopBoardsSection::own)->tiles()->options().selectedUid, QStringLiteral("A"));

    // Choosing B: A's holder closes before B's is made.
    std::weak_ptr<KanbanBloc> first = parts.content->holder();
    clickRow(QStringLiteral("my_boards_B"));
    ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("B") && screen(); }));
    // Only a weak pointer was kept, so the test itself does not prolong the old holder's life.
    // Either outcome is accepted: already destroyed, or still held somewhere but closed.
    auto firstHolder = first.lock();
    EXPECT_TRUE(!firstHolder || firstHolder->isClosed());
    EXPECT_EQ(screen()->boardUid(), QStringLiteral("B"));
    EXPECT_EQ(parts.sidebar->section(DesktopBoardsSection::own)->tiles()->options().selectedUid, QStringLiteral("B"));
    EXPECT_TRUE(parts.sidebar->section(DesktopBoardsSection::shared)->tiles()->options().selectedUid.isEmpty());

    // A drag on the board: clicks in the sidebar are ignored.
    DesktopBoardsSelectionController *controller = &parts.content->controller();
    controller->setDragActive(true);
    clickRow(QStringLiteral("shared_boards_S"));
    EXPECT_EQ(shown(), QStringLiteral("B"));
    controller->setDragActive(false);
    // The same click as before, now with the flag down, shows that the drag was the only thing
    // that stopped the first one.
    clickRow(QStringLiteral("shared_boards_S"));
    ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("S") && screen(); }));
}

TEST_F(BoardsPane, AFavouriteOwnBoardIsMarkedOnlyWhereItWasChosenAndKeepsItsScreen) {
    board(QStringLiteral("A"), kBoardsMe, 0);
    board(QStringLiteral("B"), kBoardsMe, 1);
    // B is now listed twice, under favourites and under own, so the uid alone does not say which
    // row is marked; the section belongs to the choice as well.
    favourite(QStringLiteral("B"));
    openPane();
    EXPECT_TRUE(parts.sidebar->sectionHeader(DesktopBoardsSection::favorites)->isVisible());
    // Favourites come first.
    ASSERT_TRUE(waitUntil([&] { return screen() != nullptr; }));
    EXPECT_EQ(shown(), QStringLiteral("B"));
    EXPECT_EQ(parts.sidebar->section(DesktopBoardsSection::favorites)->tiles()->options().selectedUid,
              QStringLiteral("B"));
    EXPECT_TRUE(parts.sidebar->section(DesktopBoardsSection::own)->tiles()->options().selectedUid.isEmpty());
    kanban_ui::KanbanScreen *before = screen();
    // The same board in "My boards": the mark moves, the board is not loaded again.
    clickRow(QStringLiteral("my_boards_B"));
    // The same pointer means the screen was kept. A rebuilt one would have replaced it during the
    // settle in clickRow.
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(parts.sidebar->section(DesktopBoardsSection::own)->tiles()->options().selectedUid, QStringLiteral("B"));
    EXPECT_TRUE(parts.sidebar->section(DesktopBoardsSection::favorites)->tiles()->options().selectedUid.isEmpty());
}

TEST_F(BoardsPane, WithoutBoardsTheContentInvitesToAddOne) {
    openPane();
    ASSERT_TRUE(waitUntil([&] { return parts.content->bodyState() == QStringLiteral("empty"); }));
    EXPECT_EQ(parts.content->emptyText()->text(),
              QStringLiteral("Your boards will appear here. Click “+ Board” to add one."));
    EXPECT_TRUE(parts.content->emptyAddButton()->isVisible());
    // "My boards" with its add button shows even with no board of my own.
    EXPECT_TRUE(parts.sidebar->sectionHeader(DesktopBoardsSection::own)->isVisible());
    EXPECT_FALSE(parts.sidebar->sectionHeader(DesktopBoardsSection::shared)->isVisible());
    EXPECT_EQ(shown(), QString());
}

// A live switch of the look recolours the sidebar's section titles, its add button and its
// background, and back.
TEST_F(BoardsPane, ALiveSwitchToDarkRecoloursTheSectionTitlesAndTheSidebar) {
    board(QStringLiteral("A"), kBoardsMe, 0);
    // Fixes the light look before the pane is built, so the comparison does not depend on the
    // machine's own setting.
    switchLook(false);
    openPane();
    auto titleOf = [&](DesktopBoardsSection s) {
        return parts.sidebar->sectionHeader(s)->findChild<QLabel *>(QStringLiteral("BoardsSectionTitle"));
    };
    QLabel *mine = titleOf(DesktopBoardsSection::own);
    ASSERT_TRUE(mine);
    // The colour is looked up at each call, so the same lambda gives the light value now and the
    // dark one after the switch. The alpha-first hex form is the text searched for in the style
    // sheet.
    auto navText = [] { return kit::role(AppColorRole::macNavigationText, kit::textColor()).name(QColor::HexArgb); };
    auto background = [&] { return parts.sidebar->palette().color(QPalette::Window).name(QColor::HexArgb); };
    const QString lightText = navText(), lightBackground = background();
    const QImage lightPlus = qobject_cast<QToolButton *>(parts.sidebar->addButton())->icon().pixmap(20, 20).toImage();
    EXPECT_TRUE(mine->styleSheet().contains(lightText));

    switchLook(true);
    const QString darkText = navText();
    // If both looks had the same text colour, the checks below would pass without any recolouring,
    // so the test stops here in that case.
    ASSERT_NE(lightText, darkText);
    // With A as the only board, the favourites and shared headers are hidden. They are checked
    // too, since a hidden title must not turn up later in the old colour.
    for (DesktopBoardsSection s :
         {DesktopBoardsSection::favorites, DesktopBoardsSection::own, DesktopBoardsSection::shared})
        EXPECT_TRUE(titleOf(s)->styleSheet().contains(darkText)) << int(s) << " keeps the light look";
    EXPECT_NE(background(), lightBackground);
    EXPECT_NE(qobject_cast<QToolButton *>(parts.sidebar->addButton())->icon().pixmap(20, 20).toImage(), lightPlus);

    switchLook(false);
    EXPECT_TRUE(mine->styleSheet().contains(lightText));
    EXPECT_EQ(background(), lightBackground);
}

// The tab's own "Add board" form: the board it makes is the one the tab shows once the list
// holds it; a board made from a form opened elsewhere meanwhile leaves the tab where it was.
TEST_F(BoardsPane, ABoardMadeFromTheTabsOwnFormIsShownOnceListed) {
    board(QStringLiteral("A"), kBoardsMe, 0);
    openPane();
    ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("A"); }));
    DesktopBoardsSelectionController &controller = parts.content->controller();
    auto made = [&](const char *uid) {
        // Order -1 puts the new board ahead of A, so a tab that merely jumped to the first board
        // would be noticed.
        board(QString::fromLatin1(uid), kBoardsMe, -1);
        BoardsEventBus::instance().fire(std::make_shared<BoardCreatedEvent>(QString::fromLatin1(uid)));
    };
    // Another form opened after the tab's: its board is not taken for the tab's.
    controller.selectNextCreatedBoard(boards_ui::boardFormOpenings() + 1);
    made("M");
    // Waits until M is really listed and then settles, so that A still being shown is a decision
    // and not just a list that has not caught up.
    ASSERT_TRUE(waitUntil([&] { return controller.contains(QStringLiteral("M")); }));
    dbpSettle();
    EXPECT_EQ(shown(), QStringLiteral("A"));
    // The tab's own form (the latest opened) makes N: the tab shows N.
    controller.selectNextCreatedBoard(boards_ui::boardFormOpenings());
    // Nothing opens a form in between: if boardFormOpenings() is 0, the first request passed 1 and
    // this one passes 0, which is the latest opening.
    made("N");
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringLiteral("N"); }));
    EXPECT_EQ(parts.sidebar->section(DesktopBoardsSection::own)->tiles()->options().selectedUid, QStringLiteral("N"));
}

} // namespace desktop_boards_pane_test
