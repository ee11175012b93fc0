#pragma once

// The notification settings: the reminder delay (with its dialog), whether notifications are
// allowed, and the morning and evening notifications with their times.

#include "screens/settings/settings_environment.h"

#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;

namespace vel {
class NotificationsSettingsCubit;
}

namespace vel::settings {

// The list of the delay dialog: the six codes; a tap closes the dialog with the code.
class DelayDialog : public QWidget {
    Q_OBJECT
public:
    DelayDialog(int current, QWidget *parent = nullptr);
    QAbstractButton *card(int code) const;
    // The code whose card is marked, or -1.
    int markedCode() const;
};

class NotificationsSettingsScreen : public QWidget {
    Q_OBJECT
public:
    NotificationsSettingsScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent = nullptr);
    ~NotificationsSettingsScreen() override;
    NotificationsSettingsCubit *cubit() const { return _cubit.get(); }
    QAbstractButton *row(const QString &name) const;
    QLabel *value(const QString &rowName) const;
    QWidget *timeRows() const { return _timeRows; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void refresh();
    void pickTime(bool morning);
    SettingsEnvironment _env;
    bool _isSection;
    std::unique_ptr<NotificationsSettingsCubit> _cubit;
    QWidget *_content = nullptr;
    QWidget *_timeRows = nullptr;
};

} // namespace vel::settings
