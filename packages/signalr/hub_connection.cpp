#include "signalr/hub_connection.h"

#include "core/config/json_reader.h"
#include "core/config/transport_policy.h"
#include "core/utils/clock/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <coroutine>

namespace signalr {

namespace {

// A one-shot wake-up for a coroutine, finished by a signal, by a deadline on the process timer
// source, or by stop(). The awaiter holds a plain pointer (GCC 12 destroys awaiter temporaries
// twice), the coroutine keeps the shared state alive.
struct Waiter {
    bool done = false;
    std::optional<QString> error;
    Json value;
    std::coroutine_handle<> handle;
    std::shared_ptr<vel::TimerHandle> deadline;

    void finish(std::optional<QString> failure = std::nullopt, Json result = {}) {
        if (done) return;
        done = true;
        error = std::move(failure);
        value = std::move(result);
        if (deadline) deadline->cancel();
        if (auto h = std::exchange(handle, nullptr)) h.resume();
    }
};

struct WaiterAwaiter {
    Waiter *waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) const { waiter->handle = h; }
    void await_resume() const noexcept {}
};

std::shared_ptr<Waiter> makeWaiter(qint64 timeoutMs = -1, QString timeoutText = {}) {
    auto w = std::make_shared<Waiter>();
    if (timeoutMs >= 0) {
        std::weak_ptr<Waiter> weak = w;
        w->deadline = vel::TimerSource::instance().singleShot(timeoutMs, [weak, timeoutText] {
            if (auto s = weak.lock()) s->finish(timeoutText);
        });
    }
    return w;
}

std::optional<QString> textOf(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

struct HubConnection::Impl : std::enable_shared_from_this<Impl> {
    HubConnectionOptions options;
    QNetworkAccessManager *network = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    QObject context; // owns the signal connections of the socket and the replies

    HubState state = HubState::Disconnected;
    int generation = 0; // raised by stop(): an earlier start gives up at its next step
    QString connectionId;
    QPointer<QWebSocket> socket;
    RecordReader reader;
    bool handshakeDone = false;
    std::optional<QString> closeReason;
    bool closedByServer = false; // a close message arrived

    std::shared_ptr<Waiter> step;    // the negotiation, the socket's open or the handshake
    std::shared_ptr<Waiter> closing; // stop() waiting for the socket to close
    std::map<QString, Handler> handlers;
    std::vector<ClosedHandler> closedHandlers;
    std::map<std::string, std::shared_ptr<Waiter>> pending;
    int nextInvocationId = 0;
    std::shared_ptr<vel::TimerHandle> keepAlive;
    std::shared_ptr<vel::TimerHandle> serverTimeout;

    QCoro::Task<NegotiateAnswer> negotiate(QUrl url, std::optional<QString> accessToken);
    QCoro::Task<> openSocket(QUrl url, std::optional<QString> accessToken, int gen);
    void sendRecord(const Json &message);
    void onText(QWebSocket *from, const QString &text);
    void onMessage(const Json &message);
    void onSocketClosed(QWebSocket *from);
    void scheduleKeepAlive();
    void scheduleServerTimeout();
    void dropSocket();
    void finishClosed(std::optional<QString> error);
};

QCoro::Task<NegotiateAnswer> HubConnection::Impl::negotiate(QUrl url, std::optional<QString> accessToken) {
    auto self = shared_from_this();
    // Checked here rather than once at the start: a negotiation may redirect to another address.
    if (!vel::isTransportAllowed(url)) throw HubError(vel::refusedTransportMessage(url).toStdString());
    QNetworkRequest request(negotiateUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain;charset=UTF-8"));
    if (accessToken) request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    QPointer<QNetworkReply> reply = network->post(request, QByteArray());
    auto w = makeWaiter(options.httpTimeoutMs, QStringLiteral("The negotiation request timed out."));
    step = w;
    QObject::connect(reply, &QNetworkReply::finished, &context, [w] { w->finish(); });
    WaiterAwaiter awaiter{w.get()};
    co_await awaiter;
    if (w->error) {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
        throw HubError(w->error->toStdString());
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QString transportError = reply->errorString();
    reply->deleteLater();
    if (status == 0)
        throw HubError(QStringLiteral("The negotiation request failed: %1").arg(transportError).toStdString());
    if (status != 200)
        throw HubError(QStringLiteral("The negotiation failed with status %1").arg(status).toStdString());
    try {
        co_return parseNegotiateAnswer(body.toStdString());
    } catch (const std::invalid_argument &e) {
        throw HubError(e.what());
    }
}

QCoro::Task<> HubConnection::Impl::openSocket(QUrl url, std::optional<QString> accessToken, int gen) {
    auto self = shared_from_this();
    if (!vel::isTransportAllowed(url)) throw HubError(vel::refusedTransportMessage(url).toStdString());
    auto *ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    socket = ws;
    auto w = makeWaiter(options.handshakeTimeoutMs,
                        QStringLiteral("The server did not complete the handshake in time."));
    step = w;
    QObject::connect(ws, &QWebSocket::connected, &context, [this, w] {
        // The socket is open: the handshake goes out at once, the answer finishes the step.
        handshakeDone = false;
        sendRecord(handshakeRequest());
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, &context,
                     [this, ws](const QString &text) { onText(ws, text); });
    QObject::connect(ws, &QWebSocket::disconnected, &context, [this, ws] { onSocketClosed(ws); });
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context,
                     [this, ws](QAbstractSocket::SocketError) {
                         // A socket that never opened reports no disconnection: its error ends the start.
                         if (ws == socket && state == HubState::Connecting && step)
                             step->finish(
                                     QStringLiteral("The WebSocket could not be opened: %1").arg(ws->errorString()));
                     });
    QNetworkRequest request(url);
    if (accessToken) request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    ws->open(request);
    WaiterAwaiter awaiter{w.get()};
    co_await awaiter;
    if (gen != generation) throw HubError("The connection was stopped while it started.");
    if (w->error) throw HubError(w->error->toStdString());
}

void HubConnection::Impl::sendRecord(const Json &message) {
    if (!socket) return;
    socket->sendTextMessage(QString::fromStdString(frameRecord(message)));
    if (state == HubState::Connected) scheduleKeepAlive();
}

void HubConnection::Impl::onText(QWebSocket *from, const QString &text) {
    if (from != socket) return;
    auto self = shared_from_this();
    if (state == HubState::Connected) scheduleServerTimeout();
    const auto records = reader.feed(text.toStdString());
    for (const auto &record : records) {
        if (from != socket) return; // a handler stopped the connection
        const Json message = vel::readJsonOrDiscarded(record);
        if (!handshakeDone) {
            std::optional<QString> failure;
            if (!message.is_object()) failure = QStringLiteral("The handshake answer is not a JSON object.");
            else if (auto error = textOf(message, "error"))
                failure = QStringLiteral("The server refused the handshake: %1").arg(*error);
            handshakeDone = !failure;
            if (step) step->finish(failure);
            continue;
        }
        if (message.is_object()) onMessage(message);
    }
}

void HubConnection::Impl::onMessage(const Json &message) {
    const auto type = message.find("type");
    if (type == message.end() || !type->is_number_integer()) return;
    switch (MessageType(type->get<int>())) {
    case MessageType::Invocation: {
        const auto target = textOf(message, "target");
        // A server invocation that waits for a result is told that none comes: handlers give none.
        if (const auto id = textOf(message, "invocationId"))
            sendRecord(completionMessage(*id, QStringLiteral("Client didn't provide a result.")));
        if (!target) return;
        const auto it = handlers.find(target->toLower());
        if (it == handlers.end()) return;
        const Handler handler = it->second; // the handler may remove itself
        const auto args = message.find("arguments");
        handler(args != message.end() && args->is_array() ? *args : Json::array());
        return;
    }
    case MessageType::Completion: {
        const auto id = textOf(message, "invocationId");
        if (!id) return;
        const auto it = pending.find(id->toStdString());
        if (it == pending.end()) return;
        auto w = it->second;
        pending.erase(it);
        if (auto error = textOf(message, "error")) w->finish(*error);
        else w->finish(std::nullopt, message.value("result", Json()));
        return;
    }
    case MessageType::Close: {
        // A close without an error is a normal end of the connection.
        closedByServer = true;
        closeReason = textOf(message, "error");
        if (socket) socket->close();
        return;
    }
    default: return; // pings only feed the server time-out; streams are not used
    }
}

void HubConnection::Impl::onSocketClosed(QWebSocket *from) {
    if (from != socket) return;
    auto self = shared_from_this();
    if (state == HubState::Connecting) {
        if (step) step->finish(QStringLiteral("The connection closed during start: %1").arg(from->errorString()));
        return;
    }
    if (state == HubState::Disconnecting || (state == HubState::Connected && closedByServer && !closeReason))
        finishClosed(std::nullopt);
    else if (state == HubState::Connected)
        finishClosed(closeReason.value_or(QStringLiteral("The connection was lost.")));
}

void HubConnection::Impl::scheduleKeepAlive() {
    if (keepAlive) keepAlive->cancel();
    std::weak_ptr<Impl> weak = weak_from_this();
    keepAlive = vel::TimerSource::instance().singleShot(options.keepAliveIntervalMs, [weak] {
        if (auto s = weak.lock(); s && s->state == HubState::Connected) s->sendRecord(pingMessage());
    });
}

void HubConnection::Impl::scheduleServerTimeout() {
    if (serverTimeout) serverTimeout->cancel();
    std::weak_ptr<Impl> weak = weak_from_this();
    serverTimeout = vel::TimerSource::instance().singleShot(options.serverTimeoutMs, [weak] {
        auto s = weak.lock();
        if (!s || s->state != HubState::Connected || !s->socket) return;
        s->closeReason = QStringLiteral("No message arrived from the server within the time-out.");
        s->socket->abort();
    });
}

void HubConnection::Impl::dropSocket() {
    if (keepAlive) keepAlive->cancel();
    if (serverTimeout) serverTimeout->cancel();
    if (QWebSocket *ws = socket) {
        socket = nullptr;
        QObject::disconnect(ws, nullptr, &context, nullptr);
        ws->abort();
        ws->deleteLater();
    }
    reader = RecordReader();
    handshakeDone = false;
}

void HubConnection::Impl::finishClosed(std::optional<QString> error) {
    dropSocket();
    state = HubState::Disconnected;
    auto waiting = std::move(pending);
    pending.clear();
    for (auto &[id, w] : waiting) w->finish(QStringLiteral("The connection closed before the invocation completed."));
    if (auto c = std::exchange(closing, nullptr)) c->finish();
    const auto callbacks = closedHandlers;
    for (const auto &c : callbacks) c(error);
}

HubConnection::HubConnection(HubConnectionOptions options, QNetworkAccessManager *network)
    : _impl(std::make_shared<Impl>()) {
    _impl->options = std::move(options);
    if (!network) {
        _impl->ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = _impl->ownNetwork.get();
    }
    _impl->network = network;
}

HubConnection::~HubConnection() {
    // Pending work ends here: waiters are finished with a failure, callbacks are not called.
    _impl->closedHandlers.clear();
    _impl->handlers.clear();
    ++_impl->generation;
    if (auto s = std::exchange(_impl->step, nullptr)) s->finish(QStringLiteral("The connection was destroyed."));
    _impl->finishClosed(std::nullopt);
}

HubState HubConnection::state() const { return _impl->state; }
const HubConnectionOptions &HubConnection::options() const { return _impl->options; }
QString HubConnection::connectionId() const { return _impl->connectionId; }

QCoro::Task<> HubConnection::start() {
    auto impl = _impl;
    if (impl->state != HubState::Disconnected)
        throw HubError("A connection can be started only when it is disconnected.");
    impl->state = HubState::Connecting;
    const int gen = ++impl->generation;
    impl->closeReason.reset();
    impl->closedByServer = false;
    impl->connectionId.clear();
    std::optional<QString> failure;
    try {
        QUrl url = impl->options.url;
        std::optional<QString> accessToken;
        std::optional<QString> connectionToken;
        if (!impl->options.skipNegotiation) {
            for (int redirects = 0;; ++redirects) {
                NegotiateAnswer answer = co_await impl->negotiate(url, accessToken);
                if (gen != impl->generation) throw HubError("The connection was stopped while it started.");
                if (answer.error)
                    throw HubError(
                            QStringLiteral("The server refused the negotiation: %1").arg(*answer.error).toStdString());
                if (answer.redirectUrl) {
                    if (redirects >= 10) throw HubError("The negotiation was redirected too many times.");
                    url = *answer.redirectUrl;
                    accessToken = answer.accessToken;
                    continue;
                }
                if (!answer.webSocketsAvailable) throw HubError("The server does not offer the WebSockets transport.");
                impl->connectionId = answer.connectionId;
                connectionToken = answer.connectionToken.value_or(answer.connectionId);
                break;
            }
        }
        auto opened = impl->openSocket(webSocketUrl(url, connectionToken), accessToken, gen);
        co_await std::move(opened);
    } catch (const HubError &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (gen != impl->generation) throw HubError(failure.value_or(QString()).toStdString());
    impl->step.reset();
    if (failure) {
        impl->dropSocket();
        impl->state = HubState::Disconnected;
        throw HubError(failure->toStdString());
    }
    impl->state = HubState::Connected;
    impl->scheduleKeepAlive();
    impl->scheduleServerTimeout();
}

QCoro::Task<> HubConnection::stop() {
    auto impl = _impl;
    switch (impl->state) {
    case HubState::Disconnected: co_return;
    case HubState::Connecting: {
        ++impl->generation;
        if (auto s = std::exchange(impl->step, nullptr)) s->finish(QStringLiteral("The connection was stopped."));
        impl->dropSocket();
        impl->state = HubState::Disconnected;
        co_return;
    }
    case HubState::Disconnecting: break;
    case HubState::Connected: {
        impl->state = HubState::Disconnecting;
        impl->sendRecord(closeMessage());
        if (impl->socket) impl->socket->close();
        break;
    }
    }
    if (impl->state == HubState::Disconnected) co_return; // the socket closed at once
    if (!impl->closing) impl->closing = makeWaiter(5000);
    auto w = impl->closing;
    WaiterAwaiter awaiter{w.get()};
    co_await awaiter;
    if (impl->state != HubState::Disconnected) impl->finishClosed(std::nullopt);
}

void HubConnection::on(const QString &method, Handler handler) {
    _impl->handlers[method.toLower()] = std::move(handler);
}
void HubConnection::off(const QString &method) { _impl->handlers.erase(method.toLower()); }
void HubConnection::onClosed(ClosedHandler handler) { _impl->closedHandlers.push_back(std::move(handler)); }

QCoro::Task<Json> HubConnection::invoke(const QString &method, Json arguments) {
    auto impl = _impl;
    if (impl->state != HubState::Connected) throw HubError("An invocation needs a started connection.");
    const std::string id = std::to_string(impl->nextInvocationId++);
    auto w = makeWaiter();
    impl->pending[id] = w;
    impl->sendRecord(invocationMessage(method, arguments, QString::fromStdString(id)));
    WaiterAwaiter awaiter{w.get()};
    co_await awaiter;
    if (w->error) throw HubError(w->error->toStdString());
    co_return w->value;
}

bool HubConnection::send(const QString &method, Json arguments) {
    if (_impl->state != HubState::Connected) return false;
    _impl->sendRecord(invocationMessage(method, arguments, std::nullopt));
    return true;
}

} // namespace signalr
