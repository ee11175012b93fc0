#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_repeat.h"
#include "data/services/tasks_service/task_search_rows.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "domain/models/calendar/calendar_utils.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vel {

namespace {

// Lets the system back a large buffer with huge pages where it covers whole ones. The elements
// of a long list are written once into fresh memory, and faulting that in a small page at a time
// can cost more than reading the rows. The advice covers the buffer's pages whole, so that a
// buffer the allocator maps on its own stays one mapping, which it can still grow in place.
void adviseHugePages(const void *data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kHuge = quintptr(2) << 20, kPage = 4096;
    if (bytes < 2 * kHuge) return;
    const quintptr from = quintptr(data) & ~(kPage - 1);
    const quintptr to = (quintptr(data) + bytes + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void *>(from), size_t(to - from), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}
template <typename T>
void adviseHugePages(const QList<T> &list) {
    adviseHugePages(list.constData(), size_t(list.capacity()) * sizeof(T));
}

// An empty list with room for `count` elements, advised as above before anything is written.
template <typename T>
QList<T> reservedList(qsizetype count) {
    QList<T> list;
    list.reserve(count);
    adviseHugePages(list);
    return list;
}

bool isMine(const TaskElement &e) { return e.type == TaskAssignmentType::my || e.type == TaskAssignmentType::byMe; }

QList<TaskElement> dedupeByValue(QList<TaskElement> list) {
    std::unordered_multimap<size_t, qsizetype> seen;
    seen.reserve(size_t(list.size()));
    qsizetype kept = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TaskElement &e = list[i];
        const size_t h = qHash(e);
        const auto [from, to] = seen.equal_range(h);
        if (std::any_of(from, to, [&](const auto &p) { return list[p.second] == e; })) continue;
        seen.emplace(h, kept);
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + kept, list.end());
    return list;
}

// The range of the occurrences a list shows; none for lists without occurrences.
std::optional<std::pair<QDateTime, QDateTime>> repeatRange(TaskType type, const TaskArgument &arg,
                                                           const QDateTime &now) {
    switch (type) {
    case TaskType::monthCalendar:
        if (const QDateTime *d = arg.date()) {
            const DateWindow w = task_windows::monthGrid(*d);
            return std::pair{w.start, w.end.addMSecs(999)};
        }
        return std::nullopt;
    case TaskType::week:
        if (const auto *r = std::get_if<WeekRange>(&arg.currentValue)) return std::pair{r->termBegin, r->termEnd};
        return std::nullopt;
    case TaskType::date:
        if (const QDateTime *d = arg.date()) {
            const QDateTime start(d->date(), QTime(0, 0), Qt::UTC);
            return std::pair{start, start.addDays(1)};
        }
        return std::nullopt;
    case TaskType::today: {
        const DateWindow w = task_windows::day(now);
        return std::pair{w.start, w.end};
    }
    default: return std::nullopt;
    }
}

// What a descent reads besides the parent: the calendar's condition and the visibility block.
SqlQuery descentCondition(const std::optional<SqlQuery> &related, int canShowTask, const QString &login) {
    SqlQuery q;
    if (related) q.add(QStringLiteral(" AND (")).add(*related).add(QStringLiteral(")"));
    if (canShowTask == 1) q.add(QStringLiteral(" AND ")).add(task_conditions::visibility(login));
    return q;
}

// At most as many rows as a list load can read besides repeat occurrences (rowids are positive
// and distinct), bounded so that an odd rowid cannot ask for more than a generous room.
qsizetype taskRowsBound(sqlite::Connection &db);

// A list of one kind (a day, a project) reserves at most this many rows and grows past them as
// the rows come: reserving for every row of a large file would cost more in fresh pages than the
// few moves of growing. The list of every task reads about every row and reserves them all.
constexpr qsizetype kReservedRowsAtMost = 16384;

qsizetype taskRowsBound(sqlite::Connection &db) {
    constexpr qint64 kMost = qint64(1) << 18;
    sqlite::Statement st = db.prepare(QStringLiteral("SELECT MAX(rowid) FROM Tasks"));
    const qint64 most = st.step() ? st.column(0).intOr() : 0;
    return qsizetype(std::clamp<qint64>(most, 0, kMost));
}

// The elements of one list load, each built once: the list's rows, the repeat occurrences and
// the rows the descents read besides. The flat list and the trees refer to them by index until
// the result is put together. The buffer is reserved once for as many elements as the load can
// read (past that, only repeat occurrences make it grow), so that it is written once and never
// copied, its pages coming in whole huge pages. The element is relocatable, so the flat list is
// put in order by moving bytes within the buffer.
class ElementPool {
public:
    explicit ElementPool(qsizetype expected) {
        _elements = reservedList<TaskElement>(expected);
        _meta.reserve(size_t(expected));
    }
    // `named`: the element carries its parent's name (else nameParents gives it).
    qsizetype add(TaskElement &&e, bool named = true) {
        _meta.push_back(Meta{e.uid, e.parentUid, e.name, e.orderNew, e.hasChilds, !named});
        const qsizetype capacity = _elements.capacity();
        _elements.push_back(std::move(e));
        if (_elements.capacity() != capacity) adviseHugePages(_elements);
        return _elements.size() - 1;
    }
    TaskElement &operator[](qsizetype i) { return _elements[i]; }
    qsizetype size() const { return _elements.size(); }
    // Every element goes; the room stays.
    void clear() {
        _elements.clear();
        _meta.clear();
    }
    // What the nesting reads of an element, kept side by side (the elements are large).
    const QString &uid(qsizetype i) const { return _meta[size_t(i)].uid; }
    const QString &parentUid(qsizetype i) const { return _meta[size_t(i)].parentUid; }
    double order(qsizetype i) const { return _meta[size_t(i)].order; }
    bool hasChilds(qsizetype i) const { return _meta[size_t(i)].hasChilds; }
    const QString &name(qsizetype i) const { return _meta[size_t(i)].name; }
    bool unnamedParent(qsizetype i) const { return _meta[size_t(i)].unnamedParent; }
    // The elements at `order` (each index at most once), in that order; the others are dropped.
    // Each element's bytes move once within the pool's own buffer, along the cycles of the
    // permutation.
    QList<TaskElement> takeInOrder(const std::vector<qsizetype> &order) {
        const qsizetype n = _elements.size();
        // from[k]: the element that goes to place k; the unused ones go after the kept ones.
        std::vector<qsizetype> from(size_t(n), -1);
        std::vector<char> used(size_t(n), 0);
        for (size_t k = 0; k < order.size(); ++k) {
            from[k] = order[k];
            used[size_t(order[k])] = 1;
        }
        qsizetype next = qsizetype(order.size());
        for (qsizetype i = 0; i < n; ++i)
            if (!used[size_t(i)]) from[size_t(next++)] = i;
        TaskElement *d = _elements.data();
        alignas(TaskElement) unsigned char held[sizeof(TaskElement)];
        for (qsizetype start = 0; start < n; ++start) {
            if (from[size_t(start)] == start || from[size_t(start)] < 0) continue;
            std::memcpy(static_cast<void *>(held), static_cast<const void *>(d + start), sizeof(TaskElement));
            qsizetype place = start;
            for (;;) {
                const qsizetype source = from[size_t(place)];
                from[size_t(place)] = -1;
                if (source == start) {
                    std::memcpy(static_cast<void *>(d + place), static_cast<const void *>(held), sizeof(TaskElement));
                    break;
                }
                std::memcpy(static_cast<void *>(d + place), static_cast<const void *>(d + source), sizeof(TaskElement));
                place = source;
            }
        }
        _elements.resize(qsizetype(order.size()));
        _meta.clear();
        // A short list gives back the room reserved for rows it did not read (a longer one keeps
        // it, untouched: copying the list out would cost more).
        if (_elements.size() * qsizetype(sizeof(TaskElement)) <= kShortList &&
            _elements.capacity() > 2 * _elements.size())
            _elements.squeeze();
        return std::move(_elements);
    }

private:
    static constexpr qsizetype kShortList = qsizetype(256) << 10; // bytes
    struct Meta {
        QString uid, parentUid, name;
        double order = 0;
        bool hasChilds = false;
        bool unnamedParent = false;
    };
    QList<TaskElement> _elements;
    std::vector<Meta> _meta;
};

// The rows a descent can read, by parent: the entries of parent p are
// entries[start[p]..start[p + 1]), each a pool index, or -(i + 1) for the i-th row that could
// not be built; in the order of a descent's own statement (orderNew).
struct DescentRows {
    std::vector<qsizetype> start;
    std::vector<qsizetype> entries;
    std::vector<std::exception_ptr> errors;
};

// Groups (parent, entry) pairs by parent, keeping their order within a parent, then orders each
// group by orderNew (stable).
DescentRows groupByParent(ElementPool &pool, const std::vector<std::pair<qsizetype, qsizetype>> &pairs,
                          std::vector<std::exception_ptr> errors) {
    DescentRows out;
    out.errors = std::move(errors);
    out.start.assign(size_t(pool.size()) + 1, 0);
    for (const auto &[parent, entry] : pairs) ++out.start[size_t(parent) + 1];
    for (size_t i = 1; i < out.start.size(); ++i) out.start[i] += out.start[i - 1];
    std::vector<qsizetype> fill(out.start.begin(), out.start.end() - 1);
    out.entries.resize(pairs.size());
    for (const auto &[parent, entry] : pairs) out.entries[size_t(fill[size_t(parent)]++)] = entry;
    const auto order = [&](qsizetype e) { return e >= 0 ? pool.order(e) : 0.0; };
    for (size_t p = 0; p + 1 < out.start.size(); ++p) {
        const auto from = out.entries.begin() + out.start[p], to = out.entries.begin() + out.start[p + 1];
        const auto before = [&](qsizetype a, qsizetype b) { return order(a) < order(b); };
        if (to - from > 1 && !std::is_sorted(from, to, before)) std::stable_sort(from, to, before);
    }
    return out;
}

// The descent rows of a list that holds every row a descent can read (its condition is the
// descent's own): each of its rows under its parent. `listParent`: the parent of each row among
// the list's rows, or -1.
DescentRows descentRowsOfList(ElementPool &pool, qsizetype listed, const std::vector<qsizetype> &listParent) {
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    pairs.reserve(size_t(listed));
    for (qsizetype i = 0; i < listed; ++i)
        if (!pool.parentUid(i).isEmpty() && listParent[size_t(i)] >= 0) pairs.emplace_back(listParent[size_t(i)], i);
    return groupByParent(pool, pairs, {});
}

// The rows under `parents` that the list did not read, when every row of the list passes the
// descents' condition (no calendar condition): one statement per level reads the children of
// that level's parents in full, leaving out the list's own rows, which are placed under their
// parents from memory; a level's parents are the rows of the level before with children of
// their own, each taken once.
DescentRows readRowsBesidesList(TaskRowReader &reader, const SqlQuery &condition, const QStringList &parents,
                                const QString &login, const QDateTime &now, ElementPool &pool, qsizetype listed,
                                QHash<QString, qsizetype> &byUid, int descriptionChars) {
    QHash<QString, std::vector<qsizetype>> listedUnder; // the list's rows by parent uid
    for (qsizetype i = 0; i < listed; ++i)
        if (!pool.parentUid(i).isEmpty()) listedUnder[pool.parentUid(i)].push_back(i);
    SqlQuery level;
    level.add(taskSelectFrom(true, false, descriptionChars))
            .add(QStringLiteral("t.parentUid IN (SELECT value FROM json_each(?))"))
            .add(condition)
            .add(QStringLiteral(" AND t.uid NOT IN (SELECT value FROM json_each(?))"));
    std::vector<std::pair<QString, std::exception_ptr>> failed; // parent, error
    std::vector<qsizetype> rows(static_cast<size_t>(listed));   // the list's rows, then those read here
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    QSet<QString> visited(parents.cbegin(), parents.cend());
    QStringList frontier = parents;
    while (!frontier.isEmpty()) {
        // The list's rows to leave out are those under this level's parents (a uid names one
        // row, with one parent); the others cannot be read here anyway.
        QStringList listedHere;
        for (const QString &parent : std::as_const(frontier))
            if (const auto under = listedUnder.constFind(parent); under != listedUnder.cend())
                for (qsizetype i : *under) listedHere.push_back(pool.uid(i));
        SqlQuery q;
        q.sql = level.sql;
        q.params = {DbValue(sql::jsonArray(frontier))};
        q.params.insert(q.params.end(), condition.params.begin(), condition.params.end());
        q.params.push_back(DbValue(sql::jsonArray(listedHere)));
        QStringList next;
        const auto reach = [&](qsizetype i) {
            if (!pool.hasChilds(i) || visited.contains(pool.uid(i))) return;
            visited.insert(pool.uid(i));
            next.push_back(pool.uid(i));
        };
        reader.readEach(q, login, now, [&](TaskRowReader::RowResult &&r) {
            if (r.error) {
                failed.emplace_back(r.parentUid, r.error);
                return;
            }
            const QString uid = r.element.uid;
            rows.push_back(pool.add(std::move(r.element), false));
            byUid.insert(uid, rows.back());
            reach(rows.back());
        });
        for (const QString &parent : std::as_const(frontier))
            if (const auto under = listedUnder.constFind(parent); under != listedUnder.cend())
                for (qsizetype i : *under) reach(i);
        frontier = std::move(next);
    }
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    pairs.reserve(rows.size());
    for (qsizetype i : rows) {
        const QString &parent = pool.parentUid(i);
        if (parent.isEmpty()) continue;
        const auto p = byUid.constFind(parent);
        if (p != byUid.cend()) pairs.emplace_back(*p, i);
    }
    std::vector<std::exception_ptr> errors;
    for (const auto &[parent, error] : failed) {
        const auto p = byUid.constFind(parent);
        if (p == byUid.cend()) continue; // under a row that could not be built: never reached
        errors.push_back(error);
        pairs.emplace_back(*p, -qsizetype(errors.size()));
    }
    return groupByParent(pool, pairs, std::move(errors));
}

DescentRows readDescentRows(TaskRowReader &reader, const std::optional<SqlQuery> &related, int canShowTask,
                            const QStringList &parents, const QString &login, const QDateTime &now, ElementPool &pool,
                            qsizetype listed, QHash<QString, qsizetype> &byUid, int descriptionChars) {
    const SqlQuery condition = descentCondition(related, canShowTask, login);
    if (!related)
        return readRowsBesidesList(reader, condition, parents, login, now, pool, listed, byUid, descriptionChars);
    SqlQuery reach;
    reach.add(QStringLiteral("WITH RECURSIVE reached(uid) AS (SELECT value FROM json_each(?) UNION"
                             " SELECT t.uid FROM Tasks t JOIN reached r ON t.parentUid = r.uid WHERE 1"),
              {sql::jsonArray(parents)})
            .add(condition)
            .add(QStringLiteral(")"));
    // The calendar's condition may leave out rows the list shows: which rows hang where comes
    // from the statement, and only the rows the list did not read are read in full.
    SqlQuery q = reach;
    q.add(QStringLiteral(" SELECT t.uid, t.parentUid FROM Tasks t WHERE t.parentUid IN (SELECT uid FROM reached)"))
            .add(condition);
    std::vector<std::pair<QString, QString>> found; // uid, parent
    QStringList missing;
    {
        sqlite::Statement st = reader.connection().prepare(q.sql);
        st.bindAll(q.params);
        while (st.step()) {
            found.emplace_back(st.column(0).textOr(), st.column(1).textOr());
            if (!byUid.contains(found.back().first)) missing.push_back(found.back().first);
        }
    }
    std::vector<std::pair<QString, std::exception_ptr>> failed; // parent, error
    if (!missing.isEmpty()) {
        SqlQuery full;
        full.add(taskSelectFrom(true, false, descriptionChars))
                .add(QStringLiteral("t.uid IN (SELECT value FROM json_each(?))"), {sql::jsonArray(missing)})
                .add(condition);
        reader.readEach(full, login, now, [&](TaskRowReader::RowResult &&r) {
            if (r.error) {
                failed.emplace_back(r.parentUid, r.error);
                return;
            }
            const QString uid = r.element.uid;
            byUid.insert(uid, pool.add(std::move(r.element), false));
        });
    }
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    pairs.reserve(found.size());
    std::vector<std::exception_ptr> errors;
    for (const auto &[uid, parent] : found) {
        const auto p = byUid.constFind(parent);
        if (p == byUid.cend()) continue; // under a row that could not be built: never reached
        if (const auto it = byUid.constFind(uid); it != byUid.cend()) {
            pairs.emplace_back(*p, *it);
            continue;
        }
        // Its full read failed: the row could not be built. (A named copy of the binding: clang 14
        // cannot capture a structured binding.)
        const auto &parentUid = parent;
        const auto bad =
                std::find_if(failed.cbegin(), failed.cend(), [&](const auto &f) { return f.first == parentUid; });
        if (bad == failed.cend()) continue;
        errors.push_back(bad->second);
        pairs.emplace_back(*p, -qsizetype(errors.size()));
    }
    return groupByParent(pool, pairs, std::move(errors));
}

// The parent names of the rows read without them: the name of the task the row's parentUid names,
// empty when there is none. Parents the load holds give theirs; one statement reads the others.
void nameParents(TaskRowReader &reader, ElementPool &pool, const QHash<QString, qsizetype> &byUid,
                 const std::vector<qsizetype> &listParent) {
    QStringList missing;
    QSet<QString> asked;
    std::vector<char> unknown(size_t(pool.size()), 0); // the parent is not in the pool
    for (qsizetype i = 0; i < pool.size(); ++i) {
        if (!pool.unnamedParent(i)) continue;
        // A parent among the list's rows is known already; the others may be rows a descent read.
        qsizetype parent = i < qsizetype(listParent.size()) ? listParent[size_t(i)] : -1;
        if (parent < 0)
            if (const auto p = byUid.constFind(pool.parentUid(i)); p != byUid.cend()) parent = *p;
        if (parent >= 0) {
            pool[i].parentName = pool.name(parent);
            continue;
        }
        unknown[size_t(i)] = 1;
        if (!asked.contains(pool.parentUid(i))) {
            asked.insert(pool.parentUid(i));
            missing.push_back(pool.parentUid(i));
        }
    }
    if (missing.isEmpty()) return;
    QHash<QString, QString> names;
    names.reserve(missing.size());
    sqlite::Statement st = reader.connection().prepare(
            QStringLiteral("SELECT uid, name FROM Tasks WHERE uid IN (SELECT value FROM json_each(?))"));
    st.bind(1, sql::jsonArray(missing));
    while (st.step()) {
        const DbValue name = st.column(1);
        if (!name.isNull()) names.insert(st.column(0).textOr(), name.textOr());
    }
    for (qsizetype i = 0; i < pool.size(); ++i)
        if (unknown[size_t(i)]) pool[i].parentName = names.value(pool.parentUid(i));
}

// Which of the list's rows close a loop of parent links among the list's rows (a row that is
// its own parent, or A under B under A): following parents from each row in statement order, the
// row whose parent is already on the way. Each loop is broken once, at that row, which the list
// then shows as a root with the rest of the loop below it. Each such task is logged once.
std::vector<char> rowsClosingParentLoops(const ElementPool &pool, qsizetype listed,
                                         const std::vector<qsizetype> &listParent) {
    enum : char { unseen, onPath, settled };
    std::vector<char> state(size_t(listed), unseen), closes(size_t(listed), 0);
    std::vector<qsizetype> path;
    for (qsizetype start = 0; start < listed; ++start) {
        path.clear();
        for (qsizetype i = start; state[size_t(i)] == unseen;) {
            state[size_t(i)] = onPath;
            path.push_back(i);
            const qsizetype parent = listParent[size_t(i)];
            if (parent < 0) break;
            if (state[size_t(parent)] == onPath) {
                closes[size_t(i)] = 1;
                break;
            }
            i = parent;
        }
        for (qsizetype i : path) state[size_t(i)] = settled;
    }
    static QMutex mutex;
    static QSet<QString> logged;
    for (qsizetype i = 0; i < listed; ++i) {
        if (!closes[size_t(i)]) continue;
        {
            const QMutexLocker lock(&mutex);
            if (logged.contains(pool.uid(i))) continue;
            logged.insert(pool.uid(i));
        }
        logger().warning(QStringLiteral("[TasksService.getTasksByFilter] parent loop broken: uid=%1 parentUid=%2 "
                                        "shown as a root")
                                 .arg(pool.uid(i), pool.parentUid(i)));
    }
    return closes;
}

// One node of a sub-tree: a pool element and the span of its children among the nodes.
struct TreeNode {
    qsizetype ref = 0;
    qsizetype first = 0;
    qsizetype count = 0;
};

// getRelatedTasksWithFlat over rows read beforehand: the same elements in the same order, and
// the same failure when a row under a visited parent cannot be built. The descendants are
// appended to `flat` (the direct children first, then deeper, child by child) and to `nodes`
// (the children of a node side by side); returns the span of the direct children. `seen`
// marks, by pool index, what the descent numbered `mark` has visited.
struct Descent {
    ElementPool &pool;
    const DescentRows &rows;
    std::vector<qsizetype> &flat;
    std::vector<TreeNode> &nodes;
    std::vector<int> &seen;
    int mark;

    std::pair<qsizetype, qsizetype> from(qsizetype parent) {
        seen[size_t(parent)] = mark;
        const auto begin = rows.entries.begin() + rows.start[size_t(parent)];
        const auto end = rows.entries.begin() + rows.start[size_t(parent) + 1];
        for (auto it = begin; it != end; ++it)
            if (*it < 0) std::rethrow_exception(rows.errors[size_t(-*it - 1)]);
        const qsizetype first = qsizetype(nodes.size());
        for (auto it = begin; it != end; ++it) {
            if (seen[size_t(*it)] == mark) continue;
            seen[size_t(*it)] = mark;
            nodes.push_back(TreeNode{*it});
            flat.push_back(*it);
        }
        const qsizetype count = qsizetype(nodes.size()) - first;
        for (qsizetype k = first; k < first + count; ++k) {
            if (!pool.hasChilds(nodes[size_t(k)].ref)) continue;
            const auto [f, c] = from(nodes[size_t(k)].ref);
            nodes[size_t(k)].first = f;
            nodes[size_t(k)].count = c;
        }
        return {first, count};
    }
};

// Builds the result's elements: a pool element is copied while other uses remain and moved into
// its last one, or always copied.
struct Builder {
    ElementPool &pool;
    const std::vector<TreeNode> &nodes;
    std::vector<int> uses; // empty: every use copies (the pool stays whole)

    // Builds the element in place at the end of `list` (which has room for it) and returns it.
    TaskElement &takeInto(QList<TaskElement> &list, qsizetype ref) {
        if (!uses.empty() && --uses[size_t(ref)] == 0) return list.emplace_back(std::move(pool[ref]));
        return list.emplace_back(pool[ref]);
    }
    void addChildren(TaskElement &e, qsizetype first, qsizetype count) {
        if (!count) return;
        e.subElements.reserve(e.subElements.size() + count);
        for (qsizetype k = first; k < first + count; ++k) {
            const TreeNode &n = nodes[size_t(k)];
            addChildren(takeInto(e.subElements, n.ref), n.first, n.count);
        }
    }
};

} // namespace

RelatedTasks getRelatedTasksWithFlat(TaskRowReader &reader, const std::optional<SqlQuery> &related, int canShowTask,
                                     const QString &parentUid, const QString &login, const QDateTime &now,
                                     QSet<QString> &visited) {
    visited.insert(parentUid);
    SqlQuery q;
    q.add(taskSelectFrom(true)).add(QStringLiteral("t.parentUid = ?"), {parentUid});
    q.add(descentCondition(related, canShowTask, login));
    q.add(QStringLiteral(" ORDER BY t.orderNew"));

    RelatedTasks out;
    for (TaskElement &e : reader.read(q, login, now)) {
        if (visited.contains(e.uid)) continue;
        visited.insert(e.uid);
        out.children.push_back(std::move(e));
    }
    out.flat = out.children;
    for (TaskElement &child : out.children) {
        if (!child.hasChilds) continue;
        RelatedTasks deeper = getRelatedTasksWithFlat(reader, related, canShowTask, child.uid, login, now, visited);
        out.flat.append(deeper.flat);
        child.subElements.append(deeper.children);
    }
    return out;
}

namespace {
// The series' own time of day of the occurrences whose begin was moved over the hour the clocks
// skip, by uid, with the begin each was given.
QHash<QString, std::pair<QString, QTime>> movedSeriesTimes(sqlite::Connection &db) {
    QHash<QString, std::pair<QString, QTime>> out;
    try {
        for (const DbRow &r : db.query(QStringLiteral("SELECT uid, termBegin, seriesTime FROM Repeat_series_times"))) {
            const QTime t = QTime::fromString(r.value("seriesTime").textOr(), QStringLiteral("HH:mm:ss"));
            if (t.isValid()) out.insert(r.value("uid").textOr(), {r.value("termBegin").textOr(), t});
        }
    } catch (const std::exception &) {
        // A file without the table has nothing moved.
    }
    return out;
}
} // namespace

QList<TaskElement> getRepeatedTasks(TaskRowReader &reader, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                                    const QString &login, const QDateTime &now) {
    // "+t.performerEmail" keeps the planner off the performer's index: in a personal account nearly
    // every task is the user's own, and the index would lead it to every row of the table, one
    // look-up at a time, to sort the few series afterwards (four times the walk in list order).
    // "+t.orderNew, t.rowid" keeps it off the order's index too: the table is read in its own
    // order and the few series sorted after, in the order the index gives (equal orders by rowid),
    // where walking the index went to every row of the table out of its order.
    // A series whose walk begins after the range's end gives no date of it: its first cursor is
    // its start (daily, weekly), the 1st of its start's month or later (monthly), the 1st of
    // January of its start's year or later (yearly). Its start is its own begin, or its
    // customer's where it has none; a row without the mirrors is read all the same.
    const QDate last = rangeEnd.date();
    const auto at = [](const QDate &day) { return wallClockMillis(QDateTime(day, QTime(0, 0), Qt::UTC)); };
    const qint64 afterDay = at(last.addDays(1));
    const qint64 afterMonth = at(QDate(last.year(), last.month(), 1).addMonths(1));
    const qint64 afterYear = at(QDate(last.year() + 1, 1, 1));
    SqlQuery q;
    q.add(taskSelectFrom(true))
            .add(QStringLiteral(
                         "t.seriesType != 0 AND +t.performerEmail = ? AND t.canShowTask != 0 AND t.status NOT IN (1, 7)"
                         " AND (CASE WHEN t.intTermBegin = ? THEN t.intCustomerTermBegin ELSE t.intTermBegin END IS NULL"
                         " OR CASE WHEN t.intTermBegin = ? THEN t.intCustomerTermBegin ELSE t.intTermBegin END"
                         " < CASE t.seriesType WHEN 1 THEN ? WHEN 2 THEN ? WHEN 3 THEN ? ELSE ? END)"
                         " ORDER BY +t.orderNew, t.rowid"),
                 {login, wallClockMillis(emptyTaskBegin()), wallClockMillis(emptyTaskBegin()), afterDay, afterDay,
                  afterMonth, afterYear});
    QList<TaskElement> out;
    const QList<TaskElement> series = reader.read(q, login, now);
    const auto moved =
            series.isEmpty() ? QHash<QString, std::pair<QString, QTime>>{} : movedSeriesTimes(reader.connection());
    for (const TaskElement &e : series) {
        const qint64 length = e.termBegin.msecsTo(e.termEnd);
        // A series whose current begin was moved over the skipped hour goes on at its own time.
        TaskElement start = e;
        const auto it = moved.constFind(e.uid.toUpper());
        if (it != moved.cend() && it->first == rowmodel::formatDate(e.termBegin))
            start.termBegin = QDateTime(e.termBegin.date(), it->second, Qt::UTC);
        for (const QDateTime &d : CalendarUtils::getRepeatedDatesForRange(start, rangeStart, rangeEnd)) {
            TaskElement copy = e;
            // An occurrence whose time of day falls into the skipped hour of a daylight-saving
            // night begins after the jump, by as much as it would have after the gap's start.
            const QDateTime begin = task_repeat::existingWallTime(d);
            copy.termBeginRepeat = begin;
            copy.termEndRepeat = begin.addMSecs(length);
            out.push_back(std::move(copy));
        }
    }
    return out;
}

QList<TaskElement> sortElements(QList<TaskElement> elements) {
    const qsizetype n = elements.size();
    const size_t count = static_cast<size_t>(n);
    // The later element of a uid stands for it, as parents are found by uid.
    QHash<QString, qsizetype> byUid;
    byUid.reserve(n);
    for (qsizetype i = 0; i < n; ++i) byUid.insert(elements[i].uid, i);
    std::vector<std::vector<qsizetype>> children(count);
    std::vector<char> isRoot(count, 0);
    for (qsizetype i = 0; i < n; ++i) {
        const QString &parent = elements[i].parentUid;
        const auto it = parent.isEmpty() ? byUid.cend() : byUid.constFind(parent);
        if (it != byUid.cend() && *it != i) children[size_t(*it)].push_back(i);
        else isRoot[size_t(i)] = 1;
    }
    // Each root's tree, depth first: every element is placed once (a cycle of parents ends where
    // it meets a placed one), after its parent in `order`.
    std::vector<char> placed(count, 0);
    std::vector<std::vector<qsizetype>> nestedUnder(count);
    std::vector<qsizetype> order;
    order.reserve(count);
    std::vector<std::pair<qsizetype, size_t>> stack;
    const auto place = [&](qsizetype r) {
        placed[size_t(r)] = 1;
        order.push_back(r);
        stack.push_back({r, 0});
        while (!stack.empty()) {
            auto &[i, next] = stack.back();
            const std::vector<qsizetype> &kids = children[size_t(i)];
            while (next < kids.size() && placed[size_t(kids[next])]) ++next;
            if (next == kids.size()) {
                stack.pop_back();
                continue;
            }
            const qsizetype c = kids[next++];
            placed[size_t(c)] = 1;
            nestedUnder[size_t(i)].push_back(c);
            order.push_back(c);
            stack.push_back({c, 0});
        }
    };
    for (qsizetype r = 0; r < n; ++r)
        if (isRoot[size_t(r)]) place(r);
    // Elements whose parents lead round in a loop have no root above them: the first of each
    // loop stands as a root with the others below it, so that none of them is lost.
    if (order.size() < count)
        for (qsizetype r = 0; r < n; ++r)
            if (!placed[size_t(r)]) {
                isRoot[size_t(r)] = 1;
                place(r);
            }
    // Deepest first, each element moves into its parent once its own sub-tree is complete; the
    // roots stay where they are, in their order.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        for (qsizetype c : nestedUnder[size_t(*it)]) elements[*it].subElements.push_back(std::move(elements[c]));
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (isRoot[size_t(i)]) {
            if (kept != i) elements[kept] = std::move(elements[i]);
            ++kept;
        }
    elements.erase(elements.begin() + kept, elements.end());
    return elements;
}

QList<TaskElement> removeNestedDuplicateRoots(QList<TaskElement> roots) {
    QSet<QString> nested;
    std::function<void(const QList<TaskElement> &)> walk = [&](const QList<TaskElement> &list) {
        for (const TaskElement &e : list) {
            if (nested.contains(e.uid)) continue;
            nested.insert(e.uid);
            walk(e.subElements);
        }
    };
    for (const TaskElement &r : std::as_const(roots)) walk(r.subElements);
    if (nested.isEmpty()) return roots;
    roots.removeIf([&](const TaskElement &r) { return nested.contains(r.uid); });
    return roots;
}

namespace {

// The rows a first screen walks on the order index before it reads the list by its condition, and
// the most a second, longer walk may take (where the first found some of the list's rows).
constexpr int kFirstScreenWalk = 4096;
constexpr qint64 kFirstScreenWalkAtMost = 32768;

// A walk of a first screen: the rows up to the order of the walk's last row (`whole`: every row,
// the file having fewer).
struct OrderWalk {
    DbValue atMost;
    bool whole = false;
};

// The walk over the first `rows` rows of the order.
std::optional<OrderWalk> orderWalk(sqlite::Connection &db, qint64 rows) {
    sqlite::Statement at = db.prepare(
            QStringLiteral("SELECT orderNew FROM Tasks INDEXED BY idx_tasks_order ORDER BY orderNew LIMIT 1 OFFSET %1")
                    .arg(rows - 1));
    if (at.step()) return OrderWalk{at.column(0), false};
    sqlite::Statement last = db.prepare(QStringLiteral("SELECT MAX(orderNew) FROM Tasks"));
    if (last.step() && !last.column(0).isNull()) return OrderWalk{last.column(0), true};
    return std::nullopt;
}

// None when a walk cannot stand for the list's order: a row without an order comes first in the
// list but never on a walk (nor without tasks, or without the index).
std::optional<OrderWalk> firstScreenWalk(sqlite::Connection &db) {
    try {
        if (db.prepare(QStringLiteral("SELECT 1 FROM Tasks INDEXED BY idx_tasks_order WHERE orderNew IS NULL LIMIT 1"))
                    .step())
            return std::nullopt;
        return orderWalk(db, kFirstScreenWalk);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("The first screen's walk on the order index failed"),
                       QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

// The statement's input of a list read.
TaskListQueryInput listInput(TaskRowReader &reader, const TaskListRequest &request) {
    TaskListQueryInput input{request.argument,       request.login, request.canShowTask,
                             request.overdueInToday, request.uid,   request.now};
    input.withParentName = false;
    if (request.argument && request.argument->taskType == TaskType::search)
        if (const std::optional<QString> text = searchText(*request.argument))
            input.searchRows = rowidsJson(*findSearchedTasks(reader.connection(), *text));
    return input;
}

// The list's trees; with `cut` (the first rows of the user's own or of the others' only), how
// many rows the cut statement gave goes to `listedRows`.
struct ListCut {
    bool own = true;
    int rows = 0;
    // The first rows are looked for on this walk first; the list is read by its condition only
    // when the walk ends before they are found.
    std::optional<OrderWalk> walk;
};

TaskListResult readTaskList(TaskRowReader &reader, const TaskListRequest &request, std::optional<ListCut> cut,
                            qsizetype *listedRows) {
    TaskListQueryInput input = listInput(reader, request);
    TaskListQueryInput whole = input;
    if (cut) {
        input.ownRows = cut->own;
        input.limit = cut->rows;
    }
    const auto statement = buildTaskListStatement(input);
    if (!statement) return {};

    // The list's rows stay in the pool until the result is put together: they stand for
    // themselves where a descent reads them again.
    const qsizetype bound = taskRowsBound(reader.connection());
    ElementPool pool(cut ? qsizetype(cut->rows) : request.argument ? std::min(bound, kReservedRowsAtMost) : bound);
    bool read = false;
    // The walk, then (when it found a few of the rows) one long enough to find them all, going by
    // how many the first found.
    std::optional<OrderWalk> walk = cut ? cut->walk : std::nullopt;
    for (int turn = 0; walk && !read && turn < 2; ++turn) {
        TaskListQueryInput walked = input;
        walked.orderAtMost = walk->atMost;
        const auto walking = buildTaskListStatement(walked);
        if (!walking) break;
        reader.forEach(walking->list, request.login, request.now,
                       [&](TaskElement &&e) { pool.add(std::move(e), false); });
        read = walk->whole || pool.size() >= cut->rows;
        const qint64 found = pool.size();
        if (read) break;
        pool.clear();
        const qint64 longer = found > 0 ? qint64(kFirstScreenWalk) * cut->rows * 3 / (2 * found) : 0;
        walk = turn == 0 && found > 0 && longer <= kFirstScreenWalkAtMost ? orderWalk(reader.connection(), longer)
                                                                          : std::nullopt;
    }
    if (!read)
        reader.forEach(statement->list, request.login, request.now,
                       [&](TaskElement &&e) { pool.add(std::move(e), false); });
    const qsizetype listed = pool.size();
    if (listedRows) *listedRows = listed;
    QHash<QString, qsizetype> byUid;
    byUid.reserve(listed);
    for (qsizetype i = 0; i < listed; ++i) byUid.insert(pool.uid(i), i);
    std::vector<qsizetype> listParent(size_t(listed), -1);
    for (qsizetype i = 0; i < listed; ++i)
        if (const auto p = byUid.constFind(pool.parentUid(i)); p != byUid.cend()) listParent[size_t(i)] = *p;
    // A cut list's row whose parent is in the whole list (of either owner, past the cut) is no
    // root there: it hangs in its parent's tree.
    std::vector<char> nestedPastCut(cut ? size_t(listed) : 0, 0);
    if (cut) {
        QJsonArray parents;
        QSet<QString> asked;
        for (qsizetype i = 0; i < listed; ++i) {
            const QString &parent = pool.parentUid(i);
            if (listParent[size_t(i)] < 0 && !parent.isEmpty() && !asked.contains(parent)) {
                asked.insert(parent);
                parents.append(parent);
            }
        }
        if (!parents.isEmpty()) {
            whole.uidsJson = QString::fromUtf8(QJsonDocument(parents).toJson(QJsonDocument::Compact));
            QSet<QString> listedParents;
            if (const auto check = buildTaskListStatement(whole))
                reader.forEach(check->list, request.login, request.now,
                               [&](TaskElement &&e) { listedParents.insert(e.uid); });
            for (qsizetype i = 0; i < listed; ++i)
                if (listParent[size_t(i)] < 0 && listedParents.contains(pool.parentUid(i)))
                    nestedPastCut[size_t(i)] = 1;
        }
    }
    // The roots, in statement order; the others are read again under their root. A row whose
    // parent chain comes back to itself within the list is also a root, or the whole loop would
    // vanish from the list.
    const std::vector<char> closesLoop = rowsClosingParentLoops(pool, listed, listParent);
    std::vector<qsizetype> roots;
    for (qsizetype i = 0; i < listed; ++i)
        if ((listParent[size_t(i)] < 0 && !(cut && nestedPastCut[size_t(i)])) || closesLoop[size_t(i)])
            roots.push_back(i);

    if (request.needRepeatTasks && statement->effectiveType && request.argument) {
        if (const auto range = repeatRange(*statement->effectiveType, *request.argument, request.now)) {
            try {
                for (TaskElement &e : getRepeatedTasks(reader, range->first, range->second, request.login, request.now))
                    roots.push_back(pool.add(std::move(e)));
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error in _getRepeatedTasks"), QString::fromUtf8(e.what()));
            }
        }
    }
    // The roots as they were read, before the descents give them sub-trees.
    std::vector<qsizetype> flat = roots;
    flat.reserve(size_t(pool.size()));

    // One descent per parent, the list's roots with children (the statement reads each uid
    // once): occurrences of a series share their root's sub-tree, which comes first.
    std::vector<std::pair<qsizetype, size_t>> parentRoots; // pool index, place among the roots
    QStringList parents;
    for (size_t k = 0; k < roots.size(); ++k)
        if (roots[k] < listed && pool.hasChilds(roots[k])) {
            parentRoots.emplace_back(roots[k], k);
            parents.push_back(pool.uid(roots[k]));
        }

    std::vector<std::pair<qsizetype, qsizetype>> rootChildren(roots.size(), {0, 0});
    std::vector<TreeNode> nodes;
    // Without a condition of its own (no argument, no uid) the list is every row that passes the
    // descents' condition: the sub-trees come from its rows, with nothing read again. Otherwise
    // one statement reads the rows of all descents; should it fail, each descent reads its own.
    std::optional<DescentRows> rows;
    if (!parents.isEmpty()) {
        if (!request.argument && !request.uid) {
            rows = descentRowsOfList(pool, listed, listParent);
        } else {
            try {
                rows = readDescentRows(reader, statement->related, request.canShowTask, parents, request.login,
                                       request.now, pool, listed, byUid, statement->descriptionChars);
            } catch (const std::exception &) {
                rows.reset();
            }
        }
    }
    std::vector<int> seen(rows ? size_t(pool.size()) : 0, -1);
    for (qsizetype p = 0; p < parents.size(); ++p) {
        const QString &uid = parents[p];
        const auto [parentRef, rootPlace] = parentRoots[size_t(p)];
        const size_t flatBefore = flat.size(), nodesBefore = nodes.size();
        std::pair<qsizetype, qsizetype> span{0, 0};
        try {
            if (rows) {
                span = Descent{pool, *rows, flat, nodes, seen, int(p)}.from(parentRef);
            } else {
                QSet<QString> visited;
                RelatedTasks related = getRelatedTasksWithFlat(reader, statement->related, request.canShowTask, uid,
                                                               request.login, request.now, visited);
                for (TaskElement &e : related.flat) flat.push_back(pool.add(std::move(e)));
                span.first = qsizetype(nodes.size());
                for (TaskElement &e : related.children) nodes.push_back(TreeNode{pool.add(std::move(e))});
                span.second = qsizetype(nodes.size()) - span.first;
            }
        } catch (const std::exception &e) {
            flat.resize(flatBefore);
            nodes.resize(nodesBefore);
            if (request.failOnRelatedReadError) throw;
            logger().error(QStringLiteral("Error with method _getRelatedTasksWithUids [TasksListServiceImpl]"),
                           QString::fromUtf8(e.what()));
            continue;
        }
        rootChildren[rootPlace] = span;
    }

    nameParents(reader, pool, byUid, listParent);

    // Without occurrences a row stands once in the flat list. Elements equal by value are the
    // same row here, but for the rows each descent read on its own.
    const bool dedupe = !request.needRepeatTasks;
    const bool ownReads = !rows && !parents.isEmpty();
    if (dedupe && !ownReads) {
        std::vector<char> kept(size_t(pool.size()), 0);
        flat.erase(std::remove_if(flat.begin(), flat.end(),
                                  [&](qsizetype r) { return std::exchange(kept[size_t(r)], 1) != 0; }),
                   flat.end());
    }
    // When the flat list holds each element once, the trees take copies and the flat list is the
    // pool itself, put in order; otherwise a pool element is copied while other uses remain and
    // moved into its last one.
    std::vector<char> inFlat(size_t(pool.size()), 0);
    bool flatOnce = true;
    for (qsizetype r : flat) flatOnce = flatOnce && !std::exchange(inFlat[size_t(r)], 1);
    Builder build{pool, nodes, std::vector<int>(flatOnce ? 0 : size_t(pool.size()), 0)};
    if (!flatOnce) {
        for (qsizetype r : flat) ++build.uses[size_t(r)];
        for (qsizetype r : roots) ++build.uses[size_t(r)];
        for (const TreeNode &n : nodes) ++build.uses[size_t(n.ref)];
    }

    TaskListResult result;
    if (!flatOnce) {
        result.flat = reservedList<TaskElement>(qsizetype(flat.size()));
        for (qsizetype r : flat) build.takeInto(result.flat, r);
        if (dedupe && ownReads) result.flat = dedupeByValue(std::move(result.flat));
    }
    QList<TaskElement> rootList = reservedList<TaskElement>(qsizetype(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i)
        build.addChildren(build.takeInto(rootList, roots[i]), rootChildren[i].first, rootChildren[i].second);
    if (flatOnce) {
        result.flat = pool.takeInOrder(flat);
        if (dedupe && ownReads) result.flat = dedupeByValue(std::move(result.flat));
    }

    // The user's own roots stay in place; everyone else's move out.
    // Without a condition of its own the trees hold only the list's rows, each under its parent
    // in the list, while a root's parent is not in the list (or the root closes a loop, whose
    // other rows all hang below it): no root is nested in a tree or under another root.
    const bool onlyListRows = !request.argument && !request.uid;
    QList<TaskElement> trees =
            onlyListRows ? std::move(rootList) : removeNestedDuplicateRoots(sortElements(std::move(rootList)));
    qsizetype mine = 0;
    for (qsizetype i = 0; i < trees.size(); ++i) {
        if (!isMine(trees[i])) {
            result.others.push_back(std::move(trees[i]));
            continue;
        }
        if (mine != i) trees[mine] = std::move(trees[i]);
        ++mine;
    }
    trees.erase(trees.begin() + mine, trees.end());
    result.mine = std::move(trees);
    std::stable_sort(result.others.begin(), result.others.end(),
                     [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; });
    return result;
}

} // namespace

namespace {

// A day's list (Today without the overdue tasks, or one date): its candidates come from the term
// indexes, read again by every statement of a cut, and a day holds few tasks. A cut took its
// look at the order's start and the walks and reads of either owner's part, three to seven such
// statements (70 ms at 100 000 tasks) before the whole list's read (30 ms) came after it.
bool isOneDay(const TaskListRequest &request) {
    if (!request.argument) return false;
    const TaskArgument &a = *request.argument;
    if (a.taskType == TaskType::today) return !request.overdueInToday;
    if (a.taskType != TaskType::date) return false;
    // A date of today is Today's list, with its overdue tasks when they are shown there.
    const QDateTime *d = a.date();
    return !(request.overdueInToday && d && !a.projectUids && d->date() == request.now.date());
}

} // namespace

TaskListResult getTasksByFilter(TaskRowReader &reader, const TaskListRequest &request) {
    if (request.firstRows <= 0) return readTaskList(reader, request, std::nullopt, nullptr);
    // A day's list is read whole at once: see isOneDay.
    if (isOneDay(request)) {
        TaskListRequest whole = request;
        whole.firstRows = 0;
        return readTaskList(reader, whole, std::nullopt, nullptr);
    }
    // The own roots come first among the own, the others' among the others' (by their order, as
    // the whole list has them): each part's first rows give the start of each.
    qsizetype ownRows = 0, otherRows = 0;
    // A long list's first rows lie among the first rows of the file's order.
    const std::optional<OrderWalk> walk = firstScreenWalk(reader.connection());
    if (walk && !walk->whole) {
        // A list with no row there is short (or lies late in the order): it is read whole at
        // once, where its two parts and then the whole list would each be read by its condition.
        TaskListQueryInput first = listInput(reader, request);
        first.orderAtMost = walk->atMost;
        first.limit = 1;
        bool any = false;
        if (const auto statement = buildTaskListStatement(first))
            reader.forEach(statement->list, request.login, request.now, [&](TaskElement &&) { any = true; });
        if (!any) {
            TaskListRequest whole = request;
            whole.firstRows = 0;
            return readTaskList(reader, whole, std::nullopt, nullptr);
        }
    }
    TaskListResult own = readTaskList(reader, request, ListCut{true, request.firstRows, walk}, &ownRows);
    TaskListResult others = readTaskList(reader, request, ListCut{false, request.firstRows, walk}, &otherRows);
    // Both parts ended before the cut: the list is no longer than this, and is read whole.
    if (ownRows < request.firstRows && otherRows < request.firstRows) {
        TaskListRequest whole = request;
        whole.firstRows = 0;
        return readTaskList(reader, whole, std::nullopt, nullptr);
    }
    TaskListResult out;
    out.partial = true;
    out.flat = std::move(own.flat);
    out.flat.append(std::move(others.flat));
    out.mine = std::move(own.mine);
    out.mine.append(std::move(others.mine));
    out.others = std::move(own.others);
    out.others.append(std::move(others.others));
    std::stable_sort(out.others.begin(), out.others.end(),
                     [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; });
    return out;
}

} // namespace vel
