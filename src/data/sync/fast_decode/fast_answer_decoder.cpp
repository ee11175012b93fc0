#include "data/sync/fast_decode/fast_answer_decoder.h"

#include "core/async/release.h"
#include "core/async/worker_thread.h"

#include <simdjson.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <cmath>
#include <string>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vel {

namespace {

namespace dom = simdjson::dom;
namespace wire = proto::wire;

// A JSON value of the same kind as the element, for the shared failure texts.
Json kindOf(dom::element e) {
    switch (e.type()) {
    case dom::element_type::ARRAY: return Json::array();
    case dom::element_type::OBJECT: return Json::object();
    case dom::element_type::INT64:
    case dom::element_type::UINT64: return Json(1);
    case dom::element_type::DOUBLE: return Json(1.5);
    case dom::element_type::STRING: return Json("");
    case dom::element_type::BOOL: return Json(true);
    case dom::element_type::NULL_VALUE: return Json(nullptr);
    }
    return Json();
}

inline QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The keys of one object in order, for lookups that follow the declared order in one pass.
// Records of the protocol have fewer than kInline fields, so their keys stay on the stack: one
// heap allocation per decoded object was a tenth of a large answer's decoding time.
struct Fields {
    struct Entry {
        std::string_view key;
        dom::element value;
    };
    static_assert(std::is_trivially_destructible_v<Entry> && std::is_trivially_copyable_v<Entry>);
    static constexpr std::size_t kInline = 96;
    // Left uninitialised: entries are written before they are read, and are trivially destroyed.
    alignas(Entry) std::byte inlineStorage[kInline * sizeof(Entry)];
    std::vector<Entry> heapEntries;
    Entry *entries = nullptr;
    std::size_t n = 0;
    std::size_t cursor = 0;

    explicit Fields(dom::object obj) {
        if (obj.size() <= kInline) {
            entries = reinterpret_cast<Entry *>(inlineStorage);
            for (auto field : obj) new (&entries[n++]) Entry{field.key, field.value};
        } else {
            for (auto field : obj) heapEntries.push_back({field.key, field.value});
            entries = heapEntries.data();
            n = heapEntries.size();
        }
    }
    Fields(const Fields &) = delete;
    Fields &operator=(const Fields &) = delete;
    const dom::element *find(std::string_view key) {
        if (cursor < n && entries[cursor].key == key) return &entries[cursor++].value;
        for (std::size_t i = 0; i < n; ++i)
            if (entries[i].key == key) {
                cursor = i + 1;
                return &entries[i].value;
            }
        return nullptr;
    }
};

template <class W>
struct Reader;

// The sink of a streamed ProcessAll decoding on this thread, if one runs.
thread_local ProcessAllRecordSink *tRecordSink = nullptr;

template <class R>
constexpr bool kStreamedRecord = std::is_same_v<R, ProjectResponse> || std::is_same_v<R, TaskResponse> ||
        std::is_same_v<R, TagResponse> || std::is_same_v<R, MarkerResponse> || std::is_same_v<R, TaskMessageResponse> ||
        std::is_same_v<R, TaskFileResponse> || std::is_same_v<R, UserResponse> || std::is_same_v<R, BoardResponse> ||
        std::is_same_v<R, CardResponse> || std::is_same_v<R, CardFileResponse> ||
        std::is_same_v<R, CardMessageResponse>;

template <class E>
struct StreamedList : std::false_type {};
template <class R>
struct StreamedList<wire::Rec<R>> : std::bool_constant<kStreamedRecord<R>> {};

template <class R>
struct RecordReader;

// The records of one "list_change_objects" array cut out of a streamed PutAll answer, with the
// notes of those left out.
struct CutChanges {
    using Records = std::variant<QList<ProjectResponse>, QList<TaskResponse>, QList<TagResponse>, QList<MarkerResponse>,
                                 QList<TaskMessageResponse>, QList<TaskFileResponse>, QList<UserResponse>,
                                 QList<BoardResponse>, QList<CardResponse>, QList<CardFileResponse>,
                                 QList<CardMessageResponse>, QList<UserGroupResponse>>;
    Records records;
    QList<SkippedRecord> skipped;
};

// The arrays cut out of the streamed PutAll answer whose skeleton is read on this thread, if one is.
thread_local std::deque<CutChanges> *tCutChanges = nullptr;

// In the skeleton of a streamed PutAll answer a changed-records list holds its number among the
// cut arrays (every array in that place was cut): the records cut out there, their notes made
// again where the whole answer's reading makes them. None for any other value.
template <class R>
std::optional<QList<R>> takeCut(dom::element v) {
    std::deque<CutChanges> *cut = tCutChanges;
    dom::array arr;
    if (!cut || v.get_array().get(arr) || arr.size() != 1) return std::nullopt;
    uint64_t number = 0;
    if (arr.at(0).get_uint64().get(number) || number >= cut->size()) return std::nullopt;
    CutChanges &c = (*cut)[number];
    auto *records = std::get_if<QList<R>>(&c.records);
    if (!records) return std::nullopt;
    for (SkippedRecord &note : c.skipped) proto::SkippedRecords::add(std::move(note));
    c.skipped.clear();
    return std::exchange(*records, QList<R>());
}

template <class W>
typename W::type readField(Fields &fields, const char *key) {
    const dom::element *v = fields.find(key);
    if (!v || v->is_null()) return W::absent(key, v != nullptr);
    if constexpr (wire::keyedWire<W>()) {
        // A part of an answer notes what it leaves out under its own key.
        return Reader<W>::read(*v, key);
    } else if constexpr (W::kind == proto::WireKind::Record || W::kind == proto::WireKind::List) {
        try {
            return Reader<W>::read(*v, "");
        } catch (const DecodeError &e) {
            throw e.within(QString::fromLatin1(key));
        }
    } else {
        return Reader<W>::read(*v, key);
    }
}

template <>
struct Reader<wire::Text> {
    static QString read(dom::element v, std::string_view key) {
        std::string_view s;
        if (v.get_string().get(s)) proto::failType(key, "a string", kindOf(v));
        proto::requireUtf8(key, s);
        return text(s);
    }
};

template <>
struct Reader<wire::Int> {
    static qint64 read(dom::element v, std::string_view key) {
        switch (v.type()) {
        case dom::element_type::INT64: return qint64(int64_t(v));
        case dom::element_type::UINT64: {
            const uint64_t u = uint64_t(v);
            if (u > uint64_t(std::numeric_limits<qint64>::max()))
                proto::failType(key, "a number in the 64-bit range", kindOf(v));
            return qint64(u);
        }
        case dom::element_type::DOUBLE: {
            const double d = std::trunc(double(v));
            if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
                proto::failType(key, "a number in the 64-bit range", kindOf(v));
            return qint64(d);
        }
        default: proto::failType(key, "a number", kindOf(v));
        }
    }
};

template <>
struct Reader<wire::WholeInt> {
    static qint64 read(dom::element v, std::string_view key) {
        switch (v.type()) {
        case dom::element_type::INT64: return qint64(int64_t(v));
        case dom::element_type::UINT64: {
            const uint64_t u = uint64_t(v);
            if (u > uint64_t(std::numeric_limits<qint64>::max()))
                proto::failType(key, "a number in the 64-bit range", kindOf(v));
            return qint64(u);
        }
        default: proto::failType(key, "a whole number without a decimal point", kindOf(v));
        }
    }
};

template <>
struct Reader<wire::IntText> {
    static qint64 read(dom::element v, std::string_view key) {
        std::string_view s;
        if (v.get_string().get(s)) proto::failType(key, "a string holding an integer", kindOf(v));
        if (auto n = proto::parseIntText(s)) return *n;
        proto::failFormat(key, "a decimal integer", std::string(s));
    }
};

template <>
struct Reader<wire::RealText> {
    static double read(dom::element v, std::string_view key) {
        std::string_view s;
        if (v.get_string().get(s)) proto::failType(key, "a string holding a real", kindOf(v));
        if (auto d = proto::parseRealText(s)) return *d;
        proto::failFormat(key, "a decimal real", std::string(s));
    }
};

template <>
struct Reader<wire::Bool> {
    static bool read(dom::element v, std::string_view key) {
        bool b = false;
        if (v.get_bool().get(b)) proto::failType(key, "a boolean", kindOf(v));
        return b;
    }
};

template <class R>
struct Reader<wire::Rec<R>> {
    static R read(dom::element v, std::string_view key) {
        dom::object obj;
        if (v.get_object().get(obj)) proto::failType(key, "an object", kindOf(v));
        return RecordReader<R>::read(obj);
    }
};

template <class E>
struct Reader<wire::ListOf<E>> {
    static QList<typename E::type> read(dom::element v, std::string_view key) {
        dom::array arr;
        if (v.get_array().get(arr)) proto::failType(key, "an array", kindOf(v));
        QList<typename E::type> out;
        if constexpr (StreamedList<E>::value) {
            // Records of a streamed answer go to its sink one by one and are not kept. Only the
            // add lists of ProcessAll hold lists of these records, none nested in another.
            if (ProcessAllRecordSink *sink = tRecordSink) {
                qsizetype i = 0;
                for (dom::element el : arr) {
                    if (el.is_null()) proto::failType(key, "no null element", kindOf(el));
                    std::optional<typename E::type> record;
                    try {
                        record.emplace(Reader<E>::read(el, ""));
                    } catch (const DecodeError &e) {
                        throw e.within(QStringLiteral("[%1]").arg(i));
                    }
                    sink->add(*record);
                    ++i;
                }
                return out;
            }
        }
        out.reserve(qsizetype(arr.size()));
        qsizetype i = 0;
        for (dom::element el : arr) {
            if (el.is_null()) proto::failType(key, "no null element", kindOf(el));
            try {
                out.push_back(Reader<E>::read(el, ""));
            } catch (const DecodeError &e) {
                throw e.within(QStringLiteral("[%1]").arg(i));
            }
            ++i;
        }
        return out;
    }
};

// The raw form of a record that failed to decode, for its uid and version in the skip note.
Json rawOf(dom::element el) {
    Json raw = Json::object();
    dom::object obj;
    if (el.get_object().get(obj)) return raw;
    for (auto field : obj) {
        std::string_view s;
        if (field.key != "UID" && field.key != "usn") continue;
        if (!field.value.get_string().get(s)) raw[std::string(field.key)] = std::string(s);
        else if (field.value.type() == dom::element_type::INT64) raw[std::string(field.key)] = int64_t(field.value);
    }
    return raw;
}

DecodeError kindError(const char *expected, dom::element v) {
    return DecodeError(QString(), QString::fromLatin1(expected),
                       QStringLiteral("got ") + proto::jsonKindName(kindOf(v)));
}

// A section of an envelope: one that is null, not an object or does not read is left out (noted).
template <class S>
struct Reader<wire::Part<S>> {
    static S read(dom::element v, std::string_view key) {
        dom::object obj;
        if (v.get_object().get(obj)) {
            proto::skipPart(key, kindError("an object", v));
            return S{};
        }
        try {
            proto::PartScope scope(key);
            return RecordReader<S>::read(obj);
        } catch (const DecodeError &e) {
            proto::skipPart(key, e);
            return S{};
        }
    }
};

// A list of a section read entry by entry: an entry that does not read is left out (noted); a
// value that is not an array leaves the list out (noted).
template <class E>
struct Reader<wire::PartList<E>> {
    static QList<typename E::type> read(dom::element v, std::string_view key) {
        dom::array arr;
        if (v.get_array().get(arr)) {
            proto::skipPart(key, kindError("an array", v));
            return {};
        }
        QList<typename E::type> out;
        out.reserve(qsizetype(arr.size()));
        qsizetype i = 0;
        for (dom::element el : arr) {
            try {
                if (el.is_null()) proto::failType("", "no null element", kindOf(el));
                out.push_back(Reader<E>::read(el, ""));
            } catch (const DecodeError &e) {
                proto::skipPart(key, e.within(QStringLiteral("[%1]").arg(i)));
            }
            ++i;
        }
        return out;
    }
};

// An add list: a record that cannot be read is left out and noted, the rest of the list kept; a
// value that is not an array leaves the list out (noted).
template <class R>
struct Reader<wire::AddList<R>> {
    static QList<R> read(dom::element v, std::string_view key) {
        if (std::optional<QList<R>> cut = takeCut<R>(v)) return std::move(*cut);
        dom::array arr;
        if (v.get_array().get(arr)) {
            proto::skipPart(key, kindError("an array", v));
            return {};
        }
        QList<R> out;
        ProcessAllRecordSink *sink = kStreamedRecord<R> ? tRecordSink : nullptr;
        if (!sink) out.reserve(qsizetype(arr.size()));
        qsizetype i = 0;
        for (dom::element el : arr) {
            std::optional<R> record;
            try {
                if (el.is_null()) proto::failType(key, "no null element", kindOf(el));
                record.emplace(Reader<wire::Rec<R>>::read(el, ""));
            } catch (const DecodeError &e) {
                proto::skipRecord(R::recordName, rawOf(el), e.within(QStringLiteral("[%1]").arg(i)));
            }
            ++i;
            if (!record) continue;
            if constexpr (kStreamedRecord<R>) {
                if (sink) {
                    sink->add(*record);
                    continue;
                }
            }
            out.push_back(std::move(*record));
        }
        return out;
    }
};

template <class W>
struct Reader<wire::Opt<W>> {
    static auto read(dom::element v, std::string_view key) { return std::optional(Reader<W>::read(v, key)); }
};

template <class W>
struct Reader<wire::Demanded<W>> {
    static auto read(dom::element v, std::string_view key) { return std::optional(Reader<W>::read(v, key)); }
};

template <class W, class D>
struct Reader<wire::Defaulted<W, D>> {
    static auto read(dom::element v, std::string_view key) { return Reader<W>::read(v, key); }
};

template <class W>
struct Reader<wire::Secret<W>> : Reader<W> {};

#define VEL_FAST_FIELD(name, key, W, ...) .name = readField<W>(fields_, key),
#define VEL_FAST_RECORD(R, FIELDS)                   \
    template <>                                      \
    struct RecordReader<R> {                         \
        static R read(dom::object obj) {             \
            Fields fields_(obj);                     \
            try {                                    \
                return R{FIELDS(VEL_FAST_FIELD)};    \
            } catch (const DecodeError &e_) {        \
                throw e_.within(QStringLiteral(#R)); \
            }                                        \
        }                                            \
    };

VEL_FAST_RECORD(TaskResponse, VEL_FIELDS_TASK)
VEL_FAST_RECORD(ProjectResponse, VEL_FIELDS_PROJECT)
VEL_FAST_RECORD(TagResponse, VEL_FIELDS_TAG)
VEL_FAST_RECORD(MarkerResponse, VEL_FIELDS_MARKER)
VEL_FAST_RECORD(TaskMessageResponse, VEL_FIELDS_TASK_MESSAGE)
VEL_FAST_RECORD(TaskFileResponse, VEL_FIELDS_TASK_FILE)
VEL_FAST_RECORD(CardMessageResponse, VEL_FIELDS_CARD_MESSAGE)
VEL_FAST_RECORD(CardFileResponse, VEL_FIELDS_CARD_FILE)
VEL_FAST_RECORD(StageResponse, VEL_FIELDS_STAGE)
VEL_FAST_RECORD(BoardResponse, VEL_FIELDS_BOARD)
VEL_FAST_RECORD(CardResponse, VEL_FIELDS_CARD)
VEL_FAST_RECORD(UserResponse, VEL_FIELDS_USER)
VEL_FAST_RECORD(UserGroupResponse, VEL_FIELDS_USER_GROUP)
VEL_FAST_RECORD(ProjectsResponse, VEL_FIELDS_PROJECTS_SECTION)
VEL_FAST_RECORD(TasksResponse, VEL_FIELDS_TASKS_SECTION)
VEL_FAST_RECORD(TagsResponse, VEL_FIELDS_TAGS_SECTION)
VEL_FAST_RECORD(MarkersResponse, VEL_FIELDS_MARKERS_SECTION)
VEL_FAST_RECORD(TaskMessagesResponse, VEL_FIELDS_TASK_MESSAGES_SECTION)
VEL_FAST_RECORD(TaskFilesResponse, VEL_FIELDS_TASK_FILES_SECTION)
VEL_FAST_RECORD(UsersResponse, VEL_FIELDS_USERS_SECTION)
VEL_FAST_RECORD(BoardsResponse, VEL_FIELDS_BOARDS_SECTION)
VEL_FAST_RECORD(CardsResponse, VEL_FIELDS_CARDS_SECTION)
VEL_FAST_RECORD(CardFilesResponse, VEL_FIELDS_CARD_FILES_SECTION)
VEL_FAST_RECORD(CardMessagesResponse, VEL_FIELDS_CARD_MESSAGES_SECTION)
VEL_FAST_RECORD(UserGroupsResponse, VEL_FIELDS_USER_GROUPS_SECTION)
VEL_FAST_RECORD(BoardPhotosResponse, VEL_FIELDS_PHOTOS_SECTION)
VEL_FAST_RECORD(EmpPhotosResponse, VEL_FIELDS_PHOTOS_SECTION)
VEL_FAST_RECORD(FilesResponse, VEL_FIELDS_FILES_SECTION)
VEL_FAST_RECORD(ResponseProcessAll, VEL_FIELDS_RESPONSE_PROCESS_ALL)
VEL_FAST_RECORD(GetSessionChangesResponse, VEL_FIELDS_GET_SESSION_CHANGES)
VEL_FAST_RECORD(PutAllFailedObject, VEL_FIELDS_PUT_ALL_ENTRY)
VEL_FAST_RECORD(PutAllProcessDeletedObject, VEL_FIELDS_PUT_ALL_ENTRY)
VEL_FAST_RECORD(PutProjectsResponse, VEL_FIELDS_PUT_PROJECTS)
VEL_FAST_RECORD(PutTasksResponse, VEL_FIELDS_PUT_TASKS)
VEL_FAST_RECORD(PutTagsResponse, VEL_FIELDS_PUT_TAGS)
VEL_FAST_RECORD(PutMarkersResponse, VEL_FIELDS_PUT_MARKERS)
VEL_FAST_RECORD(PutTaskMessagesResponse, VEL_FIELDS_PUT_TASK_MESSAGES)
VEL_FAST_RECORD(PutTaskFilesResponse, VEL_FIELDS_PUT_TASK_FILES)
VEL_FAST_RECORD(PutUsersResponse, VEL_FIELDS_PUT_USERS)
VEL_FAST_RECORD(PutBoardsResponse, VEL_FIELDS_PUT_BOARDS)
VEL_FAST_RECORD(PutCardResponse, VEL_FIELDS_PUT_CARDS)
VEL_FAST_RECORD(PutCardFilesResponse, VEL_FIELDS_PUT_CARD_FILES)
VEL_FAST_RECORD(PutCardMessagesResponse, VEL_FIELDS_PUT_CARD_MESSAGES)
VEL_FAST_RECORD(PutUserGroupsResponse, VEL_FIELDS_PUT_USER_GROUPS)
VEL_FAST_RECORD(PutAllResponse, VEL_FIELDS_PUT_ALL_RESPONSE)

#undef VEL_FAST_RECORD
#undef VEL_FAST_FIELD

// True when the integer literal (digits with an optional leading minus) lies outside the 64-bit
// ranges that the parser keeps as integers: below -2^63 or above 2^64 - 1.
bool beyondIntegerRange(std::string_view literal) {
    const bool negative = !literal.empty() && literal.front() == '-';
    const std::string_view digits = negative ? literal.substr(1) : literal;
    const std::string_view limit = negative ? std::string_view("9223372036854775808") : "18446744073709551615";
    return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
}

// The answer with every integer literal beyond the 64-bit ranges written as a real ("…".0), the
// way the records' own decoder reads such a number; none when the answer holds no such literal.
// The parser refuses the whole document for one of them, where the records' decoder refuses only
// a field that must hold an integer.
std::optional<QByteArray> widenHugeIntegers(const QByteArray &body) {
    QByteArray out;
    const char *const begin = body.constData();
    const qsizetype n = body.size();
    qsizetype copied = 0;
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = begin[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        // One whole number: sign, digits, then a fraction or an exponent makes it a real.
        const auto digitsFrom = [&](qsizetype at) {
            while (at < n && begin[at] >= '0' && begin[at] <= '9') ++at;
            return at;
        };
        const qsizetype intEnd = digitsFrom(i + 1);
        qsizetype end = intEnd;
        if (end < n && begin[end] == '.') end = digitsFrom(end + 1);
        if (end < n && (begin[end] == 'e' || begin[end] == 'E')) {
            ++end;
            if (end < n && (begin[end] == '+' || begin[end] == '-')) ++end;
            end = digitsFrom(end);
        }
        const bool real = end != intEnd;
        if (!real && beyondIntegerRange(std::string_view(begin + i, std::size_t(end - i)))) {
            out.append(begin + copied, end - copied);
            out.append(".0");
            copied = end;
        }
        i = end - 1;
    }
    if (copied == 0) return std::nullopt;
    out.append(begin + copied, n - copied);
    return out;
}

// One parser per thread, reused: its buffers stay warm between small answers. A parser that grew
// for a large one gives its memory back afterwards (workers' threads are kept: what one keeps
// stays with the program).
// `padded`: the body's buffer holds SIMDJSON_PADDING bytes past its end, so the parser reads it in
// place instead of copying it first (a second copy of a 200 MB answer at the peak).
// `release` is let go of once the document is parsed (it keeps its own copy of every text).
template <class R>
R decode(const QByteArray &body, QByteArray *release = nullptr, bool padded = false) {
    // The constructor's argument is the largest answer the parser accepts, not its first size.
    thread_local dom::parser parser;
    constexpr std::size_t kKeepCapacity = std::size_t(1) << 20;
    const std::size_t need = std::size_t(body.size());
    if (parser.capacity() < need || parser.max_depth() != FastAnswerDecoder::kMaxDepth) {
        if (parser.allocate(std::max(need, parser.capacity()), FastAnswerDecoder::kMaxDepth))
            throw DecodeError(QString::fromLatin1(R::recordName), QStringLiteral("a JSON object"),
                              QStringLiteral("the answer is too large"));
    }
    struct Shrink {
        dom::parser &p;
        ~Shrink() {
            // What the answer filled of the parser's buffers (hundreds of megabytes for a large
            // one) is given back in steps: freed in one go by the shrink below, it would hold the
            // process's memory map meanwhile.
            const std::size_t filled = p.doc.capacity();
            async::givePagesBack(p.doc.tape.get(), filled * sizeof(std::uint64_t));
            async::givePagesBack(p.doc.string_buf.get(), filled);
            if (p.implementation)
                async::givePagesBack(p.implementation->structural_indexes.get(),
                                     p.implementation->capacity() * sizeof(std::uint32_t));
            // A shrink that fails keeps the larger buffer, which is still usable.
            if (p.capacity() > kKeepCapacity && p.allocate(std::size_t(1) << 20, FastAnswerDecoder::kMaxDepth)) {}
        }
    } shrink{parser};
    dom::element root;
    const bool inPlace = padded && std::size_t(body.capacity()) >= need + simdjson::SIMDJSON_PADDING;
    auto error = parser.parse(body.constData(), need, !inPlace).get(root);
    // Bytes that are not UTF-8 refuse the whole document: it is read again with them marked, and
    // the strings that held them do not read (their records or entries are left out).
    std::optional<QByteArray> marked;
    std::optional<proto::MarkedText> markedText;
    if (error == simdjson::UTF8_ERROR) {
        if (auto m = proto::markNotUtf8(std::string_view(body.constData(), need))) {
            marked = QByteArray::fromStdString(*m);
            markedText.emplace();
            if (parser.capacity() < std::size_t(marked->size()) &&
                parser.allocate(std::size_t(marked->size()), FastAnswerDecoder::kMaxDepth))
                throw DecodeError(QString::fromLatin1(R::recordName), QStringLiteral("a JSON object"),
                                  QStringLiteral("the answer is too large"));
            error = parser.parse(marked->constData(), std::size_t(marked->size()), true).get(root);
        }
    }
    std::optional<QByteArray> widened;
    if (error == simdjson::NUMBER_ERROR && (widened = widenHugeIntegers(marked ? *marked : body))) {
        if (parser.capacity() < std::size_t(widened->size()) &&
            parser.allocate(std::size_t(widened->size()), FastAnswerDecoder::kMaxDepth))
            throw DecodeError(QString::fromLatin1(R::recordName), QStringLiteral("a JSON object"),
                              QStringLiteral("the answer is too large"));
        error = parser.parse(widened->constData(), std::size_t(widened->size()), true).get(root);
    }
    if (error)
        throw DecodeError(QString::fromLatin1(R::recordName), QStringLiteral("a JSON object"),
                          QString::fromUtf8(simdjson::error_message(error)));
    // The positions of the answer's tokens are read only while its tape is built: their pages (a
    // sixth of what a large answer's parse fills) go back before the records are read off the tape.
    if (parser.implementation)
        async::givePagesBack(parser.implementation->structural_indexes.get(),
                             parser.implementation->capacity() * sizeof(std::uint32_t));
    // The parsed document keeps its own copy of every text: the body is no longer needed.
    widened.reset();
    marked.reset();
    dom::object obj;
    const bool isObject = !root.get_object().get(obj);
    if (release) async::freeGently(*release);
    if (!isObject) proto::failType(R::recordName, "an object", kindOf(root));
    return RecordReader<R>::read(obj);
}

// One record of a streamed add list, read from its own text as an element of that list is read
// in a whole answer (Reader<wire::AddList<R>>): a record that does not read is left out and noted.
template <class R>
std::optional<R> readListed(dom::element el, qsizetype index, std::string_view list) {
    try {
        if (el.is_null()) proto::failType(list, "no null element", kindOf(el));
        return Reader<wire::Rec<R>>::read(el, "");
    } catch (const DecodeError &e) {
        proto::skipRecord(R::recordName, rawOf(el), e.within(QStringLiteral("[%1]").arg(index)));
    }
    return std::nullopt;
}

template <class R>
void handOver(ProcessAllRecordSink &sink, dom::element el, qsizetype index) {
    if (std::optional<R> record = readListed<R>(el, index, "list_add_objects")) sink.add(*record);
}

using HandOver = void (*)(ProcessAllRecordSink &, dom::element, qsizetype);

// The sections whose add lists are streamed, by their key in the answer.
HandOver handOverFor(std::string_view section) {
    static const std::pair<std::string_view, HandOver> table[] = {
            {"prjs", &handOver<ProjectResponse>},
            {"tasks", &handOver<TaskResponse>},
            {"tags", &handOver<TagResponse>},
            {"markers", &handOver<MarkerResponse>},
            {"task_msgs", &handOver<TaskMessageResponse>},
            {"task_files", &handOver<TaskFileResponse>},
            {"emps", &handOver<UserResponse>},
            {"boards", &handOver<BoardResponse>},
            {"cards", &handOver<CardResponse>},
            {"card_files", &handOver<CardFileResponse>},
            {"card_msgs", &handOver<CardMessageResponse>},
    };
    for (const auto &[key, fn] : table)
        if (key == section) return fn;
    return nullptr;
}

template <class R>
void collect(CutChanges &into, dom::element el, qsizetype index) {
    if (std::optional<R> record = readListed<R>(el, index, "list_change_objects"))
        std::get<QList<R>>(into.records).push_back(std::move(*record));
}

using Collect = void (*)(CutChanges &, dom::element, qsizetype);

// The sections of the PutAll answer whose changed records are read as they come, by their key, with
// the list each one's records are kept in.
std::pair<Collect, CutChanges::Records> collectFor(std::string_view part) {
    static const std::pair<std::string_view, std::pair<Collect, CutChanges::Records>> table[] = {
            {"prjs", {&collect<ProjectResponse>, QList<ProjectResponse>()}},
            {"tasks", {&collect<TaskResponse>, QList<TaskResponse>()}},
            {"tags", {&collect<TagResponse>, QList<TagResponse>()}},
            {"markers", {&collect<MarkerResponse>, QList<MarkerResponse>()}},
            {"task_msgs", {&collect<TaskMessageResponse>, QList<TaskMessageResponse>()}},
            {"task_files", {&collect<TaskFileResponse>, QList<TaskFileResponse>()}},
            {"emps", {&collect<UserResponse>, QList<UserResponse>()}},
            {"boards", {&collect<BoardResponse>, QList<BoardResponse>()}},
            {"cards", {&collect<CardResponse>, QList<CardResponse>()}},
            {"card_files", {&collect<CardFileResponse>, QList<CardFileResponse>()}},
            {"card_msgs", {&collect<CardMessageResponse>, QList<CardMessageResponse>()}},
            {"users_groups", {&collect<UserGroupResponse>, QList<UserGroupResponse>()}},
    };
    for (const auto &[key, entry] : table)
        if (key == part) return entry;
    return {nullptr, {}};
}

[[noreturn]] void failWhole(const char *recordName, simdjson::error_code error) {
    throw DecodeError(QString::fromLatin1(recordName), QStringLiteral("a JSON object"),
                      QString::fromUtf8(simdjson::error_message(error)));
}

// A key as the parser reads it, its escapes undone, as far as telling the names of the answer's
// sections and lists apart: a character beyond ASCII stands as one byte that no name holds.
std::string unescapedKey(const std::string &raw) {
    if (raw.find('\\') == std::string::npos) return raw;
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out.push_back(raw[i]);
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            unsigned code = 0;
            bool hex = i + 4 < raw.size();
            for (std::size_t k = 1; hex && k <= 4; ++k) {
                const char h = raw[i + k];
                const int digit = h >= '0' && h <= '9' ? h - '0'
                        : h >= 'a' && h <= 'f'         ? h - 'a' + 10
                        : h >= 'A' && h <= 'F'         ? h - 'A' + 10
                                                       : -1;
                if (digit < 0) hex = false;
                else code = code * 16 + unsigned(digit);
            }
            out.push_back(hex && code < 0x80 ? char(code) : '\xFF');
            if (hex) i += 4;
            break;
        }
        default: out.push_back(e); break; // '"', '\\', '/'; any other escape fails the answer's parse
        }
    }
    return out;
}

// What a streamed answer does with the arrays it cuts out of its text, element by element.
class CutArrays {
public:
    virtual ~CutArrays() = default;
    // Whether the array that opens as the value of `field` of the envelope's section `section` is
    // cut out (the keys as the parser reads them).
    virtual bool cuts(std::string_view section, std::string_view field) = 0;
    // One element of the array being cut, parsed on its own; `index`: its place in the array.
    virtual void element(dom::element el, qsizetype index) = 0;
    // The array being cut ends: what the skeleton holds between its brackets.
    virtual void closed(std::string &skeleton) { Q_UNUSED(skeleton); }
    // Whether the elements are handed over as their texts (elementText) instead of parsed here.
    virtual bool takesText() const { return false; }
    virtual void elementText(std::string text, const std::string &section, qsizetype index) {
        Q_UNUSED(text);
        Q_UNUSED(section);
        Q_UNUSED(index);
    }
};

// The answer's text is walked once, byte by byte, keeping only what says where it is: the open
// containers, whether a string is open, and the keys of the envelope and of its sections. The
// elements of the arrays that `arrays` cuts are cut out as they end and parsed alone; everything
// else is copied into a skeleton of the answer in which those arrays hold what `arrays` puts there.
struct AnswerWalker {
    // `firstOnly`: only the first value of a section and field is cut (a key met twice is read
    // from its first place); otherwise every one, each read as its place in the skeleton says.
    AnswerWalker(CutArrays &cut, const char *name, bool first) : arrays(cut), recordName(name), firstOnly(first) {}

    CutArrays &arrays;
    const char *recordName;
    bool firstOnly;
    // Where the walk is.
    std::vector<char> open; // '{' or '[' per open container
    bool inString = false;
    bool escaped = false;
    bool capturing = false; // the open string is a key of the envelope or of a section
    std::string key;        // the key being read (only the first bytes are kept)
    bool keyTooLong = false;
    std::vector<bool> expectKey; // per open object: the next string is a key
    std::string sectionKey;      // the envelope's key whose value is open
    std::string fieldKey;        // the section's key whose value comes next
    bool valueOfField = false;   // a section's key and ':' were read; its value comes next
    std::vector<std::string> sectionsSeen;
    // The cut array, while one is open.
    bool cutOpen = false;
    bool inElement = false;
    bool awaitingElement = false; // after a ',' of the array: an element must follow
    qsizetype index = 0;
    std::string element; // the element's text so far (with room for the parser's padding)
    std::string skeleton;

    // Long enough for any of the names looked for, each of its characters escaped.
    static constexpr std::size_t kKeyBytes = 128;

    [[noreturn]] void fail(simdjson::error_code error) const { failWhole(recordName, error); }
    void feed(const char *data, std::size_t size);
    void endElement();
    // The skeleton, once the text has ended; a text that ends inside a value fails.
    std::string finish() {
        if (inString || !open.empty() || inElement || cutOpen) fail(simdjson::TAPE_ERROR);
        return std::exchange(skeleton, std::string());
    }
};

void AnswerWalker::feed(const char *data, std::size_t size) {
    // What is copied where: the skeleton, the element, or nowhere (the separators of a cut array),
    // in runs flushed when the target changes and at the end of the piece.
    std::size_t from = 0;
    enum class To { Skeleton, Element, Nowhere };
    To to = inElement ? To::Element : (cutOpen ? To::Nowhere : To::Skeleton);
    auto flush = [&](std::size_t upTo) {
        if (upTo > from) {
            if (to == To::Skeleton) skeleton.append(data + from, upTo - from);
            else if (to == To::Element) element.append(data + from, upTo - from);
        }
        from = upTo;
    };
    auto switchTo = [&](std::size_t at, To next) {
        flush(at);
        to = next;
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (!capturing && !escaped) {
                // The rest of a string's plain bytes at once: only its end and its escapes matter.
                std::size_t j = i;
                while (j < size && data[j] != '"' && data[j] != '\\') ++j;
                if (j == size) break;
                i = j;
            }
            const char s = data[i];
            if (escaped) {
                escaped = false;
            } else if (s == '\\') {
                escaped = true;
            } else if (s == '"') {
                inString = false;
                if (capturing) capturing = false;
                continue;
            }
            if (capturing) {
                if (key.size() < kKeyBytes) key.push_back(s);
                else keyTooLong = true;
            }
            continue;
        }
        if (cutOpen && open.size() == 3) {
            // Directly inside a cut array: separators, or the start of an element.
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            if (c == ',' || c == ']') {
                if (inElement) {
                    flush(i);
                    endElement();
                    to = To::Nowhere;
                } else if (c == ',' || awaitingElement) {
                    fail(simdjson::TAPE_ERROR); // an empty element
                }
                if (c == ',') {
                    awaitingElement = true;
                    from = i + 1;
                    continue;
                }
                // The array's end: the skeleton gets what stands for its elements and the bracket,
                // and the walk goes on there.
                arrays.closed(skeleton);
                cutOpen = false;
                awaitingElement = false;
                from = i;
                to = To::Skeleton;
                open.pop_back();
                expectKey.pop_back();
                continue;
            }
            if (!inElement) {
                switchTo(i, To::Element);
                inElement = true;
                awaitingElement = false;
            }
        }
        switch (c) {
        case '"':
            inString = true;
            escaped = false;
            // A key of the envelope or of a section.
            if (!cutOpen && (open.size() == 1 || open.size() == 2) && open.back() == '{' && expectKey.back()) {
                capturing = true;
                key.clear();
                keyTooLong = false;
            }
            break;
        case ':':
            if (!cutOpen && (open.size() == 1 || open.size() == 2) && open.back() == '{' && expectKey.back()) {
                expectKey.back() = false;
                const std::string read = keyTooLong ? std::string() : unescapedKey(key);
                if (open.size() == 1) {
                    sectionKey = read;
                } else {
                    fieldKey = read;
                    valueOfField = true;
                }
                continue;
            }
            break;
        case ',':
            if (!open.empty() && open.back() == '{') expectKey.back() = true;
            valueOfField = false;
            break;
        case '{':
        case '[':
            if (open.size() >= FastAnswerDecoder::kMaxDepth) fail(simdjson::DEPTH_ERROR);
            if (c == '[' && open.size() == 2 && valueOfField && !cutOpen && !inElement && !sectionKey.empty()) {
                valueOfField = false;
                const std::string seenAs = sectionKey + "." + fieldKey;
                const bool first = std::find(sectionsSeen.begin(), sectionsSeen.end(), seenAs) == sectionsSeen.end();
                if ((first || !firstOnly) && arrays.cuts(sectionKey, fieldKey)) {
                    if (firstOnly) sectionsSeen.push_back(seenAs);
                    open.push_back('[');
                    expectKey.push_back(false);
                    cutOpen = true;
                    index = 0;
                    awaitingElement = false;
                    switchTo(i + 1, To::Nowhere);
                    break;
                }
            }
            valueOfField = false;
            if (open.size() == 1 && c == '{' && !cutOpen) {
                // A section opens: with `firstOnly`, the same key met again later is not cut.
                const std::string seenAs = sectionKey + ".";
                if (!firstOnly) {
                    // Every section is cut, each read as its place in the skeleton says.
                } else if (std::find(sectionsSeen.begin(), sectionsSeen.end(), seenAs) != sectionsSeen.end()) {
                    sectionKey.clear();
                } else {
                    sectionsSeen.push_back(seenAs);
                }
            } else if (open.size() == 1 && !cutOpen) {
                sectionKey.clear();
            }
            open.push_back(c);
            expectKey.push_back(c == '{');
            break;
        case '}':
        case ']':
            if (open.empty() || open.back() != (c == '}' ? '{' : '[')) fail(simdjson::TAPE_ERROR);
            open.pop_back();
            expectKey.pop_back();
            valueOfField = false;
            if (open.size() == 1) sectionKey.clear();
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r': break;
        default: valueOfField = false; break;
        }
    }
    flush(size);
}

// Parses the text of one element of a cut array and hands it to `use` inside the scope of its
// section: the element sits three levels down in the answer (envelope, section, list).
template <class Use>
void readElement(std::string &element, const char *recordName, const std::string &sectionKey, Use &&use) {
    thread_local dom::parser parser;
    constexpr std::size_t kDepth = FastAnswerDecoder::kMaxDepth - 3;
    auto parse = [&](const std::string &text, dom::element &out) {
        if (parser.capacity() < text.size() || parser.max_depth() != kDepth) {
            if (parser.allocate(std::max(text.size(), std::size_t(64) << 10), kDepth))
                failWhole(recordName, simdjson::CAPACITY);
        }
        return parser.parse(text.data(), text.size(), text.capacity() < text.size() + simdjson::SIMDJSON_PADDING)
                .get(out);
    };
    element.reserve(element.size() + simdjson::SIMDJSON_PADDING);
    dom::element el;
    auto error = parse(element, el);
    std::optional<std::string> marked;
    std::optional<proto::MarkedText> markedText;
    if (error == simdjson::UTF8_ERROR) {
        if ((marked = proto::markNotUtf8(element))) {
            markedText.emplace();
            marked->reserve(marked->size() + simdjson::SIMDJSON_PADDING);
            error = parse(*marked, el);
        }
    }
    std::optional<std::string> widened;
    if (error == simdjson::NUMBER_ERROR) {
        const std::string &text = marked ? *marked : element;
        if (auto w = widenHugeIntegers(QByteArray::fromRawData(text.data(), qsizetype(text.size())))) {
            widened = w->toStdString();
            widened->reserve(widened->size() + simdjson::SIMDJSON_PADDING);
            error = parse(*widened, el);
        }
    }
    if (error) failWhole(recordName, error);
    {
        proto::PartScope scope(sectionKey);
        use(el);
    }
    // A parser that grew for one large record gives its memory back.
    if (parser.capacity() > (std::size_t(4) << 20) && parser.allocate(std::size_t(64) << 10, kDepth)) {}
}

void AnswerWalker::endElement() {
    inElement = false;
    if (arrays.takesText()) {
        arrays.elementText(std::exchange(element, std::string()), sectionKey, index++);
        return;
    }
    readElement(element, recordName, sectionKey, [&](dom::element el) { arrays.element(el, index++); });
    element.clear();
}

} // namespace

// The add lists of a ProcessAll answer's sections are cut out and handed to the sink; the skeleton
// holds them as empty arrays.
struct ProcessAllStreamDecoder::State final : CutArrays {
    explicit State(ProcessAllRecordSink &s) : sink(s), walker(*this, ResponseProcessAll::recordName, true) {}

    ProcessAllRecordSink &sink;
    AnswerWalker walker;
    HandOver current = nullptr;
    QList<SkippedRecord> skipped;

    bool cuts(std::string_view section, std::string_view field) override {
        current = field == "list_add_objects" ? handOverFor(section) : nullptr;
        return current != nullptr;
    }
    void element(dom::element el, qsizetype index) override {
        proto::SkippedRecords notes;
        current(sink, el, index);
        skipped.append(notes.take());
    }
    ResponseProcessAll finish();
};

ResponseProcessAll ProcessAllStreamDecoder::State::finish() {
    QByteArray text = QByteArray::fromStdString(walker.finish());
    struct Scope {
        ProcessAllRecordSink *previous;
        ~Scope() { tRecordSink = previous; }
    } scope{std::exchange(tRecordSink, &sink)};
    text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    proto::SkippedRecords notes;
    ResponseProcessAll answer = decode<ResponseProcessAll>(text, &text, true);
    answer.skipped = skipped + notes.take();
    return answer;
}

// The changed records of every part of a PutAll answer are cut out and kept, each array's in a
// list of its own; the skeleton holds an array's number in its place, and its reading puts the
// list there, with the notes of the records left out at the point the whole answer's reading
// makes them. So the answer, its notes and its failures are those of the whole answer read at once.
//
// The walk over the text and the reading of the records cut out of it overlap: the records' texts
// go, a batch at a time and in order, to a worker that parses and reads them while the walk goes
// on. A failure is the first one in the text: a record that does not parse is earlier than what
// the walk finds after handing it over, so the walk's own failure waits for the records before it.
struct PutAllStreamDecoder::State final : CutArrays {
    State() : walker(*this, PutAllResponse::recordName, false) {}
    ~State() { stopRecords(); }

    struct Pending {
        std::string text;
        CutChanges *into;
        Collect collect;
        std::string section;
        qsizetype index;
    };
    // Records handed over together, and how many may wait to be read.
    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kWaitingBatches = 8;

    AnswerWalker walker;
    std::deque<CutChanges> cut; // only added to while records are read (their places stay)
    Collect current = nullptr;
    std::vector<Pending> batch; // the walk's, until handed over

    // The records' worker: one at a time, for as long as batches wait.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<Pending>> waiting;
    bool reading = false;       // a worker runs
    bool stopped = false;       // nothing more is read
    std::exception_ptr failure; // the first record that did not read (set under the lock)

    bool cuts(std::string_view part, std::string_view field) override {
        if (field != "list_change_objects") return false;
        auto [fn, records] = collectFor(part);
        if (!fn) return false;
        current = fn;
        cut.push_back(CutChanges{std::move(records), {}});
        return true;
    }
    void element(dom::element el, qsizetype index) override {
        proto::SkippedRecords notes;
        current(cut.back(), el, index);
        cut.back().skipped.append(notes.take());
    }
    bool takesText() const override { return true; }
    void elementText(std::string text, const std::string &section, qsizetype index) override {
        batch.push_back(Pending{std::move(text), &cut.back(), current, section, index});
        if (batch.size() >= kBatch) handOver();
    }
    void closed(std::string &skeleton) override { skeleton += std::to_string(cut.size() - 1); }

    void handOver() {
        if (batch.empty()) return;
        std::unique_lock held(lock);
        changed.wait(held, [this] { return waiting.size() < kWaitingBatches || failure || stopped; });
        if (failure || stopped) {
            batch.clear();
            return;
        }
        waiting.push_back(std::exchange(batch, {}));
        batch.reserve(kBatch);
        if (reading) return;
        reading = true;
        held.unlock();
        async::workerPool().start([this] { readWaiting(); });
    }
    void readWaiting() {
        for (;;) {
            std::vector<Pending> next;
            {
                std::lock_guard held(lock);
                if (waiting.empty() || failure || stopped) {
                    waiting.clear();
                    reading = false;
                    changed.notify_all();
                    return;
                }
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            changed.notify_all();
            try {
                for (Pending &p : next) {
                    readElement(p.text, PutAllResponse::recordName, p.section, [&](dom::element el) {
                        proto::SkippedRecords notes;
                        p.collect(*p.into, el, p.index);
                        p.into->skipped.append(notes.take());
                    });
                    std::string().swap(p.text);
                }
            } catch (...) {
                std::lock_guard held(lock);
                if (!failure) failure = std::current_exception();
            }
        }
    }
    // Every record handed over is read (or one failed); the first failure is thrown.
    void readAll() {
        handOver();
        std::unique_lock held(lock);
        changed.wait(held, [this] { return !reading; });
        if (failure) std::rethrow_exception(failure);
    }
    void stopRecords() {
        std::unique_lock held(lock);
        stopped = true;
        changed.notify_all();
        changed.wait(held, [this] { return !reading; });
    }
    void throwIfFailed() {
        std::lock_guard held(lock);
        if (failure) std::rethrow_exception(failure);
    }

    void feed(const char *data, std::size_t size) {
        throwIfFailed();
        try {
            walker.feed(data, size);
        } catch (...) {
            readAll(); // a record before the walk's failure fails first
            throw;
        }
    }
    PutAllResponse finish();
};

PutAllResponse PutAllStreamDecoder::State::finish() {
    readAll();
    QByteArray text = QByteArray::fromStdString(walker.finish());
    struct Scope {
        std::deque<CutChanges> *previous;
        ~Scope() { tCutChanges = previous; }
    } scope{std::exchange(tCutChanges, &cut)};
    text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    proto::SkippedRecords notes;
    PutAllResponse answer = decode<PutAllResponse>(text, &text, true);
    answer.skipped = notes.take();
    cut.clear();
    return answer;
}

ProcessAllStreamDecoder::ProcessAllStreamDecoder(ProcessAllRecordSink &sink) : _state(std::make_unique<State>(sink)) {}
ProcessAllStreamDecoder::~ProcessAllStreamDecoder() = default;
void ProcessAllStreamDecoder::feed(const char *data, std::size_t size) { _state->walker.feed(data, size); }
ResponseProcessAll ProcessAllStreamDecoder::finish() { return _state->finish(); }

PutAllStreamDecoder::PutAllStreamDecoder() : _state(std::make_unique<State>()) {}
PutAllStreamDecoder::~PutAllStreamDecoder() = default;
void PutAllStreamDecoder::feed(const char *data, std::size_t size) { _state->feed(data, size); }
PutAllResponse PutAllStreamDecoder::finish() { return _state->finish(); }

ResponseProcessAll FastAnswerDecoder::processAll(const QByteArray &body) const {
    proto::SkippedRecords skipped;
    ResponseProcessAll answer = decode<ResponseProcessAll>(body);
    answer.skipped = skipped.take();
    return answer;
}
ResponseProcessAll FastAnswerDecoder::processAllStreamed(QByteArray &body, ProcessAllRecordSink &sink) const {
    const QByteArray local = std::exchange(body, QByteArray());
    ProcessAllStreamDecoder stream(sink);
    stream.feed(local.constData(), std::size_t(local.size()));
    return stream.finish();
}
PutAllResponse FastAnswerDecoder::putAll(const QByteArray &body) const {
    proto::SkippedRecords skipped;
    // A sort's answer (a hundred megabytes) is read where it lies when its buffer has the room.
    PutAllResponse answer = decode<PutAllResponse>(body, nullptr, true);
    answer.skipped = skipped.take();
    return answer;
}
PutAllResponse FastAnswerDecoder::putAllTaking(QByteArray &body) const {
    // Read record by record, the answer never exists as a parsed document beside its text and its
    // records. The text is kept for the failure's report until the answer has read.
    PutAllStreamDecoder stream;
    stream.feed(body.constData(), std::size_t(body.size()));
    PutAllResponse answer = stream.finish();
    async::freeGently(body);
    return answer;
}
std::unique_ptr<PutAllAnswerReader> FastAnswerDecoder::putAllReader() const {
    struct Reader final : PutAllAnswerReader {
        PutAllStreamDecoder stream;
        void feed(const char *data, std::size_t size) override { stream.feed(data, size); }
        PutAllResponse finish() override { return stream.finish(); }
    };
    return std::make_unique<Reader>();
}
GetSessionChangesResponse FastAnswerDecoder::sessionChanges(const QByteArray &body) const {
    proto::SkippedRecords skipped;
    GetSessionChangesResponse answer = decode<GetSessionChangesResponse>(body);
    answer.skipped = skipped.take();
    return answer;
}

} // namespace vel
