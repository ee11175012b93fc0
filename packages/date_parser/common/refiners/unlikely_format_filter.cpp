#include "date_parser/common/refiners/refiners.h"

namespace date_parser {

bool UnlikelyFormatFilter::isValid(const ParsingContext &, const ParsingResult &result) {
    static const EcmaRegex onlyNumber(QStringLiteral("^\\d*(\\.\\d*)?$"));
    QString text = result.text;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space >= 0) text.remove(space, 1);
    if (onlyNumber.matches(text)) return false;
    if (!result.start.isValidDate()) return false;
    if (result.end && !result.end->isValidDate()) return false;
    if (_strict && result.start.isOnlyTime()) {
        return result.start.isCertain(Component::hour) && result.start.isCertain(Component::minute);
    }
    return true;
}

} // namespace date_parser
