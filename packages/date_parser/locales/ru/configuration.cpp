/*
 * Assembles the parser and refiner lists for Russian text. The base configuration holds the
 * numeric, weekday, clock and time-amount parsers together with the common part. The casual
 * configuration starts from it and puts further parsers in front.
 */
#include "date_parser/locales/ru/configuration.h"

#include "date_parser/common/parsers/slash_date_format_parser.h"
#include "date_parser/locales/en/refiners/en_refiners.h"
#include "date_parser/locales/ru/parsers/ru_parsers.h"
#include "date_parser/locales/ru/refiners/ru_refiners.h"

namespace date_parser::ru {

Configuration createConfiguration(bool littleEndian) {
    Configuration c;
    // The day and month order set by littleEndian concerns slash dates alone; no other parser here
    // receives it.
    c.parsers = {std::make_shared<SlashDateFormatParser>(littleEndian),
                 std::make_shared<RUWeekdayParser>(),
                 std::make_shared<RUHourWithClockWordParser>(),
                 std::make_shared<RUTimeExpressionParser>(true),
                 std::make_shared<RUHourAfterVParser>(),
                 std::make_shared<RUTimeUnitAgoFormatParser>(),
                 std::make_shared<RUTimeUnitLaterFormatParser>()};
    // The relative-date and range refiners are the English ones (their connecting words are English).
    c.refiners = {std::make_shared<en::ENMergeRelativeDateRefiner>(), std::make_shared<RUMergeDateTimeRefiner>()};
    // The common part is merged in between, so the refiners pushed below end up behind those it
    // contributes.
    c = configurations::includeCommonConfiguration(std::move(c));
    c.refiners.push_back(std::make_shared<RUMergeDateTimeRefiner>());
    c.refiners.push_back(std::make_shared<RUMergeLeadingYearRefiner>());
    // Ranges stand last in the list, behind the refiners that complete a single date with its time
    // or leading year.
    c.refiners.push_back(std::make_shared<en::ENMergeDateRangeRefiner>());
    return c;
}

Configuration createCasualConfiguration(bool littleEndian) {
    Configuration c = createConfiguration(littleEndian);
    // Each insertion goes to the front, so the final order is the reverse of these lines:
    // month-name dates, relative dates, casual times, casual dates, then the base parsers. Dates
    // with month names are added here and not in createConfiguration.
    c.parsers.insert(c.parsers.begin(), std::make_shared<RUCasualDateParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<RUCasualTimeParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<RURelativeDateFormatParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<RUDateWithMonthNameParser>());
    return c;
}

} // namespace date_parser::ru
