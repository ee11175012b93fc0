// What a user feels: every workload here runs under the main-loop probe (a 2 ms timer that must
// keep ticking, bench_main_loop.h) and reports max_hold_ms, the longest time the window could not
// answer, beside its own duration.
//  - Start-up figures: the home shell's first reads on a file of 10 000 and 100 000 tasks (the
//    navigation counts, the project counts and the Today list through the worker), until all
//    have arrived.
//  - Applying ProcessAll answers of 250, 1 000 and 10 000 new tasks (with a message each) through
//    the sync appliers and the write queue of the main connection.
//  - The first download's write of 10 000 and 100 000 tasks (decode and one transaction on a
//    connection of its own, as its worker does) with peak_mb, the growth of the process's peak
//    resident memory (VmHWM) over what it held before; run one size per process for a clean
//    peak (--benchmark_filter). Beside it BM_RawCApiInserts: the same rows, converted before the
//    timing, inserted through the SQLite C API with one prepared statement per table.
//  - The desktop list with its view attached to the real holder (an in-focus list of 10 000 and
//    100 000 tasks): showing the list again, a one-row change, a 250-task sync merge, select-all
//    (Ctrl+A as the user presses it) and a sort by name.
#include "bench_answers.h"
#include "bench_sync_database.h"
#include "bench_filled_file.h"
#include "bench_main_loop.h"
#include "bench_task_list_world.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/sync/first_download/first_download.h"
#include "data/services/tasks_service/task_list_release.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "desktop_ui/task_list/task_multi_choice.h"
#include "screens/widgets/kit/kit_style.h"

#include <sqlite3.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThreadPool>

using namespace vel;

namespace {

using bench::Hold;
using bench::probe;
using bench::waitUntil;

template <class T>
T await(QCoro::Task<T> task) {
    std::optional<T> out;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); };
    auto runner = runnerBody();
    waitUntil([&] { return out.has_value(); });
    return std::move(*out);
}

void await(QCoro::Task<> task) {
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto runner = runnerBody();
    waitUntil([&] { return done; });
}

// ---- Start-up figures ------------------------------------------------------------------------

void BM_StartupFigures(benchmark::State &state) {
    bench::Filled &f = bench::file(int(state.range(0)));
    auto prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings(prefs);
    bench::Storage users(bench::kListLogin);
    TasksServiceImpl tasks(f.svc, settings);
    MainTasksServiceImpl main(f.svc, users, settings);
    Hold worst;
    qsizetype today = 0;
    for (auto _ : state) {
        int arrived = 0;
        std::vector<QCoro::Task<>> runs;
        // The closures outlive their coroutines, which read the captures after each await.
        auto priority = [&]() -> QCoro::Task<> {
            auto rows = main.getPriorityElements();
            co_await std::move(rows);
            ++arrived;
        };
        auto projectCounts = [&]() -> QCoro::Task<> {
            auto counts = tasks.getTasksCountByFilter(TaskCountFilterType::byProjects);
            co_await std::move(counts);
            ++arrived;
        };
        auto todayList = [&]() -> QCoro::Task<> {
            LoadTasksRequest r;
            r.useWorker = true;
            r.needRepeatTasks = true;
            r.argument = TaskArgument(TaskType::today);
            r.login = bench::kListLogin;
            auto load = tasks.loadTasks(r);
            TaskListResult result = co_await std::move(load);
            today = result.flat.size();
            releaseTaskListOffThread(std::move(result));
            ++arrived;
        };
        worst.add(probe(
                [&] {
                    runs.push_back(priority());
                    runs.push_back(projectCounts());
                    runs.push_back(todayList());
                },
                [&] { return arrived == 3; }));
        QThreadPool::globalInstance()->waitForDone();
    }
    worst.report(state);
    state.counters["today"] = double(today);
}
BENCHMARK(BM_StartupFigures)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The figures the home reads again after another device changed a thousand tasks: their names
// only (arg 1 = 0), which leaves every figure as it was, or their status (arg 1 = 1), which
// counts them again. Each pass writes the change through the write queue, then reads the
// priorities and the counts by project, tag and marker.
void BM_FiguresAfterChange(benchmark::State &state) {
    bench::Filled &f = bench::file(int(state.range(0)));
    const bool status = state.range(1) == 1;
    auto prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings(prefs);
    bench::Storage users(bench::kListLogin);
    TasksServiceImpl tasks(f.svc, settings);
    MainTasksServiceImpl main(f.svc, users, settings);
    // Both kinds once, so that the first timed pass reads after a change like the others.
    int pass = 0;
    auto change = [&] {
        ++pass;
        const QString set = status ? QStringLiteral("status = CASE status WHEN 0 THEN 2 ELSE 0 END")
                                   : QStringLiteral("name = name || '.', nameUsn = nameUsn + 1, usn = usn + 1");
        auto write = f.svc.queue().addOffLoop([set](sqlite::Connection &c) {
            c.exec(QStringLiteral("UPDATE Tasks SET %1 WHERE rowid IN (SELECT rowid FROM Tasks ORDER BY rowid DESC "
                                  "LIMIT 1000)")
                           .arg(set));
        });
        await(std::move(write));
    };
    auto figures = [&]() -> QCoro::Task<> {
        auto rows = main.getPriorityElements();
        co_await std::move(rows);
        for (auto type :
             {TaskCountFilterType::byProjects, TaskCountFilterType::byTags, TaskCountFilterType::byMarkers}) {
            auto counts = tasks.getTasksCountByFilter(type);
            co_await std::move(counts);
        }
    };
    await(figures());
    for (auto _ : state) {
        state.PauseTiming();
        change();
        state.ResumeTiming();
        await(figures());
    }
    state.counters["passes"] = double(pass);
}
BENCHMARK(BM_FiguresAfterChange)
        ->Args({100000, 0})
        ->Args({100000, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();

// ---- Applying sync answers -------------------------------------------------------------------

void BM_ApplyAnswer(benchmark::State &state) {
    const int n = int(state.range(0));
    const QByteArray body = bench::processAllAnswer({n, 20, 20, n});
    Hold worst;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<bench::FreshSyncDatabase>([](QCoro::Task<> t) { await(std::move(t)); });
        SyncDatabaseHelper helper(fresh->db);
        ResponseProcessAll answer = FastAnswerDecoder().processAll(body);
        state.ResumeTiming();
        bool done = false;
        std::optional<QCoro::Task<>> run;
        // The closure outlives its coroutine, which reads the captures after each await.
        auto applying = [&]() -> QCoro::Task<> {
            auto apply = helper.syncDbFromProcessAll(nullptr, std::move(answer), fresh->session, nullptr,
                                                     QStringLiteral("bench@example.com"),
                                                     QStringLiteral("00000000-0000-4000-8000-000000000000"));
            co_await std::move(apply);
            done = true;
        };
        worst.add(probe([&] { run.emplace(applying()); }, [&] { return done; }));
        state.PauseTiming();
        run.reset();
        fresh.reset();
        state.ResumeTiming();
    }
    worst.report(state);
    state.counters["rows/s"] =
            benchmark::Counter(double(2 * n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyAnswer)->Arg(250)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- The first download's write --------------------------------------------------------------

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_FirstDownloadWrite(benchmark::State &state) {
    const int n = int(state.range(0));
    const QByteArray body = bench::processAllAnswer({n, 200, 100, 0});
    const double before = residentMb();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<bench::FreshSyncDatabase>([](QCoro::Task<> t) { await(std::move(t)); });
        const QString file = fresh->db.databaseFile();
        const TaskSyncSession session = *fresh->session;
        await(fresh->db.close());
        state.ResumeTiming();
        auto connection = SqfliteService::openConfigured(file);
        // As the download's worker does: decoded as a stream, each record written as it comes.
        QByteArray answer = body;
        benchmark::DoNotOptimize(applyInitialSyncStreamed(*connection, answer, session, QString(), QString()));
        connection->close();
        state.PauseTiming();
        peak = std::max(peak, bench::peakResidentMb() - before);
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
    state.counters["body_mb"] = double(body.size()) / 1e6;
    state.counters["rows/s"] =
            benchmark::Counter(double(n + 300) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstDownloadWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawCApiInserts(benchmark::State &state) {
    const int n = int(state.range(0));
    std::vector<std::pair<QString, DbRow>> rows;
    {
        const ResponseProcessAll answer = FastAnswerDecoder().processAll(bench::processAllAnswer({n, 200, 100, 0}));
        for (const auto &r : answer.projectsResponse.listAddObjects.value())
            rows.emplace_back("Projects", Project::fromResponse(r).toMap());
        for (const auto &r : answer.tasksResponse.listAddObjects.value())
            rows.emplace_back("Tasks", Task::fromResponse(r).toMap());
        for (const auto &r : answer.tagsResponse.listAddObjects)
            rows.emplace_back("Tags", Tag::fromResponse(r).toMap());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<bench::FreshSyncDatabase>([](QCoro::Task<> t) { await(std::move(t)); });
        const QByteArray file = fresh->db.databaseFile().toUtf8();
        await(fresh->db.close());
        state.ResumeTiming();
        sqlite3 *db = nullptr;
        sqlite3_open(file.constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN", nullptr, nullptr, nullptr);
        QString table;
        sqlite3_stmt *st = nullptr;
        for (const auto &[t, row] : rows) {
            if (t != table) {
                sqlite3_finalize(st);
                table = t;
                const QByteArray sqlText = sql::insertSql(t, row).toUtf8();
                sqlite3_prepare_v2(db, sqlText.constData(), -1, &st, nullptr);
            }
            sqlite3_reset(st);
            int i = 1;
            for (const auto &[column, v] : row) {
                if (v.isNull()) sqlite3_bind_null(st, i);
                else if (v.isInt()) sqlite3_bind_int64(st, i, *v.toInt());
                else if (v.isReal()) sqlite3_bind_double(st, i, *v.toReal());
                else {
                    const QByteArray text = v.textOr().toUtf8();
                    sqlite3_bind_text(st, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                }
                ++i;
            }
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
            benchmark::Counter(double(rows.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawCApiInserts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The desktop list with its view -----------------------------------------------------------

struct ViewWorld {
    bench::TaskListWorld world;
    TaskMultiChoice choice;
    std::unique_ptr<DesktopTaskListView> view;
    explicit ViewWorld(int n) : world(n) {
        TaskListEnvironment env;
        env.login = bench::kLogin;
        env.multiChoice = &choice;
        view = std::make_unique<DesktopTaskListView>(*world.bloc, world.argument, env);
        view->resize(1280, 720);
        view->show();
        QApplication::processEvents();
        // A long list measures its rows over its first turns: the workloads start on a list that
        // has settled (its scroll range unchanged for a while).
        int lastMaximum = -1, steady = 0;
        waitUntil([&] {
            const int maximum = view->verticalScrollBar()->maximum();
            steady = maximum == lastMaximum ? steady + 1 : 0;
            lastMaximum = maximum;
            return steady > 50;
        });
    }
};

// The views go before the application does (main clears them).
std::map<int, std::unique_ptr<ViewWorld>> &viewWorlds() {
    static std::map<int, std::unique_ptr<ViewWorld>> worlds;
    return worlds;
}

ViewWorld &viewWorld(int n) {
    auto &worlds = viewWorlds();
    auto it = worlds.find(n);
    if (it == worlds.end()) {
        worlds.clear(); // one at a time
        it = worlds.emplace(n, std::make_unique<ViewWorld>(n)).first;
    }
    return *it->second;
}

// Waits until the holder emitted a state other than `before`, and a few turns more (the view's
// answer to it).
template <class Add>
Hold stateChange(ViewWorld &w, Add add) {
    const TaskListStatePtr before = w.world.bloc->state();
    int turnsAfter = 0;
    return probe(add,
                 [&] { return w.world.bloc->state() != before && !w.world.bloc->isSorting() && ++turnsAfter > 5; });
}

void BM_ViewShowList(benchmark::State &state) {
    ViewWorld &w = viewWorld(int(state.range(0)));
    Hold worst;
    for (auto _ : state) {
        worst.add(stateChange(w, [&] {
            LoadTaskListByParameterEvent e;
            e.argument = w.world.argument;
            e.replaceState = true;
            e.inWorker = true;
            w.world.bloc->add(e);
        }));
    }
    worst.report(state);
}

void BM_ViewOneRowChange(benchmark::State &state) {
    ViewWorld &w = viewWorld(int(state.range(0)));
    TaskElement t = w.world.state().flatMap.value(QStringLiteral("T2500"))->element();
    Hold worst;
    int round = 0;
    for (auto _ : state) {
        t.name = QStringLiteral("renamed %1").arg(++round);
        worst.add(stateChange(w, [&] { w.world.bloc->add(UpdateTaskListByUidEvent{{}, t, false, false}); }));
    }
    worst.report(state);
}

void BM_ViewSyncMerge250(benchmark::State &state) {
    ViewWorld &w = viewWorld(int(state.range(0)));
    Hold worst;
    int round = 0;
    for (auto _ : state) {
        ++round;
        DataChangedEvent change;
        change.entityTypes = {EntityType::tasks};
        for (int i = 0; i < 250; ++i) change.taskUids << QStringLiteral("T%1").arg(i * 10);
        w.world.db.database().execute(
                QStringLiteral("UPDATE Tasks SET name = 'r%1 ' || uid WHERE CAST(substr(uid, 2) AS INTEGER) % 10 = 0 "
                               "AND CAST(substr(uid, 2) AS INTEGER) < 2500")
                        .arg(round));
        worst.add(stateChange(w, [&] { w.world.bloc->add(HandleSyncDataChangedEvent{{}, change}); }));
    }
    worst.report(state);
}

void BM_ViewSelectAll(benchmark::State &state) {
    ViewWorld &w = viewWorld(int(state.range(0)));
    Hold worst;
    qsizetype chosen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.view->clearSelection();
        waitUntil([&] { return w.choice.value().tasks.isEmpty(); });
        state.ResumeTiming();
        // Until the bar has read the chosen tasks, and a few turns more: what the view does after
        // the choice changed counts too.
        int turnsAfter = 0;
        worst.add(probe(
                [&] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
                    QCoreApplication::sendEvent(w.view.get(), &press);
                },
                [&] {
                    return !w.choice.value().tasks.isEmpty() && !w.view->selectionBar()->reading() && ++turnsAfter > 5;
                }));
        chosen = w.choice.value().tasks.size();
    }
    w.view->clearSelection();
    waitUntil([&] { return w.choice.value().tasks.isEmpty(); });
    worst.report(state);
    state.counters["chosen"] = double(chosen);
}

void BM_ViewSort(benchmark::State &state) {
    ViewWorld &w = viewWorld(int(state.range(0)));
    Hold worst;
    int round = 0;
    for (auto _ : state) {
        const SortTaskType by = ++round % 2 ? SortTaskType::name : SortTaskType::date;
        worst.add(stateChange(w, [&] { w.world.bloc->add(SortTaskListEvent{{}, by}); }));
    }
    worst.report(state);
}

void sizes(benchmark::internal::Benchmark *b) {
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(BM_ViewShowList)->Apply(sizes);
BENCHMARK(BM_ViewOneRowChange)->Apply(sizes);
BENCHMARK(BM_ViewSyncMerge250)->Apply(sizes);
BENCHMARK(BM_ViewSelectAll)->Apply(sizes);
BENCHMARK(BM_ViewSort)->Apply(sizes);

} // namespace

int main(int argc, char **argv) {
    bench::pinLocalZoneAsTheProgramDoes();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::installKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    viewWorlds().clear();
    benchmark::Shutdown();
    return 0;
}
