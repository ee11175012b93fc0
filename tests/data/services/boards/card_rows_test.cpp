// A stored card as the board and the card window get it: the budget in whole units, the
// creator's name by what is known of them and the board's creator.
#include "boards_fixture.h"

#include "data/services/card_properties_service/card_properties_service_impl.h"

using namespace vel;
using namespace vel::test;

namespace card_rows_test {

// Reads cards through the service's public call, so the conversion from row to card is checked as
// callers see it.
class CardRowsTest : public BoardsTest {
protected:
    // A missing card is reported as a failure and replaced by an empty one, so the caller's checks
    // go on without reading an empty optional.
    CardElement read(const QString &uid) {
        CardPropertiesServiceImpl cards(svc);
        const auto card = vel::test::waitFor(cards.getCardByUid(uid));
        EXPECT_TRUE(card.has_value()) << uid.toStdString();
        return card.value_or(CardElement{});
    }
};

// Halves are the critical values: 250 hundredths are 2.5 and give 3, -250 gives -3, while 249
// gives 2 and -1 gives 0. Truncating would turn 250 into 2.
TEST_F(CardRowsTest, TheBudgetIsInWholeUnitsWithHalvesAwayFromZero) {
    board(QStringLiteral("B"), QStringLiteral("owner@x.com"));
    const struct {
        qint64 hundredths, whole;
    } cases[] = {{12345, 123}, {250, 3}, {-250, -3}, {249, 2}, {0, 0}, {-1, 0}};
    for (const auto &c : cases) {
        card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S"), 0);
        db().execute(QStringLiteral("UPDATE Cards SET cost = ? WHERE uid = 'C'"), {c.hundredths});
        EXPECT_EQ(read(QStringLiteral("C")).cost, c.whole) << c.hundredths;
        // The same uid is used again in the next round, so the card has to go first.
        db().execute(QStringLiteral("DELETE FROM Cards"));
    }
}

// Each case removes one more source of the name, so the next one in line has to step in.
TEST_F(CardRowsTest, TheCreatorIsNamedByTheAccountThenTheColleagueListThenTheEmail) {
    board(QStringLiteral("B"), QStringLiteral("owner@x.com"));
    const struct {
        const char *email, *accountTitle, *colleagueName, *shown;
    } cases[] = {{"a@x.com", "Account A", "Colleague A", "Account A"},
                 {"b@x.com", nullptr, "Colleague B", "Colleague B"},
                 {"c@x.com", nullptr, nullptr, "c@x.com"}};
    int i = 0;
    for (const auto &c : cases) {
        const QString uid = QStringLiteral("C%1").arg(i);
        const QString email = QString::fromLatin1(c.email);
        card(uid, QStringLiteral("B"), QStringLiteral("S"), i++);
        db().execute(QStringLiteral("UPDATE Cards SET creatorEmail = ? WHERE uid = ?"), {email, uid});
        // A null pointer means that no row is inserted, which differs from a row with an empty
        // name.
        if (c.accountTitle)
            db().execute(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES (?, ?, ?)"),
                         {QStringLiteral("U") + uid, email, QString::fromLatin1(c.accountTitle)});
        if (c.colleagueName)
            db().execute(QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, ?)"),
                         {email, QString::fromLatin1(c.colleagueName)});
        const CardElement e = read(uid);
        // The first creator has both an account and a colleague row, and the account title wins.
        EXPECT_EQ(e.creatorName, QString::fromLatin1(c.shown)) << c.email;
        EXPECT_EQ(e.creatorEmail, email);
        EXPECT_EQ(e.boardCreatorEmail, QStringLiteral("owner@x.com")) << "the card window knows whose board it is";
    }
}

} // namespace card_rows_test
