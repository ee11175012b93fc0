#pragma once

#include "core/theme/app_typography.h"
#include "core/theme/resources/theme_resource.h"

#include <QFont>
#include <QPalette>
#include <QString>

namespace vel {

// The Qt palette of a theme, so that widgets without colours of their own follow the look.
QPalette toQPalette(const ThemeData &theme);
// The application style sheet generated from the theme's palette and the typography: base
// controls (text fields, buttons, check boxes, dialogs, menus, scroll bars, tool tips).
// The sheet names no font: a font rule there would override every widget's own setFont().
QString styleSheet(const ThemeData &theme, const AppTypography &typography);
// The body font of the look (its family, then Inter, then DejaVu Sans, at the body size in
// pixels), set on the root view so that widgets without a font of their own inherit it.
QFont appFont(const ThemeData &theme, const AppTypography &typography);
// "#AARRGGBB" is not understood by every style-sheet property; rgba() is.
QString cssColor(const QColor &color);
// "#AARRGGBB", for the properties that take it.
inline QString css(const QColor &c) { return c.name(QColor::HexArgb); }

} // namespace vel
