// The global search's state over a real database: the typing debounce, the sync refresh, the
// kept or replaced category, the completed filter, and the card and column lists.
#include "data/services/boards/boards_fixture.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "domain/cubit/search/search_cubit.h"
#include "domain/cubit/search/search_list_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/db_settle.h"
#include "support/fake_clock.h"
#include "support/fake_sync_service.h"

using namespace vel;
using namespace vel::test;

namespace search_cubits_test {

// Drives the search cubits on a clock that moves only when a test advances it. Typing starts a
// timer; timers.advance() fires it, the search then runs on the database thread, and settle()
// waits until its result has reached the state. Hence the usual order is onChanged(), advance(),
// settle(). Sync events need a settle() before the advance as well, so that the cubit has received
// them and started its refresh timer. The list cubits load on request through load() and share the
// sync-driven refresh.
class Search : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        // The time source is global, so it is replaced before a test can create a cubit that
        // starts timers.
        TimerSource::setInstance(&timers);
        search = std::make_shared<SearchServiceImpl>(svc);
        sync = std::make_shared<FakeSyncService>();
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_shared<SettingsServiceImpl>(prefs);
    }
    void TearDown() override {
        // The global pointer refers to a member of this fixture and must be withdrawn before that
        // member is destroyed, or it would dangle into the next test.
        TimerSource::setInstance(nullptr);
        BoardsTest::TearDown();
    }
    // Every cubit made in a test shares one preferences file, so a second cubit sees what the
    // first one stored.
    std::unique_ptr<SearchCubit> cubit() { return std::make_unique<SearchCubit>(users, search, sync, settings); }
    void namedTask(const QString &uid, const QString &name, int status = 0) {
        // Also fills name_lc with the lower-cased name, so that a query such as "report" can find
        // the task "Report".
        task(uid, {}, status, kBoardsMe, kBoardsMe, 0, QStringLiteral("name_lc"), name.toLower());
    }
    void tag(const QString &uid, const QString &name) {
        db().execute(QStringLiteral("INSERT INTO Tags (uid, name, name_lc, creatorEmail) VALUES (?, ?, ?, ?)"),
                     {uid, name, name.toLower(), kBoardsMe});
    }
    // Lets queued work (the searches on the database thread and their deliveries) run.
    void settle() { settleDatabase(svc); }

    // Declared before the services, so it is destroyed after them.
    FakeTimerSource timers;
    std::shared_ptr<SearchServiceImpl> search;
    std::shared_ptr<FakeSyncService> sync;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::shared_ptr<SettingsServiceImpl> settings;
};

TEST_F(Search, TypingIsDebouncedAndAnEmptyFieldNeverSearches) {
    namedTask("T1", "Buy milk");
    auto s = cubit();
    EXPECT_TRUE(s->state().textIsEmpty);
    s->onChanged("m");
    EXPECT_TRUE(s->state().isLoading);
    timers.advance(200);
    // Typing again restarts the 300 ms wait. "m" was typed at 0 and "mi" at 200, so the search is
    // due at 500: nothing has run at 499, and one search for "mi" runs at 500. Without the
    // restart, "m" would have been searched at 300.
    s->onChanged("mi");
    timers.advance(299);
    settle();
    EXPECT_EQ(s->searchesRun(), 0);
    timers.advance(1);
    settle();
    EXPECT_EQ(s->searchesRun(), 1);
    EXPECT_EQ(s->state().searchQuery, QStringLiteral("mi"));
    EXPECT_TRUE(s->state().hasTasks);
    EXPECT_FALSE(s->state().isLoading);

    // Emptying the field keeps the last categories and stops a pending search.
    s->onChanged("");
    EXPECT_TRUE(s->state().hasTasks);
    EXPECT_TRUE(s->state().textIsEmpty);
    // "mil" schedules a search and switches loading on; emptying the field must undo both. The
    // count stays at 1 even after a full second.
    s->onChanged("mil");
    s->onChanged("");
    timers.advance(1000);
    settle();
    EXPECT_EQ(s->searchesRun(), 1);
    EXPECT_FALSE(s->state().isLoading);
}

TEST_F(Search, BlanksAreSearchedTrimmedAndKeepTheirQuery) {
    namedTask("T1", "Anything");
    auto s = cubit();
    // Three blanks are not an empty field: they go through the normal wait and are searched.
    // Trimming affects the pattern only, while the state keeps the text as typed.
    s->onChanged("   ");
    timers.advance(300);
    settle();
    EXPECT_EQ(s->state().searchQuery, QStringLiteral("   "));
    EXPECT_TRUE(s->state().hasTasks); // the empty pattern matches every row
}

TEST_F(Search, ASyncOfSearchedKindsSearchesAgain150msLater) {
    namedTask("T1", "Alpha");
    auto s = cubit();
    s->onChanged("alpha");
    timers.advance(300);
    settle();
    ASSERT_EQ(s->searchesRun(), 1);
    EXPECT_FALSE(s->state().hasTags);

    sync->publish(DataChangedEvent{{EntityType::users}, {}, {}, {}, {}});
    settle();
    // Longer than both the 150 ms refresh delay and the 300 ms typing delay, so a refresh started
    // by mistake would have shown up.
    timers.advance(500);
    settle();
    EXPECT_EQ(s->searchesRun(), 1); // users are not searched

    // Written straight to the table, so the cubit can learn of the tag only by searching again.
    tag("G1", "Alpha tag");
    sync->publish(DataChangedEvent{{EntityType::tags}, {}, {}, {}, {}});
    sync->publish(DataChangedEvent{{EntityType::tags}, {}, {}, {}, {}});
    // Both events have to arrive before time moves; they then share one timer, which is still
    // waiting at 149 ms and fires at 150.
    settle();
    timers.advance(149);
    settle();
    EXPECT_EQ(s->searchesRun(), 1);
    timers.advance(1);
    settle();
    EXPECT_EQ(s->searchesRun(), 2); // a burst is one refresh
    EXPECT_TRUE(s->state().hasTags);
}

TEST_F(Search, TheShownKindStaysWhileItHasMatchesElseTheFirstInTabOrder) {
    namedTask("T1", "Report");
    tag("G1", "Report tag");
    auto s = cubit();
    s->onChanged("report");
    timers.advance(300);
    settle();
    EXPECT_EQ(s->state().available(), (QList<SearchType>{SearchType::tasks, SearchType::tags}));
    s->selectType(SearchType::tags);
    // "report t" matches "Report tag" but not "Report", so the tasks disappear while the selected
    // kind still has a match.
    s->onChanged("report t");
    timers.advance(300);
    settle();
    EXPECT_EQ(s->state().selectedType, SearchType::tags); // kept
    // "repo" matches both kinds again. Tasks come first in tab order, yet the user's choice is not
    // taken away.
    s->onChanged("repo");
    timers.advance(300);
    settle();
    EXPECT_EQ(s->state().selectedType, SearchType::tags);
    // With no match in any kind, the selection falls back to tasks.
    s->onChanged("zzz");
    timers.advance(300);
    settle();
    EXPECT_FALSE(s->state().anyResults());
    EXPECT_EQ(s->state().selectedType, SearchType::tasks);
}

TEST_F(Search, CompletedTasksCountOnlyWithTheStoredFilterOn) {
    // Status 1 makes the task a completed one, which the filter hides unless it is switched on.
    namedTask("T1", "Done thing", 1);
    auto idle = cubit();
    // With an empty field the toggle stores the filter and searches nothing.
    test::waitFor(idle->toggleShowCompleted());
    EXPECT_TRUE(idle->state().showCompleted);
    EXPECT_FALSE(idle->state().hasTasks);
    EXPECT_EQ(idle->searchesRun(), 0);
    EXPECT_EQ(settings->getParameter(SettingsArgument::searchShowCompleted), SettingValue(true));

    auto s = cubit(); // reads the stored filter
    EXPECT_TRUE(s->state().showCompleted);
    s->onChanged("done");
    timers.advance(300);
    settle();
    EXPECT_TRUE(s->state().hasTasks);
    // With text in the field the toggle searches at once: the clock is not advanced here, and the
    // completed task is gone after settling.
    test::waitFor(s->toggleShowCompleted());
    settle();
    EXPECT_FALSE(s->state().showCompleted);
    EXPECT_FALSE(s->state().hasTasks);
    EXPECT_FALSE(s->state().isLoading);
}

TEST_F(Search, WithoutASignedInUserNothingIsFound) {
    namedTask("T1", "Alpha");
    tag("G1", "Alpha");
    // Both rows match the query and belong to the fixture's user, so the missing login is the one
    // reason for finding nothing.
    users->login.reset();
    auto s = cubit();
    s->onChanged("alpha");
    timers.advance(300);
    settle();
    // The search still runs and is counted; it simply returns no matches.
    EXPECT_EQ(s->searchesRun(), 1);
    EXPECT_FALSE(s->state().anyResults());
    // At least once, because the test does not depend on how often the message is written.
    EXPECT_GE(log->count(QStringLiteral("User login is empty in _loadSearchTasks")), 1);
}

TEST_F(Search, ClearingDropsTheScheduledSearch) {
    namedTask("T1", "Alpha");
    auto s = cubit();
    s->onChanged("alpha");
    // Clears within the 300 ms wait. The second that follows would have fired the timer had it
    // survived.
    s->clearSearch();
    timers.advance(1000);
    settle();
    EXPECT_EQ(s->searchesRun(), 0);
    EXPECT_TRUE(s->state().textIsEmpty);
    EXPECT_TRUE(s->text().isEmpty());
    EXPECT_FALSE(s->state().isLoading);
}

TEST_F(Search, CardsComeNewestFirstAndReloadAfterACardSync) {
    board("B1");
    stage("S1", "B1", 0);
    card("C1", "B1", "S1", 0);
    card("C2", "B1", "S1", 1);
    // The stored dates run against the board order: C1 is first on the board but four days older
    // than C2.
    db().execute(QStringLiteral("UPDATE Cards SET name_lc = lower(name), createdDate = ? WHERE uid = 'C1'"),
                 {QStringLiteral("01.01.2026 10:00:00")});
    db().execute(QStringLiteral("UPDATE Cards SET name_lc = lower(name), createdDate = ? WHERE uid = 'C2'"),
                 {QStringLiteral("05.01.2026 10:00:00")});
    // Board order says C1 first; the list says the newer card first.
    SearchCardsCubit cards(QStringLiteral(" card "), search, sync, users);
    test::waitFor(cards.load());
    ASSERT_EQ(cards.state().items.size(), 2);
    EXPECT_EQ(cards.state().items[0].uid, QStringLiteral("C2"));
    EXPECT_FALSE(cards.state().isLoading);
    // Later checks compare with this count and not with a fixed number, so they do not depend on
    // how many loads came before.
    const int loads = cards.loads();

    sync->publish(DataChangedEvent{{EntityType::tasks}, {}, {}, {}, {}});
    settle();
    timers.advance(300);
    settle();
    EXPECT_EQ(cards.loads(), loads); // tasks only: no reload

    db().execute(QStringLiteral("DELETE FROM Cards WHERE uid = 'C2'"));
    // No kind is named, only the id of the card that is gone. That alone has to trigger the
    // reload.
    sync->publish(DataChangedEvent{{}, {}, {}, {}, {QStringLiteral("C2")}});
    settle();
    EXPECT_TRUE(cards.state().isLoading || cards.loads() == loads);
    timers.advance(150);
    // Waits for the count and for the end of loading, so that the items below are read after the
    // reload has finished.
    ASSERT_TRUE(waitUntil([&] { return cards.loads() == loads + 1 && !cards.state().isLoading; }));
    ASSERT_EQ(cards.state().items.size(), 1);
    EXPECT_EQ(cards.state().items[0].uid, QStringLiteral("C1"));
}

TEST_F(Search, ListsAreEmptyWithoutASignedInUser) {
    board("B1");
    stage("S1", "B1", 0);
    // Makes the column findable by name before the login is removed, so the first empty list is
    // due to the missing user and not to missing data.
    db().execute(QStringLiteral("UPDATE Stages SET name_lc = lower(name)"));
    users->login.reset();
    SearchColumnsCubit columns(QStringLiteral("column"), search, sync, users);
    test::waitFor(columns.load());
    EXPECT_TRUE(columns.state().items.isEmpty());
    users->signIn(kBoardsMe);
    // The same query on the same data now finds one column, which confirms what emptied the first
    // list.
    SearchColumnsCubit again(QStringLiteral("column"), search, sync, users);
    test::waitFor(again.load());
    EXPECT_EQ(again.state().items.size(), 1);
}

} // namespace search_cubits_test
