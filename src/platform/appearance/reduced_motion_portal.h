#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>

namespace vel {

// One value of the desktop's appearance settings ("org.freedesktop.appearance"), read from the
// settings portal over the session bus and followed while the program runs. The read never
// blocks: until the portal answers, and where there is no portal, the level is 0 (no
// preference). The bus is injected, so tests use a private one.
class AppearancePortalSetting : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.portal.Desktop";
    static constexpr const char *kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *kNamespace = "org.freedesktop.appearance";

    AppearancePortalSetting(const QDBusConnection &bus, const QString &key, QObject *parent = nullptr);

    uint level() const { return _level; }
    // The portal answered at least once.
    bool answered() const { return _answered; }

Q_SIGNALS:
    void levelChanged(uint level);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &signal);

private:
    void read(const QString &method);
    void apply(const QVariant &value);

    QDBusConnection _bus;
    QString _key;
    uint _level = 0;
    bool _answered = false;
};

// The reduced-motion preference ("reduced-motion": 1 asks for reduced motion; any other level
// means no reduction).
class ReducedMotionPortal : public AppearancePortalSetting {
    Q_OBJECT
public:
    static constexpr const char *kKey = "reduced-motion";
    explicit ReducedMotionPortal(const QDBusConnection &bus, QObject *parent = nullptr);
    bool reduced() const { return level() == 1; }

Q_SIGNALS:
    void changed(bool reduced);
};

// The desktop's light or dark preference ("color-scheme": 1 prefers dark, 2 prefers light, 0 or
// anything else states none).
class ColorSchemePortal : public AppearancePortalSetting {
    Q_OBJECT
public:
    static constexpr const char *kKey = "color-scheme";
    explicit ColorSchemePortal(const QDBusConnection &bus, QObject *parent = nullptr);
    // True for dark, false for light, nothing while the desktop states no preference.
    std::optional<bool> prefersDark() const;

Q_SIGNALS:
    void changed();
};

} // namespace vel
