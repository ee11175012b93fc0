// The calendar on a real local database of 10 000 own tasks spread over March 2024 (one in twenty
// repeats every day): the day and the week loaded through the calendar state holder beside the raw
// period query of the task service, each with the main thread's own CPU time and longest hold, a sync notice that renames one task applied over the loaded
// base, and one tick of a planner move on the time grid.

#include "bench_task_list_world.h"

#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/calendar/calendar_ten_year_view.h"
#include "screens/calendar/calendar_year_view.h"
#include "screens/calendar/data_grid.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

using namespace vel;
using namespace vel::bench;

namespace {

// Lets the loop wait for events until done() holds, blocking in the event dispatcher as the
// program's own loop does when idle; a 5 ms timer wakes it to test done(). (The processEvents
// overload with a time limit drops WaitForMoreEvents and spins, which would charge the main
// thread with CPU time the program never spends.)
template <class Done>
void waitBlocking(Done done) {
    if (done()) return;
    QTimer wake;
    wake.setInterval(5);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    wake.start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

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
        waitBlocking([&] { return done; });
    }
    // As run, for the task make() starts, with the main thread's own share of it: the CPU time
    // the main thread spent from the start to the end (the database thread's work is not in it)
    // and the longest stretch the main loop could not turn.
    template <class Make>
    void measure(Make make, double &mainCpuMs, Hold &hold) {
        MainLoopProbe probe;
        const qint64 cpu0 = threadCpuNs();
        run(make());
        mainCpuMs += double(threadCpuNs() - cpu0) / 1e6;
        hold.add(probe.hold());
    }
};

// The main thread's share of the loads, averaged over the iterations, beside their wall time.
void reportMainThread(benchmark::State &state, double mainCpuMs, const Hold &hold) {
    state.counters["main_cpu_ms"] = state.iterations() ? mainCpuMs / double(state.iterations()) : 0;
    hold.report(state);
}

CalendarWorld &world() {
    static CalendarWorld w(10000);
    return w;
}

void BM_CalendarDayLoad(benchmark::State &state) {
    CalendarWorld &w = world();
    double cpu = 0;
    Hold hold;
    for (auto _ : state) w.measure([&] { return w.calendar->viewChangedDay(march(12)); }, cpu, hold);
    reportMainThread(state, cpu, hold);
    state.counters["tasks"] = double(w.calendar->state().tasks.size());
}

void BM_RawDayQuery(benchmark::State &state) {
    CalendarWorld &w = world();
    double cpu = 0;
    Hold hold;
    for (auto _ : state) {
        LoadTasksRequest r;
        r.needRepeatTasks = true;
        r.argument = TaskArgument(TaskType::date, march(12));
        r.login = kLogin;
        w.measure([&] { return w.tasks->loadTasks(r); }, cpu, hold);
    }
    reportMainThread(state, cpu, hold);
}

void BM_CalendarWeekLoad(benchmark::State &state) {
    CalendarWorld &w = world();
    w.calendar->setCurrentIndex(1);
    double cpu = 0;
    Hold hold;
    for (auto _ : state) w.measure([&] { return w.calendar->viewChangedWeek(march(11)); }, cpu, hold);
    reportMainThread(state, cpu, hold);
    state.counters["tasks"] = double(w.calendar->state().tasks.size());
    w.calendar->setCurrentIndex(0);
}

void BM_RawWeekQuery(benchmark::State &state) {
    CalendarWorld &w = world();
    double cpu = 0;
    Hold hold;
    for (auto _ : state) {
        LoadTasksRequest r;
        r.needRepeatTasks = true;
        r.argument = TaskArgument(TaskType::week, WeekRange{march(11), march(17, 23, 59, 59)});
        r.login = kLogin;
        w.measure([&] { return w.tasks->loadTasks(r); }, cpu, hold);
    }
    reportMainThread(state, cpu, hold);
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

// Tasks as the month, year and ten-year views receive them: one to five days long, spread over
// the ten years from 2020 (the grids take lists, so no database is involved).
QList<TaskElement> spreadTasks(int count, int years) {
    QList<TaskElement> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskElement t;
        t.uid = QStringLiteral("G%1").arg(i);
        t.name = QStringLiteral("task %1").arg(i);
        t.customerEmail = t.performerEmail = kLogin;
        t.termBegin = QDateTime(QDate(2020, 1, 1).addDays((i * 37) % (365 * years)), QTime(9, 0), Qt::UTC);
        t.termEnd = t.termBegin.addDays(i % 5).addSecs(3600);
        t.backgroundColor = i % 3 ? QString() : QStringLiteral("#FFAA00");
        out << t;
    }
    return out;
}

// A real change (one task renamed) and an unchanged list handed over again.
void BM_TenYearRebuild(benchmark::State &state) {
    const bool change = state.range(0) == 1;
    QList<TaskElement> tasks = spreadTasks(10000, 10);
    calendar::ten_year_layout::TenYearSource source(kLogin);
    source.update(2020, tasks);
    int n = 0;
    for (auto _ : state) {
        if (change) {
            tasks[0].name = QStringLiteral("renamed %1").arg(++n);
            benchmark::DoNotOptimize(source.update(2020, tasks));
        } else {
            // What the view does with the list the page hands over again.
            const QList<TaskElement> again(tasks.cbegin(), tasks.cend());
            if (!source.sameInputs(2020, again)) source.update(2020, again);
        }
    }
}

void BM_YearCaches(benchmark::State &state) {
    const QList<TaskElement> tasks = spreadTasks(10000, 10);
    calendar::year_layout::YearSource source(2024, 1, QDate(2024, 3, 5), kLogin);
    for (auto _ : state) {
        source.yearChanged(2024, tasks);
        source.rebuild();
    }
}

// One frame of the year zoom: relayout at the new factor and a repaint of the grid.
void BM_YearZoomTick(benchmark::State &state) {
    calendar::CalendarYearView view(nullptr);
    view.resize(1180, 700);
    view.show();
    calendar::YearViewInputs in;
    in.year = 2024;
    in.startMonth = 1;
    in.today = QDate(2024, 3, 5);
    in.tasksQueryIndex = 3;
    in.login = kLogin;
    in.tasks = spreadTasks(10000, 10);
    view.setInputs(in);
    waitUntil([&] { return !view.isBuilding(); });
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        view.setZoomImmediately(0.5 + (++step % 50) / 100.0);
        view.grid()->viewport()->render(&frame);
    }
}

void BM_MonthPage(benchmark::State &state) {
    const QList<TaskElement> tasks = spreadTasks(2000, 1);
    const QList<QDateTime> days = calendar_dates::datesOfMonths(QDateTime(QDate(2020, 3, 1), QTime(0, 0), Qt::UTC));
    for (auto _ : state)
        for (int r = 0; r < 6; ++r) benchmark::DoNotOptimize(calendar::month_layout::rowBars(tasks, days, r, kLogin));
}

} // namespace

BENCHMARK(BM_TenYearRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearCaches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearZoomTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthPage)->Unit(benchmark::kMillisecond);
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
