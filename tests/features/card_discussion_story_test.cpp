// A user's story in a card's discussion, in a plain host window over a real database file: I
// answer Ann's comment with Enter, react to it, reply with a quote and correct my comment; a
// reader of the board gets a read-only thread and stores nothing.
#include "features/card_discussion_host.h"

#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/message_widget.h"
#include "support/type_text.h"

#include <QTest>

namespace vel::test {
namespace card_discussion_story_test {

class CardDiscussionStory : public CardDiscussionHost {
protected:
    QString stored(const QString &column, const QString &where) {
        return value(QStringLiteral("SELECT %1 FROM Card_messages WHERE %2").arg(column, where)).textOr();
    }
    MessageElement entry(const QString &uid) {
        for (const MessageElement &m : holder->chatHistory().messages())
            if (m.uid == uid) return m;
        return {};
    }
    void enter(const QString &text) {
        auto *field = sheet->input()->field();
        field->setFocus();
        typeText(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(CardDiscussionStory, IAnswerReactReplyAndCorrectAndAReaderOnlyReads) {
    seedCard();
    message(QStringLiteral("ANN"), QStringLiteral("C"));
    db().execute(QStringLiteral("UPDATE Card_messages SET creatorEmail = 'ann@x.com', message = 'Ready?' "
                                "WHERE uid = 'ANN'"));
    openHost();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return sheet->thread()->bubbleOf(QStringLiteral("ANN")) != nullptr; }));

    // I answer with Enter: the blanks around go, the field empties, the thread shows it.
    enter(QStringLiteral("Almost  "));
    ASSERT_TRUE(waitUntil([&] { return !stored("uid", "message = 'Almost'").isEmpty(); }));
    const QString mine = stored("uid", "message = 'Almost'");
    EXPECT_TRUE(sheet->input()->field()->toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return sheet->thread()->bubbleOf(mine) != nullptr; }));

    // I react to Ann's comment and reply to it with a quote.
    owner->setEmoji(entry(QStringLiteral("ANN")), QStringLiteral("👍"));
    ASSERT_TRUE(waitUntil([&] { return stored("emotions", "uid = 'ANN'").contains(QStringLiteral("👍")); }));
    sheet->setReply(entry(QStringLiteral("ANN")));
    enter(QStringLiteral("Give me five minutes"));
    ASSERT_TRUE(waitUntil([&] { return stored("quoteUid", "message = 'Give me five minutes'") == "ANN"; }));

    // I correct my first comment: the field shows its text, Enter stores the new one.
    sheet->setEdit(entry(mine));
    ASSERT_TRUE(sheet->input()->banner());
    EXPECT_EQ(sheet->input()->field()->toPlainText(), QStringLiteral("Almost"));
    enter(QStringLiteral(" there"));
    ASSERT_TRUE(waitUntil([&] { return stored("message", "uid = '" + mine + "'") == "Almost there"; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_messages")), 3) << "an edit adds no message";

    // A reader of the board reads the thread, without an input; the holder refuses a text anyway.
    closeHost();
    db().execute(QStringLiteral("UPDATE Boards SET creatorEmail = 'boss@x.com', reads = 'me@x.com' WHERE uid = 'B'"));
    openHost();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return sheet->thread()->bubbleOf(QStringLiteral("ANN")) != nullptr; }));
    EXPECT_TRUE(owner->readOnly());
    EXPECT_FALSE(sheet->input());
    MessageElement m;
    m.isFile = false;
    m.uid = QStringLiteral("READER");
    m.msg = QStringLiteral("Can I?");
    EXPECT_FALSE(vel::test::waitFor(target->sendText(m)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Card_messages WHERE uid = 'READER'")), 0);
}

} // namespace card_discussion_story_test
} // namespace vel::test
