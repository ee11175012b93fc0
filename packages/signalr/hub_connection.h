#pragma once

// A client of a hub over WebSockets: negotiation over HTTP, the JSON protocol's handshake,
// invocations both ways, pings and close. It never reconnects by itself: a connection that ends
// after a successful start is reported once to the closed-callbacks, and the owner decides what
// comes next. Time-outs and the keep-alive run on the process timer source, so tests move them
// with fake timers. Everything runs on the thread that created the connection. Message contents
// are never logged.

#include "signalr/hub_protocol.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace signalr {

// A start, an invocation or a negotiation that failed; the text says why.
class HubError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HubConnectionOptions {
    QUrl url; // the hub's http(s) address with its query
    bool skipNegotiation = false;
    qint64 httpTimeoutMs = 100000;      // the negotiation request
    qint64 handshakeTimeoutMs = 15000;  // from the socket's open to the server's handshake answer
    qint64 keepAliveIntervalMs = 15000; // a ping when nothing was sent for this long
    qint64 serverTimeoutMs = 30000;     // the connection is closed when nothing arrives for this long
};

enum class HubState { Disconnected, Connecting, Connected, Disconnecting };

class HubConnection {
public:
    using Handler = std::function<void(const Json &arguments)>;
    // Called when a started connection ends: the reason, or none after stop().
    using ClosedHandler = std::function<void(const std::optional<QString> &error)>;

    // The access manager serves the negotiation; none makes one of the connection's own.
    explicit HubConnection(HubConnectionOptions options, QNetworkAccessManager *network = nullptr);
    ~HubConnection();
    HubConnection(const HubConnection &) = delete;
    HubConnection &operator=(const HubConnection &) = delete;

    HubState state() const;
    const HubConnectionOptions &options() const;
    // The negotiated connection id (empty without negotiation).
    QString connectionId() const;

    // Negotiates, opens the socket and completes the handshake; throws HubError on any failure,
    // also when stop() comes first. Only from Disconnected.
    QCoro::Task<> start();
    // Closes the connection (a close message, then the socket); completes when it is closed.
    QCoro::Task<> stop();

    // The handler of a client method (method names match without regard to case); one per name.
    void on(const QString &method, Handler handler);
    void off(const QString &method);
    void onClosed(ClosedHandler handler);

    // Calls a hub method and waits for its completion; its result, or HubError.
    QCoro::Task<Json> invoke(const QString &method, Json arguments = Json::array());
    // Calls a hub method without waiting for anything; false when not connected.
    bool send(const QString &method, Json arguments = Json::array());

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

} // namespace signalr
