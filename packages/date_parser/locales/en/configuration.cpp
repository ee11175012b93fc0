/*
 * Assembles the ordered lists of parsers and refiners that make up English parsing. The casual
 * configuration starts from the plain one and puts looser parsers in front of it, so a change to
 * the plain one reaches both. Order matters in both lists, and littleEndian goes to the slash date
 * parser alone.
 */
#include "date_parser/locales/en/configuration.h"

#include "date_parser/common/parsers/slash_date_format_parser.h"
#include "date_parser/locales/en/parsers/en_parsers.h"
#include "date_parser/locales/en/refiners/en_refiners.h"

namespace date_parser::en {

Configuration createConfiguration(bool littleEndian) {
    Configuration c;
    c.parsers = {std::make_shared<SlashDateFormatParser>(littleEndian),
                 std::make_shared<ENTimeUnitWithinFormatParser>(true),
                 std::make_shared<ENMonthNameLittleEndianParser>(),
                 std::make_shared<ENMonthNameMiddleEndianParser>(),
                 std::make_shared<ENWeekdayParser>(),
                 std::make_shared<ENCasualYearMonthDayParser>(),
                 std::make_shared<ENSlashMonthFormatParser>(),
                 std::make_shared<ENTimeExpressionParser>(true),
                 std::make_shared<ENHourAfterAtParser>(),
                 std::make_shared<ENTimeUnitAgoFormatParser>(true),
                 std::make_shared<ENTimeUnitLaterFormatParser>(true)};
    c.refiners = {std::make_shared<ENMergeRelativeDateRefiner>(), std::make_shared<ENMergeDateTimeRefiner>()};
    // The configuration is moved in and assigned back, so the refiners pushed below land behind
    // whatever the common part has added; pushed earlier, they would run before it.
    c = configurations::includeCommonConfiguration(std::move(c));
    // The date-time merge runs again after the filters, and ranges are joined last of all.
    c.refiners.push_back(std::make_shared<ENMergeDateTimeRefiner>());
    c.refiners.push_back(std::make_shared<ENMergeDateRangeRefiner>());
    return c;
}

Configuration createCasualConfiguration(bool littleEndian) {
    Configuration c = createConfiguration(littleEndian);
    // Each insert goes to the front, so the final order is the reverse of these lines: the casual
    // time-unit parser ends up first and the casual date parser fifth, just ahead of the slash
    // date parser.
    c.parsers.insert(c.parsers.begin(), std::make_shared<ENCasualDateParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<ENCasualTimeParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<ENMonthNameParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<ENRelativeDateFormatParser>());
    c.parsers.insert(c.parsers.begin(), std::make_shared<ENTimeUnitCasualRelativeFormatParser>(true));
    return c;
}

} // namespace date_parser::en
