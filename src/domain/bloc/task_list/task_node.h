#pragma once

// The shared, change-notifying view model of one task in an open list. Rows, tree nodes and the
// list state hold the same TaskNode object across reloads and merges, so a change of one task
// redraws only the rows that show it. The element's own subElements stay empty: the children
// are the node's `subElements`, which are nodes themselves.
//
// The element is held copy-on-write: `shareElement()` hands out the current element as an
// immutable snapshot (a worker thread may read it while the loop goes on), and the next change
// of the node then works on a copy of its own. Nodes themselves belong to the main thread.

#include "domain/models/elements/task_element.h"
#include "state/subscription.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

class TaskNode;
using TaskRef = std::shared_ptr<TaskNode>;

class TaskNode {
public:
    explicit TaskNode(TaskElement element);

    // A node tree from an element whose subElements hold its loaded children.
    static TaskRef fromElement(const TaskElement &element);
    // The element with its children as nested elements (the services' form).
    TaskElement toElement() const;
    // The element without children.
    const TaskElement &element() const { return *_e; }
    // The element to change in place (a shared snapshot is left as it was). Does not notify.
    TaskElement &mutableElement();
    // The current element as an immutable snapshot, cheap to take (no copy).
    std::shared_ptr<const TaskElement> shareElement() const { return _e; }

    const QString &uid() const { return _e->uid; }
    const QString &parentUid() const { return _e->parentUid; }
    double orderNew() const { return _e->orderNew; }

    const QList<TaskRef> &subElements() const { return _children; }
    // Replaces the children list and notifies.
    void setSubElements(QList<TaskRef> children);
    // Changes the children list without notifying (callers notify once after several steps).
    QList<TaskRef> &mutableSubElements() { return _children; }

    void setOrderNew(double order);
    void setParentUid(const QString &uid);
    void setParentName(const QString &name);
    // Takes over every field of `other` that differs (its subElements are ignored) and notifies
    // when anything changed. Answers the changed fields.
    QList<TaskField> update(const TaskElement &other);

    // Listeners are called synchronously after each change.
    [[nodiscard]] state::Subscription listen(std::function<void()> listener);
    // Every change of any node notified on this thread, after the node's own listeners: a view
    // showing thousands of nodes listens here once instead of once per node.
    [[nodiscard]] static state::Subscription listenAll(std::function<void(TaskNode *)> listener);
    void notify();
    int revision() const { return _revision; }

private:
    std::shared_ptr<TaskElement> _e;
    QList<TaskRef> _children;
    struct Listener {
        std::shared_ptr<bool> alive;
        std::function<void()> fn;
    };
    std::vector<Listener> _listeners;
    int _revision = 0;
};

// The flat map of a list: uid to node, iterated in insertion order. Copies share their data
// until one of them changes (the hash and the order list are implicitly shared).
class TaskMap {
public:
    bool contains(const QString &uid) const { return _slots.contains(uid); }
    TaskRef value(const QString &uid) const {
        auto it = _slots.constFind(uid);
        return it == _slots.cend() ? TaskRef() : it->ref;
    }
    // The node under a uid without taking a reference (valid while the map is unchanged), or null.
    TaskNode *find(const QString &uid) const {
        auto it = _slots.constFind(uid);
        return it == _slots.cend() ? nullptr : it->ref.get();
    }
    qsizetype size() const { return _slots.size(); }
    bool isEmpty() const { return _slots.isEmpty(); }
    // Whether both maps still share their data (neither changed since one was copied from the
    // other): then they hold the same nodes under the same uids.
    bool sharesWith(const TaskMap &other) const { return _slots.isSharedWith(other._slots); }
    // Puts a node under a uid; a new uid goes to the end of the order, a known one keeps its place.
    void insert(const QString &uid, TaskRef ref);
    void remove(const QString &uid);
    // The key under which a uid is stored: the uid itself when it is a key, otherwise the first
    // key (in insertion order) equal to it in upper case. While every key is ASCII in one letter
    // case (uids are), a miss looks up the upper- and the lower-case form only; otherwise an
    // upper-case index is built on the first miss and kept until a key is added or removed.
    std::optional<QString> findKey(const QString &uid) const;
    // The uids in insertion order.
    QStringList keys() const;
    // The nodes in insertion order.
    QList<TaskRef> values() const;
    // Visits the nodes in insertion order without copying them out (values() without the list).
    template <class F>
    void forEachOrdered(F f) const {
        for (const auto &entry : _order) {
            auto it = _slots.constFind(entry.first);
            if (it != _slots.cend() && it->seq == entry.second) f(it->ref);
        }
    }
    // Visits the nodes in hash order (cheapest; for work that does not depend on the order).
    template <class F>
    void forEachUnordered(F f) const {
        for (auto it = _slots.cbegin(); it != _slots.cend(); ++it) f(it.key(), it->ref);
    }

private:
    struct Slot {
        TaskRef ref;
        qint64 seq = 0;
    };
    void compact();
    QHash<QString, Slot> _slots;
    // Upper-case uid to the first key of that form; shared by copies until one of them changes.
    mutable std::shared_ptr<const QHash<QString, QString>> _upperKeys;
    // How many keys are not ASCII in one letter case, counted as keys come and go (a pass over
    // the keys of a long list on a miss would wait on memory for every one of them).
    qsizetype _mixedKeys = 0;
    QList<std::pair<QString, qint64>> _order;
    qint64 _nextSeq = 0;
};

// Whether a text is ASCII without both capital and small letters: then its upper-case form is the
// text itself or the text is the lower-case form of its upper-case form.
bool isSingleCaseAscii(QStringView text);

// Uids matched without regard to letter case, for passes over every shown task: a uid that is
// ASCII in one letter case (the usual form) is looked up as it is, without an upper-case copy.
class CaselessUidSet {
public:
    CaselessUidSet() = default;
    template <class It>
    CaselessUidSet(It begin, It end) {
        for (; begin != end; ++begin) insert(*begin);
    }
    void insert(const QString &uid);
    bool contains(const QString &uid) const;
    bool isEmpty() const { return _forms.isEmpty(); }

private:
    QSet<QString> _forms; // each uid's upper-case form and, when that is ASCII, its lower-case form
};

// Sorts nodes by ascending orderNew; NaN sorts after every number.
void sortByOrder(QList<TaskRef> &list);
bool orderLess(double a, double b);
// The first position whose orderNew is not below `order` (NaN counts as not below).
qsizetype lowerBoundByOrder(const QList<TaskRef> &list, double order);

// A login for log lines: "m***@x.ru".
QString maskEmail(const QString &email);

} // namespace vel
