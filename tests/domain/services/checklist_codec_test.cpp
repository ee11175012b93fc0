#include "domain/services/checklist/checklist_codec.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using vel::ChecklistCodec;
using vel::ChecklistItem;

TEST(ChecklistCodec, DecodesEntriesWithIdsFromLinePositions) {
    const auto items = ChecklistCodec::decode(QStringLiteral("1\r\nfirst\r\n\r\n0\r\nsecond"), QStringLiteral("U"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, "U-0");
    EXPECT_EQ(items[0].text, "first");
    EXPECT_TRUE(items[0].isChecked);
    EXPECT_EQ(items[1].id, "U-3");
    EXPECT_FALSE(items[1].isChecked);
}

TEST(ChecklistCodec, MarkLinesAndMalformedLayouts) {
    struct Case {
        QString text;
        std::vector<std::pair<QString, bool>> expected;
    };
    const std::vector<Case> cases{
            {"1\nA\n\n 1 \nB\n\n01\nC", {{"A", true}, {"B", true}, {"C", true}}},
            {"true\nA\n\nx\nB", {{"A", false}, {"B", false}}},
            {"1\n   \n\n0\nB", {{"   ", true}, {"B", false}}},      // a blank text is an item as encode wrote it
            {"1\nA\n0\nB", {{"A", true}}},                          // no empty separator: the second entry is lost
            {"1\nA\n\n1", {{"A", true}}},                           // trailing mark without text
            {"1\nA\n\\n\n\n0\nB", {{"A", true}, {"B", false}}},     // literal "\n" lines between entries are dropped
            {"\\n\n1\n\\n\n\n0\nB", {{"\\n", true}, {"B", false}}}, // ...but a text "\n" is an item's text
    };
    for (const auto &c : cases) {
        const auto items = ChecklistCodec::decode(c.text, QStringLiteral("o"));
        std::vector<std::pair<QString, bool>> got;
        for (const auto &i : items) got.emplace_back(i.text, i.isChecked);
        EXPECT_EQ(got, c.expected) << c.text.toStdString();
    }
}

TEST(ChecklistCodec, EncodesAndRoundTrips) {
    QList<ChecklistItem> items{{"a", "first", true}, {"b", "", false}, {"c", "  ", false}, {"d", "last", false}};
    const QString text = ChecklistCodec::encode(items);
    EXPECT_EQ(text, "1\r\nfirst\r\n\r\n0\r\n  \r\n\r\n0\r\nlast");
    EXPECT_EQ(ChecklistCodec::encode({}), "");
    const auto back = ChecklistCodec::decode(text, QStringLiteral("o"));
    ASSERT_EQ(back.size(), 3); // the empty one is not written; the blank one comes back
    EXPECT_EQ(back[0].text, "first");
    EXPECT_EQ(back[1].text, "  ");
    EXPECT_EQ(back[2].text, "last");
}

TEST(ChecklistCodec, ItemWithLineBreakDoesNotSwallowLaterItems) {
    QList<ChecklistItem> items{{"a", "two\r\nlines", false}, {"b", "next", true}, {"c", "third", false}};
    const auto back = ChecklistCodec::decode(ChecklistCodec::encode(items), QStringLiteral("o"));
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].text, "two lines");
    EXPECT_EQ(back[1].text, "next");
    EXPECT_TRUE(back[1].isChecked);
    EXPECT_EQ(back[2].text, "third");
}

TEST(ChecklistCodec, ItemsThatAreOnlyALineBreakKeepTheirPlaceAndTheItemsAfterThem) {
    // A bare line feed once ended the list there: it was written as an empty text line plus a
    // line that took the next item's mark out of its frame.
    for (const QString &odd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                               QStringLiteral("\n\n\n"), QStringLiteral("\u2028"), QStringLiteral("\\n")}) {
        const QList<ChecklistItem> items{{"a", "first", true}, {"b", odd, false}, {"c", "after", true}};
        const auto back = ChecklistCodec::decode(ChecklistCodec::encode(items), QStringLiteral("o"));
        ASSERT_EQ(back.size(), 3) << odd.toStdString();
        EXPECT_EQ(back[1].text.trimmed().isEmpty(), odd.trimmed().isEmpty()) << odd.toStdString();
        EXPECT_EQ(back[2].text, "after") << odd.toStdString();
        EXPECT_TRUE(back[2].isChecked) << odd.toStdString();
    }
}

TEST(ChecklistCodec, AnyListOfItemsSurvivesARoundTrip) {
    // Random texts over the characters that break lines or look like the format's own marks: every
    // non-empty item comes back in its place with its mark, its text with line breaks as blanks.
    const QString alphabet = QStringLiteral("a 10\\n\r\n\u2028\u2029\t");
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    for (int round = 0; round < 500; ++round) {
        QList<ChecklistItem> items;
        const int count = int(next() % 6);
        for (int k = 0; k < count; ++k) {
            QString text;
            const int length = 1 + int(next() % 5);
            for (int c = 0; c < length; ++c) text += alphabet[int(next() % alphabet.size())];
            items.push_back({QString::number(k), text, next() % 2 == 0});
        }
        const QString encoded = ChecklistCodec::encode(items);
        const auto back = ChecklistCodec::decode(encoded, QStringLiteral("o"));
        ASSERT_EQ(back.size(), items.size()) << encoded.toStdString();
        for (int k = 0; k < items.size(); ++k) {
            EXPECT_EQ(back[k].text, QString(items[k].text).replace(breaks, QStringLiteral(" ")))
                    << encoded.toStdString();
            EXPECT_EQ(back[k].isChecked, items[k].isChecked) << encoded.toStdString();
        }
        EXPECT_EQ(ChecklistCodec::encode(back), encoded);
    }
}

TEST(ChecklistItem, EditableTextPrefersLinkSource) {
    ChecklistItem i{"x", "Title", false, true, QStringLiteral("https://a.b"), QStringLiteral("see https://a.b")};
    EXPECT_EQ(i.editableText(), "see https://a.b");
    i.linkSource.reset();
    EXPECT_EQ(i.editableText(), "https://a.b");
    ChecklistItem plain{"y", "Plain"};
    EXPECT_FALSE(plain.hasLink());
    EXPECT_EQ(plain.copyWith(std::nullopt, true).isChecked, true);
}

TEST(ChecklistCodec, ALoneSurrogateInOneItemKeepsEveryItem) {
    // An emoji cut in half by a truncation leaves one half of its surrogate pair.
    const QString cut = QStringLiteral("smile ") + QChar(0xD83D);
    const QString stored = QStringLiteral("1\r\nfirst\r\n\r\n0\r\n") + cut + QStringLiteral("\r\n\r\n1\r\nlast");
    const auto items = ChecklistCodec::decode(stored, QStringLiteral("o"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].text, "first");
    EXPECT_EQ(items[1].text, cut);
    EXPECT_FALSE(items[1].isChecked);
    EXPECT_EQ(items[2].text, "last");
    EXPECT_TRUE(items[2].isChecked);

    // Written back, a line break beside the lone half still becomes a blank.
    const QList<ChecklistItem> written{{"a", QChar(0xDE00) + QStringLiteral("\r\ntail"), true}, {"b", "next", false}};
    EXPECT_EQ(ChecklistCodec::encode(written),
              QStringLiteral("1\r\n") + QChar(0xDE00) + QStringLiteral(" tail\r\n\r\n0\r\nnext"));
    EXPECT_EQ(ChecklistCodec::decode(ChecklistCodec::encode(written), QStringLiteral("o")).size(), 2);
}
