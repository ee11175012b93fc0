#pragma once

#include "core/l10n/app_localizations.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace vel {

// Language codes inside the application ("en", "es", "pt", "ru") and the names the server uses
// ("english", "spanish", "portuguese", "russian").
class LanguageHelper {
public:
    struct Language {
        QString code;
        QString nativeName;
    };
    // Case-insensitive; an unknown code gives "english".
    static QString toServerLanguage(const QString &code);
    // Case-insensitive; an unknown name gives "en".
    static QString fromServerLanguage(const QString &name);
    // The native name of the first entry with the selected code; none when no entry has it.
    static std::optional<QString> getSelectedLanguage(const QList<Language> &languages, const QString &selected);
};

namespace LocalizationHelper {
// The server name by exact, case-sensitive comparison; anything else gives "english".
QString getFullLanguageName(const QString &code);
// The installed catalogue; StateError "Localizations not found. Ensure localization is
// initialized properly." when none is installed.
AppLocalizations getLocalizations();
// The language of the installed catalogue ("en", "es", "pt", "ru").
QString getLanguageName();
} // namespace LocalizationHelper

} // namespace vel
