// The Russian configuration: its parsers and refiners, with the common part.
#pragma once

#include "date_parser/chrono.h"

namespace date_parser::ru {
Configuration createConfiguration(bool littleEndian = true);
Configuration createCasualConfiguration(bool littleEndian = true);
} // namespace date_parser::ru
