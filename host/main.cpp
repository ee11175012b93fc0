// velora_app: opens the main window, loads the application library and runs the event loop.
//
// On this platform there is no console to attach to (the process inherits its parent's standard
// streams already) and no COM apartment to set up; both steps of the start-up are therefore empty.
#include "app_loader.h"
#include "command_line.h"
#include "display_libraries.h"
#include "host_channels.h"
#include "host_plugins.h"
#include "host_window.h"
#include "qt_tray_icon.h"

#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "platform/audio/capture_devices.h"
#include "platform/deep_links/single_instance.h"
#include "platform/file_modes/owner_only_files.h"
#include "platform/sleep_watch/sleep_watch.h"
#include "platform/support_mail/support_mail_composer.h"
#include "platform/tray/tray_controller.h"
#include "platform/tray/tray_host_watcher.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <future>
#include <sys/socket.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
int g_signalFds[2] = {-1, -1};

// Small blocks are merged back into the C library's free lists as they are freed, instead of
// waiting in its quick per-size lists until the heap's owner next makes or frees a large block
// and merges every one of them at once. Workers let go of long lists and large answers made on
// the loop (hundreds of thousands of small blocks): the loop thread then paid their merge, tens
// of milliseconds, in whatever it did next. The per-thread cache in front of the lists stays.
void mergeFreedBlocksAsTheyGo() {
#ifdef __GLIBC__
    mallopt(M_MXFAST, 0);
#endif
}

// A block of a megabyte or more (a sync's request and answer texts, the lists of a long
// list's rows) is mapped on its own and given back to the system when freed. Left alone, the
// allocator raises that threshold to the size of the largest block freed so far (up to 32 MB),
// and from then on such blocks come from the threads' heaps, whose free memory stays with the
// process: after two sorts' syncs at 100 000 tasks the program kept a few hundred megabytes it
// no longer used, and the next sync's peak came on top of them.
void mapLargeBlocksApart() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void onTerminate(int) {
    const char one = 1;
    [[maybe_unused]] auto n = ::write(g_signalFds[0], &one, 1);
}

// SIGTERM and SIGINT end the event loop cleanly, through the loop itself. A signal that comes
// during the start waits in the socket until the loop runs (quit() does nothing before exec()).
void installTerminationHandler() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Called as the loop is about to run.
void watchTermination(QApplication &app) {
    if (g_signalFds[1] < 0) return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier]() {
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFds[1], &c, 1);
        QApplication::quit();
    });
}

// The start's steps come in turns of the loop of their own: what the window system or another
// program sent meanwhile is served between them, instead of after the whole start.
void letTheLoopTurn() { QCoreApplication::processEvents(); }

void showAndActivate(QWidget *window) {
    if (window->isMinimized()) window->showNormal();
    else window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

int main(int argc, char **argv) {
    mergeFreedBlocksAsTheyGo();
    mapLargeBlocksApart();
    // Everything the program writes (database, logs, pictures, attachments) is its user's alone.
    vel::makeNewFilesOwnerOnly();
    const std::vector<std::string> args = host::commandLineArgumentsUtf8(argc, argv);
    QStringList argList;
    for (const auto &a : args) argList << QString::fromStdString(a);

    // While TZ is unset the C library looks at the zone file again for every local-time
    // conversion (a stat of /etc/localtime each time: every "now" and every local date of a long
    // list pays it). Naming the system's zone file lets it keep what it read once; Qt takes this
    // value as the system zone. A change of the system's zone is then seen at the next start.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    // The engine of the embedded web view refuses to start its sandbox as root (it would not
    // start at all): only then it runs without. (The GL context it shares with the windows is
    // made with the first web view, not here: the start pays nothing for it.)
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The application library is mapped first, before the connection to the display: the window
    // system has nothing to wait for while it loads.
    host::AppLoader loader;
    if (!loader.load(host::AppLoader::defaultLibraryPath())) {
        std::fprintf(stderr, "velora_app: %s\n", qPrintable(loader.error()));
        return 1;
    }
    // So are the libraries the toolkit loads as it connects to the display (its X11 plug-in and
    // what that opens in turn).
    host::mapDisplayLibraries(args);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.1+18"));
    // The desktop entry the install rule writes (share/applications/velora.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("velora"));
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandler();
    letTheLoopTurn();

    // One program per user: a second launch hands its links to the first one and ends.
    const QStringList given = vel::deepLinksFromArguments(argList);
    const QStringList links = vel::SingleInstance::boundedLinks(given);
    if (links.size() < given.size())
        std::fprintf(stderr, "velora_app: a link longer than %d characters (or past the first %d) is ignored\n",
                     int(vel::SingleInstance::kMaxLinkLength), int(vel::SingleInstance::kMaxLinks));
    vel::SingleInstance instance(vel::SingleInstance::socketPath());
    switch (instance.claim(links)) {
    case vel::SingleInstance::Role::Primary: break;
    case vel::SingleInstance::Role::Secondary: return 0;
    case vel::SingleInstance::Role::Refused:
        // Another program runs on the same data and did not take the links: a second one must
        // not start beside it.
        std::fprintf(stderr,
                     "velora_app: the running program did not answer; this launch ends without "
                     "starting a second one\n");
        return 1;
    }

    // The icon's pictures are drawn on a thread of their own while the window and its channels are
    // made.
    auto iconImages = std::async(std::launch::async, host::appIconImages);

    auto window = std::make_unique<host::HostWindow>();
    if (!window->createMainWindow(QStringLiteral("Velora"), QPoint(10, 10), QSize(1280, 720))) return 1;
    window->setQuitWhenClosed(true);

    engine::LocalMessenger messenger;
    engine::PluginRegistrar registrar(&messenger);
    host::PluginContext plugins{window.get(), links.value(0), nullptr};
    host::registerAllPlugins(registrar, plugins);

    vel::SupportMailComposer mailer;
    host::HostChannels channels(&messenger, {vel::defaultCaptureDeviceId, &mailer});

    // Hide to tray: closing hides the window while the icon exists; its menu reopens or quits.
    host::QtTrayIcon trayIcon(QIcon(), vel::systemTrayMenuTexts()); // its icon comes with the window's
    QWidget *w = window.get();
    vel::TrayController tray(trayIcon,
                             {[w] { return w->isVisible(); }, [w] { w->hide(); }, [w] { showAndActivate(w); },
                              [] { QApplication::quit(); }});
    window->setCloseHandler([&tray] { return tray.handleClose() == vel::TrayController::CloseOutcome::Quit; });
    // The desktop session ends: a close now ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [&tray](QSessionManager &) { tray.setSessionEnding(true); });

    QObject::connect(&instance, &vel::SingleInstance::linksReceived, [&plugins, &tray](const QStringList &forwarded) {
        for (const QString &link : forwarded)
            if (plugins.deepLinks) plugins.deepLinks->deliver(link);
        tray.showWindow();
    });

    vel::SleepWatch sleep(QDBusConnection::systemBus());
    QObject::connect(&sleep, &vel::SleepWatch::resumed, [&channels] { channels.sendWake(); });

    letTheLoopTurn();

    // The window system's window is made now, in a turn of its own before the library's start:
    // the window's show later only maps it. Its backing store's memory is written in the turns
    // that follow, while the library starts.
    window->winId();
    window->prepareFirstFrame();
    letTheLoopTurn();

    // Every window of the program, dialogs included, carries its icon: the window gets it in a
    // turn of its own, before it is mapped, so the task bar and the window list show it from the
    // start. (Given to the window made without one, each picture is converted and sent once.)
    const QIcon icon = host::appIconFrom(iconImages.get());
    QApplication::setWindowIcon(icon);
    trayIcon.setIcon(icon);
    // A tray host that starts from now on gets the tray icon (with its picture).
    vel::TrayHostWatcher trayHost(QDBusConnection::sessionBus());
    QObject::connect(&trayHost, &vel::TrayHostWatcher::trayHostStarted, [&tray] { tray.onTrayHostStarted(); });
    letTheLoopTurn();

    if (!loader.start(window.get(), &messenger, args)) {
        std::fprintf(stderr, "velora_app: %s\n", qPrintable(loader.error()));
        return 1;
    }
    // The window appears with the application's first view drawn in it, and the tray icon with it.
    window->showWithFirstContent([&tray] { tray.onFirstShown(); });

    watchTermination(app);
    const int rc = app.exec();
    trayIcon.remove();
    window.reset(); // the application's views go before the library's state
    // What the views let go of with deleteLater() (network managers, replies) would wait for a
    // loop that no longer turns: it goes now, while the library is still loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
