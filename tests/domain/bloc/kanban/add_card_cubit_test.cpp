// Creating a card: the draft's order and term, the rows written in one transaction, the event
// that reaches the open board, the performers offered and the budget text.
#include "kanban_fixture.h"

#include "core/utils/constants/constants.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "domain/stream/event_buses.h"

using namespace vel;
using namespace vel::test;

namespace add_card_cubit_test {

// Fills in the order alone, the one value that the position arithmetic in these tests depends on.
CardElement ordered(double order) {
    CardElement c;
    c.order = order;
    return c;
}

class AddCardTest : public KanbanFixture {
protected:
    // The board and its column are stored before the cubit is built. The subscription then
    // collects the creation events, so a test can check their number as well as their content.
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 1);
        cubit = std::make_unique<AddCardCubit>(*cards, planner, *users, svc.databasePath());
        created = BoardsEventBus::instance().listenTo<CardCreatedEvent>(
                [this](const CardCreatedEvent &e) { events << e; });
    }
    void TearDown() override {
        vel::test::waitFor(cubit->close());
        KanbanFixture::TearDown();
    }
    CountingPlanner planner;
    std::unique_ptr<AddCardCubit> cubit;
    BusSubscription created;
    QList<CardCreatedEvent> events;
};

// Position 1 puts the card above the first one, 5.0 - 1 = 4.0; position 0 puts it below the last
// one, 7.5 + 1 = 8.5. An empty column gives 0.0 for both positions.
TEST_F(AddCardTest, TheNewOrderFollowsThePositionAndTheColumnsEdge) {
    const struct {
        QList<CardElement> cards;
        int position;
        double expected;
    } cases[] = {
            {{}, 1, 0.0}, {{}, 0, 0.0}, {{ordered(5.0), ordered(6.0)}, 1, 4.0}, {{ordered(2.0), ordered(7.5)}, 0, 8.5}};
    for (const auto &c : cases) {
        cubit->initial(c.cards, QStringLiteral("B"), c.position, QStringLiteral("S1"));
        EXPECT_EQ(cubit->state().newOrder, c.expected);
    }
    // Only the begin is the sentinel here, while the end is a real date: one such value is enough
    // to drop the term.
    cubit->setTerm(minEmptyTaskDate(), QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(cubit->state().termBegin) << "a sentinel clears both dates";
}

// The same draft is saved twice, first with a fault and then without, so the second half also
// shows that a failed save leaves the cubit usable.
TEST_F(AddCardTest, ACardWithCoverAndFilesIsOneTransactionWithTheRealCoverSizeThenTheEvent) {
    // A prepared cover picture of 1234 bytes.
    const QString coverUid = QStringLiteral("0E0A2B5C-AAAA-4222-8333-944445555666");
    QDir().mkpath(svc.databasePath() + QLatin1Char('/') + coverUid);
    QFile picture(svc.databasePath() + QLatin1Char('/') + coverUid + QStringLiteral("/cover.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // The cubit is never told the length, so finding 1234 in the row means that it was taken from
    // the file on disk.
    picture.write(QByteArray(1234, 'x'));
    picture.close();
    // The stored card and the list handed to the cubit agree on order 3, which makes the new
    // card's order 3 - 1 = 2.
    card(QStringLiteral("OLD"), QStringLiteral("B"), QStringLiteral("S1"), 3);
    cubit->initial({ordered(3)}, QStringLiteral("B"), 1, QStringLiteral("S1"));
    // The budget is stored in hundredths: 1234567890 becomes 123456789000, which is beyond 32
    // bits.
    cubit->setBudget(1234567890);
    // The height comes before the width: 720.2 ends up as coverSizeY 720 and 1080.7 as coverSizeX
    // 1080. The fraction is cut off, as rounding would give 1081.
    cubit->setCover(QStringLiteral("#AA0000"), QStringLiteral("cover.jpg"), coverUid, 720.2, 1080.7);
    cubit->setTerm(QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC),
                   QDateTime(QDate(2026, 5, 2), QTime(10, 0), Qt::UTC));
    MessageElement file;
    file.uid = QStringLiteral("FILE-ROW");
    file.fileUid = QStringLiteral("FILE-UID");
    file.fileName = QStringLiteral("a.pdf");
    file.fileSize = 77;
    file.emailCreator = kBoardsMe;
    // A row inside the transaction fails: nothing at all is left.
    {
        // The inner block ends the fault before the second attempt, which would otherwise run
        // under it too.
        sqlite::ScopedFault fault(4);
        EXPECT_THROW(vel::test::waitFor(cubit->createCard(QStringLiteral("Name"), QStringLiteral("Text"), {file})),
                     std::exception);
    }
    settle();
    // The one card left is OLD, stored before the attempt.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
    EXPECT_TRUE(events.isEmpty()) << "no event before a commit";
    EXPECT_EQ(planner.scheduled, 0);

    vel::test::waitFor(cubit->createCard(QStringLiteral("Name"), QStringLiteral("Text"), {file}));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    const auto row = db().query(QStringLiteral("SELECT * FROM Cards WHERE uid != 'OLD'")).front();
    EXPECT_EQ(row.value("cost").intOr(), 123456789000) << "ten digits stay exact";
    EXPECT_EQ(row.value("coverSizeX").intOr(), 1080);
    EXPECT_EQ(row.value("coverSizeY").intOr(), 720);
    EXPECT_EQ(row.value("orderNew").realOr(), 2.0) << "above the column's top card";
    EXPECT_EQ(events[0].card->orderNew, 2.0) << "the stored order travels with the event";
    // The card's coverFile holds the uid of a Card_files row, and that row's fileUid in turn names
    // the folder with the picture. Both links are followed here.
    const QString coverRow = row.value("coverFile").textOr();
    EXPECT_EQ(value(QStringLiteral("SELECT fileSize FROM Card_files WHERE uid = ?"), {coverRow}).intOr(), 1234);
    EXPECT_EQ(value(QStringLiteral("SELECT fileUid FROM Card_files WHERE uid = ?"), {coverRow}).textOr(), coverUid);
    // The fallback is -1 because the expected value is 0; with a fallback of 0 a missing value
    // would pass.
    EXPECT_EQ(value(QStringLiteral("SELECT orderInt FROM Card_files WHERE uid = 'FILE-ROW'")).intOr(-1), 0);
    // One row for the cover and one for a.pdf. The event, in contrast, lists a.pdf alone as an
    // attachment.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files")), 2);
    EXPECT_EQ(events[0].position, 1);
    ASSERT_EQ(events[0].attachments.size(), 1u);
    EXPECT_EQ(events[0].attachments[0]->parentUid, row.value("uid").textOr());
    EXPECT_EQ(planner.scheduled, 1);
    // Nineteen characters fit a date and time down to the second, such as "02.01.2026 10:00:00",
    // with no fraction or zone.
    EXPECT_EQ(row.value("createdDate").textOr().size(), 19);
}

TEST_F(AddCardTest, PerformersAreTheBoardsAssigneesWithTheUserFirstAndEveryRequestOpensThePicker) {
    // Me and ann are admins, ann is a writer as well, and boss is the creator. Without duplicates
    // that makes three people, since ann must not be offered twice.
    db().execute(QStringLiteral("UPDATE Boards SET creatorEmail = 'boss@x.com', admins = 'me@x.com..ann@x.com', "
                                "writes = 'ann@x.com' WHERE uid = 'B'"));
    const Board b = *vel::test::waitFor(boards->getBoardByUID(QStringLiteral("B")));
    StubEmployees members;
    AddCardAssingCubit assign(b, members, *users, svc.databasePath());
    int opened = 0;
    auto sub = assign.listen(
            [&](const AddCardAssingState &s) { opened += std::holds_alternative<ShowAssignUserDialog>(s); });
    vel::test::waitFor(assign.selectPerformer());
    const auto *shown = std::get_if<ShowAssignUserDialog>(&assign.state());
    ASSERT_TRUE(shown);
    QStringList emails;
    // Joins email, name and uid so that one comparison covers all three: for ann the name falls
    // back to the email and the uid stays empty.
    for (const auto &p : shown->uniqueMembers) emails << p.email + QLatin1Char('|') + p.name + QLatin1Char('|') + p.uid;
    EXPECT_EQ(emails.size(), 3);
    EXPECT_TRUE(emails[0].startsWith(QStringLiteral("me@x.com|"))) << "the user first";
    EXPECT_EQ(emails[2], QStringLiteral("ann@x.com|ann@x.com|")) << "unknown to the organisation";
    // The pointer leads into the cubit's current state, so ann is copied and the selection built
    // before the next request replaces that state. The last check fetches the state anew.
    Persons ann = shown->uniqueMembers[2];
    ann.selected = true;
    assign.selectPerson({shown->uniqueMembers[0], ann});
    vel::test::waitFor(assign.selectPerformer());
    settle();
    EXPECT_EQ(opened, 2) << "a second request opens the picker again";
    EXPECT_TRUE(std::get<ShowAssignUserDialog>(assign.state()).uniqueMembers[2].selected);
    vel::test::waitFor(assign.close());
}

// Groups are counted from the right, so 1234567 starts with a single digit, and 999 gets no
// separator. The value 9999999999 needs a 64-bit parameter.
TEST(AddCardBudget, TheBudgetShowsThreeDigitGroupsWithANoBreakSpaceAndThePickerOpensEveryTime) {
    EXPECT_EQ(formatCardBudget(1234567), QStringLiteral("1\u00A0234\u00A0567"));
    EXPECT_EQ(formatCardBudget(9999999999), QStringLiteral("9\u00A0999\u00A0999\u00A0999"));
    EXPECT_EQ(formatCardBudget(999), QStringLiteral("999"));
    AddCardBudgetCubit budget;
    int opened = 0;
    auto sub =
            budget.listen([&](const AddCardBudgetState &s) { opened += std::holds_alternative<OpenBudgetPicker>(s); });
    // Two calls in a row, with no event loop turn between them, must still reach the listener as
    // two states.
    budget.showBudgetPicker();
    budget.showBudgetPicker();
    for (int i = 0; i < 5; ++i) vel::test::pump();
    EXPECT_EQ(opened, 2);
}

} // namespace add_card_cubit_test
