#pragma once

// The language of the user interface: the stored choice ("en", "es", "pt", "ru"), the languages
// the picker offers (read from the languages asset), and the switch, which stores the code, has
// the whole interface re-translated and announces AppLanguageUpdatedEvent. One per run.

#include "state/cubit.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace vel {

class SettingsService;
class UserStorage;

struct LanguageItem {
    QString code;
    QString nativeName;
    QString englishName;
    bool operator==(const LanguageItem &) const = default;
};

struct LanguageState {
    QString selectedLanguage;
    QList<LanguageItem> availableLanguages;
    bool operator==(const LanguageState &) const = default;
    QString toString() const;
};

// The offered languages of a JSON array of {"code", "nativeName", "englishName"}; throws
// FormatError on anything else.
QList<LanguageItem> parseLanguageItems(const QByteArray &json);

class LanguageCubit : public state::Cubit<LanguageState> {
public:
    static const QStringList &supportedLocales(); // en, es, pt, ru

    struct Hooks {
        // Re-translates every view into the language (awaited before the state changes).
        std::function<QCoro::Task<>(QString code)> reassemble;
        // Opens the language picker over the window.
        std::function<QCoro::Task<>()> showPicker;
        // The platform's language code; empty: the system locale's.
        std::function<QString()> platformLanguage;
        QString languagesAsset = QStringLiteral(":/assets/json/languages_json.json");
    };
    LanguageCubit(SettingsService &settings, const UserStorage *user, Hooks hooks);

    // With a signed-in user: takes the stored language, or the platform's when none is stored.
    QCoro::Task<> initialize();
    QCoro::Task<> changeLanguage(QString code);
    QCoro::Task<> showPickerDialog();

private:
    void loadLanguages();
    QString storedLanguage() const;

    SettingsService &_settings;
    const UserStorage *_user;
    Hooks _hooks;
};

} // namespace vel
