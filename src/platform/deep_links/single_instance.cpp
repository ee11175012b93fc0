#include "platform/deep_links/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

#ifdef Q_OS_UNIX
#include <QHostInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#endif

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

// The lock of the running program. Where the system has advisory file locks, the file is held
// with one for as long as the program runs: the system lets go of it when the process ends,
// however it ends, so a lock is never stale, and taking it writes nothing that must reach the
// disk first (a wait for the disk here holds the start before the window exists, tens of
// milliseconds while other programs write). Elsewhere a lock file names its holder.
class InstanceLock {
public:
    enum class Outcome { Taken, Held, Unavailable };
    explicit InstanceLock(QString path) : _path(std::move(path)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    Outcome tryTake();

private:
    QString _path;
#ifdef Q_OS_UNIX
    int _fd = -1;
#else
    std::unique_ptr<QLockFile> _file;
#endif
};

#ifdef Q_OS_UNIX
namespace {
// The open file is the one at the path (not one removed or replaced since it was opened).
bool isAtPath(int fd, const QByteArray &path) {
    struct stat opened = {}, atPath = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &atPath) == 0 && opened.st_dev == atPath.st_dev &&
            opened.st_ino == atPath.st_ino;
}
} // namespace

InstanceLock::~InstanceLock() {
    if (_fd < 0) return;
    // The file goes while it is still held: a launch that opened it a moment before and locks it
    // next finds another file (or none) at the path, and tries again.
    const QByteArray path = QFile::encodeName(_path);
    if (isAtPath(_fd, path)) ::unlink(path.constData());
    ::close(_fd);
}

InstanceLock::Outcome InstanceLock::tryTake() {
    if (_fd >= 0) return Outcome::Taken;
    const QByteArray path = QFile::encodeName(_path);
    // The holder removes its file as it ends, maybe between this open and the lock: the lock
    // counts only on the file that is still at the path.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return Outcome::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Outcome::Held : Outcome::Unavailable;
        }
        if (isAtPath(fd, path)) {
            // Who holds it, for a person who looks (in the lines a lock file of the older kind has).
            const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n' +
                    QCoreApplication::applicationName().toUtf8() + '\n' + QHostInfo::localHostName().toUtf8() + '\n';
            if (::ftruncate(fd, 0) == 0) {
                [[maybe_unused]] const auto written = ::write(fd, holder.constData(), size_t(holder.size()));
            }
            _fd = fd;
            return Outcome::Taken;
        }
        ::close(fd);
    }
    return Outcome::Held;
}
#else
InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::tryTake() {
    if (_file && _file->isLocked()) return Outcome::Taken;
    if (!_file) {
        _file = std::make_unique<QLockFile>(_path);
        // A lock is stale only when the program that took it is gone, however long it has run.
        _file->setStaleLockTime(0);
    }
    if (_file->tryLock(0)) return Outcome::Taken;
    return _file->error() == QLockFile::LockFailedError ? Outcome::Held : Outcome::Unavailable;
}
#endif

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
    auto lock = std::make_unique<InstanceLock>(_path + QStringLiteral(".lock"));
    const InstanceLock::Outcome first = lock->tryTake();
    if (first == InstanceLock::Outcome::Taken) {
        _lock = std::move(lock);
        listen(); // without a socket this instance runs on alone
        return Role::Primary;
    }
    if (first == InstanceLock::Outcome::Unavailable) {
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
        if (lock->tryTake() == InstanceLock::Outcome::Taken) {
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
