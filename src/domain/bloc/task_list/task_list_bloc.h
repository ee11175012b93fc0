#pragma once

// The state holder behind every task list: loads a list for its argument, decides which
// created or changed tasks belong to it, merges synchronisation changes in place, and applies
// drag and drop, sorting, paste, bulk and single-task edits and optimistic status changes.

#include "data/services/achievment_service/achievment_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/bloc/task_list/task_list_bloc_event.h"
#include "domain/bloc/task_list/task_list_membership.h"
#include "domain/bloc/task_list/task_list_state.h"
#include "domain/stream/app_events.h"
#include "state/bloc.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace vel {

struct TaskListBlocServices {
    TaskNotificationPlanner &reminderPlanner;
    TasksService &tasksService;
    UserStorage &userStorage;
    SyncService &syncService;
    TaskChangeOperations &taskChanges;
    SettingsService &settingsService;
    AchievmentService &achievements;
};

class TaskListBloc : public state::Bloc<TaskListEvent, TaskListStatePtr> {
public:
    static constexpr int kMaxMergedUids = 250;
    static constexpr qint64 kChecklistLocalProtectionMs = 10000;
    static constexpr qint64 kChecklistSyncProtectionMs = 3000;

    explicit TaskListBloc(TaskListBlocServices services);
    ~TaskListBloc() override;

    QCoro::Task<> close() override;

    // ---- Membership (also used by the views) ----
    MembershipContext membershipContext() const;
    bool needDeleteTaskInList(const TaskElement &task, const TaskArgument &argument) const;
    bool needAddTask(const TaskElement &task, const TaskArgument &argument) const;
    static QString getParentUidFromRoot(const TaskElement &task, const TaskMap &flatMap);
    static QSet<QString> getUidsTree(const QSet<QString> &uids, const TaskMap &flatMap);
    static std::optional<QString> findFlatMapUid(const TaskMap &map, const QString &uid);

    // ---- Drag and drop helpers ----
    struct HierarchyIndexes {
        QList<int> indexes;
        QString parentList; // "mySortedList", "foreignSortedList" or empty
        QString rootTaskUid;
    };
    HierarchyIndexes getTaskHierarchyIndexes(const QString &uid) const;
    static bool ordersAreStrict(const QList<TaskRef> &siblings);
    static bool isOrderInsideBoundary(std::optional<double> previous, std::optional<double> next, double value);
    // The shortest decimal text that reads back as the same number ("5.0", "1e-7").
    static QString orderText(double value);

    // ---- Counters and flags (read by tests) ----
    int syncEventCount() const { return _syncEventCount; }
    int otherEventCount() const { return _otherEventCount; }
    int loadEventCount() const { return _loadEventCount; }
    bool isSorting() const { return _isSorting; }
    qint64 canShow() const { return _canShow; }
    bool hasPendingChecklist(const QString &uid) const { return _pendingChecklists.contains(uid); }

    // ---- Out of sight ----
    // Whether a view shows the list now (without a check it counts as shown). A list out of
    // sight reads nothing for the changes it hears (a sync's, another list's, a setting's): it
    // notes that it is behind and reads itself once, when a view shows it again (shownAgain).
    void setShownCheck(std::function<bool()> shown) { _shownCheck = std::move(shown); }
    void shownAgain();
    bool isBehind() const { return _behind; }

protected:
    void onEvent(const TaskListEvent &event) override;
    // A replaced state is let go off the main loop (releaseTaskListStateLater).
    void onChange(const TaskListStatePtr &current, const TaskListStatePtr &next) override;

private:
    using Emit = state::Emitter<TaskListStatePtr>;
    struct PendingChecklistState {
        QString checkListString;
        qint64 protectedUntilMs = 0;
    };

    // Handlers
    QCoro::Task<> loadByParameter(const LoadTaskListByParameterEvent &e, Emit &emit);
    QCoro::Task<> updateTaskListByUid(const UpdateTaskListByUidEvent &e, Emit &emit);
    QCoro::Task<> updateChildParentNames(const UpdateChildParentNamesEvent &e, Emit &emit);
    QCoro::Task<> applyLocalTaskStatus(const ApplyLocalTaskStatusEvent &e, Emit &emit);
    QCoro::Task<> updateTaskStatus(const UpdateTaskStatusEvent &e, Emit &emit);
    QCoro::Task<> updateTaskNotifyDetails(const UpdateTaskNotifyDetailsEvent &e, Emit &emit);
    QCoro::Task<> wrapTask(const WrapTaskEvent &e, Emit &emit);
    QCoro::Task<> unwrapTask(const UnwrapTaskEvent &e, Emit &emit);
    QCoro::Task<> changeTerm(const ChangeTermTasksEvent &e, Emit &emit);
    QCoro::Task<> fastChangeDate(const FastChangeDateEvent &e, Emit &emit);
    QCoro::Task<> changeSharedUsers(const ChangeSharedUsersEvent &e, Emit &emit);
    QCoro::Task<> assignTask(const AssignTaskEvent &e, Emit &emit);
    QCoro::Task<> readTask(const ReadTaskEvent &e, Emit &emit);
    QCoro::Task<> deleteTask(const DeleteTasksEvent &e, Emit &emit);
    QCoro::Task<> deleteMultiChoiceTasks(const DeleteMultiChoiceTasksEvent &e, Emit &emit);
    QCoro::Task<> changeTasksProject(const ChangeTasksProjectEvent &e, Emit &emit);
    QCoro::Task<> changeTasksColor(const ChangeTasksColorEvent &e, Emit &emit);
    QCoro::Task<> changeTasksTag(const ChangeTasksTagEvent &e, Emit &emit);
    QCoro::Task<> changeReadStatus(bool read, const QList<TaskElement> &tasks, Emit &emit);
    QCoro::Task<> prependTask(const PrependTaskEvent &e, Emit &emit);
    QCoro::Task<> moveTask(const MoveTaskEvent &e, Emit &emit);
    QCoro::Task<> pasteSubtaskFromCut(const PasteSubTaskCutEvent &e, Emit &emit);
    QCoro::Task<> pasteSubtaskFromCopy(const PasteSubTaskCopyEvent &e, Emit &emit);
    QCoro::Task<> toggleShowCompleted(const ToggleShowCompletedEvent &e, Emit &emit);
    QCoro::Task<> pasteTaskFromCut(const PasteTaskCutEvent &e, Emit &emit);
    QCoro::Task<> pasteTaskFromCopy(const PasteTaskCopyEvent &e, Emit &emit);
    QCoro::Task<> sortTasks(const SortTaskListEvent &e, Emit &emit);
    QCoro::Task<> clearTaskList(const ClearTaskListEvent &e, Emit &emit);
    QCoro::Task<> updateTasksAfterTagRemoved(const UpdateTasksAfterTagRemovedEvent &e, Emit &emit);
    QCoro::Task<> updateTasksAfterMarkerRemoved(const UpdateTasksAfterMarkerRemovedEvent &e, Emit &emit);
    QCoro::Task<> updateTasksAfterProjectRemoved(const UpdateTasksAfterProjectRemovedEvent &e, Emit &emit);
    QCoro::Task<> updateTasksAfterEntityUpdated(const UpdateTasksAfterEntityUpdatedEvent &e, Emit &emit);
    QCoro::Task<> handleSyncDataChanged(const HandleSyncDataChangedEvent &e, Emit &emit);
    QCoro::Task<> addExistingTask(const AddExistingTaskEvent &e, Emit &emit);
    QCoro::Task<> clearTaskListDeletedTasks(const ClearTaskListDeletedTasksEvent &e, Emit &emit);
    QCoro::Task<> dragAndDrop(const DragAndDropEvent &e, Emit &emit);

    // Listeners
    void onBusEvent(const std::shared_ptr<const AppEvent> &event);
    void onSyncEvent(const SyncEvents &event);
    void updateCanShow(qint64 value);

    // Steps
    LoadedTaskByParameterState *loaded() const { return asLoaded(state()); }
    std::shared_ptr<LoadedTaskByParameterState> loadedPtr() const;
    QString login() const;
    void logSmartUpdate(const QString &message) const;
    // Whether the list shows someone other than the user: a task of another customer or
    // performer, or a list about a person.
    bool showsOtherPeople(const LoadedTaskByParameterState &s) const;
    bool outOfSight() const { return _shownCheck && !_shownCheck(); }
    bool deferWhileOutOfSight(const QString &what);
    void reloadListAfterSync(const LoadedTaskByParameterState &s, const QString &reason);
    void addReload(const std::shared_ptr<const TaskArgument> &argument, bool shouldReset, bool inWorker);
    QCoro::Task<> runLoad(const LoadTaskListByParameterEvent &e, Emit &emit);
    // Shows the first rows of a list read anew while the whole list is read: whether it did.
    QCoro::Task<bool> showFirstScreen(TaskListResult head, const LoadTaskListByParameterEvent &e, Emit &emit,
                                      int syncCount, int editCount);
    TaskElement resolveChecklistRace(bool fromSync, const TaskElement &current, const TaskElement &incoming);
    void trackPendingChecklistIfNeeded(const LoadedTaskByParameterState &s, const TaskElement &task);
    struct SyncTrees {
        QSet<QString> replaced;
        QSet<const TaskNode *> replacedNodes; // the shown nodes of the replaced uids
        QList<TaskElement> newRoots;
    };
    static UniqueUids expandedAfter(const QStringList &before, const QSet<QString> *beforeSet,
                                    const QHash<QString, bool> &opened);
    static QHash<QString, QList<TaskNode *>> parentsAmong(const TaskMap &map, const QSet<QString> &changed,
                                                          const QList<TaskElement> &snapshots);
    QCoro::Task<std::optional<SyncTrees>> loadSyncTrees(std::shared_ptr<LoadedTaskByParameterState> s,
                                                        QList<TaskElement> snapshots, QSet<QString> changed,
                                                        QSet<QString> deleted, QString login,
                                                        std::function<bool()> isCurrent);
    void insertTree(LoadedTaskByParameterState &s, const TaskListResult &tree, bool mine);
    std::optional<std::pair<double, QHash<QString, double>>> resolveNormalizedDrop(const LoadedTaskByParameterState &s,
                                                                                   const DragAndDropEvent &e) const;
    TaskRef detachTaskFromTreeByUid(LoadedTaskByParameterState &s, const QString &uid);
    void insertTaskByIndexes(LoadedTaskByParameterState &s, const TaskRef &task, const HierarchyIndexes &path);
    QCoro::Task<> writeListProperty(const DragAndDropEvent &e, const QString &uid);
    void applyLocalStatusToTaskSubtree(LoadedTaskByParameterState &s, Emit &emit, bool isUndo, const QString &uid,
                                       int status);
    void rollbackFailedStatusUpdate(const QString &uid, const std::optional<TaskElement> &stored, Emit &emit);
    bool shouldSkipRepeatCreation(const QString &uid);
    void emitCopy(Emit &emit, const LoadedTaskByParameterState &s, std::optional<int> count = std::nullopt);
    void announce(const QStringList &uids, const QStringList &deleted = {});
    QCoro::Task<> requestSync();
    QCoro::Task<> rescheduleReminders();

    TaskListBlocServices _s;
    int _syncEventCount = 0;
    int _otherEventCount = 0;
    int _loadEventCount = 0;
    bool _isSorting = false;
    // False once the holder is gone: a sort still running on the worker or the store stops there.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _syncDeferredDuringSort = false;
    QHash<QString, PendingChecklistState> _pendingChecklists;
    QSet<QString> _repeatCreationsInProgress;
    QHash<QString, qint64> _lastRepeatCreationAt;
    QSet<QString> _statusUpdatesInProgress;
    // A status change that arrived while the same task was being stored: runs after it.
    QHash<QString, UpdateTaskStatusEvent> _statusUpdatesWaiting;
    state::Subscription _syncSub;
    state::Subscription _tasksSub;
    qint64 _canShow = 1;
    std::shared_ptr<ExpandedTasksStore> _expandedStore;
    std::function<bool()> _shownCheck;
    bool _behind = false;
    int _missedChanges = 0; // changes left unread while out of sight, counted
    int _loadGeneration = 0;
    int _runningLoad = 0; // the generation of the load under way that may still emit, or 0
};

} // namespace vel
