// Reminder candidates and the day counts of the daily notifications. Their reads run on the
// database thread after the writes queued before them, so the daily pass never holds the main
// loop; they are no jobs of the write queue, so a write or an interactive read queued after them
// never waits for them to end.

#include "core/errors/error_text.h"
#include "core/helpers/statuses.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/kept_task_counts.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/tasks_service_impl.h"

namespace vel {

namespace {

const QString kMin = QStringLiteral("01.01.1900 00:00:00");
const QString kMax = QStringLiteral("01.01.9000 23:59:59");

QString hasTime(const QString &column) {
    return QStringLiteral("(substr(%1, -8, 2) != '00' OR substr(%1, -5, 2) != '00' OR substr(%1, -2, 2) != '00')")
            .arg(column);
}

bool canComplete(int status, const DbRow &row, const QString &login) {
    if (Statuses::isHiddenForPerformer(status)) return false;
    return row.value(QStringLiteral("performerEmail")).textOr() == login ||
            row.value(QStringLiteral("customerEmail")).textOr() == login;
}

qint64 countOf(const DbRow &row) {
    const DbValue v = row.value(QStringLiteral("count"));
    if (!v.isInt()) throw DatabaseError(QStringLiteral("count is not an integer"));
    return *v.toInt();
}

// Own tasks of the day [lo, hi): the begin inside it, or a full term spanning it.
QString ownOfDay() {
    return QStringLiteral(
            "(customerEmail = ? AND performerEmail = ? AND ((intTermBegin >= ? AND intTermBegin < ?) OR "
            "(termBegin != '01.01.1900 00:00:00' AND termEnd != '01.01.9000 23:59:59' AND intTermBegin <= ? "
            "AND intTermEnd >= ?)))");
}
QString assignedOfDay() {
    return QStringLiteral(
            "(customerEmail != ? AND performerEmail = ? AND ((customerTermBegin != '01.01.1900 00:00:00' AND "
            "customerTermEnd != '01.01.9000 23:59:59' AND termBegin = '01.01.1900 00:00:00' AND termEnd = "
            "'01.01.9000 23:59:59' AND intCustomerTermBegin <= ? AND intCustomerTermEnd >= ?) OR "
            "(intCustomerTermBegin >= ? AND intCustomerTermBegin < ?)))");
}

// The bounds of one day as the day counts read them: its wall-clock milliseconds [lo, hi) and
// the texts of its first and last second.
struct DayBounds {
    qint64 lo = 0, hi = 0;
    QString first, last;
    bool operator==(const DayBounds &) const = default;
};

DayBounds boundsOf(const QDateTime &dayStart) {
    const QDateTime start = toWallClock(dayStart);
    return DayBounds{wallClockMillis(start), wallClockMillis(start.addDays(1)),
                     start.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 00:00:00"),
                     start.addSecs(86399).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 23:59:59")};
}

// Each day's own and assigned tasks, and those completed on it and left of it.
QString ownOfDayOpen() { return ownOfDay() + QStringLiteral(" AND status NOT IN (1, 7)"); }
QString assignedOfDayOpen() { return assignedOfDay() + QStringLiteral(" AND status NOT IN (1, 7, 8)"); }
QString doneOnDay() {
    return QStringLiteral("(performerEmail = ? OR customerEmail = ?) AND status IN (1, 7, 5, 8) AND completeTime "
                          "BETWEEN ? AND ?");
}
QString leftOfDay() {
    return QStringLiteral("status NOT IN (1, 7, 5, 8) AND (") + ownOfDay() + QStringLiteral(" OR ") + assignedOfDay() +
            QStringLiteral(")");
}
sqlite::DbParams dayParams(const QString &L, const DayBounds &d) { return {L, L, d.lo, d.hi, d.lo, d.hi}; }
sqlite::DbParams doneParams(const QString &L, const DayBounds &d) { return {L, L, d.first, d.last}; }
sqlite::DbParams leftParams(const QString &L, const DayBounds &d) {
    return {L, L, d.lo, d.hi, d.lo, d.hi, L, L, d.lo, d.hi, d.lo, d.hi};
}

// Today and the four days after it: the daily pass's three mornings and three evenings (from
// today or tomorrow), each evening with the day after it.
constexpr int kNearDays = 5;

// The kept walks of the daily pass's reads, each carried across a clean close of the file (see
// SqfliteService::carryRows): a start that finds the file as it was closed reads only the rows
// changed since it opened.
KeptTaskCounts &nearDayCounts() {
    static KeptTaskCounts kept;
    return kept;
}
KeptTaskCounts &overdueAssignedCounts() {
    static KeptTaskCounts kept;
    return kept;
}
KeptTaskRows &reminderRows() {
    static KeptTaskRows kept;
    return kept;
}

} // namespace

QCoro::Task<std::optional<TasksServiceImpl::DayFigures>> TasksServiceImpl::figuresOfNearDay(QDateTime dayStart,
                                                                                            QString L) {
    const DayBounds wanted = boundsOf(dayStart);
    const QDate today = Clock::instance().now().date();
    std::vector<DayBounds> days;
    int index = -1;
    for (int k = 0; k < kNearDays; ++k) {
        days.push_back(boundsOf(QDateTime(today.addDays(k), QTime(0, 0), Qt::LocalTime)));
        if (days.back() == wanted) index = k;
    }
    if (index < 0) co_return std::nullopt;
    // Each day's four counts, kept from one read to the next: after a change only the changed
    // rows are read again.
    std::vector<TaskCondition> conditions;
    for (int k = 0; k < kNearDays; ++k) {
        conditions.push_back({ownOfDayOpen(), dayParams(L, days[k])});
        conditions.push_back({assignedOfDayOpen(), dayParams(L, days[k])});
        conditions.push_back({doneOnDay(), doneParams(L, days[k])});
        conditions.push_back({leftOfDay(), leftParams(L, days[k])});
    }
    const QString key = QStringLiteral("nearDayFigures|%1|%2|%3").arg(L).arg(days.front().lo).arg(days.back().hi);
    const QByteArray tag = KeptTaskCounts::tagOf(conditions);
    std::optional<SqfliteService::CarriedRows> carried = _db.takeCarriedRows(key, tag);
    _db.carryRows(key, tag,
                  [key, conditions](sqlite::Connection &db) { return nearDayCounts().save(db, key, conditions); });
    auto read = _db.sharedRead(key, [key, conditions, carried = std::move(carried)](sqlite::Connection &db) {
        KeptTaskCounts &kept = nearDayCounts();
        if (carried) kept.restore(key, carried->bytes, carried->mark);
        const std::vector<qint64> counts = kept.count(db, key, conditions);
        std::vector<DayFigures> out;
        for (int k = 0; k < kNearDays; ++k)
            out.push_back(DayFigures{counts[4 * k], counts[4 * k + 1], counts[4 * k + 2], counts[4 * k + 3]});
        return out;
    });
    const std::vector<DayFigures> all = co_await std::move(read);
    co_return all.at(size_t(index));
}

QString TasksServiceImpl::_getDateForUrgentlyNotification(const QDateTime &date) {
    return QStringLiteral("%1-%2-%3")
            .arg(date.date().year())
            .arg(date.date().month(), 2, 10, QLatin1Char('0'))
            .arg(date.date().day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<QList<TaskNotificationObject>> TasksServiceImpl::getFirst64TaskNotificationObjects(QDateTime from,
                                                                                               QString login) {
    const qint64 fromMs = wallClockMillis(toWallClock(from));
    // A task's start is its own begin or, for one given to the user with the giver's term and
    // a time of day, the giver's begin. The earliest starts are found by walking each begin's
    // index from the moment on, so the read costs the tasks it passes, not the whole table: a
    // start taken from one begin is among the first 64 of that begin's walk, and the first 64
    // of both walks together are the first 64 of all (a task both walks find is one row).
    const QString startTime =
            QStringLiteral("CASE WHEN customerEmail != ? THEN (CASE WHEN customerTermBegin = '%1' AND %2 THEN "
                           "intTermBegin WHEN customerTermBegin != '%1' AND %3 THEN intCustomerTermBegin ELSE NULL "
                           "END) ELSE (CASE WHEN %2 THEN intTermBegin ELSE NULL END) END")
                    .arg(kMin, hasTime(QStringLiteral("termBegin")), hasTime(QStringLiteral("customerTermBegin")));
    // The unary "+" keeps the other conditions off their indexes: the walk goes by the begin.
    const auto walk = [&](const QString &begin) {
        return QStringLiteral("SELECT * FROM (SELECT uid, name, %1 AS startTime, customerTermBegin, termBegin, status, "
                              "performerEmail, customerEmail FROM Tasks WHERE %2 > ? AND +performerEmail = ? AND "
                              "+canShowTask = 1 AND +status NOT IN (1, 5, 7, 8) AND startTime = %2 ORDER BY %2, uid "
                              "LIMIT 64)")
                .arg(startTime, begin);
    };
    const QString sqlText = walk(QStringLiteral("intTermBegin")) + QStringLiteral(" UNION ") +
            walk(QStringLiteral("intCustomerTermBegin")) + QStringLiteral(" ORDER BY startTime, uid LIMIT 64");
    auto job = _db.read([=](sqlite::Connection &db) {
        return db.query(sqlText, {login, fromMs, login, login, fromMs, login});
    });
    const DbRows rows = co_await std::move(job);
    QList<TaskNotificationObject> out;
    for (const DbRow &r : rows) {
        TaskNotificationObject o;
        const DbValue uid = r.value(QStringLiteral("uid")), name = r.value(QStringLiteral("name")),
                      status = r.value(QStringLiteral("status"));
        if (!uid.isText() || !name.isText() || !status.isInt())
            throw FormatError(QStringLiteral("reminder candidate without uid, name or status"));
        o.key = o.taskUid = *uid.toText();
        o.name = *name.toText();
        o.status = int(*status.toInt());
        const QString begin = r.value(QStringLiteral("termBegin")).textOr();
        const auto date =
                rowmodel::tryParseDate(begin == kMin ? r.value(QStringLiteral("customerTermBegin")).textOr() : begin);
        o.start = date ? *date : QDateTime::fromMSecsSinceEpoch(r.value(QStringLiteral("startTime")).intOr(), Qt::UTC);
        o.canComplete = canComplete(o.status, r, login);
        o.isTaskTerm = true;
        out << o;
    }
    co_return out;
}

QCoro::Task<QList<TaskNotificationObject>>
TasksServiceImpl::getFirst20UrgentlyNotificationObjects(QDateTime now, QString login, bool isAlarm) {
    const QDateTime today(taskListNow().date(), QTime(0, 0), Qt::UTC);
    const QString d0 = QLatin1Char('%') + _getDateForUrgentlyNotification(today) + QLatin1Char('%');
    const QString d1 = QLatin1Char('%') + _getDateForUrgentlyNotification(today.addSecs(86400)) + QLatin1Char('%');
    // The plain and the urgent reminders of each pass come from the same rows, kept from one
    // read to the next: after a change only the changed rows are read again.
    const QString key = QStringLiteral("reminderListRows|%1|%2|%3").arg(login, d0, d1);
    const QString columns =
            QStringLiteral("uid, name, intTermBegin, termBegin, intCustomerTermBegin, customerTermBegin, "
                           "canShowTask, performerEmail, customerEmail, status, notifyDetails");
    const TaskCondition condition{
            QStringLiteral("notifyDetails != '' AND (notifyDetails LIKE ? OR notifyDetails LIKE ?) AND "
                           "performerEmail = ? AND canShowTask = 1 AND status NOT IN (1, 5, 7, 8)"),
            {d0, d1, login}};
    const QByteArray tag = KeptTaskRows::tagOf(columns, condition);
    std::optional<SqfliteService::CarriedRows> carried = _db.takeCarriedRows(key, tag);
    _db.carryRows(key, tag, [key, columns, condition](sqlite::Connection &db) {
        return reminderRows().save(db, key, columns, condition);
    });
    auto job = _db.sharedRead(key, [key, columns, condition, carried = std::move(carried)](sqlite::Connection &db) {
        KeptTaskRows &kept = reminderRows();
        if (carried) kept.restore(key, carried->bytes, carried->mark);
        return kept.rows(db, key, columns, condition);
    });
    const DbRows rows = co_await std::move(job);
    const QDateTime after = toWallClock(now);
    QList<TaskNotificationObject> out;
    for (const DbRow &r : rows) {
        const DbValue text = r.value(QStringLiteral("notifyDetails"));
        if (!text.isText()) continue;
        const NotifyDetails details = TaskElement::getNotifyDetailsFromString(*text.toText());
        for (const NotifyElement &n : details) {
            if (n.urgently != isAlarm || !(n.date > after)) continue;
            const DbValue uid = r.value(QStringLiteral("uid")), name = r.value(QStringLiteral("name")),
                          status = r.value(QStringLiteral("status"));
            if (uid.isNull() || name.isNull() || status.isNull()) continue;
            TaskNotificationObject o;
            o.taskUid = uid.textOr();
            o.key = o.taskUid + QLatin1Char('_') + QString::number(wallClockMillis(n.date));
            o.name = name.textOr();
            o.status = int(status.intOr());
            o.start = n.date;
            o.isTaskTerm = false;
            o.canComplete = canComplete(o.status, r, login);
            out << o;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const TaskNotificationObject &a, const TaskNotificationObject &b) {
        return a.start < b.start;
    });
    if (out.size() > 20) out.resize(20);
    co_return out;
}

QCoro::Task<std::optional<NotificationOnTodayTasksObject>> TasksServiceImpl::getTasksForToday(QDateTime dayStart) {
    const QDateTime start = toWallClock(dayStart);
    const qint64 lo = wallClockMillis(start), hi = wallClockMillis(start.addDays(1));
    const QString L = _hooks.currentLogin ? _hooks.currentLogin() : QString();
    try {
        auto near = figuresOfNearDay(dayStart, L);
        if (const std::optional<DayFigures> f = co_await std::move(near)) {
            NotificationOnTodayTasksObject out;
            out.myTasksCount = f->mine;
            out.assignedToMeCount = f->assigned;
            logger().info(QStringLiteral("Мои задачи: %1, Поручено мне: %2")
                                  .arg(out.myTasksCount)
                                  .arg(out.assignedToMeCount));
            co_return out;
        }
        // The reminders of a sync run, of each list's edits and of the start ask the same
        // figures: askers at one moment share one read, and a file left as it was answers the
        // figures last read.
        const QString key = QStringLiteral("tasksForToday|%1|%2|%3").arg(L).arg(lo).arg(hi);
        const DayBounds day = boundsOf(dayStart);
        auto read = _db.keptRead(key, [=](sqlite::Connection &db) {
            const qint64 mine =
                    countOf(db.query(QStringLiteral("SELECT COUNT(*) AS count FROM Tasks WHERE ") + ownOfDayOpen(),
                                     dayParams(L, day))
                                    .front());
            const qint64 assigned =
                    countOf(db.query(QStringLiteral("SELECT COUNT(*) AS count FROM Tasks WHERE ") + assignedOfDayOpen(),
                                     dayParams(L, day))
                                    .front());
            return std::make_pair(mine, assigned);
        });
        const auto [mine, assigned] = co_await std::move(read);
        NotificationOnTodayTasksObject out;
        out.myTasksCount = mine;
        out.assignedToMeCount = assigned;
        logger().info(
                QStringLiteral("Мои задачи: %1, Поручено мне: %2").arg(out.myTasksCount).arg(out.assignedToMeCount));
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка при получении задач для уведомлений"), errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<NotificationOnTodayEndTasksObject>> TasksServiceImpl::getTasksOnEndDay(QDateTime dayStart) {
    const QDateTime start = toWallClock(dayStart);
    const qint64 lo = wallClockMillis(start), hi = wallClockMillis(start.addDays(1));
    const QString L = _hooks.currentLogin ? _hooks.currentLogin() : QString();
    const DayBounds day = boundsOf(dayStart);
    NotificationOnTodayEndTasksObject out;
    try {
        auto near = figuresOfNearDay(dayStart, L);
        if (const std::optional<DayFigures> f = co_await std::move(near)) {
            out.completedCount = f->done;
            out.remainingCount = f->remaining;
        } else {
            const QString key = QStringLiteral("tasksOnEndDay|%1|%2|%3").arg(L).arg(lo).arg(hi);
            auto read = _db.keptRead(key, [=](sqlite::Connection &db) {
                const qint64 done =
                        countOf(db.query(QStringLiteral("SELECT COUNT(*) AS count FROM Tasks WHERE ") + doneOnDay(),
                                         doneParams(L, day))
                                        .front());
                const qint64 remaining =
                        countOf(db.query(QStringLiteral("SELECT COUNT(*) AS count FROM Tasks WHERE ") + leftOfDay(),
                                         leftParams(L, day))
                                        .front());
                return std::make_pair(done, remaining);
            });
            const auto [done, remaining] = co_await std::move(read);
            out.completedCount = done;
            out.remainingCount = remaining;
        }
        logger().info(QStringLiteral("Выполнено задач: %1, Осталось задач: %2")
                              .arg(out.completedCount)
                              .arg(out.remainingCount));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка при получении задач для уведомлений"), errorText(e));
        co_return std::nullopt;
    }
    auto tomorrow = getTasksForToday(start.addDays(1));
    const auto next = co_await std::move(tomorrow);
    out.tomorrowCount = next ? next->myTasksCount + next->assignedToMeCount : 0;
    co_return out;
}

QCoro::Task<qint64> TasksServiceImpl::getOverdueAssignedToMeCount() {
    const QString L = _hooks.currentLogin ? _hooks.currentLogin() : QString();
    if (L.isEmpty()) co_return 0;
    try {
        const QDateTime now = taskListNow();
        const SqlQuery overdue = task_conditions::overdue(L, now);
        SqlQuery q;
        q.add(QStringLiteral("t.performerEmail = ? AND t.customerEmail != ? AND "), {L, L});
        q.add(overdue);
        // Asked by each daily pass: kept from one read to the next, after a change only the
        // changed rows are read again.
        const QString key = QStringLiteral("overdueAssignedToMe|%1|%2").arg(L, now.date().toString(Qt::ISODate));
        const std::vector<TaskCondition> conditions{TaskCondition{q.sql, q.params}};
        const QByteArray tag = KeptTaskCounts::tagOf(conditions);
        std::optional<SqfliteService::CarriedRows> carried = _db.takeCarriedRows(key, tag);
        _db.carryRows(key, tag, [key, conditions](sqlite::Connection &db) {
            return overdueAssignedCounts().save(db, key, conditions);
        });
        auto job = _db.sharedRead(key, [key, conditions, carried = std::move(carried)](sqlite::Connection &db) {
            KeptTaskCounts &kept = overdueAssignedCounts();
            if (carried) kept.restore(key, carried->bytes, carried->mark);
            return kept.count(db, key, conditions).front();
        });
        const qint64 n = co_await std::move(job);
        logger().info(QStringLiteral("Просроченных порученных задач: %1").arg(n));
        co_return n;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка при подсчёте просроченных порученных задач"), errorText(e));
        co_return 0;
    }
}

} // namespace vel
