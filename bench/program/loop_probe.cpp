// The main-loop probe of the program benchmark, loaded into velora_app with LD_PRELOAD. It is a
// part of the benchmark, never of the program. A thread of its own posts a call to the main loop
// every 2 ms (one at a time) and notes how long each waited for its delivery: that wait is what a
// user feels as a frozen window. It also notes the first paint of any window and the first paint
// of a list view that has rows. Everything goes to the file VELORA_PROBE_OUT, one event a line,
// in CLOCK_MONOTONIC nanoseconds:
//   start <ns>                 the application object exists
//   hold <posted> <wait>       a call that waited at least a millisecond
//   paint <ns>                 the first paint in a shown window
//   list <ns> <rows>           the first paint of a list view with rows
//   whole <ns>                 the first paint of a project's row in the side column: the column
//                              (its lists, their counts and the projects) is read and shown
//   key <ns>                   a key press reached the focused widget
//   beat <ns>                  once a second, so that a reader knows the probe is alive
//   stack <posted> <ns> <frame> ...   with VELORA_PROBE_STACKS=<ms>: the main thread's stack, taken
//                              every millisecond while a call has waited <ms> or more, written
//                              once the hold ends; a frame is <file>+0x<offset> (for addr2line),
//                              with =<the nearest exported name> where there is one; innermost first
//
// The driver asks about the window through VELORA_PROBE_IN, a file it appends one command a line
// to; each is answered on the main loop (so an answer also waits out a hold) in the out file:
//   find <id> <name>           -> at <id> <x> <y> <w> <h> | at <id> none
//        the first shown widget whose object name, accessible name or text is <name>; the rect
//        is the visible part of it, in screen pixels
//   list <id> <parent> <prefix> -> item <id> <name> <x> <y> <w> <h> ... then end <id>
//        the shown buttons under the widget named <parent> whose object name starts with <prefix>
//        ("-" for any)
//   all <id> <name>            -> item <id> <name> <x> <y> <w> <h> ... then end <id>
//        every shown widget of that object name
//   row <id> <view> <n>        -> at <id> ... of row n of the shown item view named <view>
//   rows <id> <view>           -> rows <id> <count>
//   taskrows <id> <view>       -> rows <id> <count>: the rows that are no group headers (a model
//        role named "header" says which are)
//   texts <id> <name>          -> texts <id> <text>|<text>...: the texts of the labels under the
//        shown widget named <name>
//   watch <id> <name>          -> painted <id> <ns> <rows> at the next paint of a widget named
//        <name> (of its viewport for an item view; rows is then its model's row count, else -1);
//        with a trailing "+" only a paint with rows counts; with a trailing "!" (an item view)
//        only a paint of its viewport after its model was next reset ("<view>! <ns>": reset after
//        that time; "<view>!+ <ns>": the first such paint with rows; with no such view shown, the
//        first paint of one that shows)

#include <QAbstractItemView>
#include <QApplication>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <ctime>
#include <memory>
#include <cerrno>
#include <csignal>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <mutex>
#include <thread>

namespace {

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::FILE *out = nullptr;
std::mutex outMutex;
std::atomic<bool> stopping{false};
// The probe thread waits here for each call's delivery.
std::mutex deliveryMutex;
std::condition_variable delivery;

// The stacks of a hold (VELORA_PROBE_STACKS): the probe thread signals the main thread, whose
// handler walks its own stack into `taken`; one at a time.
int stackAfterMs = 0;
pthread_t mainThread;
constexpr int kStackDepth = 48;
void *taken[kStackDepth];
std::atomic<int> takenDepth{-1}; // -1 while a walk is asked for and not done
// (Read when used: the probe starts before this file's globals are set up.)
int stackSignal() { return SIGRTMIN + 5; }

void onStackSignal(int) {
    const int saved = errno;
    takenDepth.store(backtrace(taken, kStackDepth), std::memory_order_release);
    errno = saved;
}

struct Stack {
    long long at = 0;
    std::vector<void *> frames;
};

// The main thread's stack now, or none when it did not answer within 50 ms.
bool takeStack(Stack &into) {
    takenDepth.store(-1, std::memory_order_relaxed);
    into.at = nowNs();
    if (pthread_kill(mainThread, stackSignal()) != 0) return false;
    for (int i = 0; i < 500 && takenDepth.load(std::memory_order_acquire) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const int depth = takenDepth.load(std::memory_order_acquire);
    if (depth < 0) return false;
    // The first two frames are the handler's own and the signal's trampoline.
    into.frames.assign(taken + std::min(depth, 2), taken + depth);
    return true;
}

std::string frameText(void *address) {
    // A return address points after its call: its call is the byte before.
    void *inside = static_cast<char *>(address) - 1;
    Dl_info info{};
    if (!dladdr(inside, &info) || !info.dli_fname) return "?";
    std::ostringstream o;
    o << info.dli_fname << "+0x" << std::hex
      << (reinterpret_cast<uintptr_t>(inside) - reinterpret_cast<uintptr_t>(info.dli_fbase));
    // The nearest exported name (a library's own functions are not exported, and are named after
    // an exported one before them: addr2line on the file's debug information is the better word).
    if (info.dli_sname) {
        int status = 0;
        char *plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        o << '=' << (status == 0 && plain ? plain : info.dli_sname);
        std::free(plain);
    }
    return o.str();
}

void note(const char *kind, long long a, long long b = -1) {
    std::lock_guard lock(outMutex);
    if (!out) return;
    if (b >= 0) std::fprintf(out, "%s %lld %lld\n", kind, a, b);
    else std::fprintf(out, "%s %lld\n", kind, a);
    std::fflush(out);
}

void line(const std::string &text) {
    std::lock_guard lock(outMutex);
    if (!out) return;
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

QString textOf(QWidget *w) {
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    return {};
}

// The area of `w` inside every parent, in its own pixels (visibleRegion() would also take away the
// opaque children, all of an item view under its viewport).
QRect clipped(QWidget *w) {
    QRect r = w->rect();
    QPoint offset(0, 0);
    for (QWidget *child = w; child && !child->isWindow(); child = child->parentWidget()) {
        offset += child->pos();
        r &= child->parentWidget()->rect().translated(-offset);
    }
    return r;
}

bool shown(QWidget *w) { return w->isVisible() && w->window()->isVisible() && !clipped(w).isEmpty(); }

std::string rectText(QWidget *w, QRect local) {
    const QPoint g = w->mapToGlobal(local.topLeft());
    std::ostringstream o;
    o << g.x() << ' ' << g.y() << ' ' << local.width() << ' ' << local.height();
    return o.str();
}

std::string visibleRect(QWidget *w) { return rectText(w, clipped(w)); }

QWidget *named(const QString &name) {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && shown(w)) return w;
    for (QWidget *w : QApplication::allWidgets())
        if ((w->accessibleName() == name || textOf(w) == name) && shown(w)) return w;
    return nullptr;
}

QAbstractItemView *namedView(const QString &name) {
    for (QWidget *w : QApplication::allWidgets())
        if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->objectName() == name && shown(v)) return v;
    return nullptr;
}

// A paint the driver waits for.
struct Watch {
    std::string id;
    QString name;
    bool withRows = false;
    std::shared_ptr<bool> reset; // for a watch of the paint after a reset: whether it came
    // The view and model shown when the watch was set: another view of the name, or the same
    // one given another model, counts as reset too (their addresses are only compared).
    const void *view = nullptr, *model = nullptr;
};
std::vector<Watch> watches; // main thread only

void noteWatchedPaint(QWidget *widget) {
    if (watches.empty()) return;
    QWidget *subject = widget;
    int rows = -1;
    const void *model = nullptr;
    bool ofViewport = false;
    const long long at = nowNs(); // one time for every watch this paint answers
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget()); area && area->viewport() == widget) {
        subject = area;
        ofViewport = true;
        if (auto *view = qobject_cast<QAbstractItemView *>(area)) {
            rows = view->model() ? view->model()->rowCount() : 0;
            model = view->model();
        }
    }
    for (auto it = watches.begin(); it != watches.end();) {
        const bool renewed = !it->reset || *it->reset || subject != it->view || model != it->model;
        // A watch of an item view's rows counts the paints of its viewport, where the rows are:
        // the view's own frame paints too (when the focus leaves it), with no rows of its own.
        const bool ofRows = !it->reset || ofViewport;
        if (subject->objectName() == it->name && (!it->withRows || rows > 0) && renewed && ofRows) {
            line("painted " + it->id + ' ' + std::to_string(at) + ' ' + std::to_string(rows));
            it = watches.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs one command of the driver on the main loop.
void answer(const std::string &command) {
    std::istringstream in(command);
    std::string kind, id;
    in >> kind >> id;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    if (kind == "find") {
        QWidget *w = named(QString::fromStdString(rest));
        line("at " + id + ' ' + (w ? visibleRect(w) : std::string("none")));
    } else if (kind == "list") {
        std::istringstream args(rest);
        std::string parent, prefix;
        args >> parent >> prefix;
        if (QWidget *root = named(QString::fromStdString(parent)))
            for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
                const std::string name = b->objectName().toStdString();
                if (name.empty() || (prefix != "-" && name.rfind(prefix, 0) != 0) || !shown(b)) continue;
                line("item " + id + ' ' + name + ' ' + visibleRect(b));
            }
        line("end " + id);
    } else if (kind == "all") {
        const QString name = QString::fromStdString(rest);
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == name && shown(w)) line("item " + id + ' ' + rest + ' ' + visibleRect(w));
        line("end " + id);
    } else if (kind == "row") {
        std::istringstream args(rest);
        std::string view;
        int n = 0;
        args >> view >> n;
        QAbstractItemView *v = namedView(QString::fromStdString(view));
        if (!v || !v->model() || n >= v->model()->rowCount()) {
            line("at " + id + " none");
            return;
        }
        const QRect r = v->visualRect(v->model()->index(n, 0)).intersected(v->viewport()->rect());
        line("at " + id + ' ' + (r.isEmpty() ? std::string("none") : rectText(v->viewport(), r)));
    } else if (kind == "rows") {
        QAbstractItemView *v = namedView(QString::fromStdString(rest));
        line("rows " + id + ' ' + std::to_string(v && v->model() ? v->model()->rowCount() : -1));
    } else if (kind == "taskrows") {
        QAbstractItemView *v = namedView(QString::fromStdString(rest));
        if (!v || !v->model()) {
            line("rows " + id + " -1");
            return;
        }
        const QAbstractItemModel *m = v->model();
        const int header = m->roleNames().key("header", -1);
        int count = 0;
        for (int r = 0, n = m->rowCount(); r < n; ++r)
            if (header < 0 || !m->index(r, 0).data(header).toBool()) ++count;
        line("rows " + id + ' ' + std::to_string(count));
    } else if (kind == "texts") {
        QStringList texts;
        if (QWidget *root = named(QString::fromStdString(rest)))
            for (QLabel *l : root->findChildren<QLabel *>())
                if (shown(l)) texts << l->text().simplified();
        line("texts " + id + ' ' + texts.join(QLatin1Char('|')).toStdString());
    } else if (kind == "watch") {
        Watch w{id, QString::fromStdString(rest), false, nullptr};
        if (w.name.endsWith(QLatin1Char('+'))) {
            w.withRows = true;
            w.name.chop(1);
        } else if (const qsizetype bang = w.name.indexOf(QLatin1Char('!')); bang > 0) {
            // "<view>! <ns>": a reset before that time (of an earlier change) does not count.
            QString after = w.name.mid(bang + 1).trimmed();
            if (after.startsWith(QLatin1Char('+'))) {
                w.withRows = true;
                after = after.mid(1).trimmed();
            }
            w.name.truncate(bang);
            QAbstractItemView *v = namedView(w.name);
            // With no such view shown (another page is), the first paint of one that shows.
            w.reset = std::make_shared<bool>(!v || !v->model());
            if (v && v->model()) {
                w.view = v;
                w.model = v->model();
                auto connection = std::make_shared<QMetaObject::Connection>();
                *connection =
                        QObject::connect(v->model(), &QAbstractItemModel::modelReset, v, [reset = w.reset, connection] {
                            *reset = true;
                            QObject::disconnect(*connection);
                        });
            }
        }
        watches.push_back(w);
    }
}

// The commands appended to VELORA_PROBE_IN since the last look, each sent to the main loop.
class Commands {
public:
    void poll() {
        if (!_path) return;
        if (!_in.is_open()) {
            _in.open(_path);
            if (!_in.is_open()) return;
        }
        _in.clear();
        std::string text;
        while (std::getline(_in, text)) {
            if (_in.eof()) { // a line not yet ended: read it whole next time
                _partial += text;
                break;
            }
            const std::string command = _partial + text;
            _partial.clear();
            if (command.empty()) continue;
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                        app, [command] { answer(command); }, Qt::QueuedConnection);
        }
        _in.clear();
    }

private:
    const char *_path = std::getenv("VELORA_PROBE_IN");
    std::ifstream _in;
    std::string _partial;
};

class PaintWatch : public QObject {
public:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && object == QApplication::focusWidget()) note("key", nowNs());
        if (event->type() != QEvent::Paint) return false;
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget) return false;
        noteWatchedPaint(widget);
        if (!_wholePainted && widget->objectName().startsWith(QLatin1String("project_")) && shown(widget)) {
            for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
                if (up->objectName() == QLatin1String("TasksNavigationColumn")) {
                    _wholePainted = true;
                    note("whole", nowNs());
                    break;
                }
        }
        if (_painted && _listPainted) return false;
        // The window's first paint: its content may cover it whole, and then the paint goes to
        // the content's widgets only, never to the window itself.
        if (!_painted && widget->isVisible() && widget->window()->isVisible()) {
            _painted = true;
            note("paint", nowNs());
        }
        if (!_listPainted) {
            auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
            if (view && view->viewport() == widget && view->isVisible() && view->model() &&
                view->model()->rowCount() > 0) {
                _listPainted = true;
                note("list", nowNs(), view->model()->rowCount());
            }
        }
        return false;
    }

private:
    bool _painted = false;
    bool _listPainted = false;
    bool _wholePainted = false;
};

void run() {
    while (!QCoreApplication::instance() && !stopping) std::this_thread::sleep_for(std::chrono::microseconds(200));
    note("start", nowNs());
    bool first = true;
    long long lastBeat = nowNs();
    Commands commands;
    while (!stopping) {
        commands.poll();
        const long long posted = nowNs();
        auto delivered = std::make_shared<bool>(false);
        const bool install = first;
        first = false;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) break;
        QMetaObject::invokeMethod(
                app,
                [posted, delivered, install] {
                    const long long wait = nowNs() - posted;
                    if (wait >= 1000000) note("hold", posted, wait);
                    if (install) {
                        qApp->installEventFilter(new PaintWatch);
                        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { stopping = true; });
                    }
                    std::lock_guard lock(deliveryMutex);
                    *delivered = true;
                    delivery.notify_all();
                },
                Qt::QueuedConnection);
        std::vector<Stack> stacks;
        {
            std::unique_lock lock(deliveryMutex);
            // A held loop keeps this call waiting: the hold is one line, however long.
            while (!*delivered && !stopping) {
                if (!stackAfterMs) {
                    delivery.wait_for(lock, std::chrono::milliseconds(100));
                    continue;
                }
                delivery.wait_for(lock, std::chrono::milliseconds(1));
                if (*delivered || nowNs() - posted < stackAfterMs * 1000000LL) continue;
                lock.unlock();
                if (Stack taken; takeStack(taken)) stacks.push_back(std::move(taken));
                lock.lock();
            }
        }
        for (const Stack &stack : stacks) {
            std::string text = "stack " + std::to_string(posted) + ' ' + std::to_string(stack.at);
            // A tab before each frame: a demangled name has spaces.
            for (void *frame : stack.frames) text += '\t' + frameText(frame);
            line(text);
        }
        const long long now = nowNs();
        if (now - lastBeat >= 1000000000LL) {
            lastBeat = now;
            note("beat", now);
        }
        const long long next = posted + 2000000;
        if (next > now) std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
    }
}

__attribute__((constructor)) void startProbe() {
    const char *path = std::getenv("VELORA_PROBE_OUT");
    if (!path || !*path) return;
    out = std::fopen(path, "w");
    if (!out) return;
    if (const char *stacks = std::getenv("VELORA_PROBE_STACKS"); stacks && std::atoi(stacks) > 0) {
        stackAfterMs = std::atoi(stacks);
        mainThread = pthread_self(); // the constructor runs on the thread that becomes the main one
        void *warm[2];
        backtrace(warm, 2); // loads the unwinder now, not inside the handler
        struct sigaction action {};
        action.sa_handler = onStackSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(stackSignal(), &action, nullptr);
    }
    std::thread(run).detach();
}

} // namespace
