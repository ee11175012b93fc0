/*
 * Gives the fonts, line heights and list marker texts of a description, and moves a point onto the
 * text of its line. Marker widths are measured from the strings the marker functions return, so a
 * changed marker changes its width too. Nothing is kept between calls: the theme is read anew each
 * time.
 */
#include "screens/widgets/markdown_editor/description_text_style.h"

#include "core/theme/app_typography.h"
#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/kit_style.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace vel::description_style {

QFont bodyFont() { return kit::kitFont(16); }

qreal bodyLineHeight() {
    const AppTextStyle body = ThemeManager::instance().typography().body();
    // Without theme values this gives 16 * 1.5 = 24.
    return body.fontSize.value_or(16) * body.height.value_or(1.5);
}

// The font must be sized in pixels: pixelSize() is -1 for one set in points.
qreal headingLineHeight(const QFont &font) { return font.pixelSize() * 1.3; }

QString bulletMarker() { return QStringLiteral("\u2022 "); }
QString orderedMarker(const QString &number) { return number + QLatin1Char(' '); }

qreal markerWidth(const QString &listKind, const QString &number, const QFont &font) {
    if (listKind == u"bullet") return QFontMetricsF(font).horizontalAdvance(bulletMarker());
    if (listKind == u"ordered") return QFontMetricsF(font).horizontalAdvance(orderedMarker(number));
    if (listKind == u"checked" || listKind == u"unchecked") return checkboxWidth;
    return 0;
}

QPointF intoLine(const QTextDocument &doc, QPointF point) {
    auto *layout = doc.documentLayout();
    const int pos = layout->hitTest(point, Qt::FuzzyHit);
    if (pos < 0) return point;
    // A block of fixed line boxes is reported as high as its text, not its boxes: its boxes run
    // from its top, one line height each.
    const auto boxOf = [](const QTextBlock &b, const QRectF &br) {
        const QTextBlockFormat f = b.blockFormat();
        const int lines = std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        return f.lineHeightType() == QTextBlockFormat::FixedHeight ? f.lineHeight() : br.height() / lines;
    };
    QTextBlock block = doc.findBlock(pos);
    // The hit test may name a neighbour, so the block is corrected by up to two steps. With a top
    // of 100 and three boxes of 24, y = 172 belongs to the next block.
    for (int step = 0; step < 2 && block.isValid(); ++step) {
        const QRectF br = layout->blockBoundingRect(block);
        const int lines = std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        if (point.y() < br.top() && block.previous().isValid()) block = block.previous();
        else if (point.y() >= br.top() + lines * boxOf(block, br) && block.next().isValid()) block = block.next();
        else break;
    }
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0) return point;
    const QRectF br = layout->blockBoundingRect(block);
    const int lines = block.layout()->lineCount();
    const qreal box = std::max<qreal>(1, boxOf(block, br));
    const int i = std::clamp(int((point.y() - br.top()) / box), 0, lines - 1);
    const QRectF text = block.layout()->lineAt(i).naturalTextRect().translated(br.topLeft());
    // Under 2 high, the clamp's lower bound would pass its upper one, which std::clamp does not
    // allow.
    if (text.height() < 2) return point;
    point.setY(std::clamp(point.y(), text.top() + 1, text.bottom() - 1));
    return point;
}

} // namespace vel::description_style
