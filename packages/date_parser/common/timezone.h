// Time-zone abbreviations and their offsets (minutes east of UTC), fixed or by daylight-saving rule.
#pragma once

#include "date_parser/calendar.h"
#include "date_parser/results.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace date_parser::timezone {

struct DstRule {
    int timezoneOffsetDuringDst = 0;
    int timezoneOffsetNonDst = 0;
    std::function<CalendarValue(int year, const TimeZone &zone)> dstStart;
    std::function<CalendarValue(int year, const TimeZone &zone)> dstEnd;
};

struct AbbrEntry {
    std::optional<int> fixedOffset;
    std::optional<DstRule> rule;
};

// 193 entries; keys are upper case except "ChST".
const std::map<QString, AbbrEntry> &TIMEZONE_ABBR_MAP();
// The entries in table order.
const std::vector<QString> &TIMEZONE_ABBR_KEYS();

// The n-th (1-based) Sunday of the month at the hour, in the zone.
CalendarValue getNthWeekdayOfMonth(int year, Month month, int n, int hour, const TimeZone &zone);
// The last Sunday of the month at the hour, in the zone.
CalendarValue getLastWeekdayOfMonth(int year, Month month, int hour, const TimeZone &zone);

// The offset of an upper-cased abbreviation at an instant; nothing for an unknown one.
std::optional<int> toTimezoneOffset(const QString &abbreviation, const CalendarValue &at);

} // namespace date_parser::timezone
