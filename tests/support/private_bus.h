#pragma once

// A private D-Bus daemon for one test: its own address, gone when the object goes. Tests use it
// in place of the session or system bus; available() is false where dbus-daemon is missing.

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUuid>

namespace vel::test {

class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        _process.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
        if (!_process.waitForStarted(5000)) return;
        QByteArray line;
        while (!line.contains('\n') && _process.waitForReadyRead(5000)) line += _process.readAllStandardOutput();
        _address = QString::fromUtf8(line).trimmed();
    }
    ~PrivateBus() {
        for (const QString &name : _connections) QDBusConnection::disconnectFromBus(name);
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(2000)) _process.kill();
            _process.waitForFinished(2000);
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool available() const { return !_address.isEmpty(); }
    const QString &address() const { return _address; }

    // A new connection of its own to this bus.
    QDBusConnection connect() {
        const QString name = QStringLiteral("private-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        _connections << name;
        return QDBusConnection::connectToBus(_address, name);
    }

private:
    QProcess _process;
    QString _address;
    QStringList _connections;
};

} // namespace vel::test
