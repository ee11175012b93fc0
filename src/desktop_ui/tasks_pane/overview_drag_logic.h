#pragma once

// The rules of dragging tiles of an overview tree (projects, favourites, tags, markers): how the
// pointer's place and movement become the drop hint kept in the drag state (an insert cursor above
// or below a tile, or nesting into the tile above), and how a finished drop becomes exactly one
// drop request: the dragged uid, its new parent ("" for the top level) and its position among the
// new siblings. Nothing here touches the store; the request goes to the tree's drop callback.

#include "domain/bloc/task_list/drag_and_drop_state.h"
#include "domain/models/elements/elements.h"
#include "domain/models/overview_data/overview_data.h"

#include <QList>
#include <QPointF>
#include <functional>
#include <optional>

namespace vel::overview {

// One tile of an overview tree as the rules and the tiles see it.
struct OverviewItem {
    QString uid;
    QString name;
    OverviewContentType contentType = OverviewContentType::project;
    bool favorite = false;      // shows the star outside the favourites list
    bool favoriteEntry = false; // an entry of the favourites list (stands for a project)
    QString parentUid;          // "" at the top level
    double order = 0;           // projects and tags: their order; favourites: the favourite order
    int countElement = 0;       // unread marks: the name is semi-bold from 1 on
    bool collapsed = false;
    bool shared = false;
    QString color;
    QList<OverviewItem> subElements;
    bool operator==(const OverviewItem &) const = default;
};

// A project tree as tiles; favourite entries are flat and carry their favourite order.
QList<OverviewItem> projectItems(const QList<ProjectElement> &projects);
QList<OverviewItem> favoriteItems(const QList<ProjectElement> &favorites);

// The tile with that uid, searched depth-first in pre-order.
const OverviewItem *findInTree(const QList<OverviewItem> &items, const QString &uid);
// The item's own uid or one in its subtree.
bool contains(const OverviewItem &item, const QString &uid);

struct OverviewDropRequest {
    QString selectedItemUID;
    QString parentUid; // "" for the top level
    int insertPos = 0;
    bool operator==(const OverviewDropRequest &) const = default;
};

// The drop hint for a drag position over the hovered tile. Up and down, the pointer's place on the
// tile decides: over the upper half of its line (aboveCentre) the insert cursor goes above the
// tile, over the lower half below it, which shows as the top cursor of the next tile except after
// the last. So the hint follows the pointer row by row, however low the rows are (a threshold of
// movement would leave no way above the first of two rows). Sideways movement of more than 20 px
// since the last change (with |dx| > |dy|) nests (right) or un-nests (left), only where nesting
// is allowed; a new place un-nests.
void updateTargetDisplay(DragAndDropState &state, bool allowNesting, const QString &hovered,
                         const QList<OverviewItem> &items, QPointF position, std::optional<QPointF> previous,
                         const QString &dragged, bool aboveCentre);
// After one auto-scroll step: the cursor above the tile now under the pointer when the pointer is
// above its centre, below it otherwise.
void updateTargetAfterScroll(bool above, DragAndDropState &state, const QString &uid);

class OverviewDragAndDropLogic {
public:
    using Accept = std::function<void(const OverviewDropRequest &)>;
    OverviewDragAndDropLogic(QList<OverviewItem> items, Accept accept, DragAndDropState &state, bool allowNesting);

    // Emits at most one drop request for the hint shown, then always resets the drag state.
    void onAcceptDrag(int index, const QString &selected, const QString &target);

private:
    void calcAndEmit(const QString &hovered, const QString &selected);
    QList<OverviewItem> siblings(const QString &parent, const QString &exclude = {}) const;
    bool isDescendantOrSelf(const QString &dragged, const QString &candidate) const;

    QList<OverviewItem> _items;
    Accept _accept;
    DragAndDropState &_state;
    bool _allowNesting;
};

} // namespace vel::overview
