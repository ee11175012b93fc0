/*
 * Checks how MarkdownTextService reads source text: block and inline recognition, escapes,
 * embedded data URI images, checkbox toggling and the hit map's offset lookup. Table-driven tests
 * feed a string in and compare a compact printout from the kinds overloads, so one expected string
 * pins the order, the kind and either the range or the visible text of the matches. Offsets are
 * UTF-16 code units of the QString, not bytes of the literal, and end offsets are exclusive.
 */
#include "core/services/markdown/markdown_text_service.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

using namespace vel;
using MTS = MarkdownTextService;

namespace markdown_parse_test {
namespace {

// Labels come from the enum's integer value, so the array has to stay in the order of
// MarkdownBlockKind; an enumerator inserted in the middle shifts the labels, and one added at the
// end reads past the array. No matches give an empty string.
QString kinds(const QList<MarkdownBlockMatch> &blocks) {
    static const char *names[] = {"heading", "checkbox", "listItem", "orderedList", "divider"};
    QStringList out;
    for (const auto &b : blocks)
        out << QStringLiteral("%1@%2-%3").arg(QLatin1String(names[int(b.kind)])).arg(b.start).arg(b.end);
    return out.join(u' ');
}

// Prints the visible text instead of the range, which shows markers left inside an outer match, as
// in "bold(a *b* c)". The two-argument arg() substitutes in one pass, so a "%1" inside the matched
// text is not replaced again. The names must follow the order of MarkdownInlineKind.
QString kinds(const QList<MarkdownInlineMatch> &matches) {
    static const char *names[] = {"boldItalic", "bold", "strike", "highlight", "underline", "link", "italic"};
    QStringList out;
    for (const auto &m : matches) out << QStringLiteral("%1(%2)").arg(QLatin1String(names[int(m.kind)]), m.text);
    return out.join(u' ');
}

} // namespace

TEST(MarkdownBlocks, Recognition) {
    struct Case {
        const char *text;
        bool checkboxes;
        const char *expected;
    };
    // A heading's range covers its whole line, while checkbox and list ranges stop where the
    // content starts: "- [ ] task" ends at 6, after the blank, and "12.  x" at 5, after both
    // blanks. In the mixed case the divider ends at 5, before the "\r", and the heading starts at
    // 7. With checkboxes off, "- [ ] task" does not fall back to a list item.
    const Case cases[] = {
            {"# Title", false, "heading@0-7"},
            {"####### Title", false, ""},
            {"#Title", false, ""},
            {"- [ ] task", true, "checkbox@0-6"},
            {"- [ ] task", false, ""},
            {"- [x]", true, "checkbox@0-5"},
            {"* [X] done", true, "checkbox@0-6"},
            {"+ [ ] task", true, ""},
            {"+ [ ] task", false, ""},
            {"- item", false, "listItem@0-2"},
            {"  + item", false, "listItem@0-4"},
            {"12.  x", false, "orderedList@0-5"},
            {"***", false, "divider@0-3"},
            {"  ___  ", false, "divider@0-7"},
            {"a\n---\r\n# H\r\nb", false, "divider@2-5 heading@7-10"},
            {"x\u2028- y", false, "listItem@2-4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kinds(MTS::collectBlockMatches(QString::fromUtf8(c.text), c.checkboxes)), QLatin1String(c.expected))
                << c.text;

    // The blanks after the hashes are dropped but those at the end of the line are kept in the
    // heading's text.
    const auto heading = MTS::collectBlockMatches("## Plan  ", false);
    ASSERT_EQ(heading.size(), 1);
    EXPECT_EQ(heading[0].level, 2);
    EXPECT_EQ(heading[0].text, "Plan  ");
    // The tab is reported as indent, and the box takes the whole run of blanks after it: "]" is at
    // 5, the three blanks at 6 to 8, so the content begins at 9.
    const auto box = MTS::collectBlockMatches("\t- [x]   go", true);
    ASSERT_EQ(box.size(), 1);
    EXPECT_EQ(box[0].checkboxIndent, "\t");
    EXPECT_TRUE(box[0].checked);
    EXPECT_EQ(box[0].end, 9);
    // The marker holds the digits and the dot; the indent before it is reported separately and the
    // blank after it is in neither.
    const auto numbered = MTS::collectBlockMatches(" 10. x", false);
    ASSERT_EQ(numbered.size(), 1);
    EXPECT_EQ(numbered[0].listIndent, " ");
    EXPECT_EQ(numbered[0].listMarker, "10.");
}

TEST(MarkdownBlocks, ZeroWidthAfterBoxIsNoCheckbox) {
    for (const char16_t zw : {u'\u200B', u'\u200C', u'\u200D', u'\u2060', u'\uFEFF'}) {
        const QString text = QStringLiteral("- [ ]") + QChar(zw);
        const auto blocks = MTS::collectBlockMatches(text, true);
        // Only the checkbox kind is ruled out here; a different block kind, or no block, is
        // accepted.
        for (const auto &b : blocks) EXPECT_NE(b.kind, MarkdownBlockKind::checkbox) << int(zw);
    }
    // A no-break space after the box is white space that the box's blanks do not take: no
    // checkbox, and the bullet pattern (which refuses only a box followed by a blank) applies.
    EXPECT_EQ(kinds(MTS::collectBlockMatches(QString::fromUtf8("- [ ]\u00A0x"), true)), "listItem@0-2");
}

TEST(MarkdownInline, RecognitionAndPrecedence) {
    struct Case {
        const char *text;
        const char *expected;
    };
    // Where two ranges cross, the one that opens first wins: in "**a ~~b** c~~" the bold match
    // takes "a ~~b" and the strike is lost. Nested markup is likewise left inside the outer text.
    // Underscores within a word or a link target open nothing, and an even run of backslashes
    // leaves the star after it active.
    const Case cases[] = {
            {"***x***", "boldItalic(x)"},
            {"a **b** c", "bold(b)"},
            {"__b__", "bold(b)"},
            {"~~s~~ ==h== ++u++", "strike(s) highlight(h) underline(u)"},
            {"*i* and _j_", "italic(i) italic(j)"},
            {"snake_case_name", ""},
            {"\\*not italic\\*", ""},
            {"\\\\*x*", "italic(x)"},
            {"[a](x_y_z)", "link(a)"},
            {"**a *b* c**", "bold(a *b* c)"},
            {"*a\nb*", "italic(a\nb)"},
            {"[t](url with space)", ""},
            {"![](data:image/png;base64,AAAA) *i*", "italic(i)"},
            {"**a ~~b** c~~", "bold(a ~~b)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kinds(MTS::collectInlineMatches(QString::fromUtf8(c.text))), QLatin1String(c.expected)) << c.text;

    // For an image-style link the match starts at the "!" (2), and the content after "![" (4).
    const auto link = MTS::collectInlineMatches("x ![alt](http://a.b/c)");
    ASSERT_EQ(link.size(), 1);
    EXPECT_EQ(link[0].start, 2);
    EXPECT_EQ(link[0].contentStart, 4);
    EXPECT_EQ(link[0].url, "http://a.b/c");
    // A match that is not a link has no URL at all, which differs from an empty one.
    EXPECT_EQ(MTS::collectInlineMatches("**b**")[0].url, std::nullopt);
}

// A character is escaped when an odd number of backslashes stands directly before it: one or three
// escape the star, two form an escaped backslash and leave the star active.
TEST(MarkdownEscapes, SyntaxTextAndUnescaping) {
    EXPECT_FALSE(MTS::isEscapedAt("\\*", 0));
    EXPECT_TRUE(MTS::isEscapedAt("\\*", 1));
    EXPECT_FALSE(MTS::isEscapedAt("\\\\*", 2));
    EXPECT_TRUE(MTS::isEscapedAt("\\\\\\*", 3));

    // Inactive characters are overwritten with NUL instead of removed. The length stays 15, so an
    // index found in the masked text is valid in the source too.
    const QString syntax = MTS::inlineSyntaxText("\\\\*a\\_ [l](u*v)");
    ASSERT_EQ(syntax.size(), 15);
    EXPECT_EQ(syntax[0], u'\\');
    EXPECT_EQ(syntax[1], QChar(0));  // escaped backslash
    EXPECT_EQ(syntax[2], u'*');      // stays active
    EXPECT_EQ(syntax[5], QChar(0));  // escaped underscore
    EXPECT_EQ(syntax[12], QChar(0)); // emphasis marker inside a link target
    EXPECT_EQ(syntax[11], u'u');

    // A backslash is dropped only before a character that markup can escape: "\*" becomes "*" with
    // offset 2, while "\q" and the final backslash stay as they are. Each offset gives the source
    // index of the resulting character.
    const auto un = MTS::unescapeInlineWithMap("a\\*b\\q\\");
    EXPECT_EQ(un.text, "a*b\\q\\");
    EXPECT_EQ(un.offsets, (QList<int>{0, 2, 3, 4, 5, 6}));
}

TEST(MarkdownImages, DataUriMatchesAndPreprocessing) {
    const QString picture = QString::fromUtf8("\U0001F5BC");
    EXPECT_EQ(MTS::collectDataUriMatches("![](data:image/png;base64,AAAA)").size(), 1);
    EXPECT_EQ(MTS::collectDataUriMatches("[x](DATA:abc)").size(), 1);
    EXPECT_TRUE(MTS::collectDataUriMatches("\\![](data:x)").isEmpty());
    EXPECT_TRUE(MTS::collectDataUriMatches("\\[](data:x)").isEmpty());
    // An escaped "[" opens nothing, so it cannot take the picture after it into a match of its own.
    const auto after = MTS::collectDataUriMatches("\\[)[](data:Z)");
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].start, 3);
    EXPECT_EQ(after[0].end, 13);

    // The picture sign lies outside the basic plane and takes two code units, both mapped to the
    // image's start at 1. The image fills 1 to 31, so "b" maps to 32. The list has one entry more
    // than the text, the source length 33, so that an end position can be mapped as well.
    const auto empty = MTS::preprocessBlockMarkdown("a![](data:image/png;base64,AAAA)b");
    EXPECT_EQ(empty.text, "a" + picture + "b");
    EXPECT_EQ(empty.offsets, (QList<int>{0, 1, 1, 32, 33}));

    // Alternative text replaces the image, trimmed of blanks, and its letters keep their own
    // places: "l" is at 3 in the source. The closing entry is again the source length.
    const auto alt = MTS::preprocessBlockMarkdown("![ logo ](data:x)");
    EXPECT_EQ(alt.text, "logo");
    EXPECT_EQ(alt.offsets, (QList<int>{3, 4, 5, 6, 17}));

    const auto escaped = MTS::preprocessBlockMarkdown("\\![](data:x)");
    EXPECT_EQ(escaped.text, "\\![](data:x)");
    EXPECT_EQ(MTS::preprocessBlockMarkdown("\\[)[](data:Z)").text, "\\[)" + picture);
}

TEST(MarkdownToggle, CheckboxAtOffset) {
    struct Case {
        const char *text;
        int offset;
        bool checked;
        const char *expected;
    };
    // The offset must point at the line that holds the box; -1, the text's length (7) and lines
    // without a box return the text unchanged. With two boxes, offset 8 changes the second and
    // leaves the first alone. Ticking writes a capital X whatever the source used before.
    const Case cases[] = {
            {"- [ ] a", 0, true, "- [X] a"}, {"- [x] a", 0, false, "- [ ] a"},
            {"- [ ] a", 7, true, "- [ ] a"}, {"- [ ] a", -1, true, "- [ ] a"},
            {"x [", 0, true, "x ["},         {"- [ ] a\n- [ ] b", 8, true, "- [ ] a\n- [X] b"},
            {"no box", 0, true, "no box"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MTS::toggleCheckboxAt(c.text, c.offset, c.checked), QLatin1String(c.expected)) << c.text;
}

TEST(MarkdownHitMap, SourceOffsetFor) {
    // An empty map has no entries to clamp to and answers 0.
    EXPECT_EQ(MarkdownHitMap().sourceOffsetFor(3), 0);
    // The list holds the source offset of each rendered position and 12 is the source end.
    // Negative positions clamp to the first entry, 5; positions from 3 on, past the last entry,
    // give 12.
    const MarkdownHitMap map({5, 7, 9}, 12);
    EXPECT_EQ(map.sourceOffsetFor(-2), 5);
    EXPECT_EQ(map.sourceOffsetFor(0), 5);
    EXPECT_EQ(map.sourceOffsetFor(2), 9);
    EXPECT_EQ(map.sourceOffsetFor(3), 12);
    EXPECT_EQ(map.sourceOffsetFor(50), 12);
}

TEST(MarkdownLinks, FormsAtTheEdgesAndLongRunsWithoutAClosingParenthesis) {
    struct Case {
        const char *text;
        const char *text1; // visible text of the only link, or nullptr for no link
        const char *url;
    };
    const Case cases[] = {
            {"[a](http://x)", "a", "http://x"},
            {"![i](u)", "i", "u"},
            {"[a] (u)", nullptr, nullptr},      // no blank between ] and (
            {"[a](u v)", nullptr, nullptr},     // white space ends the target
            {"[a]()", nullptr, nullptr},        // empty target
            {"[a](data:x)", nullptr, nullptr},  // images with data URIs are not links
            {"[a](Data:x)", nullptr, nullptr},  // a data URI in any letter case is masked first
            {"\\![](DATA:x)", "", "DATA:x"},    // ...unless its "!" is escaped: then a plain link
            {"[a\nb](u)", "a\nb", "u"},         // the visible text may span lines
            {"[a](u\u2028)", nullptr, nullptr}, // line separator is white space
            {"[[a](u)", "[a", "u"},
            {"[a](u", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const auto all = MTS::collectInlineMatches(QString::fromUtf8(c.text));
        QList<MarkdownInlineMatch> links;
        for (const auto &m : all)
            if (m.kind == MarkdownInlineKind::link) links << m;
        // A null text1 means no link is expected, unlike "", which expects a link with empty
        // visible text. Other inline kinds were filtered out above, so they do not disturb the
        // count.
        if (!c.text1) {
            EXPECT_TRUE(links.isEmpty()) << c.text;
            continue;
        }
        ASSERT_EQ(links.size(), 1) << c.text;
        EXPECT_EQ(links[0].text, QString::fromUtf8(c.text1)) << c.text;
        EXPECT_EQ(links[0].url, QString::fromUtf8(c.url)) << c.text;
    }
    // 300 kB of "[a](" with no ")" and one real link at the end: found, in one pass.
    {
        // That makes 75,000 openers. A search that scanned to the end of the text from each of
        // them would take quadratic time and show up as a very slow test, as no time limit is
        // checked here.
        QString text;
        while (text.size() < 300'000) text += QStringLiteral("[a](");
        text += QStringLiteral(" [end](https://e.example/x)");
        const auto all = MTS::collectInlineMatches(text);
        ASSERT_FALSE(all.isEmpty());
        EXPECT_EQ(all.last().url, QStringLiteral("https://e.example/x"));
        EXPECT_TRUE(MTS::collectDataUriMatches(text).isEmpty());
    }
    // The same run of "[a](data:": a data URI runs to the first ")", so the whole text is one
    // embedded image and holds no link.
    {
        QString text;
        while (text.size() < 300'000) text += QStringLiteral("[a](data:");
        text += QStringLiteral(" [end](https://e.example/x)");
        const auto images = MTS::collectDataUriMatches(text);
        // Blanks do not end a data URI, unlike a link target, so the first opener reaches past "
        // [end](" to the only closing parenthesis.
        ASSERT_EQ(images.size(), 1);
        EXPECT_EQ(images[0].start, 0);
        EXPECT_TRUE(MTS::collectInlineMatches(text).isEmpty());
    }
}
} // namespace markdown_parse_test
