/*
 * Reduces a locale tag to its language part and passes the text to the shared instance for it.
 */
#include "date_parser/date_parser.h"

namespace date_parser {

ChronoInstance &instanceForLocale(const QString &locale) {
    // " ru-RU " becomes "ru_ru" and then "ru"; an empty locale stays empty and falls through to
    // English.
    QString l = locale.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_')).section(QLatin1Char('_'), 0, 0);
    if (l == QLatin1String("ru")) {
        static const std::shared_ptr<ChronoInstance> russian = Chrono::create();
        return *russian;
    }
    return Chrono::en();
}

std::vector<ParsingResult> parse(const QString &text, const ReferenceWithTimezone &reference,
                                 const ParseOptions &options) {
    ParsingOption option;
    option.forwardDate = options.forwardDate;
    return instanceForLocale(options.locale).parse(text, reference, option);
}

} // namespace date_parser
