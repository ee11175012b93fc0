#include "screens/widgets/markdown_editor/description_text_style.h"

#include "core/theme/app_typography.h"
#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/kit_style.h"

#include <QFontMetricsF>

namespace vel::description_style {

QFont bodyFont() { return kit::kitFont(16); }

qreal bodyLineHeight() {
    const AppTextStyle body = ThemeManager::instance().typography().body();
    return body.fontSize.value_or(16) * body.height.value_or(1.5);
}

qreal headingLineHeight(const QFont &font) { return font.pixelSize() * 1.3; }

QString bulletMarker() { return QStringLiteral("\u2022 "); }
QString orderedMarker(const QString &number) { return number + QLatin1Char(' '); }

qreal markerWidth(const QString &listKind, const QString &number, const QFont &font) {
    if (listKind == u"bullet") return QFontMetricsF(font).horizontalAdvance(bulletMarker());
    if (listKind == u"ordered") return QFontMetricsF(font).horizontalAdvance(orderedMarker(number));
    if (listKind == u"checked" || listKind == u"unchecked") return checkboxWidth;
    return 0;
}

} // namespace vel::description_style
