#pragma once

// The settings dialog: the menu of sections at the left, and at the right a page stack of its own
// in which the chosen section's screen and every screen reached from it show. It always opens
// on "Account". Escape closes a page opened inside a section, else the dialog.

#include "screens/settings/settings_environment.h"
#include "screens/widgets/kit/completer.h"
#include "screens/widgets/kit/navigator.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QStackedWidget;

namespace vel::kit {
class Navigator;
}

namespace vel::settings {

namespace settings_routes {
inline const QString root = QStringLiteral("/");
inline const QString account = QStringLiteral("/account_settings");
inline const QString notifications = QStringLiteral("/notifications_settings_screen");
inline const QString general = QStringLiteral("/general_settings_screen");
inline const QString appearance = QStringLiteral("/appearance_settings_screen");
inline const QString employees = QStringLiteral("/employee_settings_screen");
inline const QString aiAssistant = QStringLiteral("/ai_assistant_screen");
inline const QString integrations = QStringLiteral("/import_and_integrations_screen");
inline const QString help = QStringLiteral("/help_screen");
inline const QString about = QStringLiteral("/about_app_screen");
inline const QString social = QStringLiteral("/subscribe_social_screen");
inline const QString widgets = QStringLiteral("/widgets_settings_screen");
inline const QString debug = QStringLiteral("/debug_screen");
inline const QString debugInlineButton = QStringLiteral("/debug_base_inline_button_screen");
} // namespace settings_routes

// The screen of a settings route, or nullptr when the name is not one this program shows (the
// caller shows "Page not found"). isSection: shown as the dialog's section (no title bar).
QWidget *buildDesktopSettingsRoute(const QString &name, const QVariant &arguments, bool isSection,
                                   const SettingsEnvironment &env, QWidget *parent);
// Every route name the table knows and this program builds.
const QStringList &builtSettingsRoutes();

class DesktopSettingsContent : public QWidget {
    Q_OBJECT
public:
    DesktopSettingsContent(SettingsEnvironment env, QWidget *parent = nullptr);
    ~DesktopSettingsContent() override;

    QString section() const { return _section; }
    kit::Navigator *nested() const { return _nested; }
    // The menu entry of a section route (nullptr when the menu has none).
    QAbstractButton *entry(const QString &route) const;
    QAbstractButton *logoutEntry() const { return _logout; }
    // What a click on a section's entry does.
    void select(const QString &route);

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildMenu();
    void refreshMenu();
    void syncEscapeEntries();

    SettingsEnvironment _env;
    QString _section;
    QWidget *_menu = nullptr;
    QStackedWidget *_stack = nullptr;
    kit::Navigator *_nested = nullptr;
    QAbstractButton *_logout = nullptr;
    std::vector<std::pair<QString, QAbstractButton *>> _entries;
    kit::NestedEscapeEntries _escapeEntries;
    int _themeListener = 0;
};

// Opens the dialog over the window; completes when it is closed.
Completer<QVariant> showDesktopSettingsDialog(QWidget *context, SettingsEnvironment env);

} // namespace vel::settings
