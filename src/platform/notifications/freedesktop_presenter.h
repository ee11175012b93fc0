#pragma once

#include "platform/notifications/notification_presenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace vel {

// The desktop's notification server (org.freedesktop.Notifications on the session bus): Notify
// with the id of the notification shown earlier under the same application id (so it is replaced,
// not stacked), CloseNotification, and the ActionInvoked and NotificationClosed signals, taken only
// from the owner of the server's name. A tap on the notification arrives as the "default" action
// and is handed on as a plain tap. A server that takes the name later is reported through
// onServerAppeared.
class FreedesktopPresenter final : public QObject, public NotificationPresenter {
    Q_OBJECT
public:
    explicit FreedesktopPresenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                  QString applicationName = QStringLiteral("Velora"));
    ~FreedesktopPresenter() override;

    QCoro::Task<bool> initialize() override;
    QCoro::Task<> show(LocalNotification notification) override;
    QCoro::Task<> close(int id) override;

    // The server's id of what is shown under an application id (0 when nothing is).
    uint serverIdOf(int id) const { return _serverIds.value(id); }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown {
        int id = 0;
        QString payload;
    };
    QDBusConnection _connection;
    QString _applicationName;
    bool _connected = false;
    QHash<int, uint> _serverIds;
    QHash<uint, Shown> _shown;
};

} // namespace vel
