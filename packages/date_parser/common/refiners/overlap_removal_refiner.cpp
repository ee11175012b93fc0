#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

std::vector<ParsingResult> OverlapRemovalRefiner::refine(const ParsingContext &, std::vector<ParsingResult> results) {
    if (results.size() < 2) return results;
    size_t kept = 0; // results[0 .. kept) are final
    ParsingResult prev = std::move(results[0]);
    for (size_t i = 1; i < results.size(); ++i) {
        ParsingResult &next = results[i];
        if (next.index >= prev.index + prev.text.size()) {
            results[kept++] = std::move(prev);
            prev = std::move(next);
            continue;
        }
        // Overlapping: the longer phrase wins, the earlier one on equal length.
        if (next.text.size() > prev.text.size()) prev = std::move(next);
    }
    results[kept++] = std::move(prev);
    results.erase(results.begin() + qsizetype(kept), results.end());
    return results;
}

} // namespace date_parser
