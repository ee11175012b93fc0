/*
 * Builds the Today page's quick-add row from registered services, or returns null when one of the
 * three it cannot do without is missing.
 */
#include "screens/today/today_quick_add.h"

#include "core/locator/service_locator.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "domain/bloc/add_task/add_task_bloc.h"

namespace vel {

quick_add::DesktopQuickAddTask *makeTodayQuickAdd(const TaskArgument &argument, QWidget *parent) {
    auto &l = locator();
    if (!l.isRegistered<AddTaskBloc>() || !l.isRegistered<SettingsService>() || !l.isRegistered<UserStorage>())
        return nullptr;
    // The last two services are optional and become null when not registered. They are passed as
    // raw pointers, which keep nothing alive, so the registered objects must last as long as the
    // row uses them.
    QuickAddServices services{*l.get<AddTaskBloc>(), *l.get<SettingsService>(), *l.get<UserStorage>(),
                              l.isRegistered<AddTaskStorage>() ? l.get<AddTaskStorage>().get() : nullptr,
                              l.isRegistered<EmployeesService>() ? l.get<EmployeesService>().get() : nullptr};
    auto *row = new quick_add::DesktopQuickAddTask(services, argument, parent);
    row->setObjectName(QStringLiteral("TodayQuickAdd"));
    return row;
}

} // namespace vel
