#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace vel {

// Tells when a tray host starts on the session bus (the status-notifier watcher registers its
// name), for example after the panel was restarted, so the icon can be shown anew.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kWatcherService = "org.kde.StatusNotifierWatcher";

    explicit TrayHostWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

Q_SIGNALS:
    void trayHostStarted();

private:
    QDBusServiceWatcher *_watcher = nullptr;
};

} // namespace vel
