// Workloads of the task list holder on a real local database:
//  - a 250-uid sync merge (titles changed in the store) into a loaded list of 5 000 and of 50 000
//    tasks (a tenth of them sub-tasks);
//  - a full reload of a list of 5 000 and of 50 000 tasks, until the replaced list is let go;
//  - an in-place update of one task of a 5 000-task list;
//  - a sort by name of a 5 000-task list (snapshot, sort, renumber, store, emit).
// Each reports its time and max_gap_ms, the longest stretch the main loop was held (a zero-interval
// timer runs beside the work and measures the gaps between its turns; the work done before the
// first wait counts), and max_gap_cpu_ms, the most CPU time the main thread spent in one gap (on a
// busy machine the wall-clock gap also holds the time the thread waited for a core).
#include "bench_user_storage.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "platform/preferences/json_preferences_store.h"
#include "state/broadcast_stream.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>

using namespace vel;

namespace {

using bench::kLogin;

using bench::Storage;

class Sync final : public SyncService {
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

class Changes final : public TaskChangeOperations {
public:
    QCoro::Task<std::optional<TaskElement>> getTask(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> updateTaskStatusInDatabase(bool, QDateTime, bool, int, QString, QString) override {
        co_return true;
    }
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
    QCoro::Task<QStringList> deleteTasksFromDatabaseRecursive(QStringList u) override { co_return u; }
    QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double, TaskArgument, QStringList, QString) override {
        co_return {};
    }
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

class Planner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

class Achievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

QDateTime wall(const QString &t) {
    const QDateTime d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QDateTime(d.date(), d.time(), Qt::UTC);
}

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Gap {
    double wallMs = 0;
    double cpuMs = 0;
    void add(const Gap &o) {
        wallMs = std::max(wallMs, o.wallMs);
        cpuMs = std::max(cpuMs, o.cpuMs);
    }
    void report(benchmark::State &st) const {
        st.counters["max_gap_ms"] = wallMs;
        st.counters["max_gap_cpu_ms"] = cpuMs;
    }
};

// Runs start(), then spins the loop until done() holds; answers the longest gaps between two
// turns of a zero-interval timer running beside the work.
template <class Start, class Done>
Gap spin(Start start, Done done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), lastCpu = threadCpuNs(), worst = 0, worstCpu = 0;
    auto turn = [&] {
        const qint64 t = clock.nsecsElapsed(), c = threadCpuNs();
        worst = std::max(worst, t - last);
        worstCpu = std::max(worstCpu, c - lastCpu);
        last = t;
        lastCpu = c;
    };
    start();
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, turn);
    tick.start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    turn();
    return {double(worst) / 1e6, double(worstCpu) / 1e6};
}

template <class Done>
Gap spin(Done done) {
    return spin([] {}, done);
}

struct World {
    QTemporaryDir dir;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    Storage users;
    Sync sync;
    Changes changes;
    Planner planner;
    Achievements achievements;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskListBloc> bloc;
    std::shared_ptr<const TaskArgument> argument = std::make_shared<const TaskArgument>(TaskType::inFocus);

    explicit World(int count) {
        db.setLegacyDatabasesFolder({});
        bool opened = false;
        auto open = [&]() -> QCoro::Task<> {
            auto init = db.initDatabase(dir.path());
            co_await std::move(init);
            opened = true;
        };
        auto job = open();
        spin([&] { return opened; });
        db.database().transaction([&] {
            for (int i = 0; i < count; ++i) {
                Task t;
                t.uid = QStringLiteral("T%1").arg(i);
                t.parentUid = i % 10 == 9 ? QStringLiteral("T%1").arg(i - 1) : QString();
                t.name = QStringLiteral("task %1").arg((i * 7919) % count);
                t.emailCustomer = kLogin;
                t.emailPerformer = kLogin;
                t.termBegin = t.termBeginCustomer = wall(QStringLiteral("01.01.1900 00:00:00"));
                t.termEnd = t.termEndCustomer = t.seriesEnd = wall(QStringLiteral("01.01.9000 23:59:59"));
                t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime =
                        wall(QStringLiteral("01.03.2024 08:00:00"));
                t.focus = true;
                t.readed = true;
                t.canShowTask = 1;
                t.orderNew = i;
                t.collapsed = 1;
                const DbRow row = t.toMap();
                db.database().execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
            }
        });
        tasks = std::make_unique<TasksServiceImpl>(db, settings);
        bloc = std::make_unique<TaskListBloc>(
                TaskListBlocServices{planner, *tasks, users, sync, changes, settings, achievements});
        LoadTaskListByParameterEvent e;
        e.argument = argument;
        e.inWorker = true;
        bloc->add(e);
        spin([&] { return asLoaded(bloc->state()) != nullptr; });
    }
    LoadedTaskByParameterState &state() { return *asLoaded(bloc->state()); }
};

// range(1) = 1: one of the 250 tasks also gets a new order, so its tree is reloaded and
// re-inserted (the merge's tree path).
void BM_SyncMerge250(benchmark::State &st) {
    World world(int(st.range(0)));
    Gap worst;
    int round = 0;
    for (auto _ : st) {
        ++round;
        DataChangedEvent change;
        change.entityTypes = {EntityType::tasks};
        for (int i = 0; i < 250; ++i) change.taskUids << QStringLiteral("T%1").arg(i * 10);
        world.db.database().execute(
                QStringLiteral("UPDATE Tasks SET name = 'r%1 ' || uid WHERE CAST(substr(uid, 2) AS INTEGER) % 10 = 0 "
                               "AND CAST(substr(uid, 2) AS INTEGER) < 2500")
                        .arg(round));
        if (st.range(1))
            world.db.database().execute(
                    QStringLiteral("UPDATE Tasks SET orderNew = orderNew + 0.5 WHERE uid = 'T1230'"));
        const TaskListStatePtr before = world.bloc->state();
        worst.add(spin(
                [&] {
                    world.bloc->add(HandleSyncDataChangedEvent{{}, change});
                },
                [&] { return world.bloc->state() != before; }));
    }
    worst.report(st);
    st.counters["tasks"] = double(world.state().flatMap.size());
}

// A full reload that replaces the shown list (what a large packet or a changed setting asks
// for), counted until the replaced list has been let go.
void BM_Reload(benchmark::State &st) {
    World world(int(st.range(0)));
    Gap worst;
    for (auto _ : st) {
        const TaskListState *before = world.bloc->state().get();
        int turnsAfter = 0;
        worst.add(spin(
                [&] {
                    LoadTaskListByParameterEvent e;
                    e.argument = world.argument;
                    e.replaceState = true;
                    e.inWorker = true;
                    world.bloc->add(e);
                },
                [&] { return world.bloc->state().get() != before && ++turnsAfter > 10; }));
    }
    worst.report(st);
}

void BM_InPlaceUpdate(benchmark::State &st) {
    World world(5000);
    TaskElement t = world.state().flatMap.value(QStringLiteral("T2500"))->element();
    Gap worst;
    int round = 0;
    for (auto _ : st) {
        t.name = QStringLiteral("renamed %1").arg(++round);
        const TaskListStatePtr before = world.bloc->state();
        worst.add(spin(
                [&] {
                    world.bloc->add(UpdateTaskListByUidEvent{{}, t, false, false});
                },
                [&] { return world.bloc->state() != before; }));
    }
    worst.report(st);
}

void BM_SortByName(benchmark::State &st) {
    World world(5000);
    Gap worst;
    for (auto _ : st) {
        const TaskListStatePtr before = world.bloc->state();
        worst.add(spin(
                [&] {
                    world.bloc->add(SortTaskListEvent{{}, SortTaskType::name});
                },
                [&] { return world.bloc->state() != before && !world.bloc->isSorting(); }));
    }
    worst.report(st);
}

} // namespace

BENCHMARK(BM_SyncMerge250)
        ->Args({5000, 0})
        ->Args({50000, 0})
        ->Args({5000, 1})
        ->Args({50000, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
BENCHMARK(BM_Reload)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InPlaceUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
