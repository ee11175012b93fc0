// The parsers of the Russian locale.
#pragma once

#include "date_parser/chrono.h"
#include "date_parser/common/parsers/abstract_time_expression_parser.h"

namespace date_parser::ru {

// Declares a parser class made of two overrides: innerPattern says what to look for, and
// innerExtract turns a match into components or returns an empty result to reject it.
#define DATE_PARSER_WORD_PARSER(Name)                                                             \
    class Name : public AbstractParserWithWordBoundaryChecking {                                  \
    protected:                                                                                    \
        const EcmaRegex &innerPattern(const ParsingContext &context) override;                    \
        Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) override; \
    };

// A name listed here needs both functions defined in a source file, or the program won't link.
DATE_PARSER_WORD_PARSER(RUCasualDateParser)
DATE_PARSER_WORD_PARSER(RUCasualTimeParser)
DATE_PARSER_WORD_PARSER(RUDateWithMonthNameParser)
DATE_PARSER_WORD_PARSER(RUHourAfterVParser)
DATE_PARSER_WORD_PARSER(RUHourWithClockWordParser)
DATE_PARSER_WORD_PARSER(RURelativeDateFormatParser)
DATE_PARSER_WORD_PARSER(RUTimeUnitAgoFormatParser)
DATE_PARSER_WORD_PARSER(RUTimeUnitLaterFormatParser)
DATE_PARSER_WORD_PARSER(RUWeekdayParser)

#undef DATE_PARSER_WORD_PARSER

class RUTimeExpressionParser : public AbstractTimeExpressionParser {
public:
    using AbstractTimeExpressionParser::AbstractTimeExpressionParser;

protected:
    // Pattern fragment for the words allowed before the first time.
    QString primaryPrefix() const override;
    // Pattern fragment for what may follow that time, including the lookaheads that end the match.
    QString primarySuffix() const override;
    // Pattern fragment for the connector between the two times of a range, such as "до".
    QString followingPhase() const override;
    // Delegates to the base class and tags a successful result; an empty one is passed on.
    std::optional<ParsingComponents> extractPrimaryTimeComponents(const ParsingContext &context,
                                                                  const RegExpChronoMatch &match) override;
};

} // namespace date_parser::ru
