/*
 * Defines the requests a task list reacts to, one small struct per request, and joins them in the
 * variant TaskListEvent. The shared base is empty and has no virtual functions, so a handler tells
 * events apart by the variant's active type and not through a base pointer. A struct that is
 * missing from the variant's list cannot be held by it. Because events are filled by position
 * after the leading {} for the base, the order of the fields is part of their interface.
 */
#pragma once

// The events of TaskListBloc. Each is an immutable value behind a shared pointer.

#include "data/services/sync_service/sync_events.h"
#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_list_result.h"

#include <QDateTime>
#include <QList>
#include <memory>
#include <optional>
#include <variant>

namespace vel {

// The common base of the events: plain values, built as aggregates ({{}, fields...}).
struct TaskListBlocEvent {};

// The argument is null unless the sender supplies it, while the flags have usable defaults. It is
// shared and const, so copying the event does not copy the argument.
struct LoadTaskListByParameterEvent : TaskListBlocEvent {
    std::shared_ptr<const TaskArgument> argument;
    bool replaceState = true;
    bool shouldReset = false;
    bool inWorker = true;
    bool navigateToToday = false;
};
// Despite the name, this carries the whole new task and not just its uid.
struct UpdateTaskListByUidEvent : TaskListBlocEvent {
    TaskElement task;
    bool isFromSync = false;
    bool filesOnly = false;
};
struct UpdateChildParentNamesEvent : TaskListBlocEvent {
    QString uid;
    QString name;
};
struct ApplyLocalTaskStatusEvent : TaskListBlocEvent {
    QString uid;
    int status = 0;
    bool isUndo = false;
};
// The third value differs from ApplyLocalTaskStatusEvent: {{}, uid, 1, true} sets createRepeat
// here but isUndo there. Name the fields when changing one event into the other.
struct UpdateTaskStatusEvent : TaskListBlocEvent {
    QString uid;
    int status = 0;
    bool createRepeat = false;
    bool isUndo = false;
};
struct UpdateTaskNotifyDetailsEvent : TaskListBlocEvent {
    TaskElement task;
    NotifyDetails notifyDetails;
};
struct WrapTaskEvent : TaskListBlocEvent {
    QString uid;
};
struct UnwrapTaskEvent : TaskListBlocEvent {
    QString uid;
};
// The two ends are optional independently of each other, so an event can carry a begin without an
// end, or the reverse.
struct ChangeTermTasksEvent : TaskListBlocEvent {
    std::optional<QDateTime> termBegin;
    std::optional<QDateTime> termEnd;
    QList<TaskElement> tasks;
};
struct FastChangeDateEvent : TaskListBlocEvent {
    TaskElement task;
    bool toToday = true;
};
struct ChangeSharedUsersEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
    QStringList emails;
};
struct AssignTaskEvent : TaskListBlocEvent {
    std::optional<QString> personEmail; // absent: the signed-in user
    QList<TaskElement> tasks;
};
struct ReadTaskEvent : TaskListBlocEvent {
    QString uid;
};
// Carries a single uid although the name is plural; DeleteMultiChoiceTasksEvent takes a list of
// whole tasks.
struct DeleteTasksEvent : TaskListBlocEvent {
    QString uid;
};
struct DeleteMultiChoiceTasksEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
};
// An absent project is a separate case from a ProjectElement with blank fields, so test the
// optional before reading it.
struct ChangeTasksProjectEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
    std::optional<ProjectElement> project;
};
struct ChangeTasksColorEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
    std::optional<MarkerElement> marker;
};
// Tags come as a plain list, unlike the optional project and marker above, so an empty list is the
// only way to carry no tags.
struct ChangeTasksTagEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
    QList<TagElement> tags;
};
struct ChangeUnreadTasksEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
};
struct ChangeReadTasksEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
};
struct AppendTaskEvent : TaskListBlocEvent {};
// TaskListMembership::belongsAsNewTask decides whether this task shows in the open list.
struct PrependTaskEvent : TaskListBlocEvent {
    TaskElement task;
};
// toTop comes before task, so a positional build reads {{}, false, task}.
struct MoveTaskEvent : TaskListBlocEvent {
    bool toTop = true;
    TaskElement task;
};
struct PasteSubTaskCutEvent : TaskListBlocEvent {
    TaskElement parent;
    QList<TaskElement> buffered;
};
struct PasteSubTaskCopyEvent : TaskListBlocEvent {
    TaskElement parent;
    QList<TaskElement> buffered;
};
struct ToggleShowCompletedEvent : TaskListBlocEvent {};
struct PasteTaskCutEvent : TaskListBlocEvent {
    QList<TaskElement> buffered;
};
struct PasteTaskCopyEvent : TaskListBlocEvent {
    QList<TaskElement> buffered;
};
struct SortTaskListEvent : TaskListBlocEvent {
    SortTaskType sortType = SortTaskType::name;
};
struct ClearTaskListEvent : TaskListBlocEvent {};
struct UpdateTasksAfterTagRemovedEvent : TaskListBlocEvent {
    QString tagUid;
};
struct UpdateTasksAfterMarkerRemovedEvent : TaskListBlocEvent {
    QString markerUid;
};
struct UpdateTasksAfterProjectRemovedEvent : TaskListBlocEvent {
    QList<TaskElement> tasks;
};
// Three independent optionals: the type itself does not limit an event to one of them, so a
// handler has to test each.
struct UpdateTasksAfterEntityUpdatedEvent : TaskListBlocEvent {
    std::optional<MarkerElement> marker;
    std::optional<TagElement> tag;
    std::optional<ProjectElement> project;
};
struct HandleSyncDataChangedEvent : TaskListBlocEvent {
    DataChangedEvent change;
};
struct AddExistingTaskEvent : TaskListBlocEvent {
    TaskElement task;
};
struct ClearTaskListDeletedTasksEvent : TaskListBlocEvent {
    QStringList uids;
};
struct DragAndDropEvent : TaskListBlocEvent {
    QString selectedItemUID;
    QString targetItemUID;
    double targetItemIndex = 0;
    std::optional<QString> anchorItemUID;
    // Three states: absent, before and after. Testing the optional itself only tells whether a
    // value is present, so a held false still counts as true; dereference it to get the side.
    std::optional<bool> insertBeforeAnchor;
    std::shared_ptr<const TaskArgument> argument;
};

using TaskListEvent = std::variant<
        LoadTaskListByParameterEvent, UpdateTaskListByUidEvent, UpdateChildParentNamesEvent, ApplyLocalTaskStatusEvent,
        UpdateTaskStatusEvent, UpdateTaskNotifyDetailsEvent, WrapTaskEvent, UnwrapTaskEvent, ChangeTermTasksEvent,
        FastChangeDateEvent, ChangeSharedUsersEvent, AssignTaskEvent, ReadTaskEvent, DeleteTasksEvent,
        DeleteMultiChoiceTasksEvent, ChangeTasksProjectEvent, ChangeTasksColorEvent, ChangeTasksTagEvent,
        ChangeUnreadTasksEvent, ChangeReadTasksEvent, AppendTaskEvent, PrependTaskEvent, MoveTaskEvent,
        PasteSubTaskCutEvent, PasteSubTaskCopyEvent, ToggleShowCompletedEvent, PasteTaskCutEvent, PasteTaskCopyEvent,
        SortTaskListEvent, ClearTaskListEvent, UpdateTasksAfterTagRemovedEvent, UpdateTasksAfterMarkerRemovedEvent,
        UpdateTasksAfterProjectRemovedEvent, UpdateTasksAfterEntityUpdatedEvent, HandleSyncDataChangedEvent,
        AddExistingTaskEvent, ClearTaskListDeletedTasksEvent, DragAndDropEvent>;

} // namespace vel
