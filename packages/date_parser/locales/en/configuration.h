// The English configuration: its parsers and refiners, with the common part.
#pragma once

#include "date_parser/chrono.h"

namespace date_parser::en {
Configuration createConfiguration(bool littleEndian = false);
Configuration createCasualConfiguration(bool littleEndian = false);
} // namespace date_parser::en
