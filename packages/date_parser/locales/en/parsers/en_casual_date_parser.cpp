/*
 * Turns single words for a day or moment, such as "today" or "tmrw", into date components relative
 * to the reference. The pattern finds the word, and the extractor lowers its case and picks the
 * matching casual reference. Only "last night" is worked out here, from the hour of the reference.
 */
#include "date_parser/common/casual_references.h"
#include "date_parser/locales/en/parsers/en_parsers.h"

namespace date_parser::en {

const EcmaRegex &ENCasualDateParser::innerPattern(const ParsingContext &) {
    // The lookahead makes "tmrw" work although "tmr" stands first: "tmr" fails before the "w", and
    // the next alternative is tried.
    static const EcmaRegex p(QStringLiteral("(now|today|tonight|tomorrow|tmr|tmrw|yesterday|last\\s*night)(?=\\W|$)"));
    return p;
}

Extracted ENCasualDateParser::innerExtract(const ParsingContext &context, RegExpChronoMatch &match) {
    static const EcmaRegex lastNight(QStringLiteral("last\\s*night"));
    const QString lower = match.text(0).toLower();
    const ReferencePtr &ref = context.reference();
    std::optional<ParsingComponents> c;
    if (lower == QLatin1String("now")) {
        c = casual_references::now(ref);
    } else if (lower == QLatin1String("today")) {
        c = casual_references::today(ref);
    } else if (lower == QLatin1String("yesterday")) {
        c = casual_references::yesterday(ref);
    } else if (lower == QLatin1String("tomorrow") || lower == QLatin1String("tmr") || lower == QLatin1String("tmrw")) {
        c = casual_references::tomorrow(ref);
    } else if (lower == QLatin1String("tonight")) {
        c = casual_references::tonight(ref);
    } else if (lastNight.matches(lower)) {
        c = context.createParsingComponents();
        CalendarValue target = ref->instant();
        // Up to and including hour 6 the night still belongs to the current date: at 03:00 on the
        // 10th the target is the 10th, at 09:00 it is the 9th.
        if (target.hour() > 6) target = target.addDays(-1);
        assignSimilarDate(*c, target);
        c->imply(Component::hour, 0);
    } else {
        c = context.createParsingComponents();
    }
    c->addTag(QStringLiteral("parser/ENCasualDateParser"));
    return std::move(*c);
}

} // namespace date_parser::en
