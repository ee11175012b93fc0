/*
 * Translates between language codes and the server's language names through one small table
 * searched in order, with English as the fallback. The localization functions sit on top of the
 * installed catalogue and depend on a language having been installed first.
 */
#include "core/l10n/language_helper.h"

#include "core/errors/errors.h"

namespace vel {
namespace {
const QList<QPair<QString, QString>> &table() {
    static const QList<QPair<QString, QString>> t = {
            {QStringLiteral("ru"), QStringLiteral("russian")},
            {QStringLiteral("es"), QStringLiteral("spanish")},
            {QStringLiteral("pt"), QStringLiteral("portuguese")},
            {QStringLiteral("en"), QStringLiteral("english")},
    };
    return t;
}
} // namespace

QString LanguageHelper::toServerLanguage(const QString &code) {
    const QString c = code.toLower();
    // Only the input is folded, since the table is already lower case: "RU" becomes "ru" and gives
    // "russian", while "de" matches no row and falls through to English.
    for (const auto &[k, v] : table())
        if (k == c) return v;
    return QStringLiteral("english");
}

QString LanguageHelper::fromServerLanguage(const QString &name) {
    const QString n = name.toLower();
    for (const auto &[k, v] : table())
        if (v == n) return k;
    return QStringLiteral("en");
}

std::optional<QString> LanguageHelper::getSelectedLanguage(const QList<Language> &languages, const QString &selected) {
    for (const Language &l : languages)
        if (l.code == selected) return l.nativeName;
    return std::nullopt;
}

namespace LocalizationHelper {
QString getFullLanguageName(const QString &code) {
    // No case folding here, unlike toServerLanguage: "RU" finds no row and gives "english".
    for (const auto &[k, v] : table())
        if (k == code) return v;
    return QStringLiteral("english");
}

AppLocalizations getLocalizations() {
    if (currentLanguage().isEmpty())
        throw StateError(QStringLiteral("Localizations not found. Ensure localization is initialized properly."));
    return localization();
}

QString getLanguageName() { return localization().localeName(); }
} // namespace LocalizationHelper

} // namespace vel
