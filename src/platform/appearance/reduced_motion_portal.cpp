#include "platform/appearance/reduced_motion_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vel {

ReducedMotionPortal::ReducedMotionPortal(const QDBusConnection &bus, QObject *parent) : QObject(parent), _bus(bus) {
    if (!_bus.isConnected()) return;
    _bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                 QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    read(QStringLiteral("ReadOne"));
}

void ReducedMotionPortal::read(const QString &method) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), method);
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            // Portals older than ReadOne answer Read, with the value wrapped once more.
            if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
                read(QStringLiteral("Read"));
            return;
        }
        apply(reply.value().variant());
    });
}

void ReducedMotionPortal::onSettingChanged(const QDBusMessage &signal) {
    const QVariantList args = signal.arguments();
    if (args.size() != 3) return;
    if (args[0].toString() == QLatin1String(kNamespace) && args[1].toString() == QLatin1String(kKey)) apply(args[2]);
}

void ReducedMotionPortal::apply(const QVariant &value) {
    QVariant v = value;
    // Read wraps the value in a second variant.
    if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        v.value<QDBusArgument>() >> inner;
        v = inner.variant();
    }
    bool ok = false;
    const uint level = v.toUInt(&ok);
    // Unknown values mean no preference.
    const bool reduced = ok && level == 1;
    _answered = true;
    if (reduced == _reduced) return;
    _reduced = reduced;
    Q_EMIT changed(reduced);
}

} // namespace vel
