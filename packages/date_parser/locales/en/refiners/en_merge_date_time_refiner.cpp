/*
 * Supplies the text allowed between a date and a time; the connecting word is optional, so blank
 * space is enough.
 */
#include "date_parser/locales/en/refiners/en_refiners.h"

namespace date_parser::en {

const EcmaRegex &ENMergeDateTimeRefiner::patternBetween() {
    static const EcmaRegex p(QStringLiteral("^\\s*(T|at|after|before|on|of|,|-)?\\s*$"));
    return p;
}

} // namespace date_parser::en
