/*
 * Follows one value of the desktop's appearance settings over D-Bus and turns it into Qt signals.
 * The constructor subscribes to changes and starts an asynchronous read; replies and change
 * signals both end in apply(), which unwraps the value, stores the level and emits levelChanged()
 * only when it differs. The two subclasses supply the key and translate levels into their own
 * meaning.
 */
#include "platform/appearance/reduced_motion_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <memory>

namespace vel {

AppearancePortalSetting::AppearancePortalSetting(const QDBusConnection &bus, const QString &key, QObject *parent)
    : QObject(parent), _bus(bus), _key(key) {
    // Without a bus nothing is subscribed or read, so level() stays 0 and answered() stays false.
    if (!_bus.isConnected()) return;
    // Subscribed before the first read, so a change made while the read is under way is not
    // missed.
    _bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                 QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    read(QStringLiteral("ReadOne"));
}

void AppearancePortalSetting::read(const QString &method) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), method);
    call << QString::fromLatin1(kNamespace) << _key;
    // The watcher is a child of this object, so destroying the object also drops a pending reply.
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        // The test on method limits the fallback to one retry, as a failing Read does not call
        // again. After any other error the level and _answered stay as they were.
        if (reply.isError()) {
            // Portals older than ReadOne answer Read, with the value wrapped once more.
            if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
                read(QStringLiteral("Read"));
            return;
        }
        apply(reply.value().variant());
    });
}

void AppearancePortalSetting::onSettingChanged(const QDBusMessage &signal) {
    const QVariantList args = signal.arguments();
    if (args.size() != 3) return;
    // The portal sends this signal for its other settings too, hence the match on both namespace
    // and key.
    if (args[0].toString() == QLatin1String(kNamespace) && args[1].toString() == _key) apply(args[2]);
}

// The value arrives in several shapes: plain from ReadOne, inside a QDBusVariant from Read and
// from the change signal, or as a QDBusArgument not yet unpacked.
void AppearancePortalSetting::apply(const QVariant &value) {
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
    uint level = v.toUInt(&ok);
    if (!ok) level = 0; // unreadable: no preference
    // Set before the comparison, so a portal that answers 0, the initial level, still counts as
    // having answered.
    _answered = true;
    if (level == _level) return;
    // Stored before the signal, because slots such as the one in ReducedMotionPortal read level()
    // rather than the argument.
    _level = level;
    Q_EMIT levelChanged(level);
}

ReducedMotionPortal::ReducedMotionPortal(const QDBusConnection &bus, QObject *parent)
    : AppearancePortalSetting(bus, QString::fromLatin1(kKey), parent) {
    // Only a change between reduced and not is news; unknown levels mean no reduction.
    auto was = std::make_shared<bool>(false);
    // The flag starts false to match level 0. Levels 0, 1, 2, 0 in turn emit changed(true),
    // changed(false) and then nothing.
    connect(this, &AppearancePortalSetting::levelChanged, this, [this, was](uint) {
        if (reduced() == *was) return;
        *was = reduced();
        Q_EMIT changed(*was);
    });
}

ColorSchemePortal::ColorSchemePortal(const QDBusConnection &bus, QObject *parent)
    : AppearancePortalSetting(bus, QString::fromLatin1(kKey), parent) {
    // Passes on each level change, even one such as 0 to 3 that leaves prefersDark() the same.
    connect(this, &AppearancePortalSetting::levelChanged, this, &ColorSchemePortal::changed);
}

std::optional<bool> ColorSchemePortal::prefersDark() const {
    switch (level()) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
    }
}

} // namespace vel
