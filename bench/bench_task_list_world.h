/*
 * Seeds a temporary database with tasks and brings a task list bloc to its loaded state over them.
 * The database and the tasks service are real, while sync, task changes, notifications and
 * achievements are replaced by classes that answer at once. The constructor does the work in a
 * fixed order: open, insert, build the service and the bloc, send the load event, wait for the
 * result. When it returns, state() can be read.
 */
#pragma once

// A task list holder on a real local database for the benchmarks: `count` own tasks in focus (a
// tenth of them sub-tasks of the task before), loaded through the real holder and worker. The
// services the holder needs beside the tasks service accept everything and do nothing.

#include "bench_main_loop.h"
#include "bench_user_storage.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "platform/preferences/json_preferences_store.h"
#include "state/broadcast_stream.h"

#include <QCoroTask>
#include <QTemporaryDir>

namespace vel::bench {

inline QDateTime wall(const QString &t) {
    const QDateTime d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QDateTime(d.date(), d.time(), Qt::UTC);
}

// Listeners can subscribe, but nothing in this class sends to the private stream, so they are not
// called. Both notifiers share one flag, which this class leaves alone.
class NoSync final : public SyncService {
public:
    void init() override {}
    QCoro::Task<> sync(SyncRequest) override { co_return; }
    bool isSyncing() const override { return false; }
    void notifyLocalChange(QSet<EntityType>) override {}
    QCoro::Task<> downloadMessageFile(const MessageElement &) override { co_return; }
    QCoro::Task<> suspendAccount() override { co_return; }
    void resumeAccount() override {}
    void dispose() override {}
    state::Subscription listenSyncEvents(std::function<void(const SyncEvents &)> l) override {
        return _s.listen(std::move(l));
    }
    BoolNotifier &isSyncingNotifier() override { return _b; }
    BoolNotifier &isAvatarsLoadingNotifier() override { return _b; }

private:
    state::BroadcastStream<SyncEvents> _s;
    BoolNotifier _b;
};

// Reports success for changes without touching the database, so the seeded rows stay as they are
// whatever the bloc asks for. A new operation in the interface needs an answer here too, as the
// class must override each pure virtual method to be created.
class NoChanges final : public TaskChangeOperations {
public:
    // No task is ever found, also for a uid that was seeded.
    QCoro::Task<std::optional<TaskElement>> getTask(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> updateTaskStatusInDatabase(bool, QDateTime, bool, int, QString, QString) override {
        co_return true;
    }
    // Hands back the task it was given, unchanged.
    QCoro::Task<TaskElement> prepareRepeatTaskForCompletion(TaskElement t) override { co_return t; }
    QCoro::Task<TaskRepeatCompletion> completeTaskAndRepeat(bool, QDateTime, TaskElement, int, QString,
                                                            QString) override {
        co_return {};
    }
    QCoro::Task<bool> deleteTaskFromDatabase(QString) override { co_return true; }
    QCoro::Task<bool> changeTaskPerformer(QString, QStringList) override { co_return true; }
    QCoro::Task<bool> changeTaskShared(QString, QStringList) override { co_return true; }
    QCoro::Task<int> setRead(QString, QString) override { co_return 1; }
    QCoro::Task<int> updateTaskNotifyDetails(NotifyDetails, QString) override { co_return 1; }
    QCoro::Task<bool> changeTaskDates(QDateTime, QDateTime, QSet<QString>) override { co_return true; }
    QCoro::Task<bool> updateRead(bool, QStringList) override { co_return true; }
    QCoro::Task<bool> changeTags(QString, QStringList) override { co_return true; }
    QCoro::Task<bool> changeTaskMarker(QString, QStringList) override { co_return true; }
    QCoro::Task<bool> changeProject(QString, QStringList) override { co_return true; }
    // Echoes the given uids as the deleted ones. Sub-tasks are not looked up, so the answer holds
    // no more than the request.
    QCoro::Task<QStringList> deleteTasksFromDatabaseRecursive(QStringList u) override { co_return u; }
    QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double, TaskArgument, QStringList, QString) override {
        co_return {};
    }
    // Answers 0, unlike setRead and updateTaskNotifyDetails, which answer 1.
    QCoro::Task<int> pasteTaskFromCutInDatabase(TaskArgument, QStringList, QString) override { co_return 0; }
    QCoro::Task<QStringList> pasteSubtaskFromCopyInDataBase(QString, QStringList, QString) override { co_return {}; }
    QCoro::Task<bool> pasteSubtaskFromCutInDatabase(QString, QStringList) override { co_return true; }
    QCoro::Task<> moveTaskDatabase(QString, double) override { co_return; }
    QCoro::Task<bool> moveTaskWithNormalizedOrders(QString, QHash<QString, double>, QString, double) override {
        co_return true;
    }
    QCoro::Task<> updateTaskTermIfEmpty(QString, QDateTime, QDateTime) override { co_return; }
    QCoro::Task<> updateTaskFocusIfEmpty(QString) override { co_return; }
    QCoro::Task<> updateTaskProjectIfEmpty(QString, QString) override { co_return; }
    QCoro::Task<> updateTaskMarkerIfEmpty(QString, QString) override { co_return; }
    QCoro::Task<> updateTaskTagIfEmpty(QString, QString) override { co_return; }
};

class NoPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

class NoAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

struct TaskListWorld {
    QTemporaryDir dir;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    Storage users;
    NoSync sync;
    NoChanges changes;
    NoPlanner planner;
    NoAchievements achievements;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskListBloc> bloc;
    // The load event shares this object instead of a copy, and it is const, so a benchmark can use
    // the same argument for later events.
    std::shared_ptr<const TaskArgument> argument = std::make_shared<const TaskArgument>(TaskType::inFocus);

    explicit TaskListWorld(int count) {
        db.setLegacyDatabasesFolder({});
        bool opened = false;
        // This closure and the flag are locals that the coroutine uses after its await, so both
        // must live until the wait below has ended.
        auto open = [&]() -> QCoro::Task<> {
            auto init = db.initDatabase(dir.path());
            co_await std::move(init);
            opened = true;
        };
        auto job = open();
        waitUntil([&] { return opened; });
        // One transaction for all rows, as a commit for each of them would dominate the setup
        // time.
        db.database().transaction([&] {
            for (int i = 0; i < count; ++i) {
                Task t;
                t.uid = QStringLiteral("T%1").arg(i);
                // Tasks 9, 19, 29 and so on go under the task just before them. A parent's index
                // ends in 8, so it is a top-level task itself and the nesting stays one level
                // deep.
                t.parentUid = i % 10 == 9 ? QStringLiteral("T%1").arg(i - 1) : QString();
                // Spreads the names so that they do not follow orderNew: with 1000 tasks, task 1
                // is named "task 919". The names are all different unless count is a multiple of
                // 7919. A count of 0 never reaches the modulo.
                t.name = QStringLiteral("task %1").arg((i * 7919) % count);
                // The same login that Storage returns by default, which makes the signed-in user
                // both customer and performer of each task.
                t.emailCustomer = kLogin;
                t.emailPerformer = kLogin;
                t.termBegin = t.termBeginCustomer = wall(QStringLiteral("01.01.1900 00:00:00"));
                t.termEnd = t.termEndCustomer = t.seriesEnd = wall(QStringLiteral("01.01.9000 23:59:59"));
                t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime =
                        wall(QStringLiteral("01.03.2024 08:00:00"));
                // The list is loaded with TaskType::inFocus, so the rows carry the focus flag.
                t.focus = true;
                t.readed = true;
                t.canShowTask = 1;
                t.orderNew = i;
                t.collapsed = 1;
                const DbRow row = t.toMap();
                db.database().execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
            }
        });
        // Built after the rows are committed, so whatever the service or the bloc reads, it finds
        // the full table.
        tasks = std::make_unique<TasksServiceImpl>(db, settings);
        bloc = std::make_unique<TaskListBloc>(
                TaskListBlocServices{planner, *tasks, users, sync, changes, settings, achievements});
        LoadTaskListByParameterEvent e;
        e.argument = argument;
        e.inWorker = true;
        bloc->add(e);
        // The event is handled asynchronously, so the loop has to run until the state is a loaded
        // one. The constructor returns only then.
        waitUntil([&] { return asLoaded(bloc->state()) != nullptr; });
    }
    // Looks up the bloc's current state at each call and dereferences it without a check. The
    // state must be a loaded one, as it is when the constructor returns.
    LoadedTaskByParameterState &state() { return *asLoaded(bloc->state()); }
};

} // namespace vel::bench
