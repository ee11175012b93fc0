/*
 * Keeps one WebSocket to the presence endpoint and turns its frames into a snapshot of who has
 * which board or card open. connect() lets connectOnce() build the authentication frame, open a
 * socket and, once it is open, send that frame followed by the stored location. From then on
 * incoming frames pass through onFrame() to setPresence() or removeUser(), and publish() replaces
 * the snapshot and tells the listeners. showBoard() and showCard() change the same snapshot
 * locally and store the location frame, which sendLocation() sends now or after the next
 * connection. The generation counter and the life token let a connect that resumes late notice a
 * disconnect() or the end of the service.
 */
#include "data/sync/presence/inspector_socket_service_impl.h"

#include "core/async/abandoned.h"
#include "core/config/json_reader.h"
#include "core/config/transport_policy.h"
#include "core/async/shared_task.h"
#include "core/errors/error_text.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/storages/user_storage/user_storage.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <coroutine>

namespace vel {

// A connect in progress: later connect() calls wait for it to end.
struct InspectorConnectGate {
    async::Latch latch;
};

namespace {

constexpr int kNormalClose = 1000;
// Sent when a socket fails after it was taken over; a requested or outdated close uses 1000
// instead.
constexpr int kInternalErrorClose = 1011;

// Uids are compared and stored only in this form, so " ab1 " and "AB1" are one user or board.
// Without it, the user's own entry and a frame about the same user could become two entries in the
// map.
QString key(const QString &uid) { return uid.trimmed().toUpper(); }

bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

// Waiting for a socket to open: finished by its connected, error or disconnected signal or by the
// deadline. The awaiter keeps a plain pointer (GCC 12 destroys awaiter temporaries twice).
struct OpenWait {
    // Set by the first signal or the deadline, whichever comes first; later ones change nothing,
    // so the outcome cannot be overwritten.
    bool done = false;
    std::optional<QString> failure;
    std::coroutine_handle<> handle;
    std::shared_ptr<TimerHandle> deadline;
    void finish(std::optional<QString> why = std::nullopt) {
        if (done) return;
        done = true;
        failure = std::move(why);
        if (deadline) deadline->cancel();
        // The handle is emptied before resuming, so the coroutine is resumed once at most. It is
        // null when finish() comes before the wait begins; await_ready() then sees done and the
        // coroutine doesn't suspend at all.
        if (auto h = std::exchange(handle, nullptr)) h.resume();
    }
};
struct OpenAwaiter {
    // Stays valid during the wait because the coroutine frame holds the shared pointer to the
    // OpenWait.
    OpenWait *wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> h) const { wait->handle = h; }
    void await_resume() const noexcept {}
};

// Closes with the code and lets the socket go once the close is through (or after a while).
void closeAndRelease(QWebSocket *socket, int code) {
    if (!socket) return;
    // An unconnected socket has no closing handshake to wait for, so it is released right away and
    // the code goes unused.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // Covers a peer that never completes the close: after 5 seconds the socket goes anyway. The
    // socket is the timer's context, so if it is deleted earlier the timer does nothing.
    QTimer::singleShot(5000, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCode(code));
}

} // namespace

InspectorSocketServiceImpl::InspectorSocketServiceImpl(InspectorSocketDeps deps) : _deps(std::move(deps)) {}

InspectorSocketServiceImpl::~InspectorSocketServiceImpl() {
    if (QWebSocket *s = _socket) {
        // The handlers go first, because abort() can emit disconnected and that handler would call
        // clearConnection() on a service being destroyed.
        QObject::disconnect(s, nullptr, &_context, nullptr);
        s->abort();
        delete s;
    }
}

bool InspectorSocketServiceImpl::isConnected() const {
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

state::Subscription
InspectorSocketServiceImpl::listenPresence(std::function<void(const InspectorPresenceSnapshot &)> listener) {
    return _stream.listen(std::move(listener));
}

std::optional<InspectorSocketServiceImpl::Json> InspectorSocketServiceImpl::authFrame() const {
    const UserStorage &store = *_deps.userStorage;
    const std::optional<QString> uid = store.readUserUid();
    const std::optional<QString> login = store.readUserLogin();
    // The account's user token, else the sync session id: the presence host takes either as the
    // account's credential. The session id goes only to a TLS endpoint (or one on this computer,
    // set up explicitly for trying things out), and is never logged.
    std::optional<QString> token = store.readUserToken();
    // A blank token counts as none, so a stored text of spaces also leads to the session id.
    if (isBlank(token)) {
        const QUrl &to = _deps.endpoint;
        if (isTransportAllowed(to)) token = store.readSessionId();
    }
    const std::optional<QString> organization = _deps.organizationEmail ? _deps.organizationEmail() : std::nullopt;
    std::optional<EmployeeResponse> user;
    // Stored user data that cannot be read is treated like missing data: no frame, hence no
    // connection, and the exception doesn't reach connect().
    try {
        user = store.readUserData();
    } catch (...) {
        return std::nullopt;
    }
    // Every field is required. With one missing, connectOnce() ends before it creates a socket.
    if (isBlank(uid) || isBlank(login) || isBlank(token) || isBlank(organization) || !user) return std::nullopt;
    Json frame = Json::object();
    frame["type"] = "auth";
    frame["message"] = uid->toStdString();
    frame["data"] = login->toStdString();
    frame["organization"] = organization->toStdString();
    frame["token"] = token->toStdString();
    // The employee goes in as a string holding JSON text, not as a nested object.
    frame["employee"] = user->toJson().dump();
    return frame;
}

QCoro::Task<> InspectorSocketServiceImpl::connect() {
    if (isConnected()) co_return;
    // A caller joining here returns when the running attempt ends, whether it succeeded or not;
    // isConnected() tells which.
    if (_connecting) {
        auto gate = _connecting;
        auto waiting = gate->latch.wait();
        co_await waiting;
        co_return;
    }
    auto gate = std::make_shared<InspectorConnectGate>();
    _connecting = gate;
    // The service can be destroyed while the attempt is suspended, so members are touched
    // afterwards only if this token still lives. The gate is a local copy and can be opened either
    // way.
    std::weak_ptr<int> life = _life;
    auto once = connectOnce(_generation);
    co_await std::move(once);
    gate->latch.open();
    // A disconnect() during the wait clears the gate and a newer connect() may have set its own;
    // the comparison keeps this older attempt from removing it.
    if (!life.expired() && _connecting == gate) _connecting.reset();
}

QCoro::Task<> InspectorSocketServiceImpl::connectOnce(int generation) {
    // The frame is built before the socket, so it carries the account as it was when the attempt
    // began. Missing data or a missing endpoint ends the attempt silently, a refused transport
    // with a warning.
    const std::optional<Json> frame = authFrame();
    if (!frame || !_deps.endpoint.isValid() || _deps.endpoint.isEmpty()) co_return;
    if (!isTransportAllowed(_deps.endpoint)) {
        logger().warning(QStringLiteral("[InspectorSocketService] ") + refusedTransportMessage(_deps.endpoint));
        co_return;
    }
    std::weak_ptr<int> life = _life;
    QPointer<QWebSocket> ws = new QWebSocket();
    // Tells the failure path below whether the socket already belongs to the service or still only
    // to this attempt.
    bool kept = false;
    std::optional<QString> failure;
    try {
        auto wait = std::make_shared<OpenWait>();
        QObject::connect(ws, &QWebSocket::connected, &_context, [wait] { wait->finish(); });
        QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &_context,
                         [wait, ws](QAbstractSocket::SocketError) {
                             wait->finish(ws ? ws->errorString() : QStringLiteral("socket error"));
                         });
        QObject::connect(ws, &QWebSocket::disconnected, &_context,
                         [wait] { wait->finish(QStringLiteral("the socket closed while opening")); });
        // The OpenWait owns the timer handle, so a strong pointer in the timer's callback could
        // make the two keep each other alive.
        std::weak_ptr<OpenWait> weak = wait;
        wait->deadline = TimerSource::instance().singleShot(_deps.openTimeoutMs, [weak] {
            if (auto w = weak.lock()) w->finish(QStringLiteral("opening the socket timed out"));
        });
        ws->open(QNetworkRequest(_deps.endpoint));
        OpenAwaiter awaiter{wait.get()};
        co_await awaiter;
        // Must come before any use of a member, since the service may have gone during the wait.
        if (life.expired()) co_return;
        if (!ws) throw std::runtime_error("the socket went away while opening");
        // Removes the handlers of the opening phase, so that the ones connected below are the only
        // ones left.
        QObject::disconnect(ws, nullptr, &_context, nullptr);
        if (wait->failure) throw std::runtime_error(wait->failure->toStdString());
        // With an attempt started at generation 0, a disconnect() during the wait makes the
        // counter 1; 0 differs from 1 and the socket is dropped.
        if (generation != _generation) {
            // A disconnect() came first: this socket closes at once and sends nothing.
            closeAndRelease(ws, kNormalClose);
            co_return;
        }
        QWebSocket *socket = ws;
        // Set before the handlers and sends below, which compare against it or send through it.
        _socket = socket;
        kept = true;
        QObject::connect(socket, &QWebSocket::textMessageReceived, &_context,
                         [this, socket](const QString &text) { onFrame(socket, text); });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &_context,
                         [this, socket](QAbstractSocket::SocketError) {
                             if (socket != _socket) return;
                             logger().error(QStringLiteral("[INSPECTOR_WS] stream error"), socket->errorString());
                             clearConnection(socket, kInternalErrorClose);
                         });
        QObject::connect(socket, &QWebSocket::disconnected, &_context, [this, socket] {
            if (socket == _socket) clearConnection(socket, kNormalClose);
        });
        // Authentication goes out before the location, so the location is never the first frame on
        // a connection.
        socket->sendTextMessage(QString::fromStdString(frame->dump()));
        sendLocation();
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure || life.expired()) co_return;
    logger().error(QStringLiteral("[INSPECTOR_WS] connection failed"), *failure);
    // A socket already taken over is also removed from the service and the snapshot emptied; one
    // that never opened is just aborted, as nobody else knows of it.
    if (kept) clearConnection(ws, kInternalErrorClose);
    else if (ws) {
        ws->abort();
        ws->deleteLater();
    }
}

void InspectorSocketServiceImpl::sendLocation() {
    // Without an open socket the location just stays stored; connectOnce() calls this again after
    // authenticating.
    if (!_socket || !_location || _socket->state() != QAbstractSocket::ConnectedState) return;
    const QString text = QString::fromStdString(_location->dump());
    // Showing the same board twice in a row on one connection sends a single frame.
    if (text == _lastSent) return;
    _socket->sendTextMessage(text);
    _lastSent = text;
}

void InspectorSocketServiceImpl::clearConnection(QWebSocket *socket, int closeCode) {
    // Ignores a socket that has already been replaced or released, so a late signal cannot tear
    // down its successor.
    if (!socket || socket != _socket) return;
    // Cleared before closing, so whatever the close triggers finds the socket no longer current.
    // Unlike disconnect(), this keeps the location for the next connection.
    _socket = nullptr;
    QObject::disconnect(socket, nullptr, &_context, nullptr);
    closeAndRelease(socket, closeCode);
    _lastSent.reset(); // the location goes out again after the next connection
    publish(InspectorPresenceSnapshot{});
}

QCoro::Task<> InspectorSocketServiceImpl::disconnect() {
    // Makes an attempt still opening drop its socket when it resumes. Clearing the gate as well
    // lets the next connect() start afresh and not join that outdated attempt.
    ++_generation;
    _connecting.reset();
    if (QWebSocket *socket = _socket) {
        _socket = nullptr;
        QObject::disconnect(socket, nullptr, &_context, nullptr);
        closeAndRelease(socket, kNormalClose);
    }
    _location.reset();
    _lastSent.reset();
    publish(InspectorPresenceSnapshot{});
    co_return;
}

// An unknown user gets an offline record with only the uid filled in; it is not added to the
// snapshot.
InspectorUserPresence InspectorSocketServiceImpl::presenceOf(const QString &uid) const {
    auto it = _snapshot.users.find(uid);
    if (it != _snapshot.users.end()) return *it;
    InspectorUserPresence p;
    p.userUid = uid;
    return p;
}

void InspectorSocketServiceImpl::showBoard(const QString &boardUid) {
    const std::optional<QString> uid = _deps.userStorage->readUserUid();
    if (isBlank(uid)) return;
    // The own entry changes at once, without waiting for the server and even while disconnected.
    // The empty text leaves the user online on no board, which is how clearLocation() works.
    setPresence(presenceOf(key(*uid)).copyWith(
            {.boardUid = key(boardUid), .cardBoardUid = QString(), .cardUid = QString(), .isOnline = true}));
    Json frame = Json::object();
    frame["type"] = "boardOnline";
    // The frame carries the uids as they were given; only the snapshot uses the normalised form.
    frame["uid_user"] = uid->toStdString();
    frame["uid_board"] = boardUid.toStdString();
    _location = frame;
    sendLocation();
}

void InspectorSocketServiceImpl::showCard(const QString &boardUid, const QString &cardUid) {
    const std::optional<QString> uid = _deps.userStorage->readUserUid();
    if (isBlank(uid)) return;
    const QString board = key(boardUid);
    const QString card = key(cardUid);
    setPresence(presenceOf(key(*uid)).copyWith({.boardUid = board,
                                                .cardBoardUid = card.isEmpty() ? QString() : board,
                                                .cardUid = card,
                                                .isOnline = true}));
    Json frame = Json::object();
    frame["type"] = "cardOnline";
    frame["uid_user"] = uid->toStdString();
    frame["uid_board"] = boardUid.toStdString();
    frame["uid_card"] = cardUid.toStdString();
    _location = frame;
    sendLocation();
}

void InspectorSocketServiceImpl::onFrame(QWebSocket *socket, const QString &text) {
    if (socket != _socket) return;
    const Json frame = readJsonOrDiscarded(text.toStdString());
    if (!frame.is_object()) return;
    const auto type = frame.find("type");
    const auto user = frame.find("uid_user");
    if (type == frame.end() || !type->is_string() || user == frame.end() || !user->is_string()) return;
    const QString uid = key(QString::fromStdString(user->get<std::string>()));
    if (uid.isEmpty()) return;
    const std::string kind = type->get<std::string>();
    const auto online = frame.find("online");
    // True only for an explicit boolean false. Board and card frames without the field therefore
    // count as online, whereas "userOnline" must carry a boolean.
    const bool onlineFalse = online != frame.end() && online->is_boolean() && !online->get<bool>();
    // Keeps a missing or non-string field (none, the frame is ignored) apart from an empty text,
    // which is a valid "nowhere".
    auto text_ = [&frame](const char *name) -> std::optional<QString> {
        const auto it = frame.find(name);
        if (it == frame.end() || !it->is_string()) return std::nullopt;
        return key(QString::fromStdString(it->get<std::string>()));
    };
    const InspectorUserPresence previous = presenceOf(uid);
    if (kind == "userOnline") {
        if (online == frame.end() || !online->is_boolean()) return;
        if (online->get<bool>()) setPresence(previous.copyWith({.isOnline = true}));
        else removeUser(uid);
    } else if (kind == "boardOnline") {
        const auto board = text_("uid_board");
        if (!board) return;
        if (onlineFalse) {
            // Leaving a board clears the location but leaves the online flag as it was.
            setPresence(previous.copyWith({.boardUid = QString(), .cardBoardUid = QString(), .cardUid = QString()}));
            return;
        }
        // A repeated frame for the same board keeps the open card: with card C1 open on B1,
        // "boardOnline" for B1 keeps C1, while one for B2 clears it.
        const bool keep = !board->isEmpty() && *board == previous.boardUid;
        setPresence(previous.copyWith({.boardUid = *board,
                                       .cardBoardUid = keep ? previous.cardBoardUid : QString(),
                                       .cardUid = keep ? previous.cardUid : QString(),
                                       .isOnline = true}));
    } else if (kind == "cardOnline") {
        const auto board = text_("uid_board");
        const auto card = text_("uid_card");
        if (!board || !card) return;
        if (onlineFalse) {
            // Closing a card leaves the user on the board named in the frame.
            setPresence(previous.copyWith({.boardUid = *board, .cardBoardUid = QString(), .cardUid = QString()}));
            return;
        }
        setPresence(previous.copyWith({.boardUid = *board,
                                       .cardBoardUid = card->isEmpty() ? QString() : *board,
                                       .cardUid = *card,
                                       .isOnline = true}));
    }
}

void InspectorSocketServiceImpl::setPresence(const InspectorUserPresence &presence) {
    auto it = _snapshot.users.find(presence.userUid);
    // Skips copying the whole map when nothing changed.
    if (it != _snapshot.users.end() && *it == presence) return;
    InspectorPresenceSnapshot next = _snapshot;
    next.users.insert(presence.userUid, presence);
    publish(std::move(next));
}

void InspectorSocketServiceImpl::removeUser(const QString &uid) {
    if (!_snapshot.users.contains(uid)) return;
    InspectorPresenceSnapshot next = _snapshot;
    next.users.remove(uid);
    publish(std::move(next));
}

void InspectorSocketServiceImpl::publish(InspectorPresenceSnapshot next) {
    // Listeners hear only of real changes; a disconnect() with an already empty snapshot, for
    // instance, emits nothing.
    if (next == _snapshot) return;
    // Stored before it is sent, so a listener that calls presence() gets the snapshot it is being
    // told about.
    _snapshot = next;
    _stream.add(std::move(next));
}

} // namespace vel
