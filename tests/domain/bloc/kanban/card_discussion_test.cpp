// The card window's discussion on a real database file: text messages and their rights, voice
// messages stored in one transaction, reactions, transcripts that fail, and a deleted cover file.
#include "kanban_fixture.h"

#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/integration_services/integration_services.h"
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "domain/stream/event_buses.h"

#include <QDir>
#include <QFile>
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace card_discussion_test {

class FailingTranscriber final : public TrunscribeMessageService {
public:
    QCoro::Task<QString> transcribeMessage(MessageElement) override {
        throw std::runtime_error("endpoint down");
        // Not reached, yet needed: co_return makes this function a coroutine, so the exception is
        // kept in the task and thrown where the bloc awaits it, not at the call itself.
        co_return QString();
    }
};

class CardDiscussionTest : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
        // The callback counts reports of changed cards. Loading the discussion is not supposed to
        // add one, which the first test checks with its count of 1 after a single send.
        reported = CardsEventBus::instance().listenTo<CardUpdatedFromPropertiesEvent>(
                [this](const CardUpdatedFromPropertiesEvent &) { ++reports; });
    }
    // `holder` can be null, because a test may close and drop its bloc itself before opening
    // another one.
    void TearDown() override {
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
        KanbanFixture::TearDown();
    }
    // Chat history and transcriber are set on top of the required services, as the discussion
    // needs them. A test that opens the card twice must close the earlier bloc first, since the
    // assignment to `holder` destroys it.
    card::CardPropertiesBloc &open() {
        auto c = vel::test::waitFor(cards->getCardByUid(QStringLiteral("C")));
        card::CardPropertiesServices s{*boards, *cards, *kanban, sync, *users, reminders};
        s.chatHistory = &history;
        s.transcribe = &transcriber;
        holder = std::make_unique<card::CardPropertiesBloc>(s, *c);
        holder->add(card::LoadMessagesEvent{});
        // Loaded: the initial state again, now with its serial.
        EXPECT_TRUE(waitUntil([&] {
            // The state type alone cannot tell a loaded discussion from a fresh bloc, as both show
            // the initial state; a serial above zero makes the difference.
            const auto *s = std::get_if<card::InitialCardPropertiesState>(&holder->state());
            return s && s->serial > 0;
        }));
        return *holder;
    }
    // Sends a text and waits for the store's answer.
    bool send(const QString &uid, const QString &text) {
        MessageElement m;
        m.isFile = false;
        m.uid = uid;
        m.msg = text;
        // The callback writes into this local variable, so send() waits for the answer before it
        // returns. No answer fails the expectation and counts as false.
        std::optional<bool> answer;
        holder->add(card::SendTextMessageEvent{m, [&](bool ok) { answer = ok; }});
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        settle();
        return answer.value_or(false);
    }
    // Null while another kind of state is shown. The pointer looks into the current state, so it
    // is fetched anew after each event and not kept.
    const card::SuccessCardPropertiesUpdateState *last() const {
        return std::get_if<card::SuccessCardPropertiesUpdateState>(&holder->state());
    }
    CountingPlanner reminders;
    ChatHistoryServiceImpl history{svc};
    FailingTranscriber transcriber;
    std::unique_ptr<card::CardPropertiesBloc> holder;
    BusSubscription reported;
    int reports = 0;
};

TEST_F(CardDiscussionTest, TextMessagesAreStoredEditedAndDeletedOnlyByTheirAuthorAndNeverByAReader) {
    message(QStringLiteral("THEIRS"), QStringLiteral("C"));
    // Changed directly in the table before the bloc opens, so that the discussion loads one
    // message by another author.
    db().execute(QStringLiteral("UPDATE Card_messages SET creatorEmail = 'ann@x.com' WHERE uid = 'THEIRS'"));
    auto &h = open();
    EXPECT_TRUE(h.mayWrite()) << "the board's creator writes";
    ASSERT_EQ(h.card().messages.size(), 1);

    ASSERT_TRUE(send(QStringLiteral("M1"), QStringLiteral("Hello")));
    EXPECT_EQ(value(QStringLiteral("SELECT message FROM Card_messages WHERE uid = 'M1'")).textOr(),
              QStringLiteral("Hello"));
    EXPECT_EQ(value(QStringLiteral("SELECT creatorEmail FROM Card_messages WHERE uid = 'M1'")).textOr(), kBoardsMe);
    ASSERT_TRUE(last());
    ASSERT_EQ(last()->addedMessages.size(), 1);
    EXPECT_EQ(last()->addedMessages[0].creatorName, kBoardsMe) << "no stored name: the login names the author";
    EXPECT_EQ(h.card().countMessages, 2) << "Ann's and mine";
    EXPECT_TRUE(h.chatHistory().contains(QStringLiteral("M1")));
    EXPECT_EQ(reports, 1);

    // Own message: edited and deleted. Someone else's: neither, whatever the view sends.
    MessageElement mine = h.chatHistory().messages().constFirst();
    for (const MessageElement &m : h.chatHistory().messages())
        if (m.uid == QStringLiteral("M1")) mine = m;
    MessageElement theirs;
    for (const MessageElement &m : h.chatHistory().messages())
        if (m.uid == QStringLiteral("THEIRS")) theirs = m;
    // One permitted edit goes first, followed by an edit, a checkbox tap and a delete on the other
    // author's message. Once the permitted edit is stored, the untouched row shows that the other
    // three were refused.
    h.add(card::UpdateTextMessageEvent{mine.copyWith({.msg = QStringLiteral("Hello again")})});
    h.add(card::UpdateTextMessageEvent{theirs.copyWith({.msg = QStringLiteral("forged")})});
    h.add(card::CardPropertiesMarkdownCheckboxTapEvent{0, true, theirs});
    h.add(card::DeleteMessageCardEvent{theirs});
    settle();
    ASSERT_TRUE(waitUntil([&] {
        return value(QStringLiteral("SELECT message FROM Card_messages WHERE uid = 'M1'")).textOr() ==
                QStringLiteral("Hello again");
    }));
    EXPECT_EQ(value(QStringLiteral("SELECT message FROM Card_messages WHERE uid = 'THEIRS'")).textOr(),
              QStringLiteral("text"));
    EXPECT_EQ(value(QStringLiteral("SELECT isDeleted FROM Card_messages WHERE uid = 'THEIRS'")).intOr(), 0);
    h.add(card::DeleteMessageCardEvent{mine});
    ASSERT_TRUE(waitUntil([&] { return last() && last()->deletedMessage; }));
    // A deleted message keeps its row and is marked with isDeleted, so the check reads the flag
    // and does not count rows.
    EXPECT_EQ(value(QStringLiteral("SELECT isDeleted FROM Card_messages WHERE uid = 'M1'")).intOr(), 1);

    // A reader of the board: nothing is stored and the input hears so.
    vel::test::waitFor(holder->close());
    // The bloc is dropped before the board's members change; the one opened afterwards works out
    // the role anew. With another creator and the user listed under reads, it must refuse to
    // write.
    holder.reset();
    db().execute(QStringLiteral("UPDATE Boards SET creatorEmail = 'boss@x.com', reads = 'me@x.com' WHERE uid = 'B'"));
    open();
    EXPECT_FALSE(holder->mayWrite());
    EXPECT_FALSE(send(QStringLiteral("M2"), QStringLiteral("Let me in")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_messages WHERE uid = 'M2'")), 0);
}

TEST_F(CardDiscussionTest, AVoiceMessageWritesBothRowsOrNoneAndAFailureRemovesItsFolder) {
    auto &h = open();
    // Creates a real file in its own folder, so V1 lies in a folder named FV1. The message's uid
    // becomes the key in Card_files and its fileUid the key in Files.
    const auto voice = [&](const QString &uid) {
        const QString folder = svc.databasePath() + QStringLiteral("/F") + uid;
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/record.flac"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1234, 'v'));
        MessageElement m;
        m.uid = uid;
        m.fileUid = QStringLiteral("F") + uid;
        m.fileName = QStringLiteral("record.flac");
        m.path = f.fileName();
        m.quoteUid = QStringLiteral("Q");
        return m;
    };
    std::optional<bool> answer;
    h.add(card::SendVoiceEvent{voice(QStringLiteral("V1")), [&](bool ok) { answer = ok; }});
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<card::CardDiscussionPersistedState>(h.state()); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files WHERE uid = 'FV1' AND usn = 0")), 1);
    // The message carries no size, so 1234 is taken from the file on disk.
    EXPECT_EQ(value(QStringLiteral("SELECT fileSize FROM Card_files WHERE uid = 'V1'")).intOr(), 1234);
    EXPECT_EQ(value(QStringLiteral("SELECT quoteUid FROM Card_files WHERE uid = 'V1'")).textOr(), QStringLiteral("Q"));
    EXPECT_EQ(h.card().countFiles, 1);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(sync.requests.begin(), sync.requests.end(),
                           [](const SyncRequest &r) { return r.isFullSync; });
    })) << "the voice is uploaded by a full sync";

    // The trigger refuses the Card_files insert alone. A Files row written outside the same
    // transaction would therefore survive and be found below.
    db().execute(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON Card_files BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Cleared, or the wait would end at once on the answer for V1.
    answer.reset();
    const MessageElement failing = voice(QStringLiteral("V2"));
    h.add(card::SendVoiceEvent{failing, [&](bool ok) { answer = ok; }});
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files WHERE uid = 'FV2'")), 0) << "one transaction";
    // The folder is checked and not just the recording, because each voice message has a folder of
    // its own.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(*failing.path).absolutePath()));
    EXPECT_EQ(h.card().countFiles, 1);
    EXPECT_FALSE(h.chatHistory().contains(QStringLiteral("V2")));
}

TEST_F(CardDiscussionTest, ReactionsKeepThreePerUserATranscriptFailureEndsTheSpinnerAndACoverFileTakesTheCover) {
    message(QStringLiteral("M"), QStringLiteral("C"));
    storedFile(QStringLiteral("PIC"), QStringLiteral("p.png"));
    cardFile(QStringLiteral("CF"), QStringLiteral("C"), QStringLiteral("PIC"), QStringLiteral("p.png"), 1);
    // The cover names the Card_files row CF, which in turn points to the stored file PIC; deleting
    // CF must therefore clear the cover as well.
    db().execute(QStringLiteral("UPDATE Cards SET coverFile = 'CF', coverColor = '#112233' WHERE uid = 'C'"));
    auto &h = open();
    // Returns a copy of the message as the discussion holds it now. Events are built from a fresh
    // copy, so that each reaction starts from those set before it; an unknown uid gives an empty
    // message.
    const auto entry = [&](const QString &uid) {
        for (const MessageElement &m : h.chatHistory().messages())
            if (m.uid == uid) return m;
        return MessageElement{};
    };
    for (const char *e : {"👍", "🔥", "❤️", "😂"}) {
        h.add(card::SetEmojiDataEvent{entry(QStringLiteral("M")), QString::fromUtf8(e)});
        settle();
    }
    QStringList mine;
    for (const auto &r : entry(QStringLiteral("M")).emojiData.emoticons) mine << r.emo;
    EXPECT_EQ(mine, (QStringList{"🔥", "❤️", "😂"})) << "the fourth replaces the oldest";
    h.add(card::ToggleEmojiDataEvent{entry(QStringLiteral("M")), QStringLiteral("🔥")});
    settle();
    // Toggling a reaction that is already set takes it away: three become two.
    EXPECT_EQ(entry(QStringLiteral("M")).emojiData.emoticons.size(), 2u);
    EXPECT_TRUE(value(QStringLiteral("SELECT emotions FROM Card_messages WHERE uid = 'M'"))
                        .textOr()
                        .contains(QStringLiteral("😂")));

    const MessageElement file = entry(QStringLiteral("CF"));
    ASSERT_TRUE(file.isFile);
    h.add(card::GetCardAudioTextEvent{file});
    settle();
    // The transcriber throws, so the placeholder text put in for the waiting time has to be taken
    // out again.
    EXPECT_NE(entry(QStringLiteral("CF")).audioText, std::optional<QString>(QStringLiteral("_loading")))
            << "a failed transcription shows the message as it was";

    h.add(card::DeleteFileCardEvent{file});
    // Colour and file are cleared together. Unlike a text message, the file's row is then really
    // gone from its table.
    ASSERT_TRUE(waitUntil([&] { return h.card().coverColor.isEmpty() && h.card().coverFile.isEmpty(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE uid = 'CF'")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT coverFile FROM Cards WHERE uid = 'C'")).textOr(), QString());
}

} // namespace card_discussion_test
