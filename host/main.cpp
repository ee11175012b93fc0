// velora_app: opens the main window, loads the application library and runs the event loop.
//
// On this platform there is no console to attach to (the process inherits its parent's standard
// streams already) and no COM apartment to set up; both steps of the start-up are therefore empty.
#include "app_loader.h"
#include "command_line.h"
#include "host_window.h"

#include "engine/binary_messenger.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFds[2] = {-1, -1};

void onTerminate(int) {
    const char one = 1;
    [[maybe_unused]] auto n = ::write(g_signalFds[0], &one, 1);
}

// SIGTERM and SIGINT end the event loop cleanly, through the loop itself.
void installTerminationHandler(QApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier]() {
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFds[1], &c, 1);
        QApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args = host::commandLineArgumentsUtf8(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.1+18"));
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandler(app);

    auto window = std::make_unique<host::HostWindow>();
    if (!window->createMainWindow(QStringLiteral("Velora"), QPoint(10, 10), QSize(1280, 720))) return 1;
    window->setQuitWhenClosed(true);

    engine::LocalMessenger messenger;
    host::AppLoader loader;
    if (!loader.load(host::AppLoader::defaultLibraryPath()) || !loader.start(window.get(), &messenger, args)) {
        std::fprintf(stderr, "velora_app: %s\n", qPrintable(loader.error()));
        return 1;
    }
    window->show();

    const int rc = app.exec();
    window.reset(); // the application's views go before the library's state
    return rc;
}
