// The parsers of the English locale.
#pragma once

#include "date_parser/chrono.h"
#include "date_parser/common/parsers/abstract_time_expression_parser.h"

namespace date_parser::en {

// Declares a parser without state of its own: one method supplies the expression, the other turns
// a match into a result. The body ends with its own semicolon, so the uses below need none, and
// the macro is undefined at the end of the header to keep it from leaking into includers.
#define DATE_PARSER_WORD_PARSER(Name)                                                             \
    class Name : public AbstractParserWithWordBoundaryChecking {                                  \
    protected:                                                                                    \
        const EcmaRegex &innerPattern(const ParsingContext &context) override;                    \
        Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) override; \
    };

DATE_PARSER_WORD_PARSER(ENCasualDateParser)
DATE_PARSER_WORD_PARSER(ENCasualTimeParser)
DATE_PARSER_WORD_PARSER(ENCasualYearMonthDayParser)
DATE_PARSER_WORD_PARSER(ENHourAfterAtParser)
DATE_PARSER_WORD_PARSER(ENMonthNameLittleEndianParser)
DATE_PARSER_WORD_PARSER(ENMonthNameMiddleEndianParser)
DATE_PARSER_WORD_PARSER(ENMonthNameParser)
DATE_PARSER_WORD_PARSER(ENRelativeDateFormatParser)
DATE_PARSER_WORD_PARSER(ENSlashMonthFormatParser)
DATE_PARSER_WORD_PARSER(ENWeekdayParser)

class ENTimeUnitWithinFormatParser : public AbstractParserWithWordBoundaryChecking {
public:
    explicit ENTimeUnitWithinFormatParser(bool strictMode) : _strict(strictMode) {}

protected:
    // Returned by reference, so the expression must outlive the call; the implementations keep it
    // in a function-local static.
    const EcmaRegex &innerPattern(const ParsingContext &context) override;
    // The match is not const because an extractor may move its index, as
    // ENMonthNameLittleEndianParser does for a day above 31. An empty return value rejects the
    // match.
    Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) override;

private:
    // Set once at construction; the English configuration passes true.
    bool _strict;
};

// Written out rather than made by the macro, because the macro has no room for a constructor
// argument or a field.
class ENTimeUnitLaterFormatParser : public AbstractParserWithWordBoundaryChecking {
public:
    explicit ENTimeUnitLaterFormatParser(bool strictMode) : _strict(strictMode) {}

protected:
    const EcmaRegex &innerPattern(const ParsingContext &context) override;
    Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) override;

private:
    bool _strict;
};

class ENTimeUnitAgoFormatParser : public AbstractParserWithWordBoundaryChecking {
public:
    explicit ENTimeUnitAgoFormatParser(bool strictMode) : _strict(strictMode) {}

protected:
    const EcmaRegex &innerPattern(const ParsingContext &context) override;
    Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) override;

private:
    bool _strict;
};

class ENTimeUnitCasualRelativeFormatParser : public AbstractParserWithWordBoundaryChecking {
public:
    // Explicit, so that a bare bool does not convert into a parser, even though the argument may
    // be left out.
    explicit ENTimeUnitCasualRelativeFormatParser(bool allowAbbreviations = true)
        : _allowAbbreviations(allowAbbreviations) {}

protected:
    const EcmaRegex &innerPattern(const ParsingContext &context) override;
    Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) override;

private:
    bool _allowAbbreviations;
};

// Has a different base from the parsers above and takes over its constructors, which is why the
// configuration can pass true although no constructor is declared here. It supplies pieces of the
// expression as strings instead of one finished expression.
class ENTimeExpressionParser : public AbstractTimeExpressionParser {
public:
    using AbstractTimeExpressionParser::AbstractTimeExpressionParser;

protected:
    QString primaryPrefix() const override;
    QString primarySuffix() const override;
    QString followingPhase() const override;
    // The match is const here, so unlike innerExtract this method cannot move its index; it can
    // only return components or nothing.
    std::optional<ParsingComponents> extractPrimaryTimeComponents(const ParsingContext &context,
                                                                  const RegExpChronoMatch &match) override;
};

#undef DATE_PARSER_WORD_PARSER

} // namespace date_parser::en
