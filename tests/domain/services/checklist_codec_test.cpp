#include "domain/services/checklist/checklist_codec.h"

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
        {"1\n   \n\n0\nB", {{"B", false}}},            // blank text skipped, its lines consumed
        {"1\nA\n0\nB", {{"A", true}}},                   // no empty separator: the second entry is lost
        {"1\nA\n\n1", {{"A", true}}},                    // trailing mark without text
        {"1\nA\n\\n\n\n0\nB", {{"A", true}, {"B", false}}}, // literal "\n" lines are removed first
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
    ASSERT_EQ(back.size(), 2); // the blank one is written but not read back
    EXPECT_EQ(back[0].text, "first");
    EXPECT_EQ(back[1].text, "last");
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

TEST(ChecklistItem, EditableTextPrefersLinkSource) {
    ChecklistItem i{"x", "Title", false, true, QStringLiteral("https://a.b"), QStringLiteral("see https://a.b")};
    EXPECT_EQ(i.editableText(), "see https://a.b");
    i.linkSource.reset();
    EXPECT_EQ(i.editableText(), "https://a.b");
    ChecklistItem plain{"y", "Plain"};
    EXPECT_FALSE(plain.hasLink());
    EXPECT_EQ(plain.copyWith(std::nullopt, true).isChecked, true);
}
