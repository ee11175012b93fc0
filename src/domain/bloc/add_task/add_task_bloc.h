#pragma once

// The app-wide holder that stores new tasks: the quick-add row and sheet send it a task built in
// memory (buildNewTask), it stores the row, attaches the picked files, tells the open lists,
// refreshes the reminders, starts a sync and counts achievements.

#include "data/services/achievment_service/achievment_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "state/bloc.h"

#include <QObject>
#include <functional>
#include <memory>
#include <variant>

namespace vel {

// The one-shot answer to a create request: whether the task row was stored. A sender that must
// know (the quick add keeps its draft when nothing was stored) awaits it with wait().
class StoreReply : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return _value.has_value(); }
    bool value() const { return _value.value_or(false); }
    // Completes once; later calls change nothing.
    void complete(bool stored);
    // The answer, now or when it arrives.
    QCoro::Task<bool> wait();

Q_SIGNALS:
    void completed(bool stored);

private:
    std::optional<bool> _value;
};

struct CreateTaskEvent {
    std::shared_ptr<StoreReply> completer; // may be absent
    TaskElement task;
    QString tagUids; // the chosen tags' uids joined by ".."
    QList<MessageElement> files;
};
// Hands a task given to the user on to a colleague: the task stays as it is, and a new sub-task of
// it is created by the user for the chosen person.
struct ReassignTaskEvent {
    QString performerEmail;
    QString performerName;
    QString performerUid;
    TaskElement task;
    QList<int> extra; // unused
};
// A first task for a colleague who was just invited: for today, from the user to them. It is
// not the user's own creation: lists do not add it at once, nothing is synced or counted.
struct AddWelcomeTaskEvent {
    QString name;
    QString description;
    QString performerEmail;
};
using AddTaskEvent = std::variant<CreateTaskEvent, ReassignTaskEvent, AddWelcomeTaskEvent>;

struct InitialAddTaskState {
    bool operator==(const InitialAddTaskState &) const = default;
};
// Every success reaches the listeners, also two in a row: `serial` tells them apart.
struct SuccessAddTaskState {
    TaskElement task;
    bool userInitiated = true;
    quint64 serial = 0;
    bool reassigned = false; // task is the new sub-task of a reassignment
    bool operator==(const SuccessAddTaskState &o) const { return serial == o.serial; }
};
struct ErrorAddTaskState {
    quint64 serial = 0;
    bool operator==(const ErrorAddTaskState &o) const { return serial == o.serial; }
};
using AddTaskState = std::variant<InitialAddTaskState, SuccessAddTaskState, ErrorAddTaskState>;

struct AddTaskBlocServices {
    AchievmentService &achievements;
    SettingsService &settings;
    SyncService &sync;
    TaskNotificationPlanner &planner;
    TaskPropertiesService &taskProperties;
    TasksService &tasks;
    UserStorage &user;
    TaskAttachmentRows *attachments = nullptr; // the picked files' rows; none: files are not stored
};

// The checklist text with every point unticked (the texts and line breaks as they were).
QString uncheckedChecklist(const QString &checkList);

// The achievements a stored task counts, in order (a task over 14 whole days or more also
// counts the two-week kind).
QList<AchievmentType> achievementsForNewTask(const TaskElement &task);

class AddTaskBloc : public state::Bloc<AddTaskEvent, AddTaskState> {
public:
    explicit AddTaskBloc(AddTaskBlocServices services);

private:
    QCoro::Task<> createTask(const CreateTaskEvent &event, state::Emitter<AddTaskState> &emit);
    QCoro::Task<> reassignTask(const ReassignTaskEvent &event, state::Emitter<AddTaskState> &emit);
    QCoro::Task<> addWelcomeTask(const AddWelcomeTaskEvent &event, state::Emitter<AddTaskState> &emit);
    QCoro::Task<> sendFiles(const TaskElement &task, const QList<MessageElement> &files, QString login);
    QCoro::Task<> refreshReminders(QString login);
    QCoro::Task<> syncAfterLocalSave();

    AddTaskBlocServices _s;
    quint64 _serial = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    // Reminder refreshes run one after another in the order of the saves.
    QList<QString> _refreshQueue;
    bool _refreshing = false;
};

} // namespace vel
