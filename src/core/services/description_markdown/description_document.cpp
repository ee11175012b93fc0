#include "core/services/description_markdown/description_document.h"

#include "core/errors/errors.h"

#include <algorithm>

namespace vel {

using delta::Delta;

DescriptionHistory::DescriptionHistory() {
    _clock.start();
    now = [this] { return _clock.elapsed() + 1; };
}

void DescriptionHistory::recordInverted(const Delta &change, Delta undo) {
    if (change.isEmpty()) return;
    _redo.clear();
    const qint64 t = now();
    if (!_undo.empty() && lastRecorded > 0 && t - lastRecorded < delayMs) {
        Step &last = _undo.back();
        last.undo = undo.compose(last.undo);
        last.redo = last.redo.compose(change);
    } else {
        _undo.push_back({std::move(undo), change});
        lastRecorded = t;
    }
}

DescriptionDocument::DescriptionDocument(Delta content)
    : _content(std::move(content)), _runStarts(_content.runStarts()), _plain(_content.plainText()),
      _length(_content.length()) {}

qsizetype DescriptionDocument::runAt(qint64 offset) const {
    auto it = std::upper_bound(_runStarts.begin(), _runStarts.end(), offset);
    return it == _runStarts.begin() ? 0 : qsizetype(it - _runStarts.begin()) - 1;
}

delta::Attributes DescriptionDocument::attributesAt(qint64 offset) const {
    if (offset < 0 || offset >= _length || _runStarts.empty()) return {};
    return _content.ops()[runAt(offset)].attributes;
}

void DescriptionDocument::applyToText(QString &text, const Delta &change) {
    // A change of many pieces (a recognised paste drops the markers of thousands of lines) is
    // written into a new text in one pass: each piece in place would move the rest of a long
    // text once per piece.
    if (change.ops().size() > 16) {
        QString out;
        out.reserve(text.size() + change.changeLength());
        qint64 at = 0;
        for (const auto &op : change.ops()) {
            if (op.isRetain()) {
                out += QStringView(text).mid(at, op.count);
                at += op.count;
            } else if (op.isDelete()) {
                at += op.count;
            } else if (op.embed) {
                out += QChar(delta::embedChar);
            } else {
                out += op.text;
            }
        }
        if (at < text.size()) out += QStringView(text).mid(at);
        text = std::move(out);
        return;
    }
    qint64 at = 0;
    for (const auto &op : change.ops()) {
        if (op.isRetain()) {
            at += op.count;
        } else if (op.isDelete()) {
            text.remove(at, op.count);
        } else {
            const QString piece = op.embed ? QString(QChar(delta::embedChar)) : op.text;
            text.insert(at, piece);
            at += piece.size();
        }
    }
}

void DescriptionDocument::compose(const Delta &change) {
    // A change may keep, format or delete only what exists.
    qint64 consumed = 0;
    for (const auto &op : change.ops())
        if (!op.isInsert()) consumed += op.count;
    if (consumed > _length) throw StateError(QStringLiteral("SDK изменил неподдержанное представление описания"));
    if (_frozen) throw StateError(QStringLiteral("Описание уже сохраняется и не меняется"));
    const Delta trimmed = change.chopped();
    if (trimmed.isEmpty()) return;
    // The undo step is read from the runs before they change: the content is edited in place, so
    // a key in a long text touches a few runs rather than copying all of them.
    const bool record = !_history.ignoreChange && !_inHistoryChange;
    Delta undo;
    if (record) undo = trimmed.invert(_content, &_runStarts);
    _content.composeInPlace(trimmed, &_runStarts);
    _length += trimmed.changeLength();
    ++_version;
    applyToText(_plain, trimmed);
    if (record) _history.recordInverted(trimmed, std::move(undo));
    if (_observer) _observer(trimmed, _inHistoryChange);
    if (_listener) _listener(trimmed);
}

namespace {
// Where the caret goes after a history step: after the last insert, or where the last delete was.
qint64 lastChangeIndex(const Delta &change) {
    qint64 index = 0, last = 0;
    for (const auto &op : change.ops()) {
        if (op.isInsert()) {
            index += op.length();
            last = index;
        } else if (op.isRetain()) {
            index += op.count;
            if (!op.attributes.empty()) last = index;
        } else {
            last = index;
        }
    }
    return last;
}
} // namespace

DescriptionDocument::HistoryResult DescriptionDocument::applyHistory(bool undo) {
    auto &from = undo ? _history._undo : _history._redo;
    auto &to = undo ? _history._redo : _history._undo;
    if (from.empty()) return {};
    DescriptionHistory::Step step = from.back();
    from.pop_back();
    _inHistoryChange = true;
    try {
        compose(undo ? step.undo : step.redo);
    } catch (...) {
        _inHistoryChange = false;
        throw;
    }
    _inHistoryChange = false;
    const qint64 caret = lastChangeIndex(undo ? step.undo : step.redo);
    to.push_back(std::move(step));
    _history.lastRecorded = 0;
    return {true, caret};
}

DescriptionDocument::HistoryResult DescriptionDocument::undo() { return applyHistory(true); }
DescriptionDocument::HistoryResult DescriptionDocument::redo() { return applyHistory(false); }

void DescriptionDocument::close() {
    _observer = nullptr;
    _listener = nullptr;
    _history.clear();
    _closed = true;
}

} // namespace vel
