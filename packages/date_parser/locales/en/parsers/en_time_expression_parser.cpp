/*
 * Adds the English wording around clock times to the shared time expression parser. The base class
 * extracts the hour first, and the words at the end of the match then correct the hour and the
 * meridiem.
 */
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

QString ENTimeExpressionParser::primaryPrefix() const { return QStringLiteral("(?:(?:at|from)\\s*)??"); }
// The negative lookahead refuses a time followed directly by a slash, as in "10/12".
QString ENTimeExpressionParser::primarySuffix() const {
    return QStringLiteral("(?:\\s*(?:o\\W*clock|at\\s*night|in\\s*the\\s*(?:morning|afternoon)))?(?!/)(?=\\W|$)");
}
QString ENTimeExpressionParser::followingPhase() const {
    return QStringLiteral("\\s*(?:\\-|\\–|\\~|\\〜|to|until|through|till|\\?)\\s*");
}

std::optional<ParsingComponents> ENTimeExpressionParser::extractPrimaryTimeComponents(const ParsingContext &context,
                                                                                      const RegExpChronoMatch &match) {
    auto c = AbstractTimeExpressionParser::extractPrimaryTimeComponents(context, match);
    if (!c) return c;
    const QString whole = match.text(0);
    // Read once before any correction, so the tests below see the hour as the base class extracted
    // it.
    const int hour = c->get(Component::hour).value_or(0);
    if (whole.endsWith(QLatin1String("night"))) {
        // "9 at night" becomes 21 and PM, while "2 at night" stays 2 and becomes AM. Hours from 12
        // up are left alone.
        if (hour >= 6 && hour < 12) {
            c->assign(Component::hour, hour + 12);
            c->assign(Component::meridiem, int(Meridiem::PM));
        } else if (hour < 6) {
            c->assign(Component::meridiem, int(Meridiem::AM));
        }
    }
    if (whole.endsWith(QLatin1String("afternoon"))) {
        c->assign(Component::meridiem, int(Meridiem::PM));
        // "3 in the afternoon" becomes 15, while 12 already is the right hour and stays.
        if (hour >= 0 && hour <= 6) c->assign(Component::hour, hour + 12);
    }
    if (whole.endsWith(QLatin1String("morning"))) c->assign(Component::meridiem, int(Meridiem::AM));
    c->addTag(QStringLiteral("parser/ENTimeExpressionParser"));
    return c;
}

} // namespace date_parser::en
