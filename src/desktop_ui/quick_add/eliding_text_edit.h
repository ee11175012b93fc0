#pragma once

// A text field of a task form that holds a text of any length but lays out only a bounded part
// of it. A text longer than kElideAbove units is shown as its first kShownHead units, one "…"
// and its last kShownTail units; the middle stays with the field, whole, and comes back in
// fullText(). Laying out a pasted megabyte (one unbreakable line) would hold the window for a
// minute; the shown part lays out in a few milliseconds.
//
// Edits before or after the "…" change the whole text at the same place; an edit that removes
// the "…" removes the hidden middle with it. Positions of the whole text and of the field map
// onto each other (a position inside the hidden middle shows at the "…").

#include <QPlainTextEdit>
#include <optional>
#include <utility>

namespace vel::quick_add {

class ElidingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kElideAbove = 3000;
    static constexpr int kShownHead = 1000;
    static constexpr int kShownTail = 1000;

    explicit ElidingTextEdit(QWidget *parent = nullptr);

    const QString &fullText() const { return _full; }
    // Shows the text (elided when long) without announcing it as an edit; the caret goes to
    // `fullCursor` (a position in the whole text), or to the end when it is negative.
    void setFullText(const QString &text, int fullCursor = -1);
    int fullCursorPosition() const { return toFull(textCursor().position()); }
    void setFullCursorPosition(int fullPosition);
    bool isElided() const { return _hiddenLength > 0; }

    // Position maps between the whole text and the field's own text.
    int toFull(int fieldPosition) const;
    int toField(int fullPosition) const;
    // The field range (start, length) that shows a range of the whole text; nothing when all of
    // it is hidden.
    std::optional<std::pair<int, int>> fieldRange(int fullStart, int fullLength) const;

Q_SIGNALS:
    // The user changed the text (typing, deleting, pasting, dropping); fullText() holds it.
    void edited();

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    void onContentsChange(int position, int removed, int added);
    void onTextChanged();
    void showElided(int fullCursor);

    QString _full;
    QString _shown;         // the field's text as of the last change
    int _ellipsis = -1;     // field position of the "…" while elided
    int _hiddenLength = 0;  // units of the whole text behind it
    bool _internal = false; // the field's own changes are no edits
    bool _changed = false;  // a user change is waiting for textChanged
};

} // namespace vel::quick_add
