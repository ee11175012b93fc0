// Messages and descriptions built to be expensive to lay out: the thread and the preview open
// with the main loop turning, show the start of a long text, and show the rest on request.
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/discussion/message_widget.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "support/loop_watch.h"
#include "support/wait.h"
#include "discussion_fakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::discussion;

namespace hostile_markup_test {

using namespace vel::discussion_fakes;
using vel::discussion_fakes::kAnn;
using vel::discussion_fakes::kMe;

// A main-loop hold this long is a fault: the real figure is in bench/ (discussion_bench); the
// bound leaves room for a loaded machine and the sanitizers.
constexpr qint64 kGenerousHoldMs = 1500;

// The hostile texts any team member can send.
QList<QPair<const char *, QString>> hostileTexts() {
    // The size is counted in UTF-16 units, so the loop stops at the first whole piece past
    // 5,242,880 units.
    QString mixed;
    // Neither the ** nor the _ finds its partner inside one piece, so a parser has to look on into
    // later pieces or give up on them.
    const QString piece = QStringLiteral("**bold _it [link](https://a.b) `code` ~~x~~\n> quote\n- [ ] item\n# head\n");
    while (mixed.size() < 5 * 1024 * 1024) mixed += piece;
    // The order matters: the thread test numbers these h0 to h5 and looks up h5, the long word, as
    // its newest message. That word has no markup and no line breaks, so its shown length can be
    // compared exactly with the character limits. It must stay longer than kMaxShownChars.
    return {
            {"5 MB of mixed markup", mixed},
            {"quote markers", QStringLiteral("> ").repeated(100000)},
            {"open then closing brackets", QString(100000, u'[') + QString(100000, u']')},
            {"stars", QString(100000, u'*')},
            {"line breaks", QStringLiteral("a\n").repeated(100000)},
            {"one long word", QString(1000000, u'w')},
    };
}

// Short to send, slow to lay out: emoji joined into families, an endless chain of joined emoji,
// accents stacked on one letter, and writing directions that switch at every letter.
QList<QPair<const char *, QString>> costlyTexts() {
    // In UTF-16 units a family is 9 (three emoji of 2, two joiners, a space), so that text is
    // 900,000 units long. The chain is 300,000, the accents 100,001 and the directions 200,000.
    return {
            {"families", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ").repeated(100000)},
            {"an emoji chain", QStringLiteral("\U0001F468\u200D").repeated(100000)},
            {"stacked accents", QStringLiteral("a") + QString(100000, QChar(0x0301))},
            {"switching directions", QStringLiteral("\u05D0a").repeated(100000)},
    };
}

// Gives each test its own discussion environment and a temporary files folder. The environment is
// shared through env(), so whatever a test changes there must be put back for the next one.
class HostileMarkup : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy has to be taken before the assignments below, or TearDown would restore the
        // test's own values.
        saved = env();
        env().login = kMe;
        env().filesRoot = root.path();
        env().settings = nullptr;
        env().sync = nullptr;
    }
    // Runs before the fixture's members are destroyed, so env() no longer names the temporary
    // folder when root removes it.
    void TearDown() override { env() = saved; }
    DiscussionEnv saved;
    QTemporaryDir root;
};

TEST_F(HostileMarkup, AThreadOfHostileMessagesOpensWithoutHoldingTheWindow) {
    MemoryHistory history;
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 0));
    int k = 0;
    // Messages land a minute apart from 9:00 to 9:05, which makes h5 the newest.
    for (const auto &[what, body] : hostileTexts()) {
        history.all << text(QStringLiteral("h%1").arg(k), kAnn, body, at.addSecs(60 * k));
        ++k;
    }
    // Older than those.
    k = 0;
    for (const auto &[what, body] : costlyTexts()) {
        // Counting up before use puts c1 at 8:59 and c4 at 8:56; starting from 0 would give the
        // first one the same time as h0.
        ++k;
        history.all << text(QStringLiteral("c%1").arg(k), kAnn, body, at.addSecs(-60 * k));
    }
    // Locals go in reverse order, so the window is destroyed before the owner, and the owner
    // before the history it was built on.
    MemoryOwner owner(history);
    test::KitWindow w;
    // Started before the thread is built, so the cost of construction counts towards the longest
    // gap as well.
    vel::test::LoopWatch watch;
    auto *thread = new ChatWidget(owner, {}, {}, w.page);
    thread->setGeometry(0, 0, 500, 700);
    thread->show();
    ChatTimeline *timeline = thread->timeline();
    // The minute is for all the work together; only a single long hold of the loop fails the check
    // further down.
    ASSERT_TRUE(vel::test::waitUntil([&] { return timeline->builtRows() > 0 && timeline->atLatest(); }, 60000));
    // Narrower and wider: every width measures again.
    thread->resize(420, 700);
    // Lets the loop work at 420 before 640 replaces it; two resizes in a row could be answered by
    // one layout.
    vel::test::pump(20);
    thread->resize(640, 700);
    vel::test::pump(20);
    EXPECT_LT(watch.longestGapMs(), kGenerousHoldMs);

    // The newest shows its start and "Show more"; each press shows four times as much.
    MessageWidget *bubble = thread->bubbleOf(QStringLiteral("h5"));
    ASSERT_TRUE(bubble);
    auto *shown = bubble->findChild<MessageText *>();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isCut());
    EXPECT_EQ(shown->plainText().size(), MessageText::kShownChars);
    auto *more = shown->findChild<QPushButton *>(QStringLiteral("MessageShowMore"));
    ASSERT_TRUE(more && more->isVisible());
    // Taken before the click, because the text is replaced during the click while the new height
    // may need further turns of the loop.
    const int before = shown->height();
    vel::test::LoopWatch afterClick;
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(shown->plainText().size(), MessageText::kShownChars * MessageText::kMoreStep);
    EXPECT_TRUE(shown->isCut());
    EXPECT_TRUE(vel::test::waitUntil([&] { return shown->height() > before; })) << "the bubble grows";
    EXPECT_LT(afterClick.longestGapMs(), kGenerousHoldMs);
    // Further presses stop at the most a bubble shows, where the button goes.
    vel::test::LoopWatch furtherClicks;
    // Calls showMore directly, so the loop does not depend on the button still being there.
    for (int press = 0; press < 4; ++press) shown->showMore();
    EXPECT_LT(furtherClicks.longestGapMs(), kGenerousHoldMs);
    // Being cut means that text is left out, not that more can be shown: the million-letter word
    // stays cut at the maximum.
    EXPECT_TRUE(shown->isCut());
    EXPECT_EQ(shown->plainText().size(), MessageText::kMaxShownChars);
    // Deferred deletions wait for the event loop; sending them now lets the next line see the
    // button gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown->findChild<QPushButton *>(QStringLiteral("MessageShowMore")));
    // A short text needs no button; one just past the start loses it once shown whole.
    MessageText whole(QString(MessageText::kShownChars + 10, u'x'), false);
    auto *last = whole.findChild<QPushButton *>(QStringLiteral("MessageShowMore"));
    ASSERT_TRUE(last);
    // One step is enough, since the limit grows by kMoreStep times and only 10 characters were
    // hidden.
    whole.showMore();
    EXPECT_FALSE(whole.isCut());
    EXPECT_EQ(whole.plainText().size(), MessageText::kShownChars + 10);
    // Waits for the cubit to close while the owner and the history still exist.
    vel::test::waitFor(owner.cubit.close());
}

TEST_F(HostileMarkup, TheTasksDiscussionPreviewShowsTheNewestHostileMessageAsOneShortLine) {
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 0));
    for (const auto &[what, body] : hostileTexts()) {
        SCOPED_TRACE(what);
        test::KitWindow w;
        // The two callbacks stand in for the store: no message found, and a count of 1. The
        // preview is a local declared after the window, so it is destroyed first and leaves its
        // parent before the parent deletes its children.
        TaskDiscussionPreview preview(
                QStringLiteral("T1"), true, {},
                [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; },
                [](QString) -> QCoro::Task<qint64> { co_return 1; }, w.page);
        vel::test::LoopWatch watch;
        preview.setMessages({text(QStringLiteral("h"), kAnn, body, at)});
        // The count comes from a coroutine, so waiting for it turns the loop while the watch is
        // measuring.
        vel::test::waitUntil([&] { return preview.count().has_value(); });
        EXPECT_LT(watch.longestGapMs(), kGenerousHoldMs);
        auto *line = preview.findChild<QLabel *>(QStringLiteral("PreviewText"));
        ASSERT_TRUE(line);
        EXPECT_LT(line->text().size(), 400);
        // Holds even for bodies that are nothing but quote markers or stars, which have no words
        // to show.
        EXPECT_FALSE(line->text().isEmpty());
    }
}

TEST(HostileMarkupText, ALongMessageShowsItsStartCutBetweenCharacters) {
    // The expected length is in UTF-16 units of the markup, before any parsing: "hello *world*"
    // counts 13 with its stars.
    struct Case {
        const char *what;
        QString markup;
        qsizetype shown;
    };
    const QString astral = QStringLiteral("\U0001F600"); // two UTF-16 units
    // With n lines allowed, the cut comes just before the nth break: for n = 3, "a\na\na" is 5, or
    // 2n - 1. With CR LF the cut comes before the nth LF and keeps its CR, giving 8, or 3n - 1. In
    // the half-character case the emoji's first unit would be the last one allowed, so the cut
    // steps back by one.
    const Case cases[] = {
            {"short: all of it", QStringLiteral("hello *world*"), 13},
            {"at most the characters", QString(5000, u'x'), MessageText::kShownChars},
            {"at most the lines", QStringLiteral("a\n").repeated(100), 2 * MessageText::kShownLines - 1},
            {"never half a character", QString(MessageText::kShownChars - 1, u'x') + astral,
             MessageText::kShownChars - 1},
            {"every line break counts", QStringLiteral("a\r").repeated(100), 2 * MessageText::kShownLines - 1},
            {"a CR LF is one line break", QStringLiteral("a\r\n").repeated(100), 3 * MessageText::kShownLines - 1},
            {"a line separator is a line break", (QStringLiteral("a") + QChar(0x2028)).repeated(100),
             2 * MessageText::kShownLines - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageText::shownPart(c.markup).size(), c.shown);
        // The shown part is a plain prefix: no ellipsis or other mark is added to it.
        EXPECT_TRUE(c.markup.startsWith(MessageText::shownPart(c.markup)));
    }
    // A description's preview cuts by the same line breaks.
    for (const QString &lineBreak : {QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0x2029))})
        EXPECT_EQ(DescriptionPreview::shownPart((QStringLiteral("a") + lineBreak).repeated(1000)).size(),
                  2 * DescriptionPreview::kShownLines - 1);
}

TEST(HostileMarkupText, WhatIsCostlyToLayOutShowsAShorterStart) {
    struct Case {
        const char *what;
        QString markup;
        bool shorter;
    };
    // The last four are near neighbours of the costly ones and must not be shortened. None of the
    // texts has a line break, so the line limit plays no part, and each is longer than both
    // character limits. Emoji take 2 units each, so filling the limit exactly also needs that
    // limit to be even.
    const Case cases[] = {
            {"emoji joined into families", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ").repeated(2000),
             true},
            {"an emoji chain", QStringLiteral("\U0001F468\u200D").repeated(5000), true},
            {"accents stacked on one letter", QStringLiteral("a") + QString(20000, QChar(0x0301)), true},
            {"directions switching at every letter", QStringLiteral("\u05D0a").repeated(10000), true},
            {"a few accents a letter", QStringLiteral("e\u0301\u0302 ").repeated(5000), false},
            {"emoji on their own", QStringLiteral("\U0001F600").repeated(5000), false},
            {"one direction", QString(20000, QChar(0x05D0)), false},
            {"words of two writings in turn", QStringLiteral("\u05E9\u05DC\u05D5\u05DD hello ").repeated(2000), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = MessageText::shownPart(c.markup);
        const QString description = DescriptionPreview::shownPart(c.markup);
        EXPECT_TRUE(c.markup.startsWith(message));
        EXPECT_TRUE(c.markup.startsWith(description));
        // A high surrogate at the end would be the first half of a split emoji; back() also needs
        // the part not to be empty.
        EXPECT_FALSE(message.back().isHighSurrogate());
        if (c.shorter) {
            EXPECT_LT(message.size(), MessageText::kShownChars / 4);
            EXPECT_LT(description.size(), DescriptionPreview::kShownChars / 4);
        } else {
            EXPECT_EQ(message.size(), MessageText::kShownChars);
            EXPECT_EQ(description.size(), DescriptionPreview::kShownChars);
        }
    }
}

TEST(HostileMarkupText, ShowMoreOnAMessageOfManySpansFillsItsLaidOutTextInOneStep) {
    // Thousands of styled runs: filled run by run, a text already laid out at its width would be
    // laid out again after every run.
    QString markup;
    while (markup.size() < 100000) markup += QStringLiteral("**a** _b_ ~~c~~ [d](https://e.f) ");
    test::KitWindow w;
    auto *shown = new MessageText(markup, false, w.page);
    ASSERT_TRUE(shown->isCut());
    (void)shown->heightForWidth(300);
    // The document was already laid out at width 300 by the call above, which is the state where
    // filling it run by run would be slow.
    auto *doc = shown->findChild<QTextDocument *>();
    ASSERT_TRUE(doc);
    int changes = 0;
    // Connected after the first fill, so only the changes made by showMore are counted.
    QObject::connect(doc, &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    const qsizetype before = shown->plainText().size();
    vel::test::LoopWatch watch;
    shown->showMore();
    EXPECT_LT(watch.longestGapMs(), kGenerousHoldMs);
    // Three times rather than exactly four, because the limit applies to markup and this counts
    // rendered text: each 33-unit piece renders as about 8 characters, and the cut may fall inside
    // a piece.
    EXPECT_GT(shown->plainText().size(), 3 * before);
    EXPECT_LE(changes, 4) << "a few changes (the clearing, the font, the new text), not one per run";
}

TEST(HostileMarkupDescription, AFiveMegabyteDescriptionShowsItsStartWithoutHoldingTheWindow) {
    for (const auto &[what, body] : hostileTexts() + costlyTexts()) {
        SCOPED_TRACE(what);
        test::KitWindow w;
        auto *preview = new DescriptionPreview(w.page);
        preview->setGeometry(0, 0, 600, 400);
        preview->show();
        vel::test::LoopWatch watch;
        preview->setText(body);
        for (int width : {600, 480, 720, 600}) {
            // Asking for the height lays the text out at the new width, and repaint() paints at
            // once instead of queueing, so both costs fall under the watch.
            preview->resize(width, preview->heightForWidth(width));
            preview->repaint();
            vel::test::pump(2);
        }
        EXPECT_LT(watch.longestGapMs(), kGenerousHoldMs);
        EXPECT_TRUE(preview->isCut());
        // Here the offer to show more is part of the document's own text, not a separate button as
        // in a message.
        EXPECT_TRUE(preview->document()->toPlainText().contains(kit::loc(QStringLiteral("md_show_more"))));
    }
    // A short one is shown whole, with nothing added.
    test::KitWindow w;
    DescriptionPreview preview(w.page);
    preview.setText(QStringLiteral("A plan"));
    EXPECT_FALSE(preview.isCut());
    EXPECT_EQ(preview.document()->toPlainText(), QStringLiteral("A plan"));
}

TEST(DownloadCap, APictureIsDecodedAtItsShownSizeAndHugeDimensionsAreNotDecoded) {
    QTemporaryDir dir;
    // A header that promises 30 000 x 30 000 pixels (900 MB decoded) over a few bytes.
    const QString huge = dir.filePath(QStringLiteral("huge.pgm"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A binary greymap takes one byte a pixel, so 30,000 x 30,000 is 900,000,000 bytes, of which
    // only 1,024 follow.
    f.write("P5\n30000 30000\n255\n");
    f.write(QByteArray(1024, '\x7f'));
    // Closing flushes the buffered bytes, so readPicture finds the whole file.
    f.close();
    EXPECT_TRUE(readPicture(huge, QSize(300, 200), Qt::KeepAspectRatio, false).isNull());
    // An ordinary one comes scaled into its box.
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    QImage img(3000, 2000, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels until it is filled.
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(photo));
    // Both sizes are 3:2, so keeping the proportions still fills the box exactly, at a tenth of
    // each side.
    EXPECT_EQ(readPicture(photo, QSize(300, 200), Qt::KeepAspectRatio, false).size(), QSize(300, 200));
    // Fitting this box would mean 6000 x 4000; the picture keeps its stored size instead of being
    // enlarged.
    EXPECT_EQ(readPicture(photo, QSize(6000, 6000), Qt::KeepAspectRatio, true).size(), QSize(3000, 2000));
}

} // namespace hostile_markup_test
