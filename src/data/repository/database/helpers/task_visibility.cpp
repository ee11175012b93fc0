#include "data/repository/database/helpers/task_visibility.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"

#include <QHash>
#include <QSet>

namespace vel {

namespace {

struct VisRow {
    QString uid;
    QString parentUid;
    qint64 status = 0;
    QString customerEmail;
    QString performerEmail;
    DbValue canShowTask;
};

const QString kColumns =
        QStringLiteral("SELECT uid, parentUid, status, customerEmail, performerEmail, canShowTask FROM Tasks");

VisRow toVisRow(const DbRow &r) {
    VisRow v;
    v.uid = r.value(QStringLiteral("uid")).textOr();
    v.parentUid = r.value(QStringLiteral("parentUid")).textOr();
    v.status = r.value(QStringLiteral("status")).intOr(0);
    v.customerEmail = r.value(QStringLiteral("customerEmail")).textOr();
    v.performerEmail = r.value(QStringLiteral("performerEmail")).textOr();
    v.canShowTask = r.value(QStringLiteral("canShowTask"));
    return v;
}

// An insertion-ordered set of texts.
struct OrderedSet {
    QStringList items;
    QHash<QString, qsizetype> index;
    bool contains(const QString &s) const { return index.contains(s); }
    void add(const QString &s) {
        if (index.contains(s)) return;
        index.insert(s, items.size());
        items << s;
    }
};

bool ruleVisible(const VisRow &t, const QString &login, bool initialImport) {
    if (t.status == 1 || t.status == 7) return false;
    if (isSameLogin(t.customerEmail, login)) return true;
    if (isSameLogin(t.performerEmail, login) && (t.status == 5 || t.status == 8)) return false;
    if (t.status == 8 && !initialImport) return false;
    return true;
}

} // namespace

bool isSameLogin(const QString &email, const QString &login) {
    return email.trimmed().compare(login.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList updateTaskVisibilitySync(sqlite::Connection &conn, const QString &loginIn, const TaskSyncSession &session,
                                     bool initialImport, bool callerRollsBack, const QStringList &heldMarks) {
    const QString login = TaskSyncSession::normalizeLogin(loginIn);
    auto pass = [&]() -> QStringList {
        // 1. Guard.
        if (!session.isCurrentSync(conn)) return {};

        // 2. Marked tasks, taken a row at a time: after a first download every task is marked, and
        // the rows of the whole table held at once would outweigh the pass itself.
        QHash<QString, VisRow> rows;
        QStringList marked;
        conn.forEachRow(kColumns + QStringLiteral(" WHERE canShowTask = -1"), {}, [&](const DbRow &r) {
            VisRow v = toVisRow(r);
            if (!rows.contains(v.uid)) marked << v.uid;
            rows.insert(v.uid, std::move(v));
        });
        // Tasks marked without the mark written, as they are stored now (one deleted since is gone).
        QSet<QString> held;
        for (const auto &chunk : sql::chunks(heldMarks))
            conn.forEachRow(kColumns + QStringLiteral(" WHERE uid IN (") + sql::placeholders(chunk.size()) +
                                    QLatin1Char(')'),
                            sql::toParams(chunk), [&](const DbRow &r) {
                                VisRow v = toVisRow(r);
                                if (rows.contains(v.uid)) return;
                                held.insert(v.uid);
                                marked << v.uid;
                                rows.insert(v.uid, std::move(v));
                            });
        if (marked.isEmpty()) return {};

        // 3. Ancestors, level by level.
        QSet<QString> missing;
        QStringList frontier = marked;
        while (!frontier.isEmpty()) {
            OrderedSet wanted;
            for (const auto &uid : frontier) {
                const QString &p = rows[uid].parentUid;
                if (!p.isEmpty() && !rows.contains(p) && !missing.contains(p)) wanted.add(p);
            }
            QStringList next;
            for (const auto &chunk : sql::chunks(wanted.items)) {
                QSet<QString> found;
                for (const auto &r : conn.query(kColumns + QStringLiteral(" WHERE uid IN (") +
                                                        sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                                sql::toParams(chunk))) {
                    VisRow v = toVisRow(r);
                    found.insert(v.uid);
                    if (!rows.contains(v.uid)) next << v.uid;
                    rows.insert(v.uid, std::move(v));
                }
                for (const auto &uid : chunk)
                    if (!found.contains(uid)) missing.insert(uid);
            }
            frontier = next;
        }

        // 4. Roots and cycles.
        QHash<QString, QString> rootOf;
        OrderedSet roots;
        OrderedSet cut;
        for (const auto &start : marked) {
            QString current = start;
            OrderedSet path;
            while (!rootOf.contains(current)) {
                if (path.contains(current)) {
                    const qsizetype from = path.index.value(current);
                    QString smallest = path.items[from];
                    for (qsizetype i = from; i < path.items.size(); ++i)
                        if (path.items[i] < smallest) smallest = path.items[i];
                    conn.execute(
                            QStringLiteral("UPDATE tasks SET parentUid = '', parentUidUsn = "
                                           "COALESCE(parentUidUsn, 0) + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
                            {smallest});
                    rows[smallest].parentUid.clear();
                    rootOf.insert(current, smallest);
                    cut.add(smallest);
                    break;
                }
                path.add(current);
                const QString parent = rows[current].parentUid;
                if (!parent.isEmpty() && rows.contains(parent)) {
                    current = parent;
                    continue;
                }
                rootOf.insert(current, current);
                break;
            }
            const QString root = rootOf.value(current);
            for (const auto &uid : path.items) rootOf.insert(uid, root);
            roots.add(root);
        }

        // 5. Walk down from the roots.
        QHash<QString, bool> decided;
        QStringList toHide, toShow;
        // Held marks whose flag is already the one decided: not written, but named as written.
        QStringList hiddenAsStored, shownAsStored;
        QList<VisRow> level;
        for (const auto &uid : roots.items) level << rows.value(uid);
        while (!level.isEmpty()) {
            QStringList done;
            for (const auto &t : level) {
                if (decided.contains(t.uid)) continue;
                bool visible = ruleVisible(t, login, initialImport);
                auto parent = decided.constFind(t.parentUid);
                if (!t.parentUid.isEmpty() && parent != decided.constEnd() && !*parent) visible = false;
                decided.insert(t.uid, visible);
                done << t.uid;
                const qint64 want = visible ? 1 : 0;
                if (!(t.canShowTask.isInt() && t.canShowTask.intOr() == want)) (visible ? toShow : toHide) << t.uid;
                else if (held.contains(t.uid)) (visible ? shownAsStored : hiddenAsStored) << t.uid;
            }
            QList<VisRow> next;
            for (const auto &chunk : sql::chunks(done)) {
                for (const auto &r : conn.query(kColumns + QStringLiteral(" WHERE parentUid IN (") +
                                                        sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                                sql::toParams(chunk))) {
                    const QString uid = r.value(QStringLiteral("uid")).textOr();
                    auto it = rows.constFind(uid);
                    if (it != rows.constEnd()) {
                        next << *it;
                    } else {
                        VisRow v = toVisRow(r);
                        rows.insert(uid, v);
                        next << v;
                    }
                }
            }
            level = next;
        }

        // 6. Write the flags that changed (local only: no usn, no needSendObject).
        auto writeFlags = [&](const QStringList &uids, int value) {
            for (const auto &chunk : sql::chunks(uids)) {
                sqlite::DbParams params{value};
                for (const auto &u : chunk) params.emplace_back(u);
                conn.execute(QStringLiteral("UPDATE Tasks SET canShowTask = ? WHERE uid IN (") +
                                     sql::placeholders(chunk.size()) + QLatin1Char(')'),
                             params);
            }
        };
        writeFlags(toHide, 0);
        writeFlags(toShow, 1);

        // 7. Log.
        logger().debug(
                QStringLiteral("Видимость sync: %1 изменённых задач, %2 корней, %3 просмотрено, %4 флагов записано")
                        .arg(marked.size())
                        .arg(roots.items.size())
                        .arg(decided.size())
                        .arg(toHide.size() + toShow.size()));

        // 8. Result.
        if (cut.items.isEmpty()) return {};
        OrderedSet result;
        for (const auto &u : cut.items) result.add(u);
        for (const auto &u : toHide) result.add(u);
        for (const auto &u : hiddenAsStored) result.add(u);
        for (const auto &u : toShow) result.add(u);
        for (const auto &u : shownAsStored) result.add(u);
        return result.items;
    };
    if (callerRollsBack && conn.inTransaction()) return pass();
    return sql::inTransaction(conn, pass);
}

QCoro::Task<QStringList> updateTaskVisibility(sqlite::Connection &connection, QString login, TaskSyncSession session,
                                              bool initialImport) {
    co_return updateTaskVisibilitySync(connection, login, session, initialImport);
}

} // namespace vel
