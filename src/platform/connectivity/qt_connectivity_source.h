#pragma once

#include "platform/connectivity/connectivity_source.h"

class QTimer;

namespace vel {

// Connectivity from Qt: QNetworkInformation when a backend with reachability loads (NetworkManager
// on Linux), else the list of network interfaces that are up, polled every `pollMs`.
class QtConnectivitySource final : public ConnectivitySource {
    Q_OBJECT
public:
    explicit QtConnectivitySource(int pollMs = 5000);
    ~QtConnectivitySource() override;

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;
    // The kinds of the interfaces that are up and running, loopback left out; [None] when none.
    static QList<ConnectionKind> interfaceKinds();
    bool usesNetworkInformation() const { return _useInformation; }

private:
    QList<ConnectionKind> current() const;

    bool _useInformation = false;
    QTimer *_poll = nullptr;
    QList<ConnectionKind> _last;
};

} // namespace vel
