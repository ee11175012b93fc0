/*
 * Checks which parts of a text become links, how they are shown and what they open. linked()
 * builds the spans and the hit map, flattens the span tree into pieces in reading order and keeps
 * the source offsets beside them. It also checks that there is one offset for each shown
 * character, so the tests that go through it verify this mapping as well. Normalising an address
 * can change its length, which is why shown text and source are compared separately.
 */
#include "core/services/markdown/markdown_text_service.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

using namespace vel;
using MTS = MarkdownTextService;

namespace {

struct Piece {
    QString text;
    std::optional<MarkdownLink> link;
};

// Walks the tree depth first and takes a span's own text before its children, so the pieces joined
// together give the text as shown. Spans without text add just their children, and a child does
// not inherit the link of its parent.
QList<Piece> pieces(const QList<MarkdownSpan> &spans) {
    QList<Piece> out;
    for (const auto &s : spans) {
        if (!s.text.isEmpty()) out.push_back({s.text, s.link});
        out.append(pieces(s.children));
    }
    return out;
}

struct Linked {
    QList<Piece> pieces;
    QList<int> offsets;
    // The pointer leads into this object's own list. It may be used within one expression on a
    // temporary, as in linked(x).linkPiece()->text, but must not be kept beyond it.
    const Piece *linkPiece() const {
        for (const auto &p : pieces) {
            if (p.link) return &p;
        }
        return nullptr;
    }
    QList<QString> linkTexts() const {
        QList<QString> out;
        for (const auto &p : pieces) {
            if (p.link) out.push_back(p.text);
        }
        return out;
    }
};

Linked linked(const QString &text, bool isMsg = false) {
    MarkdownBuildOptions o;
    o.isMsg = isMsg;
    const auto result = MTS::buildWithHitMap(text, MarkdownTheme{}, o);
    Linked l{pieces(result.spans), result.hitMap.sourceOffsets()};
    QString shown;
    for (const auto &p : l.pieces) shown += p.text;
    // Sizes count UTF-16 units on both sides. A gap here would make a tap on the shown text land
    // at the wrong place in the source.
    EXPECT_EQ(shown.size(), l.offsets.size()) << text.toStdString();
    return l;
}

} // namespace

TEST(MarkdownLinks, PhonesAreDetectedAndDialled) {
    struct Case {
        const char *text;
        const char *linked;
        const char *dialled;
    };
    // Shows how the dialled number is formed: a leading 8 in eleven digits becomes +7, "00"
    // becomes "+", and ten digits get +7 in front. Eleven digits starting with 7 just get the
    // plus, while the thirteen digits of the last row get +7 as well.
    const Case cases[] = {
            {"Call +7 (916) 123-45-67.", "+7 (916) 123-45-67", "+79161234567"},
            {"89161234567", "89161234567", "+79161234567"},
            {"0044 20 7946 0958", "0044 20 7946 0958", "+442079460958"},
            {"9161234567", "9161234567", "+79161234567"},
            {"+7 916 123 45 67", "+7 916 123 45 67", "+79161234567"},
            {"79161234567", "79161234567", "+79161234567"},
            {"4420794609581", "4420794609581", "+74420794609581"},
    };
    for (const auto &c : cases) {
        const auto l = linked(c.text);
        const Piece *p = l.linkPiece();
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->text, QLatin1String(c.linked)) << c.text;
        EXPECT_EQ(p->link->action, MarkdownLinkAction::dialPhone);
        EXPECT_EQ(p->link->target, QLatin1String(c.dialled)) << c.text;
        // Copying gives the number as written in the text, not the dialled form.
        EXPECT_EQ(p->link->copyText, QLatin1String(c.linked));
    }
    // The digits-only hit wins over the formatted one at the same start.
    EXPECT_EQ(linked("89161234567").linkPiece()->link->kind, MarkdownLinkKind::phoneDigitsOnly);
    // Nine digits are found by the formatted pattern but shown as text.
    EXPECT_FALSE(linked("123456789").linkPiece());
    EXPECT_FALSE(linked("8 (916) 123-45-67").linkPiece());
    // Input this short just gets a plus; no country digit is added.
    EXPECT_EQ(MTS::normalizePhone("12345"), "+12345");
    EXPECT_EQ(MTS::normalizePhone("7"), "+7");
}

TEST(MarkdownLinks, WebAddressesAndTrailingPunctuation) {
    auto l = linked("see http://a.ru/x. and https://b.ru, (http://c.ru) ok");
    EXPECT_EQ(l.linkTexts(), (QList<QString>{"http://a.ru/x", "https://b.ru", "http://c.ru"}));
    // The pieces are "see ", the first address and then the full stop, hence index 2.
    EXPECT_EQ(l.pieces[2].text, "."); // the full stop follows as text
    EXPECT_FALSE(l.pieces[2].link);

    // Normalised form: lower-case scheme and host, percent-encoded path; offsets clamp.
    const QString source = QString::fromUtf8("HTTPS://Example.COM/\u043F");
    // The shown address is longer than its source: 26 characters against 21, because one letter
    // becomes "%D0%BF". Offsets match up to the slash at 19, and those past the end stay at 20,
    // the last source position.
    l = linked(source);
    const Piece *p = l.linkPiece();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, "https://example.com/%D0%BF");
    EXPECT_EQ(p->link->target, p->text);
    EXPECT_EQ(l.offsets.size(), p->text.size());
    EXPECT_EQ(l.offsets[19], 19);
    EXPECT_EQ(l.offsets.last(), source.size() - 1);
    // 443 is the default port of https and disappears from the normalised address.
    EXPECT_EQ(linked("https://a.ru:443/x").linkPiece()->text, "https://a.ru/x");
}

TEST(MarkdownLinks, AnAddressThatCannotBeDecodedIsText) {
    const auto l = linked("bad http://a.ru/%E0%A4 link");
    EXPECT_FALSE(l.linkPiece());
    // The address remains a piece of its own between "bad " and " link", only without a link, and
    // all 27 characters keep their offsets.
    EXPECT_EQ(l.pieces.size(), 3);
    EXPECT_EQ(l.offsets.size(), 27);
}

TEST(MarkdownLinks, EmailsAndInternalLinks) {
    auto l = linked("write a.b@mail.ru, please");
    ASSERT_TRUE(l.linkPiece());
    EXPECT_EQ(l.linkPiece()->text, "a.b@mail.ru");
    // The target gets "mailto:" in front, while the shown text stays as written.
    EXPECT_EQ(l.linkPiece()->link->target, "mailto:a.b@mail.ru");
    EXPECT_EQ(l.linkPiece()->link->action, MarkdownLinkAction::openExternal);

    // A digit run directly followed by "@" is an e-mail address, not a phone.
    l = linked("9161234567@mail.ru");
    EXPECT_EQ(l.linkTexts(), (QList<QString>{"9161234567@mail.ru"}));
    EXPECT_EQ(l.linkPiece()->link->kind, MarkdownLinkKind::email);

    const QString task = "vel://planning?{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}";
    l = linked("open " + task + ".");
    EXPECT_EQ(l.linkTexts(), (QList<QString>{task}));
    EXPECT_EQ(l.pieces.last().text, ".");
    EXPECT_EQ(l.linkPiece()->link->kind, MarkdownLinkKind::vel);
    const QString project = "vel://project?%7B0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D%7D";
    // Percent-encoded braces are recognised too.
    EXPECT_EQ(linked(project).linkPiece()->link->kind, MarkdownLinkKind::project);
}

TEST(MarkdownLinks, MessagesDoNotCopyOnLongPress) {
    EXPECT_TRUE(linked("http://a.ru").linkPiece()->link->copyOnLongPress);
    EXPECT_FALSE(linked("http://a.ru", true).linkPiece()->link->copyOnLongPress);
}

TEST(MarkdownLinks, AHitInsideTrailingPunctuationIsNotShownTwice) {
    const QString text = "http://x.com/.)9161234567";
    const auto l = linked(text);
    QString shown;
    for (const auto &p : l.pieces) shown += p.text;
    EXPECT_EQ(shown, text);
    // The offsets must be 0, 1, 2 and so on to the end; a repeated or skipped character would
    // break the sequence even if the shown text looked right.
    EXPECT_EQ(l.offsets, [&] {
        QList<int> o;
        for (int i = 0; i < text.size(); ++i) o.push_back(i);
        return o;
    }());
}

TEST(MarkdownLinks, NormalisedAddresses) {
    struct Case {
        const char *in;
        const char *out;
    };
    // Default ports are dropped but 8080 stays, and an address without a scheme gets https. The
    // mail address keeps its upper-case letters, unlike the host of a web address.
    const Case cases[] = {
            {"", ""},
            {"  http://A.b  ", "http://a.b"},
            {"HTTPS://Example.COM:443/x", "https://example.com/x"},
            {"http://a.b:80/", "http://a.b/"},
            {"http://a.b:8080/", "http://a.b:8080/"},
            {"example.com/a b", "https://example.com/a%20b"},
            {"mailto:A@B.cc", "mailto:A@B.cc"},
            {"https://a.b/\u043F?q=\u0439#f", "https://a.b/%D0%BF?q=%D0%B9#f"},
    };
    for (const auto &c : cases) EXPECT_EQ(MTS::normalizeUri(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(MarkdownLinks, LongDigitRunsStayPlain) {
    // Neither 3000 digits with a letter attached nor 20 digits standing alone may turn into a
    // phone link.
    const QString text = QString(3000, u'7') + QStringLiteral("x ") + QString(20, u'1');
    const auto l = linked(text);
    EXPECT_TRUE(l.linkTexts().isEmpty());
}

TEST(MarkdownLinks, MarkupLinksToTasksKeepTheirBraces) {
    const QString task = "vel://planning?{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}";
    const auto l = linked("[the task](" + task + ")");
    ASSERT_TRUE(l.linkPiece());
    EXPECT_EQ(l.linkPiece()->text, "the task");
    // The braces must reach the target as written and not as %7B and %7D, because the planning
    // pattern looks for literal ones.
    EXPECT_EQ(l.linkPiece()->link->target, task);
    EXPECT_EQ(l.linkPiece()->link->action, MarkdownLinkAction::handleLinkTap);
    // "vel:" without "//" is refused.
    EXPECT_FALSE(linked("[x](vel:planning)").linkPiece());
}
