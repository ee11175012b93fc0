/*
 * Puts the signal hub, the presence socket and the sync actions behind one port. The FakeHub holds
 * that port and hands over the connections that are not its own, which are then upgraded to
 * presence, answered on the spot or piped to the sync server. News goes the other way: the sync
 * server's callback queues each changed session to the main loop, where a zero timer gathers them
 * and pushes them through the hub. The pending set, the presence clients and the signal count are
 * used on the main loop and have no lock.
 */
#include "support/fake_server_front.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <set>

namespace vel::test {

namespace {

using Json = nlohmann::ordered_json;

// The request's head with "Connection: close", so that the client's next request on this port
// comes in on a new connection (and reaches the hub when it is the hub's).
QByteArray closingHead(QByteArray data) {
    // Only a head that has arrived whole is rewritten; without the blank line the bytes go on as
    // they came. The + 4 below skips that blank line, so a body that came along is kept unchanged.
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) return data;
    QList<QByteArray> lines = data.left(end).split('\n');
    QByteArray head;
    for (const QByteArray &line : lines)
        if (!line.trimmed().toLower().startsWith("connection:")) head += line.trimmed() + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head + data.mid(end + 4);
}

// Bytes both ways between a client and the sync server for one request, until either side closes.
void pipe(QTcpSocket *client, quint16 port) {
    auto *upstream = new QTcpSocket(client);
    // Bytes that arrive before the upstream connects stay in the client's buffer, because the
    // readyRead handler below leaves them there. This first write takes them all, so it is the one
    // that carries the head.
    QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
        upstream->write(closingHead(client->readAll()));
    });
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
        if (upstream->state() == QAbstractSocket::ConnectedState) upstream->write(client->readAll());
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    // A connection that fails to open has no disconnect to report, so the client is closed from
    // here as well; otherwise it would wait for an answer that cannot come.
    QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError) {
        client->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

} // namespace

struct FakeServerFront::Impl {
    FakeSyncServer *server = nullptr;
    std::unique_ptr<FakeHub> hub;
    QWebSocketServer presence{QStringLiteral("fake presence"), QWebSocketServer::NonSecureMode};
    // The receiver of the signal connections. Being declared after the hub and the presence
    // server, it is destroyed before them, and their late signals find no handler.
    QObject context;
    // Sessions with news since the last turn of the loop: one signal each.
    std::set<std::string> pending;
    QTimer flush;
    int signalsSent = 0;

    // A record stays in the list after its socket is deleted; the QPointer is null by then, so
    // every loop checks it.
    struct PresenceClient {
        QPointer<QWebSocket> socket;
        std::string uid, organization;
        bool authenticated = false;
    };
    std::vector<std::shared_ptr<PresenceClient>> presenceClients;

    void toOthers(const PresenceClient &from, const Json &frame) {
        const QString text = QString::fromStdString(frame.dump());
        for (const auto &c : presenceClients)
            if (c.get() != &from && c->authenticated && c->socket && c->organization == from.organization)
                c->socket->sendTextMessage(text);
    }
    void onPresenceText(const std::shared_ptr<PresenceClient> &client, const QString &text) {
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        if (!frame.is_object() || !client->socket) return;
        const std::string type = frame.value("type", std::string());
        // The first frame must be the auth frame: "data" is the login, "token" must belong to that
        // login, and "message" becomes the user's uid. Logins are compared through QString so that
        // letters outside ASCII match in either case.
        if (!client->authenticated) {
            const std::string login = frame.value("data", std::string());
            const auto owner = server->sessionLogin(frame.value("token", std::string()));
            if (type != "auth" || !owner ||
                QString::fromStdString(*owner).toLower() != QString::fromStdString(login).toLower()) {
                client->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not signed in"));
                return;
            }
            client->authenticated = true;
            client->uid = frame.value("message", std::string());
            client->organization = frame.value("organization", std::string());
            // Only the others hear of the newcomer; it gets no list of those already online.
            toOthers(*client, Json{{"type", "userOnline"}, {"uid_user", client->uid}, {"online", true}});
            return;
        }
        if (type != "boardOnline" && type != "cardOnline") return;
        Json out = frame;
        out["uid_user"] = client->uid; // a client speaks only for itself
        out["online"] = true;
        toOthers(*client, out);
    }
};

FakeServerFront::FakeServerFront(FakeSyncServer &server, quint16 port) : _impl(std::make_unique<Impl>()) {
    Impl *s = _impl.get();
    s->server = &server;
    s->hub = std::make_unique<FakeHub>(QStringLiteral("/synchub"), port);
    const quint16 syncPort = quint16(server.http().port());
    s->hub->setOtherRequests([s, syncPort](QTcpSocket *socket, bool upgrade) {
        if (upgrade) {
            s->presence.handleConnection(socket);
            return;
        }
        // The origin itself answers, as the real one does: the application's reachability probe.
        const QByteArray head = socket->peek(256);
        if (head.startsWith("GET / ") || head.startsWith("HEAD / ")) {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        pipe(socket, syncPort);
    });
    QObject::connect(&s->presence, &QWebSocketServer::newConnection, &s->context, [s] {
        while (QWebSocket *ws = s->presence.nextPendingConnection()) {
            auto client = std::make_shared<Impl::PresenceClient>();
            client->socket = ws;
            s->presenceClients.push_back(client);
            std::weak_ptr<Impl::PresenceClient> weak = client;
            QObject::connect(ws, &QWebSocket::textMessageReceived, &s->context, [s, weak](const QString &t) {
                if (auto c = weak.lock()) s->onPresenceText(c, t);
            });
            QObject::connect(ws, &QWebSocket::disconnected, &s->context, [s, weak, ws] {
                if (auto c = weak.lock(); c && c->authenticated) {
                    // Cleared before the others are told, so presenceClients() no longer counts
                    // this client although its socket lives until deleteLater takes effect.
                    c->authenticated = false;
                    s->toOthers(*c, Json{{"type", "userOnline"}, {"uid_user", c->uid}, {"online", false}});
                }
                ws->deleteLater();
            });
        }
    });
    s->flush.setSingleShot(true);
    s->flush.setInterval(0);
    QObject::connect(&s->flush, &QTimer::timeout, &s->context, [s] {
        // The set is emptied before anything is sent, so a change noted from then on waits for the
        // next timeout. The session id goes out in lower case: "AB12" becomes
        // "SendGetChanges_ab12". The count grows by what invoke returns, not by one a session.
        for (const auto &sid : std::exchange(s->pending, {})) {
            const QString session = QString::fromStdString(sid).toLower();
            const Json arguments = Json::array({"SendGetChanges_" + session.toStdString()});
            s->signalsSent += s->hub->invoke(QStringLiteral("ReceiveMessage"), arguments, session);
        }
    });
    // The sync server tells its thread's news to the main loop; several changes of one request
    // make one signal per session.
    QPointer<QObject> context = &s->context;
    server.onSessionChange([s, context](const std::string &sessionId) {
        // The id is captured by value because the lambda runs later, on the thread of the context
        // object.
        QMetaObject::invokeMethod(
                context.data(),
                [s, sessionId] {
                    s->pending.insert(sessionId);
                    s->flush.start();
                },
                Qt::QueuedConnection);
    });
}

FakeServerFront::~FakeServerFront() {
    // The callback holds a raw pointer to Impl, so it is taken off the server before anything is
    // torn down. Aborting the sockets can still run the disconnect handlers, which need Impl
    // alive.
    _impl->server->onSessionChange({});
    for (const auto &c : _impl->presenceClients)
        if (c->socket) c->socket->abort();
}

QString FakeServerFront::origin() const { return _impl->hub->origin().toString(); }
QString FakeServerFront::presenceUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1/").arg(_impl->hub->origin().port());
}
FakeHub &FakeServerFront::hub() { return *_impl->hub; }
int FakeServerFront::signalsSent() const { return _impl->signalsSent; }
int FakeServerFront::presenceClients() const {
    int n = 0;
    for (const auto &c : _impl->presenceClients) n += c->authenticated && c->socket ? 1 : 0;
    return n;
}

} // namespace vel::test
