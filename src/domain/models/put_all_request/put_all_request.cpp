#include "domain/models/put_all_request/put_all_request.h"

#include "domain/models/process_all_request/process_all_request.h"

namespace vel::put_all {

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
