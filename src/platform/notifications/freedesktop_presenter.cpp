/*
 * Shows notifications through the desktop's server over D-Bus and turns the server's signals back
 * into responses. Two maps tie the ids together: _serverIds leads from the application's id to the
 * server's, for replacing and closing, and _shown leads back from the server's id to the id and
 * payload. show() fills both once the server has answered; close() and the closed signal clear
 * them. Signals arrive only after initialize() has connected them.
 */
#include "platform/notifications/freedesktop_presenter.h"

#include "core/utils/logger/vel_observer.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace vel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Sends a call without blocking the main loop and waits for its answer.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection connection, QDBusMessage message) {
    // After 10000 ms without an answer the call ends with an error message as its reply, so the
    // wait is bounded.
    QDBusPendingCallWatcher watcher(connection.asyncCall(message, 10000));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

} // namespace

FreedesktopPresenter::FreedesktopPresenter(QDBusConnection connection, QString applicationName)
    : _connection(std::move(connection)), _applicationName(std::move(applicationName)) {
    if (!_connection.isConnected()) return;
    auto *watcher = new QDBusServiceWatcher(kService, _connection, QDBusServiceWatcher::WatchForRegistration, this);
    // The callback is looked up when the signal comes, so it may be set after construction.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (onServerAppeared) onServerAppeared();
    });
}

FreedesktopPresenter::~FreedesktopPresenter() = default;

QCoro::Task<bool> FreedesktopPresenter::initialize() {
    if (!_connection.isConnected()) co_return false;
    // Once both signals are connected, a repeated initialize() only asks the server again.
    if (!_connected) {
        // Signals only from the owner of the server's name.
        _connected = _connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                         SLOT(onActionInvoked(uint, QString))) &&
                _connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(uint, uint)));
    }
    // The capabilities go unread: any proper reply shows that a server answers.
    auto call =
            callAsync(_connection,
                      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await std::move(call);
    co_return _connected &&reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<> FreedesktopPresenter::show(LocalNotification notification) {
    // A flat list of key and label in turn. One button "join" labelled "Join" gives "default", "",
    // "join", "Join".
    QStringList actions{QStringLiteral("default"), QString()};
    for (const auto &a : notification.actions) actions << a.key << a.label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velora"));
    // An id with nothing shown gives 0 from _serverIds, which asks for a new notification; the -1
    // at the end leaves the expiry time to the server.
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The icon by its name in the icon theme, as the desktop entry names it.
    message << _applicationName << _serverIds.value(notification.id) << QStringLiteral("velora") << notification.title
            << notification.body << actions << hints << int(-1);
    auto call = callAsync(_connection, message);
    const QDBusMessage reply = co_await std::move(call);
    // The maps are still untouched here, so after a failure the notification shown earlier can
    // still be closed and answered.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw NotificationError(("the notification server refused: " + reply.errorMessage()).toStdString());
    const uint serverId = reply.arguments().constFirst().toUInt();
    // The server may answer with a new id. If id 5 was shown as 12 and now comes back as 15, entry
    // 12 leaves _shown and 5 leads to 15.
    if (const uint old = _serverIds.value(notification.id); old && old != serverId) _shown.remove(old);
    _serverIds.insert(notification.id, serverId);
    _shown.insert(serverId, Shown{notification.id, notification.payload});
}

QCoro::Task<> FreedesktopPresenter::close(int id) {
    // Both entries go before the call, so the closed signal that follows finds nothing to do.
    const uint serverId = _serverIds.take(id);
    if (!serverId) co_return;
    _shown.remove(serverId);
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    message << serverId;
    auto call = callAsync(_connection, message);
    co_await std::move(call);
}

void FreedesktopPresenter::onActionInvoked(uint serverId, const QString &actionKey) {
    const auto it = _shown.constFind(serverId);
    if (it == _shown.constEnd()) return; // another application's notification
    // The response holds its own copies, since the callback may close the notification and so
    // remove the entry behind `it`.
    const NotificationResponse response{it->id, actionKey == QLatin1String("default") ? QString() : actionKey,
                                        it->payload};
    if (onResponse) onResponse(response);
}

void FreedesktopPresenter::onNotificationClosed(uint serverId, uint) {
    const auto it = _shown.constFind(serverId);
    if (it == _shown.constEnd()) return;
    // The application id may lead to a newer server id by now; that link must survive the closing
    // of an older one.
    if (_serverIds.value(it->id) == serverId) _serverIds.remove(it->id);
    _shown.erase(it);
}

} // namespace vel
