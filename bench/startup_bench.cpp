// Start-up as the user feels it, through the real program's start: the composition root, the root
// view, the start path and the home shell, in a window of 1280 x 720, on a signed-in account whose
// file holds 10 000 or 100 000 tasks (bench_filled_file.h). Reported:
//  - first_frame_ms: from the start to the first painted frame of the home shell (the sidebar);
//  - first_list_ms: from the start to the first painted task list with rows in it;
//  - max_hold_ms / max_hold_cpu_ms: the longest hold of the main loop (bench_main_loop.h) from the
//    start until the list has been painted and the start-up's loads have settled.
// The composition root runs once per process, so one size runs per process:
//   build/default/bin/startup_bench --benchmark_filter=BM_StartUp/10000
// The sync server's addresses point at a closed loopback port, so the start-up's sync fails at once.
#include "app/main.h"
#include "bench_filled_file.h"
#include "bench_main_loop.h"
#include "data/storages/user_storage/user_storage_impl.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "engine/binary_messenger.h"
#include "platform/preferences/json_preferences_store.h"
#include "platform/secrets/file_secret_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace vel;

namespace {

using bench::waitUntil;

template <class T>
void await(QCoro::Task<T> task) {
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto runner = runnerBody();
    waitUntil([&] { return done; });
}

// Watches paints: the first of the home shell and the first of a task list that shows rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QElapsedTimer &clock) : _clock(clock) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    qint64 firstFrameMs = -1;
    qint64 firstListMs = -1;
    int listRows = 0;

    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() != QEvent::Paint) return false;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w) return false;
        if (firstFrameMs < 0 &&
            (w->objectName() == QLatin1String("HomeRootScreen") || w->objectName() == QLatin1String("DesktopSidebar")))
            firstFrameMs = _clock.elapsed();
        if (firstListMs < 0)
            if (auto *view = qobject_cast<DesktopTaskListView *>(w->parentWidget()); view && view->viewport() == w)
                if (const int rows = view->model() ? view->model()->rowCount() : 0; rows > 0) {
                    firstListMs = _clock.elapsed();
                    listRows = rows;
                }
        return false;
    }

private:
    const QElapsedTimer &_clock;
};

bool g_ran = false;

// A signed-in account on a file of n tasks, where the program looks for them.
void prepareAccount(int n) {
    const QString target = SqfliteService::defaultDirectory();
    QDir().mkpath(target);
    {
        bench::Filled filled(n);
        filled.svc.database().query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QFile::remove(target + QLatin1Char('/') + SqfliteService::databaseFileName());
        if (!QFile::copy(filled.svc.databaseFile(), target + QLatin1Char('/') + SqfliteService::databaseFileName()))
            throw std::runtime_error("the filled file could not be copied");
    }
    auto prefs = std::make_shared<JsonPreferencesStore>();
    auto secrets = std::make_shared<FileSecretStore>();
    UserStorageImpl user(prefs, secrets);
    await(user.writeUserLogin(bench::kListLogin));
    await(user.writeUserPassword(QStringLiteral("bench-password")));
    await(user.writeSessionId(QStringLiteral("bench-session")));
    // The profile a sign-in saves: the project list reads its members by it.
    EmployeeResponse me;
    me.name = QStringLiteral("Bench User");
    me.email = bench::kListLogin;
    await(user.writeUserData(me));
    await(user.writeUserUid(QStringLiteral("bench-user-uid")));
    await(user.writeUserUid(QStringLiteral("11111111-1111-4111-8111-111111111111")));
    await(prefs->flush());
}

void BM_StartUp(benchmark::State &state) {
    if (std::exchange(g_ran, true)) {
        state.SkipWithError("one start-up per process: pick a size with --benchmark_filter");
        for (auto _ : state) {}
        return;
    }
    prepareAccount(int(state.range(0)));
    // The program's own ending is not measured: the window and the messenger stay until exit.
    auto *messenger = new engine::LocalMessenger;
    auto *window = new QWidget;
    window->resize(1280, 720);
    window->show();
    bench::Hold hold;
    PaintWatch *watch = nullptr;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        watch = new PaintWatch(clock);
        hold = bench::probe(
                [&] {
                    app::start({}, app::HostHandles{window, messenger});
                },
                [&] { return watch->firstListMs >= 0 || clock.elapsed() > 60000; });
        // The loads that arrive after the first list still count towards the hold.
        bench::MainLoopProbe settle;
        QElapsedTimer quiet;
        quiet.start();
        waitUntil([&] { return quiet.elapsed() > 1500; });
        hold.add(settle.hold());
    }
    hold.report(state);
    state.counters["first_frame_ms"] = double(watch->firstFrameMs);
    state.counters["first_list_ms"] = double(watch->firstListMs);
    state.counters["list_rows"] = watch->listRows;
    delete watch;
}
BENCHMARK(BM_StartUp)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char *v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"}) {
        const QString p = home.filePath(QString::fromLatin1(v));
        QDir().mkpath(p);
        qputenv(v, p.toUtf8());
    }
    // Nothing listens on this loopback port: every request of the start-up fails at once.
    const QByteArray origin = qgetenv("STARTUP_BENCH_ORIGIN").isEmpty() ? QByteArray("http://127.0.0.1:19399")
                                                                        : qgetenv("STARTUP_BENCH_ORIGIN");
    qputenv("VELORA_SYNC_URL", origin + "/ver2/api.ashx?action=");
    qputenv("VELORA_SYNC_HOST", "127.0.0.1");
    qputenv("VELORA_WEB_API_ORIGIN", origin);
    qputenv("VELORA_PUSH_ORIGIN", origin);
    qputenv("VELORA_DIAGNOSTICS_ORIGIN", origin);
    qputenv("VELORA_PRESENCE_URL", "ws://127.0.0.1:19399/");
    QApplication::setApplicationName(QStringLiteral("velora"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The program's own ending (holders, queues) is not part of the figure.
    std::_Exit(0);
}
