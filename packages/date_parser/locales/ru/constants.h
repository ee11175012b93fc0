// Russian vocabulary: month, weekday and time-unit words, and the patterns built from them.
#pragma once

#include "date_parser/locales/en/constants.h"

namespace date_parser::ru {

using en::Dictionary;
using en::lookup;
using en::UnitDictionary;

const UnitDictionary &TIME_UNIT_DICTIONARY();
const Dictionary &MONTH_WORDS_RU();
const Dictionary &WEEKDAY_WORDS_RU();

const QString &SINGLE_TIME_UNIT_PATTERN();
const QString &TIME_UNITS_PATTERN();

TimeUnits parseTimeUnits(const QString &timeunitText);

} // namespace date_parser::ru
