#pragma once

#include "data/services/settings_service/settings_service.h"
#include "platform/preferences/preferences_store.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <memory>

namespace vel {

// What the settings store needs from the rest of the application, handed in by the
// composition root so this library stays below the sync engine and the event buses.
struct SettingsServiceHooks {
    // Asks the sync service for a sync with its defaults, not awaited. Left empty while no sync
    // service is registered; the composition root checks the locator inside it.
    std::function<void()> requestSync;
    // Fires the matching event on the tasks bus.
    std::function<void(SettingsBusEvent)> fireTasksEvent;
    // The platform's locale name ("en_US"); the system locale when empty.
    std::function<QString()> localeName;
};

class SettingsServiceImpl final : public SettingsService {
    Q_OBJECT
public:
    explicit SettingsServiceImpl(std::shared_ptr<PreferencesStore> prefs, SettingsServiceHooks hooks = {});

    SettingValue getParameter(SettingsArgument argument) override;
    QCoro::Task<> updateParameter(SettingsArgument argument, SettingValue value, bool startSync = true) override;
    qint64 getUsn(SettingsArgument argument) const override;
    Settings getSyncSettings() override;
    QCoro::Task<> setupSettings(const Settings &settings) override;
    std::optional<qint64> getCanShow() const override;
    QCoro::Task<bool> setCanShow(qint64 value) override;
    CalendarProjectFilter getCalendarProjectFilter(const QString &account) override;
    QCoro::Task<bool> setCalendarProjectFilter(const QString &account, const QStringList &projects,
                                               const QStringList &employees) override;
    TaskSwipeAction getRightSwipeAction() override;
    QCoro::Task<> enableFirstAssignTutorial(const QString &login) override;
    bool consumeFirstAssignTutorial(const QString &login) override;
    void reloadTaskNameFully() override;

    void setHooks(SettingsServiceHooks hooks) { _hooks = std::move(hooks); }

    // The key of the per-account calendar filter.
    static QString calendarProjectFilterKey(const QString &account);
    static QString toServerLanguage(const QString &code);
    static QString fromServerLanguage(const QString &name);

private:
    // Stores a value with a given version, as the server's record dictates (no sync, no raise).
    void initParameter(SettingsArgument argument, const PrefValue &value, std::optional<qint64> usn);
    // Whether a local change of the setting is newer than the server's version of it.
    bool localIsNewer(SettingsArgument argument, qint64 serverUsn) const;
    // Stores the server's value and version unless the local change is newer.
    void takeServer(SettingsArgument argument, const PrefValue &value, qint64 serverUsn);
    void initServerAchievement(const QString &awards);

    QString localeName() const;
    std::optional<QString> textSizeAccountKey() const;
    nlohmann::ordered_json readTextSizes() const;
    TaskSwipeAction readRightSwipeAction();
    AchievementData readAchievementData();
    void fire(SettingsBusEvent event) const;
    void storeVersioned(const SettingSpec &setting, PrefValue value);
    void raiseUsn(const SettingSpec &setting);
    QCoro::Task<> awaitedWrite(const QString &what, const QString &rejectedMessage, QCoro::Task<bool> write,
                               const QString &failLog, const QString &reloadFailLog);

    std::shared_ptr<PreferencesStore> _prefs;
    SettingsServiceHooks _hooks;
    TaskSwipeAction _rightSwipeAction = TaskSwipeAction::notSet;
    bool _taskNameFully = false;
    std::optional<QString> _consumedFirstAssignLogin;
    // The damaged stored text last logged for each key, so a damage is logged once, not per read.
    QHash<QString, QString> _corruptLogged;
    bool noteCorrupt(const QString &key, const QString &text);
};

} // namespace vel
