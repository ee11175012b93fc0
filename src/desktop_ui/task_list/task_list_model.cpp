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
    _stateSub = _state ? _state->listen([this]() { rebuild(); }) : state::Subscription();
    rebuild();
    _carryNothing = false;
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
    // Made on the first look-up after the rows changed: a rebuild (a sort, a reload) does not
    // pay for upper-casing every uid unless someone asks.
    if (!_rowOfUidValid) {
        _rowOfUid.clear();
        _rowOfUid.reserve(qsizetype(_rows.size()));
        for (size_t i = 0; i < _rows.size(); ++i)
            if (_rows[i].kind == TaskListRow::Kind::task) _rowOfUid.insert(_rows[i].node->uid().toUpper(), int(i));
        _rowOfUidValid = true;
    }
    return _rowOfUid.value(uid.toUpper(), -1);
}

const QHash<const TaskNode *, int> &TaskListModel::nodeRows() const {
    if (!_rowOfNodeValid) {
        _rowOfNode.clear();
        _rowOfNode.reserve(qsizetype(_rows.size()));
        for (size_t i = 0; i < _rows.size(); ++i)
            if (_rows[i].kind == TaskListRow::Kind::task) _rowOfNode.insert(_rows[i].node.get(), int(i));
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

QStringList TaskListModel::elementTitles(const QList<TaskRef> &foreign, const QList<TaskRef> &mine) {
    QStringList out;
    if (!foreign.isEmpty()) {
        bool available = false, assigned = false;
        for (const TaskRef &t : foreign) {
            const auto type = t->element().type;
            if (type == TaskAssignmentType::notMy || type == TaskAssignmentType::shared) available = true;
            if (type == TaskAssignmentType::toMe) assigned = true;
            if (available && assigned) break;
        }
        const QString a = kit::loc(QStringLiteral("tl_assigned_to_me"));
        const QString b = kit::loc(QStringLiteral("tl_available_to_me"));
        out << (available && assigned ? a + QLatin1Char('/') + b : available ? b : a);
    }
    if (!mine.isEmpty()) out << kit::loc(QStringLiteral("tl_my_tasks"));
    return out;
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

int TaskListModel::rowBefore(const TaskNode *node) const {
    return _patchBefore ? _patchBefore->value(node, -1) : rowOfNode(node);
}

namespace {

// Roots made again by a patch at most; past that the rows are made whole.
constexpr qsizetype kMaxPatchedRoots = 256;

// Where two root lists part: the length of their common start, and how many roots of each lie
// between it and their common end.
struct RootsDiff {
    qsizetype prefix = 0, before = 0, after = 0;
};

RootsDiff diffRoots(const QList<TaskRef> &was, const QList<TaskRef> &now) {
    if (was.size() == now.size() && was.constData() == now.constData()) return {was.size(), 0, 0};
    const qsizetype common = std::min(was.size(), now.size());
    qsizetype p = 0;
    while (p < common && was[p] == now[p]) ++p;
    qsizetype q = 0;
    while (q < common - p && was[was.size() - 1 - q] == now[now.size() - 1 - q]) ++q;
    return {p, was.size() - p - q, now.size() - p - q};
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
    if (foreign.isEmpty() != _rowsForeign.isEmpty() || mine.isEmpty() != _rowsMine.isEmpty()) return false;
    const RootsDiff df = diffRoots(_rowsForeign, foreign);
    const RootsDiff dm = diffRoots(_rowsMine, mine);
    if (df.before + df.after + dm.before + dm.after > kMaxPatchedRoots) return false;
    const bool foreignHeader = !foreign.isEmpty() && !_search;
    const bool mineHeader = !mine.isEmpty() && !_search;
    const qsizetype oldForeign = _rowsForeign.size(), oldMine = _rowsMine.size();

    // The root rows and the headers of the rows as they are.
    std::vector<size_t> rootRows;
    rootRows.reserve(size_t(oldForeign + oldMine));
    std::optional<size_t> foreignHeaderRow, mineHeaderRow;
    for (size_t i = 0; i < _rows.size(); ++i) {
        const TaskListRow &r = _rows[i];
        if (r.kind == TaskListRow::Kind::header) {
            if (r.element == 0 && foreignHeader && !foreignHeaderRow) foreignHeaderRow = i;
            else if (mineHeaderRow) return false;
            else mineHeaderRow = i;
        } else if (r.level == 1) {
            rootRows.push_back(i);
        }
    }
    if (rootRows.size() != size_t(oldForeign + oldMine)) return false;
    if (foreignHeader != foreignHeaderRow.has_value() || mineHeader != mineHeaderRow.has_value()) return false;
    if (foreignHeaderRow && (*foreignHeaderRow != 0 || _rows[0].title != titles.first())) return false;
    if (mineHeaderRow &&
        (_rows[*mineHeaderRow].title != titles.last() || _rows[*mineHeaderRow].hideTitle != foreign.isEmpty()))
        return false;
    const size_t foreignEnd =
            mineHeaderRow ? *mineHeaderRow : (oldMine > 0 ? rootRows[size_t(oldForeign)] : _rows.size());
    auto foreignRoot = [&](qsizetype k) { return k < oldForeign ? rootRows[size_t(k)] : foreignEnd; };
    auto mineRoot = [&](qsizetype k) { return k < oldMine ? rootRows[size_t(oldForeign + k)] : _rows.size(); };
    for (qsizetype k = 0; k < oldForeign; ++k)
        if (_rows[rootRows[size_t(k)]].node != _rowsForeign[k]) return false;
    for (qsizetype k = 0; k < oldMine; ++k)
        if (_rows[rootRows[size_t(oldForeign + k)]].node != _rowsMine[k]) return false;
    // The rows that go: those of the roots between the common starts and ends.
    const size_t fromF = foreignRoot(df.prefix), toF = foreignRoot(df.prefix + df.before);
    const size_t fromM = mineRoot(dm.prefix), toM = mineRoot(dm.prefix + dm.before);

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
    keep(0, fromF);
    keep(toF, fromM);
    keep(toM, _rows.size());
    std::atomic<bool> asShown = true;
    async::inSlices(kept.size(), async::slicesFor(_rows.size(), 4096, 16), [&](size_t, size_t first, size_t last) {
        for (size_t k = first; k < last && asShown; ++k)
            if (!treesAsShown(_rows, kept[k].first, kept[k].second, openedOrClosed)) asShown = false;
    });
    if (!asShown) return false;
    if (df.before + df.after + dm.before + dm.after == 0) {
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
    for (size_t i = fromF; i < toF; ++i) gone.insert(_rows[i].node.get());
    for (size_t i = fromM; i < toM; ++i) gone.insert(_rows[i].node.get());
    QSet<const TaskNode *> fresh;
    std::vector<const TaskNode *> walk;
    auto gather = [&](const QList<TaskRef> &roots, qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i) {
            walk.assign(1, roots[i].get());
            while (!walk.empty()) {
                const TaskNode *n = walk.back();
                walk.pop_back();
                if (fresh.contains(n)) continue;
                fresh.insert(n);
                for (const TaskRef &c : n->subElements()) walk.push_back(c.get());
            }
        }
    };
    gather(foreign, df.prefix, df.after);
    gather(mine, dm.prefix, dm.after);
    QHash<const TaskNode *, int> before;
    if (!fresh.isEmpty() || !gone.isEmpty()) {
        const size_t slices = async::slicesFor(_rows.size(), 8192, 16);
        std::vector<std::vector<std::pair<const TaskNode *, int>>> found(slices);
        async::inSlices(_rows.size(), slices, [&](size_t slice, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                if (const TaskNode *n = _rows[i].node.get(); n && (fresh.contains(n) || gone.contains(n)))
                    found[slice].emplace_back(n, int(i));
        });
        for (const auto &part : found)
            for (const auto &[n, row] : part) {
                const size_t at = size_t(row);
                if ((at < fromF || at >= toF) && (at < fromM || at >= toM)) return false;
                before.insert(n, row);
            }
    }

    // The rows of the new trees.
    std::vector<TaskListRow> rowsF, rowsM;
    std::vector<int> previousF, previousM;
    _patchBefore = &before;
    auto make = [&](std::vector<TaskListRow> &rows, std::vector<int> &previous, const QList<TaskRef> &roots,
                    qsizetype from, qsizetype count, bool isForeign, int firstElement) {
        for (qsizetype i = from; i < from + count; ++i) {
            const size_t at = rows.size();
            addTree(rows, previous, roots[i], nullptr, 1);
            TaskListRow &root = rows[at];
            root.firstInSection = i == 0;
            root.foreign = isForeign;
            root.element = firstElement + int(i);
        }
    };
    make(rowsF, previousF, foreign, df.prefix, df.after, true, int(foreignHeader));
    make(rowsM, previousM, mine, dm.prefix, dm.after, false,
         int(foreignHeader) + int(foreign.size()) + int(mineHeader));
    _patchBefore = nullptr;
    // The rows that stay are as the open sets are now.
    _rowsOpenSets = _openSets;
    _openedOrClosed.clear();

    // The new block: the rows that stay moved into it (their root and header places shifted past
    // the change), the new trees' rows in the gaps.
    const int shiftF = int(df.after - df.before), shiftM = int(dm.after - dm.before);
    const long rowShiftF = long(rowsF.size()) - long(toF - fromF);
    const long rowShiftM = long(rowsM.size()) - long(toM - fromM);
    const size_t total = size_t(long(_rows.size()) + rowShiftF + rowShiftM);
    // Runs of rows that stay: from, to (old rows), where they go, the shift of their root places.
    struct Run {
        size_t from, to, at;
        int shift;
    };
    const Run runs[] = {{0, fromF, 0, 0},
                        {toF, fromM, size_t(long(toF) + rowShiftF), shiftF},
                        {toM, _rows.size(), size_t(long(toM) + rowShiftF + rowShiftM), shiftF + shiftM}};
    std::vector<int> previous(total, -1);
    TaskListRows rows = TaskListRows::unmade(total);
    beginResetModel();
    {
        // Each run's rows in pieces side by side, the new trees' rows on this thread meanwhile.
        struct Piece {
            size_t from, to, at;
            int shift;
        };
        std::vector<Piece> pieces;
        for (const Run &run : runs)
            for (size_t from = run.from; from < run.to; from += 8192)
                pieces.push_back({from, std::min(run.to, from + 8192), run.at + (from - run.from), run.shift});
        async::inSlices(pieces.size() + 1, async::slicesFor(total, 8192, 16) + 1,
                        [&](size_t, size_t first, size_t last) {
                            for (size_t k = first; k < last; ++k) {
                                if (k == pieces.size()) {
                                    const size_t atF = fromF, atM = size_t(long(fromM) + rowShiftF);
                                    for (size_t i = 0; i < rowsF.size(); ++i) {
                                        rows.make(atF + i, std::move(rowsF[i]));
                                        previous[atF + i] = previousF[i];
                                    }
                                    for (size_t i = 0; i < rowsM.size(); ++i) {
                                        rows.make(atM + i, std::move(rowsM[i]));
                                        previous[atM + i] = previousM[i];
                                    }
                                    continue;
                                }
                                const Piece &p = pieces[k];
                                for (size_t i = p.from; i < p.to; ++i) {
                                    TaskListRow &r = _rows[i];
                                    if (p.shift != 0 && (r.kind == TaskListRow::Kind::header || r.level == 1))
                                        r.element += p.shift;
                                    rows.make(p.at + (i - p.from), std::move(r));
                                    previous[p.at + (i - p.from)] = int(i);
                                }
                            }
                        });
        rows.madeAll();
    }
    // The first root of a section after the change may have become the first, or stopped being it.
    auto markFirst = [&](size_t row, bool first) {
        if (row < rows.size() && rows[row].kind == TaskListRow::Kind::task && rows[row].level == 1)
            rows[row].firstInSection = first;
    };
    if (df.prefix + df.before < oldForeign) markFirst(size_t(long(toF) + rowShiftF), df.prefix + df.after == 0);
    if (dm.prefix + dm.before < oldMine)
        markFirst(size_t(long(toM) + rowShiftF + rowShiftM), dm.prefix + dm.after == 0);

    // The look-ups follow: the rows that went out, the rows that stay shifted, the new rows in.
    auto shiftOf = [&](int row) -> std::optional<int> {
        const size_t at = size_t(row);
        if (at < fromF) return row;
        if (at < toF) return std::nullopt;
        if (at < fromM) return int(long(row) + rowShiftF);
        if (at < toM) return std::nullopt;
        return int(long(row) + rowShiftF + rowShiftM);
    };
    TaskListRows previousRows = std::exchange(_rows, std::move(rows));
    if (_rowOfNodeValid) {
        for (const TaskNode *n : std::as_const(gone)) _rowOfNode.remove(n);
        if (rowShiftF != 0 || rowShiftM != 0)
            for (auto it = _rowOfNode.begin(); it != _rowOfNode.end(); ++it)
                if (size_t(*it) >= toF) *it = *shiftOf(*it);
        for (size_t i = fromF; i < fromF + rowsF.size(); ++i) _rowOfNode.insert(_rows[i].node.get(), int(i));
        const size_t atM = size_t(long(fromM) + rowShiftF);
        for (size_t i = atM; i < atM + rowsM.size(); ++i) _rowOfNode.insert(_rows[i].node.get(), int(i));
    }
    if (_rowOfUidValid) {
        // A row that went takes its uid with it, unless another row has it too (then, or when the
        // task's uid changed meanwhile, the look-up is made again when next asked for).
        auto drop = [&](size_t from, size_t to) {
            for (size_t i = from; i < to && _rowOfUidValid; ++i) {
                auto it = _rowOfUid.find(previousRows[i].node->uid().toUpper());
                if (it == _rowOfUid.end() || *it != int(i)) _rowOfUidValid = false;
                else _rowOfUid.erase(it);
            }
        };
        drop(fromF, toF);
        drop(fromM, toM);
        if (_rowOfUidValid && (rowShiftF != 0 || rowShiftM != 0))
            for (auto it = _rowOfUid.begin(); it != _rowOfUid.end() && _rowOfUidValid; ++it) {
                const std::optional<int> to = shiftOf(*it);
                if (to) *it = *to;
                else _rowOfUidValid = false; // a uid shown twice
            }
        auto add = [&](size_t from, size_t count) {
            for (size_t i = from; i < from + count && _rowOfUidValid; ++i) {
                QString key = _rows[i].node->uid().toUpper();
                if (_rowOfUid.contains(key)) _rowOfUidValid = false;
                else _rowOfUid.insert(std::move(key), int(i));
            }
        };
        add(fromF, rowsF.size());
        add(size_t(long(fromM) + rowShiftF), rowsM.size());
        if (!_rowOfUidValid) _rowOfUid.clear();
    }
    // Fades of rows that went stop.
    for (size_t i = fromF; i < fromF + rowsF.size(); ++i) gone.remove(_rows[i].node.get());
    for (size_t i = size_t(long(fromM) + rowShiftF), end = i + rowsM.size(); i < end; ++i)
        gone.remove(_rows[i].node.get());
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
        QSet<QString> made = kept ? *kept : QSet<QString>(s->unwrapedTasks.cbegin(), s->unwrapedTasks.cend());
        expandedMade = !_expandedFrom || made != _expanded;
        if (expandedMade) ++_openSets;
        // Equal sets are taken too, so that the next state's set (often this one) compares at once.
        // (A set let go is freed on a pool thread: a long list's set takes milliseconds to free.)
        async::releaseOnWorker(std::exchange(_expanded, std::move(made)));
        _expandedFrom = s->unwrapedTasks;
    }
    if (s) {
        // The same list expanded or collapsed a task: its area moves. A new list, or reduced
        // motion, shows the stored state at once.
        const bool sameList = s->argument.get() == _lastArgument && _lastArgument;
        if (!sameList || kit::reducedMotion()) {
            for (QVariantAnimation *a : std::as_const(_expanding)) a->stop();
            _expanding.clear();
            _expansion.clear();
            for (const QString &uid : std::as_const(_collapsing)) openSetsChanged(uid);
            _collapsing.clear();
            // The tasks opened or closed at once, for a patch of the rows to know.
            if (expandedMade && !sameList) {
                _openedOrClosedUnknown = true;
            } else if (expandedMade) {
                for (const QString &uid : std::as_const(_expanded))
                    if (!_lastExpanded.contains(uid)) _openedOrClosed.insert(uid);
                for (const QString &uid : std::as_const(_lastExpanded))
                    if (!_expanded.contains(uid)) _openedOrClosed.insert(uid);
            }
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
        const QStringList titles = elementTitles(foreign, mine);
        // A change of a few roots (a sync packet, an edit of one task) patches the rows shown.
        if (patchRows(*s, titles)) return;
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
                }
            }
        });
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
    async::releaseOnWorker(std::exchange(_rowsForeign, s ? s->foreignSortedList : QList<TaskRef>()));
    async::releaseOnWorker(std::exchange(_rowsMine, s ? s->mySortedList : QList<TaskRef>()));
    _rowsArgument = s ? s->argument.get() : nullptr;
    _rowsCanShow = _canShow;
    _rowsSearch = _search;
    if (same) return;
    beginResetModel();
    TaskListRows previousRows = std::exchange(_rows, std::move(rows));
    _rowsOpenSets = _openSets;
    _openedOrClosed.clear();
    _openedOrClosedUnknown = false;
    _previousRows = std::move(previous);
    _rowOfNode.clear();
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
