/*
 * Picks out of decoded answer sections what the caller applies or fetches next: a users list with
 * one record's uid replaced, and the photo uids to download. The inputs are only read, and each
 * result is a new list.
 */
#include "domain/models/process_all_response/process_all_sections.h"

#include "domain/models/process_all_request/process_all_request.h"

#include <QSet>

namespace vel {

std::optional<QList<UserResponse>> withSignedInUserUid(const QList<UserResponse> &users, const QString &userUid) {
    const QString current = process_all::currentUserRecordUid();
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (users[i].uid == current) {
            // The copy shares its data with the caller's list until the write through out[i]
            // detaches it, so the caller's record keeps its old uid.
            QList<UserResponse> out = users;
            out[i] = users[i].copyWith({.uid = userUid});
            return out;
        }
    }
    return std::nullopt;
}

QStringList boardCoversToDownload(const BoardPhotosResponse &covers) {
    QStringList out;
    QSet<QString> seen;
    for (const auto *list : {&covers.listAddObjects, &covers.listNeedDownloadObjects})
        for (const auto &uid : *list)
            if (!seen.contains(uid)) {
                seen.insert(uid);
                out << uid;
            }
    return out;
}

QStringList employeePhotosToDownload(const EmpPhotosResponse &photos) {
    return photos.listNeedDownloadObjects + photos.listAddObjects;
}

} // namespace vel
