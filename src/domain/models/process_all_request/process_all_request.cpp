/*
 * Turns database rows into version lists and those lists into ProcessAll requests. The row readers
 * run first and feed a TableVersions, from which fullRequest and smallRequest copy their lists;
 * signInRequest needs no rows and runs fullRequest on empty tables to get the record's encoding.
 * The functions share no state, so the only order that counts is reading before building.
 */
#include "domain/models/process_all_request/process_all_request.h"

namespace vel::process_all {

VersionList versionsFromRows(const DbRows &rows, int *skipped) {
    VersionList out;
    out.reserve(qsizetype(rows.size()));
    int bad = 0;
    for (const auto &row : rows) {
        const DbValue uid = row.value(QStringLiteral("uid"));
        const DbValue usn = row.value(QStringLiteral("usn"));
        // Skipping a bad row keeps the rest usable and makes the dereferences below valid: rows
        // (a, NULL), (b, 7) and (NULL, 3) give a:0 and b:7, with bad at 1.
        if (!uid.isText() || !(usn.isNull() || usn.isInt())) {
            ++bad;
            continue;
        }
        out.push_back({.uid = *uid.toText(), .usn = usn.isNull() ? 0 : *usn.toInt()});
    }
    // Overwrites the caller's count, even with 0, so totals over several tables must be added up
    // outside.
    if (skipped) *skipped = bad;
    return out;
}

VersionList withCurrentUser(VersionList employees, const QString &userUid) {
    for (auto &e : employees) {
        if (e.uid == userUid) {
            // Only the uid changes; the usn stays, and with no match the list returns as it came.
            e = e.copyWith({.uid = currentUserVersionUid()});
            break;
        }
    }
    return employees;
}

QList<ProcessAllRequestUserPhotoObject> userPhotoVersions(const DbRows &photoRows, const DbRows &userRows) {
    QList<ProcessAllRequestUserPhotoObject> out;
    for (const auto &photo : photoRows) {
        const DbValue uid = photo.value(QStringLiteral("uid"));
        const DbValue usn = photo.value(QStringLiteral("usn"));
        // A NULL usn drops the photo here, while versionsFromRows would count it as 0.
        if (uid.isNull() || !usn.isInt()) continue;
        for (const auto &user : userRows) {
            if (user.value(QStringLiteral("uid")) != uid) continue;
            const DbValue login = user.value(QStringLiteral("login"));
            if (login.isText()) out.push_back({.login = *login.toText(), .usn = *usn.toInt()});
            // The first matching user settles the photo, even when its login is not text; a later
            // duplicate is not tried.
            break;
        }
    }
    return out;
}

RequestProcessAll fullRequest(const QString &sessionUid, const TableVersions &v) {
    const QStringList none;
    // Designated initializers must follow the order in which the field table declares the members,
    // so a field moved there has to move here too.
    return RequestProcessAll{
            .sessionUid = sessionUid,
            .systemName = systemName(),
            .usersPhotosNew = v.usersPhotos,
            .empsPhotos = v.userPhotos,
            .boardsPhotos = v.boardsPhotos,
            .appleId = std::nullopt,
            .userToken = std::nullopt,
            .projects = v.projects,
            .boards = v.boards,
            .cards = v.cards,
            .userGroup = v.userGroups,
            .filesRem = none,
            .cardMessagesRem = none,
            .cardMessages = v.cardMessages,
            .employee = v.employees,
            .cardFilesRem = none,
            .tasks = v.tasks,
            .cardsRem = none,
            .boardsRem = none,
            .taskMessagesRem = none,
            .tagsRem = none,
            .cardFiles = v.cardFiles,
            .taskMessages = v.taskMessages,
            .taskFiles = v.taskFiles,
            .markers = v.markers,
            .tasksRem = none,
            .tags = v.tags,
            .notifications = v.notifications,
            .taskFilesRem = none,
            .projectsRem = none,
            .files = v.files,
            .userGroupsRem = none,
            .markersRem = none,
    };
}

RequestProcessAll smallRequest(const QString &sessionUid, const TableVersions &v) {
    // Fields not named here keep their defaults, which leaves the optional lists absent rather
    // than present and empty as in fullRequest.
    return RequestProcessAll{
            .sessionUid = sessionUid,
            .systemName = systemName(),
            .usersPhotosNew = v.usersPhotos,
            .empsPhotos = v.userPhotos,
            .boardsPhotos = v.boardsPhotos,
            .cardFiles = v.cardFiles,
            .taskFiles = v.taskFiles,
            .files = v.files,
    };
}

std::optional<Json> signInRequest(const QString &sessionUid, const QString &login,
                                  const std::optional<QString> &password, const std::optional<QString> &userToken) {
    if (!password && !userToken) return std::nullopt;
    // The record's encoding, with every list empty and the signed-in user's version entry.
    RequestProcessAll base = fullRequest(sessionUid, TableVersions{});
    base.employee = VersionList{{.uid = currentUserRecordUid(), .usn = 0}};
    base.userToken = userToken;
    const Json record = base.toJson();

    Json out = Json::object();
    auto &o = proto::entries(out);
    o.emplace_back("name", proto::toJsonText(login));
    o.emplace_back("password", password ? proto::toJsonText(*password) : Json(nullptr));
    Json clear = Json::object();
    clear["str_order"] = "1000000000";
    o.emplace_back("clear_session_changes", std::move(clear));
    // Appends the record's keys after the three above, in the record's order; user_token comes
    // along from base.
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.key() == "appleid") continue;
        o.emplace_back(it.key(), it.value());
    }
    return out;
}

} // namespace vel::process_all
