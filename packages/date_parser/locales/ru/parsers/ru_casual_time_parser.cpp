/*
 * Maps Russian words for parts of the day, such as "утром" or "полночь", to the shared casual
 * times for the reference.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUCasualTimeParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(
            QStringLiteral("(?:этим)?\\s{0,3}(утром|днём|днем|вечером|ночью|полночь|полдень)(?=\\W|$)"));
    return p;
}

Extracted RUCasualTimeParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    // Group 1 leaves out the optional "этим" and the spaces after it, so "этим утром" is compared
    // as "утром".
    const QString word = match.text(1).toLower();
    const ReferencePtr &ref = context.reference();
    std::optional<ParsingComponents> c;
    // "днём" is often typed with a plain "е", so both spellings are listed here and in the
    // pattern.
    if (word == QStringLiteral("днём") || word == QStringLiteral("днем") || word == QStringLiteral("полдень")) {
        c = casual_references::noon(ref);
    } else if (word == QStringLiteral("вечером") || word == QStringLiteral("ночью")) {
        // "ночью" (at night) shares the evening time; midnight is reserved for the explicit word
        // "полночь".
        c = casual_references::evening(ref);
    } else if (word == QStringLiteral("полночь")) {
        c = casual_references::midnight(ref);
    } else if (word == QStringLiteral("утром")) {
        c = casual_references::morning(ref);
    } else {
        return {};
    }
    c->addTag(QStringLiteral("parser/RUCasualTimeParser"));
    return std::move(*c);
}

} // namespace date_parser::ru
