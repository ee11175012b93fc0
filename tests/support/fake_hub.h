#pragma once

// A loopback hub on one port: it answers the negotiation over plain HTTP and hands WebSocket
// upgrades to a QWebSocketServer, then speaks the JSON hub protocol (handshake, invocations both
// ways, pings every 15 s as a real server does, close). Tests script its faults (negotiation
// refused, handshake refused or never answered), push invocations to chosen clients and read what
// the clients sent. Requests for other paths can be handed to another handler, so that one port
// serves the hub beside other endpoints. It runs on the main loop.

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel::test {

class FakeHub {
public:
    using Json = nlohmann::ordered_json;

    // Port 0 picks a free one.
    explicit FakeHub(QString path = QStringLiteral("/synchub"), quint16 port = 0);
    ~FakeHub();

    // "http://127.0.0.1:<port>".
    QUrl origin() const;
    QString path() const;

    // ---- faults ----
    // The next `times` negotiations answer this HTTP status with an empty body.
    void failNegotiate(int times = 1, int status = 500);
    // The next `times` handshakes are answered {"error": text} and the socket is closed.
    void refuseHandshake(int times = 1, const QString &error = QStringLiteral("refused"));
    // While set, handshakes get no answer at all.
    void holdHandshakes(bool hold);

    // ---- what arrived ----
    int negotiateCount() const;
    // The negotiation addresses and the WebSocket addresses, as requested.
    QList<QUrl> negotiateUrls() const;
    QList<QUrl> socketUrls() const;
    // Clients whose handshake succeeded and whose socket is still open.
    int connectedCount() const;
    // Every record the clients sent after their handshakes, oldest first.
    std::vector<Json> received() const;
    void clearReceived();

    // The pause between the pings sent to every connected client (real time; 0 sends none).
    void setPingInterval(int ms);
    // Requests that are neither this hub's negotiation nor its WebSocket go to this handler, with
    // the whole request still unread on the socket (upgrades to other paths included). Without
    // one they are answered 404.
    void setOtherRequests(std::function<void(QTcpSocket *socket, bool upgrade)> handler);

    // ---- server to client ----
    // An invocation of a client method; to the clients opened with this "session_id" query value,
    // or to every connected client. Returns how many got it.
    int invoke(const QString &target, const Json &arguments, const std::optional<QString> &sessionId = std::nullopt);
    // The text as one frame, to every connected client.
    void sendRaw(const QString &text);
    // A close message (with an error when given), then the socket closed, for every client.
    void closeAll(const std::optional<QString> &error = std::nullopt);
    // Every client's TCP connection cut without a close.
    void dropAll();
    // Answers to client invocations: the result for a target, or a thrown std::exception's text as
    // the completion's error. Without one, invocations are completed with a null result.
    void setInvocationAnswer(std::function<Json(const QString &target, const Json &arguments)> answer);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace vel::test
