/*
 * Keeps the tasks of an open list as change-notifying nodes, with the map, sorting and letter-case
 * helpers that list code needs. A node's setters compare first, then write through the
 * copy-on-write element, then call notify, which raises the revision and runs the node's own
 * listeners before the thread-wide ones. TaskMap joins a hash of slots to a list of insertions by
 * sequence number, so a removal need not search the list.
 */
#include "domain/bloc/task_list/task_node.h"

#include <algorithm>
#include <cmath>

namespace vel {

// Nested children are dropped, not turned into nodes; fromElement is the way to get a whole tree.
TaskNode::TaskNode(TaskElement element) : _e(std::make_shared<TaskElement>(std::move(element))) {
    _e->subElements.clear();
}

// With a snapshot out the count is at least two, so the node moves to its own copy and the
// snapshot's holder keeps the old values. Use the reference at once: a later change may replace
// the element behind it.
TaskElement &TaskNode::mutableElement() {
    // Only the main thread takes snapshots, so a count of one cannot grow behind our back; a
    // snapshot released on another thread at this moment costs at most one needless copy.
    if (_e.use_count() > 1) _e = std::make_shared<TaskElement>(*_e);
    return *_e;
}

TaskRef TaskNode::fromElement(const TaskElement &element) {
    TaskElement flat = element;
    flat.subElements.clear();
    auto node = std::make_shared<TaskNode>(std::move(flat));
    node->_children.reserve(element.subElements.size());
    // Children are appended directly instead of through setSubElements, so building a tree
    // notifies nobody.
    for (const TaskElement &child : element.subElements) node->_children.push_back(fromElement(child));
    return node;
}

TaskElement TaskNode::toElement() const {
    TaskElement out = *_e;
    out.subElements.reserve(_children.size());
    for (const TaskRef &c : _children) out.subElements.push_back(c->toElement());
    return out;
}

// Notifies even when the new list equals the old one, unlike the setters below.
void TaskNode::setSubElements(QList<TaskRef> children) {
    _children = std::move(children);
    notify();
}

void TaskNode::setOrderNew(double order) {
    // Comparing before mutableElement() spares a copy of a shared element when nothing changes.
    if (_e->orderNew == order) return;
    mutableElement().orderNew = order;
    notify();
}

void TaskNode::setParentUid(const QString &uid) {
    if (_e->parentUid == uid) return;
    mutableElement().parentUid = uid;
    notify();
}

void TaskNode::setParentName(const QString &name) {
    if (_e->parentName == name) return;
    mutableElement().parentName = name;
    notify();
}

QList<TaskField> TaskNode::update(const TaskElement &other) {
    TaskElement flat = other;
    flat.subElements.clear();
    QList<TaskField> changed;
    if (_e.use_count() > 1) {
        // A snapshot is out: change a copy, kept only when anything differs.
        TaskElement copy = *_e;
        changed = copy.update(flat);
        if (!changed.isEmpty()) _e = std::make_shared<TaskElement>(std::move(copy));
    } else {
        // No snapshot shares the element here, so it can change in place.
        changed = _e->update(flat);
    }
    if (!changed.isEmpty()) notify();
    return changed;
}

state::Subscription TaskNode::listen(std::function<void()> listener) {
    auto alive = std::make_shared<bool>(true);
    // The entry and the subscription share the flag; once it is false, notify() skips the entry
    // and later erases it.
    _listeners.push_back({alive, std::move(listener)});
    return state::Subscription(alive);
}

namespace {

struct AnyNodeListener {
    std::shared_ptr<bool> alive;
    std::function<void(TaskNode *)> fn;
};

// Nodes belong to the thread that shows them; one built and changed on a worker reaches no view.
std::vector<AnyNodeListener> &anyNodeListeners() {
    thread_local std::vector<AnyNodeListener> listeners;
    return listeners;
}

} // namespace

state::Subscription TaskNode::listenAll(std::function<void(TaskNode *)> listener) {
    auto alive = std::make_shared<bool>(true);
    anyNodeListeners().push_back({alive, std::move(listener)});
    return state::Subscription(alive);
}

void TaskNode::notify() {
    ++_revision;
    if (!_listeners.empty()) {
        std::erase_if(_listeners, [](const Listener &l) { return !*l.alive; });
        // Listeners run from a copy because one of them may call listen() and so reallocate the
        // vector. A listener added meanwhile first hears the next change, and the flag is tested
        // again since an earlier listener may have ended a later one.
        const auto snapshot = _listeners;
        for (const auto &l : snapshot)
            if (*l.alive) l.fn();
    }
    auto &all = anyNodeListeners();
    if (all.empty()) return;
    std::erase_if(all, [](const AnyNodeListener &l) { return !*l.alive; });
    const auto snapshot = all;
    for (const auto &l : snapshot)
        if (*l.alive) l.fn(this);
}

void TaskMap::insert(const QString &uid, TaskRef ref) {
    auto it = _slots.find(uid);
    if (it != _slots.end()) {
        it->ref = std::move(ref);
        return;
    }
    // The fresh number tells a re-added uid from its stale entry. Insert A (0) and B (1), remove
    // A, insert A (2): the entry A/0 no longer matches the slot, so the order reads B, A.
    const qint64 seq = _nextSeq++;
    _slots.insert(uid, Slot{std::move(ref), seq});
    _order.push_back({uid, seq});
    _upperKeys.reset();
    if (!isSingleCaseAscii(uid)) ++_mixedKeys;
}

void TaskMap::remove(const QString &uid) {
    if (!_slots.remove(uid)) return;
    _upperKeys.reset();
    if (!isSingleCaseAscii(uid)) --_mixedKeys;
    // The removed uid's entry stays in _order until stale entries outnumber live ones. With 100
    // entries, compaction runs when 49 slots are left (100 > 98), not at 50, which spreads its
    // cost over many removals.
    if (_order.size() > 64 && _order.size() > 2 * _slots.size()) compact();
}

std::optional<QString> TaskMap::findKey(const QString &uid) const {
    if (_slots.contains(uid)) return uid;
    if (_mixedKeys == 0) {
        // A key in one letter case that reads as the uid in upper case is that form itself or its
        // lower-case form; of both, the one put in first.
        const QString upper = uid.toUpper();
        if (!isSingleCaseAscii(upper)) return std::nullopt; // no key in one ASCII case reads so
        const QString lower = upper.toLower();
        const auto u = _slots.constFind(upper);
        // A uid without letters has equal forms, so the second lookup is skipped.
        const auto l = lower == upper ? _slots.cend() : _slots.constFind(lower);
        if (u == _slots.cend() && l == _slots.cend()) return std::nullopt;
        // For "aB" with keys "AB" (number 4) and "ab" (number 2), the older "ab" is the answer.
        if (l == _slots.cend() || (u != _slots.cend() && u->seq < l->seq)) return upper;
        return lower;
    }
    if (!_upperKeys) {
        auto index = std::make_shared<QHash<QString, QString>>();
        index->reserve(_slots.size());
        for (const auto &entry : _order) {
            auto it = _slots.constFind(entry.first);
            if (it == _slots.cend() || it->seq != entry.second) continue;
            const QString upper = entry.first.toUpper();
            // _order runs from oldest to newest, so the first key of a form stays in the index.
            if (!index->contains(upper)) index->insert(upper, entry.first);
        }
        _upperKeys = std::move(index);
    }
    auto it = _upperKeys->constFind(uid.toUpper());
    if (it == _upperKeys->cend()) return std::nullopt;
    return *it;
}

// Numbers and relative order are kept, so the slots need no change.
void TaskMap::compact() {
    QList<std::pair<QString, qint64>> kept;
    kept.reserve(_slots.size());
    for (const auto &entry : std::as_const(_order)) {
        auto it = _slots.constFind(entry.first);
        if (it != _slots.cend() && it->seq == entry.second) kept.push_back(entry);
    }
    _order = std::move(kept);
}

QStringList TaskMap::keys() const {
    QStringList out;
    out.reserve(_slots.size());
    for (const auto &entry : _order) {
        auto it = _slots.constFind(entry.first);
        if (it != _slots.cend() && it->seq == entry.second) out.push_back(entry.first);
    }
    return out;
}

QList<TaskRef> TaskMap::values() const {
    QList<TaskRef> out;
    out.reserve(_slots.size());
    forEachOrdered([&out](const TaskRef &ref) { out.push_back(ref); });
    return out;
}

// Text without letters, the empty one included, passes: "A1-F" and "12" do, "a1F" does not.
bool isSingleCaseAscii(QStringView text) {
    bool capital = false, small = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) return false;
        capital = capital || (u >= 'A' && u <= 'Z');
        small = small || (u >= 'a' && u <= 'z');
    }
    return !(capital && small);
}

void CaselessUidSet::insert(const QString &uid) {
    const QString upper = uid.toUpper();
    _forms.insert(upper);
    // The text is already in upper case, so this only tests for ASCII. "aB1" is stored as "AB1"
    // and "ab1".
    if (isSingleCaseAscii(upper)) _forms.insert(upper.toLower());
}

bool CaselessUidSet::contains(const QString &uid) const {
    if (_forms.isEmpty()) return false;
    if (isSingleCaseAscii(uid)) return _forms.contains(uid);
    return _forms.contains(uid.toUpper());
}

// A plain < would make NaN equivalent to every number and break the ordering that sorting relies
// on. Two NaN values are equivalent here.
bool orderLess(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

void sortByOrder(QList<TaskRef> &list) {
    auto less = [](const TaskRef &a, const TaskRef &b) { return orderLess(a->orderNew(), b->orderNew()); };
    // A list that is already in order (the usual case after a merge) is left as it is, without
    // detaching a shared copy.
    if (std::is_sorted(list.cbegin(), list.cend(), less)) return;
    // Stable, so nodes with equal orderNew keep their relative places.
    std::stable_sort(list.begin(), list.end(), less);
}

// The list must already be sorted by orderLess. For orders 1, 2, 2, 5 and order 2 the answer is 1;
// an order above all of them gives the list's size.
qsizetype lowerBoundByOrder(const QList<TaskRef> &list, double order) {
    qsizetype lo = 0, hi = list.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        // "not below": NaN in the list counts as not below, so it stops the search.
        if (orderLess(list[mid]->orderNew(), order)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

QString maskEmail(const QString &email) {
    if (email.isEmpty()) return email;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // Covers a missing "@" and one in first place, where no first letter can be shown.
    if (at <= 0) return QStringLiteral("***");
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

} // namespace vel
