#pragma once

// The text style of a description, shared by its preview and its editor so that both lay the
// text out in the same line boxes: starting an edit does not move a line, and a list's marker
// and text stand where they stood in the preview.

#include "core/services/markdown/markdown_types.h"

#include <QFont>
#include <QPointF>
#include <QString>

class QTextDocument;

namespace vel::description_style {

// The body: 16 px at the normal text size (scaled by the user's text size).
QFont bodyFont();
// The body's line box: the body line height of the text size (24 at normal, 1.5 times 16).
qreal bodyLineHeight();
// A heading's line box: 1.3 times its font size.
qreal headingLineHeight(const QFont &font);

// What the preview shows in front of a list line's text, after its indentation: "• ", the
// number and a blank, or a check box with its space; its width in the body font.
inline constexpr qreal checkboxWidth = MarkdownEmbedMetrics::checkboxSize + MarkdownEmbedMetrics::checkboxSpacing;
QString bulletMarker();
QString orderedMarker(const QString &number);
qreal markerWidth(const QString &listKind, const QString &number, const QFont &font);

// A point of a laid-out document moved into the text of the line whose box holds it. A line box
// is taller than its text: a point above or below the text would hit the start or the end of
// the line instead of the character under it.
QPointF intoLine(const QTextDocument &doc, QPointF point);

} // namespace vel::description_style
