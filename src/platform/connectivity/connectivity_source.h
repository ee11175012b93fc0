#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace vel {

// Kinds of network connection the platform reports.
enum class ConnectionKind { Bluetooth, Wifi, Ethernet, Mobile, None, Vpn, Other };

QString connectionKindName(ConnectionKind kind);

// The platform's connectivity state: the current list of connection kinds, and a signal for each
// change. Tests use a fake that emits lists by hand.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    ~ConnectivitySource() override = default;
    // The current list of connection kinds; may throw PlatformError when the platform cannot say.
    virtual QCoro::Task<QList<ConnectionKind>> checkConnectivity() = 0;

Q_SIGNALS:
    void changed(const QList<vel::ConnectionKind> &kinds);
};

} // namespace vel
