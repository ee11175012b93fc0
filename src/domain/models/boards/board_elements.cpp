#include "domain/models/boards/board_elements.h"

#include "core/errors/errors.h"

namespace vel {

BoardType boardTypeFromInt(int value) {
    if (value == 0) return BoardType::own;
    if (value == 1) return BoardType::general;
    throw ArgumentError(QStringLiteral("Invalid int value for BoardType: %1").arg(value));
}

} // namespace vel
