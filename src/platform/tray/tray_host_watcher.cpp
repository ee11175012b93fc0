/*
 * Passes each new registration of the watcher's bus name on as trayHostStarted(); a host that
 * already holds the name at construction causes no signal.
 */
#include "platform/tray/tray_host_watcher.h"

#include <QDBusServiceWatcher>

namespace vel {

TrayHostWatcher::TrayHostWatcher(const QDBusConnection &bus, QObject *parent) : QObject(parent) {
    if (!bus.isConnected()) return; // no session bus: nothing can restart
    _watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::trayHostStarted);
}

} // namespace vel
