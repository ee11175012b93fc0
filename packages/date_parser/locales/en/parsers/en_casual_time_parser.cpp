/*
 * Turns a word for a part of the day, with or without "this" before it, into components taken from
 * the casual references. The extractor compares the lower-cased word and tags what it gets, so a
 * word added to the pattern also needs a branch there.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENCasualTimeParser::innerPattern(const ParsingContext &) {
    // "this" stays outside the capturing group, so group 1 is the bare word in either case.
    static const EcmaRegex p(
            QStringLiteral("(?:this)?\\s{0,3}(morning|afternoon|evening|night|midnight|midday|noon)(?=\\W|$)"));
    return p;
}

Extracted ENCasualTimeParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    const QString word = match.text(1).toLower();
    const ReferencePtr &ref = context.reference();
    std::optional<ParsingComponents> c;
    if (word == QLatin1String("afternoon")) {
        c = casual_references::afternoon(ref);
    } else if (word == QLatin1String("evening") || word == QLatin1String("night")) {
        c = casual_references::evening(ref);
    } else if (word == QLatin1String("midnight")) {
        c = casual_references::midnight(ref);
    } else if (word == QLatin1String("morning")) {
        c = casual_references::morning(ref);
    } else if (word == QLatin1String("noon") || word == QLatin1String("midday")) {
        c = casual_references::noon(ref);
    } else {
        return {};
    }
    c->addTag(QStringLiteral("parser/ENCasualTimeParser"));
    return std::move(*c);
}

} // namespace date_parser::en
