/*
 * Finds a clock time and, directly after it, an optional second time that makes it a range.
 * extract reads the first time from the primary match, then tries the following pattern on the
 * rest of the text. Both component readers return nothing for impossible values: a bad first time
 * drops the match, while a bad second one leaves the start alone. A meridiem that was not written
 * is often only implied, so that the other end of the range can still settle it.
 */
#include "date_parser/common/parsers/abstract_time_expression_parser.h"

namespace date_parser {

namespace {
// These group numbers hold for both patterns, as group 1 is the lead-in in each. A locale's prefix
// or following phrase must therefore use non-capturing groups, or the hour and all after it shift.
constexpr int kHour = 2, kMinute = 3, kSecond = 4, kFraction = 5, kAmPm = 6;

std::optional<QString> group(const QRegularExpressionMatch &m, int n) {
    // A start of -1 marks a group that took no part in the match, which the captured text alone
    // would not tell apart from an empty one.
    if (m.capturedStart(n) < 0) return std::nullopt;
    return m.captured(n);
}

int milliseconds(const QString &fraction) { return fraction.left(3).toInt(); }
} // namespace

// Minutes are required, so a bare "10" does not match here. A fraction is accepted only after
// seconds, and both the ASCII and the full-width colon work.
QString AbstractTimeExpressionParser::primaryTimePattern(const QString &prefix, const QString &suffix) {
    return QStringLiteral("(^|\\s|T|\\b)") + prefix +
            QStringLiteral(
                    "(\\d{1,2})(?::|：)(\\d{2})(?:(?::|：)(\\d{2})(?:\\.(\\d{1,6}))?)?(?:\\s*(a\\.m\\.|p\\.m\\.|am?|pm?))?") +
            suffix;
}

// Anchored at the start, because it is matched against the text right after the first time. The
// closing lookaheads refuse a time followed by a slash or by a word character.
QString AbstractTimeExpressionParser::followingTimePatten(const QString &followingPhase) {
    return QStringLiteral("^(") + followingPhase +
            QStringLiteral(
                    ")(\\d{1,2})(?:\\:|\\：)(\\d{2})(?:(?:\\:|\\：)(\\d{2})(?:\\.(\\d{1,6}))?)?(?:\\s*(a\\.m\\.|p\\.m\\.|am?|pm?))?(?!/)(?=\\W|$)");
}

// The locale's strings are compared on each call, and the pattern is rebuilt only when one
// differs. A rebuild replaces the object behind the returned reference.
const EcmaRegex &AbstractTimeExpressionParser::getPrimaryTimePatternThroughCache() {
    const QString prefix = primaryPrefix(), suffix = primarySuffix();
    if (!_cachedPrimaryTimePattern || prefix != _cachedPrefix || suffix != _cachedSuffix) {
        _cachedPrimaryTimePattern.emplace(primaryTimePattern(prefix, suffix));
        _cachedPrefix = prefix;
        _cachedSuffix = suffix;
    }
    return *_cachedPrimaryTimePattern;
}

const EcmaRegex &AbstractTimeExpressionParser::getFollowingTimePatternThroughCache() {
    const QString phase = followingPhase();
    if (!_cachedFollowingTimePattern || phase != _cachedFollowingPhase) {
        _cachedFollowingTimePattern.emplace(followingTimePatten(phase));
        _cachedFollowingPhase = phase;
    }
    return *_cachedFollowingTimePattern;
}

const EcmaRegex &AbstractTimeExpressionParser::pattern(const ParsingContext &) {
    return getPrimaryTimePatternThroughCache();
}

Extracted AbstractTimeExpressionParser::extract(const ParsingContext &context, RegExpChronoMatch &match) {
    static const EcmaRegex offsetLike(QStringLiteral("^\\s*([+-])\\s*[0-9:]{3,5}$"));
    static const EcmaRegex numberRange(QStringLiteral("^\\d+-\\d+$"));
    static const EcmaRegex trailingRange(QStringLiteral("[^\\d:.](\\d[\\d.]+)\\s*-\\s*(\\d[\\d.]+)$"));
    static const EcmaRegex oneDigit(QStringLiteral("^\\d$"));
    static const EcmaRegex longNumber(QStringLiteral("^\\d\\d\\d+$"));
    static const EcmaRegex loneLetter(QStringLiteral("\\d[apAP]$"));
    static const EcmaRegex trailingNumber(QStringLiteral("[^\\d:.](\\d[\\d.]+)$"));

    auto startComponents = extractPrimaryTimeComponents(context, match);
    if (!startComponents) {
        // Moves the search past the whole refused match, so its tail is not tried again as a time
        // of its own.
        match.index += match.length(0);
        return {};
    }
    // Group 1 is only the lead-in, so it is cut from both the index and the text of the result.
    const qsizetype index = match.index + match.length(1);
    ParsingResult result =
            context.createParsingResult(index, match.text(0).mid(match.length(1)), std::move(*startComponents));
    // From here match.index is the end of the first time: the following pattern starts there, and
    // the search goes on after it if the result is rejected below.
    match.index += match.length(0);

    const QStringView rest = QStringView(context.text()).mid(std::min<qsizetype>(match.index, context.text().size()));
    const QRegularExpressionMatch following = getFollowingTimePatternThroughCache().matchValid(rest);
    if (following.hasMatch() && !offsetLike.matches(following.captured(0))) {
        // With an impossible second time, such as seconds of 75, the result stays a single time
        // and its text is not extended.
        if (auto end = extractFollowingTimeComponents(context, following, result)) {
            result.end = std::move(*end);
            result.text += following.captured(0);
        }
        if (numberRange.matches(result.text) || trailingRange.matches(result.text)) return {};
        return result;
    }
    // A lone "a" or "p" right after a digit, as in "10:30a", rejects the phrase; "10:30 am"
    // passes. This is tested only when no second time was taken.
    if (oneDigit.matches(result.text) || longNumber.matches(result.text) || loneLetter.matches(result.text)) return {};
    if (trailingNumber.matches(result.text)) return {};
    return result;
}

std::optional<ParsingComponents>
AbstractTimeExpressionParser::extractPrimaryTimeComponents(const ParsingContext &context,
                                                           const RegExpChronoMatch &match) {
    ParsingComponents c = context.createParsingComponents();
    int hour = match.text(kHour).toInt();
    if (hour > 24) return std::nullopt;
    const int minute = match.text(kMinute).toInt();
    if (minute >= 60) return std::nullopt;
    std::optional<Meridiem> meridiem;
    if (hour > 12) meridiem = Meridiem::PM;
    if (auto ampm = match[kAmPm]) {
        // A mark after an hour above 12, as in "13:00 pm", is a contradiction and refuses the
        // time.
        if (hour > 12) return std::nullopt;
        const QChar first = ampm->isEmpty() ? QChar() : ampm->at(0).toLower();
        if (first == QLatin1Char('a')) {
            meridiem = Meridiem::AM;
            // On the 12-hour clock 12 am is hour 0 and 12 pm stays 12, while 9:05 pm becomes
            // 21:05.
            if (hour == 12) hour = 0;
        }
        if (first == QLatin1Char('p')) {
            meridiem = Meridiem::PM;
            if (hour != 12) hour += 12;
        }
    }
    c.assign(Component::hour, hour);
    c.assign(Component::minute, minute);
    if (meridiem) {
        c.assign(Component::meridiem, int(*meridiem));
    } else {
        // An unmarked hour up to 12 gets only an implied meridiem, which lets the end of a range
        // move the start later.
        c.imply(Component::meridiem, int(hour < 12 ? Meridiem::AM : Meridiem::PM));
    }
    if (auto fraction = match[kFraction]) c.assign(Component::millisecond, milliseconds(*fraction));
    if (auto second = match[kSecond]) {
        const int s = second->toInt();
        if (s >= 60) return std::nullopt;
        c.assign(Component::second, s);
    }
    return c;
}

// May also change the start held in result. All checks that refuse the end come before that
// change, so a refused end leaves the start as it was.
std::optional<ParsingComponents> AbstractTimeExpressionParser::extractFollowingTimeComponents(
        const ParsingContext &context, const QRegularExpressionMatch &match, ParsingResult &result) {
    ParsingComponents c = context.createParsingComponents();
    if (auto fraction = group(match, kFraction)) c.assign(Component::millisecond, milliseconds(*fraction));
    if (auto second = group(match, kSecond)) {
        const int s = second->toInt();
        if (s >= 60) return std::nullopt;
        c.assign(Component::second, s);
    }
    int hour = match.captured(kHour).toInt();
    const int minute = match.captured(kMinute).toInt();
    if (minute >= 60 || hour > 24) return std::nullopt;
    std::optional<Meridiem> meridiem;
    // Unlike for the first time, an unmarked 12 already counts as certain PM here.
    if (hour >= 12) meridiem = Meridiem::PM;
    if (auto ampm = group(match, kAmPm)) {
        if (hour > 12) return std::nullopt;
        const QChar first = ampm->isEmpty() ? QChar() : ampm->at(0).toLower();
        if (first == QLatin1Char('a')) {
            meridiem = Meridiem::AM;
            if (hour == 12) {
                hour = 0;
                if (!c.isCertain(Component::day)) {
                    // Midnight at the end of a range is the start of the next day.
                    implySimilarDate(c, c.dayjs().addDays(1));
                }
            }
        }
        if (first == QLatin1Char('p')) {
            meridiem = Meridiem::PM;
            if (hour != 12) hour += 12;
        }
        // An unmarked start takes the mark of the end: for 9:00 to 11:00 pm the start becomes
        // 21:00. A start hour above 12 already has a certain meridiem, so adding 12 gives at most
        // 23.
        if (!result.start.isCertain(Component::meridiem)) {
            const int startHour = result.start.get(Component::hour).value_or(0);
            if (meridiem == Meridiem::AM) {
                result.start.imply(Component::meridiem, int(Meridiem::AM));
                if (startHour == 12) result.start.assign(Component::hour, 0);
            } else if (meridiem == Meridiem::PM) {
                result.start.imply(Component::meridiem, int(Meridiem::PM));
                if (startHour != 12) result.start.assign(Component::hour, startHour + 12);
            }
        }
    }
    c.assign(Component::hour, hour);
    c.assign(Component::minute, minute);
    if (meridiem) {
        c.assign(Component::meridiem, int(*meridiem));
    } else {
        // The end has no mark and is below 12 here, so an afternoon start decides how to read it.
        const bool startAtPM =
                result.start.isCertain(Component::meridiem) && result.start.get(Component::hour).value_or(0) > 12;
        if (startAtPM) {
            // Compares both hours on the 12-hour clock. From 22:00 to 1:00, 10 is greater than 1,
            // so the end stays in the morning. From 14:00 to 4:00, 2 is not greater than 4, so the
            // end becomes 16:00.
            if (result.start.get(Component::hour).value_or(0) - 12 > hour) {
                c.imply(Component::meridiem, int(Meridiem::AM));
            } else if (hour <= 12) {
                c.assign(Component::hour, hour + 12);
                c.assign(Component::meridiem, int(Meridiem::PM));
            }
        } else if (hour > 12) {
            c.imply(Component::meridiem, int(Meridiem::PM));
        } else {
            c.imply(Component::meridiem, int(Meridiem::AM));
        }
    }
    // Has to come after the hour and minute are set. An end at 12 am was already moved to the next
    // day above, so it is not moved twice.
    if (c.date().isBefore(result.start.date())) {
        // "22:00 - 01:00" ends on the next day (by calendar, so the last day of a month works too).
        implySimilarDate(c, c.dayjs().addDays(1));
    }
    return c;
}

} // namespace date_parser
