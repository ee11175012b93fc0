#pragma once

// The form for a new sub-task of a row's task ("Add subtask" of the row toolbar and the row
// menu): a dialog over the window with the parent's name in its header, the name field and an
// "Add" button. Enter or "Add" builds the task under the parent (no dates, the parent's project,
// not in focus) and hands it to the add-task holder; the form closes once the store has it and
// stays with "Unknown error, please try again later" when nothing was stored. The open list
// then expands the parent and shows the new sub-task under it.

#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/add_task_bloc.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vel {

struct SubtaskFormServices {
    AddTaskBloc *addTask = nullptr;
    UserStorage *user = nullptr;
    bool ready() const { return addTask && user; }
    // The app's add-task holder and identity store (not ready when the app has none).
    static SubtaskFormServices fromApp();
};

// The new sub-task as the form stores it.
TaskElement buildSubtask(const TaskElement &parent, const QString &name, const UserStorage &user);

class SubtaskForm : public QWidget {
    Q_OBJECT
public:
    SubtaskForm(TaskElement parent, SubtaskFormServices services, QWidget *parentWidget = nullptr);

    QLineEdit *nameField() const { return _name; }
    QToolButton *addButton() const { return _add; }
    QLabel *errorLabel() const { return _error; }
    // Stores the typed sub-task; true when the store has it.
    QCoro::Task<bool> submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    TaskElement _parent;
    SubtaskFormServices _s;
    QLineEdit *_name = nullptr;
    QToolButton *_add = nullptr;
    QToolButton *_close = nullptr;
    QLabel *_error = nullptr;
    bool _submitting = false;
};

// Opens the form for a new sub-task of parent; completes when the form closes, with true when a
// sub-task was stored.
QCoro::Task<bool> addTaskChild(QWidget *context, TaskElement parent, SubtaskFormServices services);

} // namespace vel
