#include "desktop_ui/task_list/task_list_model.h"

#include "core/async/release.h"
#include "core/async/slices.h"
#include "desktop_ui/task_list/uid_keys.h"

#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"

#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <atomic>
#include <optional>

namespace vel {

namespace {

bool sameLogin(const QString &a, const QString &b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

// Rows that fade in one turn of the loop before the rest of a bulk change goes at once.
constexpr int kMaxFadesPerTurn = 8;

} // namespace

TaskListModel::TaskListModel(QString login, QObject *parent) : QAbstractListModel(parent), _login(std::move(login)) {
    _nodesSub = TaskNode::listenAll([this](TaskNode *node) { onNodeChanged(node); });
}

TaskListModel::~TaskListModel() {
    // A list page that shows another list lets go of this one's rows (thousands of them, with
    // their look-ups) on a pool thread, as a rebuild does with the rows it replaced.
    _stateSub = state::Subscription();
    _nodesSub = state::Subscription();
    async::releaseOnWorker(std::move(_rows));
    async::releaseOnWorker(std::move(_rowsForeign));
    async::releaseOnWorker(std::move(_rowsMine));
    async::releaseOnWorker(std::move(_rowsMap));
    async::releaseOnWorker(std::move(_state));
    async::releaseOnWorker(std::move(_rowOfNode));
    async::releaseOnWorker(std::move(_rowOfUid));
    async::releaseOnWorker(std::move(_expanded));
    async::releaseOnWorker(std::move(_lastExpanded));
}

void TaskListModel::setState(TaskListStatePtr state) {
    if (state == _state) return;
    TaskListStatePtr previous = std::exchange(_state, std::move(state));
    auto *next = loaded();
    _carryNothing = next && next->nodesAreNew && previous != _state;
    // The whole list after its first screen is shown as a list shown anew: the tasks it adds
    // did not open or close, they come in at once.
    const auto *before = asLoaded(previous);
    _afterFirstScreen = next && before && before->partial && !next->partial;
    _stateSub = _state ? _state->listen([this]() { rebuild(); }) : state::Subscription();
    rebuild();
    _carryNothing = false;
    _afterFirstScreen = false;
    // The list that was shown (thousands of tasks when a list is loaded again) is freed on a pool
    // thread, unless someone else still holds it.
    async::releaseOnWorker(std::move(previous));
}

void TaskListModel::setCanShow(qint64 canShow) {
    if (canShow == _canShow) return;
    _canShow = canShow;
    rebuild();
}

void TaskListModel::setSearchList(bool search) {
    if (search == _search) return;
    _search = search;
    rebuild();
}

int TaskListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QHash<int, QByteArray> TaskListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(UidRole, "uid");
    names.insert(LevelRole, "level");
    names.insert(HeaderRole, "header");
    return names;
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    const TaskListRow &r = _rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return r.kind == TaskListRow::Kind::header ? r.title : r.node->element().name;
    case UidRole: return r.node ? r.node->uid() : QString();
    case LevelRole: return r.level;
    case HeaderRole: return r.kind == TaskListRow::Kind::header;
    default: return {};
    }
}

int TaskListModel::rowOf(const QString &uid) const {
    // The list's own node of the uid, found by its key in any case, and that node's row: no uid of
    // the rows is read. A row of another node with that uid (a tree built apart from the list's
    // map) is found by the look-up by uid below.
    if (auto *s = loaded()) {
        if (const auto key = s->flatMap.findKey(uid))
            if (const int r = rowOfNode(s->flatMap.find(*key)); r >= 0) return r;
        // Rows that show only the list's own nodes have no other row for it.
        if (_rowsFromMap) return -1;
    }
    // Made on the first look-up after the rows changed: a rebuild (a sort, a reload) does not
    // pay for upper-casing every uid unless someone asks.
    if (!_rowOfUidValid) {
        // The upper-case forms are made in slices side by side (the nodes lie all over memory),
        // then put in the table in row order (the last row of a uid wins).
        std::vector<QString> keys(_rows.size());
        async::inSlices(_rows.size(), async::slicesFor(_rows.size(), 4096, 16), [&](size_t, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                if (_rows[i].kind == TaskListRow::Kind::task) keys[i] = _rows[i].node->uid().toUpper();
        });
        _rowOfUid.clear();
        _rowOfUid.reserve(qsizetype(_rows.size()));
        for (size_t i = 0; i < _rows.size(); ++i)
            if (_rows[i].kind == TaskListRow::Kind::task) _rowOfUid.insert(std::move(keys[i]), int(i));
        _rowOfUidValid = true;
    }
    return _rowOfUid.value(uid.toUpper(), -1);
}

void NodeRowTable::fill(const TaskListRows &rows) {
    size_t slots = 64;
    while (slots < rows.size() * 2) slots <<= 1;
    _keys = std::vector<std::atomic<const TaskNode *>>(slots);
    _rows = std::vector<std::atomic<int>>(slots);
    _mask = slots - 1;
    async::inSlices(rows.size(), async::slicesFor(rows.size(), 4096, 16), [&](size_t, size_t from, size_t to) {
        for (size_t r = from; r < to; ++r) {
            if (rows[r].kind != TaskListRow::Kind::task) continue;
            const TaskNode *node = rows[r].node.get();
            for (size_t i = slotOf(node);; i = (i + 1) & _mask) {
                const TaskNode *key = nullptr;
                if (_keys[i].compare_exchange_strong(key, node, std::memory_order_relaxed) || key == node) {
                    // The last row of a node wins, whichever slice gets there first.
                    int row = _rows[i].load(std::memory_order_relaxed);
                    while (row < int(r) && !_rows[i].compare_exchange_weak(row, int(r), std::memory_order_relaxed)) {}
                    break;
                }
            }
        }
    });
}

const NodeRowTable &TaskListModel::nodeRows() const {
    if (!_rowOfNodeValid) {
        async::releaseOnWorker(std::exchange(_rowOfNode, NodeRowTable()));
        _rowOfNode.fill(_rows);
        _rowOfNodeValid = true;
    }
    return _rowOfNode;
}

int TaskListModel::rowOfNode(const TaskNode *node) const { return nodeRows().value(node, -1); }

double TaskListModel::visibility(const TaskNode *node) const {
    const int r = rowOfNode(node);
    return r >= 0 ? rowVisibility(r) : _fade.value(node, 1.0);
}

double TaskListModel::rowVisibility(int row) const {
    const TaskListRow &r = _rows[size_t(row)];
    const double resting = r.shown ? 1.0 : 0.0;
    if (_fade.isEmpty() || !r.node) return resting;
    return _fade.value(r.node.get(), resting);
}

double TaskListModel::expansion(const QString &uid) const {
    auto it = _expansion.constFind(uid);
    if (it != _expansion.cend()) return *it;
    return _expanded.contains(uid) ? 1.0 : 0.0;
}

void TaskListModel::moveExpansion(const QString &uid, double to) {
    // From where a running motion is, else from the other end.
    const double from = _expansion.value(uid, to >= 0.5 ? 0.0 : 1.0);
    if (auto *running = _expanding.take(uid)) running->stop();
    if (to < 0.5) _collapsing.insert(uid);
    else _collapsing.remove(uid);
    openSetsChanged(uid);
    _expansion.insert(uid, from);
    auto *anim = kit::animate(
            this, from, to, 200, QEasingCurve::Linear,
            [this, uid](double v) {
                _expansion.insert(uid, v);
                Q_EMIT expansionMoved();
            },
            [this, uid, to]() {
                _expanding.remove(uid);
                if (to >= 0.5) {
                    _expansion.remove(uid);
                    Q_EMIT expansionMoved();
                    return;
                }
                // Fully collapsed: its rows go, unless a drag still needs them.
                if (_dragging) return;
                _expansion.remove(uid);
                _collapsing.remove(uid);
                openSetsChanged(uid);
                rebuild();
            });
    if (anim) _expanding.insert(uid, anim);
}

void TaskListModel::openSetsChanged(const QString &uid) {
    ++_openSets;
    _openedOrClosed.insert(uid);
}

void TaskListModel::setDragging(bool dragging) {
    if (dragging == _dragging) return;
    _dragging = dragging;
    if (dragging) return;
    bool dropped = false;
    for (auto it = _collapsing.begin(); it != _collapsing.end();) {
        if (_expanding.contains(*it)) {
            ++it;
            continue;
        }
        _expansion.remove(*it);
        openSetsChanged(*it);
        it = _collapsing.erase(it);
        dropped = true;
    }
    if (dropped) rebuild();
}

namespace {

// Whether the others' tasks hold tasks available to me and tasks assigned to me.
std::pair<bool, bool> foreignKinds(const QList<TaskRef> &foreign) {
    bool available = false, assigned = false;
    for (const TaskRef &t : foreign) {
        const auto type = t->element().type;
        if (type == TaskAssignmentType::notMy || type == TaskAssignmentType::shared) available = true;
        if (type == TaskAssignmentType::toMe) assigned = true;
        if (available && assigned) break;
    }
    return {available, assigned};
}

QStringList titlesOf(bool foreign, bool available, bool assigned, bool mine) {
    QStringList out;
    if (foreign) {
        const QString a = kit::loc(QStringLiteral("tl_assigned_to_me"));
        const QString b = kit::loc(QStringLiteral("tl_available_to_me"));
        out << (available && assigned ? a + QLatin1Char('/') + b : available ? b : a);
    }
    if (mine) out << kit::loc(QStringLiteral("tl_my_tasks"));
    return out;
}

} // namespace

QStringList TaskListModel::elementTitles(const QList<TaskRef> &foreign, const QList<TaskRef> &mine) {
    const auto [available, assigned] = foreignKinds(foreign);
    return titlesOf(!foreign.isEmpty(), available, assigned, !mine.isEmpty());
}

QStringList TaskListModel::titlesFor(const QList<TaskRef> &foreign, const QList<TaskRef> &mine) {
    // The kinds of the others' tasks are known while their list is the one they were found in (a
    // long list's others may be thousands of one kind, every one read to find the other kind).
    if (!_kindsOf || _kindsOf->constData() != foreign.constData() || _kindsOf->size() != foreign.size()) {
        _kinds = foreignKinds(foreign);
        async::releaseOnWorker(std::exchange(_kindsOf, foreign));
    }
    return titlesOf(!foreign.isEmpty(), _kinds.first, _kinds.second, !mine.isEmpty());
}

void TaskListModel::retranslate() {
    const auto *s = loaded();
    if (!s || _search) return;
    const QStringList titles = titlesFor(s->foreignSortedList, s->mySortedList);
    if (titles.isEmpty()) return;
    const bool foreign = !s->foreignSortedList.isEmpty();
    for (size_t i = 0; i < _rows.size(); ++i) {
        TaskListRow &r = _rows[i];
        if (r.kind != TaskListRow::Kind::header) continue;
        const QString &title = foreign && r.element == 0 ? titles.first() : titles.last();
        if (r.title == title) continue;
        r.title = title;
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
    }
}

void TaskListModel::addTree(std::vector<TaskListRow> &rows, std::vector<int> &previous, const TaskRef &node,
                            TaskNode *parent, int level) {
    TaskListRow r;
    r.node = node;
    r.parent = parent;
    r.level = level;
    // A node that was shown keeps its flag, so a row that faded stays folded; the current rows
    // still hold their nodes, so an address found here is this very node.
    const int before = _carryNothing ? -1 : rowBefore(node.get());
    if (before >= 0) {
        r.shown = _rows[size_t(before)].shown;
        previous.push_back(before);
    } else {
        r.shown = rows::rowVisible(node->element(), node->element().status, _canShow, _search, _login);
        previous.push_back(-1);
    }
    if (!node->subElements().isEmpty()) {
        // A row made with the same sets knows already (a sort shows the same tasks in another
        // order: tens of thousands of uids would be looked up again).
        const TaskListRow *was = before >= 0 && _rowsOpenSets == _openSets ? &_rows[size_t(before)] : nullptr;
        if (was && was->listedOpenKnown) {
            r.listedOpen = was->listedOpen;
        } else {
            const QString &uid = node->uid();
            r.listedOpen = _expanded.contains(uid) || (!_collapsing.isEmpty() && _collapsing.contains(uid));
        }
        r.listedOpenKnown = true;
    }
    const bool open = r.listedOpen;
    rows.push_back(std::move(r));
    if (open)
        for (const TaskRef &c : node->subElements()) addTree(rows, previous, c, node.get(), level + 1);
}

namespace {

bool sameRow(const TaskListRow &a, const TaskListRow &b) {
    return a.kind == b.kind && a.node == b.node && a.parent == b.parent && a.level == b.level &&
            a.hideTitle == b.hideTitle && a.firstInSection == b.firstInSection && a.foreign == b.foreign &&
            a.element == b.element && a.title == b.title;
}

} // namespace

namespace {

// The uids opened (first) and closed (second) from one expanded list to the next, both free of
// duplicates, when the two differ in at most `most` places; none otherwise. Equal texts of the two
// lists mostly share their data, so the walk compares addresses and sizes and reads no text. The
// answer holds for sets whatever the lists' orders: every uid of the old list is kept or closed,
// every uid of the new one kept or opened, so the new set is the old one less the closed plus the
// opened.
std::optional<std::pair<QStringList, QStringList>> expandedDelta(const QStringList &was, const QStringList &now,
                                                                 qsizetype most = 256) {
    QStringList opened, closed;
    qsizetype i = 0, j = 0;
    while (i < was.size() && j < now.size()) {
        if (was[i] == now[j]) {
            ++i;
            ++j;
        } else if (i + 1 < was.size() && was[i + 1] == now[j]) {
            closed << was[i++];
        } else if (j + 1 < now.size() && was[i] == now[j + 1]) {
            opened << now[j++];
        } else {
            closed << was[i++];
            opened << now[j++];
        }
        if (opened.size() + closed.size() > most) return std::nullopt;
    }
    if ((was.size() - i) + (now.size() - j) + opened.size() + closed.size() > most) return std::nullopt;
    while (i < was.size()) closed << was[i++];
    while (j < now.size()) opened << now[j++];
    // A uid that only moved is in both: it stays as it was.
    const QSet<QString> closedSet(closed.cbegin(), closed.cend()), openedSet(opened.cbegin(), opened.cend());
    opened.removeIf([&](const QString &u) { return closedSet.contains(u); });
    closed.removeIf([&](const QString &u) { return openedSet.contains(u); });
    return std::pair{std::move(opened), std::move(closed)};
}

} // namespace

int TaskListModel::rowBefore(const TaskNode *node) const {
    return _patchBefore ? _patchBefore->value(node, -1) : rowOfNode(node);
}

namespace {

// Roots made again by a patch at most; past that the rows are made whole.
constexpr qsizetype kMaxPatchedRoots = 256;

// A run of roots of one section that a new root list changes: roots [oldFrom, oldTo) of the old
// list give way to roots [newFrom, newTo) of the new one.
struct RootsEdit {
    bool foreign = false;
    qsizetype oldFrom = 0, oldTo = 0, newFrom = 0, newTo = 0;
};

// The runs in which two root lists differ, in order, when the new list is the old one with a few
// roots taken out and others put in (anywhere); false when roots changed places, or when more than
// `most` roots were taken or put.
bool diffRoots(const QList<TaskRef> &was, const QList<TaskRef> &now, bool isForeign, qsizetype &most,
               std::vector<RootsEdit> &edits) {
    if (was.size() == now.size() && was.constData() == now.constData()) return true;
    const qsizetype common = std::min(was.size(), now.size());
    qsizetype p = 0;
    while (p < common && was[p] == now[p]) ++p;
    qsizetype q = 0;
    while (q < common - p && was[was.size() - 1 - q] == now[now.size() - 1 - q]) ++q;
    const qsizetype wasEnd = was.size() - q, nowEnd = now.size() - q;
    if (p == wasEnd && p == nowEnd) return true;
    // A reordered list (a sort) or one of all-new nodes (a re-read) is turned away before the sets
    // below are made (tens of thousands of entries on the loop). Turning away is always safe: the
    // rows are then made whole.
    if (std::abs((wasEnd - p) - (nowEnd - p)) > most) return false;
    auto find = [](const QList<TaskRef> &list, qsizetype from, qsizetype to, const TaskNode *node) {
        for (qsizetype k = from; k < to; ++k)
            if (list[k].get() == node) return k;
        return qsizetype(-1);
    };
    // The first root that differs: what comes before it in the other list is new (or moved), so
    // no further than `most` away.
    if (p < wasEnd) {
        const qsizetype k = find(now, p, nowEnd, was[p].get());
        if (k - p > most) return false;
    }
    if (p < nowEnd) {
        const qsizetype k = find(was, p, wasEnd, now[p].get());
        if (k - p > most) return false;
    }
    // Most roots of a long run stay: a few spread over it must be found in the new list.
    if (wasEnd - p > 2 * most) {
        constexpr int kSamples = 8;
        int found = 0;
        for (int n = 1; n <= kSamples; ++n) {
            const qsizetype at = p + (wasEnd - p) * n / (kSamples + 1);
            found += find(now, p, nowEnd, was[at].get()) >= 0;
        }
        if (found == 0) return false;
    }
    QSet<const TaskNode *> inWas, inNow;
    inWas.reserve(wasEnd - p);
    inNow.reserve(nowEnd - p);
    for (qsizetype i = p; i < wasEnd; ++i) inWas.insert(was[i].get());
    for (qsizetype j = p; j < nowEnd; ++j) inNow.insert(now[j].get());
    qsizetype i = p, j = p;
    while (i < wasEnd || j < nowEnd) {
        if (i < wasEnd && j < nowEnd && was[i] == now[j]) {
            ++i;
            ++j;
            continue;
        }
        RootsEdit e{isForeign, i, i, j, j};
        for (;;) {
            if (i < wasEnd && j < nowEnd && was[i] == now[j]) break;
            if (i < wasEnd && !inNow.contains(was[i].get())) ++i;
            else if (j < nowEnd && !inWas.contains(now[j].get())) ++j;
            else if (i >= wasEnd && j >= nowEnd) break;
            else return false; // a root that stays moved
        }
        e.oldTo = i;
        e.newTo = j;
        most -= (e.oldTo - e.oldFrom) + (e.newTo - e.newFrom);
        if (most < 0) return false;
        edits.push_back(e);
    }
    return true;
}

// Whether rows [from, to) (starting at a root row) still show their trees as the nodes hold them
// now: each open task followed by all its sub-tasks in order, each sub-task row under its parent,
// and a task known to have sub-tasks exactly when it has some.
bool treesAsShown(const TaskListRows &rows, size_t from, size_t to, const QSet<QString> *openedOrClosed) {
    struct Frame {
        const TaskNode *node;
        qsizetype next;
    };
    std::vector<Frame> open;
    auto closeTo = [&](size_t depth) {
        while (open.size() > depth) {
            if (open.back().next != open.back().node->subElements().size()) return false;
            open.pop_back();
        }
        return true;
    };
    for (size_t i = from; i < to; ++i) {
        const TaskListRow &r = rows[i];
        if (r.kind == TaskListRow::Kind::header) {
            if (!closeTo(0)) return false;
            continue;
        }
        if (r.level < 1) return false;
        const size_t depth = size_t(r.level - 1);
        if (!closeTo(depth) || open.size() != depth) return false;
        if (depth > 0) {
            Frame &f = open.back();
            const QList<TaskRef> &kids = f.node->subElements();
            if (f.next >= kids.size() || kids[f.next].get() != r.node.get() || r.parent != f.node) return false;
            ++f.next;
        } else if (r.parent) {
            return false;
        }
        const bool hasKids = !r.node->subElements().isEmpty();
        if (hasKids != r.listedOpenKnown) return false;
        if (hasKids && openedOrClosed && openedOrClosed->contains(r.node->uid())) return false;
        if (hasKids && r.listedOpen) open.push_back({r.node.get(), 0});
    }
    return closeTo(0);
}

} // namespace

bool TaskListModel::patchRows(const LoadedTaskByParameterState &s, const QStringList &titles) {
    if (!_rowsPatchable || _carryNothing || _rowsCanShow != _canShow || _rowsSearch != _search ||
        s.argument.get() != _rowsArgument)
        return false;
    // Tasks opened or closed since the rows were made: none may be a task with sub-tasks that a row
    // which stays shows (its sub-task rows would come or go).
    if (_rowsOpenSets != _openSets && _openedOrClosedUnknown) return false;
    const QSet<QString> *openedOrClosed = _rowsOpenSets != _openSets ? &_openedOrClosed : nullptr;
    const QList<TaskRef> &foreign = s.foreignSortedList;
    const QList<TaskRef> &mine = s.mySortedList;
    qsizetype most = kMaxPatchedRoots;
    std::vector<RootsEdit> edits;
    if (!diffRoots(_rowsForeign, foreign, true, most, edits) || !diffRoots(_rowsMine, mine, false, most, edits))
        return false;
    const bool foreignHeader = !foreign.isEmpty() && !_search;
    const bool mineHeader = !mine.isEmpty() && !_search;
    const qsizetype oldForeign = _rowsForeign.size(), oldMine = _rowsMine.size();
    const bool hadForeignHeader = oldForeign > 0 && !_search;
    const bool hadMineHeader = oldMine > 0 && !_search;

    // The root rows and the headers of the rows as they are.
    std::vector<size_t> rootRows;
    rootRows.reserve(size_t(oldForeign + oldMine));
    std::optional<size_t> foreignHeaderRow, mineHeaderRow;
    for (size_t i = 0; i < _rows.size(); ++i) {
        const TaskListRow &r = _rows[i];
        if (r.kind == TaskListRow::Kind::header) {
            if (r.element == 0 && hadForeignHeader && !foreignHeaderRow) foreignHeaderRow = i;
            else if (mineHeaderRow) return false;
            else mineHeaderRow = i;
        } else if (r.level == 1) {
            rootRows.push_back(i);
        }
    }
    if (rootRows.size() != size_t(oldForeign + oldMine)) return false;
    if (hadForeignHeader != foreignHeaderRow.has_value() || hadMineHeader != mineHeaderRow.has_value()) return false;
    if (foreignHeaderRow && *foreignHeaderRow != 0) return false;
    const size_t foreignEnd =
            mineHeaderRow ? *mineHeaderRow : (oldMine > 0 ? rootRows[size_t(oldForeign)] : _rows.size());
    auto rootRow = [&](bool isForeign, qsizetype k) {
        if (isForeign) return k < oldForeign ? rootRows[size_t(k)] : foreignEnd;
        return k < oldMine ? rootRows[size_t(oldForeign + k)] : _rows.size();
    };
    for (qsizetype k = 0; k < oldForeign; ++k)
        if (_rows[rootRows[size_t(k)]].node != _rowsForeign[k]) return false;
    for (qsizetype k = 0; k < oldMine; ++k)
        if (_rows[rootRows[size_t(oldForeign + k)]].node != _rowsMine[k]) return false;

    // The rows that go: those of the roots that each edit takes out.
    struct RowsEdit {
        size_t from, to;               // old rows
        std::vector<TaskListRow> rows; // the new ones in their place
        std::vector<int> previous;
        long shift = 0; // rows after it move by the sum of the shifts up to it
        int places = 0; // and their root places by the sum of these
    };
    std::vector<RowsEdit> rowEdits;
    rowEdits.reserve(edits.size());
    // A section that empties takes its header with it; one that fills gets one (a place too).
    auto headerGoes = [&](const RootsEdit &e) {
        return e.foreign ? hadForeignHeader && foreign.isEmpty() : hadMineHeader && mine.isEmpty();
    };
    auto headerComes = [&](const RootsEdit &e) {
        return e.foreign ? foreignHeader && oldForeign == 0 : mineHeader && oldMine == 0;
    };
    for (const RootsEdit &e : edits) {
        const size_t from =
                headerGoes(e) ? (e.foreign ? *foreignHeaderRow : *mineHeaderRow) : rootRow(e.foreign, e.oldFrom);
        const int places =
                int((e.newTo - e.newFrom) - (e.oldTo - e.oldFrom)) + int(headerComes(e)) - int(headerGoes(e));
        rowEdits.push_back({from, rootRow(e.foreign, e.oldTo), {}, {}, 0, places});
    }

    // Every other tree must still be as its rows show it (a sub-task added or taken in place, a
    // new order of sub-tasks): checked in slices side by side, each from a root row on.
    std::vector<std::pair<size_t, size_t>> kept;
    auto keep = [&](size_t from, size_t to) {
        constexpr size_t kChunk = 4096;
        while (from < to) {
            size_t end = std::min(to, from + kChunk);
            while (end < to && !(_rows[end].kind == TaskListRow::Kind::task && _rows[end].level == 1)) ++end;
            kept.emplace_back(from, end);
            from = end;
        }
    };
    {
        size_t at = 0;
        for (const RowsEdit &e : rowEdits) {
            keep(at, e.from);
            at = e.to;
        }
        keep(at, _rows.size());
    }
    std::atomic<bool> asShown = true;
    async::inSlices(kept.size(), async::slicesFor(_rows.size(), 4096, 16), [&](size_t, size_t first, size_t last) {
        for (size_t k = first; k < last && asShown; ++k)
            if (!treesAsShown(_rows, kept[k].first, kept[k].second, openedOrClosed)) asShown = false;
    });
    if (!asShown) return false;
    if (edits.empty()) {
        // The same rows (as the open sets are now): the tasks that changed have reported their
        // own rows.
        _rowsOpenSets = _openSets;
        _openedOrClosed.clear();
        async::releaseOnWorker(std::exchange(_rowsForeign, foreign));
        async::releaseOnWorker(std::exchange(_rowsMine, mine));
        return true;
    }

    // The nodes of the new trees, and the rows that show them now. A node of the rows that go or of
    // the new trees that a row that stays shows too (a task in two places) makes the rows whole.
    QSet<const TaskNode *> gone;
    for (const RowsEdit &e : rowEdits)
        for (size_t i = e.from; i < e.to; ++i)
            if (_rows[i].node) gone.insert(_rows[i].node.get());
    QSet<const TaskNode *> fresh;
    std::vector<const TaskNode *> walk;
    for (const RootsEdit &e : edits) {
        const QList<TaskRef> &roots = e.foreign ? foreign : mine;
        for (qsizetype i = e.newFrom; i < e.newTo; ++i) {
            walk.assign(1, roots[i].get());
            while (!walk.empty()) {
                const TaskNode *n = walk.back();
                walk.pop_back();
                if (fresh.contains(n)) continue;
                fresh.insert(n);
                for (const TaskRef &c : n->subElements()) walk.push_back(c.get());
            }
        }
    }
    auto inEdit = [&](size_t row) {
        auto it = std::upper_bound(rowEdits.begin(), rowEdits.end(), row,
                                   [](size_t r, const RowsEdit &e) { return r < e.from; });
        return it != rowEdits.begin() && row < std::prev(it)->to;
    };
    QHash<const TaskNode *, int> before;
    {
        const size_t slices = async::slicesFor(_rows.size(), 8192, 16);
        std::vector<std::vector<std::pair<const TaskNode *, int>>> found(slices);
        async::inSlices(_rows.size(), slices, [&](size_t slice, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                if (const TaskNode *n = _rows[i].node.get(); n && (fresh.contains(n) || gone.contains(n)))
                    found[slice].emplace_back(n, int(i));
        });
        for (const auto &part : found)
            for (const auto &[n, row] : part) {
                if (!inEdit(size_t(row))) return false;
                before.insert(n, row);
            }
    }

    // The rows of the new trees.
    _patchBefore = &before;
    for (size_t k = 0; k < edits.size(); ++k) {
        const RootsEdit &e = edits[k];
        RowsEdit &re = rowEdits[k];
        const QList<TaskRef> &roots = e.foreign ? foreign : mine;
        const int firstElement =
                e.foreign ? int(foreignHeader) : int(foreignHeader) + int(foreign.size()) + int(mineHeader);
        if (headerComes(e)) {
            TaskListRow h;
            h.kind = TaskListRow::Kind::header;
            h.title = e.foreign ? titles.first() : titles.last();
            h.hideTitle = !e.foreign && foreign.isEmpty();
            h.element = firstElement - 1;
            re.rows.push_back(std::move(h));
            re.previous.push_back(-1);
        }
        for (qsizetype i = e.newFrom; i < e.newTo; ++i) {
            const size_t at = re.rows.size();
            addTree(re.rows, re.previous, roots[i], nullptr, 1);
            TaskListRow &root = re.rows[at];
            root.firstInSection = i == 0;
            root.foreign = e.foreign;
            root.element = firstElement + int(i);
            for (size_t r = at; r < re.rows.size() && _rowsFromMap; ++r)
                _rowsFromMap = s.flatMap.find(re.rows[r].node->uid()) == re.rows[r].node.get();
        }
        re.shift = long(re.rows.size()) - long(re.to - re.from);
    }
    _patchBefore = nullptr;
    // The rows that stay are as the open sets are now.
    _rowsOpenSets = _openSets;
    _openedOrClosed.clear();

    // Where an old row goes (none for a row that went).
    std::vector<long> rowShiftAfter(rowEdits.size());
    std::vector<int> placesAfter(rowEdits.size());
    {
        long rows = 0;
        int places = 0;
        for (size_t k = 0; k < rowEdits.size(); ++k) {
            rows += rowEdits[k].shift;
            places += rowEdits[k].places;
            rowShiftAfter[k] = rows;
            placesAfter[k] = places;
        }
    }
    auto newRowOf = [&](size_t row) -> std::optional<size_t> {
        auto it = std::upper_bound(rowEdits.begin(), rowEdits.end(), row,
                                   [](size_t r, const RowsEdit &e) { return r < e.from; });
        if (it == rowEdits.begin()) return row;
        const size_t k = size_t(std::prev(it) - rowEdits.begin());
        if (row < rowEdits[k].to) return std::nullopt;
        return size_t(long(row) + rowShiftAfter[k]);
    };

    // The new block: the rows that stay moved into it (their root and header places shifted past
    // the changes), the new trees' rows in the gaps.
    const size_t total = size_t(long(_rows.size()) + rowShiftAfter.back());
    struct Piece {
        size_t from, to, at;
        int places;
    };
    std::vector<Piece> pieces;
    {
        size_t at = 0;
        for (size_t k = 0; k <= rowEdits.size(); ++k) {
            const size_t to = k < rowEdits.size() ? rowEdits[k].from : _rows.size();
            const long shift = k == 0 ? 0 : rowShiftAfter[k - 1];
            const int places = k == 0 ? 0 : placesAfter[k - 1];
            for (size_t from = at; from < to; from += 8192)
                pieces.push_back({from, std::min(to, from + 8192), size_t(long(from) + shift), places});
            if (k < rowEdits.size()) at = rowEdits[k].to;
        }
    }
    std::vector<int> previous(total, -1);
    TaskListRows rows = TaskListRows::unmade(total);
    beginResetModel();
    // Each run's rows in pieces side by side, the new trees' rows meanwhile.
    async::inSlices(pieces.size() + 1, async::slicesFor(total, 8192, 16) + 1, [&](size_t, size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            if (k == pieces.size()) {
                for (size_t e = 0; e < rowEdits.size(); ++e) {
                    RowsEdit &re = rowEdits[e];
                    const size_t at = size_t(long(re.from) + (e == 0 ? 0 : rowShiftAfter[e - 1]));
                    for (size_t i = 0; i < re.rows.size(); ++i) {
                        rows.make(at + i, std::move(re.rows[i]));
                        previous[at + i] = re.previous[i];
                    }
                }
                continue;
            }
            const Piece &p = pieces[k];
            for (size_t i = p.from; i < p.to; ++i) {
                TaskListRow &r = _rows[i];
                if (p.places != 0 && (r.kind == TaskListRow::Kind::header || r.level == 1)) r.element += p.places;
                rows.make(p.at + (i - p.from), std::move(r));
                previous[p.at + (i - p.from)] = int(i);
            }
        }
    });
    rows.madeAll();
    // The first root of each section: the old first ones that stay may be first no more.
    const size_t oldFirstForeign = hadForeignHeader ? 1 : 0;
    const size_t oldFirstMine = foreignEnd + (hadMineHeader ? 1 : 0);
    for (size_t old : {oldFirstForeign, oldFirstMine})
        if (const auto now = newRowOf(old);
            now && *now < rows.size() && rows[*now].kind == TaskListRow::Kind::task && rows[*now].level == 1)
            rows[*now].firstInSection = false;
    if (!foreign.isEmpty()) rows[foreignHeader ? 1 : 0].firstInSection = true;
    if (!mine.isEmpty()) {
        const size_t foreignEdits =
                size_t(std::count_if(edits.begin(), edits.end(), [](const RootsEdit &e) { return e.foreign; }));
        const size_t newForeignEnd = size_t(long(foreignEnd) + (foreignEdits ? rowShiftAfter[foreignEdits - 1] : 0));
        rows[newForeignEnd + (mineHeader ? 1 : 0)].firstInSection = true;
    }

    // The headers that stay take their titles as they are now.
    if (foreignHeaderRow && foreignHeader) rows[0].title = titles.first();
    if (mineHeaderRow && mineHeader)
        if (const auto now = newRowOf(*mineHeaderRow)) {
            rows[*now].title = titles.last();
            rows[*now].hideTitle = foreign.isEmpty();
        }

    // The look-ups follow: the rows that went out, the rows that stay shifted, the new rows in.
    TaskListRows previousRows = std::exchange(_rows, std::move(rows));
    auto newRows = [&](auto &&visit) {
        for (size_t e = 0; e < rowEdits.size(); ++e) {
            const size_t at = size_t(long(rowEdits[e].from) + (e == 0 ? 0 : rowShiftAfter[e - 1]));
            for (size_t i = at; i < at + rowEdits[e].rows.size(); ++i)
                if (_rows[i].node) visit(i);
        }
    };
    // The rows of the nodes are made again when next asked for (in slices, as cheap as shifting them).
    _rowOfNodeValid = false;
    if (_rowOfUidValid) {
        // A row that went takes its uid with it, unless another row has it too (then, or when the
        // task's uid changed meanwhile, the look-up is made again when next asked for).
        for (const RowsEdit &e : rowEdits)
            for (size_t i = e.from; i < e.to && _rowOfUidValid; ++i) {
                if (!previousRows[i].node) continue;
                auto it = _rowOfUid.find(previousRows[i].node->uid().toUpper());
                if (it == _rowOfUid.end() || *it != int(i)) _rowOfUidValid = false;
                else _rowOfUid.erase(it);
            }
        for (auto it = _rowOfUid.begin(); it != _rowOfUid.end() && _rowOfUidValid; ++it) {
            const std::optional<size_t> to = newRowOf(size_t(*it));
            if (to) *it = int(*to);
            else _rowOfUidValid = false; // a uid shown twice
        }
        newRows([&](size_t i) {
            if (!_rowOfUidValid) return;
            QString key = _rows[i].node->uid().toUpper();
            if (_rowOfUid.contains(key)) _rowOfUidValid = false;
            else _rowOfUid.insert(std::move(key), int(i));
        });
        if (!_rowOfUidValid) _rowOfUid.clear();
    }
    // Fades of rows that went stop.
    newRows([&](size_t i) { gone.remove(_rows[i].node.get()); });
    for (const TaskNode *n : std::as_const(gone)) {
        if (QVariantAnimation *a = _fading.take(n)) a->stop();
        _fade.remove(n);
    }
    _previousRows = std::move(previous);
    async::releaseOnWorker(std::exchange(_rowsForeign, foreign));
    async::releaseOnWorker(std::exchange(_rowsMine, mine));
    endResetModel();
    async::releaseOnWorker(std::move(previousRows));
    Q_EMIT rowsRebuilt();
    return true;
}

void TaskListModel::rebuild() {
    // The new rows are built aside: the current ones stay readable until they are replaced.
    TaskListRows rows;
    std::vector<int> previous;
    auto *s = loaded();
    // The expanded set is made again only when the state names other tasks: a state with the
    // same list keeps it (thousands of uids in a long list), and a reload or a sort naming the
    // same tasks in another order leaves the set the last rebuild left, with nothing to open or
    // fold.
    bool expandedMade = false;
    bool rowsFromMap = false;
    // The uids opened and closed since the last rebuild, when they are known one by one.
    std::optional<std::pair<QStringList, QStringList>> openedAndClosed;
    if (!s) {
        _expanded.clear();
        _expandedFrom.reset();
        ++_openSets;
        _openedOrClosedUnknown = true;
    } else if (!_expandedFrom || *_expandedFrom != s->unwrapedTasks) {
        // The state's own set when it has one (made with its list, off the loop for a long
        // list): a load that expands the same tasks hands the very set shown, and the two
        // compare at once.
        const QSet<QString> *kept = s->expandedSet();
        // A list that differs from the last one in a few uids (a merge opened or closed some) is
        // told apart by a walk over the two lists, which compares their texts' addresses, not by
        // comparing two sets of thousands of uids.
        if (_expandedFrom) openedAndClosed = expandedDelta(*_expandedFrom, s->unwrapedTasks);
        QSet<QString> made;
        if (kept) {
            made = *kept;
        } else if (openedAndClosed) {
            made = _expanded;
            for (const QString &uid : openedAndClosed->second) made.remove(uid);
            for (const QString &uid : openedAndClosed->first) made.insert(uid);
        } else {
            made = QSet<QString>(s->unwrapedTasks.cbegin(), s->unwrapedTasks.cend());
        }
        expandedMade = openedAndClosed ? !openedAndClosed->first.isEmpty() || !openedAndClosed->second.isEmpty()
                                       : !_expandedFrom || made != _expanded;
        if (expandedMade) ++_openSets;
        // Equal sets are taken too, so that the next state's set (often this one) compares at once.
        // (A set let go is freed on a pool thread: a long list's set takes milliseconds to free.)
        async::releaseOnWorker(std::exchange(_expanded, std::move(made)));
        _expandedFrom = s->unwrapedTasks;
    }
    if (s) {
        // The same list expanded or collapsed a task: its area moves. A new list, or reduced
        // motion, shows the stored state at once.
        const bool sameList = s->argument.get() == _lastArgument && _lastArgument && !_afterFirstScreen;
        if (!sameList || kit::reducedMotion()) {
            for (QVariantAnimation *a : std::as_const(_expanding)) a->stop();
            _expanding.clear();
            _expansion.clear();
            for (const QString &uid : std::as_const(_collapsing)) openSetsChanged(uid);
            _collapsing.clear();
            // The tasks opened or closed at once, for a patch of the rows to know.
            if (expandedMade && !sameList) {
                _openedOrClosedUnknown = true;
            } else if (expandedMade && openedAndClosed) {
                for (const QString &uid : std::as_const(openedAndClosed->first)) _openedOrClosed.insert(uid);
                for (const QString &uid : std::as_const(openedAndClosed->second)) _openedOrClosed.insert(uid);
            } else if (expandedMade) {
                for (const QString &uid : std::as_const(_expanded))
                    if (!_lastExpanded.contains(uid)) _openedOrClosed.insert(uid);
                for (const QString &uid : std::as_const(_lastExpanded))
                    if (!_expanded.contains(uid)) _openedOrClosed.insert(uid);
            }
        } else if (expandedMade && openedAndClosed) {
            for (const QString &uid : std::as_const(openedAndClosed->first))
                if (!_lastExpanded.contains(uid)) moveExpansion(uid, 1.0);
            // A task that left the list has no area to fold.
            for (const QString &uid : std::as_const(openedAndClosed->second))
                if (_lastExpanded.contains(uid) && s->flatMap.findKey(uid)) moveExpansion(uid, 0.0);
        } else if (expandedMade) {
            for (const QString &uid : std::as_const(_expanded))
                if (!_lastExpanded.contains(uid)) moveExpansion(uid, 1.0);
            for (const QString &uid : std::as_const(_lastExpanded))
                if (!_expanded.contains(uid)) moveExpansion(uid, 0.0);
        }
        async::releaseOnWorker(std::exchange(_lastExpanded, _expanded));
        _lastArgument = s->argument.get();
        const QList<TaskRef> &foreign = s->foreignSortedList;
        const QList<TaskRef> &mine = s->mySortedList;
        const size_t expected = std::max(_rows.size(), size_t(foreign.size() + mine.size() + 2));
        const QStringList titles = titlesFor(foreign, mine);
        // A change of a few roots (a sync packet, an edit of one task) patches the rows shown.
        if (patchRows(*s, titles)) {
            async::releaseOnWorker(std::exchange(_rowsMap, s->flatMap));
            return;
        }
        const bool foreignHeader = !foreign.isEmpty() && !_search;
        const bool mineHeader = !mine.isEmpty() && !_search;
        // A long list's trees are laid out in slices side by side (each row looks its node up
        // among the rows shown, and the nodes lie all over memory), then moved into one block in
        // order, side by side too (a block of tens of thousands of rows is megabytes to fill). What
        // the slices look up is made before they start.
        struct Piece {
            const QList<TaskRef> *roots = nullptr;
            qsizetype from = 0, to = 0;
            bool foreign = false;
            int element = 0; // of its first root
            std::vector<TaskListRow> rows;
            std::vector<int> previous;
            bool fromMap = true; // every row shows the list's own node of its uid
        };
        const qsizetype split = foreign.size(), roots = foreign.size() + mine.size();
        const size_t slices = async::slicesFor(expected, 4096, 16);
        std::vector<Piece> pieces;
        for (size_t slice = 0; slice < slices; ++slice) {
            const qsizetype from = roots * qsizetype(slice) / qsizetype(slices);
            const qsizetype to = roots * qsizetype(slice + 1) / qsizetype(slices);
            if (from < split)
                pieces.push_back({&foreign, from, std::min(to, split), true, int(foreignHeader) + int(from)});
            if (to > split) {
                const qsizetype at = std::max(from, split) - split;
                pieces.push_back({&mine, at, to - split, false, int(foreignHeader + split + mineHeader + at)});
            }
        }
        if (pieces.size() > 1 && !_carryNothing) (void)nodeRows();
        // While the map is the one the rows were made from, and those rows showed only its nodes,
        // a node that was shown is still the map's own (a sort of a long list shows tens of
        // thousands of them again, each looked up by its uid otherwise).
        const bool mapAsShown = _rowsFromMap && !_carryNothing && _rowsMap.sharesWith(s->flatMap);
        async::inSlices(pieces.size(), pieces.size(), [&](size_t, size_t first, size_t last) {
            for (size_t k = first; k < last; ++k) {
                Piece &piece = pieces[k];
                piece.rows.reserve(size_t(piece.to - piece.from));
                piece.previous.reserve(size_t(piece.to - piece.from));
                const QList<TaskRef> &list = *piece.roots;
                for (qsizetype i = piece.from; i < piece.to; ++i) {
                    // The walk waits on memory: the nodes a few roots ahead, and the elements of
                    // those fetched before, are asked for early.
                    if (i + 8 < piece.to) __builtin_prefetch(list[i + 8].get());
                    if (i + 4 < piece.to) {
                        const TaskNode &ahead = *list[i + 4];
                        __builtin_prefetch(&ahead.element());
                    }
                    const size_t at = piece.rows.size();
                    addTree(piece.rows, piece.previous, (*piece.roots)[i], nullptr, 1);
                    TaskListRow &root = piece.rows[at];
                    root.firstInSection = i == 0;
                    root.foreign = piece.foreign;
                    root.element = piece.element + int(i - piece.from);
                    for (size_t r = at; r < piece.rows.size() && piece.fromMap; ++r)
                        piece.fromMap = (mapAsShown && piece.previous[r] >= 0) ||
                                s->flatMap.find(piece.rows[r].node->uid()) == piece.rows[r].node.get();
                }
            }
        });
        rowsFromMap = std::all_of(pieces.begin(), pieces.end(), [](const Piece &p) { return p.fromMap; });
        // The headers are pieces of one row each, in their places.
        std::vector<Piece> parts;
        parts.reserve(pieces.size() + 2);
        auto header = [&](const QString &title, bool hideTitle, int element) {
            TaskListRow h;
            h.kind = TaskListRow::Kind::header;
            h.title = title;
            h.hideTitle = hideTitle;
            h.element = element;
            Piece &part = parts.emplace_back();
            part.rows.push_back(std::move(h));
            part.previous.push_back(-1);
        };
        if (foreignHeader) header(titles.first(), false, 0);
        bool mineHeaded = !mineHeader;
        for (Piece &piece : pieces) {
            if (!piece.foreign && !mineHeaded) {
                header(titles.last(), foreign.isEmpty(), int(foreignHeader + split));
                mineHeaded = true;
            }
            parts.push_back(std::move(piece));
        }
        std::vector<size_t> starts(parts.size() + 1, 0);
        for (size_t k = 0; k < parts.size(); ++k) starts[k + 1] = starts[k] + parts[k].rows.size();
        previous.resize(starts.back());
        rows = TaskListRows::unmade(starts.back());
        // Each part's buffers are let go where it was moved (on the slice's thread).
        async::inSlices(parts.size(), async::slicesFor(starts.back(), 4096, 16),
                        [&](size_t, size_t first, size_t last) {
                            for (size_t k = first; k < last; ++k) {
                                Piece &part = parts[k];
                                for (size_t i = 0; i < part.rows.size(); ++i)
                                    rows.make(starts[k] + i, std::move(part.rows[i]));
                                std::copy(part.previous.begin(), part.previous.end(), previous.begin() + starts[k]);
                                std::vector<TaskListRow>().swap(part.rows);
                                std::vector<int>().swap(part.previous);
                            }
                        });
        rows.madeAll();
    }
    // The same rows as before (a state that changed tasks, not the tree): they stay, and the
    // tasks that changed have reported their own rows.
    const bool same = rows.size() == _rows.size() && std::equal(rows.begin(), rows.end(), _rows.begin(), sameRow);
    // What the rows now show, for the next state to patch them.
    _rowsPatchable = s != nullptr;
    _rowsFromMap = rowsFromMap;
    async::releaseOnWorker(std::exchange(_rowsMap, s ? s->flatMap : TaskMap()));
    async::releaseOnWorker(std::exchange(_rowsForeign, s ? s->foreignSortedList : QList<TaskRef>()));
    async::releaseOnWorker(std::exchange(_rowsMine, s ? s->mySortedList : QList<TaskRef>()));
    _rowsArgument = s ? s->argument.get() : nullptr;
    _rowsCanShow = _canShow;
    _rowsSearch = _search;
    if (same) {
        // (Tens of thousands of rows, each holding its node, take milliseconds to let go of.)
        async::releaseOnWorker(std::move(rows));
        return;
    }
    beginResetModel();
    TaskListRows previousRows = std::exchange(_rows, std::move(rows));
    _rowsOpenSets = _openSets;
    _openedOrClosed.clear();
    _openedOrClosedUnknown = false;
    _previousRows = std::move(previous);
    // (The look-up by node is let go on a pool thread, as the rows it was made for are.)
    async::releaseOnWorker(std::exchange(_rowOfNode, NodeRowTable()));
    _rowOfNodeValid = false;
    _rowOfUid.clear();
    _rowOfUidValid = false;
    // Fades of rows that went stop.
    for (auto it = _fading.begin(); it != _fading.end();) {
        if (!nodeRows().contains(it.key())) {
            it.value()->stop();
            it = _fading.erase(it);
        } else {
            ++it;
        }
    }
    if (!_fade.isEmpty()) _fade.removeIf([this](const auto &entry) { return !nodeRows().contains(entry.key()); });
    endResetModel();
    async::releaseOnWorker(std::move(previousRows));
    Q_EMIT rowsRebuilt();
}

void TaskListModel::onNodeChanged(TaskNode *node) {
    const int r = rowOfNode(node);
    if (r < 0) return; // not one of ours, or a sub-task not shown
    // One of the others' tasks may be of another kind now: the header's title is found again.
    if (_rows[size_t(r)].foreign && _rows[size_t(r)].level == 1) _kindsOf.reset();
    const bool shown = rows::rowVisible(node->element(), node->element().status, _canShow, _search, _login);
    TaskListRow &row = _rows[size_t(r)];
    if (shown != row.shown) {
        const double from = rowVisibility(r);
        row.shown = shown;
        if (auto *running = _fading.take(node)) running->stop();
        const double to = shown ? 1.0 : 0.0;
        if (_fadesThisTurn == 0) QTimer::singleShot(0, this, [this]() { _fadesThisTurn = 0; });
        if (++_fadesThisTurn > kMaxFadesPerTurn) {
            // A bulk change: this row takes its place at once.
            _fade.remove(node);
        } else {
            _fade.insert(node, from);
            auto *anim = kit::animate(
                    this, from, to, 400, QEasingCurve::InOutCubic,
                    [this, node](double v) {
                        _fade.insert(node, v);
                        const int row = rowOfNode(node);
                        if (row >= 0) Q_EMIT taskRowChanged(row);
                    },
                    [this, node]() {
                        _fading.remove(node);
                        _fade.remove(node);
                    });
            if (anim) _fading.insert(node, anim);
        }
    }
    Q_EMIT dataChanged(index(r), index(r));
    Q_EMIT taskRowChanged(r);
}

QList<TaskRef> TaskListModel::rootTasks() const {
    auto *s = loaded();
    return s ? s->foreignSortedList + s->mySortedList : QList<TaskRef>();
}

QList<TaskRef> TaskListModel::siblingsOf(const TaskNode *node) const {
    const int r = rowOfNode(node);
    if (r < 0) return {};
    if (TaskNode *p = _rows[size_t(r)].parent) return p->subElements();
    return rootTasks();
}

QString TaskListModel::firstOwnUid(const QString &except) const {
    auto *s = loaded();
    if (!s) return {};
    for (const TaskRef &t : s->mySortedList)
        if (t->uid().compare(except, Qt::CaseInsensitive) != 0) return t->uid();
    return {};
}

QList<TaskRef> TaskListModel::visibleTasks() const {
    QList<TaskRef> out;
    if (auto *s = loaded()) out.reserve(s->flatMap.size());
    forEachVisibleTask([&out](const TaskRef &t) { out << t; });
    return out;
}

void TaskListModel::forEachVisibleTask(const std::function<void(const TaskRef &)> &visit) const {
    auto *s = loaded();
    if (!s) return;
    const bool skipHidden = _canShow != 0 && !_search;
    // Uids in any case; the views point into the nodes, which the state holds meanwhile.
    UidKeySet seen;
    seen.reserve(size_t(s->flatMap.size()));
    std::function<void(const QList<TaskRef> &)> walk = [&](const QList<TaskRef> &list) {
        for (const TaskRef &t : list) {
            if (!seen.insert(QStringView(t->uid()))) continue;
            const TaskElement &e = t->element();
            if (skipHidden) {
                if (e.status == 1 || e.status == 7) continue;
                if ((e.status == 5 || e.status == 8) && sameLogin(_login, e.performerEmail) &&
                    !sameLogin(_login, e.customerEmail))
                    continue; // given to me, and ready for approval or rejected
            }
            visit(t);
            if (!t->subElements().isEmpty() && _expanded.contains(t->uid())) walk(t->subElements());
        }
    };
    walk(s->foreignSortedList);
    walk(s->mySortedList);
}

} // namespace vel
