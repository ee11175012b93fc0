#include "domain/models/process_all_response/process_all_response.h"

namespace vel {

double limitCardOrder(double order) {
    const QString text = proto::formatReal(order);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // A text without a point (exponent form, not-a-number, infinities) stands for a value far
    // outside the six-digit width, so it is sent as 0 like any other over-long order.
    if (point < 0 || text.contains(QLatin1Char('e'))) return 0;
    const qsizetype before = point;
    const qsizetype after = text.size() - point - 1;
    if (before > 6 || after > 6) return 0;
    return order;
}

} // namespace vel
