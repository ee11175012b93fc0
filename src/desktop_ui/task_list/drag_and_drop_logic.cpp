/*
 * Turns pointer movement over task rows into a drop hint, and the hint into one drop request.
 * During a drag updateTargetDisplay() writes the target row, the cursor flags and the nesting flag
 * into the shared DragAndDropState. On release onAcceptDrag() has newOrder() read those flags
 * back, work out parent and order from the neighbouring rows, and passes the result to the
 * callback. The flags are the only link between the two phases, so the state may be reset only
 * after newOrder() has run. Order values are doubles, which lets a task be slotted between two
 * others without renumbering them.
 */
#include "desktop_ui/task_list/drag_and_drop_logic.h"

#include "core/utils/logger/logger.h"

#include <algorithm>
#include <cmath>

namespace vel::dnd {

namespace {

// Searches this level only; a target that sits inside a sub-list gives -1, which newOrder()
// answers with no request.
int indexOf(const QList<TaskRef> &list, const QString &uid) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->uid().compare(uid, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Depth-first search through all sub-levels, expanded or not. A null TaskRef means not found, and
// callers test it as a bool.
TaskRef findIn(const QList<TaskRef> &list, const QString &uid) {
    for (const TaskRef &t : list) {
        if (t->uid().compare(uid, Qt::CaseInsensitive) == 0) return t;
        if (TaskRef c = findIn(t->subElements(), uid)) return c;
    }
    return {};
}

// Used when the row above doesn't have a smaller order, so no midpoint fits between the two. It
// scans upwards for the first smaller order and goes halfway to it: with orders 1, 2, 2, 3 and k =
// 2 the answer is 1.5, ahead of both twos. With nothing smaller it is x - 1.
double orderBeforeGroup(const QList<TaskRef> &list, int k) {
    const double x = list[k]->orderNew();
    for (int j = k - 1; j >= 0; --j)
        if (list[j]->orderNew() < x) return (list[j]->orderNew() + x) / 2;
    return x - 1;
}

// The mirror of orderBeforeGroup(): with orders 1, 2, 2, 3 and k = 1 the scan passes the second 2
// and answers 2.5, behind both twos.
double orderAfterGroup(const QList<TaskRef> &list, int k) {
    const double x = list[k]->orderNew();
    for (int j = k + 1; j < list.size(); ++j)
        if (list[j]->orderNew() > x) return (list[j]->orderNew() + x) / 2;
    return x + 1;
}

void walk(const QList<TaskRef> &tasks, const QSet<QString> &expanded, const QString &dragged, QStringList &out) {
    for (const TaskRef &t : tasks) {
        // Skipping before the recursion drops the whole subtree as well, so no row of the dragged
        // task can become a neighbour in the hint.
        if (t->uid().compare(dragged, Qt::CaseInsensitive) == 0) continue;
        out << t->uid();
        // The set lookup is exact, so expanded must hold the uids spelled as the tasks spell them.
        if (!t->subElements().isEmpty() && expanded.contains(t->uid())) walk(t->subElements(), expanded, dragged, out);
    }
}

} // namespace

void resetDragState(DragAndDropState &s) {
    s.setShowTopCursor(false);
    s.setShowBottomCursor(false);
    s.setDraggableItemSize(QSizeF(0, 0));
    // Without a previous position the next updateTargetDisplay() call starts measuring afresh.
    s.setPreviousPosition(std::nullopt);
    s.setNested(false);
    s.setTargetUid(QString());
}

bool isMovementSignificant(double dx, double dy) { return std::abs(dx) > 20 || std::abs(dy) > 50; }
bool isVerticalMovement(double dx, double dy) { return std::abs(dy) >= 2.5 * std::abs(dx); }

QStringList buildDndPositions(const QList<TaskRef> &tasks, const QSet<QString> &expanded, const QString &dragged) {
    QStringList out;
    walk(tasks, expanded, dragged, out);
    return out;
}

// Distances run from the position of the last significant move, not from the last event, so slow
// movement adds up: from y = 100, a move to 130 changes nothing, but 151 is 51 px away and moves
// the hint. The first call of a drag only records its position, as both distances are then 0.
void updateTargetDisplay(DragAndDropState &s, const HintContext &c, QPointF p, const QString &dragged,
                         const QString &hovered) {
    QPointF q = p;
    if (auto prev = s.previousPosition()) q = *prev;
    else s.setPreviousPosition(p);
    const double dx = p.x() - q.x();
    const double dy = p.y() - q.y();
    if (!isMovementSignificant(dx, dy)) return;
    // Set before the direction is known, so a sideways move also takes the hovered row as its
    // target, while the cursor flags stay from the last vertical move.
    s.setTargetUid(hovered);
    if (isVerticalMovement(dx, dy)) {
        const QStringList positions = buildDndPositions(c.tasks, c.expanded, dragged);
        const int i = int(positions.indexOf(s.targetUid()));
        // The hovered row is not among the positions, for example because it is the dragged task
        // or one of its sub-tasks: no cursor is shown.
        if (i == -1) {
            s.setShowTopCursor(false);
            s.setShowBottomCursor(false);
            s.setNested(false);
        } else if (dy > 0) {
            s.setShowTopCursor(false);
            s.setShowBottomCursor(true);
            s.setNested(false);
        } else if (dy < 0) {
            // Moving up shows the cursor below the preceding visible row: with rows A, B, C and C
            // hovered, the target is B with a bottom cursor. Only the first row and the first own
            // root task have no usable row before them and get a top cursor instead.
            const bool sectionStart = i == 0 || (!c.firstOwnUid.isEmpty() && positions[i] == c.firstOwnUid);
            if (sectionStart) {
                s.setTargetUid(positions[i]);
                s.setShowTopCursor(true);
                s.setShowBottomCursor(false);
            } else {
                s.setTargetUid(positions[i - 1]);
                s.setShowTopCursor(false);
                s.setShowBottomCursor(true);
            }
            s.setNested(false);
        }
    } else {
        if (s.showTopCursor() && !s.showBottomCursor()) {
            // a top cursor never becomes a nesting
        } else if (dx > 0 && !s.showTopCursor() && s.showBottomCursor()) {
            s.setNested(true);
            TaskRef t = c.flatMap ? c.flatMap->value(s.targetUid()) : TaskRef();
            if (!t) t = findIn(c.tasks, s.targetUid());
            // The children of an expanded task are on screen, so the hint goes below the last of
            // them as a plain sibling drop and not as a nesting.
            if (t && !t->subElements().isEmpty() && c.expanded.contains(t->uid())) {
                s.setTargetUid(t->subElements().last()->uid());
                s.setShowTopCursor(false);
                s.setShowBottomCursor(true);
                s.setNested(false);
            }
        } else if (dx < 0) {
            s.setNested(false);
        }
    }
    s.setPreviousPosition(p);
}

// The state is held by reference and the flat map by bare pointer, so both must outlive this
// object.
DragAndDropLogic::DragAndDropLogic(QList<TaskRef> tasks, Accept accept, DragAndDropState &state, QString login,
                                   const TaskMap *flatMap)
    : _tasks(std::move(tasks)), _accept(std::move(accept)), _state(state), _login(std::move(login)), _flat(flatMap) {}

// With an empty login no task counts as own.
bool DragAndDropLogic::own(const TaskRef &t) const {
    return !_login.isEmpty() && t->element().customerEmail.compare(_login, Qt::CaseInsensitive) == 0;
}

// Climbs the parent links from the candidate and, if that doesn't reach the dragged task, searches
// the dragged task's sub-tasks downwards. An empty candidate is the top level and is always
// allowed. Without a flat map only the direct match is checked.
bool DragAndDropLogic::isSelfOrDescendant(const QString &candidate, const QString &selected) const {
    if (candidate.isEmpty()) return false;
    if (candidate.compare(selected, Qt::CaseInsensitive) == 0) return true;
    if (_flat) {
        QString uid = candidate;
        // The limit of 64 steps ends the climb even if the parent links form a loop.
        for (int guard = 0; guard < 64 && !uid.isEmpty(); ++guard) {
            TaskRef t = _flat->value(uid);
            if (!t) break;
            if (t->uid().compare(selected, Qt::CaseInsensitive) == 0) return true;
            uid = t->parentUid();
        }
        if (TaskRef dragged = _flat->value(selected)) return bool(findIn(dragged->subElements(), candidate));
    }
    return false;
}

void DragAndDropLogic::onAcceptDrag(int index, const QString &selected, const QString &target,
                                    std::optional<QList<TaskRef>> fullList) {
    logger().debug(QStringLiteral("      1. SelectedItemUID -> ") + selected +
                   QStringLiteral("\n      2. TargetItemUID -> ") + target + QStringLiteral("\n      3. Index -> ") +
                   QString::number(index) + QStringLiteral("\n    "));
    _last.reset();
    try {
        auto request = newOrder(selected, fullList ? *fullList : _tasks, target);
        if (request && isSelfOrDescendant(request->targetItemUID, selected)) {
            logger().debug(QStringLiteral("A task cannot be dropped under itself or its sub-tasks"));
            request.reset();
        }
        // Comes after newOrder(), which reads the cursor flags, and before the callback, which
        // thus finds the drag already cleared.
        resetDragState(_state);
        if (request) {
            _last = request;
            if (_accept) _accept(*request);
        }
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Error in DragAndDropLogic.onAcceptDrag() ") + QString::fromUtf8(e.what()));
        resetDragState(_state);
    }
}

std::optional<DropRequest> DragAndDropLogic::newOrder(const QString &selected, const QList<TaskRef> &list,
                                                      const QString &target) {
    const int k = indexOf(list, target);
    const bool top = _state.showTopCursor();
    const bool bottom = _state.showBottomCursor();
    const bool nested = _state.nested();
    if (k < 0) {
        logger().debug(QStringLiteral("Элемент вернулся на исходную позицию"));
        return std::nullopt;
    }
    const auto children = [](const TaskRef &t) -> const QList<TaskRef> & { return t->subElements(); };
    if (k == 0 && top) {
        logger().debug(QStringLiteral("Элемент расположили в самый вверх списка"));
        const TaskRef &f = list[0];
        if (own(f)) {
            // The first row shown need not hold the smallest order, so the whole level is
            // searched: orders 3, 1, 2 give 0.
            double smallest = f->orderNew();
            for (const TaskRef &t : list) smallest = std::min(smallest, t->orderNew());
            return DropRequest{selected, f->parentUid(), smallest - 1, f->uid(), true};
        }
        return DropRequest{selected, QString(), f->orderNew() + 1, f->uid(), true};
    }
    if (k == list.size() - 1 && bottom) {
        logger().debug(QStringLiteral("Элемент расположили в самый конец списка"));
        const TaskRef &l = list[k];
        if (!nested)
            return DropRequest{selected, own(l) ? l->parentUid() : QString(), l->orderNew() + 1, l->uid(), false};
        // Under the last row a nested task goes ahead of the children: first child at 4 gives 3,
        // no children give 0. Nesting under a middle row goes behind the last child instead.
        const double order = children(l).isEmpty() ? 0 : children(l).first()->orderNew() - 1;
        return DropRequest{selected, l->uid(), order, std::nullopt, std::nullopt};
    }
    logger().debug(QStringLiteral("Элемент расположили в середину списка"));
    const TaskRef &x = list[k];
    if (top && k >= 1) {
        const TaskRef &w = list[k - 1];
        if (!nested) {
            // An order is derived only from own tasks. Between two own rows it is the midpoint (2
            // and 3 give 2.5), beside a single own row it is that row's order plus or minus 1, and
            // between two foreign rows the drop is ignored.
            if (!own(w) && !own(x)) return std::nullopt;
            double order;
            if (own(w) && own(x))
                order = x->orderNew() > w->orderNew() ? (x->orderNew() + w->orderNew()) / 2 : orderBeforeGroup(list, k);
            else if (own(w)) order = w->orderNew() + 1;
            else order = x->orderNew() - 1;
            return DropRequest{selected, w->parentUid(), order, x->uid(), true};
        }
        // The row above is the dragged task itself, which can't be its own parent, so the row
        // before that one takes it.
        if (w->uid().compare(selected, Qt::CaseInsensitive) == 0) {
            if (k < 2) return std::nullopt;
            return DropRequest{selected, list[k - 2]->uid(), 0, std::nullopt, std::nullopt};
        }
        const double order = children(w).isEmpty() ? 0 : children(w).first()->orderNew() - 1;
        return DropRequest{selected, w->uid(), order, std::nullopt, std::nullopt};
    }
    if (bottom && nested) {
        const double order = children(x).isEmpty() ? 0 : children(x).last()->orderNew() + 1;
        return DropRequest{selected, x->uid(), order, std::nullopt, std::nullopt};
    }
    if (bottom && k + 1 < list.size()) {
        const TaskRef &n = list[k + 1];
        if (!own(x) && !own(n)) return std::nullopt;
        double order;
        if (own(x) && own(n))
            order = x->orderNew() < n->orderNew() ? (x->orderNew() + n->orderNew()) / 2 : orderAfterGroup(list, k);
        else if (own(x)) order = x->orderNew() + 1;
        else order = n->orderNew() - 1;
        return DropRequest{selected, x->parentUid(), order, x->uid(), false};
    }
    return std::nullopt;
}

void DragAndDropLogic::onAcceptDragToEndList(const TaskMap &flatTasks, int index, const QString &selected) {
    TaskRef t = flatTasks.value(_state.targetUid());
    if (!t || !flatTasks.contains(selected)) return;
    QList<TaskRef> group;
    // If the target's parent is in the map, the group is the tasks with that parent; otherwise it
    // is every task whose parent is not in the map, which together form the top level.
    const bool nestedGroup = flatTasks.contains(t->parentUid());
    flatTasks.forEachUnordered([&](const QString &, const TaskRef &n) {
        if (nestedGroup ? n->parentUid() == t->parentUid() : !flatTasks.contains(n->parentUid())) group << n;
    });
    // The map is visited in no particular order, while newOrder() takes its neighbours by index,
    // so the group must be sorted first.
    sortByOrder(group);
    onAcceptDrag(index, selected, t->uid(), group);
}

double autoScrollSpeed(double y, double top, double height) {
    // For top 0 and height 500 the zone is 100: y = 50 is halfway in and gives -12, y = 500 gives
    // 20. Clamping keeps the speed at 20 when the pointer leaves the box, and the zero check
    // prevents a division by zero.
    const double zone = 0.2 * height;
    if (zone <= 0) return 0;
    if (y < top + zone) return -(std::clamp((top + zone - y) / zone, 0.0, 1.0) * 16 + 4);
    if (y > top + height - zone) return std::clamp((y - (top + height - zone)) / zone, 0.0, 1.0) * 16 + 4;
    return 0;
}

} // namespace vel::dnd
