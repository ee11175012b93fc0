// Workload: a task-list state holder holding 10 000 task rows (the Tasks row model) with one
// listener. "Emit" is one event whose handler emits a new state with the same rows and a new
// revision (what a loading flag or a filter toggle does); "edit" is one event whose handler
// renames one row and emits the list. Each runs with no observer and with the application's
// observer logging into the daily log files, as the program runs it. The delivery to the listener
// is part of each iteration. For comparison, the same edit of a state that keeps its rows in a
// plain std::vector (every emit copies and compares the whole list).
#include "app/startup/app_bloc_observer.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "data/repository/database/models/task_model.h"
#include "state/bloc.h"
#include "state/shared_rows.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <variant>

using namespace vel;

namespace {

constexpr int kRows = 10'000;

Task sampleTask(int i) {
    Task t;
    t.uid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    t.name = QStringLiteral("Задача номер %1").arg(i);
    t.comment = QStringLiteral("A comment of a typical length for task %1").arg(i);
    t.status = i % 9;
    t.emailPerformer = QStringLiteral("performer@example.com");
    t.emailCustomer = QStringLiteral("customer@example.com");
    t.orderNew = i;
    t.termBegin = QDateTime(QDate(2025, 3, 10), QTime(9, 30), Qt::UTC);
    t.termEnd = QDateTime(QDate(2025, 3, 11), QTime(18, 0), Qt::UTC);
    return t;
}

struct Touch {};
struct Rename {
    int index;
};
using ListEvent = std::variant<Touch, Rename>;

struct TaskListState {
    state::SharedRows<Task> tasks;
    int revision = 0;
    bool operator==(const TaskListState &) const = default;
    QString toString() const {
        return QStringLiteral("TaskListState(tasks: %1, revision: %2)").arg(tasks.size()).arg(revision);
    }
};

// The same state over a plain vector: what list states did before shared rows.
struct PlainTaskListState {
    std::vector<Task> tasks;
    int revision = 0;
    bool operator==(const PlainTaskListState &) const = default;
};

using SharedState = TaskListState;
using PlainState = PlainTaskListState;

void rename(state::SharedRows<Task> &rows, int i, int n) {
    rows = rows.updated(i, [n](Task &t) { t.name = QStringLiteral("renamed %1").arg(n); });
}
void rename(std::vector<Task> &rows, int i, int n) { rows[size_t(i)].name = QStringLiteral("renamed %1").arg(n); }

template <class State>
class ListBloc : public state::Bloc<ListEvent, State> {
public:
    explicit ListBloc(State initial) : state::Bloc<ListEvent, State>(std::move(initial)) {
        this->template on<Touch>([this](const Touch &, state::Emitter<State> &emit) -> QCoro::Task<> {
            State next = this->state();
            ++next.revision;
            emit(std::move(next));
            co_return;
        });
        this->template on<Rename>([this](const Rename &e, state::Emitter<State> &emit) -> QCoro::Task<> {
            State next = this->state();
            rename(next.tasks, e.index, ++_renames);
            emit(std::move(next));
            co_return;
        });
    }

private:
    int _renames = 0;
};

template <class State>
State initialState() {
    std::vector<Task> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) rows.push_back(sampleTask(i));
    if constexpr (std::is_same_v<State, SharedState>) return State{state::SharedRows<Task>(std::move(rows)), 0};
    else return State{std::move(rows), 0};
}

void useObserver(benchmark::State &s) {
    const bool on = s.range(0) != 0;
    state::BlocObserver::setCurrent(on ? &app::AppBlocObserver::instance() : nullptr);
    s.SetLabel(on ? "app observer" : "no observer");
}

// Named classes, as the application's holders are (the observer logs their names).
class TaskListBloc : public ListBloc<TaskListState> {
    using ListBloc::ListBloc;
};
class PlainTaskListBloc : public ListBloc<PlainTaskListState> {
    using ListBloc::ListBloc;
};

template <class Holder, class State>
void runEvents(benchmark::State &s, bool edit) {
    useObserver(s);
    Holder bloc(initialState<State>());
    int delivered = 0;
    auto sub = bloc.listen([&](const State &) { ++delivered; });
    QCoreApplication::sendPostedEvents();
    int i = 0;
    for (auto _ : s) {
        if (edit) bloc.add(Rename{(i++ * 7919) % kRows});
        else bloc.add(Touch{});
        QCoreApplication::sendPostedEvents();
    }
    if (delivered != int(s.iterations())) s.SkipWithError("a state was not delivered");
    state::BlocObserver::setCurrent(nullptr);
    logger().flush();
}

void BM_Emit10000Rows(benchmark::State &s) { runEvents<TaskListBloc, SharedState>(s, false); }
BENCHMARK(BM_Emit10000Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EditOneRowOf10000(benchmark::State &s) { runEvents<TaskListBloc, SharedState>(s, true); }
BENCHMARK(BM_EditOneRowOf10000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EditOneRowOf10000_PlainVector(benchmark::State &s) { runEvents<PlainTaskListBloc, PlainState>(s, true); }
BENCHMARK(BM_EditOneRowOf10000_PlainVector)->Arg(0)->Unit(benchmark::kMicrosecond);

std::shared_ptr<VelObserver> g_sink;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    logger().setConsoleEnabled(false);
    g_sink = std::make_shared<VelObserver>();
    g_sink->prepareLogSinkNow();
    logger().addSink(g_sink);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    logger().removeSink(g_sink);
    g_sink->disposeLogSinkNow();
    return 0;
}
