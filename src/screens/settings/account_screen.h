#pragma once

// The "Account" section of the settings dialog (and the pushed account page): picture, name,
// e-mail, password and phone of the signed-in user, the last sync and the account deletion;
// and the account actions the rows run.

#include "screens/settings/settings_environment.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace vel::kit {
class GlassMenuOverlayController;
}

namespace vel::settings {

// The actions behind the rows; each checks that its context is still shown after a question.
QCoro::Task<> editAccountName(QWidget *context, SettingsEnvironment env, QString currentName);
QCoro::Task<> editAccountPhone(QWidget *context, SettingsEnvironment env, QString currentPhone);
void copyAccountEmail(QWidget *context, const SettingsEnvironment &env, const QString &email);
QCoro::Task<> editAccountAvatar(QWidget *context, SettingsEnvironment env, QWidget *anchor = nullptr);

class DesktopAccountSettingsScreen : public QWidget {
    Q_OBJECT
public:
    DesktopAccountSettingsScreen(const SettingsEnvironment &env, bool pushed, QWidget *parent = nullptr);
    ~DesktopAccountSettingsScreen() override;
    bool pushed() const { return _pushed; }
    // The value shown in a row ("Email", "Password", ...), for the row of that object name.
    QAbstractButton *row(const QString &objectName) const;
    QLabel *lastSyncLabel() const { return _lastSync; }

private:
    void rebuild();
    SettingsEnvironment _env;
    bool _pushed;
    QWidget *_content = nullptr;
    QLabel *_lastSync = nullptr;
    QPointer<QWidget> _avatarAnchor;
};

// The more-actions button of the account page: its glass menu holds "Delete account"; Escape
// closes the open menu before the page.
class AccountMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    AccountMenuButton(AppScope &scope, double menuWidth = 280, QWidget *parent = nullptr);
    ~AccountMenuButton() override;
    bool menuOpen() const;
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void toggle();
    AppScope &_scope;
    double _width;
    kit::GlassMenuOverlayController *_menu;
    int _historyEntry = 0;
    QPointer<QObject> _historyRoute;
};

} // namespace vel::settings
