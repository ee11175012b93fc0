/*
 * Asks the desktop's screen saver service over D-Bus to stay off and tells it when the lock ends.
 * acquire() sends the request and returns; the answer arrives later through the event loop with a
 * cookie, which release() sends back. As either can happen first, the answer is checked against
 * the present state before its cookie is kept.
 */
#include "platform/wake_lock/screen_wake_lock.h"

#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vel {

namespace {
QDBusMessage screenSaverCall(const QString &method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}
void uninhibit(QDBusConnection bus, quint32 cookie) {
    // Zero means that no cookie was received, so there is nothing to give back.
    if (cookie == 0 || !bus.isConnected()) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    // The cookie must stay a quint32, because D-Bus matches the argument type against the method's
    // signature.
    call << cookie;
    bus.send(call);
}
} // namespace

DbusScreenWakeLock::DbusScreenWakeLock() : _bus(QDBusConnection::sessionBus()) {}
DbusScreenWakeLock::DbusScreenWakeLock(const QDBusConnection &bus) : _bus(bus) {}

DbusScreenWakeLock::~DbusScreenWakeLock() {
    release();
    *_alive = false;
}

void DbusScreenWakeLock::acquire(const QString &reason) {
    if (_held) return;
    _held = true;
    const int taking = ++_taking;
    if (!_bus.isConnected()) {
        logger().warning(QStringLiteral("Screen wake lock: no session bus, the screen may turn off"));
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    // The window never waits for the service: its cookie is kept when it comes.
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive = _alive, bus = _bus, taking](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const QDBusPendingReply<quint32> reply = *w;
                         if (reply.isError()) {
                             logger().warning(QStringLiteral("Screen wake lock: the screen saver service is absent, "
                                                             "the screen may turn off: ") +
                                              reply.error().message());
                             return;
                         }
                         // Released (or gone) before the answer: the lock is let go at once.
                         if (!*alive || !_held || taking != _taking) {
                             uninhibit(bus, reply.value());
                             return;
                         }
                         _cookie = reply.value();
                     });
}

void DbusScreenWakeLock::release() {
    if (!_held) return;
    _held = false;
    // With the answer still pending the cookie is 0 and nothing is sent; the answer's handler then
    // sees the lock released and returns the cookie.
    uninhibit(_bus, _cookie);
    _cookie = 0;
}

} // namespace vel
