#pragma once

// The context menu of one task row: which entries the task offers (by its assignment, status,
// the buffer and the signed-in login), what each does, the menu itself with its "Ctrl+C" and
// "Ctrl+V" hints and keys, and the pastes of buffered tasks under a task or into a list.

#include "desktop_ui/pickers/inline_property_editor.h"
#include "screens/task_list/task_status_change.h"

#include <QDate>
#include <QPoint>
#include <QPointer>

namespace vel {

enum class TaskRowMenuShortcut { copy, paste };

struct TaskRowMenuAction {
    QString id; // "take", "assign", "reassign", "fastDate", "selectDate", "copy", "addSubtask",
                // "paste", "unread", "top", "bottom", "delete"
    QString title;
    QString iconAsset;
    bool isDestructive = false;
    int badgeCount = 0;
    std::optional<TaskRowMenuShortcut> shortcut;
    std::function<void(std::function<void()> close)> onSelected;
};

// What the menu needs beyond the list's holder.
struct TaskRowMenuHooks {
    pickers::TaskPropertySources sources; // members for "Assign" and "Reassign"
    // Reassigning goes through the task-creation holder (a copy delegated to the person).
    std::function<void(TaskElement, Persons)> reassign;
    std::function<void(TaskElement)> addSubtask;
    // A tap on the report "Task assigned to <name>": the list of the tasks given to that person.
    std::function<void(std::optional<Persons>)> redirect;
};

// "To today" when the customer's begin is today and the own begin tomorrow; "To tomorrow" when
// either begin is today; else "To today". True means "To today".
bool fastChangeDateIsToday(const QDateTime &customerTermBegin, const QDateTime &termBegin, const QDate &today);

// The entries for the task, in menu order.
QList<TaskRowMenuAction> taskRowMenuEntries(QWidget *context, TaskListHolder &holder, const TaskElement &task,
                                            const QString &login, TaskRowMenuHooks hooks = {},
                                            QDate today = QDate::currentDate());

// Opens the row menu at a global point; completes when it closes.
QCoro::Task<> showTaskRowMenu(QWidget *context, TaskListHolder &holder, TaskRef task, QString login, QPoint global,
                              TaskRowMenuHooks hooks = {});
QCoro::Task<> showDesktopTaskRowMenu(QWidget *context, QList<TaskRowMenuAction> entries, QPoint global);

// The deletion confirmation; on confirming, DeleteTasksEvent.
QCoro::Task<> confirmTaskDeletion(QWidget *context, TaskListHolder &holder, TaskElement task);

// Pastes the buffer under a task (never into a task that is itself cut) or at the root of a list.
void pasteTasksIntoTask(TaskListHolder &holder, const TaskElement &task, std::function<void()> onPasted);
void pasteIntoTaskList(TaskListHolder &holder, std::function<void()> onPasted);

} // namespace vel
