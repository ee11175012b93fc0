#pragma once

// The appearance settings: a small preview of a task list, "System" or a fixed theme (the grid
// of the ten themes) and the text size. Changes go through the theme manager, which stores them
// and tells the window to repaint.

#include "core/theme/theme_settings.h"
#include "screens/settings/settings_environment.h"

#include <QAbstractButton>
#include <QWidget>
#include <optional>

class QSlider;

namespace vel::settings {

// The order of the theme grid.
const std::vector<ThemeModeSetting> &themeGridOrder();
// Columns of the grid for a width: width / 64 rounded down, 1..5.
int themeGridColumns(int width, double textScale = 1.0);

class AppearanceSettingsScreen : public QWidget {
    Q_OBJECT
public:
    AppearanceSettingsScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent = nullptr);
    ~AppearanceSettingsScreen() override;
    // The grid's sample of a theme (nullptr while "System" hides the grid).
    QAbstractButton *sample(ThemeModeSetting setting) const;
    QAbstractButton *modeSegment(bool system) const;
    QAbstractButton *textSizeOption(TextSizeSetting size) const;
    QSlider *textSizeSlider() const;
    bool applyingTextSize() const { return _applying; }

private:
    void rebuild();
    void selectTheme(ThemeModeSetting setting);
    void selectTextSize(TextSizeSetting size);

    SettingsEnvironment _env;
    bool _isSection;
    QWidget *_content = nullptr;
    int _listener = 0;
    std::optional<TextSizeSetting> _selected;
    std::optional<TextSizeSetting> _pending;
    bool _applying = false;
};

} // namespace vel::settings
