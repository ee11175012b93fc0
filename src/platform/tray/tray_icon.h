#pragma once

#include <QString>
#include <functional>

namespace vel {

// The two commands of the tray menu, in the language of the desktop session.
struct TrayMenuTexts {
    QString open;
    QString quit;
    bool operator==(const TrayMenuTexts &) const = default;
};

// The menu texts for a language code ("en", "ru_RU", "pt-BR", ...): English, Spanish, Portuguese
// and Russian by the primary language; every other language gets English.
TrayMenuTexts trayMenuTexts(const QString &languageCode);
// The texts for the session's language (the system locale, never the application's own setting).
TrayMenuTexts systemTrayMenuTexts();

// The notification-area icon as the tray logic sees it. The real one wraps the toolkit's tray
// icon; tests drive a fake.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Makes sure the icon is shown; with reRegister, shows it anew for a tray host that just
    // started. True when the icon exists afterwards.
    virtual bool ensure(bool reRegister) = 0;
    virtual void remove() = 0;

    // What the icon reports, set by the tray logic.
    std::function<void()> onActivated;   // left click or keyboard selection
    std::function<void()> onOpenCommand; // "Open Velora"
    std::function<void()> onQuitCommand; // "Quit application"
};

} // namespace vel
