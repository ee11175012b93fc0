/*
 * Builds the figures of the main page's tiles for the signed-in user. getPriorityElements takes
 * the login and the visibility setting, has countPriorities count the figures on the database
 * connection, and lays the answer out as a fixed sequence of tiles. buildPriorityCountsQuery
 * expresses the same figures as one SQL statement, assembled from text fragments that carry their
 * bound values with them. The two follow the same rules, so a condition changed in the statement
 * has to change in countPriorities too, and its column names have to stay those of
 * PriorityCounts::fields().
 */
#include "data/services/main_tasks_service/main_tasks_service_impl.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/main_tasks_service/priority_counts.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/storages/user_storage/user_storage.h"

namespace vel {

MainTasksServiceImpl::MainTasksServiceImpl(SqfliteService &database, UserStorage &users, SettingsService &settings)
    : _db(database), _users(users), _settings(settings) {}

// The login reaches the statement only as bound values, while canShow merely selects between two
// fixed texts. Values are matched to the question marks by position, so each fragment has to be
// added together with its own values and in the order of the text.
SqlQuery MainTasksServiceImpl::buildPriorityCountsQuery(qint64 canShow, const QString &L, const QDateTime &now) {
    // When hidden tasks count too, the condition becomes the constant 1, so the fragments below
    // can end in "AND " + V without a special case.
    const QString V = canShow == 1 ? QStringLiteral("canShowTask != 0") : QStringLiteral("1");
    // The inbox subquery joins Markers and Projects and names Tasks as t, hence the same condition
    // with the alias.
    const QString tV = canShow == 1 ? QStringLiteral("t.canShowTask != 0") : QStringLiteral("1");
    // A shared task is one where the user is neither customer nor performer but is listed in
    // emails. A NULL customer or performer fails the != test, so such a task is not counted.
    const SqlQuery shared = [&] {
        SqlQuery q;
        q.add(QStringLiteral("customerEmail != ? AND performerEmail != ? AND "), {L, L});
        q.add(task_conditions::listContains(QStringLiteral("emails"), L));
        return q;
    }();
    // Starts at FROM because count() puts the SELECT before it. The LEFT JOINs keep tasks whose
    // marker or project row does not exist: their joined uid is NULL, which the conditions accept
    // as having none. NOT EXISTS likewise lets in a sub-task whose parent row is gone.
    const SqlQuery inbox = [&] {
        SqlQuery q;
        q.add(QStringLiteral(
                      "FROM Tasks t LEFT JOIN Markers mark ON t.markerUid = mark.uid LEFT JOIN Projects proj ON "
                      "t.projectUid = proj.uid WHERE (t.termBegin = '01.01.1900 00:00:00' OR t.termBegin IS NULL) "
                      "AND (t.termEnd = '01.01.9000 23:59:59' OR t.termEnd IS NULL) AND (mark.uid = 'default' OR "
                      "mark.uid IS NULL OR mark.uid = '') AND (proj.uid = '' OR proj.uid IS NULL) AND "
                      "(t.tagUidsStr = '' OR t.tagUidsStr IS NULL) AND t.customerEmail = ? AND t.performerEmail = ? "
                      "AND (t.parentUid = '' OR t.parentUid IS NULL OR NOT EXISTS (SELECT 1 FROM Tasks pt WHERE "
                      "pt.uid = t.parentUid)) AND t.isFocused = 0 AND %1")
                      .arg(tV),
              {L, L});
        return q;
    }();
    const SqlQuery overdue = task_conditions::overdue(L, now, QString());

    // One pass over the tasks counts every figure at once (a condition that holds adds one); the
    // inbox figures, which look at markers and projects too, are counted beside it. An empty
    // table gives no row, as a scan of nothing does.
    SqlQuery q;
    q.add(QStringLiteral("SELECT COUNT(*) AS taskCount"));
    // A condition yields 1, 0 or NULL. SUM skips NULL and gives NULL when it met nothing else,
    // which COALESCE turns into 0. The name is pasted into the SQL as it is, so it has to be a
    // literal.
    auto sum = [&](const char *name, const SqlQuery &condition) {
        q.add(QStringLiteral(", COALESCE(SUM("));
        q.add(condition).add(QStringLiteral("), 0) AS ") + QLatin1String(name));
    };
    // A scalar subquery with its own FROM, independent of the outer row, so the joins cannot
    // multiply the rows that the sums run over.
    auto count = [&](const char *name, const SqlQuery &condition) {
        q.add(QStringLiteral(", (SELECT COUNT(*) ")).add(condition).add(QStringLiteral(") AS ") + QLatin1String(name));
    };
    auto where = [&](const QString &text, std::initializer_list<DbValue> params) {
        SqlQuery c;
        c.add(QStringLiteral("(") + text + QStringLiteral(")"), params);
        return c;
    };
    // The head brings its own bound values; the tail is plain text and must hold no question mark.
    auto whereWith = [&](const SqlQuery &head, const QString &tail) {
        SqlQuery c;
        c.add(QStringLiteral("(")).add(head).add(tail + QStringLiteral(")"));
        return c;
    };
    sum("inWorkTotal", where(QStringLiteral("status = 4 AND performerEmail = ? AND status != 3 AND ") + V, {L}));
    sum("inWorkUnread",
        where(QStringLiteral("status = 4 AND performerEmail = ? AND isReaded = 0 AND status != 3 AND ") + V, {L}));
    sum("pausedTotal", where(QStringLiteral("status = 6 AND performerEmail = ? AND status != 3 AND ") + V, {L}));
    sum("pausedUnread",
        where(QStringLiteral("status = 6 AND performerEmail = ? AND isReaded = 0 AND status != 3 AND ") + V, {L}));
    sum("inFocusTotal", where(QStringLiteral("isFocused = 1 AND status != 3 AND ") + V, {}));
    // There is no status test here, so focused unread notes (status 3) are included, unlike in
    // inFocusTotal.
    sum("inFocusUnread", where(QStringLiteral("isFocused = 1 AND isReaded = 0 AND ") + V, {}));
    sum("inFocusTotalNotes", where(QStringLiteral("isFocused = 1 AND status = 3 AND ") + V, {}));
    // No V here: countPriorities requires a shown task for overdue whatever canShow is.
    sum("overdueTotal", whereWith(overdue, QStringLiteral(" AND status != 3")));
    sum("overdueUnread", whereWith(overdue, QStringLiteral(" AND isReaded = 0 AND status != 3 AND ") + V));
    sum("unreadTotal", where(QStringLiteral("isReaded = 0 AND status != 3 AND ") + V, {}));
    sum("unreadNotes", where(QStringLiteral("isReaded = 0 AND status = 3 AND ") + V, {}));
    {
        // add() extends the query in place, so each figure starts again from a copy of inbox.
        // Without the reset the third would demand status != 3 and status = 3 together and count
        // nothing.
        SqlQuery c = inbox;
        count("unassembledTasks", c.add(QStringLiteral(" AND t.status != 3")));
        c = inbox;
        count("unassembledUnread", c.add(QStringLiteral(" AND t.isReaded = 0")));
        c = inbox;
        count("unassembledNotes", c.add(QStringLiteral(" AND t.status = 3")));
    }
    sum("readyToReviewTotal",
        where(QStringLiteral("status = 5 AND customerEmail = ? AND performerEmail != ? AND status != 3 AND ") + V,
              {L, L}));
    sum("readyToReviewUnread",
        where(QStringLiteral(
                      "status = 5 AND customerEmail = ? AND performerEmail != ? AND isReaded = 0 AND status != 3 AND ") +
                      V,
              {L, L}));
    sum("sharedToMeTotal", whereWith(shared, QStringLiteral(" AND status != 3 AND ") + V));
    sum("sharedToMeNotes", whereWith(shared, QStringLiteral(" AND status = 3 AND ") + V));
    sum("sharedToMeUnread", whereWith(shared, QStringLiteral(" AND isReaded = 0 AND status != 3 AND ") + V));
    // An aggregate without GROUP BY yields one row even over an empty table; HAVING removes that
    // row.
    q.add(QStringLiteral(" FROM Tasks HAVING COUNT(*) > 0"));
    return q;
}

QCoro::Task<QList<PriorityElement>> MainTasksServiceImpl::getPriorityElements() {
    const auto login = _users.readUserLogin();
    if (!login || login->isEmpty()) co_return QList<PriorityElement>{};
    const auto stored = _settings.getCanShow();
    // The login and the setting are read before this block, so an exception from either reaches
    // the caller unwrapped.
    try {
        // One read of the columns the figures look at, weighed row by row on the database thread.
        const qint64 canShow = stored.value_or(1);
        // Taken once, so that the key and the count cannot fall on different days.
        const QDateTime now = taskListNow();
        // The key names the inputs other than the tables. The day is enough for the time, since
        // countPriorities uses only the date of now: calls at 09:00 and 18:00 share a key, and one
        // after midnight gets another.
        const QString key =
                QStringLiteral("priorityCounts|%1|%2|%3").arg(*login).arg(canShow).arg(now.date().toJulianDay());
        // The lambda captures copies, so the work on the database thread does not depend on this
        // coroutine's locals.
        auto read = _db.keptFigureRead(key, [canShow, login = *login, now](sqlite::Connection &db) {
            return countPriorities(db, canShow, login, now);
        });
        const std::optional<PriorityCounts> counts = co_await std::move(read);
        // No value means that Tasks has no rows. Tasks that match no figure still give eight
        // tiles, filled with zeros.
        if (!counts) {
            logger().info(QStringLiteral("SQL-запрос в getPriorityElements() вернул пустой результат!"));
            co_return QList<PriorityElement>{};
        }
        const PriorityCounts &c = *counts;
        QList<PriorityElement> out;
        out.push_back({PriorityType::progress, c.inWorkTotal, c.inWorkUnread, std::nullopt});
        out.push_back({PriorityType::paused, c.pausedTotal, c.pausedUnread, std::nullopt});
        out.push_back({PriorityType::overdue, c.overdueTotal, c.overdueUnread, std::nullopt});
        // Both counters hold unread rows only, so the unread figure is their sum: 5 tasks and 2
        // notes give 5, 7 and 2.
        out.push_back({PriorityType::unread, c.unreadTotal, c.unreadTotal + c.unreadNotes, c.unreadNotes});
        out.push_back({PriorityType::unassembled, c.unassembledTasks, c.unassembledUnread, c.unassembledNotes});
        out.push_back({PriorityType::inFocus, c.inFocusTotal, c.inFocusUnread, c.inFocusTotalNotes});
        out.push_back({PriorityType::completed, c.readyToReviewTotal, c.readyToReviewUnread, std::nullopt});
        out.push_back({PriorityType::sharedToMe, c.sharedToMeTotal, c.sharedToMeUnread, c.sharedToMeNotes});
        co_return out;
    } catch (const std::exception &e) {
        // A failure is logged and thrown on as AppError, so the caller can tell it from the empty
        // list of a user without tasks.
        logger().error(QStringLiteral("Error with method getPriorityElements()"), QString::fromUtf8(e.what()));
        throw AppError(QStringLiteral("Error with method getPriorityElements() ") + QString::fromUtf8(e.what()));
    }
}

} // namespace vel
