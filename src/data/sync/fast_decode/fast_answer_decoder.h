#pragma once

// The fast reader of the big sync answers. ProcessAll and session-change answers reach tens of
// megabytes; they are parsed with simdjson (bounded nesting depth) straight into the protocol's
// records, with the same rules and failure texts as the records' own JSON decoding.

#include "data/services/user_service/user_service.h"

#include <cstddef>

namespace vel {

class FastAnswerDecoder final : public SyncAnswerDecoder {
public:
    // Answers nested deeper than this are refused (the protocol's records nest six levels).
    static constexpr std::size_t kMaxDepth = 64;

    ResponseProcessAll processAll(const QByteArray &body) const override;
    PutAllResponse putAll(const QByteArray &body) const override;
    GetSessionChangesResponse sessionChanges(const QByteArray &body) const override;
};

} // namespace vel
