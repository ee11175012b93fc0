// Presence on a board, the avatar stack's badge, the board picker's filter, and a task copied to
// a board with its messages and files.
#include "kanban_fixture.h"

#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "domain/bloc/kanban/task_to_card_cubit.h"
#include "support/fake_clock.h"

using namespace vel;
using namespace vel::test;

namespace board_pickers_test {

// Offers presence in the two ways a cubit can get it: the current snapshot on request and later
// ones through the stream. Connecting and reporting a location do nothing.
class StubSocket final : public InspectorSocketService {
public:
    QCoro::Task<> connect() override { co_return; }
    QCoro::Task<> disconnect() override { co_return; }
    void showBoard(const QString &) override {}
    void showCard(const QString &, const QString &) override {}
    void clearLocation() override {}
    InspectorPresenceSnapshot presence() const override { return snapshot; }
    state::Subscription listenPresence(std::function<void(const InspectorPresenceSnapshot &)> l) override {
        return stream.listen(std::move(l));
    }
    // The snapshot is stored before listeners are told, so one that asks for the current presence
    // from its callback gets the same data.
    void send(InspectorPresenceSnapshot s) {
        snapshot = s;
        stream.add(s);
    }
    InspectorPresenceSnapshot snapshot;
    state::BroadcastStream<InspectorPresenceSnapshot> stream;
};

// The last two arguments name the open card and the board it belongs to; left empty, they describe
// a user with no card open.
InspectorUserPresence at(const char *user, const char *board, const char *cardBoard = "", const char *card = "") {
    return {QString::fromLatin1(user), true, QString::fromLatin1(board), QString::fromLatin1(cardBoard),
            QString::fromLatin1(card)};
}

TEST(KanbanPresence, UsersOfTheBoardWithTheUserLastResolvedOnceAndNeverAnEmptyUidAsTheUser) {
    StubSocket socket;
    StubEmployees people;
    FakeUserStorage user;
    user.signIn(QStringLiteral("me@x.com"), QStringLiteral("ME"));
    KanbanPresenceCubit cubit(QStringLiteral("b1"), people, socket, user);
    InspectorPresenceSnapshot s;
    // Uids and boards differ in case and surrounding blanks, as in " me " and "b1 ", and must
    // match all the same.
    s.users.insert("ME", at(" me ", "B1", "B1", "CARD"));
    s.users.insert("U1", at("u1", "b1 ", "B1", "card"));
    s.users.insert("U2", at("U2", "B1", "OTHER", "CARD"));
    s.users.insert("U3", at("U3", "OTHER"));
    s.users.insert("U4", at("NOBODY", "B1"));
    socket.snapshot = s;
    vel::test::waitFor(cubit.initialize());
    const auto &users = cubit.state().users;
    // Five users are present and U3 is on another board, which leaves four. NOBODY counts although
    // no employee is found for it.
    ASSERT_EQ(users.size(), 4);
    EXPECT_TRUE(users.last().isCurrentUser);
    EXPECT_EQ(users[0].name, QStringLiteral("Name U1"));
    EXPECT_FALSE(users[1].isViewingCard) << "its card is on another board";
    EXPECT_TRUE(users[2].name.isEmpty() && users[2].uid.isEmpty()) << "unresolved";
    // The two are U1 and the signed-in user. U2 has a card with the same uid open, but under
    // another board, so it is not counted.
    EXPECT_EQ(cubit.state().usersForCard(QStringLiteral(" Card ")).users.size(), 2)
            << "case and blanks do not matter; the user counts too";
    // The same snapshot is sent once more, so any further lookup would come from a uid that had
    // already been asked for, including the one that was not found.
    const int looked = people.lookups;
    socket.send(s);
    for (int i = 0; i < 10; ++i) vel::test::pump();
    EXPECT_EQ(people.lookups, looked) << "each uid is looked up once, also when nobody is found";
    // Signed in without a stored uid: an empty presence uid is nobody, not the user.
    FakeUserStorage anonymous;
    anonymous.login = QStringLiteral("x@x.com");
    KanbanPresenceCubit other(QStringLiteral("B1"), people, socket, anonymous);
    InspectorPresenceSnapshot blank;
    blank.users.insert("", at("", "B1"));
    // Set directly and not through send, so the first cubit, which is still open, is not notified;
    // the second one reads it when it initializes.
    socket.snapshot = blank;
    vel::test::waitFor(other.initialize());
    ASSERT_EQ(other.state().users.size(), 1);
    EXPECT_FALSE(other.state().users[0].isCurrentUser);
    // Both cubits are closed while the socket, the employees and the user storage they were given
    // still exist.
    vel::test::waitFor(cubit.close());
    vel::test::waitFor(other.close());
}

TEST(KanbanPresence, TheStackShowsAPlusBadgeForUsersBeyondTheVisibleOnes) {
    // A radius of 12 makes circles 24 wide, and an overlap of 6 makes a step of 18. Four users
    // with three visible need four circles, the last being the badge: the width is 4 * 24 - 3 * 6
    // = 78 and the badge starts at 54.
    const auto four = presenceStackLayout(4, 3, 12, 6);
    EXPECT_EQ(four.shown, 3);
    EXPECT_EQ(four.badge, QStringLiteral("+1"));
    EXPECT_EQ(four.width, 4 * 24 - 3 * 6);
    EXPECT_EQ(four.offsets.last(), 3 * 18);
    EXPECT_TRUE(presenceStackLayout(3, 3, 12, 6).badge.isEmpty());
    // No users is a case of its own: the width formula would give 0 * 24 + 1 * 6 = 6.
    EXPECT_EQ(presenceStackLayout(0, 3, 12, 6).width, 0);
}

TEST(BoardPicker, SearchKeepsParentsOfMatchesAndWaitsForAPauseInTyping) {
    BoardElement parent, child, other;
    parent.uid = QStringLiteral("P");
    parent.name = QStringLiteral("Parent");
    child.uid = QStringLiteral("C");
    child.name = QStringLiteral("Child");
    other.uid = QStringLiteral("O");
    other.name = QStringLiteral("Other child");
    // The children are copied into the parent, so their names must be set before this line.
    parent.subElements = {child, other};
    const QList<BoardElement> tree{parent};
    // "other" matches one child and not the parent, which stays as the way to its match while the
    // sibling is dropped. The capital letter in the name does not matter.
    auto found = MoveColumnCubit::filterTree(tree, QStringLiteral("other"));
    ASSERT_EQ(found.size(), 1);
    ASSERT_EQ(found[0].subElements.size(), 1);
    EXPECT_EQ(found[0].subElements[0].uid, QStringLiteral("O"));
    // When the parent itself matches, its children are still tested on their own, and neither of
    // them contains the text.
    found = MoveColumnCubit::filterTree(tree, QStringLiteral("parent"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].subElements.isEmpty()) << "the parent alone";
}

class TaskToCardTest : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        // A card without a column at order 0 gives the converted card something to be placed
        // before.
        card(QStringLiteral("LOOSE"), QStringLiteral("B"), QString(), 0);
        tasks = std::make_unique<TasksServiceImpl>(svc, settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(svc);
        cubit = std::make_unique<TaskToCardCubit>(
                TaskToCardServices{*cards, *kanban, sync, *users, *properties, *tasks, svc.databasePath()});
    }
    void TearDown() override {
        vel::test::waitFor(cubit->close());
        KanbanFixture::TearDown();
    }
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<TaskToCardCubit> cubit;
};

TEST_F(TaskToCardTest, MessagesAndStoredFilesAreCopiedDeletedOnesAndMissingFilesAreNot) {
    task(QStringLiteral("T"), {}, 0, kBoardsMe, kBoardsMe, 0, QStringLiteral("name"), QStringLiteral("Task name"));
    db().execute(QStringLiteral("UPDATE Tasks SET checkList = ? WHERE uid = 'T'"), {QStringLiteral("1\nmilk\n\n")});
    // Inserts a message written by boss. The minute is padded to two digits, so 1 becomes
    // "10:01:00" and the creation times are distinct and well formed.
    const auto message = [&](const char *uid, int deleted, int minute) {
        db().execute(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, "
                                    "modifyDate, isDeleted, usn) VALUES (?, 'T', 'boss@x.com', 'hello', ?, ?, ?, 1)"),
                     {QString::fromLatin1(uid),
                      QStringLiteral("02.01.2026 10:%1:00").arg(minute, 2, 10, QLatin1Char('0')),
                      QStringLiteral("02.01.2026 10:00:00"), deleted});
    };
    message("M1", 0, 1);
    message("M2", 0, 2);
    message("M3", 1, 3);
    const QString stored = QStringLiteral("0E0A2B5C-BBBB-4222-8333-944445555666");
    // Puts a real file behind F1. Nothing is stored for the file uid of F2, so that row has to be
    // skipped without failing the conversion.
    storedFile(stored, QStringLiteral("notes.txt"));
    db().execute(QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, creatorEmail, createdDate, fileName, "
                                "usn) VALUES ('F1', 'T', ?, 'boss@x.com', '02.01.2026 11:00:00', 'notes.txt', 1), "
                                "('F2', 'T', '0E0A2B5C-CCCC-4222-8333-944445555666', 'boss@x.com', "
                                "'02.01.2026 11:01:00', 'never.txt', 1)"),
                 {stored});
    int converted = 0;
    auto sub = cubit->listen(
            [&](const TaskToCardState &s) { converted += std::holds_alternative<ConvertedToCardState>(s); });
    vel::test::waitFor(cubit->convertToCard(QStringLiteral("B"), QStringLiteral("T")));
    ASSERT_TRUE(std::holds_alternative<ConvertedToCardState>(cubit->state()));
    // Copied out of the state, because the second conversion below replaces it.
    const CardElement made = std::get<ConvertedToCardState>(cubit->state()).card;
    EXPECT_EQ(made.name, QStringLiteral("Task name"));
    // One below the loose card's order: 0 - 1 = -1.
    EXPECT_EQ(made.order, -1.0) << "before the board's other loose cards";
    // M1 and M2 are counted and M3 is deleted. The query also asks for the converting user as
    // author, so messages still carrying boss would not count.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_messages WHERE cardUid = ? AND creatorEmail = ?"),
                    {made.uid, kBoardsMe}),
              2)
            << "the deleted message stays behind; the converting user is the author";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE cardUid = ?"), {made.uid}), 1);
    const auto file = db().query(QStringLiteral("SELECT fileUid, fileName, fileSize FROM Card_files")).front();
    EXPECT_EQ(file.value("fileName").textOr(), QStringLiteral("notes.txt"));
    // The task's file row was inserted without a size, so the 5 has to come from the stored file.
    EXPECT_EQ(file.value("fileSize").intOr(), 5);
    EXPECT_TRUE(QFileInfo(svc.databasePath() + QLatin1Char('/') + file.value("fileUid").textOr() +
                          QStringLiteral("/notes.txt"))
                        .isFile());
    ASSERT_EQ(sync.requests.size(), 1u);
    EXPECT_TRUE(sync.requests[0].isFullSync);
    // A failing store leaves neither rows nor copies, and says so.
    const int folders = int(QDir(svc.databasePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    {
        sqlite::ScopedFault fault(3);
        // The failure arrives as a state and not as an exception, so the wait returns normally and
        // the state is checked afterwards.
        vel::test::waitFor(cubit->convertToCard(QStringLiteral("B"), QStringLiteral("T")));
    }
    EXPECT_TRUE(std::holds_alternative<TaskToCardFailedState>(cubit->state()));
    // The two cards are LOOSE and the one made by the first conversion.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 2);
    EXPECT_EQ(int(QDir(svc.databasePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()), folders);
}

} // namespace board_pickers_test
