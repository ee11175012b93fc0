// The calendar on a real local database of 10 000 own tasks spread over March 2024 (one in twenty
// repeats every day): the day and the week loaded through the calendar state holder beside the raw
// period query of the task service, a sync notice that renames one task applied over the loaded
// base, and one tick of a planner move on the time grid.

#include "bench_task_list_world.h"

#include "domain/bloc/calendar/calendar_cubit.h"
#include "screens/calendar/calendar_day_view.h"

#include <QApplication>
#include <QMouseEvent>

using namespace vel;
using namespace vel::bench;

namespace {

QDateTime march(int d, int h = 0, int m = 0, int s = 0) {
    return QDateTime(QDate(2024, 3, d), QTime(h, m, s), Qt::UTC);
}

struct CalendarWorld {
    QTemporaryDir dir;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    Storage users;
    NoSync sync;
    NoChanges changes;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<CalendarCubit> calendar;

    explicit CalendarWorld(int count) {
        db.setLegacyDatabasesFolder({});
        bool opened = false;
        auto open = [&]() -> QCoro::Task<> {
            auto init = db.initDatabase(dir.path());
            co_await std::move(init);
            opened = true;
        };
        auto job = open();
        waitUntil([&] { return opened; });
        db.database().transaction([&] {
            for (int i = 0; i < count; ++i) {
                Task t;
                t.uid = QStringLiteral("T%1").arg(i);
                t.name = QStringLiteral("task %1").arg(i);
                t.emailCustomer = kLogin;
                t.emailPerformer = kLogin;
                const QDateTime begin = march(1 + i % 31, 8 + i % 10, (i % 4) * 15);
                t.termBegin = t.termBeginCustomer = begin;
                t.termEnd = t.termEndCustomer = begin.addSecs(3600);
                t.seriesEnd = wall(QStringLiteral("01.01.9000 23:59:59"));
                t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime = march(1, 8);
                if (i % 20 == 0) {
                    t.seriesType = 1;
                    t.seriesAfterCount = 1;
                }
                t.readed = true;
                t.canShowTask = 1;
                t.orderNew = i;
                t.collapsed = 1;
                const DbRow row = t.toMap();
                db.database().execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
            }
        });
        tasks = std::make_unique<TasksServiceImpl>(db, settings);
        calendar = std::make_unique<CalendarCubit>(CalendarServices{settings, *tasks, users, changes});
    }
    template <class T>
    void run(QCoro::Task<T> task) {
        bool done = false;
        auto wrap = [&](QCoro::Task<T> t) -> QCoro::Task<> {
            co_await std::move(t);
            done = true;
        };
        auto w = wrap(std::move(task));
        waitUntil([&] { return done; });
    }
};

CalendarWorld &world() {
    static CalendarWorld w(10000);
    return w;
}

void BM_CalendarDayLoad(benchmark::State &state) {
    CalendarWorld &w = world();
    for (auto _ : state) w.run(w.calendar->viewChangedDay(march(12)));
    state.counters["tasks"] = double(w.calendar->state().tasks.size());
}

void BM_RawDayQuery(benchmark::State &state) {
    CalendarWorld &w = world();
    for (auto _ : state) {
        LoadTasksRequest r;
        r.needRepeatTasks = true;
        r.argument = TaskArgument(TaskType::date, march(12));
        r.login = kLogin;
        w.run(w.tasks->loadTasks(r));
    }
}

void BM_CalendarWeekLoad(benchmark::State &state) {
    CalendarWorld &w = world();
    w.calendar->setCurrentIndex(1);
    for (auto _ : state) w.run(w.calendar->viewChangedWeek(march(11)));
    state.counters["tasks"] = double(w.calendar->state().tasks.size());
    w.calendar->setCurrentIndex(0);
}

void BM_RawWeekQuery(benchmark::State &state) {
    CalendarWorld &w = world();
    for (auto _ : state) {
        LoadTasksRequest r;
        r.needRepeatTasks = true;
        r.argument = TaskArgument(TaskType::week, WeekRange{march(11), march(17, 23, 59, 59)});
        r.login = kLogin;
        w.run(w.tasks->loadTasks(r));
    }
}

// A renamed task of the loaded day, merged in place (delta mode, no period query).
void BM_CalendarSyncDeltaOverBase(benchmark::State &state) {
    CalendarWorld &w = world();
    w.run(w.calendar->viewChangedDay(march(12)));
    QString uid;
    for (const TaskElement &t : w.calendar->state().tasks)
        if (!t.isRepeated) uid = t.uid;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.db.database().execute(QStringLiteral("UPDATE Tasks SET name = ? WHERE uid = ?"),
                                {QStringLiteral("renamed %1").arg(++n), uid});
        state.ResumeTiming();
        w.run(w.calendar->handleSyncDataChanged({uid}, {}, false));
    }
}

// One pointer move of a planner move: hit test, position to time, and the rebuild it causes.
void BM_PlannerDragTick(benchmark::State &state) {
    CalendarWorld &w = world();
    w.run(w.calendar->viewChangedDay(march(12)));
    calendar::DayViewInputs in;
    in.day = march(12);
    in.startHour = 8;
    in.endHour = 20;
    in.plannerMode = true;
    in.login = kLogin;
    for (const TaskElement &t : w.calendar->state().tasks)
        if (!t.isRepeated) in.tasks << t;
    in.canChangeTask = [](const TaskElement &) { return true; };
    in.onMove = [](TaskElement, QDateTime) -> QCoro::Task<> { co_return; };
    calendar::CalendarDayView view;
    view.resize(360, 700);
    view.show();
    view.setInputs(in);
    QCoreApplication::processEvents();
    QWidget *vp = view.grid()->viewport();
    const QRectF r = view.grid()->entryRect(in.tasks.first().uid);
    const QPointF from = r.center();
    auto send = [vp](QEvent::Type type, QPointF p, Qt::MouseButtons b) {
        QMouseEvent e(type, p, vp->mapToGlobal(p), Qt::LeftButton, b, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(0, 30), Qt::LeftButton);
    int step = 0;
    for (auto _ : state) send(QEvent::MouseMove, from + QPointF(0, 30 + (++step % 200)), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from, Qt::NoButton);
    state.counters["entries"] = double(in.tasks.size());
}

} // namespace

BENCHMARK(BM_CalendarDayLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDayQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarWeekLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWeekQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarSyncDeltaOverBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannerDragTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
