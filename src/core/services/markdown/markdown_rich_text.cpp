/*
 * Turns a tree of markup spans into a QTextDocument and reads links back out of it. A depth-first
 * walk hands each span's character format down to its children, so nested styles add up, while
 * text, text objects and new blocks go in at one moving cursor. Link data is stored as properties
 * of the character format under the keys that linkAt later reads, so both sides must change
 * together. An optional body line height switches the walk from proportional lines to fixed boxes.
 */
#include "core/services/markdown/markdown_rich_text.h"

#include <QTextBlock>
#include <QTextCursor>

namespace vel::MarkdownRichText {

namespace {

// Each step covers the weights from its own value up to the next, so 650 gives DemiBold and a
// value under 300 gives Thin.
QFont::Weight qtWeight(int weight) {
    if (weight >= 800) return QFont::ExtraBold;
    if (weight >= 700) return QFont::Bold;
    if (weight >= 600) return QFont::DemiBold;
    if (weight >= 500) return QFont::Medium;
    if (weight >= 400) return QFont::Normal;
    if (weight >= 300) return QFont::Light;
    return QFont::Thin;
}

// Unset fields leave the incoming format as it is, so a child keeps its parent's values. A set
// decoration writes both flags, so a parent's strike-through is lost unless the child's value
// carries that bit too.
QTextCharFormat overlay(QTextCharFormat format, const MarkdownTextStyle &style) {
    if (style.fontWeight) format.setFontWeight(qtWeight(*style.fontWeight));
    if (style.italic) format.setFontItalic(*style.italic);
    if (style.decoration) {
        format.setFontUnderline((*style.decoration & decorationUnderline) != 0);
        format.setFontStrikeOut((*style.decoration & decorationLineThrough) != 0);
    }
    if (style.color) format.setForeground(*style.color);
    if (style.background) format.setBackground(*style.background);
    if (style.fontFamily) format.setFontFamilies(QStringList{*style.fontFamily});
    if (style.fontSize) format.setProperty(QTextFormat::FontPixelSize, qRound(*style.fontSize));
    return format;
}

QTextBlockFormat bodyBlock(qreal lineHeight) {
    QTextBlockFormat block;
    block.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    return block;
}

void writeSpan(QTextCursor &cursor, const MarkdownSpan &span, const QTextCharFormat &inherited,
               const MarkdownTheme &theme, std::optional<qreal> bodyLine) {
    QTextCharFormat format = span.style ? overlay(inherited, *span.style) : inherited;
    // Line height belongs to the block, so it applies to the whole paragraph the cursor is in, not
    // just to this span's text.
    if (span.style && span.style->lineHeight) {
        QTextBlockFormat block = cursor.blockFormat();
        if (bodyLine) {
            // The line box is the style's line height times its font size, as in the editor.
            const qreal px = span.style->fontSize ? qRound(*span.style->fontSize) : format.font().pixelSize();
            // A font size of 24 with a line height of 1.3 gives a box of 31.2 pixels.
            block.setLineHeight(px * *span.style->lineHeight, QTextBlockFormat::FixedHeight);
        } else {
            block.setLineHeight(*span.style->lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        }
        cursor.setBlockFormat(block);
    }
    if (span.embed != MarkdownEmbed::none) {
        // The object starts from the inherited format, and the walk returns right after it, so an
        // embedded span's own style, text, link and children are not written.
        QTextCharFormat object = inherited;
        object.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        if (span.embed == MarkdownEmbed::checkbox) {
            object.setObjectType(checkboxObjectType);
            object.setProperty(CheckboxChecked, span.checked);
            object.setProperty(CheckboxSourceOffset, span.checkboxSourceOffset);
            object.setProperty(CheckboxFillColor, theme.insetSurfaceBackground);
            object.setProperty(CheckboxBorderColor, theme.controlOutline);
        } else {
            object.setObjectType(dividerObjectType);
            object.setProperty(DividerColor, theme.markdownDivider);
        }
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
        return;
    }
    if (span.link) {
        format.setAnchor(true);
        format.setAnchorHref(span.link->target);
        format.setProperty(LinkKind, static_cast<int>(span.link->kind));
        format.setProperty(LinkAction, static_cast<int>(span.link->action));
        format.setProperty(LinkCopyText, span.link->copyText);
        format.setProperty(LinkCopyOnLongPress, span.link->copyOnLongPress);
    }
    // Written even when false: the format is handed to the children, and a parent's true value
    // would otherwise stick to them.
    format.setProperty(PointingHandCursor, span.cursor == MarkdownCursor::clickingHand);
    if (!span.text.isEmpty()) {
        if (!bodyLine) {
            cursor.insertText(span.text, format);
        } else {
            // Every new line starts with the body's line box: a heading's does not carry over.
            // Lines break where insertText would break them.
            const QString &t = span.text;
            qsizetype from = 0;
            // The extra turn at the end flushes the last run. For "ab\nc" the break at 2 writes
            // "ab" and opens a block, and the turn at 4 writes "c".
            for (qsizetype i = 0; i <= t.size(); ++i) {
                const bool end = i == t.size();
                const QChar ch = end ? QChar() : t[i];
                if (!end && ch != u'\n' && ch != u'\r' && ch != QChar::ParagraphSeparator) continue;
                if (i > from) cursor.insertText(t.mid(from, i - from), format);
                if (end) break;
                if (ch == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
                cursor.insertBlock(bodyBlock(*bodyLine), format);
                from = i + 1;
            }
        }
    }
    for (const auto &child : span.children) writeSpan(cursor, child, format, theme, bodyLine);
}

} // namespace

void write(QTextCursor &cursor, const QList<MarkdownSpan> &spans, const QTextCharFormat &base,
           const MarkdownTheme &theme, std::optional<qreal> bodyLineHeight) {
    cursor.beginEditBlock();
    // The loop in writeSpan formats the blocks it opens after a break, so the one the cursor
    // already stands in needs its box here.
    if (bodyLineHeight) cursor.setBlockFormat(bodyBlock(*bodyLineHeight));
    for (const auto &span : spans) writeSpan(cursor, span, base, theme, bodyLineHeight);
    cursor.endEditBlock();
}

std::unique_ptr<QTextDocument> toDocument(const QList<MarkdownSpan> &spans, const QFont &baseFont,
                                          const MarkdownTheme &theme, std::optional<qreal> bodyLineHeight) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(baseFont);
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    QTextCharFormat base;
    base.setFont(baseFont);
    write(cursor, spans, base, theme, bodyLineHeight);
    return document;
}

std::optional<MarkdownLink> linkAt(const QTextDocument &document, int position) {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) return std::nullopt;
    // The iterator walks runs of one format, and the run that holds the position decides the
    // answer. A run's end is excluded, so the place right after a link is not part of it.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position < fragment.position() || position >= fragment.position() + fragment.length()) continue;
        const QTextCharFormat format = fragment.charFormat();
        if (!format.isAnchor()) return std::nullopt;
        MarkdownLink link;
        link.kind = static_cast<MarkdownLinkKind>(format.intProperty(LinkKind));
        link.action = static_cast<MarkdownLinkAction>(format.intProperty(LinkAction));
        link.target = format.anchorHref();
        link.copyText = format.stringProperty(LinkCopyText);
        link.copyOnLongPress = format.boolProperty(LinkCopyOnLongPress);
        return link;
    }
    return std::nullopt;
}

} // namespace vel::MarkdownRichText
