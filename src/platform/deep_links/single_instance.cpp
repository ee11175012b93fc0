#include "platform/deep_links/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

namespace vel {

namespace {
// A message is a 32-bit length and the links as a QDataStream string list; the answer is one byte.
QByteArray encodeLinks(const QStringList &links) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << links;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << quint32(body.size());
    message += body;
    return message;
}

// A later launch that connects and then says nothing is let go after this long.
constexpr int kSilentPeerMs = 5000;
} // namespace

QStringList deepLinksFromArguments(const QStringList &args) {
    QStringList links;
    static const QLatin1String scheme("vel:");
    for (const QString &a : args) {
        if (!a.startsWith(scheme, Qt::CaseInsensitive)) continue;
        // Past the scheme the link is read tolerantly: the program's own links carry literal
        // braces ("vel://planning?{UID}"), which a strict reading refuses. It is handed on as written.
        const QUrl url(a, QUrl::TolerantMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("vel"), Qt::CaseInsensitive) == 0) links << a;
    }
    return links;
}

QStringList SingleInstance::boundedLinks(const QStringList &links) {
    QStringList kept;
    for (const QString &link : links) {
        if (kept.size() == kMaxLinks) break;
        if (link.size() <= kMaxLinkLength) kept << link;
    }
    return kept;
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent) : QObject(parent), _path(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    if (_server) _server->close(); // removes the socket before the lock goes
    _lock.reset();
}

QString SingleInstance::socketPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray hash = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath(); // the name still carries the user's id
    return QStringLiteral("%1/velora-%2-%3").arg(folder).arg(uint(::getuid())).arg(QString::fromLatin1(hash));
}

SingleInstance::Forwarded SingleInstance::forward(const QStringList &links, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(timeoutMs)) return Forwarded::NobodyListens;
    socket.write(encodeLinks(links));
    if (!socket.waitForBytesWritten(timeoutMs)) return Forwarded::Refused;
    // The first instance answers once it has taken the links.
    return socket.waitForReadyRead(timeoutMs) && socket.read(1) == "1" ? Forwarded::Taken : Forwarded::Refused;
}

bool SingleInstance::listen() {
    // Only the holder of the lock gets here: a socket of this name is one a killed program left.
    QLocalServer::removeServer(_path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_path)) {
        delete server;
        return false;
    }
    _server = server;
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

SingleInstance::Role SingleInstance::claim(const QStringList &given, int timeoutMs) {
    const QStringList links = boundedLinks(given);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    auto lock = std::make_unique<QLockFile>(_path + QStringLiteral(".lock"));
    // A lock is stale only when the program that took it is gone, however long it has run.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        _lock = std::move(lock);
        listen(); // without a socket this instance runs on alone
        return Role::Primary;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        // No lock can be taken here at all (the folder is not writable): the socket alone decides.
        if (forward(links, timeoutMs) == Forwarded::Taken) return Role::Secondary;
        if (_server == nullptr && !QFileInfo::exists(_path)) {
            auto *server = new QLocalServer(this);
            server->setSocketOptions(QLocalServer::UserAccessOption);
            if (server->listen(_path)) {
                _server = server;
                connect(_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
            } else {
                delete server;
            }
        }
        return Role::Primary;
    }
    // A program runs. It may have taken the lock a moment ago and not listen yet: it is asked
    // again until the time is up. Should it end meanwhile, the lock is free for this launch.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        switch (forward(links, left)) {
        case Forwarded::Taken: return Role::Secondary;
        case Forwarded::Refused: return Role::Refused;
        case Forwarded::NobodyListens: break;
        }
        if (lock->tryLock(0)) {
            _lock = std::move(lock);
            listen();
            return Role::Primary;
        }
        if (deadline.hasExpired()) return Role::Refused;
        QThread::msleep(50);
    }
}

void SingleInstance::onConnection() {
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kSilentPeerMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < 4) return;
            QDataStream peek(socket->peek(4));
            quint32 size = 0;
            peek >> size;
            if (size > quint32(kMaxMessageBytes)) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(4 + size)) return;
            socket->read(4);
            const QByteArray body = socket->read(size);
            QDataStream in(body);
            QStringList links;
            in >> links;
            if (in.status() != QDataStream::Ok) {
                socket->abort();
                return;
            }
            socket->write("1");
            socket->flush();
            Q_EMIT linksReceived(boundedLinks(deepLinksFromArguments(links)));
        });
    }
}

} // namespace vel
