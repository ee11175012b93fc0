#pragma once

#include <QDBusConnection>
#include <QObject>

namespace vel {

// Listens to the login manager's PrepareForSleep signal on the system bus and reports every
// resume from sleep or hibernation once. The bus is injected, so tests use a private one.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.login1";
    static constexpr const char *kPath = "/org/freedesktop/login1";
    static constexpr const char *kInterface = "org.freedesktop.login1.Manager";

    explicit SleepWatch(const QDBusConnection &bus, QObject *parent = nullptr);
    // False when the bus is not reachable (the watch then never reports).
    bool isWatching() const { return _watching; }

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    QDBusConnection _bus;
    bool _watching = false;
};

} // namespace vel
