// Numeric dates: "25/12/2024", "12/25", "05.03.2024"; day first when built little-endian.
#pragma once

#include "date_parser/chrono.h"

namespace date_parser {

class SlashDateFormatParser : public Parser {
public:
    explicit SlashDateFormatParser(bool littleEndian);
    const EcmaRegex &pattern(const ParsingContext &) override;
    Extracted extract(const ParsingContext &context, RegExpChronoMatch &match) override;

private:
    int _groupNumberMonth;
    int _groupNumberDay;
};

} // namespace date_parser
