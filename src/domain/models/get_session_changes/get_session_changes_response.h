#pragma once

// The answer to getsessionchanges: the changes of the session up to a position in the server's
// queue, in the sections of the ProcessAll answer (no photo sections for users, no files).

#include "domain/models/process_all_response/process_all_sections.h"

namespace vel {

// clang-format off
#define VEL_FIELDS_GET_SESSION_CHANGES(F) \
    F(orderStr, "str_order", wire::Int) \
    F(projectsResponse, "prjs", wire::Rec<ProjectsResponse>) \
    F(tasksResponse, "tasks", wire::Rec<TasksResponse>) \
    F(tagsResponse, "tags", wire::Rec<TagsResponse>) \
    F(markersResponse, "markers", wire::Rec<MarkersResponse>) \
    F(taskMessagesResponse, "task_msgs", wire::Rec<TaskMessagesResponse>) \
    F(taskFilesResponse, "task_files", wire::Rec<TaskFilesResponse>) \
    F(usersResponse, "emps", wire::Rec<UsersResponse>) \
    F(boardsResponse, "boards", wire::Rec<BoardsResponse>) \
    F(cardsResponse, "cards", wire::Rec<CardsResponse>) \
    F(cardFilesResponse, "card_files", wire::Rec<CardFilesResponse>) \
    F(cardMessagesResponse, "card_msgs", wire::Rec<CardMessagesResponse>) \
    F(boardPhotosResponse, "boards_fotos", wire::Rec<BoardPhotosResponse>) \
    F(userGroupsResponse, "users_groups", wire::Rec<UserGroupsResponse>)
// clang-format on

struct GetSessionChangesResponse {
    VEL_RECORD(GetSessionChangesResponse, VEL_FIELDS_GET_SESSION_CHANGES)
    // Records of the add lists that could not be read (not on the wire; set by the decoders).
    QList<SkippedRecord> skipped{};
    GetSessionChangesResponse copyWith(const AnswerChanges &c) const {
        GetSessionChangesResponse r = *this;
        if (c.tasksResponse) r.tasksResponse = *c.tasksResponse;
        if (c.usersResponse) r.usersResponse = *c.usersResponse;
        return r;
    }
};

} // namespace vel
