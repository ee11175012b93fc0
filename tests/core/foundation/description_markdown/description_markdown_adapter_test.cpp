#include "core/errors/errors.h"
#include "core/services/description_markdown/description_markdown_adapter.h"

#include <gtest/gtest.h>

using namespace vel;
using delta::Attributes;
using delta::Delta;
using delta::Embed;
using delta::Null;

namespace description_markdown_adapter_test {

const QString kTokenKey = QStringLiteral("token");

Attributes attrs(std::initializer_list<std::pair<const QString, delta::Value>> l) { return Attributes(l); }
const Attributes bold = attrs({{QStringLiteral("bold"), true}});
const Attributes italic = attrs({{QStringLiteral("italic"), true}});

// The document without origin tokens, for comparisons with a hand-built document.
Delta semantic(DescriptionMarkdownAdapter &a) {
    return DescriptionMarkdownAdapter::semanticDelta(a.document().content());
}

std::string show(const Delta &d) { return d.toString().toStdString(); }

// The document's plain text follows changes of few and of many pieces (a change of many is
// written in one pass), with its runs.
TEST(DescriptionDocument, ThePlainTextFollowsChangesOfFewAndManyPieces) {
    QString lines;
    for (int i = 0; i < 40; ++i) lines += QStringLiteral("- item %1\n").arg(i);
    DescriptionDocument doc(Delta().insert(lines));
    Delta dropMarkers, few;
    for (int i = 0; i < 40; ++i) dropMarkers.remove(2).retain(QStringLiteral("item %1\n").arg(i).size());
    few.retain(5).insert(Embed{QStringLiteral("description-divider"), QStringLiteral("---")}).remove(3);
    for (const Delta &change :
         {dropMarkers, few,
          Delta().retain(1).insert(QStringLiteral("x")).remove(1).retain(7).insert(QStringLiteral("\n"))}) {
        doc.compose(change);
        ASSERT_EQ(doc.plainText(), doc.content().plainText()) << change.toString().toStdString();
        ASSERT_EQ(doc.length(), doc.plainText().size());
    }
    EXPECT_TRUE(doc.plainText().startsWith(QStringLiteral("ixem \uFFFCtem\n 1\nitem 2")));
}

TEST(DescriptionMarkdownAdapter, BuildsTheDocumentAndItsOffsetTable) {
    {
        DescriptionMarkdownAdapter a(QString{});
        EXPECT_EQ(a.document().content(), Delta().insert(QStringLiteral("\n")));
        EXPECT_EQ(a.sourceToDocument(), QList<qint64>{0});
    }
    {
        DescriptionMarkdownAdapter a(QStringLiteral("a **b** c"));
        EXPECT_EQ(
                semantic(a),
                Delta().insert(QStringLiteral("a ")).insert(QStringLiteral("b"), bold).insert(QStringLiteral(" c\n")));
        EXPECT_EQ(a.sourceToDocument(), (QList<qint64>{0, 1, 2, 2, 2, 3, 3, 3, 4, 5}));
    }
    {
        DescriptionMarkdownAdapter a(QStringLiteral("\\*not bold\\*"));
        EXPECT_EQ(a.document().plainText(), QStringLiteral("*not bold*\n"));
        EXPECT_EQ(a.sourceToDocument()[0], 0);
        EXPECT_EQ(a.sourceToDocument()[10], 9);
        const auto tokens = DescriptionMarkdownAdapter::originTokens(a.document().content());
        EXPECT_EQ(tokens.at(10), QStringLiteral("description-markdown:initial:10"));
    }
    {
        DescriptionMarkdownAdapter a(QStringLiteral("## Title"));
        EXPECT_EQ(a.document().plainText(), QStringLiteral("Title\n"));
        const auto &p = a.blockPrefixes().at(5);
        EXPECT_EQ(p.prefix, QStringLiteral("## "));
        EXPECT_EQ(p.leading, QString());
        for (int i = 0; i <= 3; ++i) EXPECT_EQ(a.sourceToDocument()[i], 0);
    }
    {
        DescriptionMarkdownAdapter a(QStringLiteral("  - item"));
        EXPECT_EQ(a.document().plainText(), QStringLiteral("  item\n"));
        EXPECT_EQ(a.blockPrefixes().at(6).prefix, QStringLiteral("  - "));
        EXPECT_EQ(a.blockPrefixes().at(6).leading, QStringLiteral("  "));
    }
}

TEST(DescriptionMarkdownAdapter, MarkupFormsTable) {
    const auto header2 = attrs({{QStringLiteral("header"), qint64(2)}});
    auto list = [](const char *kind) { return attrs({{QStringLiteral("list"), QString::fromLatin1(kind)}}); };
    auto link = [](const char *t) { return attrs({{QStringLiteral("link"), QString::fromLatin1(t)}}); };
    struct Case {
        const char *markdown;
        Delta expected;
    };
    const QString nl = QStringLiteral("\n");
    const std::vector<Case> cases = {
            {"- [x] done\n* [ ] next",
             Delta().insert(QStringLiteral("done"))
                     .insert(nl, list("checked"))
                     .insert(QStringLiteral("next"))
                     .insert(nl, list("unchecked"))},
            {"+ [ ] next", Delta().insert(QStringLiteral("+ [ ] next\n"))},
            {"---", Delta().insert(Embed{QStringLiteral("description-divider"), QStringLiteral("---")}).insert(nl)},
            {"- - -", Delta().insert(QStringLiteral("- -")).insert(nl, list("bullet"))},
            {"[](t)", Delta().insert(nl)},
            {"***x***",
             Delta().insert(QStringLiteral("x"),
                            attrs({{QStringLiteral("bold"), true}, {QStringLiteral("italic"), true}}))
                     .insert(nl)},
            {"**a *b* c**",
             Delta().insert(QStringLiteral("a "), bold)
                     .insert(QStringLiteral("b"),
                             attrs({{QStringLiteral("bold"), true}, {QStringLiteral("italic"), true}}))
                     .insert(QStringLiteral(" c"), bold)
                     .insert(nl)},
            {"[a **b**](t)", Delta().insert(QStringLiteral("a **b**"), link("t")).insert(nl)},
            {"![p](data:image/png;base64,AAAA)",
             Delta().insert(Embed{QStringLiteral("description-data-uri"),
                                  QStringLiteral("![p](data:image/png;base64,AAAA)")})
                     .insert(nl)},
            {"[![p](data:image/png;base64,AAAA)](t)",
             Delta().insert(Embed{QStringLiteral("description-data-uri"),
                                  QStringLiteral("[![p](data:image/png;base64,AAAA)](t)")})
                     .insert(nl)},
            {"## Title", Delta().insert(QStringLiteral("Title")).insert(nl, header2)},
            {"==h== ++u++ ~~s~~",
             Delta().insert(QStringLiteral("h"), attrs({{QStringLiteral("background"), QStringLiteral("#33ff4c00")}}))
                     .insert(QStringLiteral(" "))
                     .insert(QStringLiteral("u"), attrs({{QStringLiteral("underline"), true}}))
                     .insert(QStringLiteral(" "))
                     .insert(QStringLiteral("s"), attrs({{QStringLiteral("strike"), true}}))
                     .insert(nl)},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter a(QString::fromUtf8(c.markdown));
        EXPECT_EQ(semantic(a), c.expected) << c.markdown << "\n got " << show(semantic(a));
        EXPECT_EQ(a.toMarkdown(a.document()), QString::fromUtf8(c.markdown)) << c.markdown;
    }
    DescriptionMarkdownAdapter empty(QStringLiteral("x [](t)"));
    EXPECT_EQ(DescriptionMarkdownAdapter::originTokens(empty.document().content()).size(), 1u);
}

TEST(DescriptionMarkdownAdapter, OrderedListMarkersFollowTheSource) {
    DescriptionMarkdownAdapter a(QStringLiteral("3. a\n4. b\ntext\n1. c\n99999999999999999999. big\n1. next"));
    QStringList markers;
    for (const auto &[k, m] : a.orderedListMarkers(a.document())) markers << m;
    EXPECT_EQ(markers, (QStringList{"3.", "4.", "1.", "99999999999999999999.", "1."}));
    // A line added below a list goes on from the last number.
    DescriptionMarkdownAdapter b(QStringLiteral("7. a"));
    b.document().compose(Delta().retain(1).insert(QStringLiteral("\nb"), {}));
    b.document().compose(Delta().retain(1).retain(1, attrs({{QStringLiteral("list"), QStringLiteral("ordered")}})));
    QStringList bm;
    for (const auto &[k, m] : b.orderedListMarkers(b.document())) bm << m;
    EXPECT_EQ(bm, (QStringList{"7.", "8."}));
    EXPECT_EQ(b.toMarkdown(b.document()), QStringLiteral("7. a\n8. b"));
    // A written number of twenty digits is followed by its exact successor.
    DescriptionMarkdownAdapter big(QStringLiteral("99999999999999999999. a"));
    big.document().compose(Delta().retain(1).insert(QStringLiteral("\nb"), {}));
    big.document().compose(Delta().retain(1).retain(1, attrs({{QStringLiteral("list"), QStringLiteral("ordered")}})));
    QStringList bigm;
    for (const auto &[k, m] : big.orderedListMarkers(big.document())) bigm << m;
    EXPECT_EQ(bigm, (QStringList{"99999999999999999999.", "100000000000000000000."}));
    // Source offsets outside the text are clamped.
    EXPECT_EQ(a.documentOffsetForSource(-5), 0);
    EXPECT_EQ(a.documentOffsetForSource(10'000), a.document().length() - 1);
}

TEST(DescriptionMarkdownAdapter, UntouchedAndUndoneDocumentsGiveTheStoredTextBack) {
    const QString stored =
            QStringLiteral("# Plan\n*   odd   bullet\n7.  seven\n**x** and __y__\n\\*lit\\*\n[](v) end\n---\n");
    DescriptionMarkdownAdapter a(stored);
    EXPECT_EQ(a.toMarkdown(a.document()), stored);
    a.document().history().delayMs = 0;
    a.document().compose(Delta().retain(3).insert(QStringLiteral("zz")));
    a.document().compose(Delta().retain(10).remove(4));
    EXPECT_NE(a.toMarkdown(a.document()), stored);
    a.document().undo();
    a.document().undo();
    EXPECT_EQ(a.document().content(), a.initialDelta());
    EXPECT_EQ(a.toMarkdown(a.document()), stored);
}

TEST(DescriptionMarkdownAdapter, EditedLinesAreWrittenCanonicallyAndOthersKeepTheirSource) {
    const QString stored = QStringLiteral("intro\n*   item\n7.  seven\n##  Head\n- [x] done\n[](v) tail\nplain **b**");
    DescriptionMarkdownAdapter a(stored);
    a.document().compose(Delta().insert(QStringLiteral("new ")));
    // Only the edited line changed; the lines left alone come back as written.
    EXPECT_EQ(a.toMarkdown(a.document()),
              QStringLiteral("new intro\n*   item\n7.  seven\n##  Head\n- [x] done\n[](v) tail\nplain **b**"));
    // An edited line keeps its stored prefix and is written canonically.
    a.document().compose(Delta().retain(a.document().length() - 1).insert(QStringLiteral("!")));
    a.document().compose(Delta().retain(10).insert(QStringLiteral("*x*")));
    EXPECT_EQ(
            a.toMarkdown(a.document()),
            QStringLiteral("new intro\n*   \\*x\\*item\n7.  seven\n##  Head\n- [x] done\n[](v) tail\nplain __b__\\!"));
}

TEST(DescriptionMarkdownAdapter, CanonicalExportTable) {
    const QString nl = QStringLiteral("\n");
    auto list = [](const char *kind) { return attrs({{QStringLiteral("list"), QString::fromLatin1(kind)}}); };
    struct Case {
        const char *name;
        Delta document; // the whole document, final newline included
        const char *expected;
    };
    const std::vector<Case> cases = {
            {"bold", Delta().insert(QStringLiteral("x"), bold).insert(nl), "__x__"},
            {"italic", Delta().insert(QStringLiteral("x"), italic).insert(nl), "*x*"},
            {"strike", Delta().insert(QStringLiteral("x"), attrs({{QStringLiteral("strike"), true}})).insert(nl),
             "~~x~~"},
            {"underline", Delta().insert(QStringLiteral("x"), attrs({{QStringLiteral("underline"), true}})).insert(nl),
             "++x++"},
            {"highlight",
             Delta().insert(QStringLiteral("x"), attrs({{QStringLiteral("background"), QStringLiteral("#33ff4c00")}}))
                     .insert(nl),
             "==x=="},
            {"bold link",
             Delta().insert(QStringLiteral("go"),
                            attrs({{QStringLiteral("bold"), true}, {QStringLiteral("link"), QStringLiteral("u")}}))
                     .insert(nl),
             "__[go](u)__"},
            {"escapes", Delta().insert(QStringLiteral("1. a*b a-b.c x\\y")).insert(nl), "1\\. a\\*b a\\-b\\.c x\\\\y"},
            {"heading with leading blanks",
             Delta().insert(QStringLiteral("  Title")).insert(nl, attrs({{QStringLiteral("header"), qint64(1)}})),
             "# \\ \\ Title"},
            {"indented bullet", Delta().insert(QStringLiteral("  item")).insert(nl, list("bullet")), "  - item"},
            {"ordered", Delta().insert(QStringLiteral("item")).insert(nl, list("ordered")), "1. item"},
            {"checks",
             Delta().insert(QStringLiteral("done"))
                     .insert(nl, list("checked"))
                     .insert(QStringLiteral("todo"))
                     .insert(nl, list("unchecked")),
             "- [X] done\n- [ ] todo"},
            {"bold over a line break", Delta().insert(QStringLiteral("a\nb"), bold).insert(nl), "__a\nb__"},
            {"bold then plain", Delta().insert(QStringLiteral("a"), bold).insert(QStringLiteral("\nb\n")), "__a__\nb"},
            {"nested",
             Delta().insert(QStringLiteral("a "), italic)
                     .insert(QStringLiteral("b"),
                             attrs({{QStringLiteral("bold"), true}, {QStringLiteral("italic"), true}}))
                     .insert(QStringLiteral(" c"), italic)
                     .insert(nl),
             "*a *__*b*__* c*"},
            {"divider", Delta().insert(Embed{QStringLiteral("description-divider"), QStringLiteral("***")}).insert(nl),
             "***"},
            {"empty", Delta().insert(nl), ""},
            {"italic opening a line with a blank", Delta().insert(QStringLiteral(" item"), italic).insert(nl),
             "*\\ item*"},
            {"bullet opening with a one-letter link",
             Delta().insert(QStringLiteral("x"), attrs({{QStringLiteral("link"), QStringLiteral("u")}}))
                     .insert(QStringLiteral(" y"))
                     .insert(nl, list("bullet")),
             "+ [x](u) y"},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter a(QStringLiteral("seed"));
        a.document().compose(Delta().remove(5).concat(c.document));
        EXPECT_EQ(a.toMarkdown(a.document()), QString::fromUtf8(c.expected)) << c.name;
    }
    EXPECT_EQ(DescriptionMarkdownAdapter::markdownForDataUriEmbed(
                      QStringLiteral("![p](data:x)"),
                      attrs({{QStringLiteral("bold"), true}, {QStringLiteral("italic"), true}})),
              QStringLiteral("__*![p](data:x)*__"));
}

TEST(DescriptionMarkdownAdapter, ACanonicalLineOpeningWithADelimiterAndABlankReadsBackAsWritten) {
    // Italic runs whose line (after blanks) starts with a blank (the block scanner starts a line
    // after a CR too): written "* item", the line would read back as a list item and lose its
    // italics.
    for (const QString &stored : {QStringLiteral("x\n_\n item  _"), QStringLiteral("\r_ _"), QStringLiteral(" _ _"),
                                  QStringLiteral("- [x\n](u)"), QStringLiteral("*\r\n*")}) {
        DescriptionMarkdownAdapter opened(stored);
        const QString canonical = opened.toCanonicalMarkdown(opened.document());
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(again.document().plainText(), opened.document().plainText()) << canonical.toStdString();
        EXPECT_EQ(again.toCanonicalMarkdown(again.document()), canonical);
    }
}

TEST(DescriptionMarkdownAdapter, APictureInALinkIsOneEmbedWhoseTargetPairsWithNothingAfterIt) {
    const QString picture = QStringLiteral("[![](data:a)](*)");
    const Embed embed{QStringLiteral("description-data-uri"), picture};
    const QString nl = QStringLiteral("\n");
    struct Case {
        QString markdown;
        Delta expected;
    };
    const std::vector<Case> cases = {
            {picture + QStringLiteral("*6*"), Delta().insert(embed).insert(QStringLiteral("6"), italic).insert(nl)},
            {picture + QStringLiteral("_6_"), Delta().insert(embed).insert(QStringLiteral("6"), italic).insert(nl)},
            {QStringLiteral("[[](data:A)](_)x_y_"),
             Delta().insert(Embed{QStringLiteral("description-data-uri"), QStringLiteral("[[](data:A)](_)")})
                     .insert(QStringLiteral("x_y_"))
                     .insert(nl)},
            {QStringLiteral("*a ") + picture + QStringLiteral(" b*"),
             Delta().insert(QStringLiteral("a "), italic)
                     .insert(embed, italic)
                     .insert(QStringLiteral(" b"), italic)
                     .insert(nl)},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter opened(c.markdown);
        EXPECT_EQ(semantic(opened), c.expected) << c.markdown.toStdString() << "\n got " << show(semantic(opened));
        // The canonical form keeps the text and its emphasis.
        const QString canonical = opened.toCanonicalMarkdown(opened.document());
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(semantic(again), c.expected) << canonical.toStdString();
    }
}

TEST(DescriptionMarkdownAdapter, AnEscapedBracketIsTextAndOpensNoPictureThatCouldSwallowTheNext) {
    const QString nl = QStringLiteral("\n");
    const auto picture = [](const char *source) {
        return Embed{QStringLiteral("description-data-uri"), QString::fromUtf8(source)};
    };
    struct Case {
        QString markdown;
        Delta expected;
    };
    const std::vector<Case> cases = {
            // Written canonically, the text "[)" before a picture is "\[\)": its "[" opens nothing,
            // so the picture after it stays a picture.
            {QStringLiteral("\\[\\)[](data:Z)"),
             Delta().insert(QStringLiteral("[)")).insert(picture("[](data:Z)")).insert(nl)},
            // The escaped "[" opens nothing; the next unescaped "[" opens the picture.
            {QStringLiteral("\\[](data:[)[](data:Z)"),
             Delta().insert(QStringLiteral("[](data:")).insert(picture("[)[](data:Z)")).insert(nl)},
            // An escaped "!" takes its "[" along: no picture at all.
            {QStringLiteral("\\![p](data:x)"), Delta().insert(QStringLiteral("![p](data:x)")).insert(nl)},
            // An escaped backslash escapes nothing after it.
            {QStringLiteral("\\\\[](data:x)"),
             Delta().insert(QStringLiteral("\\")).insert(picture("[](data:x)")).insert(nl)},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter opened(c.markdown);
        EXPECT_EQ(semantic(opened), c.expected) << c.markdown.toStdString() << "\n got " << show(semantic(opened));
        EXPECT_EQ(opened.toMarkdown(opened.document()), c.markdown);
        const QString canonical = opened.toCanonicalMarkdown(opened.document());
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(semantic(again), c.expected) << canonical.toStdString();
        EXPECT_EQ(again.toCanonicalMarkdown(again.document()), canonical);
    }
}

TEST(DescriptionMarkdownAdapter, AnExclamationMarkTypedBeforeAPictureStaysTextAndThePictureAPicture) {
    // "\![" would read as an escaped image opener, so the picture is written with its own "!".
    DescriptionMarkdownAdapter typed(QStringLiteral("[](data:x) b"));
    typed.document().compose(Delta().insert(QStringLiteral("!")));
    EXPECT_EQ(typed.toMarkdown(typed.document()), QStringLiteral("\\!![](data:x) b"));
    // The same shape from stored text: bold "!" and a bold picture, with nothing in between.
    DescriptionMarkdownAdapter stored(QStringLiteral("**!****[](data:x)**"));
    EXPECT_EQ(stored.document().plainText(), QStringLiteral("!\uFFFC\n"));
    for (DescriptionMarkdownAdapter *opened : {&typed, &stored}) {
        const QString canonical = opened->toCanonicalMarkdown(opened->document());
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(again.document().plainText(), opened->document().plainText()) << canonical.toStdString();
        EXPECT_EQ(again.toCanonicalMarkdown(again.document()), canonical);
    }
}

TEST(DescriptionMarkdownAdapter, EveryLineBreakOfTheMarkupIsANewlineOfTheDocument) {
    // A carriage return alone, U+2028 and U+2029 end a line as a line feed does (the markup
    // scanner and the views break there too); a carriage return before a line feed stays part
    // of its line. Untouched, the stored text comes back as it was; written again, each is a line
    // feed and reads back the same.
    const auto header1 = attrs({{QStringLiteral("header"), qint64(1)}});
    const auto bullet = attrs({{QStringLiteral("list"), QStringLiteral("bullet")}});
    const QString nl = QStringLiteral("\n");
    struct Case {
        QString markdown;
        Delta expected;
        QString canonical;
    };
    const std::vector<Case> cases = {
            {QStringLiteral("# a\r- b"),
             Delta().insert(QStringLiteral("a")).insert(nl, header1).insert(QStringLiteral("b")).insert(nl, bullet),
             QStringLiteral("# a\n- b")},
            {QStringLiteral("- a") + QChar(0x2028) + QStringLiteral("# b"),
             Delta().insert(QStringLiteral("a")).insert(nl, bullet).insert(QStringLiteral("b")).insert(nl, header1),
             QStringLiteral("- a\n# b")},
            {QStringLiteral("x") + QChar(0x2029) + QStringLiteral("---") + QChar(0x2029) + QStringLiteral("y"),
             Delta().insert(QStringLiteral("x\n"))
                     .insert(Embed{QStringLiteral("description-divider"), QStringLiteral("---")})
                     .insert(QStringLiteral("\ny\n")),
             QStringLiteral("x\n---\ny")},
            {QStringLiteral("# a\r\nb"),
             Delta().insert(QStringLiteral("a\r")).insert(nl, header1).insert(QStringLiteral("b\n")),
             QStringLiteral("# a\r\nb")},
            {QStringLiteral("# **a**\r\nb"),
             Delta().insert(QStringLiteral("a"), bold)
                     .insert(QStringLiteral("\r"))
                     .insert(nl, header1)
                     .insert(QStringLiteral("b\n")),
             QStringLiteral("# __a__\r\nb")},
            {QStringLiteral("*a\rb*"),
             Delta().insert(QStringLiteral("a"), italic).insert(nl).insert(QStringLiteral("b"), italic).insert(nl),
             QStringLiteral("*a\nb*")},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter opened(c.markdown);
        EXPECT_EQ(semantic(opened), c.expected) << c.markdown.toStdString() << "\n got " << show(semantic(opened));
        EXPECT_EQ(opened.toMarkdown(opened.document()), c.markdown);
        const QString canonical = opened.toCanonicalMarkdown(opened.document());
        EXPECT_EQ(canonical, c.canonical);
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(semantic(again), c.expected) << canonical.toStdString();
    }
}

TEST(DescriptionMarkdownAdapter, TheCarriageReturnOfALineFeedIsFormattedAsTheLineBreakIs) {
    // The markup writes a stored "\r\n" only as a pair: the carriage return takes the formatting
    // the text on both sides of its line break shares, so the canonical form reads back as itself.
    struct Case {
        QString stored;
        QString canonical;
    };
    const std::vector<Case> cases = {
            {QStringLiteral("*a\r\nb*"), QStringLiteral("*a\r\nb*")},
            {QStringLiteral("*#\r\r\n*"), QStringLiteral("*\\#*\n\r\n")},
            {QStringLiteral("**a\r\nb**"), QStringLiteral("__a\r\nb__")},
            // Here the carriage return stands alone: a line break of its own.
            {QStringLiteral("**a\r**\nb"), QStringLiteral("__a__\n\nb")},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter opened(c.stored);
        const QString canonical = opened.toCanonicalMarkdown(opened.document());
        EXPECT_EQ(canonical, c.canonical) << c.stored.toStdString();
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(again.document().plainText(), opened.document().plainText()) << canonical.toStdString();
        EXPECT_EQ(again.toCanonicalMarkdown(again.document()), canonical);
    }
}

// The text of the characters that carry a link, each run with its target ("text->target|").
QString linkedRuns(DescriptionMarkdownAdapter &a) {
    QString out;
    for (const delta::Op &op : a.document().content().ops()) {
        auto it = op.attributes.find(QStringLiteral("link"));
        if (it == op.attributes.end()) continue;
        const QString *target = std::get_if<QString>(&it->second);
        out += (op.embed ? QStringLiteral("\uFFFC") : op.text) + QStringLiteral("->") + (target ? *target : QString()) +
                QLatin1Char('|');
    }
    return out;
}

TEST(DescriptionMarkdownAdapter, EveryDescriptionReadsBackAsItselfThroughItsCanonicalForm) {
    // Texts whose canonical form once read back as another text. The stored text comes back
    // untouched; its canonical form shows the same text with the same links (a "[" of a link's
    // target that would open a picture when read again is followed by an empty link, which ends
    // that picture's scan) and is its own canonical form.
    struct Case {
        QString markdown;
        QString canonical;
    };
    const std::vector<Case> cases = {
            // A link to "[" whose empty neighbour kept it apart from a picture.
            {QStringLiteral("[[]([)[](d)[](data:Z)"), QStringLiteral("[\\[]([)[](#)[](data:Z)")},
            {QStringLiteral("[go]([)[](u) and ![p](data:image/png;base64,AA)"),
             QStringLiteral("[go]([)[](#) and ![p](data:image/png;base64,AA)")},
            {QStringLiteral("[a](x[y)[](u)\n[b](z[)[](u)[](data:Q)"),
             QStringLiteral("[a](x[y)\n[b](z[)[](#)[](data:Q)")},
            // In a heading, in bold, and before a picture on the next line (the picture's scan
            // crosses lines): the empty link stands right after the link.
            {QStringLiteral("# [a]([)[](u)[](data:Z)"), QStringLiteral("# [a]([)[](#)[](data:Z)")},
            {QStringLiteral("__[a]([)[](u)__[](data:Z)"), QStringLiteral("__[a]([)[](#)__[](data:Z)")},
            {QStringLiteral("[a]([)[](u)\n[](data:Z)"), QStringLiteral("[a]([)[](#)\n[](data:Z)")},
            // A target "[" with a "]" after it, and a link not followed by a picture, stay.
            {QStringLiteral("[a](x[0]=1)[](u)[](data:Q)"), QStringLiteral("[a](x[0]=1)[](data:Q)")},
            {QStringLiteral("[a]([)[](u) text"), QStringLiteral("[a]([) text")},
            // A link to "[" around a picture: its target is written like any other link's.
            {QStringLiteral("[[](data:A)]([)[](u)[](data:X)"), QStringLiteral("[[](data:A)]([)[](#)[](data:X)")},
            // A picture that ends inside the target: the link reads back around it.
            {QStringLiteral("[a]([](data:.))"), QStringLiteral("[a]([](data:.))")},
            {QStringLiteral("[a]([](data:.))[](u)[](data:Q)"), QStringLiteral("[a]([](data:.))[](data:Q)")},
            // Read as a picture from the target's "[" on: written so again.
            {QStringLiteral("[a](x[)![p](data:image/png;base64,AA)"),
             QStringLiteral("\\[a\\]\\(x[)![p](data:image/png;base64,AA)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        DescriptionMarkdownAdapter opened(c.markdown);
        EXPECT_EQ(opened.toMarkdown(opened.document()), c.markdown);
        const QString canonical = opened.toCanonicalMarkdown(opened.document());
        EXPECT_EQ(canonical, c.canonical);
        DescriptionMarkdownAdapter again(canonical);
        EXPECT_EQ(again.document().plainText(), opened.document().plainText());
        EXPECT_EQ(linkedRuns(again), linkedRuns(opened));
        EXPECT_EQ(again.toCanonicalMarkdown(again.document()), canonical);
    }
}

TEST(DescriptionMarkdownAdapter, EmptyLinksComeBackAtTheirPlaces) {
    // "abc" linked to u with an empty link to v after "b".
    DescriptionMarkdownAdapter a(QStringLiteral("[ab](u)[](v)[c](u)\nsecond"));
    a.document().compose(Delta().retain(4).insert(QStringLiteral("2")));
    EXPECT_EQ(a.toMarkdown(a.document()), QStringLiteral("[ab](u)[](v)[c](u)\n2second"));
}

TEST(DescriptionMarkdownAdapter, ExportFailuresAreStateErrors) {
    struct Case {
        Delta document;
        const char *message;
    };
    const QString nl = QStringLiteral("\n");
    const std::vector<Case> cases = {
            {Delta().insert(nl, attrs({{QStringLiteral("header"), qint64(1)}})),
             "Пустой заголовок не поддерживается Markdown-диалектом"},
            {Delta().insert(QStringLiteral("a"))
                     .insert(Embed{QStringLiteral("description-divider"), QStringLiteral("---")})
                     .insert(nl),
             "Разделитель должен занимать отдельную строку"},
            {Delta().insert(QStringLiteral("a")).insert(nl, attrs({{QStringLiteral("list"), QStringLiteral("weird")}})),
             "Неподдержанный вид списка"},
            {Delta().insert(QStringLiteral("a")).insert(nl, attrs({{QStringLiteral("header"), qint64(7)}})),
             "Неподдержанный уровень заголовка"},
            {Delta().insert(Embed{QStringLiteral("video"), QStringLiteral("x")}).insert(nl),
             "Описание содержит неподдержанный embed"},
    };
    for (const Case &c : cases) {
        DescriptionMarkdownAdapter a(QStringLiteral("seed"));
        a.document().compose(Delta().remove(5).concat(c.document));
        try {
            a.toMarkdown(a.document());
            ADD_FAILURE() << c.message;
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(DescriptionMarkdownAdapter, UndoRevivesADeletedStoredLine) {
    // Another line is edited, the bulleted line is deleted with its newline and restored by undo.
    DescriptionMarkdownAdapter b(QStringLiteral("first\n*   item\nlast"));
    auto &d2 = b.document();
    d2.history().delayMs = 0;
    d2.compose(Delta().insert(QStringLiteral("0")));
    d2.compose(Delta().retain(7).remove(5));
    d2.undo();
    EXPECT_EQ(b.toMarkdown(d2), QStringLiteral("0first\n*   item\nlast"));
    // Typed again as a new line instead, it is a new bullet.
    DescriptionMarkdownAdapter c(QStringLiteral("first\n*   item\nlast"));
    auto &d3 = c.document();
    d3.compose(Delta().retain(6).remove(5));
    d3.compose(Delta().retain(6)
                       .insert(QStringLiteral("item"))
                       .insert(QStringLiteral("\n"), attrs({{QStringLiteral("list"), QStringLiteral("bullet")}})));
    EXPECT_EQ(c.toMarkdown(d3), QStringLiteral("first\n- item\nlast"));
}

// The stored prefixes follow their lines through edits: a line whose first characters went keeps
// its prefix through the first one left, an emptied line through its line break; of two prefixes
// that end on one line (two list lines joined) the one anchored by a character left wins, the
// first in document order when both are.
TEST(DescriptionMarkdownAdapter, StoredPrefixesFollowTheCharactersLeftOnTheirLines) {
    const struct {
        const char *name, *stored;
        qint64 at, removed;
        const char *expected;
    } cases[] = {
            {"first characters deleted", "*   item\nend", 0, 2, "*   em\nend"},
            {"emptied bullet keeps its prefix through its line break", "*   one\nend", 0, 3, "*   \nend"},
            {"two list lines joined: the first wins", "*   one\n-   two\nend", 3, 1, "*   onetwo\nend"},
            {"an emptied line joined to the one above loses to it", "*   zero\n-   one\nend", 4, 4, "*   zero\nend"},
            {"a line emptied and its break gone leaves no prefix", "*   one\n7.  two\nend", 0, 4, "7.  two\nend"},
    };
    for (const auto &c : cases) {
        DescriptionMarkdownAdapter a(QString::fromUtf8(c.stored));
        a.document().compose(Delta().retain(c.at).remove(c.removed));
        EXPECT_EQ(a.toMarkdown(a.document()), QString::fromUtf8(c.expected)) << c.name;
    }
}

// A stored line comes back as itself after undo only when its origin token is on exactly one
// line: with a copy of the line carrying the same token elsewhere, the restored line is written
// as a new bullet.
TEST(DescriptionMarkdownAdapter, UndoRevivesNoLineWhoseOriginTokenIsOnTwoLines) {
    DescriptionMarkdownAdapter a(QStringLiteral("first\n*   item\nlast"));
    auto &doc = a.document();
    doc.history().delayMs = 0;
    // A copy of the bulleted line, its line break and token included, pasted at the start.
    const Delta line = doc.content().slice(6, 11);
    ASSERT_EQ(DescriptionMarkdownAdapter::originTokens(doc.content()).count(10), 1u) << "the line has its token";
    doc.compose(line);
    // The original line deleted with its line break and restored by undo.
    doc.compose(Delta().retain(11).remove(5));
    doc.undo();
    EXPECT_EQ(DescriptionMarkdownAdapter::semanticDelta(doc.content()).toString(),
              DescriptionMarkdownAdapter::semanticDelta(Delta(line).concat(a.initialDelta())).toString());
    EXPECT_EQ(a.toMarkdown(doc), QStringLiteral("- item\nfirst\n- item\nlast"));
}

TEST(DescriptionMarkdownAdapter, ABrokenHistoryStopsTheSourcePreservingExport) {
    DescriptionMarkdownAdapter a(QStringLiteral("*   item\nnext"));
    auto &doc = a.document();
    // A change reported against content the adapter never saw.
    doc.setChangeObserver(nullptr);
    doc.compose(Delta().insert(QStringLiteral("x")));
    DescriptionMarkdownAdapter b(QStringLiteral("*   item\nnext"));
    b.document().compose(Delta().insert(QStringLiteral("x")));
    EXPECT_TRUE(b.historyIntact());
    EXPECT_EQ(b.toMarkdown(b.document()), QStringLiteral("*   xitem\nnext"));
    EXPECT_THROW(a.toMarkdown(b.document()), StateError); // not its document
    EXPECT_EQ(b.toCanonicalMarkdown(b.document()), QStringLiteral("- xitem\nnext"));
}

// Recognition: type into the document, then ask for recognition of the touched range.
struct Typing {
    DescriptionMarkdownAdapter adapter;
    explicit Typing(const QString &stored) : adapter(stored) {}
    std::optional<DescriptionMarkdownRecognition> type(qint64 at, const QString &text) {
        adapter.document().compose(Delta().retain(at).insert(text));
        const qint64 end = at + text.size();
        auto r = adapter.recognizeMarkdown(adapter.document(), {{at, end}}, {end, end});
        if (r) {
            adapter.document().compose(r->change);
            adapter.rememberRecognition(adapter.document(), *r);
        }
        return r;
    }
    QString plain() { return adapter.document().plainText(); }
    QString markdown() { return adapter.toMarkdown(adapter.document()); }
};

TEST(DescriptionMarkdownRecognition, TheLastStarMakesBold) {
    Typing t(QStringLiteral("x **b*"));
    auto r = t.type(6, QStringLiteral("*"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->change, Delta().retain(2).remove(2).retain(1, bold).remove(2));
    EXPECT_EQ(r->selection, (DescriptionSelection{3, 3}));
    ASSERT_TRUE(r->typingAttributes);
    EXPECT_EQ(r->typingAttributes->size(), 6u);
    for (const auto &[k, v] : *r->typingAttributes) EXPECT_TRUE(delta::isNull(v)) << k.toStdString();
    EXPECT_FALSE(r->token);
    EXPECT_EQ(t.plain(), QStringLiteral("x b\n"));
    EXPECT_EQ(t.markdown(), QStringLiteral("x __b__"));
}

TEST(DescriptionMarkdownRecognition, BlockLinesAndTheirTypedPrefixes) {
    struct Case {
        const char *typed;
        bool recognised;
        const char *plain;
        const char *markdown;
    };
    const std::vector<Case> cases = {
            {"# T", true, "T\n", "# T"},           {"# ", false, "# \n", "\\# "},
            {"- ", false, "- \n", "\\- "},         {"- [", false, "- [\n", "\\- \\["},
            {"- [x", false, "- [x\n", "\\- \\[x"}, {"- [ ] task", true, "task\n", "- [ ] task"},
            {"* item", true, "item\n", "* item"},  {"x==a==", true, "xa\n", "x==a=="},
    };
    for (const Case &c : cases) {
        Typing t(QString{});
        bool any = false;
        const QString typed = QString::fromUtf8(c.typed);
        for (const QChar ch : typed) any = t.type(t.plain().size() - 1, QString(ch)).has_value() || any;
        EXPECT_EQ(any, c.recognised) << c.typed;
        EXPECT_EQ(t.plain(), QString::fromUtf8(c.plain)) << c.typed;
        EXPECT_EQ(t.markdown(), QString::fromUtf8(c.markdown)) << c.typed;
    }
}

// "- [ ]" typed at a line's end is an empty check item whose prefix ends with "]"; the blank typed
// next is taken into its prefix, and the line stays an empty check item.
TEST(DescriptionMarkdownRecognition, ABlankAfterAnEmptyCheckItemJoinsItsPrefix) {
    Typing t(QString{});
    for (const QChar ch : QStringLiteral("- [ ]")) t.type(t.plain().size() - 1, QString(ch));
    EXPECT_EQ(t.plain(), QStringLiteral("\n"));
    EXPECT_EQ(t.markdown(), QStringLiteral("- [ ]"));
    auto r = t.type(0, QStringLiteral(" "));
    ASSERT_TRUE(r);
    EXPECT_EQ(t.plain(), QStringLiteral("\n"));
    EXPECT_EQ(DescriptionMarkdownAdapter::semanticDelta(t.adapter.document().content()),
              Delta().insert(QStringLiteral("\n"), attrs({{QStringLiteral("list"), QStringLiteral("unchecked")}})));
    EXPECT_EQ(t.markdown(), QStringLiteral("- [ ] "));
    // And the item's text follows the blank.
    t.type(0, QStringLiteral("a"));
    EXPECT_EQ(t.markdown(), QStringLiteral("- [ ] a"));
}

// A recognition that only formats (no block line, no escape) leaves no token and no provenance;
// an edit inside a span that covers a divider does not recognise that span.
TEST(DescriptionMarkdownRecognition, PlainFormattingLeavesNoTokenAndDividersStopSpans) {
    Typing t(QStringLiteral("a ~~b~"));
    auto r = t.type(6, QStringLiteral("~"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->token);
    EXPECT_TRUE(r->blockPrefixes.empty());
    EXPECT_TRUE(DescriptionMarkdownAdapter::originTokens(t.adapter.document().content()).empty());
    DescriptionMarkdownAdapter a(QStringLiteral("**a\n---\nb*"));
    auto &doc = a.document();
    const qint64 end = doc.length() - 1;
    doc.compose(Delta().retain(end).insert(QStringLiteral("*")));
    EXPECT_FALSE(a.recognizeMarkdown(doc, {{end, end + 1}}, {end + 1, end + 1}));
}

TEST(DescriptionMarkdownRecognition, PastedAndTypedSpans) {
    {
        // A pasted run whose last marker character repeats is no highlight.
        DescriptionMarkdownAdapter a(QString{});
        a.document().compose(Delta().insert(QStringLiteral("==a===")));
        EXPECT_FALSE(a.recognizeMarkdown(a.document(), {{0, 6}}, {6, 6}));
    }
    {
        // "# T" pasted at once is a heading of level 1.
        DescriptionMarkdownAdapter a(QString{});
        a.document().compose(Delta().insert(QStringLiteral("# T")));
        auto r = a.recognizeMarkdown(a.document(), {{0, 3}}, {3, 3});
        ASSERT_TRUE(r);
        a.document().compose(r->change);
        a.rememberRecognition(a.document(), *r);
        EXPECT_EQ(DescriptionMarkdownAdapter::semanticDelta(a.document().content()),
                  Delta().insert(QStringLiteral("T"))
                          .insert(QStringLiteral("\n"), attrs({{QStringLiteral("header"), qint64(1)}})));
        EXPECT_TRUE(r->token);
        EXPECT_EQ(a.toMarkdown(a.document()), QStringLiteral("# T"));
    }
    {
        // "* item" keeps its typed marker; "- [ ] task" becomes a check item.
        DescriptionMarkdownAdapter a(QString{});
        a.document().compose(Delta().insert(QStringLiteral("*   item\n- [ ] task")));
        auto r = a.recognizeMarkdown(a.document(), {{0, 19}}, {19, 19});
        ASSERT_TRUE(r);
        a.document().compose(r->change);
        a.rememberRecognition(a.document(), *r);
        EXPECT_EQ(a.document().plainText(), QStringLiteral("item\ntask\n"));
        a.document().compose(Delta().retain(9).insert(QStringLiteral("s")));
        EXPECT_EQ(a.toMarkdown(a.document()), QStringLiteral("*   item\n- [ ] tasks"));
    }
    {
        // An edit that rebuilds to what is there already gives nothing.
        DescriptionMarkdownAdapter a(QStringLiteral("plain words"));
        a.document().compose(Delta().retain(5).insert(QStringLiteral("x")));
        EXPECT_FALSE(a.recognizeMarkdown(a.document(), {{5, 6}}, {6, 6}));
    }
}

TEST(DescriptionMarkdownRecognition, TypedEscapesStayEscaped) {
    DescriptionMarkdownAdapter a(QString{});
    auto &doc = a.document();
    doc.compose(Delta().insert(QStringLiteral("\\*")));
    auto r = a.recognizeMarkdown(doc, {{0, 2}}, {2, 2});
    ASSERT_TRUE(r);
    doc.compose(r->change);
    a.rememberRecognition(doc, *r);
    EXPECT_EQ(doc.plainText(), QStringLiteral("*\n"));
    EXPECT_TRUE(r->token);
    EXPECT_EQ(r->escapedOffsets, std::set<qint64>{0});
    // "a*" typed after it later does not make italic.
    doc.compose(Delta().retain(1).insert(QStringLiteral("a*")));
    EXPECT_FALSE(a.recognizeMarkdown(doc, {{1, 3}}, {3, 3}));
    EXPECT_EQ(a.toMarkdown(doc), QStringLiteral("\\*a\\*"));
}

TEST(DescriptionMarkdownRecognition, ABackslashInALinkTargetIsNoEscape) {
    DescriptionMarkdownAdapter a(QString{});
    a.document().compose(Delta().insert(QStringLiteral("[a](t\\*)")));
    auto r = a.recognizeMarkdown(a.document(), {{0, 8}}, {8, 8});
    ASSERT_TRUE(r);
    a.document().compose(r->change);
    EXPECT_EQ(DescriptionMarkdownAdapter::semanticDelta(a.document().content()),
              Delta().insert(QStringLiteral("a"), attrs({{QStringLiteral("link"), QStringLiteral("t\\*")}}))
                      .insert(QStringLiteral("\n")));
}

} // namespace description_markdown_adapter_test
