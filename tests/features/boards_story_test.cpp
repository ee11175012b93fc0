// The Boards tab as a user meets it, on real files, the fake sync server and a loopback presence
// server: creating a shared board, opening it, searching and filtering it, seeing a colleague on
// it, archiving and finding the archived card; and the board form's rules by role.
#include "data/sync/sync_service_fixture.h"
#include "data/sync/colleague_device.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/utils/constants/constants.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/favorite_service/favorite_service_impl.h"
#include "data/services/kanban_service/kanban_helper.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/sync/presence/inspector_socket_service_impl.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/board_widgets.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/boards/boards_services.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/kanban_archive_view.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/kanban/kanban_sheets.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/fake_presence_server.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace vel;
using namespace vel::test;
using Json = FakeSyncServer::Json;

namespace boards_story_test {
namespace {

// Drops the values it is given. The services need an achievement service to be registered, but
// these stories check nothing about it.
class Counts final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

template <class T>
std::shared_ptr<T> borrowed(T &t) {
    // The deleter does nothing, because the object belongs to the fixture. It must outlive every
    // copy of the pointer, which is why TearDown empties the locator before the base class cleans
    // up.
    return std::shared_ptr<T>(&t, [](T *) {});
}

// Looks through all top-level windows, so it also finds pickers and sheets that are windows of
// their own. Only the first match in each window is considered, and a hidden one counts as not
// found. The waits below use a null result as the sign that something has closed.
template <class W = QWidget>
W *find(const QString &name) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = top->findChild<W *>(name); w && w->isVisible()) return w;
    return nullptr;
}

// Clicks the centre and then runs the event loop five times, so that work queued by the click gets
// its turn. A missing widget fails the test but returns only from this function; the caller goes
// on. The widget may be gone afterwards, so callers look things up again.
void click(QWidget *w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    for (int i = 0; i < 5; ++i) pump();
}

// A card as the add-card sheet makes it: now as its creation and move time, no term.
Card newCard(const char *name, const QString &board, const QString &stage) {
    Card c;
    // Uids are upper-case and without braces, like the fixed ones in these tests.
    c.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    c.name = QString::fromLatin1(name);
    c.board = board;
    c.stage = stage;
    c.createdDate = c.dateMove = QDateTime::currentDateTimeUtc();
    // The lowest and the highest date together stand for a card without a term.
    c.termBegin = minEmptyTaskDate();
    c.termEnd = maxEmptyTaskDate();
    return c;
}

const std::string kAnn = "ann@example.com";
const std::string kBob = "bob@example.com";

// Joins the sync fixture, which supplies the database, the settings and the sync service, with the
// real board services and a window. The screens fetch their services from the locator, so
// everything has to be registered before the window is built, and has to be taken down in the
// opposite order.
class BoardsStory : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        auto &l = locator();
        // One pointer to the signed-in user is shared by all the services below, so they agree on
        // who that is.
        auto user = borrowed<UserStorage>(identity);
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(borrowed<SettingsService>(*settings));
        l.registerSingleton<SyncService>(borrowed<SyncService>(*service));
        // Registered early and kept in a variable, because the projects helper further down takes
        // it too.
        auto employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, user));
        l.registerSingleton<EmployeesService>(employees);
        auto boards = std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(user, db), db);
        l.registerSingleton<BoardsService>(boards);
        l.registerSingleton<KanbanService>(
                std::make_shared<KanbanServiceImpl>(db, std::make_shared<KanbanHelper>(db), user));
        l.registerSingleton<CardPropertiesService>(std::make_shared<CardPropertiesServiceImpl>(db));
        auto projects = std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, user));
        l.registerSingleton<ProjectsService>(projects);
        // Takes the board and project services by dereferencing them, so both have to exist first.
        // The login is read through a function at each call, so a later change of user is noticed.
        l.registerSingleton<FavoriteService>(std::make_shared<FavoriteServiceImpl>(
                db, *boards, *projects, [this] { return identity.readUserLogin().value_or(QString()); }));
        l.registerSingleton<AchievmentService>(borrowed<AchievmentService>(counts));
        InspectorSocketDeps p;
        p.userStorage = &identity;
        // Points the presence client at the server inside this process, so the story needs no
        // network.
        p.endpoint = presenceServer.url();
        // The user's own login is also the organisation's, which is what makes the colleagues
        // below members of the same one.
        p.organizationEmail = [] { return std::optional<QString>(QString::fromStdString(kLogin)); };
        // Also kept as a member, because the story itself decides when to connect.
        presence = std::make_shared<InspectorSocketServiceImpl>(p);
        l.registerSingleton<InspectorSocketService>(presence);
        // The environment is global and the function captures this fixture, so TearDown has to
        // clear it.
        boards_ui::environment().databasesFolder = [this] { return db.databasePath(); };
        window = std::make_unique<KitWindow>();
        boards_ui::installBoardsRoutes(window->navigator);
    }
    void TearDown() override {
        // The window goes first: its widgets use the registered services and may still do so while
        // they are destroyed.
        window.reset();
        // Gives deferred deletions and queued work a chance to run while the services still exist.
        for (int i = 0; i < 30; ++i) pump();
        // The board form may still be saving after it has closed. Its work has to end before the
        // services are taken away.
        if (auto form = boards_ui::addBoardBloc()) waitFor(form->idle());
        locator().resetForTests();
        boards_ui::environment().databasesFolder = nullptr;
        presence.reset();
        // The base class comes last, because the borrowed objects registered in SetUp belong to
        // it.
        SyncServiceTest::TearDown();
    }
    // Looks the card up by name, because its uid is generated. Names have to be unique within a
    // test for the answer to be clear.
    QString cardUidNamed(const char *name) {
        return db.database()
                .scalar(QStringLiteral("SELECT uid FROM Cards WHERE name = ?"), {QString::fromLatin1(name)})
                .textOr();
    }
    // Null while no visible board screen exists, so it also tells whether the board is still open.
    kanban_ui::KanbanScreen *screen() const { return find<kanban_ui::KanbanScreen>(QStringLiteral("KanbanScreen")); }

    // Built before SetUp runs, so the widgets are created in English and their texts can be
    // compared with "Reader" or "Today, ".
    ScopedLanguage english{QStringLiteral("en")};
    Counts counts;
    FakePresenceServer presenceServer;
    std::shared_ptr<InspectorSocketServiceImpl> presence;
    std::unique_ptr<KitWindow> window;
};

TEST_F(BoardsStory, ICreateASharedBoardOpenItFilterItSeeAColleagueArchiveACardAndTheColleagueGetsTheBoard) {
    // Given two colleagues of my organisation who have accounts of their own.
    server.addAccount(kAnn, "pw", "Ann");
    server.addAccount(kBob, "pw", "Bob");
    // The same uid goes into the employee record here and into the presence message later, which
    // is how the board can tell that the person online is Ann.
    const std::string annUid = server.userUid(kAnn);
    server.addEmployee(kLogin,
                       Json{{"name", "Ann"},
                            {"email", kAnn},
                            {"invite", "0"},
                            {"admin", "0"},
                            {"phone", ""},
                            {"uid_global", annUid}});
    server.addEmployee(kLogin,
                       Json{{"name", "Bob"},
                            {"email", kBob},
                            {"invite", "0"},
                            {"admin", "0"},
                            {"phone", ""},
                            {"uid_global", server.userUid(kBob)}});
    // An empty result means that the sync ended without an error.
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    // The organisation's members as VerifyUser stores them.
    for (const std::string &who : {kAnn, kBob})
        if (!db.database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM Employees WHERE email = ?"),
                             {QString::fromStdString(who)})
                     .intOr(0))
            db.database().execute(
                    QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, ?)"),
                    {QString::fromStdString(who), QString::fromStdString(who).section(QLatin1Char('@'), 0, 0)});
    // The window's page is the parent and so owns the widget; it goes away with the window in
    // TearDown.
    auto *root = new boards_ui::BoardsPage(boards_ui::boardsBloc(), window->page);
    root->resize(window->size());
    root->show();

    // When I add a board named "Launch" with both of them and close the form with Escape.
    click(find(QStringLiteral("AddBoardButton")));
    auto *name = find<QLineEdit>(QStringLiteral("BoardNameField"));
    ASSERT_TRUE(name);
    QTest::keyClicks(name, QStringLiteral("Launch"));
    click(find(QStringLiteral("BoardAccessAdd")));
    ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("PeoplePicker")) != nullptr; }));
    auto *picker = find<boards_ui::PeoplePicker>(QStringLiteral("PeoplePicker"));
    ASSERT_TRUE(picker);
    click(find(QStringLiteral("PersonRow_ann@example.com"))->findChild<QCheckBox *>(QStringLiteral("PersonCheck")));
    // Bob is picked through the picker's own method, which takes a position in the list as shown,
    // so his row is searched for by address. Ann was picked with the mouse.
    for (int i = 0; i < picker->shown().size(); ++i)
        if (picker->shown()[i].email == QString::fromStdString(kBob)) picker->toggle(i);
    click(find(QStringLiteral("PeopleConfirm")));
    ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("MemberRow_bob@example.com")) != nullptr; }));
    auto *role = find(QStringLiteral("MemberRow_ann@example.com"))
                         ->findChild<QAbstractButton *>(QStringLiteral("MemberRole"));
    // This is checked before the role is changed, because only Ann's is. Bob keeps the starting
    // role, and the stored lists below depend on it.
    EXPECT_EQ(role->text(), QStringLiteral("Reader")) << "new members start as readers";
    click(role);
    ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("BoardRolePicker")) != nullptr; }));
    click(find<boards_ui::BoardRolePicker>(QStringLiteral("BoardRolePicker"))->rows()[1]); // "Editor"
    // No save button is pressed: closing the form has to be enough to store the board.
    window->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("BoardFormSheet")) == nullptr; }));

    // Then the board is stored with its members and reaches the server and both colleagues.
    ASSERT_TRUE(waitUntil(
            [&] {
                return db.database()
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM Boards WHERE name = 'Launch'"))
                               .intOr() == 1;
            },
            10000));
    // The form makes up the uid, so it is read back for all later checks.
    const QString uid = db.database().scalar(QStringLiteral("SELECT uid FROM Boards WHERE name = 'Launch'")).textOr();
    // Editors are listed in writes and readers in reads. Each list must equal one address exactly,
    // so Ann's change of role also took her out of the readers.
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT writes FROM Boards WHERE uid = ?"), {uid}).textOr(),
              QString::fromStdString(kAnn));
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT reads FROM Boards WHERE uid = ?"), {uid}).textOr(),
              QString::fromStdString(kBob));
    // The test starts no sync of its own after the form has closed, so the board has to get out
    // through what saving it sets off.
    ASSERT_TRUE(waitUntil([&] { return server.record(kAnn, "boards", uid.toStdString()).has_value(); }, 15000))
            << "the colleague gets the board at her next sync";
    EXPECT_TRUE(server.record(kBob, "boards", uid.toStdString()));

    // When I open it from my boards.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("my_boards_") + uid) != nullptr; }));
    // Each tile is named after its board, so the uid picks out the right one.
    click(find(QStringLiteral("my_boards_") + uid));
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->bodyState() == QStringLiteral("board"); }, 10000));
    kanban_ui::KanbanScreen *board = screen();
    EXPECT_EQ(board->title(), QStringLiteral("Launch"));
    // The role and the archive button may come later than the board itself, so they get a wait of
    // their own.
    ASSERT_TRUE(
            waitUntil([&] { return board->role() == BoardUserRole::owner && board->archiveButton()->isVisible(); }));

    // And put two cards in a column.
    board->bloc().add(AddColumnEvent{QStringLiteral("To do"), uid});
    ASSERT_TRUE(waitUntil(
            [&] {
                // The state is fetched again on each try: it may be null before the board has
                // loaded, and it can be replaced whenever an event is handled.
                const auto *l = board->bloc().loaded();
                return l && std::any_of(l->kanbanColumn.begin(), l->kanbanColumn.end(), [](const auto &c) {
                           return c.name == QStringLiteral("To do");
                       });
            },
            10000));
    const auto *l = board->bloc().loaded();
    // The wait above has shown that the column exists and no event has run since, so the result
    // can be used without comparing it with the end.
    const QString column = std::find_if(l->kanbanColumn.begin(), l->kanbanColumn.end(), [](const auto &c) {
                               return c.name == QStringLiteral("To do");
                           })->uid;
    for (const char *cardName : {"Print posters", "Book the hall"}) {
        Card c = newCard(cardName, uid, column);
        // Only the posters get a responsible person. The hall card has none, so it alone must
        // survive the "No responsible" filter later on.
        c.user = cardName[0] == 'P' ? QString::fromStdString(kAnn) : QString();
        // The add-card sheet stores the card, then tells the board's holder.
        const DbRow row = c.toMap();
        db.database().execute(sql::insertSql(Card::tableName, row, sql::Conflict::None), sql::rowParams(row));
        board->bloc().add(AddCardEvent{column, c, uid, {}, 0});
    }
    // Returns a copy of the column's cards, unfiltered. The list is also empty when no state is
    // loaded or the column is missing, so an empty answer alone does not prove that the column is
    // there.
    auto cardsIn = [&](const QString &columnUid) {
        const auto *s = board->bloc().loaded();
        for (const auto &c : s ? s->kanbanColumn : QList<KanbanColumnElement>())
            if (c.uid == columnUid) return c.cards;
        return QList<CardElement>();
    };
    ASSERT_TRUE(waitUntil([&] { return cardsIn(column).size() == 2; }, 10000));

    // When I search for "hall": the search header shows and the column keeps that card only.
    click(board->filterButton());
    ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("KanbanFilterSheet")) != nullptr; }));
    // The search is started from inside the filter sheet, so the sheet has to be open first.
    click(find(QStringLiteral("FilterSearchButton")));
    ASSERT_TRUE(waitUntil([&] { return board->searchMode(); }));
    EXPECT_TRUE(board->searchField()->isVisible());
    EXPECT_FALSE(board->archiveButton()->isVisible());
    // Typed in capitals while the card is named "Book the hall", so the match must ignore case.
    QTest::keyClicks(board->searchField(), QStringLiteral("HALL"));
    pump(5);
    // Runs the filter function on the bloc's cards with the filters and search text now in force.
    // It checks the rule itself, while the checks on the column's card list show that the widget
    // follows it. A loaded state is required.
    auto visible = [&] {
        const auto *s = board->bloc().loaded();
        QStringList names;
        for (const auto &c : kanban_ui::filterKanbanCards(
                     cardsIn(column), identity.login.value_or(QString()), s->filters, board->searchField()->text(),
                     s->selectedFilterColor, s->selectedFilterCreator, s->selectedFilterResponsible))
            names << c.name;
        return names;
    };
    EXPECT_EQ(visible(), QStringList{QStringLiteral("Book the hall")});
    ASSERT_TRUE(waitUntil([&] { return board->columnsView()->cardList(column)->cards().size() == 1; }))
            << "every keystroke filters the column";
    // The close button ends every filter, not only the search.
    click(board->closeSearchButton());
    ASSERT_TRUE(waitUntil([&] { return !board->searchMode(); }));
    // Both cards are back without a reload, because the bloc kept them all and filtering only
    // affects what is shown.
    EXPECT_EQ(visible().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return board->searchField()->text().isEmpty(); })) << "the next search starts empty";

    // And I filter by "No responsible": the filter icon turns orange.
    EXPECT_FALSE(board->filtersActive());
    // With no people given, the first entry of the list is the one for cards without a responsible
    // person.
    board->bloc().add(UpdateFilterEvent{
            {BoardFilterRecord{BoardFilterType::responsible,
                               kanban_ui::personFilterEntries(kanban_ui::PersonFilterKind::responsible, {},
                                                              identity.login.value_or(QString()), {})
                                       .first()}}});
    ASSERT_TRUE(waitUntil([&] { return board->filtersActive(); }));
    EXPECT_EQ(visible(), QStringList{QStringLiteral("Book the hall")});
    const QColor orange = kit::role(AppColorRole::detailOrange500, kit::primaryColor());
    EXPECT_TRUE(waitUntil([&] { return boards_ui::buttonTint(board->filterButton()) == orange; }));
    EXPECT_EQ(board->columnsView()->cardList(column)->cards().size(), 1) << "the column shows the filtered cards";
    // An event without records clears the filters. The button then has no tint at all, rather than
    // a default one.
    board->bloc().add(UpdateFilterEvent{});
    ASSERT_TRUE(waitUntil([&] { return !board->filtersActive(); }));
    EXPECT_TRUE(waitUntil([&] { return !boards_ui::buttonTint(board->filterButton()).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return board->columnsView()->cardList(column)->cards().size() == 2; }));

    // When Ann looks at the board: her avatar shows in the header.
    waitFor(presence->connect());
    // The connection must be open before the next line, which takes the last client of the list;
    // on an empty list that would be undefined.
    ASSERT_TRUE(waitUntil([&] { return presenceServer.openCount() == 1; }));
    // The server plays Ann's part: it sends what a client gets when a colleague opens this board.
    // The uids must match her employee record and the board on show.
    presenceServer.clients().back()->socket->sendTextMessage(QString::fromStdString(
            Json{{"type", "boardOnline"}, {"uid_user", annUid}, {"uid_board", uid.toStdString()}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return board->onlineUsers()->users().size() >= 1; }, 10000));
    EXPECT_TRUE(board->onlineUsers()->isVisible());
    const auto entries = kanban_ui::KanbanOnlineUsers::menuEntries(board->onlineUsers()->users(), board);
    EXPECT_FALSE(entries.front().enabled) << "on the board, not on a card: listed, not choosable";

    // When I archive the column's cards as done and open the archive.
    board->bloc().add(ArchiveColumnEvent{column, uid, kSuccessStageUid});
    // Archiving gives the cards the success stage in place of their column, so the column empties
    // while the cards stay on the board.
    ASSERT_TRUE(waitUntil([&] { return cardsIn(column).isEmpty(); }, 10000));
    click(board->archiveButton());
    ASSERT_TRUE(waitUntil([&] { return board->bodyState() == QStringLiteral("archive"); }, 10000));
    EXPECT_EQ(board->title(), QStringLiteral("Archive Launch"));
    EXPECT_FALSE(board->archiveButton()->isVisible());
    EXPECT_FALSE(board->onlineUsers()->isVisible());
    kanban_ui::KanbanArchiveList *archive = board->archiveList();
    ASSERT_TRUE(waitUntil([&] { return archive->shownState() == QStringLiteral("groups"); }))
            << archive->shownState().toStdString();
    // Both cards were archived just now, so they share one day, and that day is open without a
    // click.
    ASSERT_EQ(archive->shownDays().size(), 1);
    EXPECT_TRUE(archive->isOpen(archive->shownDays().front()));
    // A rebuild of the list hides what it replaces and lets it go on a later turn: what counts is
    // what shows, once the last rebuild is drawn.
    auto shownCards = [&] {
        int n = 0;
        for (auto *card : archive->findChildren<kanban_ui::KanbanArchiveCardView *>()) n += card->isVisible();
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return shownCards() == 2; })) << shownCards();
    QWidget *today = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // A day's widget is named after its date. Copies left from an earlier build of the list
        // have the same name, so only a visible one is accepted.
        for (auto *w : archive->findChildren<QWidget *>(QStringLiteral("archive_day_") +
                                                        QDate::currentDate().toString(Qt::ISODate)))
            if (w->isVisible()) today = w;
        return today != nullptr;
    }));
    EXPECT_TRUE(today->property("text").toString().startsWith(QStringLiteral("Today, ")));
    // The back control leaves the archive, not the board.
    click(board->backButton());
    ASSERT_TRUE(waitUntil([&] { return board->bodyState() == QStringLiteral("board"); }));
    // The screen is still there, so going back changed its state and did not leave the route.
    EXPECT_TRUE(screen());

    // And Ann, on her own computer, has the board with its column and both cards done after a sync.
    ASSERT_TRUE(waitUntil(
            [&] {
                // The record is read from Ann's account, so this waits until the archived state
                // has been passed on to her and not only stored by the user.
                const auto c = server.record(kAnn, "cards", cardUidNamed("Book the hall").toStdString());
                return c && c->value("Stage", std::string()) == kSuccessStageUid.toStdString();
            },
            15000));
    // Another device has its own database and signs in as Ann. It shows what a colleague really
    // ends up with after a sync, beyond the records on the server.
    ColleagueDevice ann(env, server, kAnn, "pw");
    ann.fullSync();
    auto &hers = ann.db.database();
    EXPECT_EQ(hers.scalar(QStringLiteral("SELECT name FROM Boards WHERE uid = ?"), {uid}).textOr(),
              QStringLiteral("Launch"));
    EXPECT_EQ(hers.scalar(QStringLiteral("SELECT name FROM Stages WHERE uid = ?"), {column}).textOr(),
              QStringLiteral("To do"));
    // The cards are counted in the success stage, not in the column they came from, whose row must
    // still exist.
    EXPECT_EQ(hers.scalar(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE board = ? AND stage = ?"),
                          {uid, kSuccessStageUid})
                      .intOr(),
              2);
}

TEST_F(BoardsStory, IArrangeColumnsAndCardsOfASharedBoardAndMyColleagueSeesTheSameBoard) {
    // Given a board of mine shared with Ann as an admin, and a second board of mine.
    server.addAccount(kAnn, "pw", "Ann");
    // Writes the board straight into the table and skips the form, which has its own story. The
    // creator is the user, which makes them the owner, and admins holds the addresses of
    // colleagues with that role.
    auto addBoard = [&](const QString &uid, const QString &name, const QString &admins) {
        Board b;
        b.uid = uid;
        b.name = name;
        b.creatorEmail = QString::fromStdString(kLogin);
        b.admins = admins;
        const DbRow row = b.toMap();
        db.database().execute(sql::insertSql(Board::tableName, row, sql::Conflict::None), sql::rowParams(row));
    };
    const QString plan = QStringLiteral("6F0D4B0C-1C2A-4E9B-9C1E-0A1B2C3D4E5F");
    const QString later = QStringLiteral("7A1E5C1D-2D3B-4FAC-8D2F-1B2C3D4E5F60");
    addBoard(plan, QStringLiteral("Plan"), QString::fromStdString(kAnn));
    addBoard(later, QStringLiteral("Later"), QString());
    // The second board gets a column with a fixed uid, so that it can be named later as the target
    // of the move.
    db.database().execute(QStringLiteral("INSERT INTO Stages (uid, name, color, boardUid, orderNew) VALUES "
                                         "('LATER-INBOX', 'Inbox', '', ?, 0)"),
                          {later});
    // The boards were written behind the services' backs, so a sync is started here to carry them
    // to the server and to Ann.
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ASSERT_TRUE(server.record(kAnn, "boards", plan.toStdString())) << "Ann has the board";

    // When I open it and add the columns "Doing" and "Done" from the add-column tile.
    window->navigator->pushNamed(boards_ui::kanbanRoute(), boards_ui::boardArguments(plan, QStringLiteral("Plan")));
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->bodyState() == QStringLiteral("board"); }, 10000));
    kanban_ui::KanbanScreen *board = screen();
    kanban_ui::KanbanColumnsView *view = board->columnsView();
    // Column actions depend on the role, so nothing is clicked before the view knows that the user
    // is the owner.
    ASSERT_TRUE(waitUntil([&] { return view->role() == BoardUserRole::owner; })) << "the screen hands the role on";
    // Lists the column names in the order of the bloc's state. It needs a loaded board, which the
    // wait above ensures.
    auto columns = [&] {
        QStringList names;
        for (const auto &c : board->bloc().loaded()->kanbanColumn) names << c.name;
        return names;
    };
    for (const QString &name : {QStringLiteral("Doing"), QStringLiteral("Done")}) {
        // Looked up again in each round, because adding a column can rebuild the strip and replace
        // the tile.
        ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("KanbanAddColumn")) != nullptr; }));
        click(find(QStringLiteral("KanbanAddColumn")));
        ASSERT_TRUE(waitUntil([] { return find(QStringLiteral("ColumnNameField")) != nullptr; }));
        // Two blanks are typed before the name: "  Doing" must be stored as "Doing", or the wait
        // below would not find it.
        QTest::keyClicks(find(QStringLiteral("ColumnNameField")), QLatin1String("  ") + name);
        click(find(QStringLiteral("ColumnNameSave")));
        ASSERT_TRUE(waitUntil([&] { return columns().contains(name); }, 10000)) << name.toStdString();
    }
    // Gives an empty uid for an unknown name; the loop above has already waited for both columns.
    auto uidOf = [&](const QString &name) {
        for (const auto &c : board->bloc().loaded()->kanbanColumn)
            if (c.name == name) return c.uid;
        return QString();
    };
    const QString doing = uidOf(QStringLiteral("Doing")), done = uidOf(QStringLiteral("Done"));
    // And three cards in "Doing".
    for (const char *cardName : {"Write the brief", "Call the printer", "Approve the layout"}) {
        Card c = newCard(cardName, plan, doing);
        const DbRow row = c.toMap();
        db.database().execute(sql::insertSql(Card::tableName, row, sql::Conflict::None), sql::rowParams(row));
        board->bloc().add(AddCardEvent{doing, c, plan, {}, 0});
        // Waits for each card before the next is added. The first letter gives the number expected
        // so far: W is 1, C is 2 and A is 3.
        ASSERT_TRUE(waitUntil(
                [&] {
                    return view->cardList(doing) &&
                            view->cardList(doing)->cards().size() ==
                            (cardName[0] == 'W'           ? 1
                                     : cardName[0] == 'C' ? 2
                                                          : 3);
                },
                10000));
    }
    pump(10);
    // Reads the cards from the column's widget, not from the bloc, so the checks below cover what
    // the user sees.
    auto names = [&](const QString &column) {
        QStringList out;
        for (const auto &c : view->cardList(column)->cards()) out << c.name;
        return out;
    };
    ASSERT_EQ(names(doing).size(), 3);

    // When I move the first card of "Doing" onto "Done" and "Done" to the front of the board (the
    // strip's mouse drags send these; they are driven with the mouse in the columns' own tests).
    const QString dragged = names(doing).first();
    // Taken from the same list as the name above with no event in between, so both belong to one
    // card.
    const QString draggedUid = view->cardList(doing)->cards().first().uid;
    // Names the card, the column it leaves, the one it enters, the board and the place in the new
    // column; 0 is the top.
    board->bloc().add(UpdateCardPositionEvent{draggedUid, doing, done, plan, 0});
    ASSERT_TRUE(waitUntil([&] { return names(done) == QStringList{dragged}; }, 10000));
    EXPECT_EQ(names(doing).size(), 2);
    // "Done" was added second, so moving it to position 0 turns Doing, Done into Done, Doing.
    board->bloc().add(UpdateColumnPositionEvent{plan, done, 0});
    ASSERT_TRUE(waitUntil(
            [&] {
                return columns() == (QStringList{QStringLiteral("Done"), QStringLiteral("Doing")});
            },
            10000))
            << columns().join(QLatin1Char(',')).toStdString();

    // And sort "Doing" by name, then move all its cards to the other board.
    board->bloc().add(SortColumnCardsEvent{doing, KanbanCardSortType::name});
    // The sorted order is compared with the list itself, so the test does not depend on which of
    // the three cards was dragged away.
    ASSERT_TRUE(waitUntil([&] {
        QStringList sorted = names(doing);
        std::sort(sorted.begin(), sorted.end());
        return names(doing) == sorted;
    }));
    // Remembered now, because the column is empty once the cards have moved.
    QStringList moved = names(doing);
    // The event takes the whole column with its cards, so a copy is made from the state as it is
    // after sorting.
    KanbanColumnElement source;
    for (const auto &c : board->bloc().loaded()->kanbanColumn)
        if (c.uid == doing) source = c;
    // Repeats the values of the row inserted at the start; the uid and the board have to match it
    // for the cards to land there.
    Stage inbox{QStringLiteral("LATER-INBOX"), QStringLiteral("Inbox"), QString(), later, 0};
    board->bloc().add(MoveAllCardsEvent{source, inbox, false});
    ASSERT_TRUE(waitUntil([&] { return names(doing).isEmpty(); }, 10000));

    // Then after a sync Ann's copy of the board has the columns in my order, the dragged card in
    // "Done", and the moved cards on the other board.
    ASSERT_TRUE(waitUntil(
            [&] {
                // On the server the columns are part of the board's record, and their order in the
                // list is the order on the board. Until the record has them the try counts as
                // failed.
                const auto b = server.record(kAnn, "boards", plan.toStdString());
                if (!b || !b->contains("Stages")) return false;
                QStringList order;
                for (const auto &st : (*b)["Stages"]) order << QString::fromStdString(st.value("Name", std::string()));
                return order == (QStringList{QStringLiteral("Done"), QStringLiteral("Doing")});
            },
            15000))
            << "the column order reaches the colleague: "
            << server.record(kAnn, "boards", plan.toStdString()).value_or(Json()).dump();
    // Finds the uid in the local database by the card's name, then asks the server for the record
    // that the given account has of it.
    const auto cardOnServer = [&](const std::string &who, const QString &name) -> std::optional<Json> {
        const QString uid =
                db.database().scalar(QStringLiteral("SELECT uid FROM Cards WHERE name = ?"), {name}).textOr();
        return server.record(who, "cards", uid.toStdString());
    };
    ASSERT_TRUE(waitUntil(
            [&] {
                const auto c = cardOnServer(kAnn, dragged);
                return c && QString::fromStdString(c->value("Stage", std::string())) == done;
            },
            15000))
            << "the dragged card is in Done for Ann too";
    for (const QString &name : moved) {
        ASSERT_TRUE(waitUntil(
                [&] {
                    // Checked under the user's own account: the board "Later" has no other
                    // members, so Ann's account is no place to look for it.
                    const auto c = cardOnServer(kLogin, name);
                    return c && QString::fromStdString(c->value("Board", std::string())) == later;
                },
                15000))
                << name.toStdString() << " moved to the other board";
    }

    // And on Ann's own computer, after a sync, the board has the same columns and cards.
    ColleagueDevice ann(env, server, kAnn, "pw");
    ann.fullSync();
    QStringList hers;
    // Sorted by orderNew, the field a board's columns are arranged by, so Ann's list can be
    // compared with the user's directly.
    for (const auto &r : ann.db.database().query(
                 QStringLiteral("SELECT name FROM Stages WHERE boardUid = ? ORDER BY orderNew"), {plan}))
        hers << r.value("name").textOr();
    EXPECT_EQ(hers, (QStringList{QStringLiteral("Done"), QStringLiteral("Doing")}));
    QStringList inDone;
    for (const auto &r :
         ann.db.database().query(QStringLiteral("SELECT name FROM Cards WHERE board = ? AND stage = ?"), {plan, done}))
        inDone << r.value("name").textOr();
    // Exactly one card: the dragged one arrived, and none of the moved cards ended up here.
    EXPECT_EQ(inDone, QStringList{dragged});
}

// A cover set on another device: the card reaches this computer before the picture's bytes reach
// the server, so the board's own cover pass finds nothing to fetch. The picture comes later by
// the sync engine's download (as the card window asks for it), and the open board's tile shows
// it at once.
TEST_F(BoardsStory, KanbanCoverArrivesByTheSyncEngineWhileTheBoardIsOpenAndTheTileShowsIt) {
    // Replaces the folder set in SetUp, so that downloaded files land where this test looks for
    // them. It has to happen before the board is opened.
    boards_ui::environment().databasesFolder = [this] { return env.path(QStringLiteral("files")); };
    const QString boardUid = QStringLiteral("3C2B1A00-1C2A-4E9B-9C1E-0A1B2C3D4E5F");
    const QString fileUid = QStringLiteral("3C2B1A00-0000-4000-8000-00000000C0FE");
    Board b;
    b.uid = boardUid;
    b.name = QStringLiteral("Covers");
    b.creatorEmail = QString::fromStdString(kLogin);
    const DbRow boardRow = b.toMap();
    db.database().execute(sql::insertSql(Board::tableName, boardRow, sql::Conflict::None), sql::rowParams(boardRow));
    db.database().execute(QStringLiteral("INSERT INTO Stages (uid, name, color, boardUid, orderNew) VALUES "
                                         "('COVER-STAGE', 'Ideas', '', ?, 0)"),
                          {boardUid});
    Card c = newCard("Poster", boardUid, QStringLiteral("COVER-STAGE"));
    // The card names the row of its cover and not the file. The way to the picture is the card's
    // coverFile, then the CardFile row with that uid, then the row's fileUid, which is also the
    // folder the download goes to.
    c.coverFile = QStringLiteral("COVER-FILE-ROW");
    const DbRow cardRow = c.toMap();
    db.database().execute(sql::insertSql(Card::tableName, cardRow, sql::Conflict::None), sql::rowParams(cardRow));
    CardFile f;
    f.uid = QStringLiteral("COVER-FILE-ROW");
    f.cardUid = c.uid;
    f.fileUid = fileUid;
    f.fileName = QStringLiteral("poster.png");
    f.creatorEmail = QString::fromStdString(kLogin);
    f.createdDate = QDateTime::currentDateTimeUtc();
    const DbRow fileRow = f.toMap();
    db.database().execute(sql::insertSql(CardFile::tableName, fileRow, sql::Conflict::None), sql::rowParams(fileRow));

    window->navigator->pushNamed(boards_ui::kanbanRoute(),
                                 boards_ui::boardArguments(boardUid, QStringLiteral("Covers")));
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->bodyState() == QStringLiteral("board"); }, 10000));
    kanban_ui::KanbanColumnsView *view = screen()->columnsView();
    // Reads one pixel from the first card as it is painted, 60 below its top edge and in the
    // middle, where the cover lies. While no card is painted the colour is invalid, which the
    // first wait uses to tell that the tile is there.
    auto coverColour = [&]() -> QColor {
        kanban_ui::KanbanCardList *list = view->cardList(QStringLiteral("COVER-STAGE"));
        const auto rect = list && list->count() > 0 ? list->paintedCardRect(0) : std::nullopt;
        if (!rect) return {};
        // The painted rectangle is in screen coordinates, while the grabbed image starts at the
        // list's own corner.
        const QPoint at = list->mapFromGlobal(QPoint(int(rect->center().x()), int(rect->top()) + 60));
        const QImage shot = list->grab().toImage();
        // Pixels of the image are device pixels, so the point is scaled: at a ratio of 2, (100,
        // 80) becomes (200, 160).
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    ASSERT_TRUE(waitUntil([&] { return coverColour().isValid(); }, 10000));
    // The board's own pass has asked the server and found no picture yet.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsFor("downloadfile").empty(); }, 10000));
    const QColor red(220, 30, 30);
    // Without this check a tile that was red from the start would pass the last one.
    EXPECT_NE(coverColour(), red);

    // One solid colour makes a single pixel enough to judge by, and PNG is lossless, so the colour
    // comes back exactly.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The bytes reach the server only now, after the board's own request has come back empty. What
    // follows is therefore owed to the download below.
    server.putAttachment(kLogin, fileUid.toStdString(), png.toStdString());
    const auto record = vel::test::waitFor(locator().get<KanbanService>()->getCardCoverFileByUid(fileUid));
    ASSERT_TRUE(record);
    // The same service call fetches the files of messages and of cards, with the cover's record
    // telling it which one.
    vel::test::waitFor(service->downloadMessageFile(*record));
    // The file lies in a folder named after its uid and keeps its own name, so equal names of
    // different files do not clash.
    ASSERT_TRUE(QFileInfo::exists(env.path(QStringLiteral("files/")) + fileUid + QStringLiteral("/poster.png")));
    // The board is neither reopened nor reloaded: the tile has to notice by itself that the file
    // has arrived.
    EXPECT_TRUE(waitUntil([&] { return coverColour() == red; }, 10000))
            << "the tile paints " << coverColour().name().toStdString();
}

} // namespace
} // namespace boards_story_test
