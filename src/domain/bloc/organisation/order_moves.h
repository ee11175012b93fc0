#pragma once

// How a drag and drop reorders the trees of projects and tags, the favourite projects and the
// colour markers: which positions change and what is written. Shared by the projects, tags and
// markers state holders; views never compute orders themselves.

#include "domain/models/elements/elements.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vel::orders {

using OrderMap = std::vector<std::pair<QString, qint64>>;

struct TreeDrop {
    qint64 target = 0;              // the dragged item's new position under the new parent
    OrderMap changed;               // every other item whose position changed
    QList<ProjectElement> projects; // the rebuilt tree (projects)
    QList<TagElement> tags;         // the rebuilt tree (tags)
};
// A drop of selected under newParent at insertPos; nothing when it changes nothing (unknown
// uid, or the same place).
std::optional<TreeDrop> dropProject(const QList<ProjectElement> &tree, const QString &selected,
                                    const QString &newParent, int insertPos);
std::optional<TreeDrop> dropTag(const QList<TagElement> &tree, const QString &selected, const QString &newParent,
                                int insertPos);

// Pre-order flattening (each item followed by its descendants).
QList<ProjectElement> flattenProjects(const QList<ProjectElement> &tree);
QList<TagElement> flattenTags(const QList<TagElement> &tree);

struct FavoriteDrop {
    QList<ProjectElement> favorites; // in their new order, with their new orders
    std::vector<std::pair<QString, double>> changed;
};
std::optional<FavoriteDrop> dropFavorite(const QList<ProjectElement> &favorites, const QString &selected,
                                         int insertPos);

struct MarkerDrop {
    QList<MarkerElement> markers; // top to bottom, orders n-1 .. 0
    OrderMap changed;
};
std::optional<MarkerDrop> dropMarker(const QList<MarkerElement> &markers, const QString &selected, int insertPos);

// Copies of the tree with the collapsed flag of one item changed (untouched subtrees reused).
QList<ProjectElement> withProjectCollapsed(const QList<ProjectElement> &tree, const QString &uid, bool collapsed);
QList<TagElement> withTagCollapsed(const QList<TagElement> &tree, const QString &uid, bool collapsed);

} // namespace vel::orders
