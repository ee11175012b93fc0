// The settings' two heavy moments. Switching the interface language with a 10 000-row desktop task
// list open (1280 x 720) and the settings dialog's texts on screen: every widget re-translated and
// repainted, alternating English and Russian; the target is 300 ms. And the help page's log
// archive of 50 MB of logs (25 files of 2 MB in the log folders): built while a 2 ms timer must
// keep ticking on the main thread; the targets are 5 s in all and no hold over 100 ms.

#include "bench_main_loop.h"

#include "core/l10n/app_localizations.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "domain/cubit/settings/help_settings_cubit.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/retranslate.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace vel;

namespace {

// Stands both for the signed-in login in the view's environment and for the customer and performer
// in benchTask, so the rows are the user's own tasks.
const QString kMe = QStringLiteral("me@x.ru");

// Lets the benchmark put a ready state in by hand through set, with no event or database load
// behind the list.
class Holder final : public TaskListHolder {
public:
    Holder() : TaskListHolder(std::make_shared<TaskListBlocInitialState>()) {}
    void set(TaskListStatePtr s) { changeState(std::move(s)); }
};

// Rows differ only in uid, name and order; i = 7 gives uid T7 and order 7.
TaskElement benchTask(int i) {
    TaskElement e;
    e.uid = QStringLiteral("T%1").arg(i);
    e.name = QStringLiteral("Task number %1 with a name of ordinary length").arg(i);
    e.customerEmail = kMe;
    e.performerEmail = kMe;
    e.type = TaskAssignmentType::my;
    e.orderNew = i;
    e.canShow = true;
    e.termBegin = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    e.termEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59));
    e.customerTermBegin = e.termBegin;
    e.customerTermEnd = e.termEnd;
    return e;
}

void BM_Settings_LanguageSwitchWith10000Rows(benchmark::State &s) {
    setCurrentLanguage(QStringLiteral("en"));
    Holder holder;
    TaskMap map;
    QList<TaskRef> mine;
    for (int i = 0; i < 10000; ++i) {
        TaskRef n = TaskNode::fromElement(benchTask(i));
        // The same node goes under its uid in the map and into the ordered list; the uids are
        // distinct, so both end with 10 000 entries.
        map.insert(n->uid(), n);
        mine << n;
    }
    auto state = std::make_shared<LoadedTaskByParameterState>(std::make_shared<const TaskArgument>(TaskType::date), map,
                                                              mine, QList<TaskRef>(), 10000, QStringList());
    holder.set(state);
    TaskMultiChoice choice;
    TaskListEnvironment env;
    env.login = kMe;
    // The environment keeps a plain pointer, so choice must outlive the view. It and the holder
    // are declared before window, whose destruction takes the view with it first.
    env.multiChoice = &choice;
    QWidget window;
    window.resize(1280, 720);
    auto *column = new QVBoxLayout(&window);
    auto *view = new DesktopTaskListView(holder, state->argument, env, &window);
    column->addWidget(view, 1);
    // The texts of a settings page beside the list.
    for (const char *key : {"settings_section_account", "settings_section_notifications", "settings_section_general",
                            "settings_section_appearance", "settings_section_help", "settings_section_about",
                            "settings_log_out", "settings_task_reminder", "settings_working_hours"}) {
        column->addWidget(new QLabel(kit::loc(QString::fromLatin1(key)), &window));
        column->addWidget(new QPushButton(kit::loc(QString::fromLatin1(key)), &window));
    }
    window.show();
    // Handles the first show before timing starts, so the loop measures switches and not the
    // opening of the window.
    QApplication::processEvents();
    bool russian = false;
    int changed = 0;
    for (auto _ : s) {
        // The texts start in English, so the first iteration goes to Russian and each one is a
        // real change.
        russian = !russian;
        changed = kit::switchInterfaceLanguage(russian ? QStringLiteral("ru") : QStringLiteral("en"));
        // Paints at once, inside the timed iteration; update() would only queue the paint for an
        // event loop that does not run here.
        window.repaint();
    }
    s.counters["texts_changed"] = changed;
    // The language outlives this function, so it is put back for whatever runs next.
    setCurrentLanguage(QStringLiteral("en"));
}

void BM_Settings_LogArchive50MB(benchmark::State &s) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("diagnostics"));
    const char *folders[] = {"logs", "errors", "process_all_logs", "notifications_logs", "background_sync_logs"};
    QByteArray line = QByteArray("2026-03-05 09:07:00.123 INFO [Sync] small session finished in 412 ms, 3 changes\n");
    QByteArray chunk;
    while (chunk.size() < 2 * 1024 * 1024) chunk += line;
    // Whole lines overshoot the size, so the cut makes it exactly 2 MiB, and 25 files make 50 MiB.
    chunk.truncate(2 * 1024 * 1024);
    for (int i = 0; i < 25; ++i) {
        // Deals the files out in turn, five per folder: i = 7 gives process_all_logs/2026_3_8.txt.
        const QString folder = root + QLatin1Char('/') + QLatin1String(folders[i % 5]);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/2026_3_%1.txt").arg(i + 1));
        f.open(QIODevice::WriteOnly);
        f.write(chunk);
    }
    HelpSettingsCubit::Hooks hooks;
    hooks.logRoot = root;
    // Lies beside the log root and not under it, which keeps finished archives out of the logs
    // being packed.
    hooks.exportBase = dir.filePath(QStringLiteral("help-log-exports"));
    hooks.appVersion = QStringLiteral("v. 1.0.1 (18)");
    HelpSettingsCubit cubit(nullptr, hooks);
    bench::Hold worst;
    qint64 bytes = 0;
    for (auto _ : s) {
        bool done = false;
        std::optional<QString> archive;
        auto run = [&]() -> QCoro::Task<> {
            auto build = cubit.createLogsArchive();
            archive = co_await std::move(build);
            // Set last, so the archive result is in place once the probe sees it.
            done = true;
        };
        // Declared after run, because the coroutine reads its captures through that closure, which
        // must live longer.
        std::optional<QCoro::Task<>> job;
        worst.add(bench::probe([&] { job.emplace(run()); }, [&] { return done; }));
        // Without an archive the earlier size stays, so a reported 0 means that no iteration built
        // one.
        if (archive) bytes = QFileInfo(*archive).size();
    }
    worst.report(s);
    s.counters["archive_mb"] = double(bytes) / (1024.0 * 1024.0);
}

// An even count gives three switches to each language.
BENCHMARK(BM_Settings_LanguageSwitchWith10000Rows)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_Settings_LogArchive50MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv) {
    // Must come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::installKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
