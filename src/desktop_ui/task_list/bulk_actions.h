#pragma once

// The twelve actions on a multi-selection of tasks: who may run each, their labels and icons, and
// the run itself. A run re-reads the chosen tasks from the current list, checks the permission,
// asks for a value with a picker or a confirmation where needed, re-reads and re-checks after
// every wait, and hands the change to the list's holder as one event (or fills the task buffer
// or the clipboard).

#include "desktop_ui/pickers/inline_property_editor.h"
#include "screens/task_list/task_status_change.h"

#include <QCoroTask>
#include <QPointer>

namespace vel {

enum class DesktopTaskBulkAction {
    performer,
    date,
    color,
    tags,
    copy,
    project,
    unread,
    share,
    remove,
    read,
    cut,
    copyText
};

// All twelve in menu order; the first nine are the selection bar's.
const QList<DesktopTaskBulkAction> &desktopBulkActions();
QList<DesktopTaskBulkAction> desktopBulkBarActions();

// False for no tasks; any tasks for date, copy, unread and read; own tasks that are not notes for
// performer; own tasks for the rest. Own: the task's creator is the login.
bool canRunDesktopBulkAction(const QList<TaskElement> &tasks, DesktopTaskBulkAction action, const QString &login);
// What the permissions read of a selection, gathered in one pass over it (a bar over thousands of
// tasks asks for every action at once).
struct DesktopBulkSelection {
    bool any = false;
    bool allOwn = true;
    bool anyNote = false; // an own task of status 3
    void add(const TaskElement &task, const QString &login);
};
bool canRunDesktopBulkAction(const DesktopBulkSelection &selection, DesktopTaskBulkAction action);
QString desktopBulkLabel(DesktopTaskBulkAction action);
QString desktopBulkIcon(DesktopTaskBulkAction action);

struct BulkRunContext {
    TaskListHolder *holder = nullptr;
    QString login;
    QPointer<QWidget> context; // pickers and dialogs open here
    QPointer<QWidget> anchor;  // the selection bar's button that started the run, when one did
    pickers::TaskPropertySources sources;
    // The access dialog of a task (the e-mails to share with), when the app provides one.
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, QList<Persons>)> pickAccess;
};

// The access dialog of the task window ("Task access"), the members as suggestions: the e-mails
// of the chosen people, or none when dismissed.
std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, QList<Persons>)>
desktopBulkAccessPicker(QString login);

// True when the action was carried out; false when cancelled, not allowed or no longer possible.
QCoro::Task<bool> runDesktopBulkAction(BulkRunContext ctx, QList<TaskElement> tasks, DesktopTaskBulkAction action,
                                       std::function<bool()> stillCurrent);

} // namespace vel
