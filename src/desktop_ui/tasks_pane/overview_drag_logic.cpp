/*
 * Turns project elements into tile data, pointer positions into a drop hint, and the hint left at
 * release into at most one drop request. During a drag, updateTargetDisplay or
 * updateTargetAfterScroll writes the hint into the DragAndDropState; at the end onAcceptDrag reads
 * the same state through calcAndEmit, calls the accept callback and resets the state. The hint
 * must therefore still be in place when onAcceptDrag is called. Insert positions are counted among
 * the siblings without the dragged tile.
 */
#include "desktop_ui/tasks_pane/overview_drag_logic.h"

#include "core/utils/logger/logger.h"
#include "desktop_ui/task_list/drag_and_drop_logic.h"

#include <algorithm>
#include <cmath>

namespace vel::overview {

namespace {

QString num(qsizetype v) { return QString::number(v); }

// Markers and colleagues have no order of their own.
double orderOf(const OverviewItem &i) {
    // Types without an order get 0, so they tie in the stable sort of siblings and keep the order
    // in which they were given.
    switch (i.contentType) {
    case OverviewContentType::project:
    case OverviewContentType::tag:
    case OverviewContentType::board: return i.order;
    default: return i.favoriteEntry ? i.order : 0;
    }
}

} // namespace

// Recurses through the children, so the result has the shape of the project tree. A missing parent
// uid becomes the empty string, which siblings and calcAndEmit take as the top level.
QList<OverviewItem> projectItems(const QList<ProjectElement> &projects) {
    QList<OverviewItem> out;
    out.reserve(projects.size());
    for (const ProjectElement &p : projects) {
        OverviewItem i;
        i.uid = p.uid;
        i.name = p.name;
        i.contentType = OverviewContentType::project;
        i.favorite = p.favorite;
        i.parentUid = p.parentUid.value_or(QString());
        i.order = p.order;
        i.countElement = p.countElement;
        i.collapsed = p.collapsed;
        i.shared = p.sharedProject;
        i.color = p.color;
        i.subElements = projectItems(p.children);
        out << i;
    }
    return out;
}

// The parent uid and the sub-elements stay empty even when the project has them, because a
// favourite stands at the top level of its own list.
QList<OverviewItem> favoriteItems(const QList<ProjectElement> &favorites) {
    QList<OverviewItem> out;
    for (const ProjectElement &p : favorites) {
        OverviewItem i;
        i.uid = p.uid;
        i.name = p.name;
        i.contentType = OverviewContentType::project;
        i.favorite = true;
        i.favoriteEntry = true;
        i.order = p.favoriteOrder;
        i.countElement = p.countElement;
        i.shared = p.sharedProject;
        i.color = p.color;
        out << i;
    }
    return out;
}

// The pointer points into the list passed in, so it holds only while that list lives and is not
// changed.
const OverviewItem *findInTree(const QList<OverviewItem> &items, const QString &uid) {
    for (const OverviewItem &i : items) {
        if (i.uid == uid) return &i;
        if (const OverviewItem *found = findInTree(i.subElements, uid)) return found;
    }
    return nullptr;
}

bool contains(const OverviewItem &item, const QString &uid) {
    if (item.uid == uid) return true;
    return std::any_of(item.subElements.begin(), item.subElements.end(),
                       [&](const OverviewItem &c) { return contains(c, uid); });
}

// ---- drop hint ----

void updateTargetDisplay(DragAndDropState &state, bool allowNesting, const QString &hovered,
                         const QList<OverviewItem> &items, QPointF position, std::optional<QPointF> previous,
                         const QString &dragged, bool aboveCentre) {
    // Without an earlier position the movement below comes out as zero, so a first call over an
    // unchanged hint only records where the pointer is.
    QPointF from = position;
    if (previous) from = *previous;
    else state.setPreviousPosition(position);
    // The insert place under the pointer, among the tiles without the dragged one.
    QStringList positions;
    for (const OverviewItem &i : items)
        if (i.uid != dragged) positions << i.uid;
    // The index is -1 when the hovered tile is the dragged one or not in this list; the target
    // then shows no cursor at all.
    const qsizetype i = positions.indexOf(hovered);
    QString target = hovered;
    bool top = false;
    bool bottom = false;
    if (i == -1) {
    } else if (aboveCentre) {
        top = true;
    } else if (i == positions.size() - 1) {
        bottom = true;
    } else {
        // The gap between two tiles shows as the top cursor of the lower one.
        target = positions[i + 1];
        // With tiles A, B, C and B dragged, the places are A, C: the lower half of A gives the top
        // cursor of C, and the lower half of C, the last one, gives its own bottom cursor.
        top = true;
    }
    if (target != state.targetUid() || top != state.showTopCursor() || bottom != state.showBottomCursor()) {
        state.setTargetUid(target);
        state.setShowTopCursor(top);
        state.setShowBottomCursor(bottom);
        state.setNested(false);
        state.setPreviousPosition(position);
        return;
    }
    // The same place: only a clear sideways movement changes the nesting.
    const double dx = position.x() - from.x();
    const double dy = position.y() - from.y();
    // Returns without moving the remembered position, so that several small sideways moves add up
    // until they count.
    if (!dnd::isMovementSignificant(dx, dy)) return;
    // A move of 30 right and 10 down nests, 30 left and 10 down un-nests. A mostly vertical move
    // leaves the nesting alone but still becomes the new starting point below.
    if (allowNesting && std::abs(dx) > std::abs(dy)) state.setNested(dx > 0);
    state.setPreviousPosition(position);
}

// The cursor goes on the tile itself, also for its lower half. A bottom cursor on a tile that is
// not the last can thus reach calcAndEmit, which has a case of its own for it.
void updateTargetAfterScroll(bool above, DragAndDropState &state, const QString &uid) {
    state.setTargetUid(uid);
    state.setNested(false);
    state.setShowTopCursor(above);
    state.setShowBottomCursor(!above);
}

// ---- drop ----

OverviewDragAndDropLogic::OverviewDragAndDropLogic(QList<OverviewItem> items, Accept accept, DragAndDropState &state,
                                                   bool allowNesting)
    : _items(std::move(items)), _accept(std::move(accept)), _state(state), _allowNesting(allowNesting) {}

// The index is only logged; the uids decide. A std::exception from the calculation or from the
// accept callback is logged and goes no further, so the state is still reset.
void OverviewDragAndDropLogic::onAcceptDrag(int index, const QString &selected, const QString &target) {
    try {
        logger().debug(QStringLiteral("OverviewDragAndDropLogic: onAcceptDrag called with selectedItemUID=") +
                       selected + QStringLiteral(", targetItemUID=") + target + QStringLiteral(", index=") +
                       num(index));
        calcAndEmit(target, selected);
        logger().debug(QStringLiteral("OverviewDragAndDropLogic: onAcceptDrag completed successfully"));
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("OverviewDragAndDropLogic error: ") + QString::fromUtf8(e.what()));
    }
    dnd::resetDragState(_state);
}

// Finds the children of a parent in one of three ways: the top level for an empty uid, the whole
// list when it is itself the children of that parent (a nested list), or else the sub-elements
// found in the tree. An unknown parent gives an empty list.
QList<OverviewItem> OverviewDragAndDropLogic::siblings(const QString &parent, const QString &exclude) const {
    QList<OverviewItem> out;
    if (parent.isEmpty()) {
        for (const OverviewItem &i : _items)
            if (i.parentUid.isEmpty() && i.uid != exclude) out << i;
    } else if (!_items.isEmpty() && std::all_of(_items.begin(), _items.end(), [&](const OverviewItem &i) {
                   return i.parentUid == parent;
               })) {
        for (const OverviewItem &i : _items)
            if (i.uid != exclude) out << i;
    } else if (const OverviewItem *p = findInTree(_items, parent)) {
        for (const OverviewItem &i : p->subElements)
            if (i.uid != exclude) out << i;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const OverviewItem &a, const OverviewItem &b) { return orderOf(a) < orderOf(b); });
    return out;
}

// Guards against a tile becoming its own ancestor. A dragged tile from another list is not found
// here, and then only equal uids count.
bool OverviewDragAndDropLogic::isDescendantOrSelf(const QString &dragged, const QString &candidate) const {
    if (candidate.isEmpty()) return false;
    if (candidate == dragged) return true;
    const OverviewItem *d = findInTree(_items, dragged);
    return d && contains(*d, candidate);
}

void OverviewDragAndDropLogic::calcAndEmit(const QString &hovered, const QString &selected) {
    auto log = [](const QString &m) { logger().debug(QStringLiteral("OverviewDragAndDropLogic: ") + m); };
    log(QStringLiteral("_calcAndEmit called with selectedUid=") + selected + QStringLiteral(", hoveredUid=") + hovered);
    const OverviewItem *h = findInTree(_items, hovered);
    if (!h) {
        log(QStringLiteral("hovered element not found for uid: ") + hovered);
        return;
    }
    const OverviewItem hoveredItem = *h;
    // Favourites, markers and colleagues always stand at the top level.
    const QString parent = hoveredItem.favoriteEntry ? QString() : hoveredItem.parentUid;
    log(QStringLiteral("_parentOf for ") + hoveredItem.uid + QStringLiteral(" = ") + parent);
    // False for a nested list, whose items carry a parent uid; the two shortcuts for the first and
    // last tile then do not apply.
    const bool topLevelView = !_items.isEmpty() && std::all_of(_items.begin(), _items.end(), [](const OverviewItem &i) {
        return i.favoriteEntry || i.parentUid.isEmpty();
    });
    const bool top = _state.showTopCursor();
    const bool bottom = _state.showBottomCursor();
    const bool nested = _state.nested();
    auto emitDrop = [&](const QString &p, int pos) {
        log(QStringLiteral("calling onAcceptWithDetails with selectedItemUID=") + selected +
            QStringLiteral(", parentUid=") + p + QStringLiteral(", insertPos=") + num(pos));
        if (_accept) _accept(OverviewDropRequest{selected, p, pos});
        log(QStringLiteral("onAcceptWithDetails called successfully"));
    };
    auto indexIn = [](const QList<OverviewItem> &list, const QString &uid) -> int {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].uid == uid) return i;
        return -1;
    };

    if (!nested && top && topLevelView && _items.first().uid == hoveredItem.uid) {
        emitDrop(parent, 0);
        return;
    }
    // With A, B, C and A dragged below C, the siblings without A number two, so the request
    // carries position 2, the end.
    if (!nested && bottom && topLevelView && _items.last().uid == hoveredItem.uid) {
        emitDrop(parent, int(siblings(parent, selected).size()));
        return;
    }
    if (!nested && top) {
        // With A, B, C, D and A dragged above D, the list is B, C, D and the position is 2: the
        // place after A has been taken out.
        const QList<OverviewItem> s = siblings(parent, selected);
        const int p = indexIn(s, hoveredItem.uid);
        log(QStringLiteral("top cursor case - parentUid=") + parent + QStringLiteral(", pos=") + num(p) +
            QStringLiteral(", insertPos=") + num(p));
        if (p < 0) {
            log(QStringLiteral("hovered element not found in siblings"));
            return;
        }
        // Compares with the index of the dragged tile in the full list. With A dragged and the
        // cursor above B, both are 0 and nothing is requested. A tile coming from another parent
        // has index -1 there and never matches.
        if (p == indexIn(siblings(parent), selected)) {
            log(QStringLiteral("element ") + selected + QStringLiteral(" is already at position ") + num(p) +
                QStringLiteral(", skipping"));
            return;
        }
        emitDrop(parent, p);
        return;
    }
    if (nested && top) {
        if (!_allowNesting) {
            log(QStringLiteral("horizontal drag permission disabled, skipping nested operation"));
            return;
        }
        const QList<OverviewItem> all = siblings(parent);
        const int p = indexIn(all, hoveredItem.uid);
        // Below 1 means that no tile stands above to nest into, or that the hovered tile is not
        // among the siblings.
        if (p < 1) return;
        const OverviewItem &above = all[p - 1];
        if (isDescendantOrSelf(selected, above.uid)) return;
        emitDrop(above.uid, 0);
        return;
    }
    if (nested && bottom) {
        if (!_allowNesting) {
            log(QStringLiteral("horizontal drag permission disabled, skipping nested operation"));
            return;
        }
        if (isDescendantOrSelf(selected, hoveredItem.uid)) return;
        // A bottom cursor appends after the children already there, while the nested top cursor
        // above puts the tile first among them.
        emitDrop(hoveredItem.uid, int(hoveredItem.subElements.size()));
        return;
    }
    if (!nested && bottom) {
        const QList<OverviewItem> s = siblings(parent, selected);
        const int p = indexIn(s, hoveredItem.uid);
        log(QStringLiteral("bottom cursor case - parentUid=") + parent + QStringLiteral(", pos=") + num(p) +
            QStringLiteral(", insertPos=") + num(p + 1));
        if (p < 0) {
            log(QStringLiteral("hovered element not found in siblings"));
            return;
        }
        // There is no check for the present place here: C dragged with the cursor below B in A, B,
        // C requests 2, where it already stands.
        emitDrop(parent, p + 1);
        return;
    }
    log(QStringLiteral("_calcAndEmit completed - no matching case found"));
}

} // namespace vel::overview
