#include "date_parser/common/refiners/refiners.h"

#include <algorithm>

namespace date_parser {

std::vector<ParsingResult> MergingRefiner::refine(const ParsingContext &context, std::vector<ParsingResult> results) {
    if (results.size() < 2) return results;
    // Merged in place: results[0 .. kept) are done, `current` is the one still growing.
    size_t kept = 0;
    ParsingResult current = std::move(results[0]);
    for (size_t i = 1; i < results.size(); ++i) {
        ParsingResult &next = results[i];
        const qsizetype a = current.index + current.text.size();
        const qsizetype b = next.index;
        const qsizetype from = std::min(a, b), to = std::max(a, b);
        const QString between = context.text().mid(from, to - from);
        if (shouldMergeResults(between, current, next, context)) {
            current = mergeResults(between, std::move(current), std::move(next), context);
        } else {
            results[kept++] = std::move(current);
            current = std::move(next);
        }
    }
    results[kept++] = std::move(current);
    results.erase(results.begin() + qsizetype(kept), results.end());
    return results;
}

} // namespace date_parser
