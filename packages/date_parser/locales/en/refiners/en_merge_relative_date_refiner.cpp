/*
 * Joins an amount of time to the date that follows it, as in "3 days before 15 March". The first
 * result must still end with its connecting word, which the pattern of ENTimeUnitAgoFormatParser
 * keeps in its match for "before". The amount is then read again from that text and counted from
 * the second result's date.
 */
#include "date_parser/locales/en/constants.h"
#include "date_parser/locales/en/refiners/en_refiners.h"

namespace date_parser::en {

namespace {
const EcmaRegex &beforeOrFrom() {
    static const EcmaRegex p(QStringLiteral("\\s+(before|from)$"), RegexFlags{false});
    return p;
}
const EcmaRegex &afterOrSince() {
    static const EcmaRegex p(QStringLiteral("\\s+(after|since)$"));
    return p;
}
} // namespace

bool ENMergeRelativeDateRefiner::shouldMergeResults(const QString &between, const ParsingResult &current,
                                                    const ParsingResult &next, const ParsingContext &) {
    static const EcmaRegex blank(QStringLiteral("^\\s*$"));
    if (!blank.matches(between)) return false;
    if (!beforeOrFrom().matches(current.text) && !afterOrSince().matches(current.text)) return false;
    // The second result must have a value for day, month and year, because its date becomes the
    // starting point of the count.
    return next.start.get(Component::day) && next.start.get(Component::month) && next.start.get(Component::year);
}

ParsingResult ENMergeRelativeDateRefiner::mergeResults(const QString &between, ParsingResult current,
                                                       ParsingResult next, const ParsingContext &) {
    TimeUnits units = parseTimeUnits(current.text);
    // For "3 days before 15 March" the amount turns into -3 days, which gives 12 March.
    if (beforeOrFrom().matches(current.text)) units = reverseTimeUnits(units);
    // This reference serves the calculation alone; the merged result keeps the one the second
    // result was parsed with.
    auto reference = std::make_shared<const ReferenceWithTimezone>(next.start.date());
    ParsingComponents components = ParsingComponents::createRelativeFromReference(reference, units);
    // The text is rebuilt from all three pieces, so that it covers the whole span starting at
    // current.index.
    return ParsingResult(next.reference, current.index, current.text + between + next.text, std::move(components));
}

} // namespace date_parser::en
