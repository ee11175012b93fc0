#pragma once

#include "platform/connectivity/connectivity_source.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace vel {

// Whether any usable network interface is up, and a stream of changes. Kinds that count as a
// connection: mobile, wifi, ethernet, vpn and other. Never throws.
class ConnectivityService : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityService(std::shared_ptr<ConnectivitySource> source);

    // True when the platform's current list holds a kind that counts; a failed query counts as [none].
    QCoro::Task<bool> hasInternetConnection();
    static bool countsAsConnection(const QList<ConnectionKind> &kinds);

Q_SIGNALS:
    // One element per change of the platform's list; a list equal to the previous one is dropped.
    void connectivityChanged(const QList<vel::ConnectionKind> &kinds);

private:
    std::shared_ptr<ConnectivitySource> _source;
    std::optional<QList<ConnectionKind>> _previous;
};

} // namespace vel
