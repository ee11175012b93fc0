#pragma once

// The answer to getsessionchanges: the changes of the session up to a position in the server's
// queue, in the sections of the ProcessAll answer (no photo sections for users, no files).

#include "domain/models/process_all_response/process_all_sections.h"

namespace vel {

// clang-format off
#define VEL_FIELDS_GET_SESSION_CHANGES(F) \
    F(orderStr, "str_order", wire::Int) \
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
    F(userGroupsResponse, "users_groups", wire::Part<UserGroupsResponse>)
// clang-format on

struct GetSessionChangesResponse {
    VEL_RECORD(GetSessionChangesResponse, VEL_FIELDS_GET_SESSION_CHANGES)
    // Records of the add lists that could not be read (not on the wire; set by the decoders).
    QList<SkippedRecord> skipped{};
    // The tasks and cards whose files or messages the answer deletes, as the store knew them
    // before it applied the answer (not on the wire; set by the session runner): their rows show
    // those counts.
    QStringList taskUidsOfRemovedRows{};
    QStringList cardUidsOfRemovedRows{};
    GetSessionChangesResponse copyWith(const AnswerChanges &c) const {
        GetSessionChangesResponse r = *this;
        if (c.tasksResponse) r.tasksResponse = *c.tasksResponse;
        if (c.usersResponse) r.usersResponse = *c.usersResponse;
        return r;
    }
};

} // namespace vel
