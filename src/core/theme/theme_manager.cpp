/*
 * Resolves the stored look into a theme: setting() reads the store, resolvedSetting() replaces
 * system with light or dark, and theme() fetches the matching ThemeData. No resolved value is
 * cached here, so notifyListeners() only announces a change and carries no new value.
 */
#include "core/theme/theme_manager.h"

#include <QGuiApplication>
#include <QPalette>

namespace vel {

ThemeManager &ThemeManager::instance() {
    static ThemeManager *manager = new ThemeManager();
    return *manager;
}

ThemeManager::ThemeManager() {
    // Until the platform layer tells us, judge the system by the window colour of the palette
    // the platform gave the application before any theme of ours was applied.
    bool dark = false;
    // qGuiApp is null until the application object exists, and the answer is then light. The
    // lambda below keeps this one reading, so a later palette change does not alter it.
    if (qGuiApp) dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    _systemDark = [dark] { return dark; };
}

void ThemeManager::setSettingsStore(std::shared_ptr<ThemeSettingsStore> store) { _store = std::move(store); }

void ThemeManager::setSystemDarkProvider(std::function<bool()> provider) { _systemDark = std::move(provider); }

bool ThemeManager::systemIsDark() const { return _systemDark && _systemDark(); }

ThemeModeSetting ThemeManager::setting() const { return _store ? _store->themeMode() : ThemeModeSetting::system; }

ThemeModeSetting ThemeManager::resolvedSetting() const {
    const ThemeModeSetting s = setting();
    if (s != ThemeModeSetting::system) return s;
    return systemIsDark() ? ThemeModeSetting::dark : ThemeModeSetting::light;
}

bool ThemeManager::isDarkTheme() const { return isDarkLook(resolvedSetting()); }

const ThemeData &ThemeManager::theme() const { return ThemeResource::forSetting(resolvedSetting()); }

// The current look stands in for the plain theme of its own brightness: with forest, darkTheme()
// gives forest and lightTheme() the plain light theme; with coffee, lightTheme() gives coffee.
const ThemeData &ThemeManager::lightTheme() const { return isDarkTheme() ? ThemeResource::lightTheme() : theme(); }

const ThemeData &ThemeManager::darkTheme() const { return isDarkTheme() ? theme() : ThemeResource::darkTheme(); }

AppTypography ThemeManager::typography() const {
    return AppTypography(_store ? _store->textSize() : TextSizeSetting::normal);
}

QCoro::Task<void> ThemeManager::updateThemeMode(ThemeModeSetting setting) {
    // Anyone who asks for theme() during the notification reads the store, so the write has to
    // finish first.
    if (_store) co_await _store->updateThemeMode(setting);
    notifyListeners();
}

QCoro::Task<void> ThemeManager::updateTextSize(TextSizeSetting setting) {
    if (_store) co_await _store->updateTextSize(setting);
    notifyListeners();
}

int ThemeManager::addListener(std::function<void()> listener) {
    const int id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void ThemeManager::removeListener(int id) { _listeners.erase(id); }

void ThemeManager::notifyListeners() {
    // Copy first: a listener may remove itself.
    const auto listeners = _listeners;
    // The copy fixes this round: a listener added during it waits for the next one, and one
    // removed by another listener still gets this call.
    for (const auto &[id, listener] : listeners)
        if (listener) listener();
    Q_EMIT changed();
}

} // namespace vel
