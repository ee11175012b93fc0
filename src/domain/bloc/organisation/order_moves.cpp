/*
 * Computes the outcome of drag-and-drop reordering on plain lists without storing anything: a drop
 * takes the current list and returns the new one with the order values that changed, or nothing
 * when the item is unknown or would stay where it is. Project and tag trees share one path:
 * flatten, renumber the siblings concerned in a flat working copy, then rebuild the tree from the
 * parent uids. Favorites use fractional orders so that a move can often change one item alone, and
 * markers count downwards. Collapsing a node likewise returns a changed copy.
 */
#include "domain/bloc/organisation/order_moves.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <functional>

namespace vel::orders {

namespace {

// Access to the parts of a tree node the moves need.
QList<ProjectElement> &kids(ProjectElement &p) { return p.children; }
const QList<ProjectElement> &kids(const ProjectElement &p) { return p.children; }
QList<TagElement> &kids(TagElement &t) { return t.subElements; }
const QList<TagElement> &kids(const TagElement &t) { return t.subElements; }
// A project without a parent reads as "", so the templates below can treat "" as the top level for
// both types. Moving a project there stores "" rather than no value.
QString parentOf(const ProjectElement &p) { return p.parentUid.value_or(QString()); }
QString parentOf(const TagElement &t) { return t.parentUid; }
void setParent(ProjectElement &p, const QString &parent) { p.parentUid = parent; }
void setParent(TagElement &t, const QString &parent) { t.parentUid = parent; }

// Parents come before their descendants, and each copy still holds its own children.
template <class T>
void flattenInto(const QList<T> &items, QList<T> &out) {
    for (const T &item : items) {
        out.push_back(item);
        flattenInto(kids(item), out);
    }
}

// Sorts every level, not just the top one. Equal orders keep their previous sequence.
template <class T>
QList<T> sortedByOrder(QList<T> list) {
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) { return a.order < b.order; });
    for (T &item : list) kids(item) = sortedByOrder(kids(item));
    return list;
}

// Works out a drop and leaves the renumbered nodes in work, which must come in empty because its
// indexes have to match those of flat. The result holds the final index of the selected node and
// the new orders of the other nodes that changed. The selected node is left out of those changes,
// so its order has to be taken from the index.
template <class T>
std::optional<std::pair<qint64, OrderMap>> resolveDrop(const QList<T> &flat, QList<T> &work, const QString &selected,
                                                       const QString &newParent, int insertPos) {
    const auto found = std::find_if(flat.begin(), flat.end(), [&](const T &t) { return t.uid == selected; });
    if (found == flat.end()) return std::nullopt;
    const QString oldParent = parentOf(*found);
    QHash<QString, int> at;
    for (int i = 0; i < flat.size(); ++i) {
        work.push_back(flat[i]);
        // From here on the parent uid alone describes the tree; buildTree fills the child lists
        // again.
        kids(work.back()).clear();
        at.insert(flat[i].uid, i);
    }
    auto siblings = [&](const QString &parent, bool withSelected) {
        QList<T> out;
        for (const T &t : work)
            if (parentOf(t) == parent && (withSelected || t.uid != selected)) out.push_back(t);
        std::stable_sort(out.begin(), out.end(), [](const T &a, const T &b) { return a.order < b.order; });
        return out;
    };
    OrderMap changed;
    // Gives the list the orders 0, 1, 2 and so on, writing parent and order back to work through
    // the uid index. Gaps and duplicates in the old orders are evened out on the way and reported
    // as changes.
    auto renumber = [&](QList<T> list, const QString &parent) {
        for (int i = 0; i < list.size(); ++i) {
            T copy = list[i];
            const int previous = copy.order;
            setParent(copy, parent);
            copy.order = i;
            work[at.value(copy.uid)] = copy;
            if (copy.uid != selected && previous != i) changed.emplace_back(copy.uid, i);
        }
    };
    qint64 t;
    if (oldParent == newParent) {
        // Within one parent, insertPos counts positions after the selected node has been taken
        // out. With A, B, C, D at 0 to 3, dropping A at 2 gives B, C, A, D: B is reported with 0
        // and C with 1, D keeps 3, and the returned index is 2.
        QList<T> s = siblings(newParent, true);
        const int c = int(std::find_if(s.begin(), s.end(), [&](const T &x) { return x.uid == selected; }) - s.begin());
        if (c >= s.size()) return std::nullopt;
        t = std::clamp<qint64>(insertPos, 0, s.size() - 1);
        if (t == c) return std::nullopt;
        s.move(c, int(t));
        renumber(s, newParent);
    } else {
        QList<T> n = siblings(newParent, false);
        // The upper limit is the full size, as the node is not among these children yet and may go
        // after the last one.
        t = std::clamp<qint64>(insertPos, 0, n.size());
        n.insert(int(t), work[at.value(selected)]);
        renumber(n, newParent);
        // The old siblings close the gap. If S leaves X, S, Y for the front of a parent holding Z,
        // then Z and Y are each reported with 1, while X keeps 0.
        renumber(siblings(oldParent, false), oldParent);
    }
    return std::make_pair(t, changed);
}

// Rebuilds the nested lists from the parent uids. A node whose parent is not in work becomes a
// root.
template <class T>
QList<T> buildTree(const QList<T> &work) {
    QHash<QString, int> at;
    for (int i = 0; i < work.size(); ++i) at.insert(work[i].uid, i);
    QList<T> roots;
    // Children are attached bottom-up so every node carries its whole subtree.
    std::function<T(const T &)> attach;
    QHash<QString, QList<int>> childIdx;
    QList<int> rootIdx;
    for (int i = 0; i < work.size(); ++i) {
        const QString p = parentOf(work[i]);
        if (!p.isEmpty() && at.contains(p)) childIdx[p].push_back(i);
        else rootIdx.push_back(i);
    }
    // The lambda calls itself through the captured variable, which is why attach is declared
    // beforehand with a named type.
    attach = [&](const T &node) {
        T copy = node;
        kids(copy).clear();
        for (int i : childIdx.value(node.uid)) kids(copy).push_back(attach(work[i]));
        return copy;
    };
    for (int i : rootIdx) roots.push_back(attach(work[i]));
    return sortedByOrder(roots);
}

// Returns a copy in which the first node with this uid, searched depth first, has the new flag.
// hit tells the level above whether to write the sublist back; an unknown uid leaves it false and
// the result equal to the input.
template <class T>
QList<T> withCollapsed(const QList<T> &tree, const QString &uid, bool collapsed, bool &hit) {
    QList<T> out = tree;
    for (T &item : out) {
        if (item.uid == uid) {
            item.collapsed = collapsed;
            hit = true;
            return out;
        }
        bool below = false;
        QList<T> sub = withCollapsed(kids(item), uid, collapsed, below);
        if (below) {
            kids(item) = sub;
            hit = true;
            return out;
        }
    }
    return out;
}

} // namespace

QList<ProjectElement> flattenProjects(const QList<ProjectElement> &tree) {
    QList<ProjectElement> out;
    flattenInto(tree, out);
    return out;
}
QList<TagElement> flattenTags(const QList<TagElement> &tree) {
    QList<TagElement> out;
    flattenInto(tree, out);
    return out;
}

std::optional<TreeDrop> dropProject(const QList<ProjectElement> &tree, const QString &selected,
                                    const QString &newParent, int insertPos) {
    QList<ProjectElement> work;
    auto r = resolveDrop(flattenProjects(tree), work, selected, newParent, insertPos);
    if (!r) return std::nullopt;
    TreeDrop d;
    // This is the clamped index, so a position beyond the end comes back as the last possible one.
    d.target = r->first;
    d.changed = std::move(r->second);
    d.projects = buildTree(work);
    return d;
}

std::optional<TreeDrop> dropTag(const QList<TagElement> &tree, const QString &selected, const QString &newParent,
                                int insertPos) {
    QList<TagElement> work;
    auto r = resolveDrop(flattenTags(tree), work, selected, newParent, insertPos);
    if (!r) return std::nullopt;
    TreeDrop d;
    d.target = r->first;
    d.changed = std::move(r->second);
    d.tags = buildTree(work);
    return d;
}

std::optional<FavoriteDrop> dropFavorite(const QList<ProjectElement> &favorites, const QString &selected,
                                         int insertPos) {
    QList<ProjectElement> l = favorites;
    const auto it = std::find_if(l.begin(), l.end(), [&](const ProjectElement &p) { return p.uid == selected; });
    if (it == l.end()) return std::nullopt;
    const int a = int(it - l.begin());
    ProjectElement moved = l.takeAt(a);
    // The list is already one item shorter here. A list that held a single item gives 0 for both t
    // and a and returns on the next line, so the neighbours read below exist.
    const int t = std::clamp(insertPos, 0, int(l.size()));
    if (t == a) return std::nullopt;
    l.insert(t, moved);
    double v;
    // An end position goes one beyond its only neighbour, a middle one halfway between two:
    // between 1 and 2 the moved item gets 1.5.
    if (t == 0) v = l[1].favoriteOrder - 1;
    else if (t == l.size() - 1) v = l[t - 1].favoriteOrder + 1;
    else v = (l[t - 1].favoriteOrder + l[t + 1].favoriteOrder) / 2;
    FavoriteDrop d;
    // The shortest decimal text of the new order; six or more decimals renumber the whole list.
    QString text = QString::number(v, 'g', 17);
    {
        // Shortest round-trip form.
        for (int prec = 1; prec <= 17; ++prec) {
            const QString s = QString::number(v, 'g', prec);
            if (s.toDouble() == v) {
                text = s;
                break;
            }
        }
        // Without a point, lastIndexOf gives -1 and the test below would measure the whole number,
        // so 1234567 would count as seven decimals.
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    }
    // Repeated halving towards 1 gives 1.5, 1.25, 1.125, 1.0625 and 1.03125, which has five
    // decimals and is still stored; the next value, 1.015625, has six and renumbers.
    const bool renumber =
            text.contains(QLatin1Char('e')) || text.mid(text.lastIndexOf(QLatin1Char('.')) + 1).size() >= 6;
    if (!renumber) {
        l[t].favoriteOrder = v;
        d.changed.emplace_back(l[t].uid, v);
    } else {
        // Every item is reported here, the moved one too, whether or not its value is new.
        for (int i = 0; i < l.size(); ++i) {
            l[i].favoriteOrder = i;
            d.changed.emplace_back(l[i].uid, double(i));
        }
    }
    d.favorites = l;
    return d;
}

std::optional<MarkerDrop> dropMarker(const QList<MarkerElement> &markers, const QString &selected, int insertPos) {
    QList<MarkerElement> l = markers;
    const auto it = std::find_if(l.begin(), l.end(), [&](const MarkerElement &m) { return m.uid == selected; });
    if (it == l.end()) return std::nullopt;
    const int a = int(it - l.begin());
    MarkerElement moved = l.takeAt(a);
    const int t = std::clamp(insertPos, 0, int(l.size()));
    if (t == a) return std::nullopt;
    l.insert(t, moved);
    MarkerDrop d;
    const int n = int(l.size());
    for (int i = 0; i < n; ++i) {
        // The first marker gets the highest order. With A, B, C at 2, 1, 0, dropping C at 0 gives
        // C 2, A 1 and B 0, and all three are reported, the moved one included.
        const int order = n - 1 - i;
        if (l[i].order != order) d.changed.emplace_back(l[i].uid, order);
        l[i].order = order;
    }
    d.markers = l;
    return d;
}

QList<ProjectElement> withProjectCollapsed(const QList<ProjectElement> &tree, const QString &uid, bool collapsed) {
    bool hit = false;
    return withCollapsed(tree, uid, collapsed, hit);
}
QList<TagElement> withTagCollapsed(const QList<TagElement> &tree, const QString &uid, bool collapsed) {
    bool hit = false;
    return withCollapsed(tree, uid, collapsed, hit);
}

} // namespace vel::orders
