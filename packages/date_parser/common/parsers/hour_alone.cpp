/*
 * Converts an hour and its day part to the 24-hour clock and builds components for the full hour,
 * refusing hours that do not fit.
 */
#include "date_parser/common/parsers/hour_alone.h"

namespace date_parser {

std::optional<ParsingComponents> hourAloneComponents(const ParsingContext &context, int hour, DayPart part,
                                                     const QString &tag, bool noonAtTwelve) {
    if (hour < 0 || hour > 23) return std::nullopt;
    if (part != DayPart::none && hour > 12) return std::nullopt;
    std::optional<Meridiem> meridiem;
    switch (part) {
    case DayPart::none: break;
    case DayPart::morning:
        if (hour == 12) hour = 0;
        meridiem = Meridiem::AM;
        break;
    case DayPart::afternoon:
        // 3 becomes 15, while 11 stays 11 and gets no certain meridiem, so AM is only implied
        // below.
        if (hour >= 1 && hour <= 6) hour += 12;
        if (hour >= 12) meridiem = Meridiem::PM;
        break;
    case DayPart::evening:
        if (hour == 12 && !noonAtTwelve) return std::nullopt;
        if (hour < 12) hour += 12;
        meridiem = Meridiem::PM;
        break;
    case DayPart::night:
        // Twelve turns into 0 before the next test, or it would be moved on by 12 hours. So 2
        // stays 2 and 11 becomes 23.
        if (hour == 12) hour = 0;
        if (hour >= 6) hour += 12;
        meridiem = hour >= 12 ? Meridiem::PM : Meridiem::AM;
        break;
    }
    ParsingComponents c = context.createParsingComponents();
    c.assign(Component::hour, hour);
    c.assign(Component::minute, 0);
    if (meridiem) {
        c.assign(Component::meridiem, int(*meridiem));
    } else {
        c.imply(Component::meridiem, int(hour < 12 ? Meridiem::AM : Meridiem::PM));
    }
    c.addTag(tag);
    return c;
}

} // namespace date_parser
