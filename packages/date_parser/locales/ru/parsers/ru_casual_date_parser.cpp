/*
 * Recognizes single Russian words for a day or the present moment, such as "сегодня" or "завтра",
 * and resolves them against the reference.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"

namespace date_parser::ru {

const EcmaRegex &RUCasualDateParser::innerPattern(const ParsingContext &) {
    static const EcmaRegex p(QStringLiteral("(сейчас|сегодня|завтра|вчера|позавчера|послезавтра)(?=\\W|$)"));
    return p;
}

Extracted RUCasualDateParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    // The lookahead consumes nothing, so the whole match is the word itself and can be compared
    // directly.
    const QString lower = match.text(0).toLower();
    const ReferencePtr &ref = context.reference();
    std::optional<ParsingComponents> c;
    if (lower == QStringLiteral("сейчас")) {
        c = casual_references::now(ref);
    } else if (lower == QStringLiteral("сегодня")) {
        c = casual_references::today(ref);
    } else if (lower == QStringLiteral("вчера")) {
        c = casual_references::yesterday(ref);
    } else if (lower == QStringLiteral("завтра")) {
        c = casual_references::tomorrow(ref);
    } else if (lower == QStringLiteral("позавчера") || lower == QStringLiteral("послезавтра")) {
        TimeUnits units;
        // These words lie two days away from the reference: "позавчера" is the day before
        // yesterday (-2), "послезавтра" the day after tomorrow (+2). The key "d" is the one the
        // unit dictionary uses for days.
        units.set(QStringLiteral("d"), lower == QStringLiteral("позавчера") ? -2 : 2);
        c = ParsingComponents::createRelativeFromReference(ref, units);
    } else {
        return {};
    }
    // Every branch that gets here has filled the optional, which makes the dereference valid.
    c->addTag(QStringLiteral("parser/RUCasualDateParser"));
    return std::move(*c);
}

} // namespace date_parser::ru
