// The card window's holder on a real database file: edits that report only when a row changed,
// moves and their states, the cover requests of which the latest wins, and the reload that
// closes the window of a card deleted elsewhere.
#include "kanban_fixture.h"

#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "domain/stream/event_buses.h"
#include "support/closed_holder.h"
#include "support/db_settle.h"

#include <QImage>
#include <QTemporaryDir>

using namespace vel;
using namespace vel::test;

namespace card_properties_bloc_test {

class CardPropertiesTest : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
        // Collects the kind of each report in order of arrival, so the tests can check how many
        // edits were reported as well as what the last one was.
        reported = CardsEventBus::instance().listenTo<CardUpdatedFromPropertiesEvent>(
                [this](const CardUpdatedFromPropertiesEvent &e) { kinds << e.type; });
    }
    void TearDown() override {
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
        KanbanFixture::TearDown();
    }
    // Returns without waiting for a load: the card is read from the database first and handed to
    // the bloc. The reference is valid until `holder` is reset or replaced.
    card::CardPropertiesBloc &open() {
        auto c = vel::test::waitFor(cards->getCardByUid(QStringLiteral("C")));
        holder = std::make_unique<card::CardPropertiesBloc>(
                card::CardPropertiesServices{*boards, *cards, *kanban, sync, *users, reminders}, *c);
        return *holder;
    }
    // Looks at the current state alone. Waiting with it for a kind that is already shown ends at
    // once, so consecutive steps should wait for different kinds.
    template <class S>
    bool is() const {
        return std::holds_alternative<S>(holder->state());
    }
    CountingPlanner reminders;
    std::unique_ptr<card::CardPropertiesBloc> holder;
    BusSubscription reported;
    QList<CardPropertiesUpdateType> kinds;
};

TEST_F(CardPropertiesTest, EditsOfARowThatIsGoneChangeNothingAndAMoveClosesTheWindow) {
    auto &h = open();
    h.add(card::UpdateCardPropertiesNameEvent{QStringLiteral("  Title "), true});
    // Blanks around the name are cut off before it is held and stored.
    ASSERT_TRUE(waitUntil([&] { return h.card().name == QStringLiteral("Title"); }));
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Cards WHERE uid = 'C'")).textOr(), QStringLiteral("Title"));
    ASSERT_TRUE(waitUntil([&] { return kinds.size() == 1; }));
    // Removed behind the bloc's back: it still holds the card, but the next updates match no row.
    db().execute(QStringLiteral("DELETE FROM Cards WHERE uid = 'C'"));
    h.add(card::UpdateCardPropertiesNameEvent{QStringLiteral("Lost"), true});
    h.add(card::SetCardBudgetEvent{5});
    settle();
    EXPECT_EQ(h.card().name, QStringLiteral("Title")) << "no row changed: the held card stays";
    EXPECT_EQ(h.card().cost, 0);
    EXPECT_EQ(kinds.size(), 1);
    // A move that finds no row asks for the window to be closed, whereas the name and budget edits
    // above left it open.
    h.add(card::SetCardStageEvent{QStringLiteral("SuccessStage")});
    ASSERT_TRUE(waitUntil([&] { return is<card::NeedCloseCardPropertiesState>(); }));
}

TEST_F(CardPropertiesTest, MovesIntoTheArchiveLeaveTheBoardAndARestoreComesBackLikeAMove) {
    auto &h = open();
    // From a column of the board into the archive the state tells that the card is gone from the
    // board; the next move, from one archive stage to another, is shown as a plain move.
    h.add(card::SetCardStageEvent{QStringLiteral("SuccessStage")});
    ASSERT_TRUE(waitUntil([&] { return is<card::SuccessDeleteCardPropertiesState>(); }));
    EXPECT_EQ(value(QStringLiteral("SELECT dateMoveUsn FROM Cards WHERE uid = 'C'")).intOr(), 1);
    h.add(card::SetCardStageEvent{QStringLiteral("FailStage")});
    ASSERT_TRUE(waitUntil([&] { return is<card::SuccessMoveCardPropertiesState>(); }));
    EXPECT_EQ(value(QStringLiteral("SELECT dateMoveUsn FROM Cards WHERE uid = 'C'")).intOr(), 1)
            << "between archive stages the move date stays";
    // A term edit of an archived card writes nothing.
    h.add(card::SetCardTermEvent{QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC),
                                 QDateTime(QDate(2026, 2, 2), QTime(9, 0), Qt::UTC)});
    h.add(card::RestoreCardEvent{});
    // Three reports are expected: two archive moves and the restore. The term edit in between adds
    // none, and a fourth report would fail this wait. The restored card has an empty stage and
    // does not return to S1.
    ASSERT_TRUE(waitUntil([&] { return h.card().stage.isEmpty() && kinds.size() == 3; }));
    EXPECT_EQ(kinds.last(), CardPropertiesUpdateType::location) << "the board moves it out of the archive";
    EXPECT_EQ(reminders.scheduled, 0);
}

TEST_F(CardPropertiesTest, AColourThenAClearQuicklyShowOnlyTheClearAndTheCardEndsWithoutCover) {
    auto &h = open();
    h.add(card::SetCardColorEvent{QStringLiteral("AA0000")});
    h.add(card::ClearCardCoverEvent{});
    // The colour is overtaken but its write still takes place, hence two local changes. What must
    // not happen is the colour showing again after the clear.
    ASSERT_TRUE(waitUntil([&] { return sync.localChanges.size() == 2; })) << "both writes happen";
    settle();
    const auto *last = std::get_if<card::SuccessCardPropertiesUpdateState>(&h.state());
    ASSERT_TRUE(last);
    // An optional that holds an empty string means the colour was cleared, which differs from an
    // optional without a value.
    EXPECT_EQ(last->coverColor, std::optional<QString>(QString())) << "the clearing is what shows last";
    EXPECT_TRUE(h.card().coverColor.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT coverColor FROM Cards WHERE uid = 'C'")).textOr(), QString());
    h.add(card::SetCardColorEvent{QStringLiteral("00FF00")});
    ASSERT_TRUE(waitUntil([&] { return h.card().coverColor == QStringLiteral("00FF00"); }));
    // The held card keeps the colour as it was sent, while the row gets it with a leading number
    // sign.
    EXPECT_EQ(value(QStringLiteral("SELECT coverColor FROM Cards WHERE uid = 'C'")).textOr(),
              QStringLiteral("#00FF00"));
    EXPECT_TRUE(h.card().coverFile.isEmpty()) << "a colour cover has no picture";
}

// A picture of the card's discussion becomes its cover: its average colour and size, the file row
// as the stored reference. Only a downloaded JPEG or PNG of this card qualifies, and a colour
// chosen meanwhile wins.
TEST_F(CardPropertiesTest, ADiscussionPictureBecomesTheCoverUnlessItDoesNotQualifyOrAColourFollows) {
    QTemporaryDir files;
    // Each picture is 16 by 8 pixels in one colour, so the expected size and average are exact.
    // The format is passed explicitly, so the bytes are PNG whatever the name says: anim.gif can
    // be refused only for its name.
    const auto picture = [&](const QString &name) {
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(QColor(0xCC, 0x00, 0x00));
        const QString path = files.path() + QLatin1Char('/') + name;
        image.save(path, "PNG");
        MessageElement m;
        m.uid = QStringLiteral("M-") + name;
        m.isFile = true;
        m.parentUid = QStringLiteral("C");
        m.fileUid = QStringLiteral("F-") + name;
        m.fileName = name;
        m.path = path;
        m.downloaded = true;
        return m;
    };
    // The upper-case extension is deliberate input: the name check must accept it like a
    // lower-case one.
    const MessageElement png = picture(QStringLiteral("shot.PNG"));
    MessageElement gif = picture(QStringLiteral("anim.gif"));
    MessageElement other = picture(QStringLiteral("other.png"));
    // The refused messages differ from the accepted one in a single respect each: the extension,
    // the card they belong to, the deleted mark or the missing download. Thus no condition can
    // hide behind another.
    other.parentUid = QStringLiteral("ANOTHER");
    MessageElement gone = picture(QStringLiteral("gone.png"));
    gone.deleted = true;
    MessageElement remote = picture(QStringLiteral("remote.jpg"));
    remote.downloaded = false;
    auto c = vel::test::waitFor(cards->getCardByUid(QStringLiteral("C")));
    // The messages are put into the card before the bloc receives it; they have no rows in the
    // database.
    c->messages = {png, gif, other, gone, remote};
    holder = std::make_unique<card::CardPropertiesBloc>(
            card::CardPropertiesServices{*boards, *cards, *kanban, sync, *users, reminders}, *c);
    auto &h = *holder;

    // Runs before the first accepted picture, because the check for an empty list of local changes
    // holds just as long as nothing was written.
    for (const MessageElement &refused : {gif, other, gone, remote}) {
        h.add(card::SetMessageAsCoverEvent{refused});
        settle();
        EXPECT_TRUE(h.card().coverFile.isEmpty()) << refused.fileName->toStdString();
        EXPECT_TRUE(sync.localChanges.empty()) << refused.fileName->toStdString();
    }

    h.add(card::SetMessageAsCoverEvent{png});
    // Two different uids are kept: coverFile takes the message's, M-shot.PNG, and coverFileUid
    // that of the stored file, F-shot.PNG.
    ASSERT_TRUE(waitUntil([&] { return h.card().coverFile == png.uid; }));
    EXPECT_EQ(h.card().coverFileUid, *png.fileUid);
    EXPECT_EQ(h.card().coverFileName, *png.fileName);
    EXPECT_EQ(h.card().coverColor, QStringLiteral("#CC0000")) << "the picture's average colour";
    EXPECT_EQ(h.card().coverSizeX, 16);
    EXPECT_EQ(h.card().coverSizeY, 8);
    const auto *shown = std::get_if<card::SuccessCardPropertiesUpdateState>(&h.state());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->coverChanged);
    EXPECT_EQ(value(QStringLiteral("SELECT coverFile FROM Cards WHERE uid = 'C'")).textOr(), png.uid);
    EXPECT_EQ(value(QStringLiteral("SELECT coverSizeX FROM Cards WHERE uid = 'C'")).intOr(), 16);
    EXPECT_EQ(kinds.last(), CardPropertiesUpdateType::properties);

    // A colour right behind a discussion picture: the picture gives way.
    h.add(card::ClearCardCoverEvent{});
    settle();
    h.add(card::SetMessageAsCoverEvent{png});
    h.add(card::SetCardColorEvent{QStringLiteral("#00AA00")});
    // Waiting for the colour alone could end too early, with the picture still being worked on.
    // With no handler left running, a late picture would already have shown.
    ASSERT_TRUE(waitUntil([&] { return h.runningHandlers() == 0; }));
    settle();
    EXPECT_EQ(h.card().coverColor, QStringLiteral("#00AA00"));
    EXPECT_TRUE(h.card().coverFile.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT coverFile FROM Cards WHERE uid = 'C'")).textOr(), QString());
}

TEST_F(CardPropertiesTest, ASyncReloadsTheCardOrClosesTheWindowWhenItWasDeletedElsewhere) {
    auto &h = open();
    db().execute(QStringLiteral("UPDATE Cards SET name = 'From the server' WHERE uid = 'C'"));
    // The table was changed past the bloc, so the published event is what makes it read the row
    // again. If the row is gone by then, it asks for the window to be closed.
    sync.publish(UpdateStateMessageEvent{});
    ASSERT_TRUE(waitUntil([&] { return is<card::SuccessCardPropertiesSyncUpdateState>(); }));
    EXPECT_EQ(h.card().name, QStringLiteral("From the server"));
    db().execute(QStringLiteral("DELETE FROM Cards WHERE uid = 'C'"));
    sync.publish(UpdateStateMessageEvent{});
    ASSERT_TRUE(waitUntil([&] { return is<card::NeedCloseCardPropertiesState>(); }));
}

TEST_F(CardPropertiesTest, ThePerformersOfferedAreTheBoardsMembersOnceEachWithTheUserFirst) {
    // The user stands in two lists and must be offered once, in front. The creator and the ann
    // login follow, and ann carries the star because the card names her as performer.
    db().execute(QStringLiteral("UPDATE Boards SET creatorEmail = 'boss@x.com', admins = 'ann@x.com..me@x.com', "
                                "writes = 'me@x.com' WHERE uid = 'B'"));
    StubEmployees people;
    auto c = vel::test::waitFor(cards->getCardByUid(QStringLiteral("C")));
    c->performerEmail = QStringLiteral("ann@x.com");
    holder = std::make_unique<card::CardPropertiesBloc>(
            card::CardPropertiesServices{*boards, *cards, *kanban, sync, *users, reminders, &people}, *c);
    const QList<Persons> offered = vel::test::waitFor(holder->getUsersForAssign());
    QStringList shown;
    for (const auto &p : offered) shown << p.email + (p.selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(shown, (QStringList{"me@x.com", "boss@x.com", "ann@x.com*"}));
    EXPECT_EQ(offered[0].name, QStringLiteral("Me")) << "the stored profile name";
    // The creator is offered by the address from the board, although no uid is known for that
    // person.
    EXPECT_TRUE(offered[1].uid.isEmpty());
}

TEST_F(CardPropertiesTest, AListenerGetsEveryStateAlsoWhenTheCardIsUnchanged) {
    auto &h = open();
    std::vector<quint64> serials;
    auto watch = h.listen([&](const card::CardPropertiesState &s) {
        // The serial is recorded because the card's content is the same in each round; it alone
        // tells the three states apart.
        if (const auto *u = std::get_if<card::SuccessCardPropertiesUpdateState>(&s)) serials.push_back(u->serial);
    });
    // The same budget three times: the card is the same each time, every state still arrives.
    for (int i = 0; i < 3; ++i) {
        h.add(card::SetCardBudgetEvent{1234567});
        // Waiting inside the loop keeps the edits apart: after round i exactly i + 1 states have
        // arrived, neither fewer through merging nor more.
        ASSERT_TRUE(waitUntil([&] { return serials.size() == size_t(i + 1); }));
    }
    EXPECT_LT(serials[0], serials[1]);
    EXPECT_LT(serials[1], serials[2]);
    EXPECT_EQ(h.card().cost, 1234567);
}

// The card window goes while one of its edits waits for the database; the answer arrives after
// the holder was destroyed and must not resume it.
TEST_F(CardPropertiesTest, ClosedWhileReadingTheCardHolderIsNeverResumed) {
    const struct {
        const char *what;
        card::CardPropertiesEvent event;
    } cases[] = {
            {"a name", card::UpdateCardPropertiesNameEvent{QStringLiteral("Later"), true}},
            {"a budget", card::SetCardBudgetEvent{7}},
            {"a stage", card::SetCardStageEvent{QStringLiteral("S1")}},
    };
    // Read once, before any gate is in place, and used for the bloc of each case.
    const auto c = vel::test::waitFor(cards->getCardByUid(QStringLiteral("C")));
    ASSERT_TRUE(c);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        PoisonedHolder<card::CardPropertiesBloc> held;
        auto &h = held.make(card::CardPropertiesServices{*boards, *cards, *kanban, sync, *users, reminders}, *c);
        // Work started by the constructor has to be finished first, or the running handler counted
        // below might not be the one for this event.
        settle();
        {
            HeldReads gate(db());
            h.add(k.event);
            pump(5);
            // Without a handler really waiting, the case would pass without testing anything.
            ASSERT_GT(h.runningHandlers(), 0) << "the handler waits for the database";
            vel::test::waitFor(h.close());
            held.destroy();
        }
        // The gate has opened at the end of the block, so the late answers arrive here, with the
        // holder already destroyed.
        settle();
        EXPECT_TRUE(held.untouched()) << "the handler wrote to its holder after it was gone";
    }
}

} // namespace card_properties_bloc_test
