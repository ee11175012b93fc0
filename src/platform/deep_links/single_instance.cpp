#include "platform/deep_links/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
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

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent), _key(std::move(key)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::instanceKey() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray hash = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("velora-%1-%2").arg(uint(::getuid())).arg(QString::fromLatin1(hash));
}

bool SingleInstance::forward(const QStringList &links, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(_key);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(encodeLinks(links));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The first instance answers once it has taken the links.
    return socket.waitForReadyRead(timeoutMs) && socket.read(1) == "1";
}

SingleInstance::Role SingleInstance::claim(const QStringList &links, int timeoutMs) {
    if (forward(links, timeoutMs)) return Role::Secondary;
    auto listen = [this] {
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(_key)) {
            delete server;
            return false;
        }
        _server = server;
        connect(_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
        return true;
    };
    if (listen()) return Role::Primary;
    // The name is taken, yet nobody answered: either a launch racing us has just started to
    // listen, or a program that ended without cleaning up left its socket behind.
    if (forward(links, timeoutMs)) return Role::Secondary;
    QLocalServer::removeServer(_key);
    listen();
    return Role::Primary; // without a socket this instance runs on alone
}

void SingleInstance::onConnection() {
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
            Q_EMIT linksReceived(deepLinksFromArguments(links));
        });
    }
}

} // namespace vel
