// Workload: a real database file of 10 000 tasks of one user in groups of four nested three
// levels deep (a root, its child, grandchild and great-grandchild), each root with two
// messages and one file. Each benchmark changes 1 000 tasks one call at a time, as a user's
// actions would, through the services' own transactions and write queue: completing a root
// (its sub-tree too), postponing a task to tomorrow, moving a task under another parent with
// the cycle test, and deleting a root with its sub-tree, discussion and tombstones. The figure
// is operations per second.
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "platform/preferences/json_preferences_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

using namespace vel;

namespace {

const QString kLogin = QStringLiteral("me@example.com");
constexpr int kTasks = 10000;
// The benchmarks pick their tasks by arithmetic on the call number, so this count is tied to
// kTasks. Groups use numbers up to 4 * 999 + 3 = 3999 and BM_Move also takes 8000 to 8999; above
// 2000 calls it would run past the last task, 9999.
constexpr int kChanged = 1000;

// Pads the number to twelve digits, so task 7 ends in 000000000007 and every uid has the same
// length.
QString uidOf(int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// Member order matters: the services are destroyed before the settings and database they were
// built on, and the directory goes last, after the database object that has its file there.
struct Filled {
    QTemporaryDir dir;
    SqfliteService svc;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;

    Filled() {
        svc.setLegacyDatabasesFolder({});
        // Blocks until the coroutine has finished, since the next line already uses the
        // connection.
        QCoro::waitFor(svc.initDatabase(dir.path()));
        sqlite::Connection &db = svc.database();
        // Read once, so a fill that runs past midnight still dates all tasks from the same day.
        const QDate today = QDate::currentDate();
        // One transaction around all the inserts spares SQLite a commit for every row.
        db.transaction([&] {
            for (int i = 0; i < kTasks; ++i) {
                Task t;
                t.uid = uidOf(i);
                // Links each task to the one before it except at multiples of four: 7 hangs under
                // 6, 6 under 5, 5 under 4, and 4 stays a root.
                if (i % 4) t.parentUid = uidOf(i - 1);
                t.name = QStringLiteral("Задача номер %1").arg(i);
                t.emailCustomer = t.emailPerformer = kLogin;
                // Gives offsets from -15 to +14 days: task 0 falls 15 days ago, task 15 today,
                // task 29 in 14 days.
                const QDate day = today.addDays(i % 30 - 15);
                t.termBegin = t.termBeginCustomer = QDateTime(day, QTime(9, 0), Qt::UTC);
                t.termEnd = t.termEndCustomer = QDateTime(day, QTime(11, 0), Qt::UTC);
                t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime = t.termBegin;
                t.seriesEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::UTC);
                t.orderNew = i;
                t.canShowTask = 1;
                const DbRow row = t.toMap();
                db.execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
                if (i % 4 == 0) {
                    for (int m = 0; m < 2; ++m)
                        db.execute(
                                QStringLiteral(
                                        "INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, "
                                        "usn) VALUES (?, ?, ?, 'hello', '05.03.2024 08:00:00', 1)"),
                                {QStringLiteral("M%1-%2").arg(i).arg(m), t.uid, kLogin});
                    // The file's uid starts from 100000, clear of the task numbers 0 to 9999.
                    db.execute(
                            QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, "
                                           "createdDate, usn) VALUES (?, ?, ?, 'a.txt', ?, '05.03.2024 08:00:00', 1)"),
                            {QStringLiteral("F%1").arg(i), t.uid, uidOf(100000 + i), kLogin});
                }
            }
        });
        tasks = std::make_unique<TasksServiceImpl>(svc, settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(svc);
    }
};

// Every iteration gets a newly filled file, because the operations alter their tasks and a second
// pass would meet them already changed. The fill runs with the timer paused.
template <class Op>
void runOps(benchmark::State &state, Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        Filled file;
        state.ResumeTiming();
        for (int k = 0; k < kChanged; ++k) op(file, k);
    }
    // Counts single calls, not iterations, which makes the reported rate operations per second.
    state.SetItemsProcessed(state.iterations() * kChanged);
}

void BM_Complete(benchmark::State &state) {
    runOps(state, [](Filled &f, int k) {
        QCoro::waitFor(f.tasks->updateTaskStatusInDatabase(0, QDateTime::currentDateTimeUtc(), false, 1, uidOf(k * 4),
                                                           kLogin, false));
    });
}

void BM_Postpone(benchmark::State &state) {
    runOps(state, [](Filled &f, int k) {
        QCoro::waitFor(f.properties->postponeToTomorrow(QDateTime::currentDateTime(), uidOf(k * 4 + 1), kLogin));
    });
}

void BM_Move(benchmark::State &state) {
    runOps(state, [](Filled &f, int k) {
        // Moved tasks (8000 and up) and new parents (the deepest task of each group, 3, 7, 11 up
        // to 3999) never overlap, so no move can close a cycle.
        QCoro::waitFor(f.tasks->moveTaskWithNormalizedOrders(uidOf(8000 + k), {}, uidOf(k * 4 + 3), double(k)));
    });
}

void BM_Delete(benchmark::State &state) {
    // Steps by whole groups: call 0 takes root 0 and its tasks 1 to 3, leaving root 4 intact for
    // call 1.
    runOps(state, [](Filled &f, int k) { QCoro::waitFor(f.tasks->deleteTaskFromDatabase(uidOf(k * 4))); });
}

// A fixed single iteration stops the library from repeating the run, and its 10 000-task fill, to
// reach its minimum time.
BENCHMARK(BM_Complete)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Postpone)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must exist before the benchmarks run, as QCoro::waitFor spins a Qt event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
