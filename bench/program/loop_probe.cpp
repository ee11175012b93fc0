// The main-loop probe of the program benchmark, loaded into velora_app with LD_PRELOAD. It is a
// part of the benchmark, never of the program. A thread of its own posts a call to the main loop
// every 2 ms (one at a time) and notes how long each waited for its delivery: that wait is what a
// user feels as a frozen window. It also notes the first paint of any window and the first paint
// of a list view that has rows. Everything goes to the file VELORA_PROBE_OUT, one event a line,
// in CLOCK_MONOTONIC nanoseconds:
//   start <ns>                 the application object exists
//   hold <posted> <wait>       a call that waited at least a millisecond
//   paint <ns>                 the first paint of a window
//   list <ns> <rows>           the first paint of a list view with rows
//   beat <ns>                  once a second, so that a reader knows the probe is alive

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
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

void note(const char *kind, long long a, long long b = -1) {
    std::lock_guard lock(outMutex);
    if (!out) return;
    if (b >= 0) std::fprintf(out, "%s %lld %lld\n", kind, a, b);
    else std::fprintf(out, "%s %lld\n", kind, a);
    std::fflush(out);
}

class PaintWatch : public QObject {
public:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() != QEvent::Paint || (_painted && _listPainted)) return false;
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget) return false;
        if (!_painted && widget->isWindow()) {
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
};

void run() {
    while (!QCoreApplication::instance() && !stopping) std::this_thread::sleep_for(std::chrono::microseconds(200));
    note("start", nowNs());
    bool first = true;
    long long lastBeat = nowNs();
    while (!stopping) {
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
        {
            std::unique_lock lock(deliveryMutex);
            // A held loop keeps this call waiting: the hold is one line, however long.
            while (!*delivered && !stopping) delivery.wait_for(lock, std::chrono::milliseconds(100));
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
    std::thread(run).detach();
}

} // namespace
