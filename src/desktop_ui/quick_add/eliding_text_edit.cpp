/*
 * Keeps two texts in step: the whole one in _full and the bounded one in the document, with _shown
 * as the copy the next change is compared against. A user edit arrives first in onContentsChange,
 * which carries it over to _full, and then in onTextChanged, which announces it. Changes the field
 * makes itself run under _internal, so both handlers skip them. A paste that would pass the limit
 * bypasses the document: it changes _full directly and is then shown elided.
 */
#include "desktop_ui/quick_add/eliding_text_edit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

namespace vel::quick_add {

namespace {
constexpr char16_t kEllipsis = u'\u2026';
}

ElidingTextEdit::ElidingTextEdit(QWidget *parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, &ElidingTextEdit::onContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &ElidingTextEdit::onTextChanged);
}

// Past the "…" a field position loses the one unit of the sign and gains the hidden ones. With
// _ellipsis 1000 and 3000 units hidden, field position 1001 is 1001 - 1 + 3000 = 4000 in the whole
// text.
int ElidingTextEdit::toFull(int fieldPosition) const {
    if (!isElided() || fieldPosition <= _ellipsis) return fieldPosition;
    return fieldPosition - 1 + _hiddenLength;
}

int ElidingTextEdit::toField(int fullPosition) const {
    if (!isElided() || fullPosition <= _ellipsis) return fullPosition;
    if (fullPosition < _ellipsis + _hiddenLength) return _ellipsis;
    return fullPosition - _hiddenLength + 1;
}

// With _ellipsis 1000 and 3000 units hidden, the range from 900 to 1100 becomes start 900, length
// 101: a hundred shown units and the "…".
std::optional<std::pair<int, int>> ElidingTextEdit::fieldRange(int fullStart, int fullLength) const {
    const int fullEnd = fullStart + fullLength;
    if (!isElided()) return std::pair<int, int>{fullStart, fullLength};
    const int hiddenEnd = _ellipsis + _hiddenLength;
    if (fullStart >= _ellipsis && fullEnd <= hiddenEnd) return std::nullopt;
    // A range that reaches into the hidden middle takes the "…" with it.
    const int start = fullStart < _ellipsis ? fullStart
            : fullStart < hiddenEnd         ? _ellipsis
                                            : fullStart - _hiddenLength + 1;
    const int end = fullEnd <= _ellipsis ? fullEnd : fullEnd <= hiddenEnd ? _ellipsis + 1 : fullEnd - _hiddenLength + 1;
    return std::pair<int, int>{start, end - start};
}

void ElidingTextEdit::setFullText(const QString &text, int fullCursor) {
    _full = text;
    showElided(fullCursor < 0 ? int(_full.size()) : fullCursor);
}

void ElidingTextEdit::setFullCursorPosition(int fullPosition) {
    QTextCursor c = textCursor();
    // characterCount() includes the final paragraph end, so the last valid caret position is one
    // less.
    c.setPosition(std::clamp(toField(fullPosition), 0, std::max(0, document()->characterCount() - 1)));
    // The old flag is put back rather than cleared, because showElided calls this while its own
    // changes are still muted.
    const bool internal = _internal;
    _internal = true;
    setTextCursor(c);
    _internal = internal;
}

void ElidingTextEdit::showElided(int fullCursor) {
    const bool internal = _internal;
    _internal = true;
    QString shown;
    const int n = int(_full.size());
    if (n > kElideAbove) {
        int head = kShownHead, tail = kShownTail;
        // Never between the two halves of a surrogate pair.
        if (_full[head - 1].isHighSurrogate()) --head;
        if (_full[n - tail].isLowSurrogate()) --tail;
        _ellipsis = head;
        _hiddenLength = n - head - tail;
        shown = _full.left(head) + QChar(kEllipsis) + _full.right(tail);
    } else {
        _ellipsis = -1;
        _hiddenLength = 0;
        shown = _full;
    }
    // An unchanged text is not set again, since setPlainText also drops the undo history.
    if (toPlainText() != shown) setPlainText(shown);
    // Read back from the document, not copied from shown, so that later comparisons use the
    // document's own form of the text.
    _shown = toPlainText();
    setFullCursorPosition(fullCursor);
    _internal = internal;
}

void ElidingTextEdit::onContentsChange(int position, int removed, int added) {
    if (_internal) return;
    _changed = true;
    const QString now = toPlainText();
    // The document may report a change wider than it was, or over its final paragraph end: when
    // its numbers do not turn the old text into the new one, the difference between them does.
    const bool exact = position >= 0 && removed >= 0 && added >= 0 && position + removed <= _shown.size() &&
            position + added <= now.size() && now.size() - added == _shown.size() - removed &&
            QStringView(now).left(position) == QStringView(_shown).left(position) &&
            QStringView(now).mid(position + added) == QStringView(_shown).mid(position + removed);
    if (!exact) {
        const qsizetype common = std::min(now.size(), _shown.size());
        qsizetype prefix = 0;
        while (prefix < common && now[prefix] == _shown[prefix]) ++prefix;
        // The suffix may not reach into the prefix. For "aaa" turned into "aa" the prefix is 2 and
        // the suffix 0, which gives one unit removed and none added; an overlap would make the
        // counts negative.
        qsizetype suffix = 0;
        while (suffix < common - prefix && now[now.size() - 1 - suffix] == _shown[_shown.size() - 1 - suffix]) ++suffix;
        position = int(prefix);
        removed = int(_shown.size() - prefix - suffix);
        added = int(now.size() - prefix - suffix);
    }
    const QString inserted = now.mid(position, added);
    _shown = now;
    if (!isElided()) {
        _full = now;
    } else if (position <= _ellipsis && position + removed > _ellipsis) {
        // The "…" went: so does the middle it stood for.
        _full = _full.left(position) + inserted + _full.mid(toFull(position + removed));
        // Cleared after the splice above, because toFull needs the old elision to find where the
        // tail resumes.
        _ellipsis = -1;
        _hiddenLength = 0;
    } else if (position + removed <= _ellipsis) {
        _full.replace(position, removed, inserted);
        // An edit in front of the "…" moves it: 5 units typed over 2 shift it by 3. The hidden
        // length stays.
        _ellipsis += added - removed;
    } else {
        _full.replace(toFull(position), removed, inserted);
    }
}

void ElidingTextEdit::onTextChanged() {
    if (_internal || !_changed) return;
    _changed = false;
    if (!isElided() && _full.size() > kElideAbove) {
        // Typed past the limit: shown elided once the edit is done.
        QTimer::singleShot(0, this, [this] {
            // Asked again because the text may have been shortened or elided before the timer
            // fires.
            if (!isElided() && _full.size() > kElideAbove) showElided(fullCursorPosition());
        });
    }
    Q_EMIT edited();
}

void ElidingTextEdit::insertFromMimeData(const QMimeData *source) {
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    const QTextCursor c = textCursor();
    // Mapped through toFull, a selection across the "…" covers the hidden middle too, so the paste
    // replaces it.
    const int from = toFull(c.selectionStart()), to = toFull(c.selectionEnd());
    if (_full.size() - (to - from) + text.size() <= kElideAbove) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A long text never enters the document whole: it would be laid out at once.
    _full = _full.left(from) + text + _full.mid(to);
    showElided(from + int(text.size()));
    ensureCursorVisible();
    // showElided mutes the change handlers, so the edit is announced here.
    Q_EMIT edited();
}

} // namespace vel::quick_add
