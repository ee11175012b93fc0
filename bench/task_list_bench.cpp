// Workload: 10 000 and 100 000 tasks of one user in a real database file: groups of four nested
// three levels deep (a root, its child, grandchild and great-grandchild), every third task in
// one of 10 projects, every fourth with one or two of 20 tags, 5 % repeating every day, 30 %
// completed, terms spread over a year around today (5 % today). Each list load (Today, one
// project, all visible tasks: statement, joined names, elements, sub-tree descents, nesting) is
// printed beside a raw SELECT t.* of the statement's own rows on the same file, both on a
// connection opened as the list worker opens its own (read only, memory-mapped); the ratio is
// the figure. The tree assembly of all tasks alone is timed on its own. BM_WorkerLoadLoopGap
// loads the same lists through the task service's worker while a 2 ms timer ticks on the main
// loop, and reports the longest time between two ticks ("gap_ms": what a user would feel as a
// frozen window) beside the wall time of the whole load; the finished list is handed to a pool
// thread to be freed, as a holder replacing its list does.
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_list_release.h"
#include "data/services/tasks_service/task_list_worker.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "platform/preferences/json_preferences_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

using namespace vel;

namespace {

const QString kLogin = QStringLiteral("me@example.com");

QDateTime wallNow() {
    const QDateTime n = QDateTime::currentDateTime();
    return QDateTime(n.date(), QTime(10, 0), Qt::UTC);
}

// TASK_LIST_BENCH_DIR keeps the files in that folder (one sub-folder per size) and reuses them
// on the next run, so that a profiler's run need not fill them again.
QString benchFolder(QTemporaryDir &temporary, int n) {
    const QString kept = qEnvironmentVariable("TASK_LIST_BENCH_DIR");
    if (kept.isEmpty()) return temporary.path();
    const QString path = kept + QLatin1Char('/') + QString::number(n);
    QDir().mkpath(path);
    return path;
}

struct Filled {
    QTemporaryDir dir;
    SqfliteService svc;
    explicit Filled(int n) {
        svc.setLegacyDatabasesFolder({});
        auto open = svc.initDatabase(benchFolder(dir, n));
        if (!open.isReady()) throw std::runtime_error("open did not complete");
        sqlite::Connection &db = svc.database();
        const DbRows count = db.query(QStringLiteral("SELECT COUNT(*) AS n FROM Tasks"));
        if (!count.empty() && count.front().value(QStringLiteral("n")).intOr() >= n) return;
        db.transaction([&] {
            for (int p = 0; p < 10; ++p)
                db.execute(QStringLiteral("INSERT INTO Projects (uid, name) VALUES (?, ?)"),
                           {QStringLiteral("P%1").arg(p), QStringLiteral("Project %1").arg(p)});
            for (int t = 0; t < 20; ++t)
                db.execute(QStringLiteral("INSERT INTO Tags (uid, name, backColor) VALUES (?, ?, '#123456')"),
                           {QStringLiteral("TAG-%1").arg(t), QStringLiteral("Tag %1").arg(t)});
            const QDate today = wallNow().date();
            for (int i = 0; i < n; ++i) {
                Task t;
                t.uid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
                if (i % 4)
                    t.parentUid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i - 1, 12, 10, QLatin1Char('0'));
                t.name = QStringLiteral("Задача номер %1").arg(i);
                t.comment = QStringLiteral("A comment of a typical length for task %1").arg(i);
                t.status = i % 10 < 3 ? 1 : (i % 7 == 0 ? 4 : 0);
                t.emailCustomer = i % 5 == 0 ? QStringLiteral("boss@example.com") : kLogin;
                t.emailPerformer = kLogin;
                const QDate day = i % 20 == 0 ? today : today.addDays((i * 37) % 365 - 180);
                t.termBegin = QDateTime(day, QTime(9, 0), Qt::UTC);
                t.termEnd = QDateTime(day, QTime(11, 0), Qt::UTC);
                t.termBeginCustomer = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
                t.termEndCustomer = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::UTC);
                t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime = t.termBegin;
                t.seriesEnd = t.termEndCustomer;
                t.uidProject = i % 3 == 0 ? QStringLiteral("P%1").arg(i % 10) : QString();
                if (i % 4 == 0)
                    t.tagUidsStr = i % 8 == 0 ? QStringLiteral("TAG-%1").arg(i % 20)
                                              : QStringLiteral("TAG-%1..TAG-%2").arg(i % 20).arg((i + 7) % 20);
                if (i % 20 == 7) {
                    t.seriesType = 1;
                    t.seriesAfterCount = 1;
                }
                t.orderNew = i;
                t.canShowTask = 1;
                const DbRow row = t.toMap();
                db.execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
            }
        });
    }
};

Filled &file(int n) {
    static std::map<int, std::unique_ptr<Filled>> files;
    auto &f = files[n];
    if (!f) f = std::make_unique<Filled>(n);
    return *f;
}

TaskListRequest request(std::optional<TaskArgument> arg) {
    TaskListRequest r;
    r.argument = std::move(arg);
    r.login = kLogin;
    r.canShowTask = 1;
    r.now = wallNow();
    return r;
}

std::optional<TaskArgument> listOf(int which) {
    switch (which) {
    case 0: return TaskArgument(TaskType::today);
    case 1: return TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P3")});
    default: return std::nullopt; // every visible task
    }
}

void BM_LoadTasks(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    const TaskListRequest r = request(listOf(int(state.range(1))));
    sqlite::Connection db = openTaskListConnection(f.svc.databaseFile());
    qsizetype loaded = 0;
    for (auto _ : state) {
        TaskRowReader reader(db);
        const TaskListResult result = getTasksByFilter(reader, r);
        loaded = result.flat.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["elements"] = double(loaded);
    state.SetItemsProcessed(state.iterations() * loaded);
}

// The same statement's rows, every column of Tasks, nothing built.
void BM_RawSelect(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    const TaskListRequest r = request(listOf(int(state.range(1))));
    const auto statement = buildTaskListStatement({r.argument, r.login, r.canShowTask, false, std::nullopt, r.now});
    QString sqlText = statement->list.sql;
    sqlText.replace(taskSelectFrom(true), QStringLiteral("SELECT t.* FROM Tasks t WHERE "));
    qsizetype rows = 0;
    sqlite::Connection db = openTaskListConnection(f.svc.databaseFile());
    for (auto _ : state) {
        sqlite::Statement st = db.prepare(sqlText);
        st.bindAll(statement->list.params);
        rows = 0;
        std::vector<DbValue> values(size_t(st.columnCount()));
        while (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c) values[size_t(c)] = st.column(c);
            ++rows;
        }
        benchmark::DoNotOptimize(values);
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_TreeAssembly(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    TaskRowReader reader(f.svc.database());
    SqlQuery all;
    all.add(taskSelectFrom(true)).add(QStringLiteral("1 ORDER BY t.orderNew"));
    const QList<TaskElement> flat = reader.read(all, kLogin, wallNow());
    for (auto _ : state) {
        auto roots = removeNestedDuplicateRoots(sortElements(flat));
        benchmark::DoNotOptimize(roots);
    }
    state.SetItemsProcessed(state.iterations() * flat.size());
}

// The worker's load seen from the main loop: the longest pause between two ticks of a 2 ms timer.
void BM_WorkerLoadLoopGap(benchmark::State &state) {
    Filled &f = file(int(state.range(0)));
    auto prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings(prefs);
    TasksServiceImpl service(f.svc, settings);
    LoadTasksRequest request;
    request.useWorker = true;
    request.argument = listOf(int(state.range(1)));
    request.login = kLogin;
    request.hideCompleted = false;
    qint64 longest = 0;
    qsizetype loaded = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, gap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(2);
        bool done = false;
        auto runner = [&]() -> QCoro::Task<> {
            auto load = service.loadTasks(request);
            TaskListResult result = co_await std::move(load);
            loaded = result.flat.size();
            // As a holder replacing its list does: the old one is freed off the main thread.
            releaseTaskListOffThread(std::move(result));
            done = true;
        }();
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        gap = std::max(gap, clock.elapsed() - last);
        longest = std::max(longest, gap);
        QThreadPool::globalInstance()->waitForDone();
    }
    state.counters["gap_ms"] = double(longest);
    state.counters["elements"] = double(loaded);
}

// Arguments: tasks in the file, list (0 Today, 1 one project, 2 all visible tasks).
void lists(benchmark::internal::Benchmark *b) {
    for (int n : {10000, 100000})
        for (int list : {0, 1, 2}) b->Args({n, list});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadTasks)->Apply(lists);
BENCHMARK(BM_RawSelect)->Apply(lists);
BENCHMARK(BM_TreeAssembly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerLoadLoopGap)->Apply(lists)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
