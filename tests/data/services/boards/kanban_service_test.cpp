/*
 * Exercises the kanban service on a real database: listing columns, the archive, moving and
 * reordering cards and columns, copying and deleting. Rows are laid down with the fixture's
 * helpers, the service call is awaited, and the result is read back with plain SQL. Positions are
 * fractional numbers in orderNew, and the counters whose names end in Usn are checked to rise only
 * when a change really went through. Several tests make a chosen statement fail and compare table
 * snapshots to prove that a broken transaction leaves nothing behind.
 */
#include "boards_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/kanban_service/kanban_service_impl.h"

using namespace vel;
using namespace vel::test;

namespace {

class KanbanTest : public BoardsTest {
protected:
    // The base SetUp has to run first, since svc and users are handed to the service here. Board B
    // exists in each test; columns are added by the test itself.
    void SetUp() override {
        BoardsTest::SetUp();
        kanban = std::make_unique<KanbanServiceImpl>(svc, std::make_shared<KanbanHelper>(svc), users);
        board(QStringLiteral("B"));
    }
    // Gives the positions alone, sorted, so it shows how a column is numbered but not which card
    // holds which number.
    QList<double> orders(const QString &stage) {
        QList<double> out;
        for (const auto &r :
             db().query(QStringLiteral("SELECT orderNew FROM Cards WHERE stage = ? ORDER BY orderNew"), {stage}))
            out << r.value("orderNew").realOr();
        return out;
    }
    double order(const QString &uid) {
        return value(QStringLiteral("SELECT orderNew FROM Cards WHERE uid = ?"), {uid}).realOr();
    }
    // Takes the target column before the source column. The column list is fixed to the leading
    // column, whose uid is empty, plus S1 and S2, whether or not the test created them.
    bool move(const QString &uid, int index, const QString &to, const QString &from) {
        return vel::test::waitFor(kanban->updateCardPosition(
                QStringLiteral("B"), uid, {QString(), QStringLiteral("S1"), QStringLiteral("S2")}, index, to, from));
    }
    std::unique_ptr<KanbanServiceImpl> kanban;
};

TEST_F(KanbanTest, ColumnsListCardsInOrderAndLooseCardsInTheLeadingColumn) {
    // A board with neither columns nor cards gives an empty list; the leading column appears below
    // once loose cards exist.
    EXPECT_TRUE(vel::test::waitFor(kanban->getKanbanColumn(QStringLiteral("B"))).isEmpty());
    stage(QStringLiteral("S2"), QStringLiteral("B"), 2);
    stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
    card(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("S1"), 2);
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    card(QStringLiteral("L1"), QStringLiteral("B"), QStringLiteral("GONE"), 0); // a deleted column
    card(QStringLiteral("L2"), QStringLiteral("B"), QString(), 5);
    // An archived card belongs to none of the three columns expected below.
    card(QStringLiteral("A1"), QStringLiteral("B"), QStringLiteral("SuccessStage"), 0);
    message(QStringLiteral("M1"), QStringLiteral("C1"));
    message(QStringLiteral("M2"), QStringLiteral("C1"));

    const auto columns = vel::test::waitFor(kanban->getKanbanColumn(QStringLiteral("B")));
    ASSERT_EQ(columns.size(), 3);
    // The leading column has no row in Stages. Its empty uid and its order of -10000 put it in
    // front of the stored columns, and it gathers both the card of the deleted column and the card
    // with an empty stage.
    EXPECT_EQ(columns[0].uid, QString());
    EXPECT_EQ(columns[0].order, -10000.0);
    ASSERT_EQ(columns[0].cards.size(), 2);
    EXPECT_EQ(columns[0].cards[0].uid, QStringLiteral("L1"));
    EXPECT_EQ(columns[1].uid, QStringLiteral("S1"));
    ASSERT_EQ(columns[1].cards.size(), 2);
    EXPECT_EQ(columns[1].cards[0].uid, QStringLiteral("C1"));
    EXPECT_EQ(columns[1].cards[0].countMessages, 2);
    EXPECT_EQ(columns[1].cards[1].countMessages, 0);
    EXPECT_EQ(columns[2].uid, QStringLiteral("S2"));
    EXPECT_TRUE(columns[2].cards.isEmpty());

    // An empty column starts at 0. Otherwise a new card goes one below the smallest position: with
    // cards at 2.5 and 3 the answer is 2.5 - 1 = 1.5.
    EXPECT_EQ(vel::test::waitFor(kanban->getOrderForNewCard(QStringLiteral("B"), QStringLiteral("S2"))), 0.0);
    db().execute(QStringLiteral("UPDATE Cards SET orderNew = 2.5 WHERE uid = 'C1'"));
    db().execute(QStringLiteral("UPDATE Cards SET orderNew = 3 WHERE uid = 'C2'")); // C1 is now the top card
    EXPECT_EQ(vel::test::waitFor(kanban->getOrderForNewCard(QStringLiteral("B"), QStringLiteral("S1"))), 1.5);
}

TEST_F(KanbanTest, ArchiveColumnsAreNamedInFourLanguagesAndNeedASignedInUserOnlyForCards) {
    // German has no names of its own here and falls back to the English ones.
    const struct {
        const char *lang, *success, *fail;
    } cases[] = {{"en", "Success", "Discard"},
                 {"ru", "Успех", "Отказ"},
                 {"pt", "Sucesso", "Rejeição"},
                 {"es", "Éxito", "Rechazo"},
                 {"de", "Success", "Discard"}};
    // Signed out with no archived cards, both columns are still listed by name. As soon as a card
    // lies in one of them, as further down, the whole answer is empty.
    users->login.reset();
    for (const auto &c : cases) {
        ScopedLanguage lang(QString::fromUtf8(c.lang));
        const auto archive = vel::test::waitFor(kanban->getKanbanArchive(QStringLiteral("B")));
        ASSERT_EQ(archive.size(), 2) << c.lang;
        EXPECT_EQ(archive[0].name, QString::fromUtf8(c.success));
        EXPECT_EQ(archive[1].name, QString::fromUtf8(c.fail));
    }
    card(QStringLiteral("A1"), QStringLiteral("B"), QStringLiteral("FailStage"), 0);
    EXPECT_TRUE(vel::test::waitFor(kanban->getKanbanArchive(QStringLiteral("B"))).isEmpty());

    users->signIn(kBoardsMe);
    // Files and messages are merged by time: the files at 10 and 20 come before the message at 30,
    // although the message is inserted first.
    message(QStringLiteral("M1"), QStringLiteral("A1"), 30);
    cardFile(QStringLiteral("F1"), QStringLiteral("A1"), QStringLiteral("0E0A2B5C-AAAA-4222-8333-944445555666"),
             QStringLiteral("a.png"), 10);
    cardFile(QStringLiteral("F2"), QStringLiteral("A1"), QStringLiteral("../../escape"), QStringLiteral("b.png"), 20);
    // Only F1 has its file on disk, which is what makes it count as downloaded.
    storedFile(QStringLiteral("0E0A2B5C-AAAA-4222-8333-944445555666"), QStringLiteral("a.png"));
    const auto archive = vel::test::waitFor(kanban->getKanbanArchive(QStringLiteral("B")));
    ASSERT_EQ(archive[1].cards.size(), 1);
    const auto &items = archive[1].cards[0].messages;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].uid, QStringLiteral("F1")); // oldest first
    EXPECT_TRUE(items[0].downloaded.value());
    EXPECT_EQ(items[1].uid, QStringLiteral("F2"));
    EXPECT_FALSE(items[1].path.has_value()); // a server name that leaves the folder gets no path
    EXPECT_EQ(items[2].uid, QStringLiteral("M1"));

    // A card whose row cannot be read is left out; the rest of its column still shows.
    card(QStringLiteral("A0"), QStringLiteral("B"), QStringLiteral("FailStage"), -1);
    // An empty creation date makes the row unreadable. The card sits at -1, ahead of A1, so
    // finding A1 at index 0 shows that it was skipped and not merely sorted elsewhere.
    db().execute(QStringLiteral("UPDATE Cards SET createdDate = '' WHERE uid = 'A0'"));
    const auto withBad = vel::test::waitFor(kanban->getKanbanArchive(QStringLiteral("B")));
    ASSERT_EQ(withBad[1].cards.size(), 1);
    EXPECT_EQ(withBad[1].cards[0].uid, QStringLiteral("A1"));
}

TEST_F(KanbanTest, DroppedCardsTakeMeansUntilPrecisionRunsOutThenTheColumnRenumbers) {
    stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
    stage(QStringLiteral("S2"), QStringLiteral("B"), 2);
    card(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("S1"), 1.0);
    card(QStringLiteral("Z"), QStringLiteral("B"), QStringLiteral("S1"), 2.0);
    // Each card is dropped at index 1, between A at 1.0 and the card dropped before it: (1 + 2) /
    // 2 = 1.5, then (1 + 1.5) / 2 = 1.25, and so on. The last value, 1.015625, has six decimals
    // and is still stored as it is.
    const double expected[] = {1.5, 1.25, 1.125, 1.0625, 1.03125, 1.015625};
    for (int i = 0; i < 6; ++i) {
        const QString uid = QStringLiteral("N%1").arg(i);
        card(uid, QStringLiteral("B"), QStringLiteral("S2"), 0);
        ASSERT_TRUE(move(uid, 1, QStringLiteral("S1"), QStringLiteral("S2")));
        EXPECT_EQ(order(uid), expected[i]);
    }
    card(QStringLiteral("N6"), QStringLiteral("B"), QStringLiteral("S2"), 0);
    // The seventh mean would need seven decimals, so the column is renumbered from 0 instead. The
    // moved card keeps its place at index 1 and ends at 1.0.
    ASSERT_TRUE(move(QStringLiteral("N6"), 1, QStringLiteral("S1"), QStringLiteral("S2"))); // 1.0078125
    EXPECT_EQ(orders(QStringLiteral("S1")), (QList<double>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(order(QStringLiteral("N6")), 1.0);
    // Renumbering touches the whole column: A, Z and the seven dropped cards make nine rows with
    // usn 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE stage = 'S1' AND usn = 0")), 9);
}

TEST_F(KanbanTest, DropsAtTheEdgesClampTheIndexAndWideIntegerPartsRenumber) {
    stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
    card(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("S1"), 0.0);
    card(QStringLiteral("Z"), QStringLiteral("B"), QStringLiteral("S1"), 999999.0);
    card(QStringLiteral("X"), QStringLiteral("B"), QString(), 0.0); // leading column
    // Index -5 is taken as 0, so the card lands in front of A at 0 - 1 = -1.
    ASSERT_TRUE(move(QStringLiteral("X"), -5, QStringLiteral("S1"), QString()));
    EXPECT_EQ(order(QStringLiteral("X")), -1.0);
    EXPECT_EQ(value(QStringLiteral("SELECT stage FROM Cards WHERE uid = 'X'")).textOr(), QStringLiteral("S1"));
    // Read after X was moved, so the difference below comes from the move of A alone.
    const qint64 stageUsnBefore = count(QStringLiteral("SELECT stageUsn FROM Cards WHERE uid = 'A'"));
    // Index 99 is taken as the end. One past 999999 would be 1000000, with seven integer digits,
    // and that triggers the renumbering: X, Z, A become 0, 1, 2.
    ASSERT_TRUE(move(QStringLiteral("A"), 99, QStringLiteral("S1"), QStringLiteral("S1"))); // 1000000.0
    EXPECT_EQ(orders(QStringLiteral("S1")), (QList<double>{0, 1, 2}));
    // The counter rises by one even though the card stays in the same column.
    EXPECT_EQ(count(QStringLiteral("SELECT stageUsn FROM Cards WHERE uid = 'A'")), stageUsnBefore + 1);
    // An unknown card is reported by false and one log entry, not by an exception.
    EXPECT_FALSE(move(QStringLiteral("NOPE"), 0, QStringLiteral("S1"), QStringLiteral("S1")));
    EXPECT_EQ(log->count(QStringLiteral("Error with method updateCardPosition() [KanbanServiceImpl]")), 1);
}

TEST_F(KanbanTest, CardsOrderIsOneTransactionInChunksAndAFaultLeavesEveryRowAsItWas) {
    stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
    QStringList uids;
    for (int i = 0; i < 1000; ++i) {
        uids << QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
        // Positions run downwards, from 5000 for C0000 to 4001 for C0999, so the requested order
        // is the reverse of the stored one and each row has to change.
        card(uids.back(), QStringLiteral("B"), QStringLiteral("S1"), 5000 - i);
    }
    const QStringList before = snapshot({QStringLiteral("Cards")});
    {
        // BEGIN, the first chunk of 400, then the second chunk fails.
        sqlite::ScopedFault fault(3);
        EXPECT_FALSE(vel::test::waitFor(kanban->updateCardsOrder(uids)));
    }
    // The first 400 rows had already been written when the fault struck, so equality here proves
    // the rollback. The fault's scope is closed before this read.
    EXPECT_EQ(snapshot({QStringLiteral("Cards")}), before);
    EXPECT_TRUE(vel::test::waitFor(kanban->updateCardsOrder(uids)));
    EXPECT_EQ(order(QStringLiteral("C0000")), 0.0);
    EXPECT_EQ(order(QStringLiteral("C0999")), 999.0);
    // A counter of exactly 1 on all rows means that the failed attempt left no increments behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE orderNewUsn = 1 AND usn = 0")), 1000);
}

TEST_F(KanbanTest, ColumnChangesBumpTheBoardAndDeletionsKeepTheirTombstonesInOneTransaction) {
    stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
    stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
    stage(QStringLiteral("S3"), QStringLiteral("B"), 2);
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 0);

    ASSERT_TRUE(vel::test::waitFor(kanban->updateColumnPosition(QStringLiteral("B"), QStringLiteral("S3"), 0)));
    // The subquery sorts before group_concat joins the uids, so the text shows the column order.
    EXPECT_EQ(
            value(QStringLiteral("SELECT group_concat(uid) FROM (SELECT uid FROM Stages ORDER BY orderNew)")).textOr(),
            QStringLiteral("S3,S1,S2"));
    EXPECT_EQ(count(QStringLiteral("SELECT stagesUsn FROM Boards WHERE uid = 'B'")), 1);
    const QStringList before = snapshot({QStringLiteral("Stages"), QStringLiteral("Boards")});
    // An index past the last column is refused and writes nothing. Card moves differ: they clamp
    // the index.
    EXPECT_FALSE(vel::test::waitFor(kanban->updateColumnPosition(QStringLiteral("B"), QStringLiteral("S1"), 9)));
    EXPECT_EQ(snapshot({QStringLiteral("Stages"), QStringLiteral("Boards")}), before);

    vel::test::waitFor(kanban->updateColumn(KanbanColumnElement{
            QStringLiteral("S2"), QStringLiteral("Doing"), QStringLiteral("FF8800"), QStringLiteral("B"), 1, {}}));
    // The colour was passed without the leading #, which is added on the way to the database.
    EXPECT_EQ(value(QStringLiteral("SELECT color FROM Stages WHERE uid = 'S2'")).textOr(), QStringLiteral("#FF8800"));

    // The tables a column deletion may touch, tombstones included, so the snapshot would reveal a
    // partial write in any of them.
    const QStringList tables{QStringLiteral("Stages"), QStringLiteral("Stage_rem"), QStringLiteral("Cards"),
                             QStringLiteral("Card_rem"), QStringLiteral("Boards")};
    const QStringList kept = snapshot(tables);
    const KanbanColumnElement s1{QStringLiteral("S1"), QString(), QString(), QStringLiteral("B"), 0, {}};
    {
        sqlite::ScopedFault fault(4); // BEGIN, column, tombstone, then the board bump fails
        EXPECT_ANY_THROW(vel::test::waitFor(kanban->deleteColumn(s1, false)));
    }
    EXPECT_EQ(snapshot(tables), kept);
    vel::test::waitFor(kanban->deleteColumn(s1, false));
    // The card goes with its column and leaves its own tombstone next to the column's.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_rem WHERE uid = 'C1'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stage_rem WHERE uid = 'S1'")), 1);

    // Deleting an unknown card returns false and must not leave a tombstone; the count stays at
    // the one from C1.
    EXPECT_FALSE(vel::test::waitFor(kanban->deleteCard(QStringLiteral("NONE"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_rem")), 1);
}

TEST_F(KanbanTest, AddColumnWithCardFailsWithoutWritingWhenTheCardLeftItsColumn) {
    stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 4);
    const Stage fresh{QStringLiteral("S9"), QStringLiteral("New"), QString(), QStringLiteral("B"), 5};
    // The first argument is the column the caller believes the card is in. C1 is in S1, not S0, so
    // the call fails, and the new column must not be left behind without its card.
    EXPECT_FALSE(vel::test::waitFor(kanban->addColumnWithCard(QStringLiteral("S0"), QStringLiteral("C1"), fresh)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stages")), 1);
    EXPECT_TRUE(vel::test::waitFor(kanban->addColumnWithCard(QStringLiteral("S1"), QStringLiteral("C1"), fresh)));
    EXPECT_EQ(value(QStringLiteral("SELECT stage FROM Cards")).textOr(), QStringLiteral("S9"));
    // In its new column the card starts again at 0 and drops its old position 4.
    EXPECT_EQ(order(QStringLiteral("C1")), 0.0);
}

TEST_F(KanbanTest, BoardStatisticsCountByPerformer) {
    card(QStringLiteral("1"), QStringLiteral("B"), QStringLiteral("SuccessStage"), 0, QStringLiteral("p@x"));
    card(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("SuccessStage"), 0, QStringLiteral("p@x"));
    card(QStringLiteral("3"), QStringLiteral("B"), QStringLiteral("S1"), 0, QStringLiteral("p@x"));
    // A card without a performer forms no group, so the single row totals 2 finished + 1 open = 3
    // and not 4.
    card(QStringLiteral("4"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    const DbRows rows = vel::test::waitFor(kanban->getBoardStat(QStringLiteral("B")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value("cards_success").intOr(), 2);
    EXPECT_EQ(rows[0].value("cards_in_progress").intOr(), 1);
    EXPECT_EQ(rows[0].value("total_cards").intOr(), 3);
}

TEST_F(KanbanTest, CopiedColumnsSitAfterTheirSourceAndMovedColumnsTakeTheirCardsToTheOtherBoard) {
    board(QStringLiteral("T"));
    stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 4);
    card(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("S1"), 5);
    // Giving cards and messages a different author makes it visible below whether a copy keeps
    // that author or takes the signed-in user.
    db().execute(QStringLiteral("UPDATE Cards SET creatorEmail = 'other@x.com'"));
    message(QStringLiteral("M1"), QStringLiteral("C1"));
    db().execute(QStringLiteral("UPDATE Card_messages SET creatorEmail = 'other@x.com'"));
    const KanbanColumnElement source{
            QStringLiteral("S1"), QStringLiteral("Todo"), QString(), QStringLiteral("B"), 1, {}};
    // The copy is passed with the same position as its source; the service works out the final one
    // itself.
    const KanbanColumnElement copy{QStringLiteral("S9"), QStringLiteral("Todo"), QString(), QStringLiteral("B"), 1, {}};

    users->login.reset();
    const QStringList before = snapshot({QStringLiteral("Stages"), QStringLiteral("Cards"), QStringLiteral("Boards")});
    // Signed out, the call ends quietly and writes nothing.
    vel::test::waitFor(kanban->copyColumn(copy, source));
    EXPECT_EQ(snapshot({QStringLiteral("Stages"), QStringLiteral("Cards"), QStringLiteral("Boards")}), before);

    users->signIn(kBoardsMe);
    vel::test::waitFor(kanban->copyColumn(copy, source));
    // The copy lands half a step after its source at 1, without touching the source's own
    // position.
    EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Stages WHERE uid = 'S9'")).realOr(), 1.5);
    EXPECT_EQ(count(QStringLiteral("SELECT stagesUsn FROM Boards WHERE uid = 'B'")), 1);
    const DbRows copies = db().query(QStringLiteral("SELECT * FROM Cards WHERE stage = 'S9' ORDER BY orderNew"));
    ASSERT_EQ(copies.size(), 2u);
    const QString first = copies[0].value("uid").textOr();
    // Copied cards get new uids but keep their positions, 4 and 5.
    EXPECT_NE(first, QStringLiteral("C1"));
    EXPECT_EQ(copies[0].value("orderNew").realOr(), 4.0);
    EXPECT_EQ(copies[0].value("usn").intOr(-1), 0);
    EXPECT_EQ(copies[0].value("creatorEmail").textOr(), QStringLiteral("other@x.com")); // the card keeps its author
    // The copied message belongs to the copy and to whoever copied it; the card without messages gets none.
    const DbRows messages = db().query(QStringLiteral("SELECT * FROM Card_messages WHERE uid != 'M1'"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].value("cardUid").textOr(), first);
    EXPECT_EQ(messages[0].value("creatorEmail").textOr(), kBoardsMe);
    EXPECT_EQ(messages[0].value("usn").intOr(-1), 0);

    // Moving the source column takes its cards (orders kept) and bumps both boards.
    vel::test::waitFor(kanban->moveColumnToBoard(QStringLiteral("T"), source));
    // A move keeps the column's uid and changes its board, unlike the copy above.
    EXPECT_EQ(value(QStringLiteral("SELECT boardUid FROM Stages WHERE uid = 'S1'")).textOr(), QStringLiteral("T"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE board = 'T' AND stage = 'S1' AND boardUsn = 1 "
                                   "AND usn = 0")),
              2);
    EXPECT_EQ(order(QStringLiteral("C2")), 5.0);
    // Board B has counted the copy and the move; board T has counted only the move.
    EXPECT_EQ(count(QStringLiteral("SELECT stagesUsn FROM Boards WHERE uid = 'B'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT stagesUsn FROM Boards WHERE uid = 'T'")), 1);

    // All cards of the copy go to a column of the other board; the copy itself stays.
    vel::test::waitFor(kanban->moveAllCards(copy, Stage{QStringLiteral("S1"), {}, {}, QStringLiteral("T"), 1}));
    // The two cards moved with S1 plus the two copies from S9.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE board = 'T' AND stage = 'S1'")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stages WHERE uid = 'S9'")), 1);
}

} // namespace
