// The refiners of the Russian locale.
#pragma once

#include "date_parser/common/refiners/refiners.h"

namespace date_parser::ru {

class RUMergeDateTimeRefiner : public AbstractMergeDateTimeRefiner {
protected:
    const EcmaRegex &patternBetween() override;
};

// "2025 15 января": a year standing before a date with a month joins it.
class RUMergeLeadingYearRefiner : public Refiner {
public:
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;
};

} // namespace date_parser::ru
