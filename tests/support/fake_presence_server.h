#pragma once

// A loopback presence server: a QWebSocketServer on the test's main loop that records the text
// frames each client sends and the close code it ends with, and sends frames, closes or cuts
// connections on the test's word.

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <optional>
#include <vector>

namespace vel::test {

class FakePresenceServer {
public:
    struct Client {
        QPointer<QWebSocket> socket;
        QStringList frames;
        std::optional<int> closeCode; // once the client has gone
        bool open() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
    };

    FakePresenceServer() : _server(QStringLiteral("fake presence"), QWebSocketServer::NonSecureMode) {
        QObject::connect(&_server, &QWebSocketServer::newConnection, &_context, [this] {
            while (QWebSocket *s = _server.nextPendingConnection()) {
                auto client = std::make_shared<Client>();
                client->socket = s;
                _clients.push_back(client);
                std::weak_ptr<Client> weak = client;
                QObject::connect(s, &QWebSocket::textMessageReceived, &_context, [weak](const QString &t) {
                    if (auto c = weak.lock()) c->frames << t;
                });
                QObject::connect(s, &QWebSocket::disconnected, &_context, [weak, s] {
                    if (auto c = weak.lock()) c->closeCode = int(s->closeCode());
                    s->deleteLater();
                });
            }
        });
        if (!_server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("FakePresenceServer: cannot listen");
    }
    ~FakePresenceServer() {
        for (const auto &c : _clients)
            if (c->socket) c->socket->abort();
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(_server.serverPort())); }
    const std::vector<std::shared_ptr<Client>> &clients() const { return _clients; }
    int openCount() const {
        int n = 0;
        for (const auto &c : _clients) n += c->open() ? 1 : 0;
        return n;
    }
    // Sends a frame to every open client.
    void send(const QString &text) {
        for (const auto &c : _clients)
            if (c->open()) c->socket->sendTextMessage(text);
    }
    void closeAll() {
        for (const auto &c : _clients)
            if (c->open()) c->socket->close();
    }
    void dropAll() {
        for (const auto &c : _clients)
            if (c->socket) c->socket->abort();
    }

private:
    QWebSocketServer _server;
    QObject _context;
    std::vector<std::shared_ptr<Client>> _clients;
};

} // namespace vel::test
