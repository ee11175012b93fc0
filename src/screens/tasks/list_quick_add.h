#pragma once

// The quick-add row of a task list (Today, the inbox, a project, a colleague, ...), built from the
// services of the composition root, its chips opening the pickers the task rows use.

#include "domain/models/elements/task_argument.h"

class QWidget;

namespace vel {

namespace quick_add {
class DesktopQuickAddTask;
struct QuickAddPickerHooks;
} // namespace quick_add
namespace pickers {
struct TaskPropertySources;
}

// None when task creation is not registered (a shell under test).
quick_add::DesktopQuickAddTask *makeListQuickAdd(const TaskArgument &argument, QWidget *parent);

// The performer, project, tag and colour chips over the pickers of the task rows, reading what
// they offer from sources; login is the signed-in user (never offered as a performer).
quick_add::QuickAddPickerHooks quickAddPickerHooks(const pickers::TaskPropertySources &sources, QString login);

} // namespace vel
