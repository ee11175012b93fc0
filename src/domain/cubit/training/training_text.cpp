/*
 * Picks one of four fixed UTF-8 strings by the base language of a code, and falls back to the
 * English one for other languages and for a null translation.
 */
#include "domain/cubit/training/training_text.h"

#include "core/helpers/language_texts.h"
#include "core/l10n/app_localizations.h"

namespace vel {

QString TrainingText::pick(const QString &languageCode) const {
    const QString lang = baseLanguage(languageCode);
    const char *t = lang == QLatin1String("ru") ? ru
            : lang == QLatin1String("pt")       ? pt
            : lang == QLatin1String("es")       ? es
                                                : en;
    return QString::fromUtf8(t ? t : en);
}

QString TrainingText::pick() const { return pick(currentLanguage()); }

} // namespace vel
