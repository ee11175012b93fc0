#pragma once

#include "data/services/tasks_service/tasks_service.h"

#include <functional>
#include <memory>
#include <optional>

namespace vel {

class SqfliteService;
class SettingsService;
namespace async {
class Latch;
}

// What the task service tells the rest of the application.
struct TasksServiceHooks {
    // All tasks of a login were renumbered: open lists reload.
    std::function<void()> allTasksReordered;
    // The signed-in login, for the operations that take none (empty when nobody is signed in).
    std::function<QString()> currentLogin;
};

class TasksServiceImpl final : public TasksService {
public:
    TasksServiceImpl(SqfliteService &database, SettingsService &settings, TasksServiceHooks hooks = {});

    QCoro::Task<TaskListResult> loadTasks(LoadTasksRequest request) override;
    QCoro::Task<TaskListResult> loadTaskTreeForRefresh(QString uid, QString login, std::optional<bool> hideCompleted,
                                                       bool isSearchQuery) override;
    QCoro::Task<QList<TaskListResult>> loadTaskTreesForRefresh(QStringList uids, QString login,
                                                               std::optional<bool> hideCompleted,
                                                               bool isSearchQuery) override;
    QCoro::Task<QList<TaskElement>> loadTaskSnapshots(QStringList uids, QString login,
                                                      std::optional<bool> hideCompleted, bool isSearchQuery) override;
    QCoro::Task<std::optional<TaskElement>> getTaskByUid(QString uid, QString login) override;
    QCoro::Task<QHash<QString, qint64>> getTasksCountByFilter(TaskCountFilterType type) override;
    // The counts of getTasksCountByFilter are asked after every sync: a start whose last session
    // closed before it read them (its first sync still running, say) finds them kept all the same
    // once the file's clean close has read them (see SqfliteService::carryFigureAtClose).
    static void carryCountsAtClose(SqfliteService &database);

    QCoro::Task<double> getOrderForNewTask(bool atTop, QString login) override;
    QCoro::Task<> reorderTasks(QList<TaskElement> elements, QString login) override;
    QCoro::Task<int> recalculateTasksOrderInDatabase(QList<TaskElement> elements) override;
    QCoro::Task<int> recalculateTasksOrderByUids(JsonTextArray uids) override;
    SortedTasks sortTasks(const QString &login, QList<TaskElement> flat, SortTaskType type,
                          const QList<TaskElement> &roots) override;
    std::vector<int> sortedPreorder(const QString &login, SortTaskType type, const TaskForest &forest) override;
    QCoro::Task<TaskListResult> loadAndUpdateTasks(QList<TaskElement> elements, QList<TaskElement> others,
                                                   QList<TaskElement> own, QString login) override;
    QCoro::Task<TaskListResult> rereadTasks(QStringList uids, QString login) override;
    QCoro::Task<bool> updateTaskCollapsed(bool collapsed, QString uid) override;

    QCoro::Task<QList<TaskElement>> getTasksByMarker(QString markerUid, QString login) override;
    QCoro::Task<QList<TaskElement>> getTasksByTag(QString tagUid, QString login) override;
    QCoro::Task<QList<TaskElement>> getTasksByProject(QString projectUid, QString login) override;
    QCoro::Task<QList<TaskElement>> removeMarkerFromTasks(QString markerUid, QString login) override;
    QCoro::Task<QList<TaskElement>> removeTagFromTasks(QString tagUid, QString login) override;
    QCoro::Task<QList<TaskElement>> removeProjectFromTasks(QString projectUid, QString login) override;

    QCoro::Task<TaskElement> getRepeatTask(TaskElement task) override;
    QCoro::Task<TaskElement> prepareRepeatTaskForCompletion(TaskElement task) override;
    QCoro::Task<RepeatCompletionResult> completeTaskAndRepeat(int canShowTask, QDateTime completeTime,
                                                              TaskElement repeatTask, int status, QString sourceUid,
                                                              QString userLogin, bool onlyIfActive) override;
    QCoro::Task<bool> updateTaskStatusInDatabase(int canShowTask, QDateTime completeTime, bool restorePrevious,
                                                 int status, QString uid, QString userLogin,
                                                 bool onlyIfActive) override;

    QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double order, TaskArgument argument, QStringList uids,
                                                         QString login) override;
    QCoro::Task<QStringList> pasteSubtaskFromCopyInDataBase(TaskElement parent, QStringList uids,
                                                            QString login) override;
    QCoro::Task<int> pasteTaskFromCutInDatabase(TaskArgument argument, QStringList uids, QString login) override;
    QCoro::Task<bool> pasteSubtaskFromCutInDatabase(TaskElement parent, QStringList uids) override;
    QCoro::Task<bool> moveTaskWithNormalizedOrders(QString targetItemUID, QHash<QString, double> siblingOrders,
                                                   QString selectedItemUID, double order) override;
    QCoro::Task<> moveTaskDatabase(TaskElement task, double order) override;

    QCoro::Task<int> deleteTasksFromDatabaseRecursive(QStringList uids) override;
    QCoro::Task<bool> deleteTaskFromDatabase(QString uid) override;
    QCoro::Task<QStringList> deleteTaskTreesFromDatabase(QStringList uids) override;
    QCoro::Task<QStringList> removeAllMessagesFromTask(QStringList uids) override;
    QCoro::Task<QStringList> removeAllFilesFromTask(QStringList uids) override;

    QCoro::Task<QList<TaskNotificationObject>> getFirst64TaskNotificationObjects(QDateTime from,
                                                                                 QString login) override;
    QCoro::Task<QList<TaskNotificationObject>> getFirst20UrgentlyNotificationObjects(QDateTime now, QString login,
                                                                                     bool isAlarm) override;
    QCoro::Task<std::optional<NotificationOnTodayTasksObject>> getTasksForToday(QDateTime dayStart) override;
    QCoro::Task<std::optional<NotificationOnTodayEndTasksObject>> getTasksOnEndDay(QDateTime dayStart) override;
    QCoro::Task<qint64> getOverdueAssignedToMeCount() override;

    QCoro::Task<bool> createTask(CreateTaskRequest request) override;
    QCoro::Task<qint64> reassignTask(QString checkList, QString customerEmail, QString performerEmail,
                                     TaskElement source, QString uid, double orderNew) override;
    QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString login) override;
    QCoro::Task<QList<QDate>> getUniqueTerms(QDateTime from, QDateTime until, QString userEmail) override;
    QCoro::Task<bool> changeTags(QString tagUidsStr, QList<TaskElement> tasks) override;
    QCoro::Task<bool> changeTaskMarker(QString markerUid, QStringList uids) override;
    QCoro::Task<bool> changeProject(QString projectUid, QList<TaskElement> tasks) override;
    QCoro::Task<bool> changeTaskPerformer(QString performerEmail, QList<TaskElement> tasks) override;
    QCoro::Task<bool> changeTaskShared(QString emails, QList<TaskElement> tasks) override;
    QCoro::Task<bool> updateRead(bool read, QList<TaskElement> tasks) override;
    QCoro::Task<> updateTaskTagIfEmpty(QString tagUid, QString uid, QString login) override;
    QCoro::Task<> updateTaskMarkerIfEmpty(QString markerUid, QString uid) override;
    QCoro::Task<> updateTaskProjectIfEmpty(QString projectUid, QString uid) override;
    QCoro::Task<> updateTaskFocusIfEmpty(QString uid) override;
    QCoro::Task<> updateTaskTermIfEmpty(QDateTime begin, QDateTime end, QString uid) override;

    // The date text of a reminder day as the reminders JSON stores it ("2024-03-05").
    static QString _getDateForUrgentlyNotification(const QDateTime &date);

    // Whether an order value still has room for ±1 steps: its shortest decimal text has a
    // fraction part under 5 characters and an integer part under 8 (a minus sign counts).
    static bool orderHasRoom(double value);
    // The shortest decimal text that reads back as the same double ("5.0", "-0.9375", "1e-7").
    static QString orderText(double value);

private:
    bool hideClosed(const std::optional<bool> &hideCompleted, bool isSearchQuery) const;
    QString filesRoot() const;
    QCoro::Task<bool> setColumn(const char *method, QString set, QStringList uids, std::vector<DbValue> values,
                                bool flagAfter);
    QCoro::Task<QList<TaskElement>> tasksOf(QString column, QString value, bool tagList, QString login);
    // The daily notifications' figures of one day: the tasks of the day (own, assigned), those
    // completed on it and those left. The days from today to four days on are counted together in
    // one pass over the tasks (the daily pass asks for each of them, and each count alone is a
    // pass of its own); nothing for another day.
    struct DayFigures {
        qint64 mine = 0, assigned = 0, done = 0, remaining = 0;
    };
    QCoro::Task<std::optional<DayFigures>> figuresOfNearDay(QDateTime dayStart, QString login);

    SqfliteService &_db;
    SettingsService &_settings;
    TasksServiceHooks _hooks;
    // Open once the rows of the last sort hold its order (a sort is answered as soon as it is
    // recorded, before its rows are rewritten).
    std::shared_ptr<async::Latch> _positionsWritten;
};

// The current local wall clock as a zone-free value (what "today" and "overdue" compare with).
QDateTime taskListNow();

} // namespace vel
