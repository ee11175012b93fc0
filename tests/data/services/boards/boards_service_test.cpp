/*
 * Drives the boards service against an SQLite database and checks both what it returns and which
 * rows and files it leaves behind. A test seeds boards, stages, cards and files, calls the
 * service, waits for the result and reads the columns back with SQL. The service, its helper and
 * the employees service share one users object and one database, so signing in as somebody else
 * between two calls changes what the same service answers. Columns ending in Usn are compared
 * beside the values, because a change should raise the counter of the field it touched and leave
 * the others alone.
 */
#include "boards_fixture.h"

#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"

using namespace vel;
using namespace vel::test;

namespace {

// GoogleTest builds a new fixture object for each test, so no board, sign-in or service carries
// over from one test to the next.
class BoardsServiceTest : public BoardsTest {
protected:
    // Overriding SetUp replaces the base step, so it is called explicitly, and before users and
    // svc are handed to the constructors.
    void SetUp() override {
        BoardsTest::SetUp();
        helper = std::make_shared<BoardsHelper>(users, svc);
        employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        boards = std::make_unique<BoardsServiceImpl>(helper, svc, employees);
    }
    // Lists one level in the order given. Children are not visited, so a nested board is checked
    // by a second call on its parent's subElements.
    QStringList uids(const QList<BoardElement> &list) {
        QStringList out;
        for (const auto &e : list) out << e.uid;
        return out;
    }
    void members(const QString &uid, const QString &admins, const QString &writes, const QString &reads) {
        db().execute(QStringLiteral("UPDATE Boards SET admins = ?, writes = ?, reads = ? WHERE uid = ?"),
                     {admins, writes, reads, uid});
    }
    std::shared_ptr<BoardsHelper> helper;
    std::shared_ptr<EmployeesServiceImpl> employees;
    std::unique_ptr<BoardsServiceImpl> boards;
};

// The boards are inserted out of order, so the expected sequence can only come from orderNew: SELF
// 1, P 2, ORPHAN 3, then C1 4 and C2 5 inside P. A board whose parent does not exist stays on the
// top level instead of dropping out of the tree.
TEST_F(BoardsServiceTest, OwnTreeRepairsSelfParentsKeepsOrphansOnTopAndRenumbersWideOrders) {
    board(QStringLiteral("P"), kBoardsMe, 2);
    board(QStringLiteral("C2"), kBoardsMe, 5, QStringLiteral("P"));
    board(QStringLiteral("C1"), kBoardsMe, 4, QStringLiteral("P"));
    board(QStringLiteral("SELF"), kBoardsMe, 1, QStringLiteral("SELF"));
    board(QStringLiteral("ORPHAN"), kBoardsMe, 3, QStringLiteral("MISSING"));
    board(QStringLiteral("OTHER"), QStringLiteral("o@x.com"), 0);

    auto tree = vel::test::waitFor(boards->getOwnBoards());
    EXPECT_EQ(uids(tree), (QStringList{"SELF", "P", "ORPHAN"}));
    EXPECT_EQ(tree[0].parentUid, QString());
    EXPECT_TRUE(tree[0].subElements.isEmpty());
    EXPECT_EQ(uids(tree[1].subElements), (QStringList{"C1", "C2"}));
    // The repair reaches the stored row as well as the returned tree, yet usn stays 0, so mending
    // a self-parent does not count as an edit.
    EXPECT_EQ(value(QStringLiteral("SELECT parentUid FROM Boards WHERE uid = 'SELF'")).textOr(), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT usn FROM Boards WHERE uid = 'SELF'")), 0);
    // With true the tree comes back flat, a parent directly followed by its children: C1 and C2,
    // with orders 4 and 5, stand before ORPHAN with 3.
    EXPECT_EQ(uids(vel::test::waitFor(boards->getOwnBoards(true))), (QStringList{"SELF", "P", "C1", "C2", "ORPHAN"}));

    // 123456.5 is still fine; 1234567.0 renumbers the user's own boards 1, 2, 3 ... in order.
    db().execute(QStringLiteral("UPDATE Boards SET orderNew = 123456.5 WHERE uid = 'ORPHAN'"));
    vel::test::waitFor(boards->getOwnBoards());
    EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Boards WHERE uid = 'ORPHAN'")).realOr(), 123456.5);
    db().execute(QStringLiteral("UPDATE Boards SET orderNew = 1234567.0 WHERE uid = 'ORPHAN'"));
    vel::test::waitFor(boards->getOwnBoards());
    // Renumbering has to keep the sequence the user saw, so the uids are read back by the new
    // orderNew values.
    EXPECT_EQ(value(QStringLiteral(
                            "SELECT group_concat(uid) FROM (SELECT uid FROM Boards WHERE creatorEmail = ? ORDER BY "
                            "orderNew)"),
                    {kBoardsMe})
                      .textOr(),
              QStringLiteral("SELF,P,C1,C2,ORPHAN"));
    // ORPHAN is the last of five own boards, so 1234567.0 becomes 5.0. OTHER has a different
    // creator and keeps its 0.
    EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Boards WHERE uid = 'ORPHAN'")).realOr(), 5.0);
    EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Boards WHERE uid = 'OTHER'")).realOr(), 0.0);

    // With nobody signed in the answer is an empty list, not an error, although the rows are still
    // in the table.
    users->login.reset();
    EXPECT_TRUE(vel::test::waitFor(boards->getOwnBoards()).isEmpty());
}

TEST_F(BoardsServiceTest, SharedListMatchesWholeEntriesOnlyAndAgreesWithTheSharedFlag) {
    const struct {
        const char *uid, *reads;
        bool listed;
    } cases[] = {{"EXACT", "a@x.com..me@x.com", true}, {"CASE", "ME@X.COM", true},      {"LONGER", "ame@x.com", false},
                 {"PREFIX", "me@x.com.ru", false},     {"WILDCARD", "me@x_com", false}, {"EMPTY", "", false}};
    for (const auto &c : cases) {
        board(QString::fromLatin1(c.uid), QStringLiteral("o@x.com"));
        members(QString::fromLatin1(c.uid), {}, {}, QString::fromLatin1(c.reads));
    }
    users->signIn(QStringLiteral("me@x.com"));
    const auto shared = vel::test::waitFor(boards->getSharedBoards());
    // Checking case by case names the failing board and leaves the order of the shared list open.
    for (const auto &c : cases) {
        const bool listed = uids(shared).contains(QString::fromLatin1(c.uid));
        EXPECT_EQ(listed, c.listed) << c.uid;
    }
    for (const auto &e : shared) EXPECT_TRUE(e.isShared) << e.uid.toStdString();

    // "_" in the signed-in address is a plain character, not a wildcard.
    users->signIn(QStringLiteral("me@x_com"));
    EXPECT_EQ(uids(vel::test::waitFor(boards->getSharedBoards())), QStringList{"WILDCARD"});
}

// Roles are numbered 0 for the creator, then 1, 2 and 3 for admins, writes and reads. Somebody
// named in several lists keeps the first of them: ann is in admins and reads and appears once,
// with 1. The creator's own entry is separate from that rule, so boss appears with 0 and again
// with 1.
TEST_F(BoardsServiceTest, MembersComeCreatorFirstWithTheirFirstRoleOnly) {
    board(QStringLiteral("B"), QStringLiteral("boss@x.com"));
    // The four dots in the reads list enclose an empty entry, which must not turn into a member
    // without an address.
    members(QStringLiteral("B"), QStringLiteral("boss@x.com..ann@x.com"), QStringLiteral("me@x.com"),
            QStringLiteral("ann@x.com....zed@x.com"));
    // Ann is given a colleague row, so her name is shown; boss and zed have none and fall back to
    // their email.
    insert(QStringLiteral("Employees"),
           Employee{QStringLiteral("Ann"), QStringLiteral("ann@x.com"), {}, false, false, {}, {}, 0, {}}.toMap());
    const auto people = vel::test::waitFor(boards->getBoardMembers(QStringLiteral("B")));
    QStringList got;
    for (const auto &p : people)
        got << p.email + QLatin1Char('/') + QString::number(int(*p.role)) + QLatin1Char('/') + p.name;
    EXPECT_EQ(got,
              (QStringList{"boss@x.com/0/boss@x.com", "boss@x.com/1/boss@x.com", "ann@x.com/1/Ann", "me@x.com/2/Me",
                           "zed@x.com/3/zed@x.com"}));
    EXPECT_EQ(people[0].owner, 1);
    // No uid stands for a board that is still being created: its one member is the signed-in user.
    const auto creating = vel::test::waitFor(boards->getBoardMembers(std::nullopt));
    ASSERT_EQ(creating.size(), 1);
    EXPECT_EQ(creating[0].email, kBoardsMe);
}

TEST_F(BoardsServiceTest, LeavingRemovesOnlyTheExactEntryAndReportsWhenThereWasNone) {
    board(QStringLiteral("B"), QStringLiteral("o@x.com"));
    members(QStringLiteral("B"), QStringLiteral("joann@x.com"), QStringLiteral("me@x.com..me@x.com"), QString());
    db().execute(QStringLiteral("UPDATE Boards SET favorite = 1"));
    const QList<BoardElement> shown{BoardElement{QStringLiteral("B")}};
    users->signIn(QStringLiteral("ann@x.com"));
    EXPECT_FALSE(vel::test::waitFor(boards->leaveFromBoard(shown, QStringLiteral("B"))));
    EXPECT_EQ(value(QStringLiteral("SELECT admins FROM Boards")).textOr(), QStringLiteral("joann@x.com"));
    EXPECT_EQ(count(QStringLiteral("SELECT adminsUsn + favoriteUsn FROM Boards")), 0);

    users->signIn(kBoardsMe);
    EXPECT_TRUE(vel::test::waitFor(boards->leaveFromBoard(shown, QStringLiteral("B"))));
    EXPECT_EQ(value(QStringLiteral("SELECT writes FROM Boards")).textOr(), QStringLiteral("me@x.com"));
    // Leaving raises the counter of the list that changed and clears the favourite mark, while the
    // board's general usn stays 0.
    EXPECT_EQ(count(QStringLiteral("SELECT writesUsn FROM Boards")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT favorite FROM Boards")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT usn FROM Boards")), 0);
}

// Both boards' card files point at one stored file. Its row and folder must outlive the first
// deletion and go with the last reference.
TEST_F(BoardsServiceTest, DuplicateSharesStoredFilesAndDeletingOneBoardKeepsTheOthersAttachments) {
    board(QStringLiteral("SRC"), QStringLiteral("boss@x.com"), 3);
    members(QStringLiteral("SRC"), QString(), QStringLiteral("a@x.com..me@x.com"), QString());
    stage(QStringLiteral("S1"), QStringLiteral("SRC"), 0);
    stage(QStringLiteral("S2"), QStringLiteral("SRC"), 1);
    card(QStringLiteral("C1"), QStringLiteral("SRC"), QStringLiteral("S1"), 0);
    // A card in SuccessStage counts as archived: it is not copied with the board, but it is
    // deleted with it.
    card(QStringLiteral("ARCH"), QStringLiteral("SRC"), QStringLiteral("SuccessStage"), 0);
    message(QStringLiteral("M1"), QStringLiteral("C1"));
    const QString fileUid = QStringLiteral("0E0A2B5C-BBBB-4222-8333-944445555666");
    cardFile(QStringLiteral("CF1"), QStringLiteral("C1"), fileUid, QStringLiteral("pic.png"));
    const QString folder = storedFile(fileUid, QStringLiteral("pic.png"));
    board(QStringLiteral("MINE"), kBoardsMe, 0);

    ASSERT_TRUE(vel::test::waitFor(boards->duplicateBoard(QStringLiteral("Copy"), QStringLiteral("SRC"))));
    // The copy gets a new uid, so it is found by its name, which starts with the given title in
    // quotes followed by a space.
    const DbRows copies = db().query(QStringLiteral("SELECT * FROM Boards WHERE name LIKE '\"Copy\" %'"));
    ASSERT_EQ(copies.size(), 1u);
    const Board copy = Board::fromMap(copies.front());
    EXPECT_EQ(copy.creatorEmail, kBoardsMe);
    EXPECT_EQ(copy.admins, QStringLiteral("..boss@x.com"));
    // The user who duplicates is the copy's creator and is therefore taken out of writes.
    EXPECT_EQ(copy.writes, QStringLiteral("a@x.com"));
    // The copy goes before the user's own boards: MINE has the smallest order, 0, so the copy gets
    // 0 - 1 = -1.
    EXPECT_EQ(copy.orderNew, -1.0);
    EXPECT_EQ(copy.parentUid, QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stages WHERE boardUid = ?"), {copy.uid}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE board = ?"), {copy.uid}), 1); // no archived card
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE fileUid = ?"), {fileUid}), 2);
    EXPECT_EQ(vel::test::waitFor(boards->getOwnBoards()).front().uid, copy.uid);

    ASSERT_TRUE(vel::test::waitFor(boards->deleteBoard(QStringLiteral("SRC"))));
    // The copy still refers to the file, so deleting SRC neither removes the Files row nor records
    // a file removal.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files WHERE uid = ?"), {fileUid}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM File_rem")), 0);
    EXPECT_TRUE(QDir(folder).exists());
    // Two removals are C1 and the archived ARCH.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_rem")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_message_rem")), 1);

    ASSERT_TRUE(vel::test::waitFor(boards->deleteBoard(copy.uid)));
    // Nothing refers to the file now, so its row goes, its removal is recorded and the folder
    // leaves the disk.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM File_rem WHERE uid = ?"), {fileUid}), 1);
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(vel::test::waitFor(boards->deleteBoard(QStringLiteral("NONE"))));
}

// Deletes the same board again and again, failing the first database access, then the second and
// so on, until an attempt meets no fault. After a failed attempt the live and removal tables must
// equal the snapshot, which is also what lets the next attempt start from the same state. The
// folder is checked as well, because a database rollback cannot bring deleted files back.
TEST_F(BoardsServiceTest, ADeletionInterruptedAtAnyStatementLeavesEveryRowAndFileInPlace) {
    board(QStringLiteral("P"), kBoardsMe, 0);
    board(QStringLiteral("SUB"), kBoardsMe, 1, QStringLiteral("P"));
    stage(QStringLiteral("S1"), QStringLiteral("SUB"), 0);
    card(QStringLiteral("C1"), QStringLiteral("P"), QString(), 0);
    card(QStringLiteral("C2"), QStringLiteral("SUB"), QStringLiteral("S1"), 0);
    message(QStringLiteral("M1"), QStringLiteral("C2"));
    const QString fileUid = QStringLiteral("0E0A2B5C-CCCC-4222-8333-944445555666");
    cardFile(QStringLiteral("CF1"), QStringLiteral("C2"), fileUid, QStringLiteral("doc.pdf"));
    const QString folder = storedFile(fileUid, QStringLiteral("doc.pdf"));
    const QStringList tables{QStringLiteral("Boards"),        QStringLiteral("Board_rem"),
                             QStringLiteral("Cards"),         QStringLiteral("Card_rem"),
                             QStringLiteral("Card_messages"), QStringLiteral("Card_message_rem"),
                             QStringLiteral("Card_files"),    QStringLiteral("Card_file_rem"),
                             QStringLiteral("Files"),         QStringLiteral("File_rem")};
    const QStringList before = snapshot(tables);
    int failures = 0;
    // There is no upper bound: the loop ends when n exceeds the number of accesses a full deletion
    // makes.
    for (int n = 1;; ++n) {
        sqlite::FaultInjection::failNthAccess(n);
        const bool done = vel::test::waitFor(boards->deleteBoard(QStringLiteral("P")));
        // The fault is cleared before the snapshot, which reads the database itself and could
        // otherwise be the access that fails.
        sqlite::FaultInjection::clear();
        if (done) break;
        ++failures;
        // ASSERT stops at the first partial deletion, since later rounds would start from damaged
        // data.
        ASSERT_EQ(snapshot(tables), before) << "fault at access " << n;
        ASSERT_TRUE(QDir(folder).exists());
    }
    // Guards against an empty pass: if no fault were injected, the first attempt would succeed and
    // the loop would have proved nothing.
    EXPECT_GT(failures, 10);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Boards")), 0);
    // Deleting P takes its sub-board SUB along, which makes two removal records.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Board_rem")), 2);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(BoardsServiceTest, MovesAndFavouriteOrdersAreAllOrNothing) {
    board(QStringLiteral("A"), kBoardsMe, 0);
    board(QStringLiteral("B"), kBoardsMe, 1);
    board(QStringLiteral("C"), kBoardsMe, 2);
    const QStringList before = snapshot({QStringLiteral("Boards")});
    // A exists and GONE does not, so the update of A has to be undone together with the move of C.
    EXPECT_FALSE(vel::test::waitFor(
            boards->moveBoardWithNormalizedOrders(QString(), {{"A", 1}, {"GONE", 2}}, QStringLiteral("C"), 0)));
    EXPECT_EQ(snapshot({QStringLiteral("Boards")}), before);
    EXPECT_EQ(
            log->count(QStringLiteral("Ошибка транзакции moveBoardWithNormalizedOrders: entity=board, affectedRows=1")),
            1);

    ASSERT_TRUE(vel::test::waitFor(
            boards->moveBoardWithNormalizedOrders(QString(), {{"A", 1}, {"B", 2}}, QStringLiteral("C"), 0)));
    // C was on the top level already, so only its order, 2 to 0, is a change, and only that
    // counter rises.
    EXPECT_EQ(count(QStringLiteral("SELECT parentUidUsn FROM Boards WHERE uid = 'C'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT orderNewUsn FROM Boards WHERE uid = 'C'")), 1);
    ASSERT_TRUE(
            vel::test::waitFor(boards->moveBoardWithNormalizedOrders(QStringLiteral("A"), {}, QStringLiteral("C"), 0)));
    // Now the parent changes and the order stays 0, so the counters move the other way round:
    // parentUidUsn reaches 1 and orderNewUsn stays at 1.
    EXPECT_EQ(count(QStringLiteral("SELECT parentUidUsn FROM Boards WHERE uid = 'C'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT orderNewUsn FROM Boards WHERE uid = 'C'")), 1);

    // Nothing to reorder counts as success, whereas one unknown uid below fails the whole batch,
    // including the valid entry for A.
    EXPECT_TRUE(vel::test::waitFor(boards->updateFavoriteBoardOrders({})));
    const QStringList favBefore = snapshot({QStringLiteral("Boards")});
    EXPECT_FALSE(vel::test::waitFor(boards->updateFavoriteBoardOrders({{"A", 5}, {"NOPE", 6}})));
    EXPECT_EQ(snapshot({QStringLiteral("Boards")}), favBefore);
}

TEST_F(BoardsServiceTest, NewBoardsGoFirstAndTheTypeCodeIsChecked) {
    const auto first = vel::test::waitFor(
            boards->addBoard({}, {}, {}, QStringLiteral("One"), QString(), false, std::nullopt, std::nullopt));
    ASSERT_TRUE(first);
    // The fallback of -9 keeps a missing row from passing as the expected 0.
    EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Boards WHERE uid = ?"), {*first}).realOr(-9), 0.0);
    const auto second = vel::test::waitFor(
            boards->addBoard({}, {}, {}, QStringLiteral("Two"), QString(), false, std::nullopt, std::nullopt));
    // A new board goes one below the smallest order, here 0 - 1 = -1, so the existing boards need
    // no renumbering.
    EXPECT_EQ(value(QStringLiteral("SELECT orderNew FROM Boards WHERE uid = ?"), {*second}).realOr(), -1.0);
    EXPECT_EQ(boardTypeFromInt(1), BoardType::general);
    try {
        boardTypeFromInt(2);
        // Reached when no exception was thrown; FAIL then ends the test.
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_STREQ(e.what(), "Invalid int value for BoardType: 2");
    }
}

TEST_F(BoardsServiceTest, FavouritesFormATreeRingsStayVisibleAndSearchKeepsTheHighestMatch) {
    board(QStringLiteral("FP"), QStringLiteral("o@x.com"), 3);
    board(QStringLiteral("FC"), kBoardsMe, 1, QStringLiteral("FP"));
    board(QStringLiteral("F0"), kBoardsMe, 2);
    board(QStringLiteral("RA"), kBoardsMe, 8, QStringLiteral("RB")); // a ring: each under the other
    board(QStringLiteral("RB"), kBoardsMe, 9, QStringLiteral("RA"));
    // Makes favoriteOrder run opposite to orderNew, for example 7 for FP and 8 for F0, so sorting
    // by the wrong column would show.
    db().execute(QStringLiteral("UPDATE Boards SET favorite = 1, favoriteOrder = 10 - orderNew"));
    db().execute(QStringLiteral("UPDATE Boards SET name = 'Launch plan', comment = '' WHERE uid = 'FP'"));
    db().execute(QStringLiteral("UPDATE Boards SET name = 'Budget', comment = 'launch costs' WHERE uid = 'FC'"));
    db().execute(QStringLiteral("UPDATE Boards SET name = 'Hiring' WHERE uid = 'F0'"));

    const auto favourites = vel::test::waitFor(boards->getFavoritesBoards());
    // By orderNew, not favoriteOrder; the favourite child sits under its favourite parent.
    ASSERT_EQ(uids(favourites), (QStringList{"F0", "FP", "RA"}));
    EXPECT_EQ(uids(favourites[1].subElements), QStringList{"FC"});
    // In a ring neither board has a parent outside it, so looking for parentless boards would lose
    // both. RA, with the lower order 8, becomes the top and RB its child.
    EXPECT_EQ(uids(favourites[2].subElements), QStringList{"RB"});
    EXPECT_FALSE(favourites[1].isSharedToOthers); // someone else's board, whatever its members

    // FC matches too, through its comment "launch costs", but it sits under the matching FP and is
    // not listed a second time. Case is ignored.
    EXPECT_EQ(uids(BoardTrees::searchBoards(favourites, QStringLiteral("LAUNCH"))), QStringList{"FP"});
    EXPECT_EQ(uids(BoardTrees::searchBoards(favourites, QStringLiteral("costs"))), QStringList{"FC"});
    // An empty search text filters nothing and gives back the three top-level boards.
    EXPECT_EQ(BoardTrees::searchBoards(favourites, QString()).size(), 3);

    // Shared to others: only an own board with a member besides the user.
    members(QStringLiteral("F0"), QString(), kBoardsMe, QString());
    const auto alone = vel::test::waitFor(boards->getBoardElementByUID(QStringLiteral("F0"), kBoardsMe));
    ASSERT_TRUE(alone.has_value());
    EXPECT_FALSE(alone->isSharedToOthers);
    members(QStringLiteral("F0"), QString(), kBoardsMe, QStringLiteral("ann@x.com"));
    EXPECT_TRUE(vel::test::waitFor(boards->getBoardElementByUID(QStringLiteral("F0"), kBoardsMe))->isSharedToOthers);
    EXPECT_EQ(vel::test::waitFor(boards->getBoardCardsCount(QStringLiteral("F0"))), 0);
}

} // namespace
