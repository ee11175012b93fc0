#include "domain/models/put_all_request/put_all_request.h"

#include "domain/models/process_all_request/process_all_request.h"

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

template <class W>
void writeValue(const proto::ValueOf<W> &value, const TextOut &out) {
    using E = typename ElementOf<W>::type;
    if constexpr (std::is_void_v<E>) {
        out(W::encode(value).dump());
    } else {
        out("[");
        bool first = true;
        for (const auto &element : value) {
            if (!first) out(",");
            first = false;
            out(E::encode(element).dump());
        }
        out("]");
    }
}

} // namespace

void writeText(const PutAllRequest &request, const TextOut &out) {
    out("{");
    bool first = true;
#define VEL_PW_FIELD(name, key, W, ...) \
    if (!first) out(",");               \
    first = false;                      \
    out(Json(key).dump());              \
    out(":");                           \
    writeValue<W>(request.name, out);
    VEL_FIELDS_PUT_ALL_REQUEST(VEL_PW_FIELD)
#undef VEL_PW_FIELD
    out("}");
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
