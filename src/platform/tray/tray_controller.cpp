/*
 * Decides what a close request, a tray command or a restarted tray host does to the main window,
 * acting through the functions it was given. The constructor hooks its handlers into the icon and
 * the destructor takes them out. On a close the window is hidden here, but a Quit outcome is only
 * returned: ending the application is then up to the caller.
 */
#include "platform/tray/tray_controller.h"

#include "core/utils/logger/logger.h"

#include <QLocale>

namespace vel {

TrayMenuTexts trayMenuTexts(const QString &languageCode) {
    // Both "pt_BR" and "pt-BR" come out as "pt". The "C" locale becomes "c", matches no branch and
    // gets English.
    const QString language = languageCode.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (language == QLatin1String("es"))
        return {QStringLiteral("Abrir Velora"), QStringLiteral("Salir de la aplicación")};
    if (language == QLatin1String("pt")) return {QStringLiteral("Abrir Velora"), QStringLiteral("Sair do aplicativo")};
    if (language == QLatin1String("ru"))
        return {QStringLiteral("Открыть Velora"), QStringLiteral("Завершить приложение")};
    return {QStringLiteral("Open Velora"), QStringLiteral("Quit application")};
}

TrayMenuTexts systemTrayMenuTexts() { return trayMenuTexts(QLocale::system().name()); }

TrayController::TrayController(TrayIcon &icon, TrayWindowOps window) : _icon(icon), _window(std::move(window)) {
    _icon.onActivated = [this] { showWindow(); };
    _icon.onOpenCommand = [this] { showWindow(); };
    _icon.onQuitCommand = [this] {
        _icon.remove();
        if (_window.quit) _window.quit();
    };
}

TrayController::~TrayController() {
    // The handlers capture this, and the icon is only referenced, not owned. If it outlives the
    // controller, a click must not call into a destroyed object.
    _icon.onActivated = {};
    _icon.onOpenCommand = {};
    _icon.onQuitCommand = {};
}

bool TrayController::ensureIcon(bool reRegister) {
    const bool ok = _icon.ensure(reRegister);
    if (!ok && !_noTrayLogged) {
        // The flag is not reset when a tray appears later, so a second loss of the tray is not
        // logged again.
        _noTrayLogged = true;
        logger().warning(QStringLiteral("No system tray is available: closing the window quits the application"));
    }
    return ok;
}

void TrayController::onFirstShown() { ensureIcon(false); }

TrayController::CloseOutcome TrayController::handleClose() {
    if (_sessionEnding) {
        _icon.remove();
        return CloseOutcome::Quit;
    }
    if (ensureIcon(false)) {
        if (_window.hide) _window.hide();
        return CloseOutcome::Hide;
    }
    // Without a tray a hidden window could never come back, and a refused close would leave a
    // window that cannot be closed: the application ends instead.
    return CloseOutcome::Quit;
}

void TrayController::onTrayHostStarted() {
    // Without an icon there is no menu to reopen a hidden window. A window that is visible, or
    // whose visibility cannot be asked, is left as it is.
    if (!ensureIcon(true) && _window.isVisible && !_window.isVisible()) showWindow();
}

void TrayController::showWindow() {
    if (_window.showAndActivate) _window.showAndActivate();
}

} // namespace vel
