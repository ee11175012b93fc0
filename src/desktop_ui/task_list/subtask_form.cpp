/*
 * Collects the services the add-task sheet needs from the locator and opens the sheet for a
 * sub-task, waiting until it is done.
 */
#include "desktop_ui/task_list/subtask_form.h"

#include "core/locator/service_locator.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"

namespace vel {

// A service that is not registered stays null; the others are bare pointers, so the registered
// objects must outlive the struct.
SubtaskFormServices SubtaskFormServices::fromApp() {
    SubtaskFormServices s;
    auto &l = locator();
    if (l.isRegistered<AddTaskBloc>()) s.addTask = l.get<AddTaskBloc>().get();
    if (l.isRegistered<UserStorage>()) s.user = l.get<UserStorage>().get();
    if (l.isRegistered<SettingsService>()) s.settings = l.get<SettingsService>().get();
    if (l.isRegistered<AddTaskStorage>()) s.drafts = l.get<AddTaskStorage>().get();
    if (l.isRegistered<EmployeesService>()) s.employees = l.get<EmployeesService>().get();
    return s;
}

QCoro::Task<> addTaskChild(QWidget *context, TaskElement parent, TaskArgument list, SubtaskFormServices services) {
    // Must precede quickAdd(), which dereferences addTask, settings and user.
    if (!context || !services.ready()) co_return;
    quick_add::AddTaskSheetInputs inputs;
    inputs.argument = std::move(list);
    inputs.parent = std::move(parent);
    inputs.makeForm = services.makeForm;
    inputs.onRedirect = services.onRedirect;
    auto sheet = quick_add::showAddTaskModal(context, services.quickAdd(), std::move(inputs));
    co_await std::move(sheet);
}

} // namespace vel
