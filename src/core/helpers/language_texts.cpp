/*
 * Chooses one of four literal texts by the base language of a code, with English for codes that
 * match no other.
 */
#include "core/helpers/language_texts.h"

#include "core/l10n/app_localizations.h"

namespace vel {

QString baseLanguage(const QString &code) {
    QString c = code;
    const qsizetype cut = [&] {
        const qsizetype a = c.indexOf(u'-'), b = c.indexOf(u'_');
        // indexOf() gives -1 for a missing separator, so the smaller position counts only when
        // both exist: "zh_Hans-CN" is cut at 2.
        if (a < 0) return b;
        if (b < 0) return a;
        return std::min(a, b);
    }();
    if (cut >= 0) c = c.left(cut);
    return c.toLower();
}

QString LanguageTexts::pick(const QString &languageCode) const {
    const QString l = baseLanguage(languageCode);
    if (l == QLatin1String("ru")) return ru;
    if (l == QLatin1String("pt")) return pt;
    if (l == QLatin1String("es")) return es;
    return en;
}

QString LanguageTexts::pick() const { return pick(currentLanguage()); }

} // namespace vel
