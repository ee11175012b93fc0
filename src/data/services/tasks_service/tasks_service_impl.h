#pragma once

#include "data/services/tasks_service/tasks_service.h"

#include <functional>

namespace vel {

class SqfliteService;
class SettingsService;

// What the task service tells the rest of the application.
struct TasksServiceHooks {
    // All tasks of a login were renumbered: open lists reload.
    std::function<void()> allTasksReordered;
};

class TasksServiceImpl final : public TasksService {
public:
    TasksServiceImpl(SqfliteService &database, SettingsService &settings, TasksServiceHooks hooks = {});

    QCoro::Task<TaskListResult> loadTasks(LoadTasksRequest request) override;
    QCoro::Task<TaskListResult> loadTaskTreeForRefresh(QString uid, QString login, std::optional<bool> hideCompleted,
                                                       bool isSearchQuery) override;
    QCoro::Task<QList<TaskElement>> loadTaskSnapshots(QStringList uids, QString login, std::optional<bool> hideCompleted,
                                                      bool isSearchQuery) override;
    QCoro::Task<std::optional<TaskElement>> getTaskByUid(QString uid, QString login) override;
    QCoro::Task<QHash<QString, qint64>> getTasksCountByFilter(TaskCountFilterType type) override;

    QCoro::Task<double> getOrderForNewTask(bool atTop, QString login) override;
    QCoro::Task<> reorderTasks(QList<TaskElement> elements, QString login) override;
    QCoro::Task<int> recalculateTasksOrderInDatabase(QList<TaskElement> elements) override;
    SortedTasks sortTasks(const QString &login, QList<TaskElement> flat, SortTaskType type,
                          const QList<TaskElement> &roots) override;
    QCoro::Task<TaskListResult> loadAndUpdateTasks(QList<TaskElement> elements, QList<TaskElement> others,
                                                   QList<TaskElement> own, QString login) override;
    QCoro::Task<bool> updateTaskCollapsed(bool collapsed, QString uid) override;

    QCoro::Task<QList<TaskElement>> getTasksByMarker(QString markerUid, QString login) override;
    QCoro::Task<QList<TaskElement>> getTasksByTag(QString tagUid, QString login) override;
    QCoro::Task<QList<TaskElement>> getTasksByProject(QString projectUid, QString login) override;
    QCoro::Task<QList<TaskElement>> removeMarkerFromTasks(QString markerUid, QString login) override;
    QCoro::Task<QList<TaskElement>> removeTagFromTasks(QString tagUid, QString login) override;
    QCoro::Task<QList<TaskElement>> removeProjectFromTasks(QString projectUid, QString login) override;

    // Whether an order value still has room for ±1 steps: its shortest decimal text has a
    // fraction part under 5 characters and an integer part under 8 (a minus sign counts).
    static bool orderHasRoom(double value);
    // The shortest decimal text that reads back as the same double ("5.0", "-0.9375", "1e-7").
    static QString orderText(double value);

private:
    bool hideClosed(const std::optional<bool> &hideCompleted, bool isSearchQuery) const;
    QString filesRoot() const;
    QList<TaskElement> tasksOf(const QString &condition, const QString &value, bool tagList, const QString &login);

    SqfliteService &_db;
    SettingsService &_settings;
    TasksServiceHooks _hooks;
};

// The current local wall clock as a zone-free value (what "today" and "overdue" compare with).
QDateTime taskListNow();

} // namespace vel
