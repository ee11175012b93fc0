#include "data/services/tasks_service/task_list_loader.h"

#include "core/utils/logger/logger.h"
#include "domain/models/calendar/calendar_utils.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <unordered_map>

namespace vel {

namespace {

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

// Every row the descents from `parents` can read, found by one statement: the rows that pass a
// descent's condition and hang, through such rows, under one of the parents. A row the list
// itself read stands for itself (same columns, same reader); only the others are read in full.
// Grouped by parent in the order of a descent's own statement (orderNew).
struct DescentRow {
    const TaskElement *element = nullptr;
    std::exception_ptr error;
};
struct DescentRows {
    QList<TaskRowReader::RowResult> fetched;
    std::vector<DescentRow> rows;
    QHash<QString, QList<qsizetype>> byParent;
};

QString jsonArray(const QStringList &values) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

DescentRows readDescentRows(TaskRowReader &reader, const std::optional<SqlQuery> &related, int canShowTask,
                            const QStringList &parents, const QString &login, const QDateTime &now,
                            const QList<TaskElement> &listed, const QHash<QString, qsizetype> &listedByUid) {
    const SqlQuery condition = descentCondition(related, canShowTask, login);
    SqlQuery q;
    q.add(QStringLiteral("WITH RECURSIVE reached(uid) AS (SELECT value FROM json_each(?) UNION"
                         " SELECT t.uid FROM Tasks t JOIN reached r ON t.parentUid = r.uid WHERE 1"),
          {jsonArray(parents)})
            .add(condition)
            .add(QStringLiteral(
                    ") SELECT t.uid, t.parentUid FROM Tasks t WHERE t.parentUid IN (SELECT uid FROM reached)"))
            .add(condition);
    std::vector<std::pair<QString, QString>> found; // uid, parent
    QStringList missing;
    {
        sqlite::Statement st = reader.connection().prepare(q.sql);
        st.bindAll(q.params);
        while (st.step()) {
            found.emplace_back(st.column(0).textOr(), st.column(1).textOr());
            if (!listedByUid.contains(found.back().first)) missing.push_back(found.back().first);
        }
    }
    DescentRows out;
    QHash<QString, qsizetype> fetchedByUid;
    if (!missing.isEmpty()) {
        SqlQuery full;
        full.add(taskSelectFrom(true))
                .add(QStringLiteral("t.uid IN (SELECT value FROM json_each(?))"), {jsonArray(missing)})
                .add(condition);
        out.fetched = reader.readEach(full, login, now);
        fetchedByUid.reserve(out.fetched.size());
        for (qsizetype i = 0; i < out.fetched.size(); ++i)
            if (!out.fetched[i].error) fetchedByUid.insert(out.fetched[i].element.uid, i);
    }
    out.rows.reserve(found.size());
    out.byParent.reserve(qsizetype(found.size()));
    for (const auto &[uid, parent] : found) {
        DescentRow row;
        if (const auto it = listedByUid.constFind(uid); it != listedByUid.cend()) {
            row.element = &listed[*it];
        } else if (const auto f = fetchedByUid.constFind(uid); f != fetchedByUid.cend()) {
            row.element = &out.fetched[*f].element;
        } else {
            // Its full read failed: the row could not be built.
            const auto bad = std::find_if(out.fetched.cbegin(), out.fetched.cend(),
                                          [&](const auto &r) { return r.error && r.parentUid == parent; });
            if (bad == out.fetched.cend()) continue;
            row.error = bad->error;
        }
        out.byParent[parent].push_back(qsizetype(out.rows.size()));
        out.rows.push_back(row);
    }
    // Sorted here rather than by the statement: an ORDER BY would walk the whole order index.
    const auto order = [&](qsizetype i) {
        return out.rows[size_t(i)].element ? out.rows[size_t(i)].element->orderNew : 0.0;
    };
    for (QList<qsizetype> &group : out.byParent)
        std::stable_sort(group.begin(), group.end(), [&](qsizetype a, qsizetype b) { return order(a) < order(b); });
    return out;
}

// The descent rows of a list that holds every row a descent can read (its condition is the
// descent's own): each row under its parent, in the list's order (orderNew).
DescentRows descentRowsOf(const QList<TaskElement> &listed) {
    DescentRows out;
    out.rows.reserve(size_t(listed.size()));
    for (const TaskElement &e : listed) {
        if (e.parentUid.isEmpty()) continue;
        out.byParent[e.parentUid].push_back(qsizetype(out.rows.size()));
        out.rows.push_back(DescentRow{&e, {}});
    }
    return out;
}

// getRelatedTasksWithFlat over rows read beforehand: the same elements in the same order, and
// the same failure when a row under a visited parent cannot be built. The descendants are
// appended to `flat` (the direct children first, then deeper, child by child); the direct
// children, each with its sub-tree, are returned.
QList<TaskElement> descend(const DescentRows &rows, const QString &parentUid, QSet<QString> &visited,
                           QList<TaskElement> &flat) {
    visited.insert(parentUid);
    QList<TaskElement> children;
    const auto group = rows.byParent.constFind(parentUid);
    if (group == rows.byParent.cend()) return children;
    for (qsizetype i : *group)
        if (rows.rows[size_t(i)].error) std::rethrow_exception(rows.rows[size_t(i)].error);
    children.reserve(group->size());
    for (qsizetype i : *group) {
        const TaskElement &e = *rows.rows[size_t(i)].element;
        if (visited.contains(e.uid)) continue;
        visited.insert(e.uid);
        children.push_back(e);
    }
    flat.append(children);
    for (TaskElement &child : children) {
        if (!child.hasChilds) continue;
        QList<TaskElement> deeper = descend(rows, child.uid, visited, flat);
        if (child.subElements.isEmpty()) child.subElements = std::move(deeper);
        else child.subElements.append(std::move(deeper));
    }
    return children;
}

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

QList<TaskElement> getRepeatedTasks(TaskRowReader &reader, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                                    const QString &login, const QDateTime &now) {
    SqlQuery q;
    q.add(taskSelectFrom(true))
            .add(QStringLiteral(
                         "t.seriesType != 0 AND t.performerEmail = ? AND t.canShowTask != 0 AND t.status NOT IN (1, 7)"
                         " ORDER BY t.orderNew"),
                 {login});
    QList<TaskElement> out;
    for (const TaskElement &e : reader.read(q, login, now)) {
        const qint64 length = e.termBegin.msecsTo(e.termEnd);
        for (const QDateTime &d : CalendarUtils::getRepeatedDatesForRange(e, rangeStart, rangeEnd)) {
            TaskElement copy = e;
            copy.termBeginRepeat = d;
            copy.termEndRepeat = d.addMSecs(length);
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
    for (qsizetype r = 0; r < n; ++r) {
        if (!isRoot[size_t(r)]) continue;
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

TaskListResult getTasksByFilter(TaskRowReader &reader, const TaskListRequest &request) {
    TaskListQueryInput input{request.argument,       request.login, request.canShowTask,
                             request.overdueInToday, request.uid,   request.now};
    const auto statement = buildTaskListStatement(input);
    if (!statement) return {};

    // The list's rows stay as read until the descents are done: they stand for themselves there.
    const QList<TaskElement> listed = reader.read(statement->list, request.login, request.now);
    QHash<QString, qsizetype> listedByUid;
    listedByUid.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) listedByUid.insert(listed[i].uid, i);
    QList<TaskElement> rootList;
    for (const TaskElement &e : listed)
        if (!listedByUid.contains(e.parentUid)) rootList.push_back(e); // the others are read again under their root
    QSet<QString> withChildren;
    for (const TaskElement &e : std::as_const(rootList))
        if (e.hasChilds) withChildren.insert(e.uid);

    if (request.needRepeatTasks && statement->effectiveType && request.argument) {
        if (const auto range = repeatRange(*statement->effectiveType, *request.argument, request.now)) {
            try {
                rootList.append(getRepeatedTasks(reader, range->first, range->second, request.login, request.now));
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error in _getRepeatedTasks"), QString::fromUtf8(e.what()));
            }
        }
    }
    // The roots as they were read, before the descents give them sub-trees.
    QList<TaskElement> flat = rootList;
    const qsizetype rootCount = rootList.size();

    // One descent per parent: occurrences of a series share their root's sub-tree.
    QHash<QString, qsizetype> firstRoot;
    for (qsizetype i = rootCount - 1; i >= 0; --i) firstRoot[rootList[i].uid] = i;
    // The rows of all descents at once; a statement that fails leaves each descent to read its own.
    std::optional<DescentRows> prefetched;
    QStringList parents;
    for (qsizetype i = 0; i < rootCount; ++i)
        if (withChildren.contains(rootList[i].uid)) parents.push_back(rootList[i].uid);
    parents.removeDuplicates();
    // Without a condition of its own (no argument, no uid) the list is every row that passes the
    // descents' condition: the sub-trees come from its rows, with nothing read again.
    const bool listHoldsDescents = !request.argument && !request.uid;
    if (!parents.isEmpty() && listHoldsDescents) {
        prefetched = descentRowsOf(listed);
    } else if (!parents.isEmpty()) {
        try {
            prefetched = readDescentRows(reader, statement->related, request.canShowTask, parents, request.login,
                                         request.now, listed, listedByUid);
        } catch (const std::exception &) {
            prefetched.reset();
        }
    }
    for (const QString &uid : std::as_const(parents)) {
        QSet<QString> visited;
        QList<TaskElement> children;
        const qsizetype flatBefore = flat.size();
        try {
            if (prefetched) {
                children = descend(*prefetched, uid, visited, flat);
            } else {
                RelatedTasks related = getRelatedTasksWithFlat(reader, statement->related, request.canShowTask, uid,
                                                               request.login, request.now, visited);
                flat.append(std::move(related.flat));
                children = std::move(related.children);
            }
        } catch (const std::exception &e) {
            flat.resize(flatBefore);
            if (request.failOnRelatedReadError) throw;
            logger().error(QStringLiteral("Error with method _getRelatedTasksWithUids [TasksListServiceImpl]"),
                           QString::fromUtf8(e.what()));
            continue;
        }
        rootList[firstRoot.value(uid)].subElements.append(std::move(children));
    }
    prefetched.reset();

    TaskListResult result;
    result.flat = request.needRepeatTasks ? std::move(flat) : dedupeByValue(std::move(flat));
    // The user's own roots stay in place; everyone else's move out.
    QList<TaskElement> roots = removeNestedDuplicateRoots(sortElements(std::move(rootList)));
    qsizetype mine = 0;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        if (!isMine(roots[i])) {
            result.others.push_back(std::move(roots[i]));
            continue;
        }
        if (mine != i) roots[mine] = std::move(roots[i]);
        ++mine;
    }
    roots.erase(roots.begin() + mine, roots.end());
    result.mine = std::move(roots);
    std::stable_sort(result.others.begin(), result.others.end(),
                     [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; });
    return result;
}

} // namespace vel
