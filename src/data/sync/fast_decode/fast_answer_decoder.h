#pragma once

// The fast reader of the big sync answers. ProcessAll, PutAll and session-change answers reach
// tens of megabytes; they are parsed with simdjson (bounded nesting depth) straight into the
// protocol's records, with the same rules and failure texts as the records' own JSON decoding.

#include "data/services/user_service/user_service.h"

#include <cstddef>
#include <memory>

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
    // As putAll, read record by record (PutAllStreamDecoder); the body is let go of once the
    // answer has read, and left whole for the failure's report otherwise.
    PutAllResponse putAllTaking(QByteArray &body) const override;
    // A PutAllStreamDecoder: the answer and failures of putAllTaking.
    std::unique_ptr<PutAllAnswerReader> putAllReader() const override;
    GetSessionChangesResponse sessionChanges(const QByteArray &body) const override;

    // Decodes a ProcessAll answer with the same rules and failure texts as processAll, but hands
    // every record of the sections' add lists to the sink as it is decoded instead of keeping it:
    // those lists of the returned answer are empty. The body is let go (set empty) once parsed.
    // A failure thrown by the sink ends the decoding and reaches the caller unchanged.
    ResponseProcessAll processAllStreamed(QByteArray &body, ProcessAllRecordSink &sink) const;
};

// A ProcessAll answer decoded as its text arrives, piece by piece, with the rules and failure
// texts of FastAnswerDecoder::processAllStreamed. Each record of a section's add list is cut out
// of the text as soon as it is whole, decoded on its own and handed to the sink; the rest of the
// answer (its lists of removals, its photo sections: small) is kept and decoded at the end. So an
// answer of hundreds of megabytes is never held, as text or as a parsed document.
// A text that is no JSON may fail in feed() already, or in finish(); records handed over before a
// failure are the caller's to take back (the first download writes them in one transaction).
class ProcessAllStreamDecoder {
public:
    explicit ProcessAllStreamDecoder(ProcessAllRecordSink &sink);
    ~ProcessAllStreamDecoder();
    ProcessAllStreamDecoder(const ProcessAllStreamDecoder &) = delete;
    ProcessAllStreamDecoder &operator=(const ProcessAllStreamDecoder &) = delete;

    void feed(const char *data, std::size_t size);
    // The answer without the records handed over (its add lists are empty), with the records left
    // out of the whole answer in `skipped`.
    ResponseProcessAll finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// A PutAll answer decoded as its text is read, piece by piece: each record of a part's
// "list_change_objects" is cut out of the text as soon as it is whole and decoded on its own, the
// rest of the answer (its removals and refusals: small) is kept and decoded at the end with the
// records put in their places. The answer, the records it leaves out and its failures are those
// of FastAnswerDecoder::putAll, but the answer never exists as one parsed document beside its text
// and its records. A text that is no JSON may fail in feed() already, or in finish().
class PutAllStreamDecoder {
public:
    PutAllStreamDecoder();
    ~PutAllStreamDecoder();
    PutAllStreamDecoder(const PutAllStreamDecoder &) = delete;
    PutAllStreamDecoder &operator=(const PutAllStreamDecoder &) = delete;

    void feed(const char *data, std::size_t size);
    PutAllResponse finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace vel
