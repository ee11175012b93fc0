// The desktop task list at 100 000 rows (own tasks, every tenth with tags, a checklist and a
// reminder, every fiftieth with two sub-tasks, 1280 x 720): laying the rows out, one frame of
// scrolling (scroll by 400 px and paint the viewport), and the repaint after one task changes
// (which paints one row). The load is given whole (building the list state, the view and its
// layout) and for the view alone.

#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "screens/widgets/kit/kit_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace vel;

namespace {

const QString kMe = QStringLiteral("me@x.ru");

// Starts in the initial state; set() hands a ready state straight to the base's changeState, so a
// list can be loaded with no repository behind it.
class Holder final : public TaskListHolder {
public:
    Holder() : TaskListHolder(std::make_shared<TaskListBlocInitialState>()) {}
    void set(TaskListStatePtr s) { changeState(std::move(s)); }
};

// Builds one task from its number. A child's uid also carries its parent's, so child 1 of T50 is
// "T1-T50" and does not collide with the root "T1" in the map.
TaskElement task(int i, const QString &parent = {}) {
    TaskElement e;
    e.uid = QStringLiteral("T%1").arg(i) + (parent.isEmpty() ? QString() : QStringLiteral("-") + parent);
    e.parentUid = parent;
    e.name = QStringLiteral("Task number %1 with a name of ordinary length").arg(i);
    e.customerEmail = kMe;
    e.performerEmail = kMe;
    e.type = TaskAssignmentType::my;
    e.orderNew = i;
    e.isRead = i % 7 != 0;
    e.canShow = true;
    e.status = i % 5 == 0 ? 4 : 0;
    e.termBegin = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    e.termEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59));
    e.customerTermBegin = e.termBegin;
    e.customerTermEnd = e.termEnd;
    // Roots with sub-tasks are multiples of 50 and so always come here as well; the sub-tasks are
    // built with the numbers 1 and 2 and never do.
    if (i % 10 == 0) {
        e.tags = {{QStringLiteral("#FF8A65"), QStringLiteral("work"), QStringLiteral("t1")},
                  {QString(), QStringLiteral("home"), QStringLiteral("t2")}};
        e.checkListAll = 4;
        e.checkListCompleted = 1;
        e.notifyDetails = {NotifyElement{QDateTime(QDate(2024, 3, 5), QTime(9, 0)), false}};
    }
    return e;
}

// The view is declared last and so destroyed first, while the holder, the choice and the state it
// was built from still exist.
struct List {
    explicit List(int count, bool withView = true) {
        TaskMap map;
        QList<TaskRef> mine;
        for (int i = 0; i < count; ++i) {
            TaskElement e = task(i);
            // The children have to be in the element before fromElement, because the loop below
            // reads them back from the node.
            if (i % 50 == 0) e.subElements = {task(1, e.uid), task(2, e.uid)};
            TaskRef n = TaskNode::fromElement(e);
            map.insert(n->uid(), n);
            // Children enter the map but not the root list: 100 000 tasks give 2 000 parents,
            // hence 104 000 map entries against 100 000 roots.
            for (const TaskRef &c : n->subElements()) map.insert(c->uid(), c);
            mine << n;
        }
        state = std::make_shared<LoadedTaskByParameterState>(std::make_shared<const TaskArgument>(TaskType::date), map,
                                                             mine, QList<TaskRef>(), count, QStringList());
        holder.set(state);
        if (withView) makeView();
    }
    // Needs the state to be set already, since the view is built with its argument. Pending events
    // are processed before returning, so a caller that times this call also times the work they
    // trigger.
    void makeView() {
        TaskListEnvironment env;
        env.login = kMe;
        env.multiChoice = &choice;
        view = std::make_unique<DesktopTaskListView>(holder, state->argument, env);
        view->resize(1280, 720);
        view->show();
        QApplication::processEvents();
    }
    Holder holder;
    TaskMultiChoice choice;
    std::shared_ptr<LoadedTaskByParameterState> state;
    std::unique_ptr<DesktopTaskListView> view;
};

void BM_TaskListView_Load100000(benchmark::State &s) {
    for (auto _ : s) {
        // The list dies at the end of each pass, so freeing it is timed too.
        List list(100000);
        benchmark::DoNotOptimize(list.view->contentHeight());
    }
}

// The view's own part of the load: the list state is built (and freed) outside the timing.
void BM_TaskListView_LoadViewOnly100000(benchmark::State &s) {
    for (auto _ : s) {
        s.PauseTiming();
        auto list = std::make_unique<List>(100000, false);
        s.ResumeTiming();
        list->makeView();
        benchmark::DoNotOptimize(list->view->contentHeight());
        // The view is destroyed with the clock running, so its teardown counts; the list state
        // goes only after the pause.
        list->view.reset();
        s.PauseTiming();
        list.reset();
        s.ResumeTiming();
    }
}

void BM_TaskListView_ScrollFrame100000(benchmark::State &s) {
    List list(100000);
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    auto *bar = list.view->verticalScrollBar();
    int painted = 0;
    for (auto _ : s) {
        int next = bar->value() + 400;
        // Goes back to the top instead of stopping at the end, where further steps would not move:
        // with a maximum of 1000 the positions run 400, 800, 0.
        if (next >= bar->maximum()) next = 0;
        bar->setValue(next);
        // Rendering into the image paints at once, so the row count read next belongs to this
        // frame.
        list.view->viewport()->render(&frame);
        painted += list.view->lastPaintedRows();
    }
    // The total is divided by the iterations: 3000 rows over 200 frames are reported as 15.
    s.counters["rows_per_frame"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
    s.counters["fps"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
}

void BM_TaskListView_OneRowChange100000(benchmark::State &s) {
    List list(100000);
    list.view->verticalScrollBar()->setValue(list.view->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    // The first row on screen.
    const int row = list.view->rowAtPoint(QPoint(100, 40));
    TaskRef node = list.view->listModel()->row(row).node;
    int painted = 0;
    int i = 0;
    for (auto _ : s) {
        TaskElement e = node->element();
        // The value alternates 1, 2, 1, 2, so each update differs from the one before.
        e.countMessages = (i++ % 2) + 1; // a field of the same height
        node->update(e);
        // repaint() paints before it returns, where update() would only schedule it, so the count
        // below is this repaint's. The area reaches two pixels beyond the row on each side.
        list.view->viewport()->repaint(list.view->rowRect(row).adjusted(-2, -2, 2, 2));
        painted += list.view->lastPaintedRows();
    }
    s.counters["rows_repainted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TaskListView_Load100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TaskListView_LoadViewOnly100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TaskListView_ScrollFrame100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskListView_OneRowChange100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Has to come before QApplication, which picks its platform while it is constructed; this
    // replaces a value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::installKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
