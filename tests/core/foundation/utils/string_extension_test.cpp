/*
 * Checks the text helpers against exact results: cleaning, shortening and capitalizing text,
 * splitting stored address lists and pulling out a phone number, then a few questions about screen
 * and platform. The checks share no state. The two platform questions are asynchronous, so their
 * answers are waited for before they are judged.
 */
#include "core/extensions/string_extension.h"
#include "core/utils/constants/platform_answers.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(StringExtension, CleanedTextTruncateCapitalize) {
    // The three breaks become one and the next line loses its indent, but the blank before the
    // first break stays.
    EXPECT_EQ(cleanedText("  Buy   milk \n\n\n  and bread  "), "Buy milk \nand bread");
    EXPECT_EQ(cleanedText("a\n \u00A0\n\nb"), "a\nb");
    EXPECT_EQ(cleanedText("line\n\t\tindented"), "line\nindented");
    EXPECT_EQ(cleanedText("\u00A0 x \u00A0"), "x");
    // One-line texts: a single blank or tab stays, a run of blanks becomes one.
    EXPECT_EQ(cleanedText(" Buy milk "), "Buy milk");
    EXPECT_EQ(cleanedText("tab\tinside"), "tab\tinside");
    EXPECT_EQ(cleanedText("two  blanks \t tab"), "two blanks tab");
    EXPECT_EQ(cleanedText("a\r\n\r\nb"), "a\r\nb");
    EXPECT_EQ(truncateText("abcd", 3), "abc\u2026");
    EXPECT_EQ(truncateText("abc", 3), "abc");
    // Three visible signs, each made of several code points. The limit counts signs, so 2 cuts
    // after the thumb with its skin tone and splits neither.
    const QString family = QString::fromUtf8("👨‍👩‍👧👍🏽🇷🇺");
    EXPECT_EQ(truncateText(family, 2), QString::fromUtf8("👨‍👩‍👧👍🏽…"));
    EXPECT_EQ(truncateText(family, 3), family);
    EXPECT_EQ(truncateText("abc", 0), "\u2026");
    EXPECT_EQ(capitalize("ёлка"), "Ёлка");
    EXPECT_EQ(capitalize(""), "");
}

TEST(StringExtension, StoredValuesAndScreens) {
    // Two dots in a row separate addresses, while the single dot inside x.com does not.
    EXPECT_EQ(splitEmails("a@x.com..b@y.com"), QStringList({"a@x.com", "b@y.com"}));
    EXPECT_EQ(splitEmails("..a@x.com.."), QStringList({"a@x.com"}));
    EXPECT_EQ(splitEmails(" a@x.com"), QStringList({" a@x.com"}));
    EXPECT_TRUE(splitEmails("").isEmpty());
    EXPECT_EQ(extractPhoneNumber(QString("+7 900 123-45-67 (\"TimeZone:3\")")), "+7 900 123-45-67");
    EXPECT_EQ(extractPhoneNumber(QString("  +1 555 0100  ")), "+1 555 0100");
    EXPECT_EQ(extractPhoneNumber(std::nullopt), "");
    EXPECT_EQ(extractPhoneNumber(QString("   ")), "");
    EXPECT_FALSE(isSmallPhone({400, 800}));
    EXPECT_TRUE(isSmallPhone({360, 800}));
    EXPECT_FALSE(isSmallPhone({359, 800}));
    EXPECT_TRUE(isTablet({768, 800}));
    EXPECT_FALSE(isTablet({700, 800}));
    EXPECT_FALSE(test::waitFor(DeviceDetectHelper::isHuaweiWithoutGms()));
    EXPECT_FALSE(test::waitFor(getPlatformPushToken(false)));
    EXPECT_FALSE(pageSwipeScrollable(true));
}
