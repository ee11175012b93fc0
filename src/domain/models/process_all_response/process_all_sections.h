#pragma once

// The per-table sections of the ProcessAll and session-changes answers, the photo sections and
// the files section, and the whole ProcessAll answer.

#include "domain/models/process_all_response/process_all_response.h"

namespace vel {

// clang-format off
// A section whose four lists are all required.
#define VEL_SECTION_REQUIRED(F, Entity) \
    F(listDeleteObjects, "list_delete_objects", wire::PartTextList) \
    F(listSendObjects, "list_send_objects", wire::PartTextList) \
    F(listProcessDeleted, "list_process_deleted", wire::PartTextList) \
    F(listAddObjects, "list_add_objects", wire::AddList<Entity>)

// The projects and tasks sections: every list may be absent, and the server may add an error
// text that the client only carries.
#define VEL_SECTION_OPTIONAL(F, Entity) \
    F(listDeleteObjects, "list_delete_objects", wire::OptPartTextList) \
    F(listSendObjects, "list_send_objects", wire::OptPartTextList) \
    F(listProcessDeleted, "list_process_deleted", wire::OptPartTextList) \
    F(listAddObjects, "list_add_objects", wire::Opt<wire::AddList<Entity>>) \
    F(errorString, "error_string", wire::OptText)

#define VEL_FIELDS_PROJECTS_SECTION(F) VEL_SECTION_OPTIONAL(F, ProjectResponse)
#define VEL_FIELDS_TASKS_SECTION(F) VEL_SECTION_OPTIONAL(F, TaskResponse)
#define VEL_FIELDS_TAGS_SECTION(F) VEL_SECTION_REQUIRED(F, TagResponse)
#define VEL_FIELDS_MARKERS_SECTION(F) VEL_SECTION_REQUIRED(F, MarkerResponse)
#define VEL_FIELDS_TASK_MESSAGES_SECTION(F) VEL_SECTION_REQUIRED(F, TaskMessageResponse)
#define VEL_FIELDS_TASK_FILES_SECTION(F) VEL_SECTION_REQUIRED(F, TaskFileResponse)
#define VEL_FIELDS_USERS_SECTION(F) VEL_SECTION_REQUIRED(F, UserResponse)
#define VEL_FIELDS_BOARDS_SECTION(F) VEL_SECTION_REQUIRED(F, BoardResponse)
#define VEL_FIELDS_CARDS_SECTION(F) VEL_SECTION_REQUIRED(F, CardResponse)
#define VEL_FIELDS_CARD_FILES_SECTION(F) VEL_SECTION_REQUIRED(F, CardFileResponse)
#define VEL_FIELDS_CARD_MESSAGES_SECTION(F) VEL_SECTION_REQUIRED(F, CardMessageResponse)
// Departments: the delete and processed lists may be absent.
#define VEL_FIELDS_USER_GROUPS_SECTION(F) \
    F(listDeleteObjects, "list_delete_objects", wire::OptPartTextList) \
    F(listSendObjects, "list_send_objects", wire::PartTextList) \
    F(listProcessDeleted, "list_process_deleted", wire::OptPartTextList) \
    F(listAddObjects, "list_add_objects", wire::AddList<UserGroupResponse>)

// Board covers and employee or user photos; the third list is "list_new_objects" on the wire.
#define VEL_FIELDS_PHOTOS_SECTION(F) \
    F(listSendObjects, "list_send_objects", wire::PartTextList) \
    F(listNeedDownloadObjects, "list_need_download_objects", wire::PartTextList) \
    F(listAddObjects, "list_new_objects", wire::PartTextList)

#define VEL_FIELDS_FILES_SECTION(F) \
    F(listSendObjects, "list_send_objects", wire::PartTextList) \
    F(listDeleteObjects, "list_delete_objects", wire::PartTextList) \
    F(listProcessObjects, "list_process_deleted", wire::PartTextList)
// clang-format on

struct ProjectsResponse {
    VEL_RECORD(ProjectsResponse, VEL_FIELDS_PROJECTS_SECTION)
};
using Prjs = ProjectsResponse;
struct TasksResponse {
    VEL_RECORD(TasksResponse, VEL_FIELDS_TASKS_SECTION)
};
struct TagsResponse {
    VEL_RECORD(TagsResponse, VEL_FIELDS_TAGS_SECTION)
};
struct MarkersResponse {
    VEL_RECORD(MarkersResponse, VEL_FIELDS_MARKERS_SECTION)
};
struct TaskMessagesResponse {
    VEL_RECORD(TaskMessagesResponse, VEL_FIELDS_TASK_MESSAGES_SECTION)
};
struct TaskFilesResponse {
    VEL_RECORD(TaskFilesResponse, VEL_FIELDS_TASK_FILES_SECTION)
};

struct UsersResponse {
    VEL_RECORD(UsersResponse, VEL_FIELDS_USERS_SECTION)
    struct Changes {
        std::optional<QList<UserResponse>> listAddObjects;
    };
    UsersResponse copyWith(const Changes &c) const {
        UsersResponse r = *this;
        if (c.listAddObjects) r.listAddObjects = *c.listAddObjects;
        return r;
    }
};

struct BoardsResponse {
    VEL_RECORD(BoardsResponse, VEL_FIELDS_BOARDS_SECTION)
};
struct CardsResponse {
    VEL_RECORD(CardsResponse, VEL_FIELDS_CARDS_SECTION)
};
struct CardFilesResponse {
    VEL_RECORD(CardFilesResponse, VEL_FIELDS_CARD_FILES_SECTION)
};
struct CardMessagesResponse {
    VEL_RECORD(CardMessagesResponse, VEL_FIELDS_CARD_MESSAGES_SECTION)
};
struct UserGroupsResponse {
    VEL_RECORD(UserGroupsResponse, VEL_FIELDS_USER_GROUPS_SECTION)
};
struct BoardPhotosResponse {
    VEL_RECORD(BoardPhotosResponse, VEL_FIELDS_PHOTOS_SECTION)
};
struct EmpPhotosResponse {
    VEL_RECORD(EmpPhotosResponse, VEL_FIELDS_PHOTOS_SECTION)
};
struct FilesResponse {
    VEL_RECORD(FilesResponse, VEL_FIELDS_FILES_SECTION)
};

// clang-format off
#define VEL_FIELDS_RESPONSE_PROCESS_ALL(F) \
    F(projectsResponse, "prjs", wire::Part<ProjectsResponse>) \
    F(tasksResponse, "tasks", wire::Part<TasksResponse>) \
    F(tagsResponse, "tags", wire::Part<TagsResponse>) \
    F(markersResponse, "markers", wire::Part<MarkersResponse>) \
    F(taskMessagesResponse, "task_msgs", wire::Part<TaskMessagesResponse>) \
    F(taskFilesResponse, "task_files", wire::Part<TaskFilesResponse>) \
    F(usersResponse, "emps", wire::Part<UsersResponse>) \
    F(boardsResponse, "boards", wire::Part<BoardsResponse>) \
    F(cardsResponse, "cards", wire::Part<CardsResponse>) \
    F(cardFilesResponse, "card_files", wire::Part<CardFilesResponse>) \
    F(cardMessagesResponse, "card_msgs", wire::Part<CardMessagesResponse>) \
    F(boardPhotosResponse, "boards_fotos", wire::Part<BoardPhotosResponse>) \
    F(empsPhotosResponse, "emps_fotos", wire::Part<EmpPhotosResponse>) \
    F(userPhotosResponse, "users_fotos", wire::Part<EmpPhotosResponse>) \
    F(filesResponse, "files", wire::Part<FilesResponse>) \
    F(userGroupsResponse, "users_groups", wire::Part<UserGroupsResponse>)
// clang-format on

// Copies of an answer with replaced sections, for the envelopes that have them.
struct AnswerChanges {
    std::optional<TasksResponse> tasksResponse;
    std::optional<UsersResponse> usersResponse;
};

// The answer to ProcessAll.
struct ResponseProcessAll {
    VEL_RECORD(ResponseProcessAll, VEL_FIELDS_RESPONSE_PROCESS_ALL)
    // Records of the add lists that could not be read (not on the wire; set by the decoders).
    QList<SkippedRecord> skipped{};
    // The tasks and cards whose files or messages the answer deletes, as the store knew them
    // before it applied the answer (not on the wire; set by the session runner): their rows show
    // those counts.
    QStringList taskUidsOfRemovedRows{};
    QStringList cardUidsOfRemovedRows{};
    // The session's VerifyUser stored a changed members list (not on the wire; set by the
    // session runner).
    bool membersChanged = false;
    ResponseProcessAll copyWith(const AnswerChanges &c) const {
        ResponseProcessAll r = *this;
        if (c.tasksResponse) r.tasksResponse = *c.tasksResponse;
        if (c.usersResponse) r.usersResponse = *c.usersResponse;
        return r;
    }
};

// The users' list with the first "current_user" record renamed to the signed-in user's uid;
// std::nullopt when there is none (the answer is then applied as decoded).
std::optional<QList<UserResponse>> withSignedInUserUid(const QList<UserResponse> &users, const QString &userUid);

// An answer whose "emps" section names the signed-in user as "current_user", rewritten to the
// user's own uid; other answers come back unchanged.
template <class Answer>
Answer withSignedInUser(const Answer &answer, const QString &userUid) {
    auto list = withSignedInUserUid(answer.usersResponse.listAddObjects, userUid);
    if (!list) return answer;
    return answer.copyWith({.usersResponse = answer.usersResponse.copyWith({.listAddObjects = *list})});
}

// Board covers to download: "list_new_objects" first, then "list_need_download_objects", each
// uid once.
QStringList boardCoversToDownload(const BoardPhotosResponse &covers);
// Employee photos to download: "list_need_download_objects" then "list_new_objects", duplicates
// kept.
QStringList employeePhotosToDownload(const EmpPhotosResponse &photos);

} // namespace vel
