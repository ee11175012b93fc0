#include "app/main.h"

#include "core/utils/logger/logger.h"

#include <QWidget>

namespace app {

QCoro::Task<> main(QStringList args, HostHandles host) {
    Q_UNUSED(args);
    vel::logger().info(QStringLiteral("Velora started"));
    if (host.window) host.window->setWindowTitle(QStringLiteral("Velora"));
    co_return;
}

int start(const QStringList &args, HostHandles host) {
    // The task keeps itself alive until it completes; errors are logged inside.
    [](QStringList a, HostHandles h) -> QCoro::Task<> {
        try {
            co_await main(std::move(a), h);
        } catch (const std::exception &e) {
            vel::logger().critical(QStringLiteral("Start-up failed"), QString::fromUtf8(e.what()));
        }
    }(args, host);
    return 0;
}

} // namespace app
