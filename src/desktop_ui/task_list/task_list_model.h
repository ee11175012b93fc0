#pragma once

// The rows of one desktop task list as a Qt item model: the section headers ("Assigned to me",
// "Available to me", "My tasks") and every task of the loaded list state in screen order, the
// sub-tasks of expanded tasks right after their parent. The model listens to every task node, so
// a change of one task reports one row (dataChanged); a new state whose rows are the same keeps
// them, and only a change of the tree (added, removed, expanded tasks, a new order) resets the
// rows. A reset tells, for each new row, the row that showed the same node before, so views keep
// what they measured for it. Rows whose
// task leaves the open tasks fade and fold away over 400 ms, a few at a time: in a bulk change
// the others fold at once.

#include "domain/bloc/task_list/task_list_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVariantAnimation;

namespace vel {

struct TaskListRow {
    enum class Kind { header, task };
    Kind kind = Kind::task;
    TaskRef node;
    TaskNode *parent = nullptr; // the parent node of a sub-task row
    int level = 1;              // 1 for root rows
    QString title;              // a header's title
    bool hideTitle = false;
    bool firstInSection = false;
    bool foreign = false;
    int element = -1; // the index among the root elements (headers and root tasks)
    // Whether the task was open (not left out by the list's filter) when it was last seen; a row
    // whose task leaves the open tasks fades out from here.
    bool shown = true;
    // Whether the task was in the expanded (or collapsing) set when the row was made; known only
    // for a task with sub-tasks. A rebuild with the same sets takes it from here.
    bool listedOpen = false;
    bool listedOpenKnown = false;
};

// The rows of a list in one block. A rebuild fills a block side by side: it asks for an unmade one
// of its size, makes each row once, in any order and on any thread, and then calls it made, before
// anyone reads it. A block never called made (a fill that failed half-way) only gives its memory
// back: which of its rows were made is not known.
class TaskListRows {
public:
    TaskListRows() = default;
    TaskListRows(TaskListRows &&other) noexcept
        : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)),
          _made(std::exchange(other._made, true)) {}
    TaskListRows &operator=(TaskListRows &&other) noexcept {
        if (this != &other) {
            clear();
            _data = std::exchange(other._data, nullptr);
            _size = std::exchange(other._size, 0);
            _made = std::exchange(other._made, true);
        }
        return *this;
    }
    TaskListRows(const TaskListRows &) = delete;
    TaskListRows &operator=(const TaskListRows &) = delete;
    ~TaskListRows() { clear(); }

    static TaskListRows unmade(size_t size) {
        TaskListRows out;
        if (size == 0) return out;
        out._data = std::allocator<TaskListRow>().allocate(size);
        out._size = size;
        out._made = false;
        return out;
    }
    void make(size_t i, TaskListRow &&row) { new (_data + i) TaskListRow(std::move(row)); }
    void madeAll() { _made = true; }

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    TaskListRow &operator[](size_t i) { return _data[i]; }
    const TaskListRow &operator[](size_t i) const { return _data[i]; }
    TaskListRow *begin() { return _data; }
    TaskListRow *end() { return _data + _size; }
    const TaskListRow *begin() const { return _data; }
    const TaskListRow *end() const { return _data + _size; }

private:
    void clear() {
        if (!_data) return;
        if (_made) std::destroy(_data, _data + _size);
        std::allocator<TaskListRow>().deallocate(_data, _size);
        _data = nullptr;
        _size = 0;
    }
    TaskListRow *_data = nullptr;
    size_t _size = 0;
    bool _made = true;
};

// The row of each task node of a block of rows, by the node's address: open addressing in one
// block, filled in slices side by side (a hashed table of tens of thousands of nodes, made entry by
// entry, held the loop for milliseconds). A node shown in several rows has the last of them.
class NodeRowTable {
public:
    void fill(const TaskListRows &rows);
    int value(const TaskNode *node, int fallback = -1) const {
        if (_keys.empty()) return fallback;
        for (size_t i = slotOf(node);; i = (i + 1) & _mask) {
            const TaskNode *key = _keys[i].load(std::memory_order_relaxed);
            if (key == node) return _rows[i].load(std::memory_order_relaxed);
            if (!key) return fallback;
        }
    }
    bool contains(const TaskNode *node) const { return value(node) >= 0; }

private:
    size_t slotOf(const TaskNode *node) const {
        quint64 x = quint64(reinterpret_cast<quintptr>(node)) >> 4;
        x *= 0x9E3779B97F4A7C15ull;
        return size_t(x >> 32) & _mask;
    }
    std::vector<std::atomic<const TaskNode *>> _keys;
    std::vector<std::atomic<int>> _rows;
    size_t _mask = 0;
};

class TaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { UidRole = Qt::UserRole + 1, LevelRole, HeaderRole };

    explicit TaskListModel(QString login, QObject *parent = nullptr);
    ~TaskListModel() override;

    void setState(TaskListStatePtr state);
    const TaskListStatePtr &state() const { return _state; }
    LoadedTaskByParameterState *loaded() const { return asLoaded(_state); }
    void setCanShow(qint64 canShow);
    qint64 canShow() const { return _canShow; }
    void setSearchList(bool search);
    // Gives the section headers their titles in the language now in use (after a switch of the
    // interface language), reporting the headers whose title changed.
    void retranslate();
    bool searchList() const { return _search; }
    const QString &login() const { return _login; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const TaskListRow &row(int i) const { return _rows[size_t(i)]; }
    int size() const { return int(_rows.size()); }
    // The row of a uid (any case), or -1.
    int rowOf(const QString &uid) const;
    bool isExpanded(const QString &uid) const { return _expanded.contains(uid); }
    // How far the sub-tasks of a task are open: 0 collapsed .. 1 expanded. An expansion or
    // collapse of the loaded list runs over 200 ms (at once with reduced motion); the sub-task
    // rows of a collapsing task stay until it ends, and while a drag is under way until the drag
    // ends, so a dragged sub-task row is never dropped mid-drag.
    double expansion(const QString &uid) const;
    // The tasks whose sub-task area is moving, with how far it is open.
    const QHash<QString, double> &movingExpansions() const { return _expansion; }
    QVariantAnimation *expansionAnimation(const QString &uid) const { return _expanding.value(uid); }
    void setDragging(bool dragging);
    const QSet<QString> &expanded() const { return _expanded; }
    // 1 shown .. 0 folded away.
    double visibility(const TaskNode *node) const;
    double rowVisibility(int row) const;
    // After a reset (rowsRebuilt): for each row, the row that showed its node before, or -1.
    const std::vector<int> &previousRows() const { return _previousRows; }
    // The tasks of the list's own level that row belongs to, in display order.
    QList<TaskRef> siblingsOf(const TaskNode *node) const;
    // The root tasks, foreign then own, in display order.
    QList<TaskRef> rootTasks() const;
    // The first own root task that is not `except`.
    QString firstOwnUid(const QString &except) const;
    // The open tasks in screen order, each once: completed and cancelled ones (and, for tasks
    // given to the user, ready for approval and rejected ones) left out unless canShow is 0 or the
    // list is a search list; children only of expanded tasks.
    QList<TaskRef> visibleTasks() const;
    // The same tasks handed to `visit` one by one, in the same order, without a list of them.
    void forEachVisibleTask(const std::function<void(const TaskRef &)> &visit) const;

    // The root element texts of a list: the foreign header, the foreign tasks, the "My tasks"
    // header (title hidden without foreign tasks) and the own tasks; a search list has no headers.
    static QStringList elementTitles(const QList<TaskRef> &foreign, const QList<TaskRef> &mine);

Q_SIGNALS:
    // One task changed; its row needs a new height when heightMayChange.
    void taskRowChanged(int row);
    // The rows were rebuilt.
    void rowsRebuilt();
    // A sub-task area opened or closed a little further.
    void expansionMoved();

private:
    void rebuild();
    // elementTitles of the state's lists, the others' kinds kept while their list is the same.
    QStringList titlesFor(const QList<TaskRef> &foreign, const QList<TaskRef> &mine);
    std::optional<QList<TaskRef>> _kindsOf;
    std::pair<bool, bool> _kinds;
    // A new state whose root lists differ from those of the rows in a few roots, with every other
    // tree as its rows show it: only the rows of those roots are made again, the rest keep their
    // places (shifted past the change), and the look-ups by node and by uid stay made. False when
    // the rows must be made whole.
    bool patchRows(const LoadedTaskByParameterState &s, const QStringList &titles);
    // Appends the rows of a task and its open sub-tasks, each with the row that showed it before.
    void addTree(std::vector<TaskListRow> &rows, std::vector<int> &previous, const TaskRef &node, TaskNode *parent,
                 int level);
    int rowBefore(const TaskNode *node) const;
    void onNodeChanged(TaskNode *node);
    void moveExpansion(const QString &uid, double to);

    QString _login;
    TaskListStatePtr _state;
    state::Subscription _stateSub;
    // Changes of any node; those of the nodes in the rows are reported.
    state::Subscription _nodesSub;
    TaskListRows _rows;
    std::vector<int> _previousRows;
    // The row of each task node, made when first asked for after the rows changed.
    int rowOfNode(const TaskNode *node) const;
    const NodeRowTable &nodeRows() const;
    mutable NodeRowTable _rowOfNode;
    mutable bool _rowOfNodeValid = true;
    // The next rebuild has no rows to carry over (a state whose nodes are all new came in).
    bool _carryNothing = false;
    bool _afterFirstScreen = false; // the state set is the whole list after its first screen
    // While rows are patched: the rows before of the nodes in the trees made again (in place of
    // the look-up by node, which a patch need not make).
    const QHash<const TaskNode *, int> *_patchBefore = nullptr;
    // What the rows were made from: the root lists (shared with that state), the list, the filter.
    bool _rowsPatchable = false;
    QList<TaskRef> _rowsForeign, _rowsMine;
    const void *_rowsArgument = nullptr;
    qint64 _rowsCanShow = 1;
    bool _rowsSearch = false;
    mutable QHash<QString, int> _rowOfUid; // upper-case uids, made when first asked for
    // Every row shows the loaded list's own node of its uid (a list as its holder makes it): a uid
    // whose node has no row has none.
    bool _rowsFromMap = false;
    // The map of the state the rows were made from (shared with it).
    TaskMap _rowsMap;
    mutable bool _rowOfUidValid = true;
    QSet<QString> _expanded;
    std::optional<QStringList> _expandedFrom; // the state's list that _expanded was made from
    // Rows fading in or out, by node, with how far they are shown.
    QHash<const TaskNode *, double> _fade;
    QHash<const TaskNode *, QVariantAnimation *> _fading;
    qint64 _canShow = 1;
    bool _search = false;
    bool _rebuildQueued = false;
    // Expansion motion: the expanded set of the last rebuild and the list it belonged to, the
    // areas in motion, and the collapsed areas whose rows are still kept.
    QSet<QString> _lastExpanded;
    const void *_lastArgument = nullptr;
    QHash<QString, double> _expansion;
    QHash<QString, QVariantAnimation *> _expanding;
    QSet<QString> _collapsing;
    // Goes up with every change of _expanded or _collapsing; the rows were made at _rowsOpenSets.
    quint64 _openSets = 0;
    quint64 _rowsOpenSets = 0;
    // The tasks opened or closed since the rows were made (unknown after a new list).
    QSet<QString> _openedOrClosed;
    bool _openedOrClosedUnknown = false;
    void openSetsChanged(const QString &uid);
    bool _dragging = false;
    // Rows that started to fade in or out in this turn of the loop: past a handful (a bulk change,
    // a sync bringing many tasks) the rest change at once instead of each animating.
    int _fadesThisTurn = 0;
};

} // namespace vel
