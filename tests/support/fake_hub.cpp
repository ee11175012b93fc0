/*
 * Answers a hub client on one loopback port by peeking at each request head and then picking who
 * serves the socket: the negotiation code, the WebSocket server, the handler for other requests,
 * or a plain 404. A negotiation hands out a token, the WebSocket must bring it back as its "id"
 * query value, and the first record on that socket must be a handshake before invocations are
 * recorded and answered. The public methods set or read the state in Impl that these steps
 * consult. That state has no lock, so call them on the thread whose event loop runs the hub.
 */
#include "support/fake_hub.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>
#include <set>

namespace vel::test {

namespace {
// Ends each record. A text message may hold several records or a part of one, so records are found
// by this byte and not by message bounds. JSON text escapes control characters, so the byte cannot
// turn up inside a dumped record.
constexpr char kSeparator = '\x1e';

std::string framed(const FakeHub::Json &j) { return j.dump() + kSeparator; }
} // namespace

// Members are destroyed in reverse order, so context goes before the two servers. Its end cuts the
// connections whose lambdas use this struct, and no late socket signal can reach it.
struct FakeHub::Impl {
    QString path;
    QTcpServer tcp;
    QWebSocketServer ws{QStringLiteral("fake hub"), QWebSocketServer::NonSecureMode};
    QObject context;

    // The counts of faults still to come go down by one with each fault served; at zero the normal
    // answer returns.
    int negotiateFailures = 0;
    int negotiateStatus = 500;
    int handshakeRefusals = 0;
    QString handshakeError;
    bool holdHandshakes = false;

    QList<QUrl> negotiateUrls;
    QList<QUrl> socketUrls;
    // Tokens are not removed after use, so a second socket may present the same one.
    std::set<QString> tokens; // handed out by negotiations
    std::vector<Json> received;
    std::function<Json(const QString &, const Json &)> answer;
    std::function<void(QTcpSocket *, bool)> otherRequests;
    QTimer pings;

    // The QPointer turns null once the socket is deleted, so test it before each use. The string
    // pending holds the start of a record whose separator has not arrived yet.
    struct Client {
        QPointer<QWebSocket> socket;
        QString sessionId;
        bool handshaken = false;
        std::string pending;
    };
    // Entries stay here after their sockets close; connected() filters them out.
    std::vector<std::shared_ptr<Client>> clients;

    void onTcpConnection();
    void onHttpData(QTcpSocket *socket);
    void answerNegotiate(QTcpSocket *socket, const QUrl &url);
    void onWebSocket(QWebSocket *socket);
    void onClientText(const std::shared_ptr<Client> &client, const QString &text);
    // Returns a new vector, so a caller can send or close while looping without touching the list
    // it walks.
    std::vector<std::shared_ptr<Client>> connected() const {
        std::vector<std::shared_ptr<Client>> out;
        for (const auto &c : clients)
            if (c->socket && c->handshaken && c->socket->state() == QAbstractSocket::ConnectedState) out.push_back(c);
        return out;
    }
};

void FakeHub::Impl::onTcpConnection() {
    while (QTcpSocket *socket = tcp.nextPendingConnection()) {
        // With context as receiver, onHttpData can later disconnect just this link and leave the
        // others on the socket alone.
        QObject::connect(socket, &QTcpSocket::readyRead, &context, [this, socket] { onHttpData(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Runs again on each arrival of data until the blank line that ends the head is there. The bytes
// are consumed only once it is clear that this class answers the request itself.
void FakeHub::Impl::onHttpData(QTcpSocket *socket) {
    // Only peek until the request head is complete, so an upgrade reaches the WebSocket server whole.
    const QByteArray head = socket->peek(64 * 1024);
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = head.left(end).split('\n');
    // "POST /synchub/negotiate HTTP/1.1" splits into three parts, with the target at index 1. A
    // missing part reads as empty instead of failing.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    bool upgrade = false;
    for (const QByteArray &line : lines)
        if (line.trimmed().toLower().startsWith("upgrade:") && line.toLower().contains("websocket")) upgrade = true;
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine.value(1)));
    const bool ours = url.path() == path || url.path() == path + QStringLiteral("/negotiate");
    if (!ours && otherRequests) {
        // Must come before the handover: otherwise later data meant for the new owner would be
        // parsed here as another request head.
        QObject::disconnect(socket, &QTcpSocket::readyRead, &context, nullptr);
        otherRequests(socket, upgrade);
        return;
    }
    if (upgrade) {
        QObject::disconnect(socket, &QTcpSocket::readyRead, &context, nullptr);
        socketUrls.push_back(url);
        ws.handleConnection(socket);
        return;
    }
    // Takes the head and its four-byte blank line off the socket: with the line break found at
    // index 120, that is 124 bytes. A request body is not read.
    socket->read(end + 4);
    if (requestLine.value(0) == "POST" && url.path() == path + QStringLiteral("/negotiate")) {
        answerNegotiate(socket, url);
        return;
    }
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

// The address is recorded before the failure check, so failed negotiations are counted too. After
// failNegotiate(2, 503) two requests get "503 Failed" with an empty body, and the third gets a
// token.
void FakeHub::Impl::answerNegotiate(QTcpSocket *socket, const QUrl &url) {
    negotiateUrls.push_back(url);
    QByteArray status = "200 OK";
    QByteArray body;
    if (negotiateFailures > 0) {
        --negotiateFailures;
        status = QByteArray::number(negotiateStatus) + " Failed";
    } else {
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tokens.insert(token);
        const Json answer{{"negotiateVersion", 1},
                          {"connectionId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                          {"connectionToken", token.toStdString()},
                          {"availableTransports",
                           Json::array({Json{{"transport", "WebSockets"}, {"transferFormats", {"Text", "Binary"}}}})}};
        body = QByteArray::fromStdString(answer.dump());
    }
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Closes after the pending bytes are written, so the answer still goes out whole.
    socket->disconnectFromHost();
}

void FakeHub::Impl::onWebSocket(QWebSocket *socket) {
    auto client = std::make_shared<Client>();
    client->socket = socket;
    const QUrlQuery query(socket->requestUrl());
    client->sessionId = query.queryItemValue(QStringLiteral("session_id"));
    // A socket with an unknown token is closed before it joins clients, so it gets no pings or
    // invocations. Its address is already in socketUrls by then.
    if (!tokens.count(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded))) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown connection token"));
        socket->deleteLater();
        return;
    }
    clients.push_back(client);
    // The lambda holds a weak pointer, so the signal connection does not keep the client entry
    // alive.
    std::weak_ptr<Client> weak = client;
    QObject::connect(socket, &QWebSocket::textMessageReceived, &context, [this, weak](const QString &text) {
        if (auto c = weak.lock()) onClientText(c, text);
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
}

// Text is gathered until a separator shows. If "A", the separator and "B" arrive together, A is
// handled now and B waits in pending for its own separator.
void FakeHub::Impl::onClientText(const std::shared_ptr<Client> &client, const QString &text) {
    client->pending += text.toStdString();
    std::size_t pos;
    while ((pos = client->pending.find(kSeparator)) != std::string::npos) {
        const std::string record = client->pending.substr(0, pos);
        client->pending.erase(0, pos + 1);
        // With exceptions off, malformed text gives a discarded value, which is_object() rejects
        // below.
        const Json j = Json::parse(record, nullptr, false);
        if (!client->socket) return;
        if (!client->handshaken) {
            // A held handshake is consumed without an answer. Ending the hold does not answer it
            // later; the client has to send another.
            if (holdHandshakes) continue;
            if (!j.is_object() || j.value("protocol", std::string()) != "json") {
                client->socket->sendTextMessage(QString::fromStdString(framed({{"error", "unknown protocol"}})));
                client->socket->close();
                return;
            }
            // Checked after the protocol, so a handshake with an unknown protocol does not use up
            // a scripted refusal.
            if (handshakeRefusals > 0) {
                --handshakeRefusals;
                client->socket->sendTextMessage(
                        QString::fromStdString(framed({{"error", handshakeError.toStdString()}})));
                client->socket->close();
                return;
            }
            client->handshaken = true;
            // An empty object means success. The loop then goes on, because further records may
            // have come in the same message.
            client->socket->sendTextMessage(QString::fromStdString(framed(Json::object())));
            continue;
        }
        // Recorded before it is answered, whatever its type, so the answer callback can already
        // find it in received().
        received.push_back(j);
        // An invocation without an invocationId expects no completion and gets none.
        if (j.is_object() && j.value("type", 0) == 1 && j.contains("invocationId")) {
            Json completion{{"type", 3}, {"invocationId", j["invocationId"]}};
            try {
                completion["result"] = answer ? answer(QString::fromStdString(j.value("target", std::string())),
                                                       j.value("arguments", Json::array()))
                                              : Json();
            } catch (const std::exception &e) {
                // A completion carries either a result or an error, not both.
                completion.erase("result");
                completion["error"] = e.what();
            }
            client->socket->sendTextMessage(QString::fromStdString(framed(completion)));
        }
    }
}

FakeHub::FakeHub(QString path, quint16 port) : _impl(std::make_unique<Impl>()) {
    _impl->path = std::move(path);
    QObject::connect(&_impl->pings, &QTimer::timeout, &_impl->context, [this] {
        const std::string ping = framed({{"type", 6}});
        for (const auto &c : _impl->connected()) c->socket->sendTextMessage(QString::fromStdString(ping));
    });
    _impl->pings.start(15000);
    QObject::connect(&_impl->tcp, &QTcpServer::newConnection, &_impl->context, [this] { _impl->onTcpConnection(); });
    QObject::connect(&_impl->ws, &QWebSocketServer::newConnection, &_impl->context, [this] {
        while (QWebSocket *s = _impl->ws.nextPendingConnection()) _impl->onWebSocket(s);
    });
    // Listening comes last, when the handlers are in place. A port that cannot be bound throws,
    // and no half-working hub is left.
    if (!_impl->tcp.listen(QHostAddress::LocalHost, port)) throw std::runtime_error("FakeHub: cannot listen");
}

// Aborts the sockets while Impl is still whole, those without a finished handshake included.
FakeHub::~FakeHub() {
    for (const auto &c : _impl->clients)
        if (c->socket) c->socket->abort();
}

// Asks the server for its port, so the address is right also when port 0 let the system choose.
QUrl FakeHub::origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_impl->tcp.serverPort())); }
QString FakeHub::path() const { return _impl->path; }

// Replaces what was left of an earlier call; the counts do not add up.
void FakeHub::failNegotiate(int times, int status) {
    _impl->negotiateFailures = times;
    _impl->negotiateStatus = status;
}
void FakeHub::refuseHandshake(int times, const QString &error) {
    _impl->handshakeRefusals = times;
    _impl->handshakeError = error;
}
void FakeHub::holdHandshakes(bool hold) { _impl->holdHandshakes = hold; }

int FakeHub::negotiateCount() const { return int(_impl->negotiateUrls.size()); }
QList<QUrl> FakeHub::negotiateUrls() const { return _impl->negotiateUrls; }
QList<QUrl> FakeHub::socketUrls() const { return _impl->socketUrls; }
int FakeHub::connectedCount() const { return int(_impl->connected().size()); }
std::vector<FakeHub::Json> FakeHub::received() const { return _impl->received; }
void FakeHub::clearReceived() { _impl->received.clear(); }

// Stopping first makes zero or a negative pause leave the pings off.
void FakeHub::setPingInterval(int ms) {
    _impl->pings.stop();
    if (ms > 0) _impl->pings.start(ms);
}

void FakeHub::setOtherRequests(std::function<void(QTcpSocket *, bool)> handler) {
    _impl->otherRequests = std::move(handler);
}

// The message has no invocationId, so no completion is asked for. The count says to how many
// sockets it was written, not how many clients handled it.
int FakeHub::invoke(const QString &target, const Json &arguments, const std::optional<QString> &sessionId) {
    const Json message{{"type", 1}, {"target", target.toStdString()}, {"arguments", arguments}};
    int count = 0;
    for (const auto &c : _impl->connected()) {
        // No value means every connected client, while an empty string picks those opened without
        // a session_id.
        if (sessionId && c->sessionId != *sessionId) continue;
        c->socket->sendTextMessage(QString::fromStdString(framed(message)));
        ++count;
    }
    return count;
}

// No separator is added: the caller supplies it, and can leave it out to send part of a record.
void FakeHub::sendRaw(const QString &text) {
    for (const auto &c : _impl->connected()) c->socket->sendTextMessage(text);
}

// The close message goes first, so the client can read the reason before the socket closes.
// Sockets without a finished handshake are not touched.
void FakeHub::closeAll(const std::optional<QString> &error) {
    Json message{{"type", 7}};
    if (error) message["error"] = error->toStdString();
    for (const auto &c : _impl->connected()) {
        c->socket->sendTextMessage(QString::fromStdString(framed(message)));
        c->socket->close();
    }
}

// Walks clients rather than connected(), so a client still waiting for its handshake is cut as
// well.
void FakeHub::dropAll() {
    for (const auto &c : _impl->clients)
        if (c->socket) c->socket->abort();
}

void FakeHub::setInvocationAnswer(std::function<Json(const QString &, const Json &)> answer) {
    _impl->answer = std::move(answer);
}

} // namespace vel::test
