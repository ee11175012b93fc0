#pragma once

#include <QColor>

namespace vel::ColorResource {

// Black at half opacity.
inline QColor black50() {
    QColor c = QColor::fromRgba(0xFF000000U);
    c.setAlphaF(0.5f);
    return c;
}

// FF1B1B1C at alpha 0.8.
inline QColor black80() {
    QColor c = QColor::fromRgba(0xFF1B1B1CU);
    c.setAlphaF(0.8f);
    return c;
}

} // namespace vel::ColorResource
