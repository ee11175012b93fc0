// The natural-language date parser (English and Russian): finds date and time phrases in free text.
//
//   auto results = date_parser::parse(QStringLiteral("call Anna tomorrow at 10:00"),
//                                     date_parser::ReferenceWithTimezone(QDateTime::currentDateTime()),
//                                     {.locale = QStringLiteral("en")});
//   for (const auto &r : results) { r.index; r.text; r.date(); r.time(); }
//
// Results come ordered by `index` (UTF-16 offset of the phrase); `text` is the phrase as written.
// `date()` is present only when the phrase states a day, month, year or weekday; `time()` only when
// it states an hour, minute or second. The parser calls no application code and never throws.
// Instances are meant for one thread (the main thread); their expression caches are not locked.
#pragma once

#include "date_parser/calendar.h"
#include "date_parser/chrono.h"
#include "date_parser/results.h"

#include <QString>

#include <vector>

namespace date_parser {

struct ParseOptions {
    // "ru" (also "RU", "ru-RU", "ru_RU") picks the Russian instance with day-first numeric dates;
    // every other locale the English one.
    QString locale = QStringLiteral("en");
    // Phrases without a stated date move into the future of the reference (always on in the app).
    bool forwardDate = true;
};

// Parses with the process-wide instance for the options' locale.
std::vector<ParsingResult> parse(const QString &text, const ReferenceWithTimezone &reference = {},
                                 const ParseOptions &options = {});

// The process-wide instance for a locale (built on first use, kept until the process ends).
ChronoInstance &instanceForLocale(const QString &locale);

} // namespace date_parser
