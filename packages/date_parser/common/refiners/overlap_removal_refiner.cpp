#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

std::vector<ParsingResult> OverlapRemovalRefiner::refine(const ParsingContext &, std::vector<ParsingResult> results) {
    if (results.size() < 2) return results;
    std::vector<ParsingResult> out;
    ParsingResult prev = std::move(results[0]);
    for (size_t i = 1; i < results.size(); ++i) {
        ParsingResult &next = results[i];
        if (next.index >= prev.index + prev.text.size()) {
            out.push_back(std::move(prev));
            prev = std::move(next);
            continue;
        }
        // Overlapping: the longer phrase wins, the earlier one on equal length.
        if (next.text.size() > prev.text.size()) prev = std::move(next);
    }
    out.push_back(std::move(prev));
    return out;
}

}  // namespace date_parser
