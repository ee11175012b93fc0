// Workloads of the task details window over a real database file of 10 000 tasks (a tenth of
// them sub-tasks) with a loaded 10 000-row task list:
//  - opening the window for one task until its first paint (target: 300 ms);
//  - a property change of the window reaching the open list through the bus, until the list's
//    state has the change (target: 5 ms per 10 000-row list), counting the list's state changes
//    per change ("list_updates", must be 1: no duplicate deliveries);
//  - a name typed in an open window, stored by its holder and announced, until two open
//    10 000-row lists both show it ("ms_per_list" is the time divided by the lists; target 5 ms),
//    counting each list's state changes per change ("list_updates", must be 1).
// Each reports max_hold_ms, the longest stretch the main loop was held.
#include "bench_task_list_world.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "domain/stream/event_buses.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>

using namespace vel;

namespace {

using bench::Hold;
using bench::probe;
using World = bench::TaskListWorld;

template <class T>
std::shared_ptr<T> lent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// The application's window in small: the root navigator's stack under an overlay layer.
struct RootWindow : QWidget {
    QStackedWidget *content = new QStackedWidget(this);
    QWidget *layer = new QWidget(this);
    kit::Navigator *navigator;
    QWidget *page = new QWidget;
    RootWindow() {
        kit::OverlayHost::attach(layer);
        navigator = new kit::Navigator(content, this);
        navigator->setRoot();
        navigator->push(new kit::PageRoute(QStringLiteral("/"), [this](QWidget *) { return page; }));
        resize(1280, 720);
        show();
    }
    void resizeEvent(QResizeEvent *) override {
        content->setGeometry(rect());
        layer->setGeometry(rect());
        layer->raise();
    }
};

struct DetailsWorld {
    World list{10000};
    TaskPropertiesServiceImpl properties{list.db};
    RootWindow window;
    DetailsWorld() {
        auto &l = locator();
        l.resetForTests();
        l.registerSingleton<AchievmentService>(lent<AchievmentService>(list.achievements));
        l.registerSingleton<SyncService>(lent<SyncService>(list.sync));
        l.registerSingleton<TasksService>(lent<TasksService>(*list.tasks));
        l.registerSingleton<TaskPropertiesService>(lent<TaskPropertiesService>(properties));
        l.registerSingleton<TaskNotificationPlanner>(lent<TaskNotificationPlanner>(list.planner));
        l.registerSingleton<UserStorage>(lent<UserStorage>(list.users));
        l.registerSingleton<SettingsService>(lent<SettingsService>(list.settings));
    }
    task_details::TaskDetailsWindow *shown() const {
        for (auto *w : window.findChildren<task_details::TaskDetailsWindow *>())
            if (kit::Route::of(w) && kit::Route::of(w)->isActive() && w->propertiesColumn()) return w;
        return nullptr;
    }
};

void BM_OpenTaskWindow10000(benchmark::State &st) {
    DetailsWorld world;
    Hold worst;
    for (auto _ : st) {
        bool painted = false;
        worst.add(probe(
                [&] {
                    auto open = task_details::openTaskByUid(world.window.page, QStringLiteral("T5000"));
                    async::detach(std::move(open), QStringLiteral("bench"));
                },
                [&] {
                    auto *w = world.shown();
                    if (!w) return false;
                    if (!painted) {
                        (void)w->grab();
                        painted = true;
                    }
                    return painted;
                }));
        st.PauseTiming();
        world.shown()->closeWindow();
        bench::waitUntil([&] { return !world.shown(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    worst.report(st);
}

void BM_PropertyChangeReachesTheList10000(benchmark::State &st) {
    World world(10000);
    TaskElement t = world.state().flatMap.value(QStringLiteral("T5000"))->element();
    int changes = 0, rounds = 0;
    auto counting = world.bloc->listen([&](const TaskListStatePtr &) { ++changes; });
    Hold worst;
    for (auto _ : st) {
        t.name = QStringLiteral("renamed %1").arg(++rounds);
        const QString want = t.name;
        worst.add(probe(
                [&] {
                    TasksEventBus::instance().fire(
                            std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(t)));
                },
                [&] {
                    auto *loaded = asLoaded(world.bloc->state());
                    if (!loaded) return false;
                    const TaskRef it = loaded->flatMap.value(QStringLiteral("T5000"));
                    return it && it->element().name == want;
                }));
        // Deliveries that come late still count.
        st.PauseTiming();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    counting.cancel();
    st.counters["list_updates"] = benchmark::Counter(changes, benchmark::Counter::kAvgIterations);
    worst.report(st);
}

void BM_WindowChangeReachesEveryOpenList10000(benchmark::State &st) {
    DetailsWorld world;
    World &w = world.list;
    TaskListBloc second(
            TaskListBlocServices{w.planner, *w.tasks, w.users, w.sync, w.changes, w.settings, w.achievements});
    LoadTaskListByParameterEvent load;
    load.argument = std::make_shared<const TaskArgument>(TaskType::inFocus);
    load.inWorker = true;
    second.add(load);
    bench::waitUntil([&] { return asLoaded(second.state()) != nullptr; });
    auto open = task_details::openTaskByUid(world.window.page, QStringLiteral("T5000"));
    async::detach(std::move(open), QStringLiteral("bench"));
    bench::waitUntil([&] { return world.shown() != nullptr; });
    TaskPropertiesBloc &holder = world.shown()->holder();
    int changesA = 0, changesB = 0, rounds = 0;
    auto countA = w.bloc->listen([&](const TaskListStatePtr &) { ++changesA; });
    auto countB = second.listen([&](const TaskListStatePtr &) { ++changesB; });
    const auto shows = [](TaskListBloc &b, const QString &name) {
        auto *loaded = asLoaded(b.state());
        const TaskRef it = loaded ? loaded->flatMap.value(QStringLiteral("T5000")) : TaskRef();
        return it && it->element().name == name;
    };
    Hold worst;
    double total = 0;
    for (auto _ : st) {
        const QString want = QStringLiteral("renamed %1").arg(++rounds);
        QElapsedTimer clock;
        clock.start();
        worst.add(probe(
                [&] {
                    holder.add(UpdateTaskPropertiesNameEvent{QStringLiteral("T5000"), want, {}, true});
                },
                [&] { return shows(*w.bloc, want) && shows(second, want); }));
        total += double(clock.nsecsElapsed()) / 1e6;
        // Deliveries that come late still count; the holder ends its sync request first.
        st.PauseTiming();
        bench::waitUntil([&] { return !holder.busy(); });
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    countA.cancel();
    countB.cancel();
    st.counters["ms_per_list"] = total / std::max(rounds, 1) / 2;
    st.counters["list_updates"] =
            benchmark::Counter(double(changesA + changesB) / 2, benchmark::Counter::kAvgIterations);
    worst.report(st);
    world.shown()->closeWindow();
    // A window goes through deleteLater, which no running event loop delivers here.
    bench::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TaskPropertiesBloc::instances() == 0;
    });
    (void)second.close();
    bench::waitUntil([&] { return second.isClosed(); });
}

BENCHMARK(BM_OpenTaskWindow10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PropertyChangeReachesTheList10000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WindowChangeReachesEveryOpenList10000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::installKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    locator().resetForTests();
    return 0;
}
