/*
 * Turns a text into date results in two stages: parsers find phrases, then refiners rework the
 * list of results. parse builds one context over the search text, lets executeParser scan it once
 * for each parser, sorts what was found by position and hands the list from refiner to refiner.
 * The word-boundary base class wraps a parser's own pattern and then hides the wrapping, so its
 * subclasses see their own group numbers. The order of both lists matters, and
 * includeCommonConfiguration fixes where the shared entries stand around the locale's own.
 */
#include "date_parser/chrono.h"

#include "date_parser/common/refiners/refiners.h"
#include "date_parser/common/parsers/iso_format_parser.h"
#include "date_parser/locales/en/configuration.h"
#include "date_parser/locales/ru/configuration.h"

#include <algorithm>

namespace date_parser {

// Valid results slide down over dropped ones and the tail is erased at the end, so order is kept.
// With A, B, C and B invalid, C moves to slot 1, kept ends at 2 and slot 2 is erased.
std::vector<ParsingResult> Filter::refine(const ParsingContext &context, std::vector<ParsingResult> results) {
    // Kept in place: a long text can give hundreds of thousands of results.
    size_t kept = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!isValid(context, results[i])) continue;
        // While nothing has been dropped, kept equals i, and the test avoids moving an element
        // onto itself.
        if (kept != i) results[kept] = std::move(results[i]);
        ++kept;
    }
    results.erase(results.begin() + qsizetype(kept), results.end());
    return results;
}

// The source text of the inner pattern is the cache key. The added leading group shifts the inner
// groups up by one, which extract undoes. An inner pattern with alternatives at its top level must
// group them, or the boundary binds to the first one only.
const EcmaRegex &AbstractParserWithWordBoundaryChecking::pattern(const ParsingContext &context) {
    const EcmaRegex &inner = innerPattern(context);
    if (!_cachedPattern.isValid() || inner.source() != _cachedInnerSource || _cachedPattern.source().isEmpty()) {
        _cachedInnerSource = inner.source();
        // Ё and ё are listed apart because they lie outside the А-Я and а-я ranges.
        _cachedPattern = EcmaRegex(QStringLiteral("([^0-9A-Za-zА-Яа-яЁё_]|^)") + inner.source(), inner.flags());
    }
    return _cachedPattern;
}

Extracted AbstractParserWithWordBoundaryChecking::extract(const ParsingContext &context, RegExpChronoMatch &match) {
    // The length of group 1 has to be read first, because the loop below overwrites that group.
    const qsizetype p = match.length(1);
    match.index += p;
    match.set(0, match.text(0).mid(p));
    // Groups move down in ascending order, so each is read before it is overwritten. Group 2
    // becomes group 1, group 3 becomes group 2, and so on.
    for (int i = 2; i <= match.groupCount(); ++i) match.set(i - 1, match.raw(i));
    return innerExtract(context, match);
}

namespace configurations {
// Each insert at the front lands before the previous one, so the refiners run as overlap removal,
// timezone offset, weekday merge, the locale's own, timezone abbreviation, overlap removal,
// forward date and unlikely-format filter.
Configuration includeCommonConfiguration(Configuration c) {
    c.parsers.insert(c.parsers.begin(), std::make_shared<ISOFormatParser>());
    c.refiners.insert(c.refiners.begin(), std::make_shared<MergeWeekdayComponentRefiner>());
    c.refiners.insert(c.refiners.begin(), std::make_shared<ExtractTimezoneOffsetRefiner>());
    c.refiners.insert(c.refiners.begin(), std::make_shared<OverlapRemovalRefiner>());
    c.refiners.push_back(std::make_shared<ExtractTimezoneAbbrRefiner>());
    c.refiners.push_back(std::make_shared<OverlapRemovalRefiner>());
    c.refiners.push_back(std::make_shared<ForwardDateRefiner>());
    c.refiners.push_back(std::make_shared<UnlikelyFormatFilter>(true));
    return c;
}
} // namespace configurations

ChronoInstance::ChronoInstance(Configuration configuration) : _configuration(std::move(configuration)) {}

std::shared_ptr<ChronoInstance> ChronoInstance::withLocale(const QString &locale, bool littleEndian) {
    QString l = locale.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    // A locale without an underscore comes back whole, so "ru" and "ru-RU" both end as "ru".
    l = l.section(QLatin1Char('_'), 0, 0);
    if (l == QLatin1String("ru")) return std::make_shared<ChronoInstance>(ru::createCasualConfiguration(littleEndian));
    return std::make_shared<ChronoInstance>(en::createCasualConfiguration(littleEndian));
}

std::vector<ParsingResult> ChronoInstance::executeParser(const ParsingContext &context, Parser &parser,
                                                         SearchText &search) {
    std::vector<ParsingResult> results;
    const EcmaRegex &re = parser.pattern(context);
    const qsizetype length = context.text().size();
    qsizetype offset = 0;
    // The bound is inclusive, so a pattern that can match nothing is also tried at the very end.
    while (offset <= length) {
        const QRegularExpressionMatch m = re.matchValid(search.from(offset));
        if (!m.hasMatch()) break;
        RegExpChronoMatch match(m, re.captureCount(), offset);
        // Saved before extract, which may move match.index.
        const qsizetype matchStart = match.index;
        Extracted value = parser.extract(context, match);
        qsizetype next = 0;
        if (std::holds_alternative<std::monostate>(value)) {
            // A parser that rejects a match can skip more text by moving match.index forward
            // first.
            next = match.index + 1;
        } else {
            std::optional<ParsingResult> result;
            if (auto *r = std::get_if<ParsingResult>(&value)) {
                result = std::move(*r);
            } else if (auto *c = std::get_if<ParsingComponents>(&value)) {
                result = ParsingResult(context.reference(), match.index, match.text(0), std::move(*c));
            } else {
                result = ParsingResult(context.reference(), match.index, match.text(0),
                                       context.createParsingComponents(std::get<KnownValues>(value)));
            }
            // The search resumes after the phrase the parser returned, not after the whole regular
            // expression match, so text it left out can be matched again.
            next = result->index + result->text.size();
            results.push_back(std::move(*result));
        }
        // Every step moves past the start of the match, so the search always ends.
        offset = std::max(next, matchStart + 1);
    }
    return results;
}

std::vector<ParsingResult> ChronoInstance::parse(const QString &text, const ReferenceWithTimezone &reference,
                                                 ParsingOption option) const {
    SearchText search(text);
    const bool cleaned = search.text() != text;
    ParsingContext context(search.text(), reference, option);
    std::vector<ParsingResult> results;
    for (const auto &parser : _configuration.parsers) {
        auto found = executeParser(context, *parser, search);
        for (auto &r : found) results.push_back(std::move(r));
    }
    // Stable, so results at the same index stay in the order of the parser list.
    std::stable_sort(results.begin(), results.end(),
                     [](const ParsingResult &a, const ParsingResult &b) { return a.index < b.index; });
    for (const auto &refiner : _configuration.refiners) results = refiner->refine(context, std::move(results));
    if (cleaned) {
        // Phrases are slices of the text: give them back as the caller wrote them.
        for (auto &r : results) r.text = text.mid(r.index, r.text.size());
    }
    return results;
}

namespace Chrono {
ChronoInstance &en() {
    static const std::shared_ptr<ChronoInstance> instance = ChronoInstance::withLocale(QStringLiteral("en"));
    return *instance;
}
std::shared_ptr<ChronoInstance> create() { return ChronoInstance::withLocale(QStringLiteral("ru"), true); }
} // namespace Chrono

} // namespace date_parser
