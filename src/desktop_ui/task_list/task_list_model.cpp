#include "desktop_ui/task_list/task_list_model.h"

#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"

#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace vel {

namespace {

bool sameLogin(const QString &a, const QString &b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

// Rows that fade in one turn of the loop before the rest of a bulk change goes at once.
constexpr int kMaxFadesPerTurn = 8;

} // namespace

TaskListModel::TaskListModel(QString login, QObject *parent) : QAbstractListModel(parent), _login(std::move(login)) {}

TaskListModel::~TaskListModel() = default;

void TaskListModel::setState(TaskListStatePtr state) {
    if (state == _state) return;
    TaskListStatePtr previous = std::exchange(_state, std::move(state));
    _stateSub = _state ? _state->listen([this]() { rebuild(); }) : state::Subscription();
    rebuild();
    // The list that was shown (thousands of tasks when a list is loaded again) is freed on a pool
    // thread, unless someone else still holds it.
    releaseOffThread(std::move(previous));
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

double TaskListModel::visibility(const TaskNode *node) const { return _fade.value(node, 1.0); }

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
                rebuild();
            });
    if (anim) _expanding.insert(uid, anim);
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

void TaskListModel::addTree(std::vector<TaskListRow> &rows, const TaskRef &node, TaskNode *parent, int level) {
    TaskListRow r;
    r.node = node;
    r.parent = parent;
    r.level = level;
    rows.push_back(std::move(r));
    if (!_shown.contains(node.get())) {
        const bool shown = rows::rowVisible(node->element(), node->element().status, _canShow, _search, _login);
        _shown.insert(node.get(), shown);
        if (!shown) _fade.insert(node.get(), 0.0);
    }
    if (!node->subElements().isEmpty() && (_expanded.contains(node->uid()) || _collapsing.contains(node->uid())))
        for (const TaskRef &c : node->subElements()) addTree(rows, c, node.get(), level + 1);
}

namespace {

bool sameRow(const TaskListRow &a, const TaskListRow &b) {
    return a.kind == b.kind && a.node == b.node && a.parent == b.parent && a.level == b.level &&
            a.hideTitle == b.hideTitle && a.firstInSection == b.firstInSection && a.foreign == b.foreign &&
            a.element == b.element && a.title == b.title;
}

} // namespace

void TaskListModel::rebuild() {
    // The new rows are built aside: the current ones stay readable until they are replaced.
    std::vector<TaskListRow> rows;
    _expanded.clear();
    QHash<const TaskNode *, bool> previousShown = std::move(_shown);
    _shown.clear();
    std::unordered_map<const TaskNode *, NodeWatch> previousSubs = std::move(_nodeSubs);
    _nodeSubs.clear();
    if (auto *s = loaded()) {
        for (const QString &uid : s->unwrapedTasks) _expanded.insert(uid);
        // The same list expanded or collapsed a task: its area moves. A new list, or reduced
        // motion, shows the stored state at once.
        const bool sameList = s->argument.get() == _lastArgument && _lastArgument;
        if (!sameList || kit::reducedMotion()) {
            for (QVariantAnimation *a : std::as_const(_expanding)) a->stop();
            _expanding.clear();
            _expansion.clear();
            _collapsing.clear();
        } else {
            for (const QString &uid : std::as_const(_expanded))
                if (!_lastExpanded.contains(uid)) moveExpansion(uid, 1.0);
            for (const QString &uid : std::as_const(_lastExpanded))
                if (!_expanded.contains(uid)) moveExpansion(uid, 0.0);
        }
        _lastExpanded = _expanded;
        _lastArgument = s->argument.get();
        const QList<TaskRef> &foreign = s->foreignSortedList;
        const QList<TaskRef> &mine = s->mySortedList;
        // Keep the shown flags of nodes that stay, so a row that faded stays folded.
        s->flatMap.forEachUnordered([&](const QString &, const TaskRef &n) {
            auto it = previousShown.constFind(n.get());
            if (it != previousShown.cend()) _shown.insert(n.get(), *it);
        });
        rows.reserve(_rows.size());
        int element = 0;
        const QStringList titles = elementTitles(foreign, mine);
        if (!foreign.isEmpty()) {
            if (!_search) {
                TaskListRow h;
                h.kind = TaskListRow::Kind::header;
                h.title = titles.first();
                h.element = element++;
                rows.push_back(h);
            }
            for (int i = 0; i < foreign.size(); ++i) {
                const size_t at = rows.size();
                addTree(rows, foreign[i], nullptr, 1);
                rows[at].firstInSection = i == 0;
                rows[at].foreign = true;
                rows[at].element = element++;
            }
        }
        if (!mine.isEmpty()) {
            if (!_search) {
                TaskListRow h;
                h.kind = TaskListRow::Kind::header;
                h.title = titles.last();
                h.hideTitle = foreign.isEmpty();
                h.element = element++;
                rows.push_back(h);
            }
            for (int i = 0; i < mine.size(); ++i) {
                const size_t at = rows.size();
                addTree(rows, mine[i], nullptr, 1);
                rows[at].firstInSection = i == 0;
                rows[at].element = element++;
            }
        }
        _nodeSubs.reserve(size_t(s->flatMap.size()));
        s->flatMap.forEachUnordered([&](const QString &, const TaskRef &n) {
            TaskNode *raw = n.get();
            if (_nodeSubs.count(raw)) return;
            auto kept = previousSubs.find(raw);
            // A node that died may have left its address to this one: only a living one is kept.
            if (kept != previousSubs.end() && kept->second.node.lock() == n) {
                _nodeSubs.emplace(raw, std::move(kept->second));
                previousSubs.erase(kept);
                return;
            }
            _nodeSubs.emplace(raw, NodeWatch{n, n->listen([this, raw]() { onNodeChanged(raw); })});
        });
    }
    previousSubs.clear();
    for (auto it = _fading.begin(); it != _fading.end();) {
        if (!_shown.contains(it.key())) {
            it.value()->stop();
            it = _fading.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _fade.begin(); it != _fade.end();) {
        if (!_shown.contains(it.key())) it = _fade.erase(it);
        else ++it;
    }
    // The same rows as before (a state that changed tasks, not the tree): they stay, and the
    // tasks that changed have reported their own rows.
    const bool same = rows.size() == _rows.size() && std::equal(rows.begin(), rows.end(), _rows.begin(), sameRow);
    if (same) return;
    beginResetModel();
    std::vector<TaskListRow> previousRows = std::exchange(_rows, std::move(rows));
    _rowOfNode.clear();
    _rowOfUid.clear();
    _rowOfUidValid = false;
    _rowOfNode.reserve(qsizetype(_rows.size()));
    for (size_t i = 0; i < _rows.size(); ++i) {
        const TaskListRow &r = _rows[i];
        if (r.kind == TaskListRow::Kind::task) _rowOfNode.insert(r.node.get(), int(i));
    }
    endResetModel();
    releaseOffThread(std::move(previousRows));
    Q_EMIT rowsRebuilt();
}

void TaskListModel::onNodeChanged(TaskNode *node) {
    const int r = _rowOfNode.value(node, -1);
    const bool shown = rows::rowVisible(node->element(), node->element().status, _canShow, _search, _login);
    const bool before = _shown.value(node, true);
    if (shown != before) {
        _shown.insert(node, shown);
        if (auto *running = _fading.take(node)) running->stop();
        const double from = visibility(node);
        const double to = shown ? 1.0 : 0.0;
        if (_fadesThisTurn == 0) QTimer::singleShot(0, this, [this]() { _fadesThisTurn = 0; });
        if (++_fadesThisTurn > kMaxFadesPerTurn) {
            // A bulk change: this row takes its place at once.
            if (to >= 1.0) _fade.remove(node);
            else _fade.insert(node, 0.0);
            if (r >= 0) {
                Q_EMIT dataChanged(index(r), index(r));
                Q_EMIT taskRowChanged(r);
            }
            return;
        }
        auto *anim = kit::animate(
                this, from, to, 400, QEasingCurve::InOutCubic,
                [this, node](double v) {
                    _fade.insert(node, v);
                    const int row = _rowOfNode.value(node, -1);
                    if (row >= 0) Q_EMIT taskRowChanged(row);
                },
                [this, node]() { _fading.remove(node); });
        if (anim) _fading.insert(node, anim);
    }
    if (r >= 0) {
        Q_EMIT dataChanged(index(r), index(r));
        Q_EMIT taskRowChanged(r);
    }
}

QList<TaskRef> TaskListModel::rootTasks() const {
    auto *s = loaded();
    return s ? s->foreignSortedList + s->mySortedList : QList<TaskRef>();
}

QList<TaskRef> TaskListModel::siblingsOf(const TaskNode *node) const {
    const int r = _rowOfNode.value(node, -1);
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
    auto *s = loaded();
    if (!s) return out;
    const bool skipHidden = _canShow != 0 && !_search;
    QSet<QString> seen;
    seen.reserve(s->flatMap.size());
    out.reserve(s->flatMap.size());
    std::function<void(const QList<TaskRef> &)> walk = [&](const QList<TaskRef> &list) {
        for (const TaskRef &t : list) {
            const QString key = t->uid().toUpper();
            if (seen.contains(key)) continue;
            seen.insert(key);
            const TaskElement &e = t->element();
            if (skipHidden) {
                if (e.status == 1 || e.status == 7) continue;
                const bool givenToMe = sameLogin(_login, e.performerEmail) && !sameLogin(_login, e.customerEmail);
                if (givenToMe && (e.status == 5 || e.status == 8)) continue;
            }
            out << t;
            if (_expanded.contains(t->uid())) walk(t->subElements());
        }
    };
    walk(s->foreignSortedList);
    walk(s->mySortedList);
    return out;
}

} // namespace vel
