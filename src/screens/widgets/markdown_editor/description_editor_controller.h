#pragma once

// The working state of one opening of the description editor, without any widget: the adapter
// and its document, the selection and the style of the next typed text, text replacement with
// the list and heading rules, its own undo history (recognition and normalisation fold into the
// step of the edit that caused them), recognition of typed markup after each event, the
// formatting actions and the active set of the toolbar. The editor view draws it and feeds it
// keys; tests drive it directly.

#include "core/services/description_markdown/description_markdown_adapter.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// The formatting actions, in toolbar order.
enum class MarkdownEditAction {
    bold,
    italic,
    underline,
    strikethrough,
    highlight,
    link,
    h1,
    h2,
    h3,
    unorderedList,
    orderedList,
    taskList
};
inline constexpr MarkdownEditAction allMarkdownEditActions[] = {
        MarkdownEditAction::bold,        MarkdownEditAction::italic,
        MarkdownEditAction::underline,   MarkdownEditAction::strikethrough,
        MarkdownEditAction::highlight,   MarkdownEditAction::link,
        MarkdownEditAction::h1,          MarkdownEditAction::h2,
        MarkdownEditAction::h3,          MarkdownEditAction::unorderedList,
        MarkdownEditAction::orderedList, MarkdownEditAction::taskList};
QString markdownEditActionName(MarkdownEditAction action); // "MarkdownEditAction.bold"
inline size_t qHash(MarkdownEditAction a, size_t seed = 0) { return ::qHash(int(a), seed); }

class DescriptionEditorController : public QObject {
    Q_OBJECT
public:
    // Asks for a link address; nothing when the dialog was closed without one.
    using LinkAsker = std::function<QCoro::Task<std::optional<QString>>()>;
    // Reports a failure caught at an event boundary ("Error in ..." texts).
    using ErrorSink = std::function<void(const QString &where, const QString &error)>;

    DescriptionEditorController(const QString &markdown, std::optional<qint64> initialCursorOffset,
                                QObject *parent = nullptr);
    ~DescriptionEditorController() override;
    // From this many characters on the document is freed on a worker.
    static constexpr qsizetype kFreeOffLoopFrom = 20000;

    DescriptionMarkdownAdapter &adapter() { return *_adapter; }
    // The adapter, for a worker that writes the document back once it is frozen: it keeps the
    // adapter (and the document) alive for as long as it reads them.
    std::shared_ptr<DescriptionMarkdownAdapter> sharedAdapter() const { return _adapter; }
    DescriptionDocument &document() { return _adapter->document(); }
    const DescriptionDocument &document() const {
        return const_cast<DescriptionMarkdownAdapter &>(*_adapter).document();
    }
    const delta::Delta &content() const { return document().content(); }

    DescriptionSelection selection() const { return _selection; }
    void updateSelection(DescriptionSelection selection);
    const delta::Attributes &toggledStyle() const { return _toggled; }
    void forceToggledStyle(delta::Attributes style);

    // Replaces `length` characters at `index` by text, then sets the selection (collapsed after the
    // new text when none is given). Embeds stand as U+FFFC in text.
    void replaceText(qint64 index, qint64 length, const QString &text,
                     std::optional<DescriptionSelection> selection = std::nullopt);
    // A paste from this many characters on goes into the document on a worker.
    static constexpr qsizetype kReplaceOffLoopFrom = 20000;
    // Replaces text as replaceText does, with the recognition pass that follows it, on a worker:
    // megabytes of markup take seconds to recognise. `makeText` gives the text there (nothing to
    // do when it is empty). Until the edit is in, the controller belongs to the worker: nothing
    // else may read or change it (isBusy; waitUntilIdle lands it at once). Once it is in, on the
    // loop, the signals of the whole edit follow as one change, then `done`.
    void replaceTextOffLoop(qint64 index, qint64 length, std::function<QString()> makeText,
                            std::function<void()> done);
    bool isBusy() const { return _busy; }
    // Waits for an edit on a worker and lands it (its signals and `done` included).
    void waitUntilIdle();
    void insertEmbed(qint64 index, const delta::Embed &embed);
    bool undo();
    bool redo();
    bool hasCopyableSelection() const;
    QString selectedText() const;

    // The pass that recognises markup typed since the last one; queued after each edit, and run
    // at once by the view when an event ends. True when it changed the document.
    bool runRecognition();
    bool recognitionPending() const { return !_pending.isEmpty(); }
    // While an input method composes text no recognition runs.
    void setComposing(bool composing);

    // Toolbar state.
    const QSet<MarkdownEditAction> &activeActions() const { return _active; }
    bool hasSelection() const { return _hasSelection; }
    const std::map<qint64, QString> &listMarkers() const { return _listMarkers; }

    QCoro::Task<> handleAction(MarkdownEditAction action);
    void setLinkAsker(LinkAsker asker) { _askLink = std::move(asker); }
    void setErrorSink(ErrorSink sink) { _errors = std::move(sink); }
    // Toggles the check box of the check line whose newline is at the offset.
    void toggleCheckAt(qint64 newlineOffset);

    // The markup of the current document (toMarkdown); fails like the export.
    QString text();

    // The line that holds an offset: its start and the offset of its newline.
    struct LineSpan {
        qint64 start;
        qint64 newline;
    };
    LineSpan lineAt(qint64 offset) const;
    delta::Attributes lineAttributes(qint64 newlineOffset) const;
    delta::Attributes attributesAt(qint64 offset) const;

Q_SIGNALS:
    // The document changed by `change`.
    void documentChanged(const delta::Delta &change);
    void selectionChanged();
    // Active actions, the selection flag or the list markers changed.
    void toolbarStateChanged();
    // The numbers of ordered lines were counted again and some changed.
    void listMarkersChanged();

private:
    void composeOwn(const delta::Delta &change, bool ignoreHistory, bool foldIntoLastStep);
    void queueRecognition(const delta::Delta &change, DescriptionRange touched);
    void scheduleRecognition();
    void handleControllerChanged(bool selectionOnly);
    void markDirty(const delta::Delta &change);
    void normalizeDocument();
    void recomputeMarkers();
    void countMarkers();
    QSet<MarkdownEditAction> calculateActiveActions() const;
    void formatSelection(const QString &key, const delta::Value &value);
    void formatSelectedLines(const QString &key, const delta::Value &value);
    void resetInlineTypingStyle();
    delta::Attributes inlineTypingStyle() const;
    // A plain-text rewrite of a range by the platform's text input, as a change that keeps the
    // objects of the range and the formatting of the characters it leaves; none when it cannot.
    std::optional<delta::Delta> preservingChange(qint64 index, qint64 length, const QString &text) const;
    // An input method that wrapped the whole text in one span: the length it replaced and the new
    // text, when that is what it did.
    std::optional<std::pair<qint64, QString>> wholeBodyWrap(qint64 index, qint64 length, const QString &text) const;
    void report(const QString &where, const std::exception &e);

    std::shared_ptr<DescriptionMarkdownAdapter> _adapter;
    DescriptionSelection _selection;
    delta::Attributes _toggled;
    QList<DescriptionRange> _pending;
    bool _recognitionScheduled = false;
    bool _composing = false;
    bool _applyingChange = false;
    bool _updatingSelection = false;
    bool _applyingHistory = false;
    bool _markersBroken = false;
    bool _markersShiftOnly = false; // every change since the last count only moved the numbers
    QSet<MarkdownEditAction> _active;
    bool _hasSelection = false;
    std::map<qint64, QString> _listMarkers;
    LinkAsker _askLink;
    ErrorSink _errors;
    QString _plain;                          // the document's plain text, kept up to date
    // An edit on a worker: its future, the changes it made composed into one, the failures it
    // met and what to call once it is in.
    bool _busy = false;
    quint64 _offLoopEdits = 0;
    QFuture<void> _offLoop;
    delta::Delta _offLoopChange;
    QList<std::pair<QString, QString>> _offLoopErrors;
    std::function<void()> _offLoopDone;
    void landOffLoop();
    // Called on the loop while an edit runs on a worker: waits for it first.
    void idleOnLoop() {
        if (_busy) waitUntilIdleOnLoop();
    }
    void waitUntilIdleOnLoop();
    qint64 _dirtyStart = -1, _dirtyEnd = -1; // the span changed since the last normalisation
};

} // namespace vel
