#pragma once

// The integrations pages of the settings: the list of the messenger bots and e-mail features
// (with the note on importing through the web version), the Telegram and MAX bot pages, task by
// e-mail and the e-mail report, "Follow us", and the home-screen tile settings. Also the route
// factory through which the settings dialog and page reach them.

#include "screens/settings/settings_environment.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace vel {
class IntegrationsBasicCubit;
class TelegramIntegrationBloc;
class MaxIntegrationBloc;
class SettingsService;
class SyncService;
struct TaskListWidgetTypeData;
namespace kit {
class BaseSwitch;
}
} // namespace vel

namespace vel::integrations {

namespace integration_routes {
inline const QString aiAssistant = QStringLiteral("/ai_assistant_screen");
inline const QString integrations = QStringLiteral("/import_and_integrations_screen");
inline const QString telegram = QStringLiteral("/telegram_bot_screen");
inline const QString max = QStringLiteral("/max_bot_screen");
inline const QString taskByEmail = QStringLiteral("/task_by_email_screen");
inline const QString emailReport = QStringLiteral("/email_report_screen");
inline const QString social = QStringLiteral("/subscribe_social_screen");
inline const QString widgets = QStringLiteral("/widgets_settings_screen");
} // namespace integration_routes

// The routes built here, and their screens (nullptr for another name).
const QStringList &integrationRouteNames();
QWidget *buildIntegrationRoute(const QString &name, bool isSection, const settings::SettingsEnvironment &env,
                               QWidget *parent);

// A feature of a bot or of task by e-mail: the accent icon, the title (with an optional action
// at its right) and the wrapping description.
QWidget *featureItem(const QString &icon, QWidget *title, const QString &description, QWidget *parent,
                     const QString &actionLabel = {}, std::function<void()> onAction = {});

class ImportAndIntegrationsScreen : public QWidget {
    Q_OBJECT
public:
    ImportAndIntegrationsScreen(bool isSection, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *) override;

private:
    void rebuild();
    bool _isSection;
    QWidget *_content = nullptr;
};

class TelegramBotScreen : public QWidget {
    Q_OBJECT
public:
    TelegramBotScreen(std::unique_ptr<TelegramIntegrationBloc> bloc, QWidget *parent = nullptr);
    ~TelegramBotScreen() override;
    TelegramIntegrationBloc *bloc() const { return _bloc.get(); }
    // The window became active again (back from the messenger): load again.
    void onApplicationResumed();
    kit::BaseSwitch *connectionSwitch() const;
    bool showsProgress() const;
    // The notification rows are shown or sliding in.
    bool notificationsShown() const;
    kit::BaseSwitch *assignedSwitch() const;
    kit::BaseSwitch *messagesSwitch() const;
    QWidget *notificationRows() const { return _group; }
    // "Copy link" of the note shown when the bot link could not be opened; null while hidden.
    QAbstractButton *copyLinkButton() const;

private:
    void render();
    std::unique_ptr<TelegramIntegrationBloc> _bloc;
    QWidget *_linkNote = nullptr;
    bool _isLoaded = false;
    bool _isLoading = true;
    bool _isConnected = false;
    bool _assigned = false;
    bool _messages = false;
    QWidget *_rows = nullptr;
    QWidget *_group = nullptr; // the notification rows, sliding in and out
};

class MaxBotScreen : public QWidget {
    Q_OBJECT
public:
    MaxBotScreen(std::unique_ptr<MaxIntegrationBloc> bloc, QWidget *parent = nullptr);
    ~MaxBotScreen() override;
    MaxIntegrationBloc *bloc() const { return _bloc.get(); }
    void onApplicationResumed();
    kit::BaseSwitch *connectionSwitch() const;
    QAbstractButton *retryButton() const;
    bool notificationsShown() const;
    kit::BaseSwitch *assignedSwitch() const;
    QWidget *rowsGroup() const { return _rows; }
    QWidget *notificationRows() const { return _group; }

private:
    void render();
    std::unique_ptr<MaxIntegrationBloc> _bloc;
    QWidget *_linkNote = nullptr;
    QWidget *_rows = nullptr;
    QWidget *_group = nullptr; // the notification rows, sliding in and out
};

// The switch of one e-mail integration setting, with its description.
class EmailSwitchScreen : public QWidget {
    Q_OBJECT
public:
    enum class Kind { taskByEmail, emailReport };
    EmailSwitchScreen(Kind kind, std::unique_ptr<IntegrationsBasicCubit> cubit, QString intakeAddress,
                      std::function<void(const QString &)> openMailto, QWidget *parent = nullptr);
    ~EmailSwitchScreen() override;
    IntegrationsBasicCubit *cubit() const { return _cubit.get(); }
    kit::BaseSwitch *toggle() const { return _switch; }
    QLabel *addressLink() const { return _address; }

private:
    Kind _kind;
    std::unique_ptr<IntegrationsBasicCubit> _cubit;
    kit::BaseSwitch *_switch = nullptr;
    QLabel *_address = nullptr;
};

class SubscribeSocialScreen : public QWidget {
    Q_OBJECT
public:
    SubscribeSocialScreen(bool isSection, std::function<void(const QString &)> openUrl, QWidget *parent = nullptr);
    // The header picture chosen for a language code.
    static QString headerPicture(const QString &languageCode);
    QString shownHeader() const { return _header; }

private:
    QString _header;
};

// The home-screen tile settings: which list the task-list tile shows, where the add tile puts
// new tasks. Stored on this device and announced on the tasks bus.
class WidgetsSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // pickProject: the project picker; completes with the picked {uid, name} or an invalid value.
    using ProjectPicker = std::function<QCoro::Task<QVariant>(QWidget *context)>;
    WidgetsSettingsScreen(bool isSection, SettingsService &settings, ProjectPicker pickProject,
                          QWidget *parent = nullptr);
    ~WidgetsSettingsScreen() override;
    QAbstractButton *listRow(int type) const;    // by TaskListWidgetType code
    QAbstractButton *createRow(int value) const; // 0 Today, 1 Inbox
    bool listRowChecked(int type) const;
    bool createRowChecked(int value) const;
    QString projectText() const;
    // What a row's tap does.
    QCoro::Task<> chooseList(int type);
    void chooseCreate(int value);

private:
    void rebuild();
    void store(const TaskListWidgetTypeData &data);
    bool _isSection;
    SettingsService &_settings;
    ProjectPicker _pickProject;
    std::unique_ptr<TaskListWidgetTypeData> _data;
    int _createType = 0;
    QWidget *_content = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::integrations
