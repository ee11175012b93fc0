#pragma once

// The holder behind one open task: it keeps the task, stores every edit through the task data
// services, tells the open lists and asks for a sync.
//
// Changes shown before they are stored (project, colour marker, a check box of the description)
// are taken back when the store fails, so the screen never shows a value the database lacks.
// Edits that need a right check it here, whatever view sent them: the name, the description,
// deletion and sharing belong to the task's creator; the status to its creator or performer.

#include "core/utils/clock/clock.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "state/bloc.h"

#include <functional>
#include <optional>
#include <variant>

namespace vel {

struct UpdateTaskPropertiesNameEvent {
    QString uid;
    QString name;
    QString description;
    bool isName = true; // else the description changed
};
struct TaskPropertiesMarkdownCheckboxTapEvent {
    int offset = 0;
    bool checked = false;
};
struct UpdateTaskPropertiesStatusEvent {
    QString uid;
    bool canShow = true;
    int status = 0;
    QString source;
};
struct UpdateTaskPropertiesProjectEvent {
    QString uid;
    std::optional<ProjectElement> project;
};
struct UpdateTaskPropertiesTagsEvent {
    QString taskUid;
    QList<TagElement> tags;
};
struct UpdateTaskPropertiesMarkerEvent {
    QStringList uids;
    std::optional<MarkerElement> marker;
};
struct ChangeTaskSharedUsersEvent {
    QList<TaskElement> tasks;
    QStringList emails;
};
struct DeleteTaskEvent {
    QString uid;
};
using TaskPropertiesEvent =
        std::variant<UpdateTaskPropertiesNameEvent, TaskPropertiesMarkdownCheckboxTapEvent,
                     UpdateTaskPropertiesStatusEvent, UpdateTaskPropertiesProjectEvent, UpdateTaskPropertiesTagsEvent,
                     UpdateTaskPropertiesMarkerEvent, ChangeTaskSharedUsersEvent, DeleteTaskEvent>;

struct InitialTaskPropertiesState {
    std::optional<bool> isFocused;
    std::optional<QString> uid;
    std::optional<int> status;
    std::optional<bool> isRepeated;
    bool operator==(const InitialTaskPropertiesState &) const = default;
};
// A local change: the task as changed and the value of the property concerned. Every emission
// reaches the listeners (`serial`), also a change back to an earlier value.
struct SuccessTaskPropertiesUpdateState {
    TaskElement task;
    std::optional<QString> description;
    std::optional<int> status;
    std::optional<ProjectElement> project;
    std::optional<QList<TagByTaskElement>> tags;
    quint64 serial = 0;
    bool operator==(const SuccessTaskPropertiesUpdateState &o) const { return serial == o.serial; }
};
struct TaskPropertiesStatusUpdateFailedState {
    quint64 serial = 0;
    bool operator==(const TaskPropertiesStatusUpdateFailedState &o) const { return serial == o.serial; }
};
using TaskPropertiesState = std::variant<InitialTaskPropertiesState, SuccessTaskPropertiesUpdateState,
                                         TaskPropertiesStatusUpdateFailedState>;

struct TaskPropertiesBlocServices {
    AchievmentService &achievements;
    SyncService &sync;
    TasksService &tasks;
    TaskPropertiesService &taskProperties;
    TaskNotificationPlanner &planner;
    UserStorage &user;
};

class TaskPropertiesBloc : public state::Bloc<TaskPropertiesEvent, TaskPropertiesState> {
public:
    TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                       std::function<void()> onLocalPropertySaved = {});

    const std::optional<TaskElement> &task() const { return _task; }
    // Events sent after the holder was closed are dropped.
    void add(TaskPropertiesEvent event) {
        if (!isClosed()) Bloc::add(std::move(event));
    }

private:
    using Emit = state::Emitter<TaskPropertiesState>;
    QCoro::Task<> updateName(const UpdateTaskPropertiesNameEvent &e, Emit &emit);
    QCoro::Task<> updateCheckbox(const TaskPropertiesMarkdownCheckboxTapEvent &e, Emit &emit);
    QCoro::Task<> updateStatus(const UpdateTaskPropertiesStatusEvent &e, Emit &emit);
    QCoro::Task<> updateProject(const UpdateTaskPropertiesProjectEvent &e, Emit &emit);
    QCoro::Task<> updateTags(const UpdateTaskPropertiesTagsEvent &e, Emit &emit);
    QCoro::Task<> updateMarker(const UpdateTaskPropertiesMarkerEvent &e, Emit &emit);
    QCoro::Task<> changeShared(const ChangeTaskSharedUsersEvent &e, Emit &emit);
    QCoro::Task<> deleteTask(const DeleteTaskEvent &e, Emit &emit);
    QCoro::Task<> syncSavedProperty();
    QCoro::Task<> syncNow();
    SuccessTaskPropertiesUpdateState success(TaskElement task) { return {std::move(task), {}, {}, {}, {}, ++_serial}; }
    QString login() const { return _s.user.readUserLogin().value_or(QString()); }
    bool isCreator() const { return _task && !login().isEmpty() && _task->customerEmail == login(); }
    bool isPerformer() const { return _task && !login().isEmpty() && _task->performerEmail == login(); }
    // Puts back the value a failed store did not keep: `restore` writes the old fields when the
    // held task still shows the new ones (`stillShown`), and the holder shows the result.
    void rollBack(Emit &emit, const std::function<bool(const TaskElement &)> &stillShown,
                  const std::function<void(TaskElement &)> &restore);

    TaskPropertiesBlocServices _s;
    std::optional<TaskElement> _task;
    std::function<void()> _onLocalPropertySaved;
    quint64 _serial = 0;
};

} // namespace vel
