// The open-board holder on a real database file: loading, the merge of server changes, card
// changes from elsewhere, sorting, the archive and the edits of the column without a stage.
#include "kanban_fixture.h"

#include "domain/stream/event_buses.h"
#include "support/closed_holder.h"
#include "support/fake_clock.h"

using namespace vel;
using namespace vel::test;

namespace kanban_bloc_test {

// Gives each test a board B with two empty stages, S1 at order 1 and S2 at order 2; a test adds
// its own cards before open() reads them. The tests address columns by index, and that index
// shifts: S1 is column 0 while all shown cards have a known stage, but becomes column 1 once the
// loose column is put in front.
class KanbanBlocTest : public KanbanFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, since the board and stage rows below are written into the
        // database it prepares.
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 2);
    }
    // Writes straight to the table, past the holder and its events. The board shows the new name
    // only after an event that names the card, or after a reload.
    void rename(const QString &uid, const QString &name) {
        db().execute(QStringLiteral("UPDATE Cards SET name = ? WHERE uid = ?"), {name, uid});
    }
};

TEST_F(KanbanBlocTest, LoadsColumnsWithTheLooseColumnFirstAndTheBoardRowsName) {
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    // No stage GONE exists on the board, so this card is what makes the loose column appear, with
    // an empty uid in front of S1 and S2.
    card(QStringLiteral("L1"), QStringLiteral("B"), QStringLiteral("GONE"), 0);
    // Groups are parted by a blank line, a mark first and the text under it. Here "1, milk" is a
    // done item and "0, bread" an open one; then come a 0 without text and a lone 1. Counting that
    // last mark would give two completed items instead of one.
    db().execute(QStringLiteral("UPDATE Cards SET checkList = ? WHERE uid = 'C1'"),
                 {QStringLiteral("1\nmilk\n\n0\nbread\n\n0\n\n\n1")});
    auto &b = open(QStringLiteral("B"));
    (void)b;
    EXPECT_EQ(now().boardName, QStringLiteral("Board B"));
    EXPECT_EQ(columnUids(), (QStringList{QString(), QStringLiteral("S1"), QStringLiteral("S2")}));
    // The loose column has no stage row to take an order from; this fixed value keeps it ahead of
    // the stages at 1 and 2.
    EXPECT_EQ(now().kanbanColumn[0].order, -10000.0);
    const CardElement &c1 = now().kanbanColumn[1].cards[0];
    EXPECT_EQ(c1.checkListAll, 2) << "the group without a text line and the trailing mark are no items";
    EXPECT_EQ(c1.checkListCompleted, 1);
    EXPECT_EQ(c1.usn, 3);
    EXPECT_EQ(c1.creatorName, kBoardsMe) << "no creator names: the e-mail";
}

// Pins the limit between the two ways of following a server change: 30 changed plus 20 deleted
// uids make 50 and are merged into the shown columns, while 51 make the holder read the whole
// board again. The card UNNAMED tells the two apart, because a merge has no reason to look at it.
TEST_F(KanbanBlocTest, ThirtyChangedAndTwentyDeletedCardsMergeInPlaceFiftyOneReload) {
    for (int i = 0; i < 60; ++i)
        card(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("B"), QStringLiteral("S1"), i);
    auto &b = open(QStringLiteral("B"));
    // No card is loose here, so column 0 is S1.
    ASSERT_EQ(column(0).size(), 60);
    QStringList changed, deleted;
    for (int i = 0; i < 30; ++i) {
        changed << QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'));
        rename(changed.last(), QStringLiteral("renamed"));
    }
    for (int i = 30; i < 50; ++i) {
        deleted << QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'));
        db().execute(QStringLiteral("DELETE FROM Cards WHERE uid = ?"), {deleted.last()});
    }
    // A card the event does not name: only a reload shows it.
    card(QStringLiteral("UNNAMED"), QStringLiteral("B"), QStringLiteral("S2"), 0);
    const quint64 before = now().serial;
    sync.publish(DataChangedEvent{{EntityType::cards}, {}, {}, changed, deleted});
    // 60 cards less the 20 deleted leave 40.
    ASSERT_TRUE(waitUntil([&] { return column(0).size() == 40; }));
    // Gives a reload started by mistake the time to finish; without this, the check that S2 is
    // still empty could pass too early.
    settle();
    EXPECT_EQ(now().kanbanColumn[0].cards[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(now().kanbanColumn[0].cards[29].name, QStringLiteral("renamed"));
    // K00 to K29 keep places 0 to 29 and K30 to K49 are gone, so K50 moves up to index 30. This
    // shows that the merge kept the order of the rest.
    EXPECT_EQ(now().kanbanColumn[0].cards[30].uid, QStringLiteral("K50"));
    EXPECT_TRUE(column(1).isEmpty()) << "merged, not reloaded";
    EXPECT_GT(now().serial, before);

    // One more uid than the limit: the board is read again.
    changed << QStringLiteral("K00");
    // K00 is now in the changed list twice, giving 31 + 20 = 51 entries. The limit therefore
    // counts entries, not distinct uids.
    sync.publish(DataChangedEvent{{EntityType::cards}, {}, {}, changed, deleted});
    ASSERT_TRUE(waitUntil([&] { return column(1) == QStringList{QStringLiteral("UNNAMED")}; }));
    (void)b;
}

TEST_F(KanbanBlocTest, MergePlacesMovedCardsAndCreatesTheLooseColumn) {
    card(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    card(QStringLiteral("Z"), QStringLiteral("B"), QStringLiteral("S2"), 5);
    open(QStringLiteral("B"));
    // Neither card is loose yet, so there are two columns; the merge has to add the third itself.
    ASSERT_EQ(columnUids(), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    // Moved to an unknown stage: the loose column is made first; moved to the archive, which was
    // never opened: shown nowhere; a new card with an order equal to Z's goes before it.
    db().execute(QStringLiteral("UPDATE Cards SET stage = 'ELSEWHERE' WHERE uid = 'A'"));
    // Z leaves S2, and as the archive has not been loaded there is no shown column to receive it.
    // The last check of column 2 would reveal it if it had stayed.
    db().execute(QStringLiteral("UPDATE Cards SET stage = 'FailStage' WHERE uid = 'Z'"));
    card(QStringLiteral("N"), QStringLiteral("B"), QStringLiteral("S2"), 5);
    card(QStringLiteral("Y"), QStringLiteral("B"), QStringLiteral("S2"), 5);
    // N and Y tie at order 5. Y is named after N and is expected above it, so the placing of equal
    // orders is visible in the result.
    sync.publish(DataChangedEvent{{EntityType::cards}, {}, {}, {"A", "Z", "N", "Y"}, {}});
    // The loose column, S1 and S2. From here on S2 is column 2, not 1.
    ASSERT_TRUE(waitUntil([&] { return columnUids().size() == 3; }));
    EXPECT_EQ(columnUids().first(), QString());
    EXPECT_EQ(now().kanbanColumn[0].order, -10000.0);
    EXPECT_EQ(column(0), QStringList{QStringLiteral("A")});
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("Y"), QStringLiteral("N")})) << "equal orders: the newcomer first";
}

// A board change from the server must not overwrite an edit still on its way to the database and
// the sync. The test keeps such an edit open by holding its sync run, publishes a board change in
// the meantime and looks for the log line of the skipped change.
TEST_F(KanbanBlocTest, BoardChangesDuringALocalWriteAreSkippedWithTheInfoLine) {
    card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    auto &b = open(QStringLiteral("B"));
    sync.holdRuns = true; // the card created below keeps its follow-up (and its local change) open
    Card created;
    created.uid = QStringLiteral("NEW");
    created.board = QStringLiteral("B");
    created.stage = QStringLiteral("S1");
    b.add(AddCardEvent{QStringLiteral("S1"), created, QStringLiteral("B"), {}, 1});
    // The request proves that the add has reached its follow-up and is now parked there, so the
    // local change is certainly open when the board event is published.
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("NEW"), QStringLiteral("C")})) << "top of the column";
    ASSERT_TRUE(now().cardScrollRequest);
    EXPECT_TRUE(now().cardScrollRequest->atTop);
    sync.publish(DataChangedEvent{{EntityType::boards}, {}, {}, {}, {}});
    settle();
    // The text is matched as it stands, in Russian; rewording the holder's log message makes this
    // count 0.
    EXPECT_EQ(log->count(QStringLiteral("Пропускаем синхронизацию из-за локальных изменений")), 1);
    // Ends the first local change, so that the second add runs on its own.
    sync.release();
    // The same card again (after a merge, say) is not added twice and asks for no scroll.
    b.add(AddCardEvent{QStringLiteral("S1"), created, QStringLiteral("B"), {}, 0});
    // A repeated add still asks for a sync run, which makes the request count a usable signal that
    // it was handled.
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    settle();
    EXPECT_EQ(column(0).size(), 2);
    // The scroll request of the first add must not survive into the state of the second, or the
    // view would scroll again.
    EXPECT_FALSE(now().cardScrollRequest);
}

// The expected order is the #AA0000 group in either case of letters, then #bb0000, then the cards
// without a colour. In that last group " beta" comes after "Alpha" although a plain character
// comparison would put its leading space first.
TEST_F(KanbanBlocTest, SortByColourGroupsCodesIgnoringCaseThenNamesAndStoresTheOrder) {
    const struct {
        const char *uid, *color, *name;
    } rows[] = {{"N1", "", " beta"},
                {"R1", "#bb0000", "x"},
                {"A1", "#AA0000", "y"},
                {"N2", "", "Alpha"},
                {"A2", "#aa0000", "z"}};
    int i = 0;
    for (const auto &r : rows) {
        card(QString::fromLatin1(r.uid), QStringLiteral("B"), QStringLiteral("S1"), i++);
        db().execute(QStringLiteral("UPDATE Cards SET coverColor = ?, name = ? WHERE uid = ?"),
                     {QString::fromLatin1(r.color), QString::fromLatin1(r.name), QString::fromLatin1(r.uid)});
    }
    auto &b = open(QStringLiteral("B"));
    b.add(SortColumnCardsEvent{QStringLiteral("S1"), KanbanCardSortType::color});
    // The sort is stored before the sync is asked for, so once the request is there the table can
    // be read below.
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    const QStringList sorted = column(0);
    ASSERT_EQ(sorted.size(), 5);
    // Only membership is checked: A1 and A2 share a colour, and the test leaves their order within
    // the group open.
    EXPECT_TRUE(QStringList(sorted.mid(0, 2)).contains(QStringLiteral("A1")) &&
                QStringList(sorted.mid(0, 2)).contains(QStringLiteral("A2")));
    EXPECT_EQ(sorted.mid(2), (QStringList{QStringLiteral("R1"), QStringLiteral("N2"), QStringLiteral("N1")}));
    // The stored orders are the positions 0 to 4. A missing value reads as -1, which matches no
    // position and so fails.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Cards WHERE uid = ?"), {sorted[k]}).realOr(-1), k);
    // A column that is gone: nothing shown, nothing written.
    const quint64 serial = now().serial;
    b.add(SortColumnCardsEvent{QStringLiteral("GONE"), KanbanCardSortType::name});
    settle();
    EXPECT_EQ(now().serial, serial);
    EXPECT_EQ(sync.requests.size(), 1u);
}

TEST_F(KanbanBlocTest, AnArchiveFasterThanTheDelayNeverShowsThePlaceholderAndAHideDropsIt) {
    // Has to exist before the holder is opened, so that the placeholder's delay runs on the fake
    // clock. Real time then cannot trigger it on a slow machine.
    ScopedFakeTime time;
    card(QStringLiteral("DONE"), QStringLiteral("B"), QStringLiteral("SuccessStage"), 0);
    auto &b = open(QStringLiteral("B"));
    b.add(ArchiveEvent{QStringLiteral("B"), ArchiveMutation::show});
    ASSERT_TRUE(waitUntil([&] { return now().isArchiveShow; }));
    // Goes well past the delay after the archive has arrived: a timer that was left running would
    // fire now and show the placeholder.
    time.timers.advance(KanbanBloc::kArchiveShimmerMs * 2);
    settle();
    // Looks through all delivered states, not just the last, since a placeholder shown for a
    // single state would be a visible flicker.
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const auto &s) { return s.showArchiveShimmer; }));
    ASSERT_EQ(now().archiveColumn.size(), 2);
    EXPECT_EQ(now().archiveColumn[0].cards.size(), 1);
    // Hidden while the next load runs: the archive that arrives is dropped.
    b.add(ArchiveEvent{QStringLiteral("B"), ArchiveMutation::hide});
    b.add(ArchiveEvent{QStringLiteral("B"), ArchiveMutation::show});
    b.add(ArchiveEvent{QStringLiteral("B"), ArchiveMutation::hide});
    settle();
    EXPECT_FALSE(now().isArchiveShow);
    EXPECT_FALSE(now().isArchiveLoading);
}

// The loose column collects cards with an empty stage as well as cards with an unknown one, so its
// edits cannot select by a stage value. They have to work from the cards shown in it; KEEP in S1
// checks that nothing else is touched.
TEST_F(KanbanBlocTest, TheLooseColumnsEditsActOnItsShownCardsWithoutAStageTombstone) {
    card(QStringLiteral("E1"), QStringLiteral("B"), QString(), 0);
    card(QStringLiteral("E2"), QStringLiteral("B"), QStringLiteral("GONE"), 1);
    card(QStringLiteral("KEEP"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    auto &b = open(QStringLiteral("B"));
    ASSERT_EQ(column(0), (QStringList{QStringLiteral("E1"), QStringLiteral("E2")}));
    // The empty uid stands for the loose column. A query for stage = '' would find E1 but miss E2,
    // giving 1 instead of 2 below.
    b.add(ArchiveColumnEvent{QString(), QStringLiteral("B"), QStringLiteral("SuccessStage")});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE stage = 'SuccessStage'")), 2)
            << "both cards, whatever their stage value";
    // Brings both cards back behind the holder's back, so an explicit reload is needed before the
    // column can be deleted.
    db().execute(QStringLiteral("UPDATE Cards SET stage = '' WHERE stage = 'SuccessStage'"));
    b.add(LoadKanbanDataEvent{false, QStringLiteral("B"), {}});
    ASSERT_TRUE(waitUntil([&] { return column(0).size() == 2; }));
    b.add(DeleteColumnEvent{now().kanbanColumn[0], false});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    // Only KEEP is left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 1);
    // One tombstone for each deleted card.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_rem")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stage_rem")), 0) << "no tombstone of an empty stage uid";
}

// An edit is shown before it is stored. When the write fails, the holder must return to the stored
// state, for the columns and for the open archive alike, and must not ask for a sync run.
TEST_F(KanbanBlocTest, AFailedEditReloadsTheBoardAndTheArchive) {
    card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    card(QStringLiteral("D1"), QStringLiteral("B"), QStringLiteral("FailStage"), 0);
    card(QStringLiteral("D2"), QStringLiteral("B"), QStringLiteral("FailStage"), 1);
    auto &b = open(QStringLiteral("B"));
    b.add(ArchiveEvent{QStringLiteral("B"), ArchiveMutation::show});
    // The archive has to be loaded first, as the second half deletes a column of it and expects it
    // to be read again.
    ASSERT_TRUE(waitUntil([&] { return now().isArchiveShow; }));
    const quint64 before = now().serial;
    {
        sqlite::ScopedFault fault(1); // the write fails once; the reload reads the database
        b.add(DeleteColumnEvent{now().kanbanColumn[0], false});
        // Shown first, then read again: two emissions, ending with what the database holds.
        ASSERT_TRUE(waitUntil([&] { return now().serial >= before + 2 && columnUids().size() == 2; }))
                << "the board shows what is stored";
    }
    {
        sqlite::ScopedFault fault(1);
        const quint64 emptied = now().serial;
        b.add(DeleteArchiveCardsEvent{now().archiveColumn[1]});
        // The same reasoning: the archive column holds two cards before the event too, so two
        // further states are required.
        ASSERT_TRUE(waitUntil([&] { return now().serial >= emptied + 2 && now().archiveColumn[1].cards.size() == 2; }))
                << "the shown archive is read again";
    }
    EXPECT_GT(now().serial, before);
    // C, D1 and D2 are all still there; a deletion that stopped halfway would leave 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 3) << "the two archived cards go together or not";
    EXPECT_TRUE(sync.requests.empty());
    // The same event without a fault goes through, which shows that the failure left the holder
    // able to work.
    b.add(DeleteArchiveCardsEvent{now().archiveColumn[1]});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_rem")), 2);
}

TEST_F(KanbanBlocTest, CardsChangedOrDeletedElsewhereFollowTheirKind) {
    card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    card(QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    auto &b = open(QStringLiteral("B"));
    // A copy, so the shown state stays as it is until the holder itself handles the event.
    CardElement edited = now().kanbanColumn[0].cards[0];
    edited.name = QStringLiteral("edited");
    edited.stage = QStringLiteral("S2"); // a properties change keeps the card's place
    // No row is changed in the database, so the new name and later the new column can only come
    // from the card carried by the event.
    CardsEventBus::instance().fire(std::make_shared<CardUpdatedFromPropertiesEvent>(
            std::make_shared<const CardElement>(edited), CardPropertiesUpdateType::properties));
    ASSERT_TRUE(waitUntil([&] { return now().kanbanColumn[0].cards[0].name == QStringLiteral("edited"); }));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
    // The very same card with S2 as its stage; only the kind differs, and now the card does move.
    CardsEventBus::instance().fire(std::make_shared<CardUpdatedFromPropertiesEvent>(
            std::make_shared<const CardElement>(edited), CardPropertiesUpdateType::location));
    ASSERT_TRUE(waitUntil([&] { return column(1) == QStringList{QStringLiteral("C")}; }));
    CardsEventBus::instance().fire(std::make_shared<CardPropertiesDeletedEvent>(QStringLiteral("D")));
    ASSERT_TRUE(waitUntil([&] { return column(0).isEmpty(); }));
    (void)b;
}

TEST_F(KanbanBlocTest, ACreatedCardShowsOnceAndANewColumnKeepsItsNameAfterTheLastOrder) {
    const Card shownCard = card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 5);
    auto &b = open(QStringLiteral("B"));
    // Stored after the board was opened, so the holder does not show it yet. Its order 9 would
    // place it below C1 at 5; the position 1 sent with the event has to win.
    Card fresh = card(QStringLiteral("NEW"), QStringLiteral("B"), QStringLiteral("S1"), 9);
    b.add(AddCardEvent{QStringLiteral("S1"), fresh, QStringLiteral("B"), {}, 1});
    ASSERT_TRUE(waitUntil([&] { return column(0).size() == 2; }));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("NEW"), QStringLiteral("C1")})) << "position 1: the top";
    ASSERT_TRUE(now().cardScrollRequest);
    EXPECT_EQ(*now().cardScrollRequest, (CardScrollRequest{QStringLiteral("NEW"), true}));
    EXPECT_EQ(now().targetColumnId, QStringLiteral("S1"));
    // Already shown (a merge was faster): not added twice and nothing to scroll to.
    const quint64 serial = now().serial;
    b.add(AddCardEvent{QStringLiteral("S1"), shownCard, QStringLiteral("B"), {}, 0});
    // The lists do not change on a repeated add, so the new state itself is what can be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return emittedSince(serial); }));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("NEW"), QStringLiteral("C1")}));
    EXPECT_FALSE(now().cardScrollRequest);

    // The name as sent (the add control trims, not the holder); the order after the last column.
    b.add(AddColumnEvent{QStringLiteral("   "), QStringLiteral("B")});
    ASSERT_TRUE(waitUntil([&] { return now().kanbanColumn.size() == 3; }));
    EXPECT_EQ(now().kanbanColumn[2].name, QStringLiteral("   "));
    // The last column, S2, has order 2, so the new one gets 2 + 1 = 3.
    EXPECT_EQ(now().kanbanColumn[2].order, 3.0);
    const QString uid = now().kanbanColumn[2].uid;
    EXPECT_EQ(uid, uid.toUpper());
    // The column can be on screen before its row is written, hence a second wait for the database.
    ASSERT_TRUE(
            waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM Stages WHERE uid = ?"), {uid}) == 1; }));
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Stages WHERE uid = ?"), {uid}).textOr(), QStringLiteral("   "));
    // An empty name is refused, whereas the three blanks above were accepted.
    b.add(AddColumnEvent{QString(), QStringLiteral("B")});
    settle();
    EXPECT_EQ(now().kanbanColumn.size(), 3) << "an empty name adds nothing";
}

TEST_F(KanbanBlocTest, AColumnOfAnEmptyBoardTakesOrderOneAndAllCardsMovedAwayLeaveOnlyTheEmptySource) {
    board(QStringLiteral("EMPTY"));
    board(QStringLiteral("OTHER"));
    // This stage belongs to OTHER, so it is no column of the shown board B.
    const Stage away = stage(QStringLiteral("X1"), QStringLiteral("OTHER"), 0);
    card(QStringLiteral("M1"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    card(QStringLiteral("M2"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    auto &b = open(QStringLiteral("B"));
    // Moved to a column of another board: the source empties, no shown column gains a card.
    b.add(MoveAllCardsEvent{now().kanbanColumn[0], away, false});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_TRUE(column(0).isEmpty());
    EXPECT_TRUE(column(1).isEmpty());
    // The move must rewrite the board as well as the stage; with the stage alone the cards would
    // remain on B and turn up in its loose column.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE board = 'OTHER' AND stage = 'X1'")), 2);

    // The same holder switches to another board, so the columns of B must not leak into the order
    // computed next.
    b.add(LoadKanbanDataEvent{false, QStringLiteral("EMPTY"), {}});
    ASSERT_TRUE(waitUntil([&] { return now().boardUuid == QStringLiteral("EMPTY"); }));
    ASSERT_TRUE(now().kanbanColumn.isEmpty());
    b.add(AddColumnEvent{QStringLiteral("First"), QStringLiteral("EMPTY")});
    ASSERT_TRUE(waitUntil([&] { return now().kanbanColumn.size() == 1; }));
    // With no last column to count from, numbering starts at 1.
    EXPECT_EQ(now().kanbanColumn[0].order, 1.0);
}

TEST_F(KanbanBlocTest, FiltersAndColoursOfTheColourFilter) {
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    card(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    card(QStringLiteral("C3"), QStringLiteral("B"), QStringLiteral("S1"), 2);
    db().execute(QStringLiteral("UPDATE Cards SET coverColor = 'A1B2C3' WHERE uid = 'C1'"));
    db().execute(QStringLiteral("UPDATE Cards SET coverColor = '#A1B2C3' WHERE uid = 'C2'"));
    auto &b = open(QStringLiteral("B"));
    // The code with and without the leading # counts as one colour, given back with the #. C3 has
    // no colour set and adds no entry.
    EXPECT_EQ(b.getUniqueColors(), QStringList{QStringLiteral("#A1B2C3")});
    Persons ann;
    ann.email = QStringLiteral("ann@x.com");
    b.add(UpdateFilterEvent{{{BoardFilterType::search, {}}, {BoardFilterType::responsible, ann}}});
    ASSERT_TRUE(waitUntil([&] { return now().filters.size() == 2; }));
    // Two levels are checked: the filter value is present, but the person inside it is not.
    ASSERT_TRUE(now().selectedFilterCreator);
    EXPECT_FALSE(now().selectedFilterCreator->person) << "no creator record: false, not absent";
    ASSERT_TRUE(now().selectedFilterResponsible && now().selectedFilterResponsible->person);
    EXPECT_EQ(now().selectedFilterResponsible->person->email, QStringLiteral("ann@x.com"));
    // No colour filter was sent, which reads as an empty list.
    EXPECT_EQ(now().selectedFilterColor, QStringList());
}

// States whose lists are equal must still be delivered, because other fields and the serial can
// differ. A comparison that drops "equal" states would leave a gap in the serials.
TEST_F(KanbanBlocTest, AListenerGetsEveryStateAlsoWhenItsListsAreUnchanged) {
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    auto &b = open(QStringLiteral("B"));
    // Reloads that read the very same rows and a sort that keeps the order.
    for (int i = 0; i < 3; ++i) {
        const quint64 before = now().serial;
        b.add(LoadKanbanDataEvent{false, QStringLiteral("B"), {}});
        // Waits for each reload before sending the next, so that each one accounts for a state of
        // its own.
        ASSERT_TRUE(waitUntil([&] { return emittedSince(before); }));
    }
    const quint64 beforeSort = now().serial;
    b.add(SortColumnCardsEvent{QStringLiteral("S1"), KanbanCardSortType::name});
    ASSERT_TRUE(waitUntil([&] { return emittedSince(beforeSort); }));
    settle();
    // Every emission reached the listener, in order, none swallowed as "equal to the last".
    ASSERT_FALSE(shown.empty());
    // Serials must rise by exactly one: if the first delivery is 4, the next are 5, 6 and 7. A
    // swallowed state shows as a jump, a repeated one as a standstill.
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].serial, shown.front().serial + i) << "delivery " << i;
    EXPECT_EQ(shown.back().serial, now().serial);
    // Three reloads and one sort make four; opening the board adds at least one.
    EXPECT_GE(shown.size(), 5u);
}

// The board goes while its columns are being read; the read answers after the holder was
// destroyed and must not resume it.
TEST_F(KanbanBlocTest, ClosedWhileReadingTheKanbanHolderIsNeverResumed) {
    // Used instead of open(), because this test must destroy the holder itself and then check that
    // its place was not written to.
    PoisonedHolder<KanbanBloc> held;
    auto &k = held.make(KanbanBlocServices{*kanban, *boards, *cards, sync, settings, svc.databasePath()});
    {
        // Reads wait as long as this gate is in scope, and are answered when the block ends, by
        // which time the holder is gone.
        HeldReads gate(db());
        k.add(LoadKanbanDataEvent{true, QStringLiteral("B"), QStringLiteral("Shown name")});
        pump(5);
        // Without a handler waiting at this point the test would pass without testing anything.
        ASSERT_GT(k.runningHandlers(), 0) << "the handler waits for the database";
        // Closing must complete while the handler is still stuck: the gate opens only later, so a
        // close that waited for the read would never return.
        vel::test::waitFor(k.close());
        held.destroy();
    }
    // Lets the released read arrive, giving a wrongly resumed handler its chance to do damage
    // before the check.
    settle();
    EXPECT_TRUE(held.untouched()) << "the handler wrote to its holder after it was gone";
}

// The board goes while a missing cover's record is read: the pass over the covers must not
// resume, nor take its board out of the holder's set of passes when it unwinds.
TEST_F(KanbanBlocTest, ClosedWhileReadingTheCoversTheKanbanHolderIsNeverResumed) {
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    CardFile cover;
    cover.uid = QStringLiteral("CF1");
    cover.cardUid = QStringLiteral("C1");
    cover.fileUid = QStringLiteral("F1");
    cover.fileName = QStringLiteral("cover.png");
    cover.creatorEmail = kBoardsMe;
    // Only the record is stored, no file; a cover with no file on disk is what gives the pass
    // something to look up.
    insert(CardFile::tableName, cover.toMap());
    db().execute(QStringLiteral("UPDATE Cards SET coverFile = 'CF1' WHERE uid = 'C1'"));
    PoisonedHolder<KanbanBloc> held;
    auto &k = held.make(KanbanBlocServices{*kanban, *boards, *cards, sync, settings, svc.databasePath()});
    k.add(LoadKanbanDataEvent{true, QStringLiteral("B"), QStringLiteral("Shown name")});
    ASSERT_TRUE(waitUntil([&] { return k.loaded() != nullptr; }));
    // Lets the work started by the load finish, so that the handler counted below is the cover
    // pass and not a leftover.
    settle();
    // value(0) yields a default element when a list is empty, so a failed load ends in a failed
    // check, not in a crash.
    ASSERT_EQ(k.loaded()->kanbanColumn.value(0).cards.value(0).coverFileUid, QStringLiteral("F1"))
            << "the card's cover is not on disk";
    {
        HeldReads gate(db());
        k.add(HydrateKanbanCoversEvent{QStringLiteral("B")});
        pump(5);
        ASSERT_GT(k.runningHandlers(), 0) << "the pass waits for the cover's record";
        vel::test::waitFor(k.close());
        held.destroy();
    }
    settle();
    EXPECT_TRUE(held.untouched()) << "the cover pass touched its holder after it was gone";
}

} // namespace kanban_bloc_test
