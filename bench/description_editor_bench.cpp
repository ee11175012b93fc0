// The description editor on a 10 000-line description and the checklist editor on 1 000
// points: opening, exporting, one keystroke (edit, recognition, list numbers, toolbar state), a
// tick. Goals: open <= 300 ms, export <= 100 ms, keystroke <= 16 ms (median) and <= 50 ms
// (worst); checklist open <= 200 ms, tick <= 50 ms. On a 5 MB description: a key and leaving
// the editor hold the loop no more than 16 ms; nor does a paste of megabytes of markup.
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "domain/services/checklist/checklist_codec.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "core/async/worker_thread.h"
#include "screens/widgets/markdown_editor/description_editor_controller.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "screens/widgets/markdown_editor/description_editor_view.h"

#include "bench_main_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

using namespace vel;

namespace {

QString description(int lines) {
    static const char *patterns[] = {
            "## Section %1",
            "- [ ] check item %1 with **bold** text",
            "- [x] done %1, see http://example.com/path/%1.",
            "  - bullet %1 with *italic* and ~~strike~~",
            "%1. numbered step",
            "Plain line %1 with ==highlight==",
            "Link [docs %1](https://docs.example.com/a_b_c)",
            "Escaped \\*stars\\* and __under__ with ++underline++ %1",
            "---",
            "Just an ordinary sentence of moderate length, number %1, without any markup at all.",
    };
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        const QString line = QString::fromUtf8(patterns[i % std::size(patterns)]);
        out << (line.contains(QLatin1String("%1")) ? line.arg(i) : line);
    }
    return out.join(u'\n');
}

const QString &text10k() {
    static const QString t = description(10000);
    return t;
}

void BM_Description_Open_10000Lines(benchmark::State &state) {
    text10k(); // the text itself is made once, outside the measure
    for (auto _ : state) {
        DescriptionEditorController c(text10k(), std::nullopt);
        benchmark::DoNotOptimize(c.content());
    }
}
BENCHMARK(BM_Description_Open_10000Lines)->Unit(benchmark::kMillisecond);

void BM_Description_Export_10000Lines(benchmark::State &state) {
    DescriptionEditorController c(text10k(), std::nullopt);
    c.replaceText(5000, 0, QStringLiteral("x")); // edited: the whole text is written, not the stored one
    for (auto _ : state) {
        QString t = c.text();
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_Description_Export_10000Lines)->Unit(benchmark::kMillisecond);

// One typed character in the middle of the text with the recognition pass that follows it;
// the benchmark reports the median and the worst of many keystrokes.
void BM_Description_Keystroke_10000Lines(benchmark::State &state) {
    DescriptionEditorController c(text10k(), std::nullopt);
    const qint64 at = c.document().length() / 2;
    c.updateSelection({at, at});
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto s = c.selection();
        c.replaceText(s.start(), 0, QStringLiteral("a"));
        c.runRecognition();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
}
BENCHMARK(BM_Description_Keystroke_10000Lines)->Unit(benchmark::kMillisecond)->Iterations(50);

QString checklist(int points) {
    QList<ChecklistItem> items;
    for (int i = 0; i < points; ++i) {
        ChecklistItem it;
        it.text = QStringLiteral("Point %1 of the list").arg(i);
        it.isChecked = i % 3 == 0;
        items.push_back(it);
    }
    return ChecklistCodec::encode(items);
}

ChecklistSettingsAccess settings() {
    ChecklistSettingsAccess s;
    s.readShowCompleted = [] { return qint64(1); };
    return s;
}

void BM_Checklist_Open_1000Points(benchmark::State &state) {
    const QString text = checklist(1000);
    for (auto _ : state) {
        ChecklistEditorCubit c(true, true, text, {}, {}, settings(), {}, 0);
        benchmark::DoNotOptimize(c.state());
    }
}
BENCHMARK(BM_Checklist_Open_1000Points)->Unit(benchmark::kMillisecond);

void BM_Checklist_Tick_1000Points(benchmark::State &state) {
    int saved = 0;
    ChecklistEditorCubit c(
            true, true, checklist(1000), [&saved](const QString &) { ++saved; }, {}, settings(), {}, 0);
    int i = 0;
    for (auto _ : state) c.toggleItemChecked(i++ % 1000);
    benchmark::DoNotOptimize(saved);
}
BENCHMARK(BM_Checklist_Tick_1000Points)->Unit(benchmark::kMillisecond);

// The checklist block itself: 1 000 rows laid out (previews; a field is made only for the point
// being edited).
void BM_ChecklistSection_Open_1000Points(benchmark::State &state) {
    const QString text = checklist(1000);
    for (auto _ : state) {
        TaskChecklistSection::Setup s;
        s.checklistString = text;
        s.settings = settings();
        TaskChecklistSection section(s);
        section.resize(600, 800);
        section.adjustSize();
        benchmark::DoNotOptimize(section.sizeHint());
    }
}
BENCHMARK(BM_ChecklistSection_Open_1000Points)->Unit(benchmark::kMillisecond);

// A tick as the user gives it: a click on a point's check box in the shown 1 000-point block,
// until the block has drawn the new state.
void BM_ChecklistSection_Tick_1000Points(benchmark::State &state) {
    TaskChecklistSection::Setup s;
    s.checklistString = checklist(1000);
    s.settings = settings();
    s.onSave = [](const QString &) {};
    TaskChecklistSection section(s);
    section.resize(600, 800);
    section.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const auto rows = section.view()->items()->rows();
        ChecklistItemView *row = rows[(i++ * 7) % rows.size()];
        const bool before = section.editor().state().checklist[row->index()].isChecked;
        QAbstractButton *box = row->checkBox();
        box->click();
        for (int k = 0; k < 100 && section.editor().state().checklist[row->index()].isChecked == before; ++k)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ChecklistSection_Tick_1000Points)->Unit(benchmark::kMillisecond)->Iterations(30);

// The view as the windows hold it: in a column of a scrolling window's content.
DescriptionEditorView *placeInScrollingColumn(QScrollArea &scroll, DescriptionEditorController *c) {
    scroll.setWidgetResizable(true);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    auto *view = new DescriptionEditorView(c);
    l->addWidget(view);
    l->addStretch(1);
    scroll.setWidget(column);
    return view;
}

// The editor view over a 10 000-line description as it opens: the mirror built, the view placed
// in a scrolling window and its first screen painted. The rest of the text is laid out on idle.
void BM_DescriptionView_Open_10000Lines(benchmark::State &state) {
    text10k(); // the text itself is made once, outside the measure
    for (auto _ : state) {
        DescriptionEditorController c(text10k(), std::nullopt);
        QScrollArea scroll;
        placeInScrollingColumn(scroll, &c);
        scroll.resize(800, 600);
        scroll.show();
        QCoreApplication::processEvents();
        QImage frame(scroll.size(), QImage::Format_ARGB32_Premultiplied);
        scroll.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_DescriptionView_Open_10000Lines)->Unit(benchmark::kMillisecond)->Iterations(8);

// The rest of the 10 000 lines laid out on idle once the first screen is shown: the whole time
// and the longest single pass of the event loop (what a key pressed meanwhile may wait).
void BM_DescriptionView_LayoutOnIdle_10000Lines(benchmark::State &state) {
    double longest = 0;
    for (auto _ : state) {
        DescriptionEditorController c(text10k(), std::nullopt);
        QScrollArea scroll;
        auto *view = placeInScrollingColumn(scroll, &c);
        scroll.resize(800, 600);
        scroll.show();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        while (!view->isLaidOut()) {
            const auto t0 = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longest = std::max(
                    longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_DescriptionView_LayoutOnIdle_10000Lines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One key press as the user gives it: the key event reaches the view inside a scrolling window,
// the edit goes through the controller and into the drawn mirror, the queued recognition runs,
// and one frame of the visible part is painted.
void BM_DescriptionView_Keystroke_10000Lines(benchmark::State &state) {
    DescriptionEditorController c(text10k(), std::nullopt);
    QScrollArea scroll;
    auto *view = placeInScrollingColumn(scroll, &c);
    scroll.resize(800, 600);
    scroll.show();
    QCoreApplication::processEvents();
    // Typing starts once the text is laid out (a key pressed before waits one layout pass).
    while (!view->isLaidOut()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 at = c.document().length() / 2;
    c.updateSelection({at, at});
    QCoreApplication::processEvents();
    QImage frame(scroll.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    long firstFaults = -1;
    for (auto _ : state) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto t0 = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::processEvents();
        scroll.render(&frame);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (firstFaults < 0) {
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            firstFaults = after.ru_minflt - before.ru_minflt;
        }
    }
    state.counters["first_faults"] = double(firstFaults);
    if (!times.empty()) state.counters["first_ms"] = times.front();
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
}
BENCHMARK(BM_DescriptionView_Keystroke_10000Lines)->Unit(benchmark::kMillisecond)->Iterations(50);


// About 5 MB of markup, every line with some of it.
const QString &text5mb() {
    static const QString t = [] {
        QString out;
        for (int i = 0; out.size() < (5 << 20); ++i)
            out += QStringLiteral("## Part %1\n- [ ] point %1 with **bold** and *italic*\n%1. step [docs](https://e.x/%1)\n"
                                  "Escaped \\*stars\\* and ==marked== words of line %1, long enough to wrap once.\n")
                           .arg(i);
        return out + QStringLiteral("last line");
    }();
    return t;
}

// The longest pass of the loop while `busy` holds, spinning the loop (what a key pressed
// meanwhile may wait).
template <class F>
double longestPassWhile(F busy, int limitMs = 600000) {
    QElapsedTimer all;
    all.start();
    double longest = 0;
    while (busy() && all.elapsed() < limitMs) {
        const auto t0 = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return longest;
}

// Keys typed into the editor of a 5 MB description in its window, as the user types them: each
// key event through the view, its recognition and one frame. The layout on idle may run
// between keys; the median is the key's own cost.
void BM_DescriptionField_Keystroke_5MB(benchmark::State &state) {
    DesktopDescriptionEditorNotifier active;
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    auto *field = new DescriptionEditorField(&active, column);
    l->addWidget(field);
    l->addStretch(1);
    scroll.setWidget(column);
    scroll.resize(800, 600);
    field->setText(text5mb());
    scroll.show();
    QCoreApplication::processEvents();
    field->openEditor(200);
    longestPassWhile([&] { return field->editor() == nullptr; });
    auto *view = field->editor()->view();
    QImage frame(scroll.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::processEvents();
        scroll.render(&frame);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
    field->setEditable(false);
    async::workerPool().waitForDone();
}
BENCHMARK(BM_DescriptionField_Keystroke_5MB)->Unit(benchmark::kMillisecond)->Iterations(30);

// Leaving the editor of a 5 MB description after a key (the focus goes to another field): the
// loop's hold in the focus change that ends the editing, and the longest pass until the text is
// handed over.
void BM_DescriptionField_Leave_5MB(benchmark::State &state) {
    double call = 0, longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DesktopDescriptionEditorNotifier active;
        QWidget window;
        auto *l = new QVBoxLayout(&window);
        auto *field = new DescriptionEditorField(&active, &window);
        auto *other = new QLineEdit(&window);
        l->addWidget(field);
        l->addWidget(other);
        bool handed = false;
        field->setOnChanged([&handed](const QString &) { handed = true; });
        field->setText(text5mb());
        window.resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        field->openEditor();
        longestPassWhile([&] { return field->editor() == nullptr; });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(field->editor()->view(), &press);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // The user clicks into another field: the focus leaves the editor, which ends the editing.
        const auto t0 = std::chrono::steady_clock::now();
        other->setFocus(Qt::MouseFocusReason);
        call = std::max(call, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        longest = std::max(longest, longestPassWhile([&] { return !handed; }));
        state.PauseTiming();
        delete field;
        async::workerPool().waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["finish_call_ms"] = call;
    state.counters["longest_pass_ms"] = longest;
}
BENCHMARK(BM_DescriptionField_Leave_5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window of a task with a 5 MB description goes (closed, or moved on to another task) while
// its editor is open after a key: the loop's longest hold from the closing until the loop has
// been idle for a while, by the house's probe (the text written back and everything let go of).
void BM_DescriptionField_CloseAndSwitch_5MB(benchmark::State &state) {
    const bool close = state.range(0) == 0;
    bench::Hold worst;
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        DesktopDescriptionEditorNotifier active;
        auto *l = new QVBoxLayout(window.get());
        auto *field = new DescriptionEditorField(&active, window.get());
        l->addWidget(field);
        QString handed;
        field->setOnChanged([&handed](const QString &text) { handed = text; });
        field->setText(text5mb());
        window->resize(800, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        field->openEditor(200);
        longestPassWhile([&] { return field->editor() == nullptr; });
        auto *view = field->editor()->view();
        longestPassWhile([&] { return !view->isLaidOut(); });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::processEvents();
        QElapsedTimer quiet;
        worst.add(bench::probe(
                [&] {
                    if (close) window.reset();
                    else field->setText(QStringLiteral("Another task's description"));
                },
                [&] {
                    // Done a second after the text was handed over (what is let go of after it
                    // included).
                    if (handed.isEmpty()) return false;
                    if (!quiet.isValid()) quiet.start();
                    return quiet.elapsed() > 1000;
                }));
        if (handed.size() <= text5mb().size()) state.SkipWithError("the edited text was not handed over");
        window.reset();
        async::workerPool().waitForDone();
        QCoreApplication::processEvents();
    }
    worst.report(state);
}
BENCHMARK(BM_DescriptionField_CloseAndSwitch_5MB)->ArgName("switch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Megabytes of markup pasted into the editor of a short description (Ctrl+V): the longest pass
// of the loop from the key until the pasted text is in the document with its markup recognised,
// and until it is laid out.
void BM_DescriptionField_Paste(benchmark::State &state) {
    const qsizetype size = state.range(0) << 10;
    QString pasted;
    for (int i = 0; pasted.size() < size; ++i)
        pasted += QStringLiteral("## Part %1\n- [ ] point %1 with **bold** and *italic*\n%1. step [docs](https://e.x/%1)\n"
                                 "Escaped \\*stars\\* and ==marked== words of line %1, long enough to wrap once.\n")
                          .arg(i);
    double call = 0, longest = 0, whole = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DesktopDescriptionEditorNotifier active;
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *column = new QWidget;
        auto *l = new QVBoxLayout(column);
        auto *field = new DescriptionEditorField(&active, column);
        l->addWidget(field);
        l->addStretch(1);
        scroll.setWidget(column);
        scroll.resize(800, 600);
        field->setText(QStringLiteral("A short description\nto paste into"));
        scroll.show();
        QCoreApplication::processEvents();
        field->openEditor();
        longestPassWhile([&] { return field->editor() == nullptr; });
        auto *view = field->editor()->view();
        QApplication::clipboard()->setText(pasted);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::sendEvent(view, &press);
        call = std::max(call, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        auto *c = field->editor()->controller();
        longest = std::max(longest, longestPassWhile([&] {
                               return view->isPasting() || c->recognitionPending() || !view->isLaidOut();
                           }));
        whole = std::max(whole, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        delete field;
        async::workerPool().waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["key_call_ms"] = call;
    state.counters["longest_pass_ms"] = longest;
    state.counters["whole_ms"] = whole;
}
BENCHMARK(BM_DescriptionField_Paste)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
