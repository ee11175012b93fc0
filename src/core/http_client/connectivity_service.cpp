/*
 * Passes on the platform's interface changes without repeats and answers on request whether a
 * usable connection exists.
 */
#include "core/http_client/connectivity_service.h"

#include "core/utils/logger/logger.h"

namespace vel {

ConnectivityService::ConnectivityService(std::shared_ptr<ConnectivitySource> source) : _source(std::move(source)) {
    connect(_source.get(), &ConnectivitySource::changed, this, [this](const QList<ConnectionKind> &kinds) {
        // The first list always passes, as nothing is stored yet. The comparison includes order,
        // so [Vpn, Wifi] after [Wifi, Vpn] counts as a change.
        if (_previous && *_previous == kinds) return;
        _previous = kinds;
        Q_EMIT connectivityChanged(kinds);
    });
}

bool ConnectivityService::countsAsConnection(const QList<ConnectionKind> &kinds) {
    for (ConnectionKind kind : kinds) {
        switch (kind) {
        case ConnectionKind::Mobile:
        case ConnectionKind::Wifi:
        case ConnectionKind::Ethernet:
        case ConnectionKind::Vpn:
        case ConnectionKind::Other: return true;
        case ConnectionKind::None:
        case ConnectionKind::Bluetooth: break;
        }
    }
    return false;
}

QCoro::Task<bool> ConnectivityService::hasInternetConnection() {
    // The local copy keeps the source alive across the await, even if this service is destroyed
    // meanwhile; no member is read afterwards.
    auto source = _source;
    // A failed query leaves this value in place, and the answer is then false.
    QList<ConnectionKind> kinds{ConnectionKind::None};
    try {
        // Named first: GCC 12 destroys a temporary task inside a co_await expression twice.
        auto query = source->checkConnectivity();
        kinds = co_await std::move(query);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Connectivity query failed: ") + QString::fromUtf8(e.what()));
    }
    co_return countsAsConnection(kinds);
}

} // namespace vel
