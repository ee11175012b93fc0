#pragma once

// The rules behind dragging rows of a task list: how pointer movement over the rows becomes a
// drop hint (an insert cursor above or below one row, optionally nesting the task under it), how
// a finished drop becomes one drop request with the task's new parent and order, and how fast
// the list scrolls while the pointer rests near its top or bottom edge. Nothing here touches the
// store: the drop request goes to the caller, which sends it to the list's holder.

#include "domain/bloc/task_list/drag_and_drop_state.h"
#include "domain/bloc/task_list/task_node.h"

#include <QPointF>
#include <QSet>
#include <functional>
#include <optional>

namespace vel::dnd {

struct DropRequest {
    QString selectedItemUID;
    QString targetItemUID; // the new parent; "" for the top level
    double targetItemIndex = 0;
    std::optional<QString> anchorItemUID;
    std::optional<bool> insertBeforeAnchor;
    bool operator==(const DropRequest &) const = default;
};

// Both cursors off, no size, no previous position, not nested, no target.
void resetDragState(DragAndDropState &state);

// The hint moves only after more than 20 px sideways or 50 px up or down since the last change.
bool isMovementSignificant(double dx, double dy);
// Vertical unless the sideways travel is more than 1/2.5 of the vertical one.
bool isVerticalMovement(double dx, double dy);

// The uids in screen order without the dragged task and its subtree (expanded children follow
// their parent).
QStringList buildDndPositions(const QList<TaskRef> &tasks, const QSet<QString> &expanded, const QString &dragged);

struct HintContext {
    QList<TaskRef> tasks; // the hovered row's level, in display order
    QSet<QString> expanded;
    QString firstOwnUid; // the first own root task that is not the dragged one (may be empty)
    const TaskMap *flatMap = nullptr;
};
// Moves the hint for a drag position over the hovered row.
void updateTargetDisplay(DragAndDropState &state, const HintContext &context, QPointF position, const QString &dragged,
                         const QString &hovered);

// The drop computation of one list level.
class DragAndDropLogic {
public:
    using Accept = std::function<void(const DropRequest &)>;
    DragAndDropLogic(QList<TaskRef> tasks, Accept accept, DragAndDropState &state, QString login,
                     const TaskMap *flatMap = nullptr);

    // Emits at most one drop request for the cursor shown and resets the drag state. A drop that
    // would put a task under itself or under one of its descendants is refused.
    void onAcceptDrag(int index, const QString &selected, const QString &target,
                      std::optional<QList<TaskRef>> fullList = std::nullopt);
    // A drag released outside every row: the last shown cursor within the target row's siblings.
    void onAcceptDragToEndList(const TaskMap &flatTasks, int index, const QString &selected);

    // What the last computation answered (none when nothing was emitted).
    const std::optional<DropRequest> &lastRequest() const { return _last; }

private:
    std::optional<DropRequest> newOrder(const QString &selected, const QList<TaskRef> &list, const QString &target);
    bool own(const TaskRef &t) const;
    bool isSelfOrDescendant(const QString &candidate, const QString &selected) const;

    QList<TaskRef> _tasks;
    Accept _accept;
    DragAndDropState &_state;
    QString _login;
    const TaskMap *_flat;
    std::optional<DropRequest> _last;
};

// Pixels per 16 ms tick for a pointer at y over a list whose box starts at top and is height
// high: -20..-4 in the upper fifth, 4..20 in the lower fifth, 0 between.
double autoScrollSpeed(double y, double top, double height);

} // namespace vel::dnd
