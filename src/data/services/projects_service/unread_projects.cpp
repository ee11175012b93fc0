/*
 * Finds the projects that hold an unread visible task, once as SQL text and once as a walk in C++.
 * The walk collects the project uids, reads the tasks in one go while dropping closed ones,
 * indexes the rest by parent and goes down from the top tasks. The two have to keep the same
 * filters and the same notion of a top task, or their answers drift apart.
 */
#include "data/services/projects_service/unread_projects.h"

#include "sqlite/sqlite_cell.h"
#include "sqlite/sqlite_connection.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vel {

// UNION, not UNION ALL, drops rows that vis already holds, which is what ends the recursion when
// parents form a ring.
QString unreadProjectsStatement() {
    return QStringLiteral(
            "WITH RECURSIVE q AS (SELECT uid, parentUid, projectUid, isReaded FROM Tasks WHERE typeof(uid) = 'text' AND "
            "typeof(parentUid) = 'text' AND typeof(customerEmail) = 'text' AND typeof(performerEmail) = 'text' AND "
            "typeof(status) = 'integer' AND status NOT IN (1, 7) AND NOT (customerEmail != ? AND performerEmail = ? AND "
            "status IN (5, 8))), "
            "vis AS (SELECT uid, projectUid, isReaded FROM q WHERE uid != parentUid AND (parentUid = '' OR NOT EXISTS "
            "(SELECT 1 FROM Tasks t WHERE t.uid = q.parentUid)) "
            "UNION SELECT q.uid, q.projectUid, q.isReaded FROM q JOIN vis ON q.parentUid = vis.uid WHERE q.parentUid != "
            "'') "
            "SELECT DISTINCT p.uid AS uid FROM Projects p JOIN vis ON vis.projectUid = p.uid WHERE vis.isReaded = 0");
}

QSet<QString> unreadProjectUids(sqlite::Connection &db, const QString &login) {
    using sqlite::Cell;
    std::unordered_set<std::string> projects;
    {
        sqlite::Statement st = db.prepare(QStringLiteral("SELECT uid FROM Projects"));
        while (st.step())
            if (st.kind(0) == Cell::Kind::Text) projects.emplace(st.text(0));
    }
    // With no project there is nothing to report, so the tasks are not read at all.
    if (projects.empty()) return {};

    struct Open {
        std::string uid, parent, project; // project empty unless it names a project of the file
        bool unread = false;
    };
    const std::string loginUtf8 = login.toStdString();
    std::unordered_set<std::string> uids; // every task of the file, open or not
    std::vector<Open> open;
    sqlite::Statement st = db.prepare(QStringLiteral(
            "SELECT uid, parentUid, projectUid, isReaded, status, customerEmail, performerEmail FROM Tasks"));
    while (st.step()) {
        const Cell uid = Cell::of(st, 0), parent = Cell::of(st, 1), project = Cell::of(st, 2), read = Cell::of(st, 3);
        const Cell status = Cell::of(st, 4), customer = Cell::of(st, 5), performer = Cell::of(st, 6);
        if (!uid.isText()) continue;
        // Recorded before the filters below. If A is closed and B hangs from A, A is still known
        // here, so B does not pass for a top task and stays hidden along with A.
        uids.emplace(uid.s);
        if (!parent.isText() || !customer.isText() || !performer.isText() || status.kind != Cell::Kind::Integer)
            continue;
        if (status.in({1, 7})) continue;
        if (customer.s != loginUtf8 && performer.s == loginUtf8 && status.in({5, 8})) continue; // handed in
        Open o{std::string(uid.s), std::string(parent.s), std::string(), read.eq(0)};
        // A task with an unknown project is kept with an empty one, because its children may still
        // count.
        if (project.isText() && projects.count(std::string(project.s))) o.project = std::string(project.s);
        open.push_back(std::move(o));
    }

    // Walk down from the top tasks; a ring that hangs from no top task is never reached.
    std::unordered_multimap<std::string_view, size_t> children;
    std::vector<size_t> pending;
    for (size_t i = 0; i < open.size(); ++i) {
        const Open &o = open[i];
        // The keys are views into the strings of open, so open must not grow or move from here on.
        if (!o.parent.empty()) children.emplace(o.parent, i);
        if (o.uid != o.parent && (o.parent.empty() || !uids.count(o.parent))) pending.push_back(i);
    }
    std::vector<bool> seen(open.size(), false);
    QSet<QString> out;
    while (!pending.empty()) {
        const size_t i = pending.back();
        pending.pop_back();
        // Two rows with the same uid both push the same children; this keeps each row to one
        // visit.
        if (seen[i]) continue;
        seen[i] = true;
        const Open &o = open[i];
        // A read task adds nothing itself, yet the walk goes on to its children.
        if (o.unread && !o.project.empty()) out.insert(QString::fromStdString(o.project));
        const auto [from, to] = children.equal_range(o.uid);
        for (auto it = from; it != to; ++it) pending.push_back(it->second);
    }
    return out;
}

} // namespace vel
