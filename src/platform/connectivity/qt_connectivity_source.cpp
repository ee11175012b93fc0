/*
 * Reports which kinds of connection are up and emits changed() when the list differs from the last
 * one. The constructor settles on one of two triggers for the object's lifetime: the signals of
 * QNetworkInformation, or a timer. Both handlers read current() and compare it with _last, so a
 * trigger without a new result stays silent.
 */
#include "platform/connectivity/qt_connectivity_source.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTimer>

namespace vel {

QString connectionKindName(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::Bluetooth: return QStringLiteral("bluetooth");
    case ConnectionKind::Wifi: return QStringLiteral("wifi");
    case ConnectionKind::Ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::Mobile: return QStringLiteral("mobile");
    case ConnectionKind::None: return QStringLiteral("none");
    case ConnectionKind::Vpn: return QStringLiteral("vpn");
    case ConnectionKind::Other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("other");
}

QtConnectivitySource::QtConnectivitySource(int pollMs) {
    _useInformation = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) &&
            QNetworkInformation::instance() != nullptr;
    // Taken before anything is connected, so the first changed() means a difference from the state
    // at construction.
    _last = current();
    if (_useInformation) {
        auto *info = QNetworkInformation::instance();
        auto notify = [this]() {
            const auto kinds = current();
            // One change of network can raise both signals; the second then finds the same list
            // and ends here. The comparison includes the order of the kinds.
            if (kinds == _last) return;
            _last = kinds;
            Q_EMIT changed(kinds);
        };
        connect(info, &QNetworkInformation::reachabilityChanged, this, notify);
        connect(info, &QNetworkInformation::transportMediumChanged, this, notify);
    } else {
        _poll = new QTimer(this);
        _poll->setInterval(pollMs);
        connect(_poll, &QTimer::timeout, this, [this]() {
            const auto kinds = current();
            if (kinds == _last) return;
            _last = kinds;
            Q_EMIT changed(kinds);
        });
        _poll->start();
    }
}

QtConnectivitySource::~QtConnectivitySource() = default;

// Reads the state afresh and leaves _last alone, so a check does not swallow a later changed().
// The task finishes without suspending.
QCoro::Task<QList<ConnectionKind>> QtConnectivitySource::checkConnectivity() { co_return current(); }

QList<ConnectionKind> QtConnectivitySource::current() const {
    if (_useInformation) {
        const auto *info = QNetworkInformation::instance();
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected: return {ConnectionKind::None};
        // Unknown is not taken as offline: the interfaces are asked instead, and may yield several
        // kinds where the other branches give exactly one.
        case QNetworkInformation::Reachability::Unknown: return interfaceKinds();
        default: break;
        }
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::Ethernet};
        case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::Wifi};
        case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::Mobile};
        case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionKind::Bluetooth};
        default: return {ConnectionKind::Other};
        }
    }
    return interfaceKinds();
}

QList<ConnectionKind> QtConnectivitySource::interfaceKinds() {
    QList<ConnectionKind> kinds;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // An interface that is running but has no address does not count as a connection.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        ConnectionKind kind = ConnectionKind::Other;
        switch (iface.type()) {
        case QNetworkInterface::Ethernet: kind = ConnectionKind::Ethernet; break;
        case QNetworkInterface::Ieee80211: kind = ConnectionKind::Wifi; break;
        case QNetworkInterface::Ieee80216: kind = ConnectionKind::Mobile; break;
        case QNetworkInterface::Virtual: kind = ConnectionKind::Vpn; break;
        default: break;
        }
        // Two wired cards and a wireless one give Ethernet and Wifi once each, in the order met.
        // None is added only to an empty list, so it stands alone.
        if (!kinds.contains(kind)) kinds.append(kind);
    }
    if (kinds.isEmpty()) kinds.append(ConnectionKind::None);
    return kinds;
}

} // namespace vel
