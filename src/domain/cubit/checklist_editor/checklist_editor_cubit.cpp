/*
 * Holds the points of one checklist while they are edited, and hands the encoded text to a save
 * callback. Structural edits go through commit(), which encodes, publishes and starts the
 * debounced save; typing, focus and permissions go through publish() and save nothing.
 * `_generation` rises with each edit, so that a link lookup started before it finds itself
 * overtaken and drops its result. Text from outside arrives in handleExternalSync() and gives way
 * to a waiting save and to typing in progress. close() or saveNow() writes a save that still waits
 * for its timer.
 */
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"

#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "domain/services/checklist/checklist_codec.h"

#include <QPointer>

namespace vel {

int ChecklistEditorState::completedCount() const {
    return int(std::count_if(checklist.begin(), checklist.end(), [](const ChecklistItem &i) { return i.isChecked; }));
}
// Text of spaces only counts as empty too. An empty list has no pending item.
bool ChecklistEditorState::hasPendingEmptyItem() const {
    return std::any_of(checklist.begin(), checklist.end(),
                       [](const ChecklistItem &i) { return i.text.trimmed().isEmpty(); });
}
bool ChecklistEditorState::hasNonEmptyItem() const {
    return std::any_of(checklist.begin(), checklist.end(),
                       [](const ChecklistItem &i) { return !i.text.trimmed().isEmpty(); });
}

// Binds the callbacks to the settings service through a QPointer, so they may outlive it. When the
// service is gone or a read throws, the answer is 1, which the cubit takes as switched on; a write
// then does nothing.
ChecklistSettingsAccess ChecklistSettingsAccess::from(SettingsService &settings) {
    QPointer<SettingsService> s(&settings);
    ChecklistSettingsAccess a;
    a.readShowCompleted = [s]() -> qint64 {
        if (!s) return 1;
        try {
            return s->get<qint64>(SettingsArgument::checklistShowCompleted);
        } catch (const std::exception &) {
            return 1;
        }
    };
    a.writeShowCompleted = [s](qint64 value) -> QCoro::Task<> {
        if (!s) co_return;
        auto write = s->updateParameter(SettingsArgument::checklistShowCompleted, value);
        co_await std::move(write);
    };
    a.readCompleteSound = [s]() -> qint64 {
        if (!s) return 1;
        try {
            return s->get<qint64>(SettingsArgument::completeSound);
        } catch (const std::exception &) {
            return 1;
        }
    };
    return a;
}

// Without a reader the sound is on; with one, only the value 1 means on.
bool ChecklistEditorCubit::completeSoundOn() const {
    return !_settings.readCompleteSound || _settings.readCompleteSound() == 1;
}

namespace {
ChecklistEditorState initialState(bool canComplete, bool canEdit, const QString &text) {
    ChecklistEditorState s;
    s.checklistString = text;
    s.canComplete = canComplete;
    s.canEdit = canEdit;
    return s;
}
} // namespace

// The base starts with the raw text, and the points are decoded here because readItems() is a
// member. `_stats` is called directly, as publish() reports changes only: this way the listener
// gets its first numbers, 0 and 0 for an empty list included.
ChecklistEditorCubit::ChecklistEditorCubit(bool canComplete, bool canEdit, const QString &checklistString, SaveFn save,
                                           ResolveFn resolve, ChecklistSettingsAccess settings, StatsFn stats,
                                           qint64 syncDebounceMs, TimerSource *timers)
    : state::Cubit<ChecklistEditorState>(initialState(canComplete, canEdit, checklistString)), _save(std::move(save)),
      _resolve(std::move(resolve)), _settings(std::move(settings)), _stats(std::move(stats)), _debounce(syncDebounceMs),
      _timers(timers ? timers : &TimerSource::instance()) {
    ChecklistEditorState s = state();
    s.checklist = readItems(checklistString, QStringLiteral("initial"), {});
    s.showCompletedTasks = !_settings.readShowCompleted || _settings.readShowCompleted() == 1;
    emit(s);
    if (_stats) _stats(s.completedCount(), int(s.checklist.size()));
    // Not waited for: the points show at once, and hydrateLinks() publishes by itself when a link
    // has changed.
    auto hydrate = hydrateLinks();
    Q_UNUSED(hydrate);
}

// Cancels the timer without saving. Text that still waits for the debounce has to be written by
// close() or saveNow() before this.
ChecklistEditorCubit::~ChecklistEditorCubit() {
    *_alive = false;
    if (_timer) _timer->cancel();
}

// Decodes the text and gives the points their link data. A point whose text equals a linked one in
// `previous` takes over its link, so a target found earlier is not lost; otherwise the first link
// in the text itself is used, with the whole text as its source.
QList<ChecklistItem> ChecklistEditorCubit::readItems(const QString &text, const QString &prefix,
                                                     const QList<ChecklistItem> &previous) const {
    QList<ChecklistItem> out = ChecklistCodec::decode(text, prefix);
    for (qsizetype i = 0; i < out.size(); ++i) {
        ChecklistItem &item = out[i];
        const ChecklistItem *match = nullptr;
        // The same position goes first, for points with equal text: with two points "Report" that
        // have different links, the second keeps the second link instead of getting the first one.
        if (i < previous.size() && previous[i].text == item.text && previous[i].hasLink()) match = &previous[i];
        if (!match)
            for (const auto &p : previous)
                if (p.text == item.text && p.hasLink()) {
                    match = &p;
                    break;
                }
        const auto first = ChecklistLinkResolver::extractFirstLink(item.text);
        item.isLink = match || first;
        item.link = match ? match->link : first;
        item.linkSource = match ? match->linkSource : (first ? std::optional<QString>(item.text) : std::nullopt);
    }
    return out;
}

void ChecklistEditorCubit::publish(ChecklistEditorState next) {
    // Counted before emit(), which replaces state() by `next`.
    const int oldDone = state().completedCount();
    const qsizetype oldTotal = state().checklist.size();
    emit(next);
    if (_stats && (next.completedCount() != oldDone || next.checklist.size() != oldTotal))
        _stats(next.completedCount(), int(next.checklist.size()));
}

// The end of each structural edit. The new state is published even when the encoded text is the
// same, for example when only the focus moved, but then no save starts.
void ChecklistEditorCubit::commit(QList<ChecklistItem> items, std::optional<int> focus, std::optional<bool> expanded) {
    const QString encoded = ChecklistCodec::encode(items);
    const QString previous = state().checklistString;
    ChecklistEditorState s = state();
    s.checklist = std::move(items);
    s.checklistString = encoded;
    s.autofocusIndex = focus;
    if (expanded) s.expanded = *expanded;
    publish(std::move(s));
    if (encoded == previous) return;
    // The user's edit is newer than the text put aside by handleExternalSync(), so that text is
    // forgotten.
    _deferredSync.reset();
    _pendingSave = encoded;
    // Each edit starts the wait anew. With a debounce of 500 ms, edits at 0 and at 300 ms give one
    // save at 800 ms, with the text of the second.
    if (_timer) _timer->cancel();
    _timer.reset();
    if (_debounce > 0) {
        std::weak_ptr<bool> alive = _alive;
        _timer = _timers->singleShot(_debounce, [this, alive] {
            if (alive.lock()) flushSave();
        });
    } else {
        flushSave();
    }
}

// Writes the waiting text, if there is one. It is copied and cleared before the callback runs, so
// a callback that comes back into the cubit finds nothing pending and the text is not saved twice.
void ChecklistEditorCubit::flushSave() {
    if (!_pendingSave) return;
    const QString text = *_pendingSave;
    _pendingSave.reset();
    try {
        if (_save) _save(text);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in _flushSave [ChecklistEditorCubit]"), QString::fromUtf8(e.what()));
    }
}

// Changes the point but not `checklistString`. The difference between the two is how
// handleExternalSync() recognises typing that is not committed yet.
void ChecklistEditorCubit::updateItemTextLive(int index, const QString &text) {
    if (!active() || !state().canEdit || index < 0 || index >= state().checklist.size()) return;
    if (state().checklist[index].text == text) return;
    ++_generation;
    ChecklistEditorState s = state();
    s.checklist[index].text = text;
    publish(std::move(s));
}

// Asked after each wait of saveItemText(). Position and id must both still fit, so that a result
// is never written into another point.
bool ChecklistEditorCubit::canFinishEdit(quint64 generation, int index, const QString &id) const {
    return active() && state().canEdit && generation == _generation && index >= 0 && index < state().checklist.size() &&
            state().checklist[index].id == id;
}

// With finished points hidden, the list open, done, done gives 0; with them shown it gives 2. When
// all are done and hidden the result is 0, and an empty list with them shown gives -1.
int ChecklistEditorCubit::lastVisibleIndex() const {
    const auto &list = state().checklist;
    if (state().showCompletedTasks) return int(list.size()) - 1;
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (!list[i].isChecked) return i;
    return 0;
}

// Builds the point anew from the lookup, keeping its id and check mark. A lookup that throws
// counts as no result, and the entered text is then taken as it is.
QCoro::Task<ChecklistItem> ChecklistEditorCubit::resolveItem(ChecklistItem item, QString text) {
    std::optional<ChecklistLinkResolveResult> r;
    if (_resolve) {
        try {
            auto task = _resolve(text);
            r = co_await std::move(task);
        } catch (const std::exception &) {
            r.reset();
        }
    }
    // The old link lasts only while the text is untouched. If the lookup fails, a linked point
    // saved without a change keeps its link, while one with new text loses it.
    const bool keep = text == item.editableText() && item.hasLink();
    ChecklistItem out;
    out.id = item.id;
    out.isChecked = item.isChecked;
    out.text = r ? r->text : text;
    out.isLink = r && r->hasLink ? true : (keep && item.isLink);
    out.link = r && r->link ? r->link : (keep ? item.link : std::nullopt);
    out.linkSource = r && r->sourceText ? r->sourceText : (keep ? item.linkSource : std::nullopt);
    // A result that reports no link may still carry a link or a source text; for changed text
    // these are not taken over.
    if (r && !r->hasLink && !keep) {
        out.isLink = false;
        out.link.reset();
        out.linkSource.reset();
    }
    co_return out;
}

// Blank text removes the point, text with line breaks becomes several points, and other text
// replaces the point. The list is written only after the lookups are done, so an edit that is
// overtaken leaves it as it was.
QCoro::Task<> ChecklistEditorCubit::saveItemText(int index, bool submitted, QString text) {
    if (!active() || !state().canEdit || index < 0 || index >= state().checklist.size()) co_return;
    std::weak_ptr<bool> alive = _alive;
    const quint64 generation = ++_generation;
    const QString id = state().checklist[index].id;
    if (text.trimmed().isEmpty()) {
        QList<ChecklistItem> items = state().checklist;
        items.removeAt(index);
        commit(std::move(items), std::nullopt);
        co_return;
    }
    if (text.contains(u'\n')) {
        QList<ChecklistItem> fresh;
        for (const QString &line : text.split(u'\n')) {
            if (line.trimmed().isEmpty()) continue;
            ChecklistItem item;
            item.id = nextId("paste-");
            item.text = line;
            auto task = resolveItem(item, line);
            ChecklistItem resolved = co_await std::move(task);
            if (!alive.lock() || !canFinishEdit(generation, index, id)) co_return;
            fresh.push_back(std::move(resolved));
        }
        if (fresh.isEmpty()) co_return;
        QList<ChecklistItem> items = state().checklist;
        // The first line takes the place of the edited point and the others go to the end: "a" and
        // "b" pasted over y in x, y, z give x, a, z, b.
        items[index] = fresh.takeFirst();
        items.append(fresh);
        commit(std::move(items), state().autofocusIndex);
        co_return;
    }
    const ChecklistItem current = state().checklist[index];
    auto task = resolveItem(current, text);
    ChecklistItem resolved = co_await std::move(task);
    if (!alive.lock() || !canFinishEdit(generation, index, id)) co_return;
    QList<ChecklistItem> items = state().checklist;
    items[index] = resolved;
    // Asked before commit(), while state() still holds the list that `index` refers to.
    const bool last = index == lastVisibleIndex();
    commit(std::move(items), state().autofocusIndex);
    if (submitted && last) appendDraft();
}

// Keeps at most one blank point: if there is one already, no second is added and the focus stays
// where it is. The draft is published but not committed, so an empty point starts no save.
void ChecklistEditorCubit::appendDraft(std::optional<bool> expanded) {
    if (!active() || !state().canEdit) return;
    ++_generation;
    ChecklistEditorState s = state();
    if (!s.hasPendingEmptyItem()) {
        ChecklistItem draft;
        draft.id = nextId("draft-");
        s.checklist.push_back(draft);
        s.autofocusIndex = int(s.checklist.size()) - 1;
    }
    if (expanded) s.expanded = *expanded;
    publish(std::move(s));
}

void ChecklistEditorCubit::toggleItemChecked(int index) {
    if (!active() || !state().canComplete || index < 0 || index >= state().checklist.size()) return;
    ++_generation;
    QList<ChecklistItem> items = state().checklist;
    items[index].isChecked = !items[index].isChecked;
    // Ticking an empty draft at the end removes it. The focus below is then drawn back into the
    // list: with three points and focus 2, it becomes 1.
    if (index == items.size() - 1 && items[index].text.isEmpty()) items.removeAt(index);
    std::optional<int> focus = state().autofocusIndex;
    if (items.isEmpty()) focus.reset();
    else if (focus && *focus > items.size() - 1) focus = int(items.size()) - 1;
    commit(std::move(items), focus);
}

void ChecklistEditorCubit::deleteItem(int index) {
    if (!active() || !state().canEdit || index < 0 || index >= state().checklist.size()) return;
    ++_generation;
    QList<ChecklistItem> items = state().checklist;
    items.removeAt(index);
    std::optional<int> focus;
    // The focus goes to the point that moves into the gap, or to the new last one: deleting index
    // 2 of three points focuses index 1.
    if (!items.isEmpty()) focus = std::min(index, int(items.size()) - 1);
    commit(std::move(items), focus);
}

void ChecklistEditorCubit::reorderItems(int from, int to) {
    const qsizetype n = state().checklist.size();
    if (!active() || !state().canEdit || from < 0 || from >= n || to < 0 || to >= n) return;
    ++_generation;
    QList<ChecklistItem> items = state().checklist;
    std::optional<QString> focusedId;
    if (auto f = state().autofocusIndex; f && *f >= 0 && *f < n) focusedId = items[*f].id;
    ChecklistItem moved = items.takeAt(from);
    // `to` is the position after the point was taken out: moving 0 to 2 in A, B, C gives B, C, A.
    // The focus is found again by id, since its index may have shifted.
    items.insert(to, std::move(moved));
    std::optional<int> focus;
    if (focusedId)
        for (int i = 0; i < items.size(); ++i)
            if (items[i].id == *focusedId) focus = i;
    commit(std::move(items), focus);
}

void ChecklistEditorCubit::setFocusedIndex(std::optional<int> index) {
    if (!active() || index == state().autofocusIndex) return;
    if (index && (!state().canEdit || *index < 0 || *index >= state().checklist.size())) return;
    ChecklistEditorState s = state();
    s.autofocusIndex = index;
    publish(std::move(s));
    // The editing has ended, so the text put aside meanwhile is applied now. The focus is already
    // published as none, and handleExternalSync() therefore does not put it aside again.
    if (!index && _deferredSync && !_pendingSave) {
        const QString text = *_deferredSync;
        _deferredSync.reset();
        handleExternalSync(text);
    }
}

void ChecklistEditorCubit::toggleShowCompletedTasks() {
    if (!active()) return;
    ChecklistEditorState s = state();
    s.showCompletedTasks = !s.showCompletedTasks;
    if (_settings.writeShowCompleted) {
        // Stored without waiting; a failed write is said in the log.
        auto write = [](ChecklistSettingsAccess settings, qint64 value) -> QCoro::Task<> {
            try {
                auto task = settings.writeShowCompleted(value);
                co_await std::move(task);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error in toggleShowCompletedTasks [ChecklistEditorCubit]"),
                               QString::fromUtf8(e.what()));
            }
        };
        auto task = write(_settings, s.showCompletedTasks ? 1 : 0);
        Q_UNUSED(task);
    }
    publish(std::move(s));
}

void ChecklistEditorCubit::refreshShowCompletedFromSettings() {
    if (!active() || !_settings.readShowCompleted) return;
    const bool shown = _settings.readShowCompleted() == 1;
    if (shown == state().showCompletedTasks) return;
    ChecklistEditorState s = state();
    s.showCompletedTasks = shown;
    publish(std::move(s));
}

void ChecklistEditorCubit::updatePermissions(bool canComplete, bool canEdit) {
    if (!active()) return;
    // handleExternalSync() comes here with each sync, mostly with the same values. Without this
    // return each sync would raise the generation and drop an edit that waits for its lookup.
    if (canComplete == state().canComplete && canEdit == state().canEdit) return;
    ++_generation;
    ChecklistEditorState s = state();
    s.canComplete = canComplete;
    s.canEdit = canEdit;
    if (!canEdit) s.autofocusIndex.reset();
    publish(std::move(s));
}

// Takes over a text read again from outside. Permissions and the setting are applied first, and
// count even when the text itself is then ignored because it is the same or a save is still on its
// way.
void ChecklistEditorCubit::handleExternalSync(const QString &text, std::optional<bool> canEdit,
                                              std::optional<bool> canComplete, bool hasPendingSync) {
    if (!active()) return;
    updatePermissions(canComplete.value_or(state().canComplete), canEdit.value_or(state().canEdit));
    refreshShowCompletedFromSettings();
    if (text == state().checklistString || _pendingSave || hasPendingSync) return;
    // The point being typed into is not replaced under the user's hands: the text read again
    // waits for the editing to end (and gives way to the user's own save).
    if (state().autofocusIndex && ChecklistCodec::encode(state().checklist) != state().checklistString) {
        // Only the latest text is kept; a further sync during the same editing replaces it.
        _deferredSync = text;
        return;
    }
    _deferredSync.reset();
    ++_generation;
    ChecklistEditorState s = state();
    s.checklist = readItems(text, QStringLiteral("read-") + QString::number(_counter++), state().checklist);
    s.checklistString = text;
    s.autofocusIndex.reset();
    s.expanded = true;
    publish(std::move(s));
    auto hydrate = hydrateLinks();
    Q_UNUSED(hydrate);
}

// Looks the linked points up again and publishes new texts and targets in one go. It remembers the
// generation without raising it, so an edit during a lookup ends the run and its results are
// dropped. It works on a copy, and nothing is saved.
QCoro::Task<> ChecklistEditorCubit::hydrateLinks() {
    if (!_resolve) co_return;
    std::weak_ptr<bool> alive = _alive;
    const quint64 generation = _generation;
    QList<ChecklistItem> items = state().checklist;
    bool changed = false;
    for (ChecklistItem &item : items) {
        if (!item.hasLink()) continue;
        const QString editable = item.editableText();
        if (editable.isEmpty()) continue;
        ChecklistLinkResolveResult r;
        try {
            auto task = _resolve(editable);
            r = co_await std::move(task);
        } catch (const std::exception &) {
            // One failed lookup leaves that point as it is, and the others are still tried.
            continue;
        }
        if (!alive.lock() || !active() || generation != _generation) co_return;
        ChecklistItem fresh = item;
        fresh.text = r.text;
        fresh.isLink = true;
        fresh.link = r.link ? r.link : item.link;
        // The source comes from the lookup, else from the point, else from its link, and last from
        // its text.
        fresh.linkSource = r.sourceText
                ? r.sourceText
                : (item.linkSource ? item.linkSource : (item.link ? item.link : std::optional<QString>(item.text)));
        if (!(fresh == item)) {
            item = fresh;
            changed = true;
        }
    }
    // Checked again because the last point may have left the loop through the catch, past the
    // check in there.
    if (!changed || !alive.lock() || !active() || generation != _generation) co_return;
    ChecklistEditorState s = state();
    s.checklist = items;
    publish(std::move(s));
}

// Writes the waiting text now instead of at the end of the debounce; with nothing waiting it does
// nothing.
void ChecklistEditorCubit::saveNow() {
    if (isClosed()) return;
    if (_timer) _timer->cancel();
    _timer.reset();
    flushSave();
}

// Drops edits still waiting for a lookup by raising the generation, then writes the waiting text
// before the base is closed and before the first wait. A second call returns at once.
QCoro::Task<> ChecklistEditorCubit::close() {
    if (_closed) co_return;
    _closing = true;
    ++_generation;
    if (_timer) _timer->cancel();
    _timer.reset();
    flushSave();
    _closed = true;
    auto base = state::Cubit<ChecklistEditorState>::close();
    co_await std::move(base);
}

} // namespace vel
