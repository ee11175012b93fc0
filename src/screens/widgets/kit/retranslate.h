#pragma once

// Switching the interface language without rebuilding the window: every text a widget shows
// that is a catalogue text of the old language becomes the same text of the new language, and
// then every widget is told (QEvent::LanguageChange), so views that compose texts from values
// build them again. Lists painted by delegates read their texts when they paint.

#include <QString>

namespace vel::kit {

// Installs the new language and re-translates every widget of the application; answers how
// many texts changed. The old language is the one installed before.
int switchInterfaceLanguage(const QString &languageCode);

// Installs Qt's own texts (the file dialog's, the standard buttons') of the language, in place
// of the ones installed before; English needs none.
void installToolkitTranslations(const QString &languageCode);

// Repaints every widget of every window (after a change of the look).
void repaintAllWindows();

} // namespace vel::kit
