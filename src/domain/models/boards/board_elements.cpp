/*
 * Counts checklist items from their text form and maps integers to board types.
 */
#include "domain/models/boards/board_elements.h"

#include "core/errors/errors.h"

#include <QRegularExpression>

namespace vel {

std::pair<qint64, qint64> CardElement::getChecklistCounters(const QString &checkList) {
    if (checkList.trimmed().isEmpty()) return {0, 0};
    static const QRegularExpression lineSplit(QStringLiteral("\\r?\\n"));
    const QStringList lines = checkList.split(lineSplit);
    qint64 all = 0, completed = 0;
    // The lines "1", "Milk", "", "0", "Bread" form groups at 0 and 3 and give {2, 1}; the last
    // group may lack its separator.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 3) {
        if (lines[i + 1].isEmpty()) continue;
        ++all;
        bool ok = false;
        if (lines[i].toLongLong(&ok) == 1 && ok) ++completed;
    }
    return {all, completed};
}

BoardType boardTypeFromInt(int value) {
    if (value == 0) return BoardType::own;
    if (value == 1) return BoardType::general;
    // 2 also ends here, although BoardType::favorites has that value.
    throw ArgumentError(QStringLiteral("Invalid int value for BoardType: %1").arg(value));
}

} // namespace vel
