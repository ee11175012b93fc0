#pragma once

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace vel {

namespace l10n_detail {
struct Catalogue;
}

// The message catalogue of one interface language ("en", "es", "pt", "ru"). The texts live in one
// JSON catalogue per language, compiled in as resources; every key has a typed member below.
// Cheap to create and copy; the parsed catalogues are shared for the process.
class AppLocalizations {
public:
    static const QStringList &supportedLanguages(); // en, es, pt, ru: the order handed to the toolkit

    const QString &localeName() const { return _localeName; }

    // A plain text by key; a missing key gives the key itself (and a logged warning).
    QString text(const QString &key) const;
    // A plural message by key for a count, "{count}" replaced by the count in decimal digits.
    QString plural(const QString &key, qint64 count, const QList<QPair<QString, QString>> &args = {}) const;
    bool contains(const QString &key) const;
    // Whether the key is a message with plural forms (read through plural(), never text()).
    bool isPlural(const QString &key) const;
    QStringList keys() const;

#include "core/l10n/app_localizations_accessors.generated.h"

private:
    friend AppLocalizations lookupAppLocalizations(const QString &languageCode);
    AppLocalizations(QString localeName, std::shared_ptr<const l10n_detail::Catalogue> catalogue)
        : _localeName(std::move(localeName)), _catalogue(std::move(catalogue)) {}
    static QString format(QString text, const QList<QPair<QString, QString>> &args);

    QString _localeName;
    std::shared_ptr<const l10n_detail::Catalogue> _catalogue;
};

// The variant for a language code ("en", "es", "pt", "ru"); any other code throws ArgumentError
// (callers outside the view tree map unknown codes to English first).
AppLocalizations lookupAppLocalizations(const QString &languageCode);
inline AppLocalizations lookupAppLocalizations(const QLocale &locale) {
    return lookupAppLocalizations(QLocale::languageToCode(locale.language()));
}

// The loader the root view installs: which locales it serves and how it loads them.
namespace AppLocalizationsDelegate {
bool isSupported(const QString &languageCode);
bool isSupported(const QLocale &locale);
AppLocalizations load(const QLocale &locale);
inline bool shouldReload() { return false; }
} // namespace AppLocalizationsDelegate

// The catalogue of the current interface language. The root view installs the language when it
// starts and whenever the user changes it; asking before that throws StateError.
AppLocalizations localization();
// Installs the current interface language; a code that is not one of the four resolves to "en".
void setCurrentLanguage(const QString &languageCode);
// The installed language code, or empty before the root view installed one.
QString currentLanguage();
void clearCurrentLanguage();

// Installs a language for the lifetime of the object and restores the previous one (tests, and
// code that renders texts for another account's language).
class ScopedLanguage {
public:
    explicit ScopedLanguage(const QString &languageCode);
    ~ScopedLanguage();
    ScopedLanguage(const ScopedLanguage &) = delete;
    ScopedLanguage &operator=(const ScopedLanguage &) = delete;

private:
    QString _previous;
};

} // namespace vel
