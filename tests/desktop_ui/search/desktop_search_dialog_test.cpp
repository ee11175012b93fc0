// The search dialog over a real database: its size, the empty states, the tabs in their order
// with the shown kind kept, the completed filter, clearing, Escape, and found cards.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/boards/boards_fixture.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "desktop_ui/search/desktop_search_dialog.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "screens/boards/boards_page_navigator.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/support/kit_window.h"
#include "support/db_settle.h"
#include "support/fake_clock.h"
#include "support/fake_sync_service.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>

using namespace vel;
using namespace vel::test;
using namespace vel::search_ui;

namespace desktop_search_dialog_test {

// deleteLater() only posts a DeferredDelete event, which ordinary event processing can leave
// queued. It is sent by hand here so that a closed dialog or window is really gone before a test
// looks for it with findChild. The pump before it lets close handlers ask for the deletion, and
// the one after handles whatever the destructors post.
void settle() {
    pump(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump(0);
}

TEST(DesktopSearchDialogSize, FollowsTheWindowWithA24pxMargin) {
    struct Case {
        QSize window, dialog;
    };
    // 1280x720 less 24 on each side is 1232x672, which is capped at 880x600. 928x648 is the
    // smallest window that still gives the full size, 900x500 leaves 852x452, and 40x30 would come
    // out as -8x-18, so both sides stop at zero.
    const Case cases[] = {
            {{1280, 720}, {880, 600}}, {{928, 648}, {880, 600}}, {{900, 500}, {852, 452}}, {{40, 30}, {0, 0}}};
    for (const Case &c : cases) EXPECT_EQ(desktopSearchDialogSize(c.window), c.dialog) << c.window.width();
}

TEST(MatchingSearchItems, EachUidOnceChildrenVisitedWhetherTheParentMatches) {
    ProjectElement a, a1, b;
    a.uid = "A";
    a.name = "Alpha";
    a1.uid = "A1";
    a1.name = "Report";
    a.children = {a1};
    b.uid = "B";
    b.name = "Report B";
    // "a" is passed twice, so its child A1 is reached twice but must be listed once. "Alpha"
    // itself does not match, which shows that children are visited even under a parent that is
    // left out.
    const auto found =
            matchingSearchItems({a, b, a}, [](const ProjectElement &p) { return p.name.contains("Report"); });
    // An assertion rather than an expectation, because the next lines index both elements.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].uid, QStringLiteral("A1"));
    EXPECT_EQ(found[1].uid, QStringLiteral("B"));
}

class SearchDialog : public BoardsTest {
protected:
    // The base goes first because the services below are built on its database and users. The fake
    // timers are installed before any dialog exists, so each delay the search asks for from
    // TimerSource runs on them.
    void SetUp() override {
        BoardsTest::SetUp();
        TimerSource::setInstance(&timers);
        auto &l = locator();
        // Empties the locator before registering, so nothing left by another test is found beside
        // these services.
        l.resetForTests();
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        l.registerSingleton<SearchService>(std::make_shared<SearchServiceImpl>(svc));
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<SyncService>(std::make_shared<FakeSyncService>());
        l.registerSingleton<SettingsService>(std::make_shared<SettingsServiceImpl>(prefs));
    }
    // Undoes SetUp from the end: the locator lets go of the services while the base's database is
    // still there. The global timer source must be cleared too, since it points at a member of
    // this fixture.
    void TearDown() override {
        locator().resetForTests();
        TimerSource::setInstance(nullptr);
        BoardsTest::TearDown();
    }
    // Returns null when no dialog was built under the window. The completer stays in "closed", so
    // a test can later ask whether and with what value the dialog ended.
    DesktopSearchDialog *open(KitWindow &w) {
        closed = showDesktopSearchDialog(w.page);
        settle();
        return w.findChild<DesktopSearchDialog *>();
    }
    // Replaces the whole query as a user would, then carries the search through to its results.
    // Selecting everything first makes the new text overwrite the old one instead of being added
    // to it.
    void type(DesktopSearchDialog *d, const QString &text) {
        d->field()->selectAll();
        // keyClicks with an empty string presses nothing and would leave the old query standing,
        // so Backspace removes the selection instead.
        if (text.isEmpty()) QTest::keyClick(d->field(), Qt::Key_Backspace);
        else QTest::keyClicks(d->field(), text);
        // The pause after typing passes on the fake timers without any real waiting. The settle
        // after it lets the search reach the database, settleDatabase waits for the work there,
        // and the last settle brings the answers to the widgets.
        timers.advance(300);
        settle();
        settleDatabase(svc);
        settle();
    }
    // Only the lower-cased name is handed over, as name_lc: "Quarterly report" is stored there as
    // "quarterly report" and so matches the query "report".
    void namedTask(const QString &uid, const QString &name, int status = 0) {
        task(uid, {}, status, kBoardsMe, kBoardsMe, 0, QStringLiteral("name_lc"), name.toLower());
    }
    // One list tells order, visibility and selection together: hidden tabs are left out and the
    // selected one gets a star, as in "Tasks*", "Projects", "Tags". An empty list means no kind is
    // offered at all.
    QStringList tabTitles(DesktopSearchDialog *d) {
        QStringList out;
        for (SearchTab *t : d->tabs())
            if (!t->isHidden()) out << t->text() + (t->isSelectedTab() ? QStringLiteral("*") : QString());
        return out;
    }
    FakeTimerSource timers;
    std::shared_ptr<JsonPreferencesStore> prefs;
    // Set by open() and completed when the dialog closes: with an invalid QVariant after Escape,
    // or with a DesktopSearchResult after a found column is tapped.
    Completer<QVariant> closed;
};

TEST_F(SearchDialog, EmptyStatesTabsInOrderAndEscape) {
    // The task, the tag and the project all contain "report", so a single query fills three tabs,
    // while "zzz" matches none of them.
    namedTask("T1", "Quarterly report");
    db().execute(
            QStringLiteral("INSERT INTO Tags (uid, name, name_lc, creatorEmail) VALUES ('G', 'Report', 'report', ?)"),
            {kBoardsMe});
    db().execute(QStringLiteral("INSERT INTO Projects (uid, name, name_lc, creatorEmail) VALUES ('P', 'Reports', "
                                "'reports', ?)"),
                 {kBoardsMe});
    KitWindow w;
    auto *d = open(w);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), QSize(880, 600));
    EXPECT_TRUE(d->caption()->isVisible());
    EXPECT_EQ(d->caption()->text(), QStringLiteral("Across the entire workspace"));
    EXPECT_EQ(d->emptyTitle(), QStringLiteral("Find what you need in Velora"));
    EXPECT_FALSE(d->clearButton()->isVisible());
    EXPECT_TRUE(d->field()->hasFocus());

    type(d, QStringLiteral("zzz"));
    EXPECT_EQ(d->emptyTitle(), QStringLiteral("Nothing found"));
    EXPECT_TRUE(tabTitles(d).isEmpty());
    EXPECT_TRUE(d->clearButton()->isVisible());

    type(d, QStringLiteral("report"));
    EXPECT_EQ(tabTitles(d), (QStringList{"Tasks*", "Projects", "Tags"}));
    // The index counts hidden tabs as well, unlike tabTitles(). It means "Tags" here because none
    // of the three tabs is hidden.
    d->tabs()[2]->click();
    settle();
    EXPECT_EQ(tabTitles(d), (QStringList{"Tasks", "Projects", "Tags*"}));
    type(d, QStringLiteral("repo")); // the shown kind stays while it has matches
    EXPECT_EQ(tabTitles(d), (QStringList{"Tasks", "Projects", "Tags*"}));

    // Blanks count as a blank query in the dialog; clearing gives the focus back.
    type(d, QStringLiteral("   "));
    EXPECT_EQ(d->emptyTitle(), QStringLiteral("Find what you need in Velora"));
    d->clearButton()->click();
    settle();
    EXPECT_TRUE(d->field()->text().isEmpty());
    EXPECT_TRUE(d->field()->hasFocus());
    EXPECT_FALSE(d->clearButton()->isVisible());
    // A query cleared by its button leaves neither results nor the loading rows.
    type(d, QStringLiteral("report"));
    ASSERT_TRUE(d->clearButton()->isVisible());
    // No time is advanced after this click, so the results and tabs have to go at once and not
    // after the pause that type() steps over.
    d->clearButton()->click();
    settle();
    EXPECT_FALSE(d->clearButton()->isVisible());
    EXPECT_FALSE(d->loadingShown());
    EXPECT_TRUE(tabTitles(d).isEmpty());
    EXPECT_EQ(d->emptyTitle(), QStringLiteral("Find what you need in Velora"));

    QTest::keyClick(d->field(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(closed.isCompleted());
    // An invalid value tells the caller that the dialog was left without a choice.
    EXPECT_FALSE(closed.value().isValid());
}

TEST_F(SearchDialog, TheCompletedFilterDecidesWhetherDoneTasksMatch) {
    // Status 1 marks the task as done, so the name matches but the filter keeps it out until
    // completed tasks are shown.
    namedTask("T1", "Finished thing", 1);
    KitWindow w;
    auto *d = open(w);
    // The tooltip names what a click would do, not the present state: "Show completed" while done
    // tasks are hidden, "Hide completed" once they are listed.
    EXPECT_EQ(d->completedButton()->toolTip(), QStringLiteral("Show completed"));
    type(d, QStringLiteral("finished"));
    EXPECT_EQ(d->emptyTitle(), QStringLiteral("Nothing found"));
    d->completedButton()->click();
    // The click alone has to repeat the search for the text already typed. The settling is done
    // inside the condition, since type() is not there to wait for the database.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return tabTitles(d) == QStringList{"Tasks*"};
    }));
    EXPECT_EQ(d->completedButton()->toolTip(), QStringLiteral("Hide completed"));
    // A second request while the dialog is open opens nothing more.
    auto again = showDesktopSearchDialog(w.page);
    settle();
    // The refused request completes right away, so its caller is not left waiting on a dialog that
    // belongs to the first request.
    EXPECT_TRUE(again.isCompleted());
    EXPECT_EQ(w.findChildren<DesktopSearchDialog *>().size(), 1);
}

// The card window's services beside the search's own.
class SearchDialogCards : public SearchDialog {
protected:
    // The base has to run first: it resets the locator, which would drop anything registered
    // earlier.
    void SetUp() override {
        SearchDialog::SetUp();
        kanbanService = std::make_shared<KanbanServiceImpl>(svc, std::make_shared<KanbanHelper>(svc), users);
        boardsService = std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, svc), svc);
        auto &l = locator();
        l.registerSingleton<KanbanService>(kanbanService);
        l.registerSingleton<BoardsService>(boardsService);
        l.registerSingleton<CardPropertiesService>(std::make_shared<CardPropertiesServiceImpl>(svc));
        l.registerSingleton<TaskNotificationPlanner>(std::make_shared<CountingPlanner>());
        // A global hook that captures this fixture, so TearDown has to clear it before the fixture
        // goes. It points file lookups at the test's own database folder.
        databasesFolderSource() = [this] { return svc.databasePath(); };
    }
    // Card windows are closed while their services are still registered and the database is open,
    // because closing one can still write. Only then are the folder hook and the base taken down.
    void TearDown() override {
        for (const auto &w : windows)
            if (w) w->closeWindow();
        windows.clear();
        for (int i = 0; i < 5; ++i) settle();
        // The condition is never true, so this spends its full time limit processing events, and
        // the result is ignored on purpose.
        waitUntil([] { return false; }, 50); // the card holder's writes and close
        databasesFolderSource() = nullptr;
        SearchDialog::TearDown();
    }
    ScopedLanguage en{QStringLiteral("en")};
    std::shared_ptr<KanbanServiceImpl> kanbanService;
    std::shared_ptr<BoardsServiceImpl> boardsService;
    // Tests add the windows they open so that TearDown can close them. A QPointer turns null when
    // its window is deleted earlier, which the check there relies on.
    QList<QPointer<card_details::CardDetailsWindow>> windows;
};

TEST_F(SearchDialogCards, NewestFirstWithFooterMarksAndATapOpensTheCardWindow) {
    board("B1");
    stage("S1", "B1", 0);
    card("C1", "B1", "S1", 0);
    card("C2", "B1", "S1", 1);
    // The cost is what gives C2 its "budget" mark, and the date set here serves the newest-first
    // order, which puts C2 in row 0 although it was added after C1.
    db().execute(QStringLiteral("UPDATE Cards SET name_lc = lower(name), cost = 500, createdDate = '05.01.2026 "
                                "10:00:00' WHERE uid = 'C2'"));
    db().execute(QStringLiteral("UPDATE Cards SET name_lc = lower(name), comment = '  ' WHERE uid = 'C1'"));
    // Covers: a stored picture shows; a file name that climbs out of its folder never does.
    cardFile("F2", "C2", "U1", "cover.png");
    const QString coverFolder = storedFile("U1", "cover.png");
    cardFile("F1", "C1", "U1", "../../escape.png");
    // The file is really created one level above the database folder, so the empty coverPath
    // expected below cannot be put down to a file that does not exist.
    QFile outside(svc.databasePath() + QStringLiteral("/../escape.png"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // substr(uid, 2) keeps the uid from its second character on, so C1 gets F1 and C2 gets F2, the
    // two files added above.
    db().execute(QStringLiteral("UPDATE Cards SET coverFile = 'F' || substr(uid, 2)"));
    KitWindow w;
    auto *d = open(w);
    type(d, QStringLiteral("card"));
    ASSERT_EQ(tabTitles(d), (QStringList{"Cards*"}));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return d->resultList()->resultModel()->rows().size() == 2;
    }));
    const auto &rows = d->resultList()->resultModel()->rows();
    EXPECT_EQ(rows[0].key, QStringLiteral("search_card_C2"));
    EXPECT_EQ(rows[0].marks, (QStringList{"budget", "files"}));
    EXPECT_EQ(rows[1].marks, QStringList{"files"}); // a blank description is no mark
    EXPECT_EQ(rows[0].coverPath, coverFolder + QStringLiteral("/cover.png"));
    EXPECT_TRUE(rows[1].coverPath.isEmpty());
    // Row 0 is C2, the newest card, not the first one inserted.
    d->resultList()->tap(0);
    settle();
    auto *card = w.findChild<card_details::CardDetailsWindow *>();
    ASSERT_TRUE(card) << "the tapped card opens in its window";
    windows << card;
    EXPECT_EQ(card->card().uid, QStringLiteral("C2"));
    EXPECT_FALSE(closed.isCompleted()) << "the search stays open under the card window";
    EXPECT_FALSE(d->field()->hasFocus());
    // A second tap on the open card opens no second window.
    d->resultList()->tap(0);
    settle();
    EXPECT_EQ(w.findChildren<card_details::CardDetailsWindow *>().size(), 1);
}

// A board with a stored cover shows the picture in place of its icon, and the boards follow a sync.
TEST_F(SearchDialogCards, FoundBoardsShowTheirCoverAndFollowASync) {
    board("B1");
    board("B2", kBoardsMe, 1);
    db().execute(QStringLiteral("UPDATE Boards SET name_lc = lower(name)"));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The cover is tied to its board by file name alone, the uid plus ".png" in the database
    // folder. No column of B1 is set for it, and B2 simply has no such file.
    const QString cover = svc.databasePath() + QStringLiteral("/B1.png");
    ASSERT_TRUE(red.save(cover));
    KitWindow w;
    auto *d = open(w);
    type(d, QStringLiteral("board"));
    ASSERT_EQ(tabTitles(d), (QStringList{"Boards*"}));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return d->resultList()->resultModel()->rows().size() == 2;
    }));
    const auto &rows = d->resultList()->resultModel()->rows();
    EXPECT_EQ(rows[0].iconCover, cover);
    EXPECT_FALSE(rows[0].sharedBadge);
    EXPECT_TRUE(rows[1].iconCover.isEmpty()) << "a board without a cover keeps its icon";
    const QImage shot = d->resultList()->viewport()->grab().toImage();
    const QRect first = d->resultList()->visualRect(d->resultList()->resultModel()->index(0));
    // The point lies 24 to the right of the row's corner and 22 below it, inside the icon. The
    // grabbed image is in device pixels, so the logical point is scaled: for a row at 0,0 and a
    // ratio of 2 it is 48,44.
    EXPECT_EQ(shot.pixelColor(QPoint(first.left() + 12 + 12, first.top() + 10 + 12) * shot.devicePixelRatio()),
              QColor(Qt::red));
    // A sync renames a board while the dialog is open: the repeated search lists the new name.
    db().execute(
            QStringLiteral("UPDATE Boards SET name = 'Board renamed', name_lc = 'board renamed' WHERE uid = 'B2'"));
    // The update above goes straight to the database and tells nobody, so the event is what makes
    // the dialog search again. The unchecked cast holds because SetUp registers a FakeSyncService.
    std::static_pointer_cast<FakeSyncService>(locator().get<SyncService>())
            ->publish(DataChangedEvent{{EntityType::boards}, {}, {}, {}, {}});
    settle(); // the event reaches the search, which repeats it 150 ms later
    // Has to follow the settle: time advanced before the repeat is scheduled would not count
    // towards it, and the wait below would run out.
    timers.advance(150);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        // The rows are read anew on each pass, as the repeated search may replace them, and the
        // size is tested before row 1 is touched.
        const auto &now = d->resultList()->resultModel()->rows();
        return now.size() == 2 && now[1].title == QStringLiteral("Board renamed");
    }));
}

// A found column closes the dialog with its board, which the shell then opens.
TEST_F(SearchDialog, AFoundColumnClosesWithItsBoard) {
    board("B1");
    stage("S1", "B1", 0);
    db().execute(QStringLiteral("UPDATE Stages SET name = 'Report drafts', name_lc = 'report drafts'"));
    KitWindow w;
    auto *d = open(w);
    type(d, QStringLiteral("drafts"));
    ASSERT_EQ(tabTitles(d), (QStringList{"Columns*"}));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return d->resultList()->resultModel()->rows().size() == 1;
    }));
    d->resultList()->tap(0);
    settle();
    ASSERT_TRUE(closed.isCompleted());
    // value() gives a default-built result when the variant holds another type, so the uid and
    // name checked below also prove that the right type was sent. They are the board's, not those
    // of column S1.
    const auto result = closed.value().value<DesktopSearchResult>();
    EXPECT_FALSE(result.argument);
    EXPECT_EQ(result.boardUid, QStringLiteral("B1"));
    EXPECT_EQ(result.boardName, QStringLiteral("Board B1"));
}

// A view inside the home's scope opens the search through the home's opener; one outside any
// scope pushes the search page on its own navigator.
TEST_F(SearchDialog, TheScopeAboveAViewOpensTheSearchElseThePageIsPushed) {
    KitWindow w;
    // Only the view outside the scope needs this route; the one inside is served by the home's
    // opener.
    installSearchRoute(w.navigator, 1);
    auto *home = new QWidget(w.page);
    auto *inside = new QWidget(home);
    int opened = 0;
    // The opener returns a completer that is already completed, so its value can be read straight
    // away, without settling. "inside" is a child of the widget that holds the scope, so the scope
    // is found by way of its parents.
    DesktopSearchScope::install(home, [&opened] {
        ++opened;
        Completer<QVariant> c;
        c.complete(QStringLiteral("done"));
        return c;
    });
    EXPECT_EQ(DesktopSearchScope::open(inside).value(), QVariant(QStringLiteral("done")));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(w.findChild<DesktopSearchDialog *>());
    delete home; // the scope goes with its widget
    auto *outside = new QWidget(w.page);
    auto page = DesktopSearchScope::open(outside);
    settle();
    EXPECT_EQ(opened, 1);
    // The object name tells the pushed page from the dialog, as both are DesktopSearchDialog.
    ASSERT_TRUE(w.findChild<DesktopSearchDialog *>(QStringLiteral("SearchScreen")));
    EXPECT_FALSE(page.isCompleted());
    w.navigator->pop();
    settle();
    EXPECT_TRUE(page.isCompleted());
}

// The page "/search_screen" of a tab: its picture while empty or without a match, the singular
// column tab, results that open on the tab's own navigator, and the tab bar told while it shows.
TEST_F(SearchDialog, ThePageOfATabShowsItsPictureChipsAndOpensOnItsTab) {
    // Registered before the page is built so that the page can find it. The scope test above
    // pushes the same page without this cubit, so the page must also work when there is none.
    auto tabBar = std::make_shared<OverviewTabBarCubit>();
    locator().registerSingleton<OverviewTabBarCubit>(tabBar);
    board("B1");
    stage("S1", "B1", 0);
    db().execute(QStringLiteral("UPDATE Stages SET name = 'Report drafts', name_lc = 'report drafts'"));
    db().execute(
            QStringLiteral("INSERT INTO Tags (uid, name, name_lc, creatorEmail) VALUES ('G', 'Report', 'report', ?)"),
            {kBoardsMe});
    KitWindow w;
    installSearchRoute(w.navigator, 1);
    QVariant pushedBoard;
    // The board route only records its arguments and shows an empty widget, so no real board
    // screen or its services are needed.
    w.navigator->addRoute(boards_ui::kanbanRoute(), [&pushedBoard](const QVariant &args, QWidget *parent) {
        pushedBoard = args;
        return new QWidget(parent);
    });
    w.navigator->pushNamed(QStringLiteral("/search_screen"));
    settle();
    auto *page = w.findChild<DesktopSearchDialog *>(QStringLiteral("SearchScreen"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isDialog());
    // The key 1 is the tab number given to installSearchRoute above.
    EXPECT_TRUE(tabBar->state().showSearchScreen.value(1));
    EXPECT_TRUE(page->backgroundShown());
    EXPECT_FALSE(page->caption()->isVisible());
    EXPECT_EQ(page->field()->placeholderText(), QStringLiteral("Search tasks and cards"));
    type(page, QStringLiteral("zzz"));
    EXPECT_TRUE(page->backgroundShown()) << "no match: the picture, no texts";
    EXPECT_TRUE(page->emptyTitle().isEmpty());
    type(page, QStringLiteral("report"));
    // The page says "Column" where the dialog says "Columns" for the same kind of result.
    EXPECT_EQ(tabTitles(page), (QStringList{"Column*", "Tags"}));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return page->resultList()->resultModel()->rows().size() == 1;
    }));
    // Unlike the dialog, which closes and hands the board to its caller, the page pushes the board
    // itself and stays beneath it.
    page->resultList()->tap(0);
    settle();
    ASSERT_TRUE(pushedBoard.isValid()) << "the board opens on the page's own navigator";
    EXPECT_EQ(pushedBoard, QVariant(boards_ui::boardArguments(QStringLiteral("B1"), QStringLiteral("Board B1"))));
    // The first pop takes away the board and the second the search page, and only that one may
    // unmark the tab.
    w.navigator->pop();
    settle();
    w.navigator->pop();
    settle();
    EXPECT_FALSE(w.findChild<DesktopSearchDialog *>());
    EXPECT_FALSE(tabBar->state().showSearchScreen.value(1)) << "the popped page unmarks its tab";
}

} // namespace desktop_search_dialog_test
