#pragma once

// The help screen (help centre, support, the log archive by e-mail or to a file), the about
// screen (version, legal links) and the developers' debug screens.

#include "screens/settings/settings_environment.h"

#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;

namespace vel {
class HelpSettingsCubit;
}

namespace vel::settings {

class HelpScreen : public QWidget {
    Q_OBJECT
public:
    HelpScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent = nullptr);
    ~HelpScreen() override;
    HelpSettingsCubit *cubit() const { return _cubit.get(); }
    QAbstractButton *row(const QString &name) const;

private:
    std::unique_ptr<HelpSettingsCubit> _cubit;
};

// "v. 1.0.1 (18)".
QString appVersionText(const QString &version, const QString &build);
// The same from the program's version as it was built: "1.0.1+18" carries its build number after
// the "+"; a separate build number, when the program names one, wins.
QString appVersionTextOf(const QString &applicationVersion, const QString &buildNumber = {});

class AboutAppScreen : public QWidget {
    Q_OBJECT
public:
    AboutAppScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent = nullptr);
    QLabel *versionLabel() const { return _version; }

private:
    QLabel *_version;
};

class DebugScreen : public QWidget {
    Q_OBJECT
public:
    DebugScreen(const SettingsEnvironment &env, QWidget *parent = nullptr);
};

class DebugBaseInlineButton : public QWidget {
    Q_OBJECT
public:
    explicit DebugBaseInlineButton(QWidget *parent = nullptr);
};

} // namespace vel::settings
