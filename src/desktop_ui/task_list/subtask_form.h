#pragma once

// "Add subtask" of the row toolbar and the row menu: the add-task sheet with its chips, opened for
// a new task under the row's task. The sub-task starts without dates and not in focus, in the
// parent's project (the list's own project in a project list), with the list's tags in a tag
// list and the list's person in a list of someone's tasks (when the parent is not the user's to
// do). Once the store has it the open list expands the parent and shows the new sub-task.

#include "data/services/employees_service/employees_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/add_task/quick_add_session.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

namespace vel {

namespace quick_add {
class DesktopQuickAddTask;
}

struct SubtaskFormServices {
    AddTaskBloc *addTask = nullptr;
    UserStorage *user = nullptr;
    SettingsService *settings = nullptr;
    AddTaskStorage *drafts = nullptr;      // none: the sheet keeps no draft
    EmployeesService *employees = nullptr; // the performer picker's members
    // Builds the sheet's form with the pickers behind its chips (none: a form without them).
    std::function<quick_add::DesktopQuickAddTask *(const TaskArgument &, QWidget *)> makeForm;
    // The action of the report of a stored task: the Inbox (none) or the performer's list.
    std::function<void(std::optional<Persons>)> onRedirect;

    bool ready() const { return addTask && user && settings; }
    QuickAddServices quickAdd() const { return {*addTask, *settings, *user, drafts, employees}; }
    // The app's add-task holder and services (not ready when the app has none).
    static SubtaskFormServices fromApp();
};

// Opens the add-task sheet for a new sub-task of parent, in the context of the list `list`;
// completes when the sheet has closed.
QCoro::Task<> addTaskChild(QWidget *context, TaskElement parent, TaskArgument list, SubtaskFormServices services);

} // namespace vel
