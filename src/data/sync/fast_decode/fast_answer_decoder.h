#pragma once

// The fast reader of the big sync answers. ProcessAll and session-change answers reach tens of
// megabytes; they are parsed with simdjson (bounded nesting depth) straight into the protocol's
// records, with the same rules and failure texts as the records' own JSON decoding.

#include "data/services/user_service/user_service.h"

#include <cstddef>

namespace vel {

// Receives the records of a ProcessAll answer's add lists one at a time, as they are decoded, so a
// large answer is never held as records all at once. A record is valid only during its call.
class ProcessAllRecordSink {
public:
    virtual ~ProcessAllRecordSink() = default;
    virtual void add(const ProjectResponse &r) = 0;
    virtual void add(const TaskResponse &r) = 0;
    virtual void add(const TagResponse &r) = 0;
    virtual void add(const MarkerResponse &r) = 0;
    virtual void add(const TaskMessageResponse &r) = 0;
    virtual void add(const TaskFileResponse &r) = 0;
    virtual void add(const UserResponse &r) = 0;
    virtual void add(const BoardResponse &r) = 0;
    virtual void add(const CardResponse &r) = 0;
    virtual void add(const CardFileResponse &r) = 0;
    virtual void add(const CardMessageResponse &r) = 0;
};

class FastAnswerDecoder final : public SyncAnswerDecoder {
public:
    // Answers nested deeper than this are refused (the protocol's records nest six levels).
    static constexpr std::size_t kMaxDepth = 64;

    ResponseProcessAll processAll(const QByteArray &body) const override;
    PutAllResponse putAll(const QByteArray &body) const override;
    GetSessionChangesResponse sessionChanges(const QByteArray &body) const override;

    // Decodes a ProcessAll answer with the same rules and failure texts as processAll, but hands
    // every record of the sections' add lists to the sink as it is decoded instead of keeping it:
    // those lists of the returned answer are empty. The body is let go (set empty) once parsed.
    // A failure thrown by the sink ends the decoding and reaches the caller unchanged.
    ResponseProcessAll processAllStreamed(QByteArray &body, ProcessAllRecordSink &sink) const;
};

} // namespace vel
