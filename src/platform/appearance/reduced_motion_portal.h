#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace vel {

// The desktop's reduced-motion preference, read from the settings portal over the session bus
// ("org.freedesktop.appearance" "reduced-motion": 1 asks for reduced motion) and followed while
// the program runs. The read never blocks: until the portal answers, and where there is no
// portal, the preference is "no reduction". The bus is injected, so tests use a private one.
class ReducedMotionPortal : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.portal.Desktop";
    static constexpr const char *kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *kNamespace = "org.freedesktop.appearance";
    static constexpr const char *kKey = "reduced-motion";

    explicit ReducedMotionPortal(const QDBusConnection &bus, QObject *parent = nullptr);

    bool reduced() const { return _reduced; }
    // The portal answered at least once.
    bool answered() const { return _answered; }

Q_SIGNALS:
    void changed(bool reduced);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &signal);

private:
    void read(const QString &method);
    void apply(const QVariant &value);

    QDBusConnection _bus;
    bool _reduced = false;
    bool _answered = false;
};

} // namespace vel
