/*
 * Supplies the Russian wording around clock times and time ranges to the shared time expression
 * parser, and tags its results.
 */
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

// The prefix is optional and lazy, so the match is first tried without "в" or "с".
QString RUTimeExpressionParser::primaryPrefix() const { return QStringLiteral("(?:(?:в|с)\\s*)??"); }
QString RUTimeExpressionParser::primarySuffix() const {
    return QStringLiteral("(?:\\s*(?:утра|дня|вечера|ночи))?(?!/)(?=\\W|$)");
}
QString RUTimeExpressionParser::followingPhase() const { return QStringLiteral("\\s*(?:\\-|\\–|\\~|\\〜|до|по)\\s*"); }

std::optional<ParsingComponents> RUTimeExpressionParser::extractPrimaryTimeComponents(const ParsingContext &context,
                                                                                      const RegExpChronoMatch &match) {
    auto c = AbstractTimeExpressionParser::extractPrimaryTimeComponents(context, match);
    // The base class may reject the match, so the tag is added only when there are components.
    if (c) c->addTag(QStringLiteral("parser/RUTimeExpressionParser"));
    return c;
}

} // namespace date_parser::ru
