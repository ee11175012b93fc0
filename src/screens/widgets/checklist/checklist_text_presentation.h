#pragma once

// How checklist point texts are drawn: links underlined in the accent colour, a ticked point
// muted and struck through (its link too). The preview marks the point's one link; the field
// marks every link it holds.

#include "domain/models/checklist/checklist_item.h"

#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <optional>

namespace vel {

struct ChecklistTextRange {
    int start = 0;
    int end = 0;
    bool operator==(const ChecklistTextRange &) const = default;
};

class ChecklistTextPresentation {
public:
    explicit ChecklistTextPresentation(ChecklistItem item) : _item(std::move(item)) {}
    // The link inside the shown text, or none.
    std::optional<ChecklistTextRange> linkRangeInPreviewText() const;
    static QTextCharFormat baseFormat(bool checked);
    static QTextCharFormat linkFormat(bool checked);
    // The ranges of the field's text drawn as links (trailing punctuation left plain).
    static QList<ChecklistTextRange> fieldLinkRanges(const QString &text);

private:
    ChecklistItem _item;
};

// Marks the links of a point's field while it is edited.
class ChecklistLinkHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    void setChecked(bool checked);

protected:
    void highlightBlock(const QString &text) override;

private:
    bool _checked = false;
};

} // namespace vel
