/*
 * Supplies the text allowed between a Russian date and time: blanks around at most one connecting
 * word or comma.
 */
#include "date_parser/locales/ru/refiners/ru_refiners.h"

namespace date_parser::ru {

const EcmaRegex &RUMergeDateTimeRefiner::patternBetween() {
    static const EcmaRegex p(QStringLiteral("^\\s*(?:в|около|примерно|на|,)?\\s*$"));
    return p;
}

} // namespace date_parser::ru
