#include "platform/sleep_watch/sleep_watch.h"

namespace vel {

SleepWatch::SleepWatch(const QDBusConnection &bus, QObject *parent) : QObject(parent), _bus(bus) {
    if (!_bus.isConnected()) return;
    // PrepareForSleep(true) comes before the system sleeps, PrepareForSleep(false) after it resumed.
    _watching = _bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                             QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void SleepWatch::onPrepareForSleep(bool start) {
    if (!start) Q_EMIT resumed();
}

} // namespace vel
