#pragma once

// The answer to PutAll: per table, the rows the client deletes, its deletions the server has
// processed, the rows refused with a reason and the server's current version of the rows it
// accepted.

#include "domain/models/process_all_response/process_all_response.h"

namespace vel {

// clang-format off
#define VEL_FIELDS_PUT_ALL_ENTRY(F) \
    F(uid, "uid", wire::Text) \
    F(errorString, "error_string", wire::Text)

#define VEL_PUT_PART_REQUIRED(F, Entity) \
    F(listDeleteObjects, "list_delete_objects", wire::PartTextList) \
    F(listProcessDeleted, "list_process_deleted", wire::PartList<wire::Rec<PutAllProcessDeletedObject>>) \
    F(listFailedObjects, "list_failed_objects", wire::PartList<wire::Rec<PutAllFailedObject>>) \
    F(listChangeObjects, "list_change_objects", wire::AddList<Entity>)

// The projects part alone may leave out any of its lists.
#define VEL_PUT_PART_OPTIONAL(F, Entity) \
    F(listDeleteObjects, "list_delete_objects", wire::OptPartTextList) \
    F(listProcessDeleted, "list_process_deleted", wire::Opt<wire::PartList<wire::Rec<PutAllProcessDeletedObject>>>) \
    F(listFailedObjects, "list_failed_objects", wire::Opt<wire::PartList<wire::Rec<PutAllFailedObject>>>) \
    F(listChangeObjects, "list_change_objects", wire::Opt<wire::AddList<Entity>>)

#define VEL_FIELDS_PUT_PROJECTS(F) VEL_PUT_PART_OPTIONAL(F, ProjectResponse)
#define VEL_FIELDS_PUT_TASKS(F) VEL_PUT_PART_REQUIRED(F, TaskResponse)
#define VEL_FIELDS_PUT_TAGS(F) VEL_PUT_PART_REQUIRED(F, TagResponse)
#define VEL_FIELDS_PUT_MARKERS(F) VEL_PUT_PART_REQUIRED(F, MarkerResponse)
#define VEL_FIELDS_PUT_TASK_MESSAGES(F) VEL_PUT_PART_REQUIRED(F, TaskMessageResponse)
#define VEL_FIELDS_PUT_TASK_FILES(F) VEL_PUT_PART_REQUIRED(F, TaskFileResponse)
#define VEL_FIELDS_PUT_USERS(F) VEL_PUT_PART_REQUIRED(F, UserResponse)
#define VEL_FIELDS_PUT_BOARDS(F) VEL_PUT_PART_REQUIRED(F, BoardResponse)
#define VEL_FIELDS_PUT_CARDS(F) VEL_PUT_PART_REQUIRED(F, CardResponse)
#define VEL_FIELDS_PUT_CARD_FILES(F) VEL_PUT_PART_REQUIRED(F, CardFileResponse)
#define VEL_FIELDS_PUT_CARD_MESSAGES(F) VEL_PUT_PART_REQUIRED(F, CardMessageResponse)
#define VEL_FIELDS_PUT_USER_GROUPS(F) VEL_PUT_PART_REQUIRED(F, UserGroupResponse)
// clang-format on

// A row the server refused, with its reason.
struct PutAllFailedObject {
    VEL_RECORD(PutAllFailedObject, VEL_FIELDS_PUT_ALL_ENTRY)
};
// A deletion of the client that the server has processed.
struct PutAllProcessDeletedObject {
    VEL_RECORD(PutAllProcessDeletedObject, VEL_FIELDS_PUT_ALL_ENTRY)
};

struct PutProjectsResponse {
    VEL_RECORD(PutProjectsResponse, VEL_FIELDS_PUT_PROJECTS)
};
struct PutTasksResponse {
    VEL_RECORD(PutTasksResponse, VEL_FIELDS_PUT_TASKS)
};
struct PutTagsResponse {
    VEL_RECORD(PutTagsResponse, VEL_FIELDS_PUT_TAGS)
};
struct PutMarkersResponse {
    VEL_RECORD(PutMarkersResponse, VEL_FIELDS_PUT_MARKERS)
};
struct PutTaskMessagesResponse {
    VEL_RECORD(PutTaskMessagesResponse, VEL_FIELDS_PUT_TASK_MESSAGES)
};
struct PutTaskFilesResponse {
    VEL_RECORD(PutTaskFilesResponse, VEL_FIELDS_PUT_TASK_FILES)
};
struct PutUsersResponse {
    VEL_RECORD(PutUsersResponse, VEL_FIELDS_PUT_USERS)
    struct Changes {
        std::optional<QList<UserResponse>> listChangeObjects;
    };
    PutUsersResponse copyWith(const Changes &c) const {
        PutUsersResponse r = *this;
        if (c.listChangeObjects) r.listChangeObjects = *c.listChangeObjects;
        return r;
    }
};
struct PutBoardsResponse {
    VEL_RECORD(PutBoardsResponse, VEL_FIELDS_PUT_BOARDS)
};
struct PutCardResponse {
    VEL_RECORD(PutCardResponse, VEL_FIELDS_PUT_CARDS)
};
struct PutCardFilesResponse {
    VEL_RECORD(PutCardFilesResponse, VEL_FIELDS_PUT_CARD_FILES)
};
struct PutCardMessagesResponse {
    VEL_RECORD(PutCardMessagesResponse, VEL_FIELDS_PUT_CARD_MESSAGES)
};
struct PutUserGroupsResponse {
    VEL_RECORD(PutUserGroupsResponse, VEL_FIELDS_PUT_USER_GROUPS)
};

// clang-format off
#define VEL_FIELDS_PUT_ALL_RESPONSE(F) \
    F(projectsResponse, "prjs", wire::Part<PutProjectsResponse>) \
    F(tasksResponse, "tasks", wire::Part<PutTasksResponse>) \
    F(tagsResponse, "tags", wire::Part<PutTagsResponse>) \
    F(markersResponse, "markers", wire::Part<PutMarkersResponse>) \
    F(taskMessagesResponse, "task_msgs", wire::Part<PutTaskMessagesResponse>) \
    F(taskFilesResponse, "task_files", wire::Part<PutTaskFilesResponse>) \
    F(usersResponse, "emps", wire::Part<PutUsersResponse>) \
    F(boardsResponse, "boards", wire::Part<PutBoardsResponse>) \
    F(cardsResponse, "cards", wire::Part<PutCardResponse>) \
    F(cardFilesResponse, "card_files", wire::Part<PutCardFilesResponse>) \
    F(cardMessagesResponse, "card_msgs", wire::Part<PutCardMessagesResponse>) \
    F(userGroupsResponse, "users_groups", wire::Part<PutUserGroupsResponse>)
// clang-format on

struct PutAllResponse {
    VEL_RECORD(PutAllResponse, VEL_FIELDS_PUT_ALL_RESPONSE)
    // Records and parts that could not be read (not on the wire; set by the decoders).
    QList<SkippedRecord> skipped{};
    struct Changes {
        std::optional<PutTasksResponse> tasksResponse;
        std::optional<PutUsersResponse> usersResponse;
    };
    PutAllResponse copyWith(const Changes &c) const {
        PutAllResponse r = *this;
        if (c.tasksResponse) r.tasksResponse = *c.tasksResponse;
        if (c.usersResponse) r.usersResponse = *c.usersResponse;
        return r;
    }
};

namespace put_all {

// The answer with the first changed-users record named "current_user" given the signed-in
// user's uid; unchanged when there is none.
PutAllResponse withSignedInUser(const PutAllResponse &answer, const QString &userUid);

// Why the server refused a row, read from "error_string" after trimming and lower-casing.
enum class RefusalReason { AccessDenied, NotFound, Unknown };
RefusalReason classifyRefusal(const QString &errorString);
QString refusalReasonName(RefusalReason reason);

// Whether a uid has the 36-character form 8-4-4-4-12 of hexadecimal digits; the diagnostics keep
// only such uids.
bool isUidShaped(const QString &uid);

// The uids deleted on the server side of a part: "list_delete_objects" and then the processed
// deletions, each once.
template <class Part>
QStringList deletedUids(const Part &part);
template <class Part>
QStringList changedUids(const Part &part);

} // namespace put_all

// Absent lists of the projects part count as empty ones.
namespace put_all::detail {
template <class T>
const QList<T> &listOf(const QList<T> &l) {
    return l;
}
template <class T>
const QList<T> &listOf(const std::optional<QList<T>> &l) {
    static const QList<T> empty;
    return l ? *l : empty;
}
} // namespace put_all::detail

template <class Part>
QStringList put_all::deletedUids(const Part &part) {
    QStringList out;
    for (const auto &uid : detail::listOf(part.listDeleteObjects))
        if (!out.contains(uid)) out << uid;
    for (const auto &e : detail::listOf(part.listProcessDeleted))
        if (!out.contains(e.uid)) out << e.uid;
    return out;
}

template <class Part>
QStringList put_all::changedUids(const Part &part) {
    QStringList out;
    for (const auto &r : detail::listOf(part.listChangeObjects)) out << r.uid;
    return out;
}

} // namespace vel
