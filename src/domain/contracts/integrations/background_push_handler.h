#pragma once

#include "data/services/local_notifications_service/local_notifications_service.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace vel {

class PreferencesStore;

// Push messages that arrive while the program is not in the foreground: a reminder prepared by
// the server ("obj") becomes a local notification and is acknowledged; a change signal
// ("action" GetChanges) runs one background sync. No failure leaves the handler: everything is
// logged to the notification log. Nothing on the desktop delivers such messages yet.
class BackgroundPushHandler {
public:
    struct Hooks {
        // Sends {"uid": uidJson} to the server; by default a plain POST to the sync server's
        // "/pushing/completepush.ashx".
        std::function<QCoro::Task<>(QString uidJson)> acknowledge;
    };

    BackgroundPushHandler(std::shared_ptr<LocalNotificationsService> notifications,
                          std::shared_ptr<PreferencesStore> prefs, Hooks hooks = {});

    QCoro::Task<> firebaseMessagingBackgroundHandler(QMap<QString, QString> data,
                                                     std::function<QCoro::Task<>()> changeSignalAction);
    QCoro::Task<> dispatchBackgroundPush(QMap<QString, QString> data,
                                         std::function<QCoro::Task<>()> changeSignalAction);
    QCoro::Task<> handleObjectPush(QString objectText);

private:
    QCoro::Task<> createSimpleNotification(int id, QString title, QString body, QDateTime time, QString uid,
                                           qint64 operation, QString uidJson);

    std::shared_ptr<LocalNotificationsService> _notifications;
    std::shared_ptr<PreferencesStore> _prefs;
    Hooks _hooks;
};

// The acknowledgement over HTTP to the configured sync server.
QCoro::Task<> acknowledgePushOverHttp(QString uidJson);

} // namespace vel
