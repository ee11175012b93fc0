#pragma once

// The add-task sheet: the task form in a dialog over the window, opened by the sidebar's
// "New task", the round add button, links and the restored draft. It holds the desktop
// quick-add form, expanded, in the context of the list the user is looking at (its date,
// week, month, project, tag or colour). The sheet closes once the task is stored (it stays for
// the next one while continuous creation is on). Leaving it by Escape, a click beside it or a
// navigation stores a named task first (and reports it); its close button leaves without saving.

#include "domain/bloc/add_task/quick_add_session.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;

namespace vel::quick_add {

class DesktopQuickAddTask;

struct AddTaskSheetInputs {
    TaskArgument argument{TaskType::unassembled};
    // Builds the form (the same as the lists' quick-add rows, with their pickers); none: a plain
    // form from the services.
    std::function<DesktopQuickAddTask *(const TaskArgument &, QWidget *)> makeForm;
    QString taskName;       // typed into the name field at the start
    bool fromDraft = false; // the stored draft fills the form
    // "Add subtask": the new task goes under this one (its line heads the sheet).
    std::optional<TaskElement> parent;
    // The form's own term instead of the list's (a calendar passes the picked times).
    std::optional<std::pair<QDateTime, QDateTime>> term;
    // The two actions of the report shown when a task is stored: open the Inbox (none), or the
    // tasks given to the performer.
    std::function<void(std::optional<Persons>)> onRedirect;
};

// Which report a stored task gets: "Task added to Inbox" (no dates, tags, project, colour,
// parent or other performer, not in focus, made outside the Inbox list), "Task assigned to
// <name>" (a performer other than the user and than the one the list chose), or none.
enum class AddTaskReport { none, inbox, assigned };
AddTaskReport addTaskReport(const TaskElement &task, const QString &login, TaskType listType,
                            const QString &preselectedPerformer = {});

class AddTaskBottomSheet : public QWidget {
    Q_OBJECT
public:
    AddTaskBottomSheet(QuickAddServices services, AddTaskSheetInputs inputs, QWidget *parent = nullptr);
    ~AddTaskBottomSheet() override;

    DesktopQuickAddTask *form() const { return _form; }
    QLabel *parentLine() const { return _parentName; }
    // The sheets alive now (a second one is never opened while one is).
    static int liveCount();
    // The dialog's close guard: true when the sheet may go. A named task is stored first (false
    // when that failed, or while a store is still running); after the close button, or without
    // a name, nothing is stored and the draft goes.
    QCoro::Task<bool> saveOnClose();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void report(const TaskElement &task);
    void showParent();

    DesktopQuickAddTask *_form;
    QWidget *_parentRow = nullptr;
    QLabel *_parentName = nullptr;
    AddTaskSheetInputs _inputs;
    QuickAddServices _services;
    bool _restoring = false;
    bool _closed = false; // left with the close button: nothing is stored
    bool _saving = false; // the guard is storing the task
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The services of the composition root; none when task creation is not registered.
std::optional<QuickAddServices> appQuickAddServices();

// Shows the sheet over context's window and completes when it has closed.
QCoro::Task<> showAddTaskModal(QWidget *context, QuickAddServices services, AddTaskSheetInputs inputs);

} // namespace vel::quick_add
