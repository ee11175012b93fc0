/*
 * Runs the rich text editing of a Markdown description: typing, toolbar actions, pastes and undo
 * become deltas on a document held by the adapter. A composed change reaches the listener set in
 * the constructor, which keeps _plain, the list markers and the dirty range in step and then tells
 * the outside. Edits end in handleControllerChanged, which normalises the changed lines, recounts
 * the markers and works out the active toolbar actions. Markup recognition runs later, from a
 * queue of touched ranges. A long paste may run on a worker, and landOffLoop brings its result
 * back to the loop.
 */
#include "screens/widgets/markdown_editor/description_editor_controller.h"

#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/errors/errors.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/logger/logger.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QPromise>
#include <QThread>
#include <algorithm>
#include <QPointer>
#include <set>

namespace vel {

using delta::Attributes;
using delta::Delta;
using delta::Null;
using delta::Op;
using delta::Value;

namespace {

const QString kHeader = QStringLiteral("header");
const QString kList = QStringLiteral("list");
const QString kToken = QStringLiteral("token");
const QString kLink = QStringLiteral("link");
const QString kDivider = QStringLiteral("description-divider");

const QList<QString> &inlineKeys() { return DescriptionMarkdownAdapter::inlineKeys(); }

bool isInlineKey(const QString &k) { return inlineKeys().contains(k); }

std::optional<QString> textOf(const Attributes &a, const QString &key) {
    auto it = a.find(key);
    if (it == a.end()) return std::nullopt;
    if (const QString *s = std::get_if<QString>(&it->second)) return *s;
    return std::nullopt;
}

Attributes withoutNulls(Attributes a) {
    a.eraseIf([](const auto &kv) { return delta::isNull(kv.second); });
    return a;
}

Attributes inlineOnly(const Attributes &a) {
    Attributes out;
    for (const auto &[k, v] : a)
        if (isInlineKey(k)) out.emplace(k, v);
    return out;
}

Attributes lineOnly(const Attributes &a) {
    Attributes out;
    for (const auto &[k, v] : a)
        if (!isInlineKey(k)) out.emplace(k, v);
    return out;
}

struct ActionAttribute {
    QString key;
    Value value;
    bool line;
};

ActionAttribute attributeFor(MarkdownEditAction a) {
    switch (a) {
    case MarkdownEditAction::bold: return {QStringLiteral("bold"), true, false};
    case MarkdownEditAction::italic: return {QStringLiteral("italic"), true, false};
    case MarkdownEditAction::underline: return {QStringLiteral("underline"), true, false};
    case MarkdownEditAction::strikethrough: return {QStringLiteral("strike"), true, false};
    case MarkdownEditAction::highlight:
        return {QStringLiteral("background"), DescriptionMarkdownAdapter::highlightValue(), false};
    // The empty address is never written: handleAction asks for one and returns before it reads
    // this value, and matches accepts whatever address is there.
    case MarkdownEditAction::link: return {kLink, QString(), false};
    case MarkdownEditAction::h1: return {kHeader, qint64(1), true};
    case MarkdownEditAction::h2: return {kHeader, qint64(2), true};
    case MarkdownEditAction::h3: return {kHeader, qint64(3), true};
    case MarkdownEditAction::unorderedList: return {kList, QStringLiteral("bullet"), true};
    case MarkdownEditAction::orderedList: return {kList, QStringLiteral("ordered"), true};
    case MarkdownEditAction::taskList: return {kList, QStringLiteral("unchecked"), true};
    }
    return {};
}

// An action matches when the style holds its exact value, with two exceptions: a link matches with
// whatever address it has, and the task list matches ticked items as well as open ones. With list
// set to "checked", taskList matches and unorderedList does not.
bool matches(MarkdownEditAction action, const Attributes &style) {
    const ActionAttribute a = attributeFor(action);
    auto it = style.find(a.key);
    if (it == style.end() || delta::isNull(it->second)) return false;
    if (action == MarkdownEditAction::link) return true;
    if (action == MarkdownEditAction::taskList) {
        const auto t = textOf(style, kList);
        return t == QStringLiteral("checked") || t == QStringLiteral("unchecked");
    }
    return it->second == a.value;
}

// A link address that reads back as the same address: blanks and parentheses would end or
// split the markup's target.
QString encodeLinkAddress(const QString &address) {
    // Turns "a (b)" into "a%20%28b%29". The percent sign is left alone, so an address that is
    // already encoded is not encoded twice.
    QString out;
    for (const QChar c : address) {
        if (c == u' ') out += QStringLiteral("%20");
        else if (c == u'(') out += QStringLiteral("%28");
        else if (c == u')') out += QStringLiteral("%29");
        else if (c == u'\t') out += QStringLiteral("%09");
        else out += c;
    }
    return out;
}

// Inserts and deletes of text inside one line that neither touch a line's first character nor
// add or remove blanks (which could change a numbered line's indentation), and no formatting.
// Whether a word stands before `at` on its line: blanks typed or deleted there leave the line's
// leading blanks (which a list number depends on) as they are.
bool wordBefore(const QString &plain, qint64 at) {
    for (qint64 i = at - 1; i >= 0 && plain[i] != u'\n'; --i)
        if (plain[i] != u' ' && plain[i] != u'\t') return true;
    return false;
}

bool isInLineTextChange(const Delta &change, const QString &plain) {
    // Positions count in the text before the change, so an insert does not move at while retains
    // and deletes do. plain must therefore be the old text; the listener calls this before it
    // updates _plain. In "ab cd\n" a letter typed at 3 passes, since the character before it is a
    // blank and not a line break. An insert or delete at 0 or right after a line break is refused,
    // and so is a retain that carries attributes.
    qint64 at = 0;
    const auto blank = [](const QString &t) { return t.contains(u' ') || t.contains(u'\t'); };
    for (const Op &op : change.ops()) {
        if (op.isRetain()) {
            if (!op.attributes.empty()) return false;
            at += op.count;
            continue;
        }
        if (at == 0 || at > plain.size() || plain[at - 1] == u'\n') return false;
        if (op.isInsert()) {
            if (op.embed || op.text.contains(u'\n') || (blank(op.text) && !wordBefore(plain, at))) return false;
        } else {
            const QString gone = plain.mid(at, op.count);
            if (gone.contains(u'\n') || (blank(gone) && !wordBefore(plain, at))) return false;
            at += op.count;
        }
    }
    return true;
}

void applyToPlain(QString &plain, const Delta &change) { DescriptionDocument::applyToText(plain, change); }

} // namespace

QString markdownEditActionName(MarkdownEditAction action) {
    // Picked by the action's integer value, so the names must stay in the order of the enum.
    static const char *names[] = {"bold", "italic", "underline", "strikethrough", "highlight",   "link",
                                  "h1",   "h2",     "h3",        "unorderedList", "orderedList", "taskList"};
    return QStringLiteral("MarkdownEditAction.") + QString::fromLatin1(names[int(action)]);
}

DescriptionEditorController::DescriptionEditorController(const QString &markdown,
                                                         std::optional<qint64> initialCursorOffset, QObject *parent)
    : QObject(parent), _adapter(std::make_shared<DescriptionMarkdownAdapter>(markdown)) {
    _plain = document().plainText();
    // The stored text is read over once by the first normalisation; later ones read only what
    // changed since.
    _dirtyStart = 0;
    _dirtyEnd = _plain.size();
    const qint64 caret = _adapter->documentOffsetForSource(initialCursorOffset.value_or(markdown.size()));
    _selection = {caret, caret};
    // The order in here matters. The test for an in-line change needs _plain from before the
    // change, and documentChanged goes out last, so that its slots find _plain and the dirty range
    // already up to date.
    document().setListener([this](const Delta &change) {
        // Typing inside a line moves the numbers' keys and changes nothing else of them: they are
        // carried along instead of counted again over the whole document.
        _markersShiftOnly = _markersShiftOnly && isInLineTextChange(change, _plain);
        if (_markersShiftOnly) {
            // Only the numbers from the change's start on move, in their order: their entries are
            // taken out and put back with their new keys, nothing made anew.
            // Past the change's last piece each moves by the same amount.
            const Op *first = change.ops().isEmpty() ? nullptr : &change.ops().first();
            // Worked through: with markers at 5, 12 and 20 and the change retain 7, insert "ab",
            // lead and reach are 7 and shift is 2. The marker at 5 stays, the others lie past
            // reach and move to 14 and 22.
            const qint64 lead = first && first->isRetain() && first->attributes.empty() ? first->count : 0;
            qint64 reach = 0;
            for (const Op &op : change.ops())
                if (!op.isInsert()) reach += op.count;
            const qint64 shift = change.changeLength();
            std::vector<std::map<qint64, QString>::node_type> moved;
            for (auto it = _listMarkers.lower_bound(lead); it != _listMarkers.end();)
                moved.push_back(_listMarkers.extract(it++));
            for (auto &node : moved) {
                node.key() = node.key() > reach ? node.key() + shift : change.transformPosition(node.key(), true);
                _listMarkers.insert(_listMarkers.end(), std::move(node));
            }
        }
        applyToPlain(_plain, change);
        markDirty(change);
        // An edit on a worker tells its changes as one, on the loop, once it is in.
        if (_busy && QThread::currentThread() != thread())
            _offLoopChange = _offLoopChange.isEmpty() ? change : _offLoopChange.compose(change);
        else Q_EMIT documentChanged(change);
    });
    recomputeMarkers();
    _active = calculateActiveActions();
    _hasSelection = false;
}

DescriptionEditorController::~DescriptionEditorController() {
    // The worker uses this object, so its edit has to land first, which also delivers its signals,
    // errors and done callback. The listener holds this too and is removed because the document
    // may live on inside the adapter until a worker frees it.
    waitUntilIdle();
    document().setListener(nullptr);
    // The document of a long text takes a while to free (hundreds of milliseconds at megabytes):
    // nothing reads it any more, so a worker frees it, and what it took goes back to the system
    // once the user has moved on.
    if (_plain.size() >= kFreeOffLoopFrom) {
        async::releaseOnWorker(std::move(_adapter));
        async::giveFreeMemoryBackWhenQuiet();
    }
}

void DescriptionEditorController::report(const QString &where, const std::exception &e) {
    const QString message = QStringLiteral("Error in %1 [DescriptionMarkdownEditorState]").arg(where);
    logger().error(message, QString::fromUtf8(e.what()));
    // An error in a worker's edit is logged at once but kept for _errors until landOffLoop hands
    // it over.
    if (_busy && QThread::currentThread() != thread()) _offLoopErrors.push_back({message, QString::fromUtf8(e.what())});
    else if (_errors) _errors(message, QString::fromUtf8(e.what()));
}

// Runs a replacement on a worker while the loop keeps going. makeText is called there too; an
// empty text means no edit, though the landing and done still follow. Until landOffLoop runs,
// _busy marks the document as the worker's: runRecognition on the loop steps aside, and
// waitUntilIdle is the way to get the document back early.
void DescriptionEditorController::replaceTextOffLoop(qint64 index, qint64 length, std::function<QString()> makeText,
                                                     std::function<void()> done) {
    waitUntilIdle();
    // A pass still queued for earlier keys runs first, here: the worker's pass is its own.
    if (recognitionPending()) runRecognition();
    _busy = true;
    _offLoopChange = Delta();
    _offLoopErrors.clear();
    _offLoopDone = std::move(done);
    // The worker goes through the same replaceText and runRecognition as the loop and would emit
    // from its own thread. Signals are therefore held back here, and landOffLoop sends them once.
    blockSignals(true);
    auto promise = std::make_shared<QPromise<void>>();
    _offLoop = promise->future();
    promise->start();
    async::workerPool().start([this, index, length, makeText = std::move(makeText), promise]() mutable {
        try {
            const QString text = makeText();
            if (!text.isEmpty()) {
                replaceText(index, length, text);
                runRecognition();
            }
        } catch (const std::exception &e) {
            report(QStringLiteral("replaceText"), e);
        }
        makeText = nullptr;
        promise->finish();
    });
    auto *watcher = new QFutureWatcher<void>(this);
    // If edit 1 landed through waitUntilIdle and edit 2 has begun, the watcher of edit 1 still
    // fires; its number no longer equals _offLoopEdits, so it leaves edit 2 alone. Without the
    // test the loop would block until edit 2 was done.
    const quint64 edit = ++_offLoopEdits;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, edit] {
        watcher->deleteLater();
        // (Unless it landed already, through waitUntilIdle, and another began since.)
        if (edit == _offLoopEdits) landOffLoop();
    });
    watcher->setFuture(_offLoop);
}

void DescriptionEditorController::waitUntilIdle() {
    if (!_busy) return;
    _offLoop.waitForFinished();
    landOffLoop();
}

// On another thread this returns at once: the worker runs the edit itself, and waiting there for
// its own future would never end.
void DescriptionEditorController::waitUntilIdleOnLoop() {
    if (QThread::currentThread() == thread()) waitUntilIdle();
}

// Brings a finished edit back to the loop. It can be reached twice, through the watcher and
// through waitUntilIdle, and the _busy test lets only the first do the work. _busy falls and
// signals are unblocked before anything is sent, so slots can use the controller again.
void DescriptionEditorController::landOffLoop() {
    if (!_busy) return;
    _offLoop.waitForFinished();
    _busy = false;
    blockSignals(false);
    Delta change = std::move(_offLoopChange);
    _offLoopChange = Delta();
    for (const auto &[message, error] : std::exchange(_offLoopErrors, {}))
        if (_errors) _errors(message, error);
    if (!change.isEmpty()) Q_EMIT documentChanged(change);
    // The change of a long paste holds a run per piece of it: freed on a worker.
    async::releaseOnWorker(std::move(change));
    Q_EMIT selectionChanged();
    Q_EMIT listMarkersChanged();
    Q_EMIT toolbarStateChanged();
    // A composition that held the pass back queues it again.
    scheduleRecognition();
    // Taken out of the member before the call, so that done may start another off-loop edit, which
    // stores its own callback there.
    if (auto done = std::exchange(_offLoopDone, nullptr)) done();
}

// Gives the line's first offset and the offset of its newline. In "ab\ncd\n" offset 4 gives {3,
// 5}; offset 2, the newline itself, still belongs to the first line and gives {0, 2}. Offsets out
// of range are clamped, which requires _plain to hold at least one character.
DescriptionEditorController::LineSpan DescriptionEditorController::lineAt(qint64 offset) const {
    offset = std::clamp<qint64>(offset, 0, _plain.size() - 1);
    // Offset 0 is a case of its own because lastIndexOf takes a start of -1 as the last character
    // and would search the whole text backwards.
    const qint64 start = offset == 0 ? 0 : _plain.lastIndexOf(u'\n', offset - 1) + 1;
    qint64 nl = _plain.indexOf(u'\n', offset);
    if (nl < 0) nl = _plain.size() - 1;
    return {start, nl};
}

Attributes DescriptionEditorController::attributesAt(qint64 offset) const {
    if (offset < 0 || offset >= _plain.size()) return {};
    return document().attributesAt(offset);
}

Attributes DescriptionEditorController::lineAttributes(qint64 newlineOffset) const {
    return attributesAt(newlineOffset);
}

// Clamps the selection to the place before the final newline and announces it only if it differs
// from the old one. handleControllerChanged runs either way; during undo and redo it is told that
// the content changed too, so the document is normalised and the markers are brought up to date
// before the toolbar is worked out.
void DescriptionEditorController::updateSelection(DescriptionSelection selection) {
    idleOnLoop();
    if (!selection.isValid()) selection = {0, 0};
    const qint64 max = document().length() - 1;
    selection.base = std::min(selection.base, max);
    selection.extent = std::min(selection.extent, max);
    const bool was = _updatingSelection;
    _updatingSelection = true;
    const bool changed = !(selection == _selection);
    _selection = selection;
    if (changed) Q_EMIT selectionChanged();
    _updatingSelection = was;
    handleControllerChanged(!_applyingHistory);
}

void DescriptionEditorController::forceToggledStyle(Attributes style) {
    idleOnLoop();
    _toggled = std::move(style);
}

Attributes DescriptionEditorController::inlineTypingStyle() const { return inlineOnly(_toggled); }

void DescriptionEditorController::resetInlineTypingStyle() {
    // Null is written instead of erasing the key. A missing key lets typed text take the style of
    // the character before it; null overrides that style, so the next text comes out plain.
    for (const QString &k : inlineKeys()) _toggled[k] = Null{};
}

// Composes a change the controller makes by itself. With ignoreHistory it leaves no undo step of
// its own; with foldIntoLastStep as well it is joined to the last one, so one undo takes back both
// the user's edit and the fix-up. With neither it is composed like an ordinary edit.
void DescriptionEditorController::composeOwn(const Delta &change, bool ignoreHistory, bool foldIntoLastStep) {
    if (change.chopped().isEmpty()) return;
    auto &history = document().history();
    const bool wasIgnoring = history.ignoreChange;
    const DescriptionHistory::Step *last = history.lastUndo();
    std::optional<DescriptionHistory::Step> lastStep;
    if (last) lastStep = *last;
    // The undo of a change folded into the last step is read before the change: the content is
    // edited in place (a copy of it kept over the change would be a copy of every run).
    const bool fold = ignoreHistory && foldIntoLastStep && lastStep && !wasIgnoring;
    Delta undo;
    if (fold) undo = change.invert(content(), &document().runStarts());
    history.ignoreChange = ignoreHistory || wasIgnoring;
    try {
        document().compose(change);
    } catch (...) {
        history.ignoreChange = wasIgnoring;
        throw;
    }
    history.ignoreChange = wasIgnoring;
    // Undo runs backwards: first the inverse of this change, then the old undo. Redo runs
    // forwards: the old redo, then this change.
    if (fold) history.replaceLastUndo({undo.compose(lastStep->undo), lastStep->redo.compose(change)});
}

// Replaces length characters at index with the text and does what goes with typing: the text takes
// a style, Enter continues or ends a list, and a heading chosen on an empty line is applied. The
// facts about the line are read before the edit, since they describe the old text; fix-ups come
// after it and share its undo step.
void DescriptionEditorController::replaceText(qint64 index, qint64 length, const QString &textIn,
                                              std::optional<DescriptionSelection> selection) {
    idleOnLoop();
    try {
        QString data = textIn;
        const qint64 docLength = document().length();
        // The final newline is out of reach: in "abc\n" index 9 becomes 3, and whatever length is
        // asked for there becomes 0.
        index = std::clamp<qint64>(index, 0, docLength - 1);
        length = std::clamp<qint64>(length, 0, docLength - 1 - index);
        const Attributes typing = inlineTypingStyle();
        const LineSpan line = lineAt(index);
        // Heading carry: a heading toggled on an empty line is given once text arrives.
        std::optional<qint64> headingLine;
        std::optional<Value> headingValue;
        // formatSelectedLines keeps such a heading in _toggled, because normalizeDocument would
        // take it off an empty line.
        if (auto h = _toggled.find(kHeader);
            h != _toggled.end() && !delta::isNull(h->second) && !data.isEmpty() && line.start == line.newline) {
            headingLine = line.start;
            headingValue = h->second;
        }
        // Text typed into a blank line takes the style around it.
        std::optional<Attributes> blankStyle;
        if (!data.isEmpty() && data != u"\n" && length == 0) {
            const QString lineText = _plain.mid(line.start, line.newline - line.start);
            if (std::all_of(lineText.begin(), lineText.end(), [](QChar c) { return c == u' ' || c == u'\t'; })) {
                Attributes around = index > line.start ? attributesAt(index - 1) : attributesAt(index);
                around = delta::attributes::compose(around, _toggled, true);
                Attributes style;
                // Each inline key gets a value or a null, so the fix-up also takes off what the
                // insert brought along. An empty line counts as blank too, since all_of holds for
                // no characters.
                for (const QString &k : inlineKeys()) {
                    auto it = around.find(k);
                    style[k] = it != around.end() ? it->second : Value(Null{});
                }
                blankStyle = style;
            }
        }
        // Enter in a list.
        std::optional<std::pair<qint64, Attributes>> newlineFix;
        if (data == u"\n" && length == 0) {
            const Attributes la = lineAttributes(line.newline);
            const auto list = textOf(la, kList);
            const QString lineText = _plain.mid(line.start, line.newline - line.start);
            // Enter on an empty item inserts nothing: it takes the item out of the list and leaves
            // the caret on the same line. This is not folded into the step before it.
            if (list && lineText.trimmed().isEmpty()) {
                composeOwn(Delta().retain(line.newline).retain(1, {{kList, Null{}}}), false, false);
                resetInlineTypingStyle();
                updateSelection({line.start, line.start});
                handleControllerChanged(false);
                return;
            }
            Attributes fix;
            if (list == QStringLiteral("checked")) fix[kList] = QStringLiteral("unchecked");
            if (auto t = textOf(la, kToken); t && t->startsWith(QStringLiteral("description-markdown:")))
                fix[kToken] = Null{};
            // Enter at 2 in "ab\n" gives "ab\n\n", and the old newline, now at line.newline + 1 =
            // 3, ends the new line, so the fix goes there. With Enter at the line's start it is
            // the inserted newline at index that ends the new empty line, and the text keeps its
            // tick and token.
            if (!fix.empty()) newlineFix = {index == line.start ? index : line.newline + 1, fix};
        }
        // An input method that wrapped the whole text in a span ("text" to "**text**"): the same
        // edit over the whole body, so the text in it keeps its formatting.
        if (length > 0 && !data.isEmpty() && _selection.isCollapsed())
            if (auto wrap = wholeBodyWrap(index, length, data)) {
                index = 0;
                length = wrap->first;
                data = wrap->second;
            }
        // Embeds at the edges of a replacement that keeps them are not replaced.
        if (length > 0 && data.contains(QChar(delta::embedChar))) {
            const QString old = _plain.mid(index, length);
            qint64 i = 0;
            while (i < old.size() && i < data.size() && old[i] == data[i]) ++i;
            qint64 c = 0;
            while (c < old.size() - i && c < data.size() - i && old[old.size() - 1 - c] == data[data.size() - 1 - c])
                ++c;
            // A common edge counts only if it holds an embed. Writing E for one, "Eab" replaced by
            // "Eabc" shrinks to inserting "c" three places further on, and E is not touched. The
            // tail is limited to what the head left over, so the two cannot overlap.
            if (!old.left(i).contains(QChar(delta::embedChar))) i = 0;
            if (!old.right(c).contains(QChar(delta::embedChar))) c = 0;
            index += i;
            length -= i + c;
            data = data.mid(i, data.size() - i - c);
        }
        // The replacement itself: new text takes the style around it, or the toggled style.
        Attributes style = index > line.start ? inlineOnly(attributesAt(index - 1)) : Attributes{};
        // Text typed after a link does not become part of it.
        style.erase(kLink);
        style = withoutNulls(delta::attributes::compose(style, inlineOnly(_toggled), true));
        const Attributes lineStyle = lineOnly(lineAttributes(line.newline));
        Delta edit;
        std::optional<Delta> preserving;
        if (length > 0 && !data.isEmpty()) preserving = preservingChange(index, length, data);
        if (preserving) {
            edit.retain(index);
            for (const Op &op : preserving->ops()) edit.push(op);
        } else if (data == u"\n") {
            edit.retain(index).remove(length);
            // The inserted newline gets the line's attributes and the old one keeps them, so both
            // halves stay a heading or list item.
            edit.insert(data, lineStyle);
        } else {
            edit.retain(index).remove(length);
            qsizetype i = 0;
            while (i < data.size()) {
                if (data[i] == u'\n') {
                    // A break inside longer text goes in without attributes, so only the last line
                    // keeps the style of the line the text was put into.
                    edit.insert(QStringLiteral("\n"));
                    ++i;
                    continue;
                }
                qsizetype j = data.indexOf(u'\n', i);
                if (j < 0) j = data.size();
                QString piece = data.mid(i, j - i);
                piece.remove(QChar(delta::embedChar)); // embeds come only through insertEmbed
                edit.insert(piece, style);
                i = j;
            }
        }
        Delta applied;
        if (!edit.chopped().isEmpty()) {
            document().compose(edit);
            applied = edit.chopped();
        }
        // Fix-ups, folded into the edit's undo step.
        Delta fix;
        if (newlineFix) {
            fix.retain(newlineFix->first).retain(1, newlineFix->second);
        } else if (blankStyle && !data.isEmpty()) {
            fix.retain(index);
            for (const QChar ch : data) {
                if (ch == u'\n') fix.retain(1);
                else fix.retain(1, *blankStyle);
            }
        }
        if (headingLine) {
            const LineSpan l = lineAt(std::min<qint64>(*headingLine, document().length() - 1));
            if (l.newline > l.start) {
                Delta carry;
                carry.retain(l.newline).retain(1, {{kHeader, *headingValue}, {kList, Null{}}});
                fix = fix.isEmpty() ? carry : fix.compose(carry);
            }
        }
        if (!fix.chopped().isEmpty()) {
            composeOwn(fix, true, true);
            // applied holds the whole edit, fix-ups included, so that queueRecognition carries the
            // older ranges through all of it.
            applied = applied.compose(fix.chopped());
        }
        const qint64 caret = index + data.size();
        updateSelection(selection.value_or(DescriptionSelection{caret, caret}));
        const bool changedText = !data.isEmpty() || length > 0;
        if (data == u"\n") resetInlineTypingStyle();
        else if (changedText && !typing.empty()) {
            for (const auto &[k, v] : typing) _toggled[k] = v;
        }
        if (changedText) {
            const qint64 max = document().length() - 1;
            const qint64 start = std::clamp<qint64>(applied.transformPosition(index, false), 0, max);
            const qint64 end = std::clamp<qint64>(start + data.size(), start, max);
            queueRecognition(applied, {start, end});
        }
        handleControllerChanged(false);
    } catch (const std::exception &e) {
        report(QStringLiteral("replaceText"), e);
    }
}

// Works out a change that keeps the formatting and embeds of the replaced range, for input that
// sends a whole range again with something added. nullopt means that the ordinary replacement is
// used. Without embeds only a pure addition at a collapsed caret qualifies; typing over a
// selection replaces it. With embeds, each one has to come back in the new text and be kept by the
// diff.
std::optional<Delta> DescriptionEditorController::preservingChange(qint64 index, qint64 length,
                                                                   const QString &text) const {
    const Delta range = content().slice(index, index + length);
    qint64 embeds = 0;
    for (const Op &op : range.ops())
        if (op.isEmbed()) ++embeds;
    if (embeds == 0 && !_selection.isCollapsed()) return std::nullopt;
    if (embeds > 0 && text.count(QChar(delta::embedChar)) != embeds) return std::nullopt;
    const QString oldText = _plain.mid(index, length);
    QList<delta::DiffPiece> pieces = delta::diffText(oldText, text);
    if (embeds == 0) {
        for (const auto &piece : pieces)
            if (piece.kind < 0) return std::nullopt;
        // The old text found once in the new one: what was added went around it.
        const qsizetype f = text.indexOf(oldText);
        // With "text" sent as "**text**", f is 2 and the pieces are add 2, keep 4, add 2. If the
        // old text occurs twice, it is unclear which one was kept, and the diff's own pieces
        // stand.
        if (f >= 0 && text.indexOf(oldText, f + 1) < 0) {
            pieces.clear();
            if (f > 0) pieces.push_back({1, f});
            pieces.push_back({0, oldText.size()});
            if (const qsizetype rest = text.size() - f - oldText.size(); rest > 0) pieces.push_back({1, rest});
        }
    }
    // New characters take the style where they go in, as typed text does.
    const auto styleAt = [this](qint64 p, bool newline) {
        if (newline) {
            Attributes line = lineOnly(lineAttributes(lineAt(p).newline));
            line.erase(kToken); // an origin belongs to one line
            return withoutNulls(line);
        }
        Attributes a = inlineOnly(p > 0 ? attributesAt(p - 1) : attributesAt(p));
        return withoutNulls(delta::attributes::compose(a, inlineOnly(_toggled), true));
    };
    Delta out;
    // consumed walks the old text, at the new one, and kept counts the embeds that survive. index
    // + consumed is an offset in the document as it still is, which is what styleAt reads.
    qint64 consumed = 0, kept = 0, at = 0;
    for (const auto &piece : pieces) {
        if (piece.kind == 0) {
            out.retain(piece.length);
            kept += oldText.mid(consumed, piece.length).count(QChar(delta::embedChar));
            consumed += piece.length;
            at += piece.length;
        } else if (piece.kind < 0) {
            out.remove(piece.length);
            consumed += piece.length;
        } else {
            const QString added = text.mid(at, piece.length);
            if (added.contains(QChar(delta::embedChar))) return std::nullopt;
            for (const QChar ch : added) {
                const bool newline = ch == u'\n';
                out.insert(QString(ch), styleAt(index + consumed, newline));
            }
            at += piece.length;
        }
    }
    if (consumed < length) out.retain(length - consumed);
    if (kept < embeds) return std::nullopt;
    return out.chopped();
}

// Tells whether a replacement amounts to the whole body wrapped in one span. With "text\n"
// becoming "**text**\n", p is 2 and the single match runs from 0 to 8 with its content at 2, so
// the answer is {4, "**text**"}. Something has to be added on both sides, and the old body may
// occur only once.
std::optional<std::pair<qint64, QString>> DescriptionEditorController::wholeBodyWrap(qint64 index, qint64 length,
                                                                                     const QString &text) const {
    QString after = _plain;
    after.replace(index, length, text);
    if (!after.endsWith(u'\n')) return std::nullopt;
    const QString oldBody = _plain.chopped(1), newBody = after.chopped(1);
    if (oldBody.isEmpty()) return std::nullopt;
    const qsizetype p = newBody.indexOf(oldBody);
    if (p <= 0 || p + oldBody.size() >= newBody.size() || newBody.indexOf(oldBody, p + 1) >= 0) return std::nullopt;
    // The body is blanked out so that markup already inside it cannot match; only the added signs
    // are left to form a span.
    QString masked = newBody;
    for (qsizetype i = p; i < p + oldBody.size(); ++i)
        if (masked[i] != u'\n') masked[i] = QChar(0);
    const auto matches = MarkdownTextService::collectInlineMatches(masked);
    if (matches.size() != 1) return std::nullopt;
    const auto &m = matches.front();
    if (m.start != 0 || m.end != newBody.size() || m.contentStart != p || m.text.size() != oldBody.size())
        return std::nullopt;
    return std::make_pair(qint64(oldBody.size()), newBody);
}

void DescriptionEditorController::insertEmbed(qint64 index, const delta::Embed &embed) {
    idleOnLoop();
    try {
        index = std::clamp<qint64>(index, 0, document().length() - 1);
        document().compose(Delta().retain(index).insert(embed));
        updateSelection({index + 1, index + 1});
        handleControllerChanged(false);
    } catch (const std::exception &e) {
        report(QStringLiteral("insertEmbed"), e);
    }
}

bool DescriptionEditorController::undo() {
    idleOnLoop();
    try {
        const Attributes typing = inlineTypingStyle();
        const auto *last = document().history().lastUndo();
        // A step whose undo only retains changes attributes and no text. It is looked at before
        // the undo, which alters the history. After such a step the typing style is put back, so
        // undoing a format at a caret does not alter how the next text is styled.
        const bool formattingOnly = last &&
                std::all_of(last->undo.ops().begin(), last->undo.ops().end(),
                            [](const Op &op) { return op.isRetain(); });
        _applyingHistory = true;
        DescriptionDocument::HistoryResult r;
        try {
            r = document().undo();
        } catch (...) {
            _applyingHistory = false;
            throw;
        }
        if (r.changed) updateSelection({r.caret, r.caret});
        _applyingHistory = false;
        if (formattingOnly && !typing.empty() && _selection.isCollapsed())
            for (const auto &[k, v] : typing) _toggled[k] = v;
        handleControllerChanged(false);
        return r.changed;
    } catch (const std::exception &e) {
        _applyingHistory = false;
        report(QStringLiteral("undo"), e);
        return false;
    }
}

bool DescriptionEditorController::redo() {
    idleOnLoop();
    try {
        _applyingHistory = true;
        DescriptionDocument::HistoryResult r;
        try {
            r = document().redo();
        } catch (...) {
            _applyingHistory = false;
            throw;
        }
        if (r.changed) updateSelection({r.caret, r.caret});
        _applyingHistory = false;
        handleControllerChanged(false);
        return r.changed;
    } catch (const std::exception &e) {
        _applyingHistory = false;
        report(QStringLiteral("redo"), e);
        return false;
    }
}

bool DescriptionEditorController::hasCopyableSelection() const {
    return _selection.isValid() && !_selection.isCollapsed() && _selection.end() <= _plain.size();
}

QString DescriptionEditorController::selectedText() const {
    return _plain.mid(_selection.start(), _selection.end() - _selection.start());
}

void DescriptionEditorController::queueRecognition(const Delta &change, DescriptionRange touched) {
    // Ranges count in the current document, so the waiting ones are carried through each new
    // change; touched already counts in the text after it.
    for (auto &r : _pending) {
        r.start = change.transformPosition(r.start, false);
        r.end = change.transformPosition(r.end, true);
    }
    _pending.push_back(touched);
    scheduleRecognition();
}

void DescriptionEditorController::scheduleRecognition() {
    // (An edit on a worker runs its pass there.)
    if (_busy || _recognitionScheduled || _pending.isEmpty()) return;
    // One queued call serves all edits made until the loop gets to it; the flag keeps a second
    // from being posted, and runRecognition lowers it.
    _recognitionScheduled = true;
    QMetaObject::invokeMethod(
            this, [this] { runRecognition(); }, Qt::QueuedConnection);
}

void DescriptionEditorController::setComposing(bool composing) {
    _composing = composing;
    if (!composing) scheduleRecognition();
}

// Looks for markup in the touched ranges and turns it into formatting. During a composition or
// while the document is frozen it leaves _pending as it is, so nothing is lost;
// setComposing(false) queues the pass again. Returns true only if a recognition was applied.
bool DescriptionEditorController::runRecognition() {
    // A pass queued on the loop while the controller belongs to a worker waits for it: the
    // worker's landing queues what is left.
    if (_busy && QThread::currentThread() == thread()) return false;
    _recognitionScheduled = false;
    if (_pending.isEmpty() || _composing || document().isFrozen()) return false;
    const QList<DescriptionRange> ranges = _pending;
    _pending.clear();
    std::optional<DescriptionMarkdownRecognition> r;
    try {
        r = _adapter->recognizeMarkdown(document(), ranges, _selection);
    } catch (const std::exception &e) {
        report(QStringLiteral("_runRecognition"), e);
        return false;
    }
    if (!r) return false;
    auto &history = document().history();
    // Composing sends documentChanged, and a slot may call back into the controller. With the flag
    // up handleControllerChanged returns at once, so normalising waits for the call at the end,
    // when content and selection agree.
    _applyingChange = true;
    try {
        composeOwn(r->change, true, true);
        history.lastRecorded = 0;
        _applyingChange = false;
        updateSelection(r->selection);
        if (r->typingAttributes)
            for (const auto &[k, v] : *r->typingAttributes) _toggled[k] = v;
        _adapter->rememberRecognition(document(), *r);
    } catch (const std::exception &e) {
        _applyingChange = false;
        report(QStringLiteral("_runRecognition"), e);
        return false;
    }
    handleControllerChanged(false);
    return true;
}

// The last stage of an edit. Normalising comes before counting because it may insert lines and
// take list attributes off, and the toolbar is worked out from the result. With selectionOnly the
// document is left alone and toolbarStateChanged is sent only if something differs.
void DescriptionEditorController::handleControllerChanged(bool selectionOnly) {
    if (_applyingChange) return;
    if (!selectionOnly) {
        normalizeDocument();
        recomputeMarkers();
    }
    const QSet<MarkdownEditAction> active = calculateActiveActions();
    const bool hasSelection = _selection.isValid() && !_selection.isCollapsed();
    if (active != _active || hasSelection != _hasSelection || !selectionOnly) {
        _active = active;
        _hasSelection = hasSelection;
        Q_EMIT toolbarStateChanged();
    }
}

void DescriptionEditorController::recomputeMarkers() {
    // If only in-line changes came since the last count, the listener has already moved the keys
    // and the numbers are still right; no listMarkersChanged is sent then. Once _markersBroken is
    // set this shortcut is off and the markers are counted each time.
    if (_markersShiftOnly && !_markersBroken) return;
    _markersShiftOnly = true;
    const std::map<qint64, QString> before = _listMarkers;
    countMarkers();
    if (_listMarkers != before) Q_EMIT listMarkersChanged();
}

void DescriptionEditorController::countMarkers() {
    try {
        _listMarkers = _adapter->orderedListMarkers(document());
    } catch (const std::exception &e) {
        // Without a history the written numbers cannot be followed: count plainly, say so once.
        if (!_markersBroken) {
            _markersBroken = true;
            logger().error(QStringLiteral("Error in orderedListMarkers [DescriptionMarkdownEditorState]"),
                           QString::fromUtf8(e.what()));
        }
        _listMarkers.clear();
        // The plain count starts over after a line that is not an ordered item: two items, a
        // paragraph and an item give "1.", "2." and "1.". Keys are newline offsets, as in the
        // listener.
        qint64 counter = 1;
        for (const auto &line : DescriptionMarkdownAdapter::lineSpans(content())) {
            if (textOf(line.attributes, kList) != QStringLiteral("ordered")) {
                counter = 1;
                continue;
            }
            _listMarkers[line.newlineOffset] = QString::number(counter++) + QLatin1Char('.');
        }
    }
}

void DescriptionEditorController::markDirty(const Delta &change) {
    // The lines to normalise: those changed before, carried through this change, and those it
    // touches.
    if (_dirtyStart >= 0) {
        _dirtyStart = change.transformPosition(_dirtyStart, false);
        _dirtyEnd = change.transformPosition(_dirtyEnd, true);
    }
    // at counts in the text after the change, so inserts move it and deletes do not. Retain 3,
    // insert "xy" marks 3 to 5. A delete marks the single point where its two sides meet, since
    // the joined line has to be looked at again. A retain without attributes marks nothing.
    qint64 at = 0;
    for (const Op &op : change.ops()) {
        qint64 from = -1, to = -1;
        if (op.isRetain()) {
            if (!op.attributes.empty()) from = at, to = at + op.count;
            at += op.count;
        } else if (op.isInsert()) {
            from = at;
            at += op.length();
            to = at;
        } else {
            from = to = at;
        }
        if (from < 0) continue;
        _dirtyStart = _dirtyStart < 0 ? from : std::min(_dirtyStart, from);
        _dirtyEnd = std::max(_dirtyEnd, to);
    }
}

// Keeps two rules: a divider stands on a line of its own without inline, heading or list
// attributes, and an empty line has no heading. The changes needed are gathered first, at offsets
// of the unchanged text, and then composed as one delta folded into the last undo step.
void DescriptionEditorController::normalizeDocument() {
    if (document().history().ignoreChange || _dirtyStart < 0) return;
    // Only the lines changed since the last pass: from the start of the first one to the newline
    // of the last one.
    const qint64 size = _plain.size();
    const qint64 dirtyStart = std::clamp<qint64>(_dirtyStart, 0, std::max<qint64>(0, size - 1));
    const qint64 from = dirtyStart == 0 ? 0 : _plain.lastIndexOf(u'\n', dirtyStart - 1) + 1;
    qint64 to = _plain.indexOf(u'\n', std::clamp<qint64>(_dirtyEnd, from, std::max<qint64>(0, size - 1)));
    to = to < 0 ? size : to + 1;
    _dirtyStart = _dirtyEnd = -1;
    // Only documents with dividers or empty headings need it; most edits skip the walk's work.
    std::map<qint64, Attributes> newlines;   // offset -> attributes of a newline inserted there
    std::map<qint64, Attributes> attributes; // offset -> attributes set on that one character
    // The slice begins at from, so at starts there too and keeps counting in document offsets.
    qint64 at = from, lineStart = from;
    QList<qint64> lineDividers;
    const Delta lines = from == 0 && to == size ? content() : document().slice(from, to);
    for (const Op &op : lines.ops()) {
        if (op.embed) {
            if (op.embed->type == kDivider) {
                lineDividers.push_back(at);
                Attributes remove;
                for (const QString &k : inlineKeys())
                    if (op.attributes.count(k)) remove[k] = Null{};
                if (!remove.empty()) attributes[at] = remove;
            }
            ++at;
            continue;
        }
        // From line break to line break: only they (and the dividers met before them) count.
        const qint64 opStart = at;
        at += op.text.size();
        for (qsizetype i = op.text.indexOf(u'\n'); i >= 0; i = op.text.indexOf(u'\n', i + 1)) {
            const qint64 nl = opStart + i;
            const Attributes &A = op.attributes;
            const bool heading = A.count(kHeader) && !delta::isNull(A.at(kHeader));
            const bool list = A.count(kList) && !delta::isNull(A.at(kList));
            if (nl == lineStart && heading) attributes[nl][kHeader] = Null{};
            for (qint64 d : lineDividers) {
                // With "ab", a divider at 2 and "cd" before the newline at 5, breaks go in at 2
                // and 3. The first ends "ab" and takes the line's attributes, the second ends the
                // divider's line and takes none; the old newline stays with "cd". emplace keeps an
                // earlier entry, so two dividers side by side get one break between them.
                if (lineStart < d) newlines.emplace(d, lineOnly(A));
                if (d + 1 < nl) newlines.emplace(d + 1, Attributes{});
                else if (heading || list) {
                    attributes[nl][kHeader] = Null{};
                    attributes[nl][kList] = Null{};
                }
            }
            lineDividers.clear();
            lineStart = nl + 1;
        }
    }
    if (newlines.empty() && attributes.empty()) return;
    std::set<qint64> offsets;
    for (const auto &[k, _] : newlines) offsets.insert(k);
    for (const auto &[k, _] : attributes) offsets.insert(k);
    Delta change;
    qint64 last = 0;
    for (qint64 k : offsets) {
        // last is the offset reached in the old text: a retain over one character moves it on by
        // one, an inserted break does not. It relies on the set being sorted.
        change.retain(k - last);
        if (auto n = newlines.find(k); n != newlines.end()) change.insert(QStringLiteral("\n"), n->second);
        if (auto a = attributes.find(k); a != attributes.end()) {
            change.retain(1, a->second);
            last = k + 1;
        } else {
            last = k;
        }
    }
    _applyingChange = true;
    try {
        composeOwn(change, true, true);
    } catch (const std::exception &e) {
        _applyingChange = false;
        report(QStringLiteral("_normalizeDocument"), e);
        return;
    }
    _applyingChange = false;
    _dirtyStart = _dirtyEnd = -1; // its own change leaves nothing to normalise
    const qint64 base = change.transformPosition(_selection.base, true);
    const qint64 extent = change.transformPosition(_selection.extent, true);
    // Set directly, because updateSelection would enter handleControllerChanged, which is what is
    // running now.
    _selection = {base, extent};
    Q_EMIT selectionChanged();
}

// Collects the attributes in force at the selection and asks matches about each action. At a caret
// they are those of the character before it, or of the one after it at a line's start, plus the
// line's own. Over a range an inline action needs the runs of text to agree, and a line action
// needs every touched line to have it.
QSet<MarkdownEditAction> DescriptionEditorController::calculateActiveActions() const {
    QSet<MarkdownEditAction> out;
    if (!_selection.isValid()) return out;
    Attributes style;
    const LineSpan line = lineAt(_selection.start());
    if (_selection.isCollapsed()) {
        const qint64 c = _selection.extent;
        style = c > line.start ? inlineOnly(attributesAt(c - 1)) : inlineOnly(attributesAt(c));
        for (const auto &[k, v] : lineOnly(lineAttributes(line.newline))) style[k] = v;
    } else {
        const Delta sel = document().slice(_selection.start(), _selection.end());
        bool first = true;
        for (const Op &op : sel.ops()) {
            if (!op.embed && op.text.count(u'\n') == op.text.size()) continue;
            const Attributes a = inlineOnly(op.attributes);
            if (first) {
                style = a;
                first = false;
            } else {
                // Only what the runs have in common is left: a bold run and a bold italic run give
                // bold.
                style.eraseIf([&a](const auto &kv) {
                    auto it = a.find(kv.first);
                    return it == a.end() || !(it->second == kv.second);
                });
            }
        }
    }
    // Toggles come last and win, null included, so a style switched off at the caret shows as
    // inactive though the character before it has it.
    for (const auto &[k, v] : _toggled) style[k] = v;
    QList<Attributes> lines;
    if (!_selection.isCollapsed()) {
        qint64 start = line.start;
        // A line whose start equals the selection's end is not touched: in "ab\ncd\n" the
        // selection 0 to 3 covers the first line only.
        while (start < _selection.end() && start < document().length()) {
            const LineSpan l = lineAt(start);
            lines.push_back(lineAttributes(l.newline));
            start = l.newline + 1;
        }
    }
    for (MarkdownEditAction a : allMarkdownEditActions) {
        const ActionAttribute attr = attributeFor(a);
        if (!attr.line || _selection.isCollapsed()) {
            if (matches(a, style)) out.insert(a);
        } else if (!lines.isEmpty() &&
                   std::all_of(lines.begin(), lines.end(), [a](const Attributes &la) { return matches(a, la); })) {
            out.insert(a);
        }
    }
    return out;
}

void DescriptionEditorController::formatSelection(const QString &key, const Value &value) {
    // At a caret there is no text to format, so the document is left as it is and the style waits
    // in _toggled for the next text.
    if (_selection.isCollapsed()) {
        _toggled[key] = value;
        handleControllerChanged(true);
        return;
    }
    Delta change;
    change.retain(_selection.start());
    const QString sel = selectedText();
    qsizetype i = 0;
    while (i < sel.size()) {
        // Line breaks are passed over, so inline attributes stay off them. For "ab\ncd" selected
        // from 4 the change is retain 4, style 2, retain 1, style 2.
        if (sel[i] == u'\n') {
            change.retain(1);
            ++i;
            continue;
        }
        qsizetype j = sel.indexOf(u'\n', i);
        if (j < 0) j = sel.size();
        change.retain(j - i, {{key, value}});
        i = j;
    }
    document().compose(change);
    handleControllerChanged(false);
}

// Sets or removes a line attribute on the newline of each line the selection touches. A heading
// and a list exclude each other: setting one writes null for the other, while removing one leaves
// the other alone.
void DescriptionEditorController::formatSelectedLines(const QString &key, const Value &value) {
    const Attributes old = _toggled;
    const LineSpan first = lineAt(_selection.start());
    const bool setting = !delta::isNull(value);
    // An empty line cannot hold a heading, as normalizeDocument removes it. The heading waits in
    // _toggled until replaceText puts text on the line; a list attribute already there is taken
    // off now.
    if (_selection.isCollapsed() && key == kHeader && first.start == first.newline) {
        if (setting && lineAttributes(first.newline).count(kList))
            document().compose(Delta().retain(first.newline).retain(1, {{kList, Null{}}}));
        _toggled[kHeader] = value;
        _toggled[kList] = Null{};
        handleControllerChanged(false);
        return;
    }
    Delta change;
    qint64 at = 0;
    qint64 start = first.start;
    while (true) {
        const LineSpan l = lineAt(start);
        Attributes set{{key, value}};
        if (setting && key == kHeader) set[kList] = Null{};
        if (setting && key == kList) set[kHeader] = Null{};
        change.retain(l.newline - at).retain(1, set);
        at = l.newline + 1;
        start = l.newline + 1;
        if (_selection.isCollapsed() || start >= _selection.end() || start >= document().length()) break;
    }
    document().compose(change);
    if (_selection.isCollapsed()) {
        // The line now holds the value itself. A header or list toggle left over would override it
        // in calculateActiveActions, so both are dropped.
        _toggled = old;
        _toggled.erase(kHeader);
        _toggled.erase(kList);
    }
    handleControllerChanged(false);
}

// Applies a toolbar action, or takes it back if it is active. A link is different: it needs
// selected text and asks for an address even if the selection already has a link.
QCoro::Task<> DescriptionEditorController::handleAction(MarkdownEditAction action) {
    idleOnLoop();
    if (!_selection.isValid()) co_return;
    if (action == MarkdownEditAction::link) {
        if (_selection.isCollapsed() || !_askLink) co_return;
        // While the question is open the selection may move or the controller may be deleted. The
        // guard is tested before a member is used again, and the selection is put back even when
        // no address came.
        const DescriptionSelection remembered = _selection;
        QPointer<DescriptionEditorController> self(this);
        auto ask = _askLink();
        const std::optional<QString> answer = co_await std::move(ask);
        if (!self) co_return;
        updateSelection(remembered);
        if (!answer) co_return;
        const QString address = answer->trimmed();
        if (address.isEmpty() || address.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) co_return;
        try {
            formatSelection(kLink, encodeLinkAddress(address));
        } catch (const std::exception &e) {
            report(QStringLiteral("handleAction"), e);
        }
        co_return;
    }
    try {
        const ActionAttribute attr = attributeFor(action);
        // On a level one heading h1 is active and sends null, which removes it; h2 is not active
        // and sends 2, which replaces the 1.
        const Value value = _active.contains(action) ? Value(Null{}) : attr.value;
        if (attr.line) formatSelectedLines(attr.key, value);
        else formatSelection(attr.key, value);
    } catch (const std::exception &e) {
        report(QStringLiteral("handleAction"), e);
    }
}

void DescriptionEditorController::toggleCheckAt(qint64 newlineOffset) {
    idleOnLoop();
    try {
        // An offset that is not a task item's newline has neither value, and one outside the text
        // has no attributes, so both do nothing.
        const auto list = textOf(lineAttributes(newlineOffset), kList);
        if (list != QStringLiteral("checked") && list != QStringLiteral("unchecked")) return;
        const QString next =
                list == QStringLiteral("checked") ? QStringLiteral("unchecked") : QStringLiteral("checked");
        document().compose(Delta().retain(newlineOffset).retain(1, {{kList, next}}));
        handleControllerChanged(false);
    } catch (const std::exception &e) {
        report(QStringLiteral("toggleCheck"), e);
    }
}

QString DescriptionEditorController::text() {
    idleOnLoop();
    return _adapter->toMarkdown(document());
}

} // namespace vel
