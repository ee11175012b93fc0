/*
 * Converts built spans to a QTextDocument and reads its formats back at rendered offsets, which
 * shows that a document position can be used directly as an index into the hit map. A second test
 * drives LinkPressTracker on a fake timer source, where time moves only by advance(), through a
 * tap, a long press, a cancelled press and destruction while pressed.
 */
#include "core/services/markdown/link_press_tracker.h"
#include "core/services/markdown/markdown_rich_text.h"
#include "core/services/markdown/markdown_text_service.h"

#include "qstring_print.h"
#include "support/fake_clock.h"

#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// QTextCursor::charFormat() describes the character before the cursor, so the cursor goes one
// place past the wanted one. The const_cast is needed because the cursor takes a mutable document;
// nothing is changed through it.
QTextCharFormat formatAt(const QTextDocument &doc, int position) {
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(position + 1);
    return c.charFormat();
}

} // namespace

TEST(MarkdownRichText, DocumentPositionsAreRenderedOffsets) {
    MarkdownBuildOptions options;
    options.enableCheckboxes = true;
    // The first line takes 0 to 6 and its line break 7, so the checkbox line starts at 8, the
    // offset expected from the box below.
    const QString source = "# Title\n- [x] **done** http://a.ru\n---\n~~a ++b++~~";
    const auto built = MarkdownTextService::buildWithHitMap(source, MarkdownTheme{}, options);
    const auto doc = MarkdownRichText::toDocument(built.spans, QFont(QStringLiteral("DejaVu Sans"), 12));

    // One document position per rendered code unit (the final block separator aside).
    EXPECT_EQ(doc->characterCount() - 1, built.hitMap.sourceOffsets().size());
    const QString plain = doc->toPlainText();
    EXPECT_TRUE(plain.startsWith("Title\n"));

    // Heading: 24 px, weight 600, line height 130 %.
    const QTextCharFormat title = formatAt(*doc, 0);
    EXPECT_EQ(title.property(QTextFormat::FontPixelSize).toInt(), 24);
    EXPECT_EQ(title.fontWeight(), QFont::DemiBold);
    EXPECT_EQ(doc->firstBlock().blockFormat().lineHeight(), 130);

    // The checkbox is one object character carrying its state and source line.
    const int boxAt = int(plain.indexOf(QChar::ObjectReplacementCharacter));
    const QTextCharFormat box = formatAt(*doc, boxAt);
    EXPECT_EQ(box.objectType(), MarkdownRichText::checkboxObjectType);
    EXPECT_TRUE(box.boolProperty(MarkdownRichText::CheckboxChecked));
    EXPECT_EQ(box.intProperty(MarkdownRichText::CheckboxSourceOffset), 8);

    const int boldAt = int(plain.indexOf("done"));
    EXPECT_EQ(formatAt(*doc, boldAt).fontWeight(), QFont::Bold);
    EXPECT_EQ(built.hitMap.sourceOffsetFor(boldAt), source.indexOf("done"));

    const int linkAt = int(plain.indexOf("http"));
    // The position lies inside the link, clear of its edges, so the result does not depend on
    // which side of a boundary counts as linked.
    const auto link = MarkdownRichText::linkAt(*doc, linkAt + 3);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "http://a.ru");
    EXPECT_EQ(link->kind, MarkdownLinkKind::http);
    EXPECT_TRUE(formatAt(*doc, linkAt).fontUnderline());
    EXPECT_TRUE(formatAt(*doc, linkAt).boolProperty(MarkdownRichText::PointingHandCursor));
    EXPECT_FALSE(MarkdownRichText::linkAt(*doc, boldAt));

    // Box and divider use the same placeholder character, so the search starts behind the box and
    // the object type tells them apart.
    const int dividerAt = int(plain.indexOf(QChar::ObjectReplacementCharacter, boxAt + 1));
    EXPECT_EQ(formatAt(*doc, dividerAt).objectType(), MarkdownRichText::dividerObjectType);

    // Underline nested in strike-through keeps both lines.
    const int bAt = int(plain.lastIndexOf(u'b'));
    EXPECT_TRUE(formatAt(*doc, bAt).fontUnderline());
    EXPECT_TRUE(formatAt(*doc, bAt).fontStrikeOut());
}

TEST(LinkPressTracker, TapOrLongPress) {
    // Declared before the trackers that are given its address, so it outlives them.
    test::FakeTimerSource timers;
    int taps = 0;
    int copies = 0;
    LinkPressTracker tracker(&timers);
    tracker.onLongPress = [&] { ++copies; };
    tracker.setTapHandler([&] { ++taps; });

    tracker.press();
    timers.advance(499);
    // Releasing one millisecond before the limit counts as a tap and must also stop the timer;
    // otherwise the copy would still run later.
    tracker.release();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(timers.pending(), 0);

    // Held for 500 ms: copies, and the release does not also open.
    tracker.press();
    timers.advance(500);
    EXPECT_EQ(copies, 1);
    tracker.release();
    EXPECT_EQ(taps, 1);

    // A new press starts afresh; a cancelled gesture runs nothing.
    tracker.press();
    tracker.cancel();
    timers.advance(1000);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(taps, 1);

    {
        // Leaving the scope destroys a tracker that is still pressed. Its timer has to end with
        // it, or advancing the time would call into a destroyed object and raise the copy count to
        // 2.
        LinkPressTracker gone(&timers);
        gone.onLongPress = [&] { ++copies; };
        gone.press();
    }
    timers.advance(1000);
    EXPECT_EQ(copies, 1);
}
