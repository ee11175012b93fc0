#pragma once

// The task master: the user opens a life category, ticks template tasks, may change the date,
// repeat and project of each ticked row, and creates them all at once as ordinary tasks. Rows
// without a project go into one new project named after the category. The whole batch (the
// project and every task) is written in one transaction, so a failure leaves nothing behind and
// a second press never finds half a batch; the outcome reports the tasks actually created.

#include "domain/cubit/training/task_master_catalogue.h"
#include "domain/models/elements/elements.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>
#include <variant>

namespace vel {

class ProjectsService;
class SettingsService;
class SyncService;
class TasksService;
class TrainingService;
class UserStorage;

struct TaskMasterInitialState {
    bool operator==(const TaskMasterInitialState &) const = default;
};
struct LoadedTaskMasterState {
    TaskMasterCategory category = TaskMasterCategory::home;
    QList<TaskElement> items;
    QStringList selectedUids; // in the order they were ticked (select all: row order)
    QString title;
    quint64 serial = 0; // every edit emits anew, also one that changes nothing
    bool isSelected(const QString &uid) const { return selectedUids.contains(uid); }
    bool operator==(const LoadedTaskMasterState &o) const { return serial == o.serial; }
};
// The outcome of a creation: isSuccess false when anything failed; createdUids the tasks made.
struct ShowSnackBarState {
    bool isSuccess = false;
    QStringList createdUids;
    quint64 serial = 0;
    bool operator==(const ShowSnackBarState &o) const { return serial == o.serial; }
};
struct TaskMasterState {
    std::variant<TaskMasterInitialState, LoadedTaskMasterState, ShowSnackBarState> value;
    bool operator==(const TaskMasterState &) const = default;
    const LoadedTaskMasterState *loaded() const { return std::get_if<LoadedTaskMasterState>(&value); }
    const ShowSnackBarState *outcome() const { return std::get_if<ShowSnackBarState>(&value); }
    QString toString() const;
};

class TaskMasterCubit : public state::Cubit<TaskMasterState> {
public:
    TaskMasterCubit(TrainingService &batch, SettingsService &settings, TasksService &tasks, UserStorage &users,
                    SyncService &sync);

    void loadCategory(TaskMasterCategory category);
    void toggleItem(const QString &uid);
    void selectAll();
    void clearSelection();
    void selectRepeat(const RepeatInfo &repeat, const QString &uid);
    // Either date may be absent: that date stays.
    void selectDate(std::optional<QDateTime> termBegin, std::optional<QDateTime> termEnd, const QString &uid);
    void selectProject(const ProjectElement &project, const QString &uid);
    void revertProject(const QString &uid);
    // Creates the ticked rows; ends in ShowSnackBarState.
    QCoro::Task<> createTasks();

private:
    void edit(const QString &uid, const std::function<void(TaskElement &)> &change);
    void emitLoaded(LoadedTaskMasterState next);
    TrainingService &_batch;
    SyncService &_sync;
    SettingsService &_settings;
    TasksService &_tasks;
    UserStorage &_users;
    quint64 _serial = 0;
};

} // namespace vel
