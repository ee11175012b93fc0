#pragma once

// A text of the training content in the four interface languages: Russian, Portuguese and
// Spanish have their own, every other language gets the English one.

#include <QString>

namespace vel {

struct TrainingText {
    const char *en;
    const char *es;
    const char *pt;
    const char *ru;
    // In the current interface language.
    QString pick() const;
    QString pick(const QString &languageCode) const;
};

} // namespace vel
