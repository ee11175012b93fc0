#include "domain/models/put_all_request/put_all_request.h"

#include "core/async/slices.h"
#include "domain/models/process_all_request/process_all_request.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace vel::put_all {

namespace {

using TextOut = std::function<void(std::string_view)>;

// The element type of a list field; void for any other field.
template <class W>
struct ElementOf {
    using type = void;
};
template <class E>
struct ElementOf<wire::ListOf<E>> {
    using type = E;
};

// The elements of a list, joined by commas. A long list (a sort's tens of thousands of tasks) is
// encoded a few thousand elements at a time, in slices side by side, and each round's text goes
// out in the list's order before the next round begins: the text is the same, and only a round of
// it is held at once.
template <class E, class List>
void writeElements(const List &list, const TextOut &out) {
    constexpr qsizetype kPerSlice = 1024;
    const qsizetype n = list.size();
    const qsizetype slices = std::min<qsizetype>(std::max(1u, std::thread::hardware_concurrency()), 8);
    if (n < 2 * kPerSlice || slices < 2) {
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0) out(",");
            out(E::encode(list[i]).dump());
        }
        return;
    }
    std::vector<std::string> texts(static_cast<size_t>(slices));
    for (qsizetype from = 0; from < n; from += slices * kPerSlice) {
        const qsizetype round = std::min(n - from, slices * kPerSlice);
        const size_t used = size_t((round + kPerSlice - 1) / kPerSlice);
        async::inSlices(size_t(round), used, [&](size_t s, size_t begin, size_t end) {
            std::string &text = texts[s];
            text.clear();
            for (qsizetype i = from + qsizetype(begin); i < from + qsizetype(end); ++i) {
                if (i > 0) text += ',';
                text += E::encode(list[i]).dump();
            }
        });
        for (size_t s = 0; s < used; ++s) out(texts[s]);
    }
}

template <class W>
void writeValue(const proto::ValueOf<W> &value, const TextOut &out) {
    using E = typename ElementOf<W>::type;
    if constexpr (std::is_void_v<E>) {
        out(W::encode(value).dump());
    } else {
        out("[");
        writeElements<E>(value, out);
        out("]");
    }
}

// The fields up to and including the tasks list make the head; the rest the tail.
enum class Span { whole, head, tail };

void writeSpan(const PutAllRequest &request, const TextOut &out, Span span) {
    bool inHead = true;
    // The tail goes on after the head's last field.
    bool first = span != Span::tail;
    if (span != Span::tail) out("{");
#define VEL_PW_FIELD(name, key, W, ...)                          \
    if (span == Span::whole || (span == Span::head) == inHead) { \
        if (!first) out(",");                                    \
        first = false;                                           \
        out(Json(key).dump());                                   \
        out(":");                                                \
        writeValue<W>(request.name, out);                        \
    }                                                            \
    if (std::string_view(key) == std::string_view("tasks")) inHead = false;
    VEL_FIELDS_PUT_ALL_REQUEST(VEL_PW_FIELD)
#undef VEL_PW_FIELD
    if (span != Span::head) out("}");
}

} // namespace

void writeText(const PutAllRequest &request, const TextOut &out) { writeSpan(request, out, Span::whole); }
void writeTextHead(const PutAllRequest &request, const TextOut &out) { writeSpan(request, out, Span::head); }
void writeTextTail(const PutAllRequest &request, const TextOut &out) { writeSpan(request, out, Span::tail); }

bool sameHead(const PutAllRequest &a, const PutAllRequest &b) {
    bool inHead = true;
#define VEL_PW_SAME(name, key, W, ...)               \
    if (inHead && !(a.name == b.name)) return false; \
    if (std::string_view(key) == std::string_view("tasks")) inHead = false;
    VEL_FIELDS_PUT_ALL_REQUEST(VEL_PW_SAME)
#undef VEL_PW_SAME
    return true;
}

QList<UserResponse> withCurrentUser(QList<UserResponse> users, const QString &userUid) {
    for (auto &u : users) {
        if (u.uid == userUid) {
            u = u.copyWith({.uid = process_all::currentUserRecordUid()});
            break;
        }
    }
    return users;
}

QList<PutAllRemovedObject> removedFromRows(const DbRows &rows, int *skipped) {
    QList<PutAllRemovedObject> out;
    int bad = 0;
    for (const auto &row : rows) {
        const DbValue uid = row.value(QStringLiteral("uid"));
        if (!uid.isText()) {
            ++bad;
            continue;
        }
        out.push_back({.uid = *uid.toText()});
    }
    if (skipped) *skipped = bad;
    return out;
}

QList<StageResponse> stagesFromRows(const DbRows &rows, QStringList *failures) {
    QList<StageResponse> out;
    for (const auto &row : rows) {
        try {
            out.push_back({.uid = proto::readColumnAs<QString>(row, StageResponse::recordName, "uid"),
                           .name = proto::readColumnAs<QString>(row, StageResponse::recordName, "name"),
                           .color = proto::readColumnAs<QString>(row, StageResponse::recordName, "color")});
        } catch (const DecodeError &e) {
            if (failures) *failures << e.message();
        }
    }
    return out;
}

} // namespace vel::put_all
