#pragma once

#include "core/services/markdown/markdown_types.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextDocument>
#include <memory>

class QTextCursor;

namespace vel {

// Writes rendered markup spans into Qt rich text. Every rendered code unit becomes one document
// position (a line break becomes a block separator, an embedded view an object replacement
// character), so positions in the document are the rendered offsets of the hit map.
//
// Links are anchors whose href is the tap target; the rest of the link travels in user
// properties of the character format. Checkboxes and dividers are text objects of the types
// below, for the view to draw with its own QTextObjectInterface handlers.
namespace MarkdownRichText {

inline constexpr int checkboxObjectType = QTextFormat::UserObject + 1;
inline constexpr int dividerObjectType = QTextFormat::UserObject + 2;

enum Property {
    LinkKind = QTextFormat::UserProperty + 1, // int: MarkdownLinkKind
    LinkAction,                               // int: MarkdownLinkAction
    LinkCopyText,                             // QString
    LinkCopyOnLongPress,                      // bool
    PointingHandCursor,                       // bool: the clicking hand over this text
    CheckboxChecked,                          // bool
    CheckboxSourceOffset,                     // int: source offset of the checkbox line
    CheckboxFillColor,                        // QColor (unchecked)
    CheckboxBorderColor,                      // QColor (unchecked)
    DividerColor,                             // QColor
};

// Appends spans at the cursor, each text run in `base` overlaid with its styles. With a body
// line height every line is a box of exactly that height, and a line whose style names a line
// height (a heading) one of that factor times its font size; without, a style's line height is
// a proportion of the font's own line spacing.
void write(QTextCursor &cursor, const QList<MarkdownSpan> &spans, const QTextCharFormat &base,
           const MarkdownTheme &theme = {}, std::optional<qreal> bodyLineHeight = std::nullopt);

// A new document holding the spans, in the given base font.
std::unique_ptr<QTextDocument> toDocument(const QList<MarkdownSpan> &spans, const QFont &baseFont,
                                          const MarkdownTheme &theme = {},
                                          std::optional<qreal> bodyLineHeight = std::nullopt);

// The link at a document position, rebuilt from its character format; none outside links.
std::optional<MarkdownLink> linkAt(const QTextDocument &document, int position);

} // namespace MarkdownRichText

} // namespace vel
