#pragma once

// The state behind an editable checklist of a task or a card: the points read from the stored
// text, the rights, the point being edited and the show-completed choice; edits re-encode the
// text and save it through the owner's function (after a delay when the owner asks for one, so a
// burst of edits is saved once). Text that arrives from a sync never replaces what the user is
// typing or has not yet saved.

#include "core/utils/clock/clock.h"
#include "domain/cubit/checklist_editor/checklist_link_resolver.h"
#include "domain/models/checklist/checklist_item.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

class SettingsService;

struct ChecklistEditorState {
    QString checklistString;
    QList<ChecklistItem> checklist;
    bool canEdit = false;
    bool canComplete = false;
    bool expanded = true;
    bool showCompletedTasks = true;
    std::optional<int> autofocusIndex;

    int completedCount() const;
    bool hasPendingEmptyItem() const;
    bool hasNonEmptyItem() const;
    bool operator==(const ChecklistEditorState &) const = default;
};

// What the editor reads and writes of the settings store.
struct ChecklistSettingsAccess {
    std::function<qint64()> readShowCompleted; // "checklistShowCompleted": 1 shown, 0 hidden
    std::function<QCoro::Task<>(qint64)> writeShowCompleted;
    std::function<qint64()> readCompleteSound; // "completeSound": 1 (the default) sounds a tick
    static ChecklistSettingsAccess from(SettingsService &settings);
};

class ChecklistEditorCubit : public state::Cubit<ChecklistEditorState> {
public:
    using SaveFn = std::function<void(const QString &text)>;
    using ResolveFn = std::function<QCoro::Task<ChecklistLinkResolveResult>(const QString &text)>;
    using StatsFn = std::function<void(int completed, int total)>;

    ChecklistEditorCubit(bool canComplete, bool canEdit, const QString &checklistString, SaveFn save, ResolveFn resolve,
                         ChecklistSettingsAccess settings, StatsFn onChecklistStatsChanged = {},
                         qint64 syncDebounceMs = 0, TimerSource *timers = nullptr);
    ~ChecklistEditorCubit() override;

    void updateItemTextLive(int index, const QString &text);
    QCoro::Task<> saveItemText(int index, bool submitted, QString text);
    void toggleItemChecked(int index);
    void deleteItem(int index);
    void reorderItems(int from, int to);
    void requestAddNewItem() { appendDraft(); }
    void requestCreateChecklist() { appendDraft(); }
    void setFocusedIndex(std::optional<int> index);
    void toggleShowCompletedTasks();
    void refreshShowCompletedFromSettings();
    void updatePermissions(bool canComplete, bool canEdit);
    void handleExternalSync(const QString &checklistString, std::optional<bool> canEdit = std::nullopt,
                            std::optional<bool> canComplete = std::nullopt, bool hasPendingSync = false);
    // Hands a waiting save over at once; the editor stays open (the window goes on showing it).
    void saveNow();
    // Hands a waiting save over at once, then closes.
    QCoro::Task<> close() override;

    bool isClosed() const { return _closed || _closing; }
    bool hasPendingSave() const { return _pendingSave.has_value(); }
    // Whether ticking a point plays the completion sound (the setting, read at each tick).
    bool completeSoundOn() const;

private:
    bool active() const { return !_closed && !_closing; }
    QList<ChecklistItem> readItems(const QString &text, const QString &prefix,
                                   const QList<ChecklistItem> &previous) const;
    void publish(ChecklistEditorState next);
    void commit(QList<ChecklistItem> items, std::optional<int> focus, std::optional<bool> expanded = std::nullopt);
    void flushSave();
    void appendDraft(std::optional<bool> expanded = std::nullopt);
    QCoro::Task<> hydrateLinks();
    QCoro::Task<ChecklistItem> resolveItem(ChecklistItem item, QString text);
    bool canFinishEdit(quint64 generation, int index, const QString &id) const;
    int lastVisibleIndex() const;
    QString nextId(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(_counter++); }

    SaveFn _save;
    ResolveFn _resolve;
    ChecklistSettingsAccess _settings;
    StatsFn _stats;
    qint64 _debounce;
    TimerSource *_timers;
    std::shared_ptr<TimerHandle> _timer;
    std::optional<QString> _pendingSave;
    std::optional<QString> _deferredSync;
    quint64 _generation = 0;
    int _counter = 0;
    bool _closing = false;
    bool _closed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
