#pragma once

// The quick-add row of the Today page, built from the services of the composition root.

#include "domain/models/elements/task_argument.h"

class QWidget;

namespace vel {

namespace quick_add {
class DesktopQuickAddTask;
}

// None when task creation is not registered (a shell under test).
quick_add::DesktopQuickAddTask *makeTodayQuickAdd(const TaskArgument &argument, QWidget *parent);

} // namespace vel
