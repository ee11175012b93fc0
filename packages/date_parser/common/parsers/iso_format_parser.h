// ISO 8601 dates with an optional time and offset: "2024-03-05", "2024-03-05T10:20+03:00".
#pragma once

#include "date_parser/chrono.h"

namespace date_parser {

class ISOFormatParser : public AbstractParserWithWordBoundaryChecking {
protected:
    const EcmaRegex &innerPattern(const ParsingContext &) override;
    Extracted innerExtract(const ParsingContext &, RegExpChronoMatch &match) override;
};

} // namespace date_parser
