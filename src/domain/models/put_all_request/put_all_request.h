#pragma once

// The PutAll request: the client's changed rows of twelve tables, the uids it deleted, and the
// synchronised settings.

#include "domain/models/auth/verify_user/verify_user_response.h"
#include "domain/models/process_all_response/process_all_response.h"

#include <functional>
#include <string_view>

namespace vel {

// clang-format off
#define VEL_FIELDS_PUT_ALL_REMOVED(F) \
    F(uid, "uid", wire::Text)
// clang-format on

// One row deleted locally, as its tombstone table keeps it.
struct PutAllRemovedObject {
    VEL_RECORD(PutAllRemovedObject, VEL_FIELDS_PUT_ALL_REMOVED)
};

namespace put_all {
using Removed = wire::List<PutAllRemovedObject>;
} // namespace put_all

// clang-format off
#define VEL_FIELDS_PUT_ALL_REQUEST(F) \
    F(sessionUid, "str_uid_session", wire::SecretText) \
    F(systemName, "system_name", wire::Text) \
    F(userToken, "user_token", wire::SecretText) \
    F(cardFiles, "card_files", wire::List<CardFileResponse>) \
    F(cardMessages, "card_msgs", wire::List<CardMessageResponse>) \
    F(cardFilesRem, "card_files_to_remove", put_all::Removed) \
    F(employees, "emps", wire::List<UserResponse>) \
    F(pushToken, "push_token", wire::SecretText) \
    F(cardsRem, "cards_to_remove", put_all::Removed) \
    F(tags, "tags", wire::List<TagResponse>) \
    F(projects, "prjs", wire::List<ProjectResponse>) \
    F(taskMessages, "task_msgs", wire::List<TaskMessageResponse>) \
    F(boards, "boards", wire::List<BoardResponse>) \
    F(markersRem, "markers_to_remove", put_all::Removed) \
    F(userGroupsRem, "users_groups_to_remove", put_all::Removed) \
    F(projectsRem, "projects_to_remove", put_all::Removed) \
    F(tasksRem, "tasks_to_remove", put_all::Removed) \
    F(cards, "cards", wire::List<CardResponse>) \
    F(markers, "markers", wire::List<MarkerResponse>) \
    F(userGroups, "users_groups", wire::List<UserGroupResponse>) \
    F(notificationsRem, "notifications_to_remove", put_all::Removed) \
    F(tasks, "tasks", wire::List<TaskResponse>) \
    F(taskFiles, "task_files", wire::List<TaskFileResponse>) \
    F(tagsRem, "tags_to_remove", put_all::Removed) \
    F(notificationsToVerify, "notifications_to_verify", wire::Text) \
    F(cardMessagesRem, "card_msgs_to_remove", put_all::Removed) \
    F(taskMessagesRem, "task_msgs_to_remove", put_all::Removed) \
    F(boardsRem, "boards_to_remove", put_all::Removed) \
    F(taskFilesRem, "task_files_to_remove", put_all::Removed) \
    F(settings, "settings", wire::Rec<Settings>)
// clang-format on

// Every field is required; the texts this client always leaves empty stay empty strings.
struct PutAllRequest {
    VEL_RECORD(PutAllRequest, VEL_FIELDS_PUT_ALL_REQUEST)
};

namespace put_all {

// The request's JSON text as `request.toJson().dump()` writes it, handed to `out` in pieces:
// each record of a short list is written on its own, and a long list a round of a few thousand
// records at a time (encoded side by side), so that a request of tens of thousands of tasks is
// never held whole as a JSON document (nor, by a caller that compresses the pieces as they come,
// as text).
void writeText(const PutAllRequest &request, const std::function<void(std::string_view)> &out);

// The same text in two spans: the head, from the opening brace up to and including the tasks
// list, and the tail, every field after it and the closing brace. The head of one request followed
// by the tail of another is the text of the second whenever their heads are equal (sameHead).
// A sort's tasks can so be written before the lists built after them are known.
void writeTextHead(const PutAllRequest &request, const std::function<void(std::string_view)> &out);
void writeTextTail(const PutAllRequest &request, const std::function<void(std::string_view)> &out);
bool sameHead(const PutAllRequest &a, const PutAllRequest &b);

// The signed-in user's own Users record travels as "current_user" (the first one only).
QList<UserResponse> withCurrentUser(QList<UserResponse> users, const QString &userUid);

// One removal per tombstone row, in table order; rows whose uid is not text are left out and
// counted in `skipped`.
QList<PutAllRemovedObject> removedFromRows(const DbRows &rows, int *skipped = nullptr);

// A board's columns from its rows of Stages (read in ascending `orderNew`): uid, name and colour
// texts; a row that lacks one is left out of its board and reported in `failures`.
QList<StageResponse> stagesFromRows(const DbRows &rows, QStringList *failures = nullptr);

// Records built from rows with `fromMap`; rows that cannot be converted are left out and their
// failures returned in `failures` for the run's diagnostics.
template <class R>
QList<R> recordsFromRows(const DbRows &rows, QStringList *failures = nullptr) {
    QList<R> out;
    out.reserve(qsizetype(rows.size()));
    for (const auto &row : rows) {
        try {
            out.push_back(R::fromMap(row));
        } catch (const DecodeError &e) {
            if (failures) *failures << e.message();
        }
    }
    return out;
}

} // namespace put_all
} // namespace vel
