#pragma once

#include "date_parser/chrono.h"
#include "date_parser/results.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace vel {

// The date parser for the interface language: the shared Russian instance for exactly "ru",
// the English instance for any other code.
date_parser::ChronoInstance &smartInputParserForLanguage(const QString &languageCode);

// The most of a name that smart input parses at once. A date phrase is typed at the end of the
// name, and the parse runs on the main thread after every pause in typing: the whole of a pasted
// megabyte would hold it for seconds, 2 000 UTF-16 units take a few milliseconds at worst.
inline constexpr qsizetype kSmartInputParseWindow = 2000;

// Parses the end of the text: all of it when it is no longer than `window`, else its last
// `window` units from the first word that starts there. The results' indexes count in the whole
// text.
std::vector<date_parser::ParsingResult> parseSmartInputText(date_parser::ChronoInstance &parser, const QString &text,
                                                            const date_parser::ReferenceWithTimezone &reference,
                                                            qsizetype window = kSmartInputParseWindow);

// True when the result's match stands in the text as a whole word: it lies where it says (case
// aside) and no letter or combining mark of any script touches it on either side.
bool isChronoMatchWholeWord(const QString &text, const date_parser::ParsingResult &result);

// The last result (results are ordered by position) that is not excluded (lower-cased phrases the
// user rejected), is a whole word and carries a date or a time.
std::optional<date_parser::ParsingResult>
findLastValidChronoMatch(const QString &text, const std::vector<date_parser::ParsingResult> &results,
                         const QSet<QString> &excludedTexts = {});

} // namespace vel
