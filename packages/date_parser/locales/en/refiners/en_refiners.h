// The refiners of the English locale (the range and relative-date ones serve the Russian instance too).
#pragma once

#include "date_parser/common/refiners/refiners.h"

namespace date_parser::en {

class ENMergeDateTimeRefiner : public AbstractMergeDateTimeRefiner {
protected:
    const EcmaRegex &patternBetween() override;
};

class ENMergeDateRangeRefiner : public AbstractMergeDateRangeRefiner {
protected:
    const EcmaRegex &patternBetween() override;
};

// "3 days before 15 March": an amount of time joined to the date it is counted from.
class ENMergeRelativeDateRefiner : public MergingRefiner {
protected:
    bool shouldMergeResults(const QString &, const ParsingResult &, const ParsingResult &,
                            const ParsingContext &) override;
    ParsingResult mergeResults(const QString &, ParsingResult, ParsingResult, const ParsingContext &) override;
};

} // namespace date_parser::en
