#include "core/services/description_markdown/description_document.h"

#include "core/async/release.h"
#include "core/errors/errors.h"

namespace vel {

using delta::Delta;

namespace {
// From this many runs on, a replaced content is freed on a worker.
constexpr qsizetype kFreeOffLoopFrom = 4096;
} // namespace

DescriptionHistory::DescriptionHistory() {
    _clock.start();
    now = [this] { return _clock.elapsed() + 1; };
}

void DescriptionHistory::record(const Delta &change, const Delta &before) {
    if (change.isEmpty()) return;
    _redo.clear();
    Delta undo = change.invert(before);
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
    : _content(std::move(content)), _plain(_content.plainText()), _length(_content.length()) {}

namespace {
void applyToText(QString &text, const Delta &change) {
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
} // namespace

void DescriptionDocument::compose(const Delta &change) {
    // A change may keep, format or delete only what exists.
    qint64 consumed = 0;
    for (const auto &op : change.ops())
        if (!op.isInsert()) consumed += op.count;
    if (consumed > _length) throw StateError(QStringLiteral("SDK изменил неподдержанное представление описания"));
    Delta before = _content;
    const Delta trimmed = change.chopped();
    if (trimmed.isEmpty()) return;
    _content = before.compose(trimmed);
    _length += trimmed.changeLength();
    ++_version;
    applyToText(_plain, trimmed);
    if (!_history.ignoreChange && !_inHistoryChange) _history.record(trimmed, before);
    if (_observer) _observer(before, trimmed, _inHistoryChange);
    if (_listener) _listener(before, trimmed);
    // The content before the change, of a long text, is freed on a worker: its runs are many.
    if (before.ops().size() >= kFreeOffLoopFrom) async::releaseOnWorker(std::move(before));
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
