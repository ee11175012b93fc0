// An hour said alone after a preposition: "at 10", "at 10 pm", "в 10", "в 10 вечера". Without
// the preposition a bare number is never a time; with it, the hour is a clock time at the full
// hour. The locale parsers find the phrase; this gives its components.
#pragma once

#include "date_parser/chrono.h"

namespace date_parser {

// The time of day named after the hour ("pm", "вечера", ...).
enum class DayPart {
    none,      // "at 10", "в 10 часов": 0 to 23 as written
    morning,   // "am", "утра": 1 to 12, 12 is midnight
    afternoon, // "дня": 12 is noon, 1 to 6 move into the afternoon, 7 to 11 stay
    evening,   // "pm", "вечера": 1 to 11 move 12 hours on, 12 is noon for "pm" only
    night,     // "ночи": 12 is midnight, below 6 stay, 6 to 11 move 12 hours on
};

// The components of the full hour, or nothing for an hour the day part cannot hold ("at 13 pm",
// "в 25"). `noonAtTwelve` tells whether twelve with the evening part is noon ("12 pm") or no time.
std::optional<ParsingComponents> hourAloneComponents(const ParsingContext &context, int hour, DayPart part,
                                                     const QString &tag, bool noonAtTwelve = true);

} // namespace date_parser
