#pragma once

#include "core/theme/app_typography.h"
#include "core/theme/resources/theme_resource.h"
#include "core/theme/theme_settings.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace vel {

// Where the theme manager reads and stores the two choices; the settings service implements it
// (parameters themeMode and textSize). Reading never fails; writes may.
class ThemeSettingsStore {
public:
    virtual ~ThemeSettingsStore() = default;
    virtual ThemeModeSetting themeMode() const = 0;
    virtual TextSizeSetting textSize() const = 0;
    virtual QCoro::Task<void> updateThemeMode(ThemeModeSetting setting) = 0;
    virtual QCoro::Task<void> updateTextSize(TextSizeSetting setting) = 0;
};

// A store made of four callables, so the composition root can hand the theme manager the settings
// service's themeMode and textSize parameters (stored as their ids) without this library
// depending on it.
class FunctionThemeSettingsStore final : public ThemeSettingsStore {
public:
    std::function<std::optional<int>()> readThemeId;
    std::function<QVariant()> readTextSizeId;
    std::function<QCoro::Task<void>(int)> writeThemeId;
    std::function<QCoro::Task<void>(int)> writeTextSizeId;

    ThemeModeSetting themeMode() const override { return themeModeFromId(readThemeId ? readThemeId() : std::nullopt); }
    TextSizeSetting textSize() const override { return textSizeFromId(readTextSizeId ? readTextSizeId() : QVariant()); }
    QCoro::Task<void> updateThemeMode(ThemeModeSetting setting) override {
        if (writeThemeId) co_await writeThemeId(themeModeId(setting));
    }
    QCoro::Task<void> updateTextSize(TextSizeSetting setting) override {
        if (writeTextSizeId) co_await writeTextSizeId(textSizeId(setting));
    }
};

// Turns the stored look and text size into the theme the root view applies. It keeps no state
// of its own: every answer is read from the store at the moment of asking. One per process.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static ThemeManager &instance();

    // The composition root installs the settings-backed store; without one the manager answers
    // system and normal.
    void setSettingsStore(std::shared_ptr<ThemeSettingsStore> store);
    std::shared_ptr<ThemeSettingsStore> settingsStore() const { return _store; }
    // Whether the operating system currently reports dark brightness; an empty provider takes the
    // last one away (the system then counts as light).
    void setSystemDarkProvider(std::function<bool()> provider);
    bool systemIsDark() const;

    ThemeModeSetting setting() const;
    ThemeModeSetting resolvedSetting() const;
    bool isDarkTheme() const;
    Brightness themeMode() const { return isDarkTheme() ? Brightness::dark : Brightness::light; }
    const ThemeData &theme() const;
    const ThemeData &lightTheme() const;
    const ThemeData &darkTheme() const;
    AppTypography typography() const;

    // Store the choice, then notify. A failure of the store reaches the caller, without notifying.
    QCoro::Task<void> updateThemeMode(ThemeModeSetting setting);
    QCoro::Task<void> updateTextSize(TextSizeSetting setting);

    // Listeners are called on every change (also when the operating system's brightness changes
    // or when the signed-in account changes and its text size must be read again).
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    void notifyListeners();

Q_SIGNALS:
    void changed();

private:
    ThemeManager();
    std::shared_ptr<ThemeSettingsStore> _store;
    std::function<bool()> _systemDark;
    std::map<int, std::function<void()>> _listeners;
    int _nextListener = 1;
};

} // namespace vel
