#include "core/utils/dates/smart_input_match_helper.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace date_parser;

namespace {
ReferencePtr ref() {
    static ReferencePtr r = std::make_shared<ReferenceWithTimezone>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    return r;
}
ParsingResult result(qsizetype index, const QString &text, KnownValues known) {
    return ParsingResult(ref(), index, text, ParsingComponents(ref(), known));
}
} // namespace

TEST(SmartInput, WholeWordMatches) {
    const QString text = "call mom tomorrow";
    EXPECT_TRUE(isChronoMatchWholeWord(text, result(9, "tomorrow", {})));
    EXPECT_TRUE(isChronoMatchWholeWord(text, result(9, "TOMORROW", {})));
    EXPECT_FALSE(isChronoMatchWholeWord(text, result(9, "tomor", {})));           // a letter follows
    EXPECT_FALSE(isChronoMatchWholeWord("xtomorrow", result(1, "tomorrow", {}))); // a letter before
    EXPECT_FALSE(isChronoMatchWholeWord("ятомorrow", result(1, "томorrow", {})));
    EXPECT_TRUE(isChronoMatchWholeWord("tomorrow!", result(0, "tomorrow", {})));
    EXPECT_TRUE(isChronoMatchWholeWord("(5 мая)", result(1, "5 мая", {})));
    EXPECT_FALSE(isChronoMatchWholeWord(text, result(8, "tomorrow", {})));  // position disagrees
    EXPECT_FALSE(isChronoMatchWholeWord(text, result(12, "tomorrow", {}))); // runs past the end
    EXPECT_FALSE(isChronoMatchWholeWord(text, result(-1, "call", {})));
    EXPECT_FALSE(isChronoMatchWholeWord(text, result(0, "", {})));
    // A combining mark right after the match breaks the word.
    EXPECT_FALSE(isChronoMatchWholeWord(QString("today") + QChar(0x0301), result(0, "today", {})));
}

TEST(SmartInput, LastValidMatchAndParsers) {
    const QString text = "call mom tomorrow at 10";
    const std::vector<ParsingResult> results = {
            result(9, "tomorrow", {{Component::day, 6}, {Component::month, 3}, {Component::year, 2026}}),
            result(18, "at 10", {{Component::hour, 10}}),
    };
    auto chosen = findLastValidChronoMatch(text, results);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text, "at 10");
    chosen = findLastValidChronoMatch(text, results, {"at 10"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text, "tomorrow");
    // A result without a date or time never counts.
    EXPECT_FALSE(findLastValidChronoMatch(text, {result(9, "tomorrow", {})}));

    EXPECT_EQ(&smartInputParserForLanguage("RU"), &Chrono::en());
    EXPECT_EQ(&smartInputParserForLanguage("en"), &Chrono::en());
    ChronoInstance &ru = smartInputParserForLanguage("ru");
    EXPECT_EQ(&smartInputParserForLanguage("ru"), &ru);
    EXPECT_NE(&ru, &Chrono::en());

    // Through the real parser: the phrase found in the text is a whole word with a date.
    const QString spoken = "позвонить маме завтра";
    const auto found = findLastValidChronoMatch(
            spoken, ru.parse(spoken, ReferenceWithTimezone(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, "завтра");
    EXPECT_EQ(found->date(), QDate(2026, 3, 6));
}

TEST(SmartInput, ALongNameIsParsedOnlyAtItsEnd) {
    const ReferenceWithTimezone now(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    const QString filler = QStringLiteral("word ").repeated(20'000); // 100 000 units
    // The phrase at the end is found, its index counted in the whole text.
    const QString tail = filler + QStringLiteral("call mom tomorrow");
    const auto found = findLastValidChronoMatch(tail, parseSmartInputText(Chrono::en(), tail, now));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, "tomorrow");
    EXPECT_EQ(found->index, tail.size() - 8);
    // One at the start lies outside what is read.
    const QString head = QStringLiteral("tomorrow ") + filler;
    EXPECT_TRUE(parseSmartInputText(Chrono::en(), head, now).empty());
    EXPECT_FALSE(Chrono::en().parse(head, now).empty()) << "the whole text would have it";
    // The window starts at a word: "5 March" cut to "arch" at its edge is not read as anything,
    // and a phrase that starts right at the word is.
    const QString edge =
            QStringLiteral("x").repeated(10) + QStringLiteral(" 5 March") + QStringLiteral(" y").repeated(6);
    const auto cut = parseSmartInputText(Chrono::en(), edge, now, 15);
    EXPECT_TRUE(cut.empty());
    const auto whole = parseSmartInputText(Chrono::en(), edge, now, 20);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text, "5 March");
    EXPECT_EQ(whole[0].index, 11);
    // Short texts are read whole.
    EXPECT_EQ(parseSmartInputText(Chrono::en(), QStringLiteral("tomorrow"), now).size(), 1u);
}
