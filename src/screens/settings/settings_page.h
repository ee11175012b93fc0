#pragma once

// The settings overview ("/"): the profile header with the last sync, the sections of settings
// and the log-out button; and the log-out confirmation the shell's commands share.

#include "screens/settings/settings_environment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace vel {
class SettingsCubit;
}

namespace vel::settings {

// "Last sync: 05.03.2026, 09:07", or "Last sync: Unknown" without a sync (the year 1900).
QString lastSyncText(const std::optional<QDateTime> &lastSync);

// The badges beside "Follow us", in order; a dark look takes the "_dark" files.
QStringList socialNetworkIcons(bool dark);

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(const SettingsEnvironment &env, QWidget *parent = nullptr);
    ~SettingsPage() override;
    SettingsCubit *cubit() const { return _cubit.get(); }
    QLabel *nameLabel() const { return _name; }
    QLabel *lastSyncLabel() const { return _lastSync; }

private:
    SettingsEnvironment _env;
    std::unique_ptr<SettingsCubit> _cubit;
    QLabel *_name = nullptr;
    QLabel *_lastSync = nullptr;
};

// Asks whether to log out (warning when changes are unsent), then shows a spinner, checks the
// connection and sends LogOutEvent with its result to the sign-in holder. The spinner always
// closes and the event is always sent once confirmed, even when context went away meanwhile.
QCoro::Task<> showLogoutConfirmation(QWidget *context, AppScope &scope);

} // namespace vel::settings
