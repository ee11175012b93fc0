// Workload: 10 000 tasks (every 100th with a 10 000-line description), 1 000 cards on 10 boards,
// 500 tags and 50 colour markers of one user.
//  - ExistenceChecks: the seven "is there a match" checks of one search, in total (target: at
//    most 50 ms), for a text that matches late (the last task's description) and one that
//    matches nothing (every row read); the second argument 0: the file changed just before
//    (the tasks' copies read from it), 1: the copies made ready in memory as the user typed.
//  - FirstTaskResults: the search list of tasks for a word, built as the list screen asks for
//    it (target: at most 300 ms after the debounce), after the check found its tasks.
//  - CounterPass: one pass of the overview counters over projects, tags and markers (target: at
//    most 50 ms).
#include "bench_filled_file.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_list_worker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace vel;

namespace {

const QString &kLogin = bench::kListLogin;

template <class T>
T run(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> {
        out.emplace(co_await std::move(task));
        done = true;
    };
    auto runner = runnerBody();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return std::move(*out);
}

struct SearchWorld {
    QTemporaryDir dir;
    SqfliteService svc;
    SearchWorld() {
        svc.setLegacyDatabasesFolder({});
        run([this]() -> QCoro::Task<bool> {
            auto open = svc.initDatabase(dir.path());
            co_await std::move(open);
            co_return true;
        }());
        auto &db = svc.database();
        db.execute(QStringLiteral("BEGIN"));
        QString longText;
        for (int l = 0; l < 10000; ++l) longText += QStringLiteral("line %1 of the meeting notes\n").arg(l);
        for (int i = 0; i < 10000; ++i) {
            const QString comment = i % 100 == 0 ? longText : QStringLiteral("short note %1").arg(i);
            const QString tail = i == 9998 ? QStringLiteral(" invoice") : QString();
            const QString name = QStringLiteral("Task number %1").arg(i);
            db.execute(QStringLiteral("INSERT INTO Tasks (uid, name, name_lc, comment, comment_lc, status, "
                                      "customerEmail, performerEmail, canShowTask, projectUid, tagUidsStr, "
                                      "markerUid, usn) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 1)"),
                       {QStringLiteral("T%1").arg(i), name, name.toLower(), comment + tail, (comment + tail).toLower(),
                        i % 3 == 0 ? 1 : 0, kLogin, kLogin, QStringLiteral("P%1").arg(i % 20),
                        QStringLiteral("G%1..G%2").arg(i % 500).arg((i + 7) % 500), QStringLiteral("M%1").arg(i % 50)});
        }
        for (int b = 0; b < 10; ++b) {
            db.execute(QStringLiteral("INSERT INTO Boards (uid, name, name_lc, creatorEmail) VALUES (?, ?, ?, ?)"),
                       {QStringLiteral("B%1").arg(b), QStringLiteral("Board %1").arg(b),
                        QStringLiteral("board %1").arg(b), kLogin});
            db.execute(QStringLiteral(
                               "INSERT INTO Stages (uid, name, name_lc, boardUid, orderNew) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("S%1").arg(b), QStringLiteral("Column %1").arg(b),
                        QStringLiteral("column %1").arg(b), QStringLiteral("B%1").arg(b), double(b)});
        }
        for (int c = 0; c < 1000; ++c)
            db.execute(QStringLiteral("INSERT INTO Cards (uid, name, name_lc, comment, comment_lc, board, stage, "
                                      "creatorEmail, orderNew) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("C%1").arg(c), QStringLiteral("Card %1").arg(c),
                        QStringLiteral("card %1").arg(c), QStringLiteral("card text"), QStringLiteral("card text"),
                        QStringLiteral("B%1").arg(c % 10), QStringLiteral("S%1").arg(c % 10), kLogin, double(c)});
        for (int t = 0; t < 500; ++t)
            db.execute(QStringLiteral("INSERT INTO Tags (uid, name, name_lc, creatorEmail) VALUES (?, ?, ?, ?)"),
                       {QStringLiteral("G%1").arg(t), QStringLiteral("Tag %1").arg(t), QStringLiteral("tag %1").arg(t),
                        kLogin});
        for (int m = 0; m < 50; ++m)
            db.execute(QStringLiteral("INSERT INTO Markers (uid, name, name_lc, creatorEmail) VALUES (?, ?, ?, ?)"),
                       {QStringLiteral("M%1").arg(m), QStringLiteral("Marker %1").arg(m),
                        QStringLiteral("marker %1").arg(m), kLogin});
        for (int p = 0; p < 20; ++p)
            db.execute(QStringLiteral("INSERT INTO Projects (uid, name, name_lc, creatorEmail) VALUES (?, ?, ?, ?)"),
                       {QStringLiteral("P%1").arg(p), QStringLiteral("Project %1").arg(p),
                        QStringLiteral("project %1").arg(p), kLogin});
        db.execute(QStringLiteral("COMMIT"));
    }
};

SearchWorld &world() {
    static SearchWorld w;
    return w;
}

QCoro::Task<bool> prepared(SearchServiceImpl &search) {
    auto preparing = search.prepareTaskSearch();
    co_await std::move(preparing);
    co_return true;
}

void BM_ExistenceChecks(benchmark::State &state) {
    SearchWorld &w = world();
    SearchServiceImpl search(w.svc);
    const QString text = state.range(0) == 0 ? QStringLiteral("invoice") : QStringLiteral("nothing like this");
    const bool inMemory = state.range(1) == 1;
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (inMemory) {
            run(prepared(search));
        } else {
            // A change of the file before each search, so that none finds its tasks kept from
            // the one before: the first search after a change reads every task's copies.
            w.svc.database().execute(QStringLiteral("UPDATE Tasks SET usn = usn + 1 WHERE rowid = 1"));
        }
        state.ResumeTiming();
        found = 0;
        found += run(search.hasCards(text));
        found += run(search.searchTasks(true, text, kLogin));
        found += run(search.searchBoards(text));
        found += run(search.hasColumns(text));
        found += run(search.searchTags(text));
        found += run(search.searchMarkers(text));
        found += run(search.searchProjects(text));
    }
    search.endTaskSearch();
    state.counters["kinds found"] = found;
}
BENCHMARK(BM_ExistenceChecks)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_FirstTaskResults(benchmark::State &state) {
    SearchWorld &w = world();
    sqlite::Connection db = openTaskListConnection(w.svc.databaseFile());
    TaskListRequest r;
    r.argument = TaskArgument(TaskType::search, SearchQuery{QStringLiteral("meeting"), true});
    r.login = kLogin;
    r.canShowTask = 1;
    r.now = bench::wallNow();
    qsizetype loaded = 0;
    for (auto _ : state) {
        TaskRowReader reader(db);
        const TaskListResult result = getTasksByFilter(reader, r);
        loaded = result.flat.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["tasks"] = double(loaded);
}
BENCHMARK(BM_FirstTaskResults)->Unit(benchmark::kMillisecond);

void BM_CounterPass(benchmark::State &state) {
    SearchWorld &w = world();
    qsizetype counted = 0;
    for (auto _ : state) {
        counted = 0;
        for (TaskCountFilterType t :
             {TaskCountFilterType::byMarkers, TaskCountFilterType::byTags, TaskCountFilterType::byProjects})
            counted += getTasksCountByFilter(t, w.svc.database()).size();
    }
    state.counters["uids"] = double(counted);
}
BENCHMARK(BM_CounterPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
