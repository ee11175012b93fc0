#pragma once

// The ProcessAll request: the versions of every row the client holds, table by table, and the
// rules the request builders fill it by (full and small sync, the sign-in download).

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_PROCESS_ALL_OBJECT(F) \
    F(uid, "uid", wire::Text) \
    F(usn, "usn", wire::Int)

#define VEL_FIELDS_PROCESS_ALL_USER_PHOTO(F) \
    F(login, "login", wire::Text) \
    F(usn, "usn", wire::Int)
// clang-format on

// The version of one row.
struct ProcessAllRequestObject {
    VEL_RECORD(ProcessAllRequestObject, VEL_FIELDS_PROCESS_ALL_OBJECT)
    struct Changes {
        std::optional<QString> uid;
    };
    ProcessAllRequestObject copyWith(const Changes &c) const {
        ProcessAllRequestObject r = *this;
        if (c.uid) r.uid = *c.uid;
        return r;
    }
};

// The version of one user's photo, addressed by login.
struct ProcessAllRequestUserPhotoObject {
    VEL_RECORD(ProcessAllRequestUserPhotoObject, VEL_FIELDS_PROCESS_ALL_USER_PHOTO)
};

namespace process_all {
using Versions = wire::List<ProcessAllRequestObject>;
using OptVersions = wire::Opt<wire::List<ProcessAllRequestObject>>;
using PhotoVersions = wire::List<ProcessAllRequestUserPhotoObject>;
using OptUids = wire::OptTextList;
} // namespace process_all

// clang-format off
#define VEL_FIELDS_REQUEST_PROCESS_ALL(F) \
    F(sessionUid, "str_uid_session", wire::SecretText) \
    F(systemName, "system_name", wire::Text) \
    F(usersPhotosNew, "ver_emps_fotos", process_all::Versions) \
    F(empsPhotos, "ver_user_foto", process_all::PhotoVersions) \
    F(boardsPhotos, "ver_boards_fotos", process_all::Versions) \
    F(appleId, "appleid", wire::OptText) \
    F(userToken, "user_token", wire::SecretOptText) \
    F(projects, "ver_prjs", process_all::OptVersions) \
    F(boards, "ver_boards", process_all::OptVersions) \
    F(cards, "ver_cards", process_all::OptVersions) \
    F(userGroup, "ver_users_groups", process_all::OptVersions) \
    F(filesRem, "rem_files", process_all::OptUids) \
    F(cardMessagesRem, "rem_card_msgs", process_all::OptUids) \
    F(cardMessages, "ver_card_msgs", process_all::OptVersions) \
    F(employee, "ver_emps", process_all::OptVersions) \
    F(cardFilesRem, "rem_card_files", process_all::OptUids) \
    F(tasks, "ver_tasks", process_all::OptVersions) \
    F(cardsRem, "rem_cards", process_all::OptUids) \
    F(boardsRem, "rem_boards", process_all::OptUids) \
    F(taskMessagesRem, "rem_task_msgs", process_all::OptUids) \
    F(tagsRem, "rem_tags", process_all::OptUids) \
    F(cardFiles, "ver_card_files", process_all::Versions) \
    F(taskMessages, "ver_task_msgs", process_all::OptVersions) \
    F(taskFiles, "ver_task_files", process_all::Versions) \
    F(markers, "ver_markers", process_all::OptVersions) \
    F(tasksRem, "rem_tasks", process_all::OptUids) \
    F(tags, "ver_tags", process_all::OptVersions) \
    F(notifications, "ver_notifications", process_all::OptVersions) \
    F(taskFilesRem, "rem_task_files", process_all::OptUids) \
    F(projectsRem, "rem_prjs", process_all::OptUids) \
    F(files, "ver_files", process_all::Versions) \
    F(userGroupsRem, "rem_users_groups", process_all::OptUids) \
    F(markersRem, "rem_markers", process_all::OptUids)
// clang-format on

// The request record; the sync engine encodes it with toJson and posts it as "ProcessAll".
struct RequestProcessAll {
    VEL_RECORD(RequestProcessAll, VEL_FIELDS_REQUEST_PROCESS_ALL)
};

// What the request builders put into a ProcessAll request.
namespace process_all {

using VersionList = QList<ProcessAllRequestObject>;

// The name every request gives for the client system.
inline QString systemName() { return QStringLiteral("iphoneos"); }
// The uid under which the version list names the signed-in user's own Users row.
inline QString currentUserVersionUid() { return QStringLiteral("currentUser"); }
// The uid under which PutAll, the answers and the sign-in download name it.
inline QString currentUserRecordUid() { return QStringLiteral("current_user"); }

// One version per row of "select uid, usn from <table>", in row order: a NULL usn counts as 0;
// a row whose uid is not text or whose usn is neither NULL nor an integer is left out and
// counted in `skipped` (the run's diagnostics report it).
VersionList versionsFromRows(const DbRows &rows, int *skipped = nullptr);

// The first entry whose uid is the signed-in user's uid, renamed "currentUser".
VersionList withCurrentUser(VersionList employees, const QString &userUid);

// "ver_user_foto": for each row of User_photos (uid, usn) the first Users row (uid, login)
// with the same uid gives the login; photos without a user, a login or a usn give nothing.
QList<ProcessAllRequestUserPhotoObject> userPhotoVersions(const DbRows &photoRows, const DbRows &userRows);

// The versions of every table, as the builder read them.
struct TableVersions {
    VersionList usersPhotos, boardsPhotos, cardFiles, taskFiles, files;
    QList<ProcessAllRequestUserPhotoObject> userPhotos;
    VersionList projects, boards, cards, userGroups, cardMessages, employees, tasks, taskMessages, markers, tags,
            notifications;
};

// A full sync run: every version list filled, every removal list empty, no apple id or token.
RequestProcessAll fullRequest(const QString &sessionUid, const TableVersions &v);
// A small sync run: only the six photo and file lists; every other list absent (null).
RequestProcessAll smallRequest(const QString &sessionUid, const TableVersions &v);

// The request of the first full download after sign-in, written as its own JSON object: it
// names the login and password, clears the session changes, lists the signed-in user as
// "current_user" with usn 0 and has empty lists elsewhere. Not sent without a password or a
// user token: std::nullopt then.
std::optional<Json> signInRequest(const QString &sessionUid, const QString &login,
                                  const std::optional<QString> &password, const std::optional<QString> &userToken);

} // namespace process_all
} // namespace vel
