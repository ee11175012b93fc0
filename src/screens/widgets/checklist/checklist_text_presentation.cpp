/*
 * Decides which characters of a checklist text are drawn as a link, and in which font and colours.
 * The preview asks an instance for at most one range, worked out from the item's text, link and
 * source. The edit field goes through the highlighter instead: Qt hands it one block at a time, it
 * finds the ranges by pattern and puts the link format on them. Ranges are half-open, so end minus
 * start is the length.
 */
#include "screens/widgets/checklist/checklist_text_presentation.h"

#include "domain/cubit/checklist_editor/checklist_link_resolver.h"
#include "screens/widgets/kit/kit_style.h"

namespace vel {

std::optional<ChecklistTextRange> ChecklistTextPresentation::linkRangeInPreviewText() const {
    const QString &text = _item.text;
    if (!_item.hasLink() || text.isEmpty()) return std::nullopt;
    // First choice: the stored link still stands word for word in the text, so its position is the
    // answer.
    if (_item.link && !_item.link->isEmpty()) {
        const qsizetype at = text.indexOf(*_item.link);
        if (at >= 0) return ChecklistTextRange{int(at), int(at + _item.link->size())};
    }
    // Otherwise the shown text may be the source with its link replaced by other words. What
    // surrounds the link in the source then locates the replacement: source "See LINK now" has
    // prefix "See " and suffix " now", so the text "See Title now" gives 4 to 9.
    if (_item.linkSource && !_item.linkSource->isEmpty() && *_item.linkSource != text) {
        const QString &source = *_item.linkSource;
        const auto m = ChecklistLinkResolver::linkPattern().match(source);
        if (m.hasMatch()) {
            const auto t = ChecklistLinkResolver::trailingPunctuation().match(m.captured(0));
            const QString trailing = t.hasMatch() ? t.captured(0) : QString();
            const QString prefix = source.left(m.capturedStart(0));
            const QString suffix = trailing + source.mid(m.capturedEnd(0));
            // The size test keeps prefix and suffix from sharing characters: prefix "a " and
            // suffix " a" both fit the text "a a", but 3 is less than 4.
            if (text.startsWith(prefix) && text.endsWith(suffix) && text.size() >= prefix.size() + suffix.size()) {
                const int start = int(prefix.size());
                const int end = int(text.size() - suffix.size());
                // Nothing is left between prefix and suffix, so there is no link to mark; the
                // whole-text fallback below must not apply here.
                if (end <= start) return std::nullopt;
                return ChecklistTextRange{start, end};
            }
        }
    }
    // The item has a link but its place can't be told, so the whole text counts as the link.
    return ChecklistTextRange{0, int(text.size())};
}

QTextCharFormat ChecklistTextPresentation::baseFormat(bool checked) {
    QTextCharFormat f;
    f.setFont(kit::kitFont(16));
    if (checked) {
        f.setForeground(kit::role(AppColorRole::mutedText, QColor(0x848594)));
        f.setFontStrikeOut(true);
    } else {
        f.setForeground(kit::role(AppColorRole::taskPropertySelectedText, kit::textColor()));
    }
    return f;
}

QTextCharFormat ChecklistTextPresentation::linkFormat(bool checked) {
    QTextCharFormat f = baseFormat(checked);
    // Replaces the colour set by baseFormat, so a ticked link keeps the accent colour and shows
    // its state by the strike-out alone.
    f.setForeground(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
    f.setFontUnderline(true);
    f.setUnderlineColor(kit::role(AppColorRole::borderPrimaryOrange500, QColor(0xFF4C00)));
    f.setFontStrikeOut(checked);
    return f;
}

QList<ChecklistTextRange> ChecklistTextPresentation::fieldLinkRanges(const QString &text) {
    QList<ChecklistTextRange> out;
    auto it = ChecklistLinkResolver::linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString link = m.captured(0);
        const auto t = ChecklistLinkResolver::trailingPunctuation().match(link);
        // Only the end is cut, so the match start stays valid: a 10-character match at 5 with one
        // trailing mark gives 5 to 14.
        if (t.hasMatch()) link.chop(t.capturedLength(0));
        if (link.isEmpty()) continue;
        out.push_back({int(m.capturedStart(0)), int(m.capturedStart(0) + link.size())});
    }
    return out;
}

void ChecklistLinkHighlighter::setChecked(bool checked) {
    // rehighlight() runs over the whole document, so it is skipped when nothing changes.
    if (_checked == checked) return;
    _checked = checked;
    rehighlight();
}

void ChecklistLinkHighlighter::highlightBlock(const QString &text) {
    for (const auto &r : ChecklistTextPresentation::fieldLinkRanges(text))
        setFormat(r.start, r.end - r.start, ChecklistTextPresentation::linkFormat(_checked));
}

} // namespace vel
