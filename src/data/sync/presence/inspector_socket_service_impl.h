#pragma once

// The presence socket. After the socket opens it sends the authentication frame and then the
// current location; location frames that other users' clients cause arrive as "userOnline",
// "boardOnline" and "cardOnline" and update the snapshot. The sync session id never leaves for
// this host: the frame carries the account's user token, and without one nothing connects.

#include "data/sync/presence/inspector_socket_service.h"
#include "state/broadcast_stream.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

class QWebSocket;

namespace vel {

class UserStorage;

struct InspectorSocketDeps {
    UserStorage *userStorage = nullptr;
    // The presence endpoint (wss, root path); an empty address never connects.
    QUrl endpoint;
    // The organisation director's e-mail of the last VerifyUser answer, or none.
    std::function<std::optional<QString>()> organizationEmail;
    // How long opening the socket may take.
    qint64 openTimeoutMs = 30000;
};

class InspectorSocketServiceImpl final : public InspectorSocketService {
public:
    explicit InspectorSocketServiceImpl(InspectorSocketDeps deps);
    ~InspectorSocketServiceImpl() override;

    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    void showBoard(const QString &boardUid) override;
    void showCard(const QString &boardUid, const QString &cardUid) override;
    void clearLocation() override { showBoard(QString()); }

    InspectorPresenceSnapshot presence() const override { return _snapshot; }
    state::Subscription listenPresence(std::function<void(const InspectorPresenceSnapshot &)> listener) override;

    bool isConnected() const;

private:
    using Json = nlohmann::ordered_json;

    QCoro::Task<> connectOnce(int generation);
    std::optional<Json> authFrame() const;
    void sendLocation();
    void onFrame(QWebSocket *socket, const QString &text);
    void clearConnection(QWebSocket *socket, int closeCode);
    void setPresence(const InspectorUserPresence &presence);
    void removeUser(const QString &uid);
    void publish(InspectorPresenceSnapshot next);
    InspectorUserPresence presenceOf(const QString &uid) const;

    InspectorSocketDeps _deps;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
    QObject _context;
    QPointer<QWebSocket> _socket;
    std::shared_ptr<struct InspectorConnectGate> _connecting;
    state::BroadcastStream<InspectorPresenceSnapshot> _stream;
    InspectorPresenceSnapshot _snapshot;
    int _generation = 0;
    std::optional<Json> _location;
    std::optional<QString> _lastSent;
};

} // namespace vel
