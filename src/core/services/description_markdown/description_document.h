#pragma once

// The document that the description editor edits: its content as a list of inserts, every change
// composed onto it in place, an undo history with steps that can be read and replaced, and a
// change observer that hears each change once it is applied (the document's version says which
// change it heard).

#include "delta/delta.h"

#include <QElapsedTimer>
#include <functional>
#include <vector>

namespace vel {

class DescriptionHistory {
public:
    struct Step {
        delta::Delta undo;
        delta::Delta redo;
    };

    // Changes made within this many milliseconds of the last recorded one join its step.
    qint64 delayMs = 1000;
    // While set, composed changes are not recorded.
    bool ignoreChange = false;
    // Time of the last recorded change, in the history's clock; 0 makes the next change a new step.
    qint64 lastRecorded = 0;
    // The clock, in milliseconds; tests replace it.
    std::function<qint64()> now;

    DescriptionHistory();
    const Step *lastUndo() const { return _undo.empty() ? nullptr : &_undo.back(); }
    const Step *lastRedo() const { return _redo.empty() ? nullptr : &_redo.back(); }
    void replaceLastUndo(Step step) { _undo.back() = std::move(step); }
    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }
    void clear() {
        _undo.clear();
        _redo.clear();
        lastRecorded = 0;
    }

    void record(const delta::Delta &change, const delta::Delta &before) { recordInverted(change, change.invert(before)); }
    // The same with the change's undo taken beforehand.
    void recordInverted(const delta::Delta &change, delta::Delta undo);

private:
    friend class DescriptionDocument;
    std::vector<Step> _undo;
    std::vector<Step> _redo;
    QElapsedTimer _clock;
};

class DescriptionDocument {
public:
    using Observer = std::function<void(const delta::Delta &change, bool fromHistory)>;
    using Listener = std::function<void(const delta::Delta &change)>;

    explicit DescriptionDocument(delta::Delta content);

    const delta::Delta &content() const { return _content; }
    qint64 length() const { return _length; }
    // Goes up with every composed change.
    quint64 version() const { return _version; }
    // The text with each embed as U+FFFC, kept up to date change by change.
    const QString &plainText() const { return _plain; }
    // Where each run of the content starts, kept up to date change by change: a long text has
    // hundreds of thousands of runs, and walking them to an offset costs milliseconds.
    const std::vector<qint64> &runStarts() const { return _runStarts; }
    // The run that holds an offset (the last run when it is past the end; 0 when there is none).
    qsizetype runAt(qint64 offset) const;
    // The content's operations covering [start, end), found through the run starts.
    delta::Delta slice(qint64 start, qint64 end) const { return _content.slice(start, end, _runStarts); }
    // The attributes of the character at an offset (empty past the end).
    delta::Attributes attributesAt(qint64 offset) const;
    DescriptionHistory &history() { return _history; }
    bool isClosed() const { return _closed; }

    // Applies a change (recorded in the history unless it ignores changes) and reports it to the
    // observer and the listeners. A change that does not fit the document fails with a state
    // error and changes nothing, and so does any change once the document is frozen.
    void compose(const delta::Delta &change);
    // From now on the document is read only: it is being written back as markup elsewhere.
    void freeze() { _frozen = true; }
    bool isFrozen() const { return _frozen; }

    struct HistoryResult {
        bool changed = false;
        qint64 caret = 0;
    };
    HistoryResult undo();
    HistoryResult redo();

    // Ends the session: no observer, no history.
    void close();

    // Applies a change to a text of the document's characters (embeds as U+FFFC).
    static void applyToText(QString &text, const delta::Delta &change);

    void setChangeObserver(Observer observer) { _observer = std::move(observer); }
    void setListener(Listener listener) { _listener = std::move(listener); }

private:
    HistoryResult applyHistory(bool undo);

    delta::Delta _content;
    std::vector<qint64> _runStarts;
    QString _plain;
    qint64 _length = 0;
    quint64 _version = 0;
    DescriptionHistory _history;
    Observer _observer;
    Listener _listener;
    bool _inHistoryChange = false;
    bool _closed = false;
    bool _frozen = false;
};

} // namespace vel
