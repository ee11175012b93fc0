#pragma once

#include "platform/tray/tray_icon.h"

#include <functional>

namespace vel {

// What the tray logic does with the main window.
struct TrayWindowOps {
    std::function<bool()> isVisible;
    std::function<void()> hide;
    std::function<void()> showAndActivate; // restores a minimised window and raises it
    std::function<void()> quit;            // ends the event loop with exit code 0
};

// Hide-to-tray: closing the window hides it while the tray icon exists; the icon's menu reopens
// the window or quits. With no tray at all (no tray host, a headless session) closing quits,
// so the window can always be closed; that is logged once.
class TrayController {
public:
    enum class CloseOutcome { Hide, Quit };

    TrayController(TrayIcon &icon, TrayWindowOps window);
    ~TrayController();

    // The window has been shown for the first time: the icon appears with it.
    void onFirstShown();
    // A close request for the main window (title-bar button, Alt+F4, the window manager).
    CloseOutcome handleClose();
    // The tray host (re)started: the icon is shown anew; a hidden window comes back when that fails.
    void onTrayHostStarted();
    // The desktop session is ending (or that was cancelled): a close then quits for real.
    void setSessionEnding(bool ending) { _sessionEnding = ending; }
    bool sessionEnding() const { return _sessionEnding; }
    void showWindow();

private:
    bool ensureIcon(bool reRegister);

    TrayIcon &_icon;
    TrayWindowOps _window;
    bool _sessionEnding = false;
    bool _noTrayLogged = false;
};

} // namespace vel
