/*
 * Checks how single cards are added, changed, loaded with their discussion and chosen for
 * reminders, on an SQLite database. Cards are seeded first, then the service is called and its
 * answer compared with the stored columns, so a correct return value cannot hide a wrong write.
 * Failures are expected to leave both an exception and a log entry. All tests start from the board
 * B that the set-up creates, and those that need other access rights add further boards.
 */
#include "boards_fixture.h"

#include "data/services/card_properties_service/card_properties_service_impl.h"

using namespace vel;
using namespace vel::test;

namespace {

// Adds the card service and the board B to the shared fixture, so tests can place cards without
// creating a board first.
class CardPropertiesTest : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        service = std::make_unique<CardPropertiesServiceImpl>(svc);
        board(QStringLiteral("B"));
    }
    // Builds a card in memory without storing it, for calls to addCard. All four dates share one
    // fixed value, so results do not depend on the day the test runs.
    Card fresh(const QString &uid, const QString &stage, double order) {
        Card c;
        c.uid = uid;
        c.board = QStringLiteral("B");
        c.stage = stage;
        c.orderNew = order;
        c.name = uid;
        c.creatorEmail = kBoardsMe;
        c.createdDate = c.dateMove = c.termBegin = c.termEnd = rowmodel::wallClock(2026, 1, 1);
        return c;
    }
    // A missing row reads as -999, which no case expects, so a card that was never stored cannot
    // pass.
    double order(const QString &uid) {
        return value(QStringLiteral("SELECT orderNew FROM Cards WHERE uid = ?"), {uid}).realOr(-999);
    }
    // The start is stored as day-first text, "02.03.2026 09:30:00". Such text does not sort by
    // time across months, so it has to be read as a date before it is compared.
    void startsAt(const QString &uid, const QString &termBegin) {
        db().execute(QStringLiteral("UPDATE Cards SET termBegin = ? WHERE uid = ?"), {termBegin, uid});
    }
    std::unique_ptr<CardPropertiesServiceImpl> service;
};

// A new card gets the column's smallest order minus 1 at the top or the largest plus 1 at the
// bottom. Its own order is kept if it already lies beyond that edge or the column is empty.
TEST_F(CardPropertiesTest, NewCardsGoPastTheEdgeOfTheirColumnUnlessTheirOrderAlreadyLiesBeyondIt) {
    stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
    stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
    card(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("S1"), 3.0);
    card(QStringLiteral("Z"), QStringLiteral("B"), QStringLiteral("S1"), 7.5);
    // Cards without a column: one of a deleted column, one with no stage, and archived ones that never count.
    card(QStringLiteral("L1"), QStringLiteral("B"), QStringLiteral("GONE"), 4.0);
    // Cards of a deleted column and cards without a stage form one loose group, with edges 4.0 and
    // 6.0 here. If archived cards were counted, its edges would be -50 and 90.
    card(QStringLiteral("L2"), QStringLiteral("B"), QString(), 6.0);
    card(QStringLiteral("X1"), QStringLiteral("B"), QStringLiteral("SuccessStage"), -50);
    card(QStringLiteral("X2"), QStringLiteral("B"), QStringLiteral("FailStage"), 90);
    const struct {
        const char *uid, *stage;
        bool atTop;
        double own, stored;
    } cases[] = {
            {"N1", "S2", true, 5.0, 5.0},  // an empty column keeps the card's own order
            {"N2", "S1", true, 10.0, 2.0}, // above the smallest, 3.0
            {"N3", "S1", true, 1.0, 1.0},  // already above the top card
            {"N4", "S1", false, 0.0, 8.5}, // below the largest, 7.5
            {"N5", "", true, 10.0, 3.0},   // the loose cards' smallest is 4.0
            {"N6", "", false, 0.0, 7.0},   // their largest is 6.0; the archived 90 does not count
    };
    for (const auto &c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        const double stored =
                vel::test::waitFor(service->addCard(c.atTop, fresh(uid, QString::fromLatin1(c.stage), c.own)));
        // The returned order must equal the stored one, as the caller gets its position from this
        // value.
        EXPECT_EQ(stored, c.stored) << c.uid;
        EXPECT_EQ(order(uid), c.stored) << c.uid;
        // Without this, N2 stored at 2.0 would become the new top of S1 and shift the edges for
        // the cases after it.
        db().execute(QStringLiteral("DELETE FROM Cards WHERE uid = ?"), {uid});
    }
    // An existing uid fails and leaves the rows as they were.
    const QStringList before = snapshot({QStringLiteral("Cards")});
    EXPECT_ANY_THROW(vel::test::waitFor(service->addCard(true, fresh(QStringLiteral("A"), QStringLiteral("S1"), 0))));
    EXPECT_EQ(snapshot({QStringLiteral("Cards")}), before);
    EXPECT_EQ(log->count(QStringLiteral("Error with method addCard() [CardPropertiesServiceImpl]")), 1);
}

// An edit raises the counter of the property it touches, while the card's general usn stays 0, as
// the budget case shows.
TEST_F(CardPropertiesTest, SinglePropertyChangesMarkTheirVersionAndKeepWhatTheyShould) {
    card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    CardElement c;
    c.uid = QStringLiteral("C");
    // A column name cannot be bound as an SQL parameter, so it is put into the text; the names are
    // literals from this test.
    const auto field = [&](const char *column) {
        return value(QStringLiteral("SELECT %1 FROM Cards WHERE uid = 'C'").arg(QString::fromLatin1(column)));
    };

    vel::test::waitFor(service->setCardBudget(1500, c));
    // The budget is given in whole units and stored in hundredths: 1500 becomes 150000.
    EXPECT_EQ(field("cost").intOr(), 150000);
    EXPECT_EQ(field("costUsn").intOr(), 1);
    EXPECT_EQ(field("usn").intOr(), 0);

    // The flag selects the column: true writes the name and trims it, false writes the comment and
    // keeps its trailing spaces.
    vel::test::waitFor(service->updateCardName(QStringLiteral("C"), true, QStringLiteral("Launch  ")));
    vel::test::waitFor(service->updateCardName(QStringLiteral("C"), false, QStringLiteral("Notes  ")));
    EXPECT_EQ(field("name").textOr(), QStringLiteral("Launch"));
    EXPECT_EQ(field("comment").textOr(), QStringLiteral("Notes  "));
    EXPECT_EQ(field("nameUsn").intOr(), 1);
    EXPECT_EQ(field("commentUsn").intOr(), 1);

    // Cover sizes go to the nearest whole pixel, halves away from zero; empty values clear the cover.
    vel::test::waitFor(service->setCardCover(c, QStringLiteral("#FF0000"), QStringLiteral("F1"), 120.5, 199.4));
    // The first size argument ends up in coverSizeY and the second in coverSizeX: 120.5 gives Y
    // 121 and 199.4 gives X 199. Swapping them in a call would turn the cover's proportions round.
    EXPECT_EQ(field("coverSizeX").intOr(), 199);
    EXPECT_EQ(field("coverSizeY").intOr(), 121);
    EXPECT_EQ(field("coverFile").textOr(), QStringLiteral("F1"));
    vel::test::waitFor(service->setCardCover(c, QString(), QString(), 0, 0));
    EXPECT_EQ(field("coverFile").textOr(), QString());
    // Clearing the cover is a change like setting it, so two calls leave the counter at 2.
    EXPECT_EQ(field("coverUsn").intOr(), 2);

    CardElement gone;
    gone.uid = QStringLiteral("GONE");
    try {
        vel::test::waitFor(service->setCardCover(gone, QString(), QString(), 0, 0));
        // ADD_FAILURE does not leave the test, so the log check below still runs if nothing was
        // thrown.
        ADD_FAILURE() << "a cover of a deleted card was saved";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не удалось сохранить обложку карточки"));
    }
    EXPECT_EQ(log->count(QStringLiteral("Error with method setCardCover() [CardPropertiesServiceImpl]")), 1);
    EXPECT_ANY_THROW(vel::test::waitFor(service->setCardTerm(gone, QDateTime(), QDateTime())));
    EXPECT_EQ(log->count(QStringLiteral("Error with method setCardTerm() [CardPropertiesServiceImpl]")), 1);

    // A message edit raises the stored text version; no reactions are an empty list.
    message(QStringLiteral("M"), QStringLiteral("C"));
    // The three versions differ, 4 and 9 in the row and 0 in the edit, so the result shows which
    // one was raised: 4 + 1 = 5.
    db().execute(QStringLiteral("UPDATE Card_messages SET messageUsn = 4, usn = 9 WHERE uid = 'M'"));
    CardMessage edit;
    edit.uid = QStringLiteral("M");
    edit.message = QStringLiteral("edited");
    edit.usn = 0;
    vel::test::waitFor(service->updateTextMessage(edit));
    EXPECT_EQ(count(QStringLiteral("SELECT messageUsn FROM Card_messages WHERE uid = 'M'")), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT message FROM Card_messages WHERE uid = 'M'")).textOr(),
              QStringLiteral("edited"));
    EXPECT_EQ(vel::test::waitFor(service->updateEmojiData(EmojiData{}, true, QStringLiteral("M"))), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT emotions FROM Card_messages WHERE uid = 'M'")).textOr(),
              QStringLiteral("{\"emoticons\":[]}"));
}

// Messages and files form one discussion in time order, of which the card carries the first 30
// entries, while the two counts cover the whole discussion.
TEST_F(CardPropertiesTest, ACardComesWithTheThirtyOldestEntriesOfItsDiscussion) {
    EXPECT_FALSE(vel::test::waitFor(service->getCardByUid(QStringLiteral("NONE"))).has_value());
    card(QStringLiteral("EMPTY"), QStringLiteral("B"), QString(), 0);
    const auto empty = vel::test::waitFor(service->getCardByUid(QStringLiteral("empty")));
    ASSERT_TRUE(empty.has_value()); // the uid is matched in upper case
    EXPECT_TRUE(empty->messages.isEmpty());
    EXPECT_EQ(empty->countMessages, 0);
    EXPECT_EQ(empty->countFiles, 0);

    card(QStringLiteral("C"), QStringLiteral("B"), QString(), 0);
    // Inserted from the newest to the oldest, so reading rows in insertion order would give E44
    // first.
    for (int i = 44; i >= 0; --i) {
        const QString uid = QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
        // Multiples of 3 from 0 to 42 become files, 15 of them, and the other 30 entries become
        // messages.
        if (i % 3 == 0)
            cardFile(uid, QStringLiteral("C"),
                     QStringLiteral("0E0A2B5C-AAAA-4222-8333-9444455556%1").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("f.txt"), i);
        else message(uid, QStringLiteral("C"), i);
    }
    const auto full = vel::test::waitFor(service->getCardByUid(QStringLiteral("C")));
    ASSERT_TRUE(full.has_value());
    ASSERT_EQ(full->messages.size(), 30);
    EXPECT_EQ(full->messages.front().uid, QStringLiteral("E00"));
    EXPECT_TRUE(full->messages.front().isFile);
    EXPECT_EQ(full->messages.back().uid, QStringLiteral("E29"));
    // This 30 is the number of text messages, not the size of the loaded part: E00 to E29 hold 20
    // messages and 10 files.
    EXPECT_EQ(full->countMessages, 30);
    EXPECT_EQ(full->countFiles, 15);
}

// A card qualifies when it is open, is assigned to the user, starts at a real time of day after
// the given moment, and lies on a board the user created or is listed on.
TEST_F(CardPropertiesTest, ReminderCandidatesAreTimedOpenCardsOfTheUserOnBoardsTheyCanSee) {
    board(QStringLiteral("R"), QStringLiteral("owner@x.com"));
    board(QStringLiteral("N"), QStringLiteral("owner@x.com"));
    db().execute(QStringLiteral("UPDATE Boards SET reads = 'a@x.com..me@x.com' WHERE uid = 'R'"));
    db().execute(QStringLiteral("UPDATE Boards SET reads = 'a@x.com..xme@x.com', admins = 'me@x.com.org' "
                                "WHERE uid = 'N'"));
    const struct {
        const char *uid, *board, *stage, *performer, *start;
    } cards[] = {
            {"R1", "B", "S1", "me@x.com", "02.03.2026 09:30:00"},
            {"R4", "R", "S1", "me@x.com", "02.03.2026 09:30:00"},           // only a reader of the board
            {"R2", "B", "S1", "me@x.com", "02.03.2026 00:00:00"},           // a date without a time
            {"R3", "B", "S1", "other@x.com", "02.03.2026 09:30:00"},        // someone else's card
            {"R5", "N", "S1", "me@x.com", "02.03.2026 09:30:00"},           // no whole-entry match
            {"R6", "B", "SuccessStage", "me@x.com", "02.03.2026 09:30:00"}, // archived
            {"R7", "B", "S1", "me@x.com", "01.03.2026 07:00:00"},           // before the from-time
    };
    for (const auto &c : cards) {
        card(QString::fromLatin1(c.uid), QString::fromLatin1(c.board), QString::fromLatin1(c.stage), 0,
             QString::fromLatin1(c.performer));
        startsAt(QString::fromLatin1(c.uid), QString::fromLatin1(c.start));
    }
    // Local time at 08:00 on the day of R7, so R7 is left out by its hour and not by its date.
    const QDateTime from(QDate(2026, 3, 1), QTime(8, 0), Qt::LocalTime);
    auto found = vel::test::waitFor(service->getFirst64CardNotificationObjects(from, kBoardsMe));
    // R1 and R4 start at the same minute, so their order comes from the uid.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].key, QStringLiteral("card:R1"));
    EXPECT_EQ(found[0].cardUid, QStringLiteral("R1"));
    EXPECT_TRUE(found[0].taskUid.isEmpty());
    EXPECT_EQ(found[0].start.time(), QTime(9, 30));
    EXPECT_EQ(found[1].cardUid, QStringLiteral("R4"));

    // 68 more at one later time: the first 64 in time, then uid, order.
    for (int i = 67; i >= 0; --i) {
        const QString uid = QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0'));
        card(uid, QStringLiteral("B"), QStringLiteral("S1"), 0, kBoardsMe);
        startsAt(uid, QStringLiteral("03.03.2026 10:00:00"));
    }
    found = vel::test::waitFor(service->getFirst64CardNotificationObjects(from, kBoardsMe));
    ASSERT_EQ(found.size(), 64);
    EXPECT_EQ(found[1].cardUid, QStringLiteral("R4"));
    EXPECT_EQ(found[2].cardUid, QStringLiteral("Z00"));
    // R1 and R4 take two of the 64 places, which leaves 62 for the later cards, Z00 to Z61.
    EXPECT_EQ(found[63].cardUid, QStringLiteral("Z61"));
    // The logged number is what was returned after the limit, not the 70 cards that qualify.
    EXPECT_EQ(log->count(QStringLiteral("Получено карточек для напоминаний: 64")), 1);
}

} // namespace
