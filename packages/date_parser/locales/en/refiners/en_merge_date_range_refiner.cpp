/*
 * Supplies the connecting text, such as "to" or a dash, allowed between two results joined into a
 * range.
 */
#include "date_parser/locales/en/refiners/en_refiners.h"

namespace date_parser::en {

const EcmaRegex &ENMergeDateRangeRefiner::patternBetween() {
    static const EcmaRegex p(QStringLiteral("^\\s*(to|-|–|until|through|till)\\s*$"));
    return p;
}

} // namespace date_parser::en
