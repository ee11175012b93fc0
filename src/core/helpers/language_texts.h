#pragma once

#include <QString>

namespace vel {

// Texts held as literals in four languages: Russian, Portuguese, Spanish, and English for every
// other language. Without a code the current interface language decides.
struct LanguageTexts {
    QString en, es, pt, ru;
    QString pick(const QString &languageCode) const;
    QString pick() const;
};

// The language part of a code ("pt-BR" and "pt_BR" give "pt"), lower-cased.
QString baseLanguage(const QString &code);

} // namespace vel
