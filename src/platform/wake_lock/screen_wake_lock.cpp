#include "platform/wake_lock/screen_wake_lock.h"

#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace vel {

namespace {
QDBusMessage screenSaverCall(const QString &method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}
} // namespace

void DbusScreenWakeLock::acquire(const QString &reason) {
    if (_held) return;
    _held = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without the service the screen may go dark meanwhile; the lock still counts as taken.
    if (!bus.isConnected()) {
        logger().warning(QStringLiteral("Screen wake lock: no session bus, the screen may turn off"));
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    // A short wait: the service answers at once or is not there.
    const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, 500);
    if (reply.isValid()) _cookie = reply.value();
    else
        logger().warning(
                QStringLiteral("Screen wake lock: the screen saver service is absent, the screen may turn off"));
}

void DbusScreenWakeLock::release() {
    if (!_held) return;
    _held = false;
    if (_cookie == 0) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << _cookie;
    _cookie = 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) bus.send(call);
}

} // namespace vel
