// English vocabulary: month, weekday, number and time-unit words, and the patterns built from them.
#pragma once

#include "date_parser/results.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace date_parser::en {

using Dictionary = std::vector<std::pair<QString, int>>;
using UnitDictionary = std::vector<std::pair<QString, QString>>;

const Dictionary &MONTH_WORDS();
const Dictionary &FULL_MONTH_WORDS();
const Dictionary &WEEKDAY_WORDS();
const Dictionary &NUMBER_WORDS();
const Dictionary &ORDINAL_WORDS();
const UnitDictionary &TIME_UNIT_WORDS();
const UnitDictionary &TIME_UNIT_DICTIONARY();

// The key must already be in lower case; an unknown one gives nullopt.
std::optional<int> lookup(const Dictionary &dictionary, const QString &key);
std::optional<QString> lookup(const UnitDictionary &dictionary, const QString &key);

const QString &ORDINAL_NUMBER_PATTERN();
const QString &NUMBER_PATTERN();
// Unlike the two number patterns above, this one brings its own capturing group, which shifts the
// group numbers of an expression that embeds it.
const QString &YEAR_PATTERN();
const QString &TIME_UNITS_PATTERN();
const QString &TIME_UNITS_NO_ABBR_PATTERN();

// Returns NaN for text that is no number, so test the result before calculating with it.
double parseNumberPattern(const QString &match);
int parseOrdinalNumberPattern(const QString &match);
// Years before the common era come back negative.
int parseYear(const QString &match);
TimeUnits parseTimeUnits(const QString &timeunitText);

} // namespace date_parser::en
