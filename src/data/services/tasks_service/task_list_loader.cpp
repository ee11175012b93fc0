#include "data/services/tasks_service/task_list_loader.h"

#include "core/utils/logger/logger.h"
#include "domain/models/calendar/calendar_utils.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

namespace vel {

namespace {

bool isMine(const TaskElement &e) { return e.type == TaskAssignmentType::my || e.type == TaskAssignmentType::byMe; }

QList<TaskElement> dedupeByValue(const QList<TaskElement> &list) {
    QList<TaskElement> out;
    out.reserve(list.size());
    std::unordered_multimap<size_t, qsizetype> seen;
    seen.reserve(size_t(list.size()));
    for (const TaskElement &e : list) {
        const size_t h = qHash(e);
        const auto [from, to] = seen.equal_range(h);
        if (std::any_of(from, to, [&](const auto &p) { return out[p.second] == e; })) continue;
        seen.emplace(h, out.size());
        out.push_back(e);
    }
    return out;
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

} // namespace

RelatedTasks getRelatedTasksWithFlat(TaskRowReader &reader, const std::optional<SqlQuery> &related, int canShowTask,
                                     const QString &parentUid, const QString &login, const QDateTime &now,
                                     QSet<QString> &visited) {
    visited.insert(parentUid);
    SqlQuery q;
    q.add(taskSelectFrom(true)).add(QStringLiteral("t.parentUid = ?"), {parentUid});
    if (related) q.add(QStringLiteral(" AND (")).add(*related).add(QStringLiteral(")"));
    if (canShowTask == 1) q.add(QStringLiteral(" AND ")).add(task_conditions::visibility(login));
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

QList<TaskElement> sortElements(const QList<TaskElement> &elements) {
    // The later element of a uid stands for it, as parents are found by uid.
    QHash<QString, qsizetype> byUid;
    for (qsizetype i = 0; i < elements.size(); ++i) byUid.insert(elements[i].uid, i);
    std::vector<std::vector<qsizetype>> children(size_t(elements.size()));
    std::vector<qsizetype> roots;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString &parent = elements[i].parentUid;
        const auto it = parent.isEmpty() ? byUid.cend() : byUid.constFind(parent);
        if (it != byUid.cend() && *it != i) children[size_t(*it)].push_back(i);
        else roots.push_back(i);
    }
    std::vector<char> placed(size_t(elements.size()), 0);
    std::function<TaskElement(qsizetype)> build = [&](qsizetype i) {
        placed[size_t(i)] = 1;
        TaskElement e = elements[i];
        for (qsizetype c : children[size_t(i)])
            if (!placed[size_t(c)]) // a cycle of parents ends here
                e.subElements.push_back(build(c));
        return e;
    };
    QList<TaskElement> out;
    for (qsizetype r : roots) out.push_back(build(r));
    return out;
}

QList<TaskElement> removeNestedDuplicateRoots(const QList<TaskElement> &roots) {
    QSet<QString> nested;
    std::function<void(const QList<TaskElement> &)> walk = [&](const QList<TaskElement> &list) {
        for (const TaskElement &e : list) {
            if (nested.contains(e.uid)) continue;
            nested.insert(e.uid);
            walk(e.subElements);
        }
    };
    for (const TaskElement &r : roots) walk(r.subElements);
    QList<TaskElement> out;
    for (const TaskElement &r : roots)
        if (!nested.contains(r.uid)) out.push_back(r);
    return out;
}

TaskListResult getTasksByFilter(TaskRowReader &reader, const TaskListRequest &request) {
    TaskListQueryInput input{request.argument,       request.login, request.canShowTask,
                             request.overdueInToday, request.uid,   request.now};
    const auto statement = buildTaskListStatement(input);
    if (!statement) return {};

    const QList<TaskElement> rows = reader.read(statement->list, request.login, request.now);
    QSet<QString> uids;
    uids.reserve(rows.size());
    for (const TaskElement &e : rows) uids.insert(e.uid);

    QList<TaskElement> rootList;
    QSet<QString> withChildren;
    for (const TaskElement &e : rows) {
        if (uids.contains(e.parentUid)) continue; // read again under its root
        if (e.hasChilds) withChildren.insert(e.uid);
        rootList.push_back(e);
    }
    QList<TaskElement> flat = rootList;

    if (request.needRepeatTasks && statement->effectiveType && request.argument) {
        if (const auto range = repeatRange(*statement->effectiveType, *request.argument, request.now)) {
            try {
                const QList<TaskElement> occurrences =
                        getRepeatedTasks(reader, range->first, range->second, request.login, request.now);
                flat.append(occurrences);
                rootList.append(occurrences);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error in _getRepeatedTasks"), QString::fromUtf8(e.what()));
            }
        }
    }

    // One descent per parent: occurrences of a series share their root's sub-tree.
    QHash<QString, qsizetype> firstRoot;
    for (qsizetype i = rootList.size() - 1; i >= 0; --i) firstRoot[rootList[i].uid] = i;
    QSet<QString> descended;
    const qsizetype flatRoots = flat.size();
    for (qsizetype i = 0; i < flatRoots; ++i) {
        const QString uid = flat[i].uid;
        if (!withChildren.contains(uid) || descended.contains(uid)) continue;
        descended.insert(uid);
        QSet<QString> visited;
        RelatedTasks related;
        try {
            related = getRelatedTasksWithFlat(reader, statement->related, request.canShowTask, uid, request.login,
                                              request.now, visited);
        } catch (const std::exception &e) {
            if (request.failOnRelatedReadError) throw;
            logger().error(QStringLiteral("Error with method _getRelatedTasksWithUids [TasksListServiceImpl]"),
                           QString::fromUtf8(e.what()));
            continue;
        }
        flat.append(related.flat);
        rootList[firstRoot.value(uid)].subElements.append(related.children);
    }

    TaskListResult result;
    result.flat = request.needRepeatTasks ? flat : dedupeByValue(flat);
    for (TaskElement &root : removeNestedDuplicateRoots(sortElements(rootList)))
        (isMine(root) ? result.mine : result.others).push_back(std::move(root));
    std::stable_sort(result.others.begin(), result.others.end(),
                     [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; });
    return result;
}

} // namespace vel
