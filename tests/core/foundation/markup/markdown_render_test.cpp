/*
 * Renders Markdown through buildWithHitMap and checks what a reader would see: text, styles,
 * links, embeds and the source offset behind each character. The span tree is flattened depth
 * first into leaves whose styles are already merged, so tests need not know how spans are nested.
 * The render helper also checks on each call that the spans' rendered length, the flattened text
 * and the hit map agree in size.
 */
#include "core/services/markdown/markdown_text_service.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

using namespace vel;
using MTS = MarkdownTextService;

namespace {

// One leaf of the rendered tree with the style it ends up with (inner fields win).
struct Leaf {
    QString text;
    MarkdownTextStyle style;
    std::optional<MarkdownLink> link;
    MarkdownEmbed embed = MarkdownEmbed::none;
    bool checked = false;
    // Stays -1 for text leaves, which flatten adds without the embed fields.
    int checkboxSourceOffset = -1;
};

// Fields that the inner style leaves unset keep the inherited value; a set one replaces it, so an
// explicit italic of false would switch italics off. Decoration is replaced too, not combined, so
// a span underlined inside struck text has to carry both flags itself.
void merge(MarkdownTextStyle &into, const MarkdownTextStyle &own) {
    if (own.fontWeight) into.fontWeight = own.fontWeight;
    if (own.italic) into.italic = own.italic;
    if (own.decoration) into.decoration = own.decoration;
    if (own.color) into.color = own.color;
    if (own.background) into.background = own.background;
    if (own.fontFamily) into.fontFamily = own.fontFamily;
    if (own.fontSize) into.fontSize = own.fontSize;
    if (own.lineHeight) into.lineHeight = own.lineHeight;
}

// A span's own text comes before its children, which gives reading order. Styles pass down to the
// children but links do not: a leaf has a link only if the span holding its text has one.
void flatten(const QList<MarkdownSpan> &spans, const MarkdownTextStyle &inherited, QList<Leaf> &out) {
    for (const auto &s : spans) {
        MarkdownTextStyle st = inherited;
        if (s.style) merge(st, *s.style);
        if (s.embed != MarkdownEmbed::none) {
            // An embed counts as one code unit in the hit map, so it adds one placeholder
            // character to keep the text and the offsets aligned. Its children are not visited.
            out.push_back({QString(QChar::ObjectReplacementCharacter), st, std::nullopt, s.embed, s.checked,
                           s.checkboxSourceOffset});
            continue;
        }
        // A span without text just carries style for its children and makes no leaf.
        if (!s.text.isEmpty()) out.push_back({s.text, st, s.link});
        flatten(s.children, st, out);
    }
}

// Entry i of offsets is the source index of code unit i of text.
struct Rendered {
    QString text;
    QList<Leaf> leaves;
    QList<int> offsets;
    MarkdownHitMap map;
};

// The size checks use EXPECT because ASSERT returns without a value and does not compile in a
// function that returns one.
Rendered render(const QString &text, MarkdownBuildOptions options = {}) {
    const auto result = MTS::buildWithHitMap(text, MarkdownTheme{}, options);
    Rendered r;
    flatten(result.spans, {}, r.leaves);
    for (const auto &l : r.leaves) r.text += l.text;
    r.offsets = result.hitMap.sourceOffsets();
    r.map = result.hitMap;
    int length = 0;
    for (const auto &s : result.spans) length += s.renderedLength();
    EXPECT_EQ(length, r.offsets.size()) << "one hit-map entry per rendered code unit: " << text.toStdString();
    EXPECT_EQ(r.text.size(), r.offsets.size());
    return r;
}

// Checkboxes are off in the default options, where "- [ ] task" is shown as typed.
MarkdownBuildOptions withCheckboxes() {
    MarkdownBuildOptions o;
    o.enableCheckboxes = true;
    return o;
}

// Compares the whole text of a leaf and returns the first match, or null. The pointer goes into
// r.leaves, so the Rendered value has to outlive its use.
const Leaf *leafWith(const Rendered &r, const QString &text) {
    for (const auto &l : r.leaves) {
        if (l.text == text) return &l;
    }
    return nullptr;
}

// The second argument is a count, not an end: iota(5, 3) is 5, 6, 7.
QList<int> iota(int from, int count) {
    QList<int> out;
    for (int i = 0; i < count; ++i) out.push_back(from + i);
    return out;
}

} // namespace

TEST(MarkdownRender, PlainTextMapsToItself) {
    const auto r = render("just words");
    ASSERT_EQ(r.leaves.size(), 1);
    EXPECT_EQ(r.text, "just words");
    EXPECT_EQ(r.offsets, iota(0, 10));
    EXPECT_FALSE(r.leaves[0].style.fontWeight);
}

// Bare web addresses become links even with markup off. The markers stay visible, so the 17
// characters map to themselves.
TEST(MarkdownRender, MarkupSwitchedOffKeepsMarkersButLinks) {
    MarkdownBuildOptions o;
    o.enableMarkdown = false;
    const auto r = render("**a** http://x.ru", o);
    EXPECT_EQ(r.text, "**a** http://x.ru");
    EXPECT_EQ(r.offsets, iota(0, 17));
    const Leaf *link = leafWith(r, "http://x.ru");
    ASSERT_TRUE(link && link->link);
    EXPECT_EQ(link->link->target, "http://x.ru");
}

TEST(MarkdownRender, HeadingsSizesAndOffsets) {
    const auto r = render("## Plan");
    EXPECT_EQ(r.text, "Plan");
    // The "## " marker is not rendered, so the first visible letter maps to 3.
    EXPECT_EQ(r.offsets, (QList<int>{3, 4, 5, 6}));
    EXPECT_EQ(r.leaves[0].style.fontSize, 20);
    EXPECT_EQ(r.leaves[0].style.fontWeight, 600);
    EXPECT_EQ(r.leaves[0].style.lineHeight, 1.3);
    EXPECT_EQ(r.leaves[0].style.fontFamily, "Sf-Pro");

    // Heading sizes scale with the theme's factor: a level one heading of 24 becomes 30. The line
    // break is a leaf of its own, which puts "B" at index 2. Level four has normal weight and no
    // line height of its own, unlike level two above.
    MarkdownTheme large;
    large.textSizeFactor = 1.25;
    const auto spans = MTS::buildTextSpans("# A\n#### B", large, {});
    QList<Leaf> leaves;
    flatten(spans, {}, leaves);
    EXPECT_EQ(leaves[0].style.fontSize, 30);
    EXPECT_EQ(leaves[2].style.fontSize, 20);
    EXPECT_EQ(leaves[2].style.fontWeight, 400);
    EXPECT_FALSE(leaves[2].style.lineHeight);
}

TEST(MarkdownRender, ListItems) {
    struct Case {
        const char *text;
        const char *shown;
        QList<int> offsets;
    };
    // A bullet and the blank after it both map to the marker, hence the repeated 2 in "  - x", and
    // the content maps to 4. A numbered marker keeps its characters, but a run of blanks shrinks
    // to one mapped to the first of them: in "10.   x" the blank is 3 and "x" is 6.
    const Case cases[] = {
            {"1. a", "1. a", {0, 1, 2, 3}},
            {"10.   x", "10. x", {0, 1, 2, 3, 6}},
            {"  - x", "  \u2022 x", {0, 1, 2, 2, 4}},
            {"a\n- b", "a\n\u2022 b", {0, 1, 2, 2, 4}},
    };
    for (const auto &c : cases) {
        const auto r = render(c.text);
        EXPECT_EQ(r.text, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(r.offsets, c.offsets) << c.text;
    }
}

TEST(MarkdownRender, CheckboxesAndDividers) {
    const auto off = render("- [ ] task");
    EXPECT_EQ(off.text, "- [ ] task");

    // The indent stays as text and the box replaces "- [x] " including its blank, so "done"
    // follows at 8. The hit map points the box at its dash (2), while checkboxSourceOffset is the
    // start of the line (0). The divider takes one position, 13.
    const auto r = render("  - [x] done\n---", withCheckboxes());
    ASSERT_GE(r.leaves.size(), 4);
    EXPECT_EQ(r.leaves[0].text, "  ");
    EXPECT_EQ(r.leaves[1].embed, MarkdownEmbed::checkbox);
    EXPECT_TRUE(r.leaves[1].checked);
    EXPECT_EQ(r.leaves[1].checkboxSourceOffset, 0);
    EXPECT_EQ(r.leaves.back().embed, MarkdownEmbed::divider);
    EXPECT_EQ(r.offsets, (QList<int>{0, 1, 2, 8, 9, 10, 11, 12, 13}));
}

// The image shrinks to two code units before blocks are recognised, so the box sits at 3 in the
// shortened text but at 32 in the source. The reported offset must be the source one, because
// toggleCheckboxAt edits the source.
TEST(MarkdownRender, CheckboxAfterImageReportsSourceOffset) {
    const QString text = "![](data:image/png;base64,AAAA)\n- [ ] task";
    const auto r = render(text, withCheckboxes());
    const Leaf *box = nullptr;
    for (const auto &l : r.leaves) {
        if (l.embed == MarkdownEmbed::checkbox) box = &l;
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->checkboxSourceOffset, text.indexOf(u'-'));
    EXPECT_EQ(MTS::toggleCheckboxAt(text, box->checkboxSourceOffset, true), text.left(32) + "- [X] task");
    // The picture sign's two code units both map to the image's start.
    EXPECT_EQ(r.offsets.mid(0, 2), (QList<int>{0, 0}));
}

TEST(MarkdownRender, NestedStylesAndDecorations) {
    const auto r = render("~~a ++b++ c~~");
    EXPECT_EQ(r.text, "a b c");
    const Leaf *b = leafWith(r, "b");
    ASSERT_TRUE(b);
    // The inner span has to hold both flags, as merge does not add them up.
    EXPECT_EQ(b->style.decoration, decorationUnderline | decorationLineThrough);
    EXPECT_EQ(leafWith(r, "a ")->style.decoration, decorationLineThrough);

    const auto nested = render("**a *b* c**");
    EXPECT_EQ(nested.text, "a b c");
    EXPECT_EQ(leafWith(nested, "b")->style.italic, true);
    EXPECT_EQ(leafWith(nested, "b")->style.fontWeight, 700);
    // Each marker leaves a gap in the offsets: "b" is at 5 between stars at 4 and 6, and the blank
    // after it at 7.
    EXPECT_EQ(nested.offsets, (QList<int>{2, 3, 5, 7, 8}));

    const auto hl = render("==x==");
    ASSERT_TRUE(hl.leaves[0].style.background);
    // The tolerance allows for the rounding of a stored colour channel.
    EXPECT_NEAR(hl.leaves[0].style.background->alphaF(), 0.2, 0.01);
}

TEST(MarkdownRender, EscapesAndImages) {
    const auto r = render("\\*not italic\\*");
    EXPECT_EQ(r.text, "*not italic*");
    // The visible stars map to the stars themselves (1 and 13), not to the backslashes before
    // them.
    EXPECT_EQ(r.offsets.first(), 1);
    EXPECT_EQ(r.offsets.last(), 13);

    const auto two = render("\\\\*x*");
    EXPECT_EQ(two.text, "\\x");
    EXPECT_TRUE(leafWith(two, "x")->style.italic.value_or(false));

    const auto alt = render("![ logo ](data:x)");
    EXPECT_EQ(alt.text, "logo");
    // Unlike preprocessBlockMarkdown, the hit map's list has no closing entry for the end of the
    // source.
    EXPECT_EQ(alt.offsets, (QList<int>{3, 4, 5, 6}));

    // An escaped "!" stays; the rest is a markup link whose target is a data URI in capitals.
    const auto upper = render("\\![](DATA:x)");
    // A link without visible text shows the picture sign, whose two code units both map to the "["
    // at 2. The data scheme is not one that opens, so no link is attached.
    EXPECT_EQ(upper.text, QString::fromUtf8("!\U0001F5BC"));
    EXPECT_EQ(upper.offsets, (QList<int>{1, 2, 2}));
    EXPECT_FALSE(upper.leaves.back().link);
}

// A picture's text is shown as it is written: it never joins the markup around it, so the
// preview shows what the description editor shows for the same text.
TEST(MarkdownRender, APicturesTextTakesNoPartInTheMarkupAroundIt) {
    struct Case {
        const char *text;
        const char *shown;
        const char *linked; // the text of the one link shown, or none
    };
    // Markers in the picture's text neither start a block nor pair with markers outside:
    // "[#](data:x) a" is no heading and the stars in "[**](data:x) b**" open no bold. Escapes
    // inside that text still resolve, so "a\*" shows as "a*".
    const std::vector<Case> cases = {
            {"[[](data:Z) [go](b)", "[ go", "go"},   {"[[](data:Z)", "[", nullptr},
            {"[#](data:x) a", "# a", nullptr},       {"[-](data:x) a", "- a", nullptr},
            {"[**](data:x) b**", "** b**", nullptr}, {"[a\\](data:x)*b*", "a\\b", nullptr},
            {"[a\\*](data:x)", "a*", nullptr},       {"x [a](data:x)](u)", "x a](u)", nullptr},
    };
    for (const Case &k : cases) {
        const auto r = render(QString::fromUtf8(k.text));
        EXPECT_EQ(r.text, QString::fromUtf8(k.shown)) << k.text;
        // Collecting the links of all leaves makes an unexpected second link fail as well.
        QStringList linked;
        for (const auto &l : r.leaves)
            if (l.link) linked << l.text;
        EXPECT_EQ(linked, k.linked ? QStringList{QString::fromUtf8(k.linked)} : QStringList{}) << k.text;
    }
    // The text's characters map to their places in the source; its last backslash escapes
    // nothing after it.
    EXPECT_EQ(render("[[](data:Z) [go](b)").offsets, (QList<int>{1, 11, 13, 14}));
    // The temporary Rendered lives until the end of this expression, so the pointer from leafWith
    // is still valid when it is read.
    EXPECT_TRUE(leafWith(render("[a\\](data:x)*b*"), QStringLiteral("b"))->style.italic.value_or(false));
}

TEST(MarkdownRender, MarkupLinks) {
    const auto r = render("see [the site](Example.COM/a_b) now");
    const Leaf *link = leafWith(r, "the site");
    ASSERT_TRUE(link && link->link);
    // A target without a scheme gets https and its host is put in lower case; the underscore in
    // the path is not taken for italics.
    EXPECT_EQ(link->link->target, "https://example.com/a_b");
    EXPECT_EQ(link->link->action, MarkdownLinkAction::handleLinkTap);
    EXPECT_EQ(link->style.decoration, decorationUnderline);
    // "see " fills the first four rendered places, and the link text starts at 5 because the "["
    // is hidden.
    EXPECT_EQ(r.offsets.mid(4, 8), iota(5, 8));

    // Only http, https, mailto, tel and vel:// open; other schemes are shown as text.
    for (const char *refused :
         {"[x](javascript:alert(1))", "[x](file:///etc/passwd)", "[x](ftp://a.b/c)", "[x](https://a.b/%E0%A4)"}) {
        // Only the first character is compared, since a target ends at the first ")": the alert
        // case leaves its second parenthesis behind as text. The last case has an accepted scheme
        // but its escapes stop in the middle of a UTF-8 sequence.
        const auto bad = render(refused);
        EXPECT_EQ(bad.text.left(1), "x") << refused;
        EXPECT_FALSE(bad.leaves[0].link) << refused;
    }
    const auto mail = render("[write](mailto:a@b.cc)");
    ASSERT_TRUE(mail.leaves[0].link);
    EXPECT_EQ(mail.leaves[0].link->target, "mailto:a@b.cc");
}

TEST(MarkdownRender, SourcePosition) {
    // Maps a rendered offset back to the source. In "**ab**" offset 1 is "b" at 3; an offset past
    // the end gives the full source length, 6, behind the closing stars, and empty text gives 0.
    EXPECT_EQ(MTS::getSourcePosition("", 3, {}, true, false), 0);
    EXPECT_EQ(MTS::getSourcePosition("**ab**", 99, {}, true, false), 6);
    EXPECT_EQ(MTS::getSourcePosition("**ab**", 1, {}, true, false), 3);
}

#include "core/services/markdown/markdown_theme.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_typography.h"

TEST(MarkdownRender, ThemeFromPaletteAndTypography) {
    const AppPalette &dark = AppPalette::darkFallback();
    const auto theme = markdownThemeFrom(dark, AppTypography(TextSizeSetting::large));
    // A palette may have no colour for this role; the theme's own value then stands in for the
    // expected one.
    EXPECT_EQ(theme.textMaterialBlue,
              dark.optionalColor(AppColorRole::textMaterialBlue).value_or(theme.textMaterialBlue));
    EXPECT_DOUBLE_EQ(theme.textSizeFactor, 1.25);
    EXPECT_DOUBLE_EQ(markdownThemeFrom(dark, AppTypography(TextSizeSetting::small)).textSizeFactor, 0.875);
    // Without typography the text is not scaled.
    EXPECT_DOUBLE_EQ(markdownThemeFrom(dark, std::nullopt).textSizeFactor, 1.0);

    const auto spans = MTS::buildTextSpans("# A", theme, {});
    QList<Leaf> leaves;
    flatten(spans, {}, leaves);
    EXPECT_EQ(leaves[0].style.fontSize, 30);
}
