// Creating tasks, handing them over, and single-column edits over sets of tasks.

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/task_change_support.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_row_reader.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/services/tasks_service/new_task_row.h"

namespace vel {

namespace {

// Keeps the order of the tasks and any repeated uid; an empty list gives an empty one. The edits
// below pass on nothing else of the elements, so stale fields in them cannot reach the table.
QStringList uidList(const QList<TaskElement> &tasks) {
    QStringList out;
    for (const TaskElement &t : tasks) out << t.uid;
    return out;
}

} // namespace

// Builds the row in memory only; createTask works out `order` and does the writing. Optional
// fields of the request that are absent fall back here: the performer becomes the login, so the
// task is the user's own, and project and marker become empty strings.
Task newTaskRow(const CreateTaskRequest &r, double order) {
    Task t;
    t.uid = r.uid;
    t.parentUid = r.parentUid;
    t.orderNew = order;
    t.name = r.name;
    t.comment = r.description;
    t.status = r.status;
    // The customer's term starts out equal to the performer's. The two are separate columns, and
    // updateTaskTermIfEmpty later fills only the performer's.
    t.termBegin = t.termBeginCustomer = r.termBegin;
    t.termEnd = t.termEndCustomer = r.termEnd;
    t.emailPerformer = r.performerEmail.value_or(r.login);
    t.emailCustomer = r.login;
    t.uidProject = r.projectUid.value_or(QString());
    t.uidMarker = r.markerUid.value_or(QString());
    t.readed = true;
    t.createTime = taskListNow();
    t.performTime = taskListNow();
    t.completeTime = taskListNow();
    t.inWorkTime = taskListNow();
    t.reminder = emptyTaskBegin();
// The field's own name, turned into text, is the key looked up in r.series, so a key has to be
// spelled exactly as the Task field. A series field the request lacks becomes 0.
#define VEL_SET(f) t.f = r.series.value(QStringLiteral(#f)).value_or(0);
    VEL_TASK_SERIES(VEL_SET)
#undef VEL_SET
    t.seriesEnd = emptyTaskEnd();
    t.focus = r.isFocused;
    t.tagUidsStr = r.tagUidsStr;
    t.canShowTask = 1;
    t.notifyDetails = TaskElement::getNotifyDetailsToString(r.notifyDetails);
    return t;
}

// Every failure, in reading the order as in inserting, ends in the catch below: it is logged and
// the caller gets false, never an exception.
QCoro::Task<bool> TasksServiceImpl::createTask(CreateTaskRequest r) {
    try {
        // The steps carry the fence of the start, and the insert lands only in the database of
        // the account the task was made for: a sign-out meanwhile leaves nothing behind.
        const WriteFence fence = _db.queue().fence();
        double order = 0;
        // An order given by the caller is kept as it is. Otherwise the task goes before all
        // others: with a lowest order of -3 it gets -4, and in an empty table, where MIN gives
        // NULL and realOr turns that into 0, it gets -1.
        if (r.orderNew) {
            order = *r.orderNew;
        } else {
            auto read = _db.queue().addOffLoopFenced(fence, [](sqlite::Connection &db) {
                return db.scalar(QStringLiteral("SELECT MIN(orderNew) FROM Tasks")).realOr(0.0);
            });
            order = co_await std::move(read) - 1.0;
        }
        const DbRow row = newTaskRow(r, order).toMap();
        // The job runs off the loop, so it takes its own copies of the row and the login. Column
        // names and bound values both come from the same row, which keeps them matched.
        auto insert = _db.queue().addOffLoopFenced(fence, [row, login = r.login](sqlite::Connection &db) {
            // The owner is checked inside the inserting job, ahead of the insert, so the check and
            // the write see the same open database. An empty login skips the check.
            if (!login.isEmpty()) SqfliteService::requireOwnedBy(db, login);
            db.execute(sql::insertSql(Task::tableName, row), sql::rowParams(row));
        });
        co_await std::move(insert);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(errorText(e));
        co_return false;
    }
}

// Returns the rowid of the new task, or 0 when the source is no longer in the table or the work
// failed. Only the uid of `source` is used.
QCoro::Task<qint64> TasksServiceImpl::reassignTask(QString checkList, QString customerEmail, QString performerEmail,
                                                   TaskElement source, QString uid, double orderNew) {
    const QString sourceUid = source.uid;
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) -> qint64 {
            return db.transaction([&]() -> qint64 {
                // The source is read afresh, so the copy takes what the table holds now and not
                // what the caller's element held when it was loaded.
                const DbRows rows = db.query(QStringLiteral("SELECT * FROM Tasks WHERE uid = ?"), {sourceUid});
                if (rows.empty()) return 0;
                const Task s = Task::fromMap(rows.front());
                Task n = s.copyWith(uid, sourceUid, customerEmail, performerEmail, orderNew,
                                    Task::CopyOptions{.canShowTask = 1,
                                                      .checkList = checkList,
                                                      .reminder = emptyTaskBegin(),
                                                      .usnContacts = s.usnContacts,
                                                      .usnUidUserMarker = s.usnUidUserMarker});
                const DbRow row = n.toMap();
                db.execute(sql::insertSql(Task::tableName, row, sql::Conflict::None), sql::rowParams(row));
                // Taken before the discussion is copied: SQLite reports the rowid of the
                // connection's latest insert, so a later insert would replace the task's id.
                const qint64 id = db.lastInsertRowId();
                task_change::copyDiscussion(db, sourceUid, uid, customerEmail);
                return id;
            });
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка локального перепоручения"), errorText(e));
        co_return 0;
    }
}

// Gives nullopt when no row has the uid. A read error is not caught here and reaches the awaiting
// caller, unlike in the edits that return bool.
QCoro::Task<std::optional<TaskElement>> TasksServiceImpl::getTask(QString uid, QString login) {
    // SQLite compares text with regard to case by default, so a uid passed in lower case is
    // brought to upper case before the lookup.
    const QString key = uid.toUpper();
    const QDateTime now = taskListNow();
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) -> std::optional<TaskElement> {
        TaskRowReader reader(db);
        SqlQuery q;
        q.add(taskSelectFrom(false)).add(QStringLiteral("t.uid = ?"), {key});
        QList<TaskElement> rows = reader.read(q, login, now);
        if (rows.isEmpty()) return std::nullopt;
        return rows.front();
    });
    co_return co_await std::move(job);
}

// Gives the distinct days, in ascending order, on which tasks of the user begin within the range,
// both ends included. Only the first day counts: a task from the 10th to the 12th marks the 10th.
QCoro::Task<QList<QDate>> TasksServiceImpl::getUniqueTerms(QDateTime from, QDateTime until, QString userEmail) {
    const qint64 lo = wallClockMillis(toWallClock(from)), hi = wallClockMillis(toWallClock(until));
    // The month's marks: asked by the calendar and the list beside it at once, and again after
    // each sync; kept while no task's dates, people or visibility have changed.
    const QString key = QStringLiteral("uniqueTerms|%1|%2|%3").arg(lo).arg(hi).arg(userEmail);
    auto job = _db.keptFigureRead(key, [=](sqlite::Connection &db) {
        // The first half goes by the performer's term, the second by the customer's and only where
        // the performer's is empty, so one task is never marked by both. Wall-clock times are
        // stored as if they were UTC, so date() needs no zone shift: 90000000 ms becomes 90000 s,
        // which is 1970-01-02. The ten values are bound by position, five for each half, and the
        // order of the people differs between the halves.
        return db.query(
                QStringLiteral(
                        "SELECT date(intTermBegin / 1000, 'unixepoch') AS day FROM Tasks WHERE canShowTask = 1 AND "
                        "intTermBegin BETWEEN ? AND ? AND termBegin != '01.01.1900 00:00:00' AND termEnd != "
                        "'01.01.9000 23:59:59' AND (performerEmail = ? OR (customerEmail != ? AND instr(emails, ?) > 0)) "
                        "UNION SELECT date(intCustomerTermBegin / 1000, 'unixepoch') AS day FROM Tasks WHERE canShowTask = 1 "
                        "AND intCustomerTermBegin BETWEEN ? AND ? AND customerTermBegin != '01.01.1900 00:00:00' AND "
                        "customerTermEnd != '01.01.9000 23:59:59' AND termBegin = '01.01.1900 00:00:00' AND termEnd = "
                        "'01.01.9000 23:59:59' AND customerEmail != ? AND (performerEmail = ? OR instr(emails, ?) > 0)"),
                {lo, hi, userEmail, userEmail, userEmail, lo, hi, userEmail, userEmail, userEmail});
    });
    const DbRows rows = co_await std::move(job);
    QList<QDate> out;
    for (const DbRow &r : rows) {
        const DbValue v = r.value(QStringLiteral("day"));
        // SQLite's date() gives NULL for a time it cannot express; such a row marks no day.
        if (!v.isText()) continue;
        const QDate d = QDate::fromString(*v.toText(), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid() && !out.contains(d)) out << d;
    }
    // UNION removes repeated days but promises no order.
    std::sort(out.begin(), out.end());
    co_return out;
}

// Shared body of the column edits. `set` goes into the statement as SQL text, so it holds only
// column assignments, while the data goes through `values`, one for each placeholder and in the
// same order. `method` serves the log line alone.
QCoro::Task<bool> TasksServiceImpl::setColumn(const char *method, QString set, QStringList uids,
                                              std::vector<DbValue> values, bool flagAfter) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            db.transaction([&] { task_change::updateByUids(db, set, values, uids); });
        });
        co_await std::move(job);
        // Runs after the transaction above has ended, as a step of its own. If it fails the caller
        // gets false although the columns have already changed.
        if (flagAfter) {
            auto flag = _db.updateTaskNeedSendObject(uids);
            co_await std::move(flag);
        }
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method %1() [TasksServiceImpl]").arg(QLatin1String(method)),
                       errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> TasksServiceImpl::changeTags(QString tagUidsStr, QList<TaskElement> tasks) {
    // The string replaces all tags of each task. As in the other edits, the column's own counter
    // goes up in the same statement, say from 4 to 5, and usn returns to 0, so a new value never
    // stands beside an old counter.
    return setColumn("changeTags", QStringLiteral("tagUidsStr = ?, tagUidsStrUsn = tagUidsStrUsn + 1, usn = 0"),
                     uidList(tasks), {tagUidsStr}, true);
}

QCoro::Task<bool> TasksServiceImpl::changeTaskMarker(QString markerUid, QStringList uids) {
    return setColumn("changeTaskMarker", QStringLiteral("markerUid = ?, markerUidUsn = markerUidUsn + 1, usn = 0"),
                     uids, {markerUid}, true);
}

QCoro::Task<bool> TasksServiceImpl::changeProject(QString projectUid, QList<TaskElement> tasks) {
    return setColumn("changeProject", QStringLiteral("projectUid = ?, projectUidUsn = projectUidUsn + 1, usn = 0"),
                     uidList(tasks), {projectUid}, true);
}

QCoro::Task<bool> TasksServiceImpl::changeTaskPerformer(QString performerEmail, QList<TaskElement> tasks) {
    return setColumn("changeTaskPerformer",
                     QStringLiteral("performerEmail = ?, performerEmailUsn = performerEmailUsn + 1, usn = 0"),
                     uidList(tasks), {performerEmail}, true);
}

QCoro::Task<bool> TasksServiceImpl::changeTaskShared(QString emails, QList<TaskElement> tasks) {
    // needSendObject is set along with the column here, which is why the flag step of setColumn is
    // turned off.
    return setColumn("changeTaskShared",
                     QStringLiteral("emails = ?, sharedAccessUsn = sharedAccessUsn + 1, usn = 0, needSendObject = 1"),
                     uidList(tasks), {emails}, false);
}

QCoro::Task<bool> TasksServiceImpl::updateRead(bool read, QList<TaskElement> tasks) {
    return setColumn("updateRead", QStringLiteral("isReaded = ?, isReadedUsn = isReadedUsn + 1, usn = 0"),
                     uidList(tasks), {read ? 1 : 0}, true);
}

namespace {

// The condition is part of the UPDATE itself, so testing and writing cannot be separated by
// another edit. When it does not hold, no row changes and nothing is reported; errors pass on to
// the caller.
QCoro::Task<> fillIfEmpty(SqfliteService &database, QString set, QString condition, sqlite::DbParams params) {
    auto job = database.queue().addOffLoop([=](sqlite::Connection &db) {
        // `params` holds the values for `set` first and the uid last. The condition follows the
        // uid and has to be free of placeholders.
        db.execute(QStringLiteral("UPDATE Tasks SET %1, usn = 0, needSendObject = 1 WHERE uid = ? AND %2")
                           .arg(set, condition),
                   params);
    });
    co_await std::move(job);
}

} // namespace

// Adds the tag to those the task already has, whether or not there are any. The new tag comes
// first: C added to A and B is stored as C..A..B. A missing task, or one that has the tag, is left
// untouched, counters included.
QCoro::Task<> TasksServiceImpl::updateTaskTagIfEmpty(QString tagUid, QString uid, QString login) {
    auto read = getTask(uid, login);
    const std::optional<TaskElement> task = co_await std::move(read);
    if (!task) co_return;
    QStringList tags{tagUid};
    for (const TagByTaskElement &t : task->tags) {
        if (t.tagUid == tagUid) co_return;
        tags << t.tagUid;
    }
    // The condition is simply true, since the loop above has already decided that the tag is new.
    auto job = fillIfEmpty(_db, QStringLiteral("tagUidsStr = ?, tagUidsStrUsn = tagUidsStrUsn + 1"),
                           QStringLiteral("1"), {tags.join(QStringLiteral("..")), uid});
    co_await std::move(job);
}

QCoro::Task<> TasksServiceImpl::updateTaskMarkerIfEmpty(QString markerUid, QString uid) {
    // The parentheses are needed: AND binds tighter than OR, so without them every task with the
    // marker 'default' would be changed, whatever its uid. That marker counts as empty here.
    auto job = fillIfEmpty(_db, QStringLiteral("markerUid = ?, markerUidUsn = markerUidUsn + 1"),
                           QStringLiteral("(markerUid = '' OR markerUid = 'default')"), {markerUid, uid});
    co_await std::move(job);
}

QCoro::Task<> TasksServiceImpl::updateTaskProjectIfEmpty(QString projectUid, QString uid) {
    auto job = fillIfEmpty(_db, QStringLiteral("projectUid = ?, projectUidUsn = projectUidUsn + 1"),
                           QStringLiteral("projectUid = ''"), {projectUid, uid});
    co_await std::move(job);
}

QCoro::Task<> TasksServiceImpl::updateTaskFocusIfEmpty(QString uid) {
    // A task already in focus is not matched, so its counter and usn stay as they are.
    auto job = fillIfEmpty(_db, QStringLiteral("isFocused = 1, isFocusedUsn = isFocusedUsn + 1"),
                           QStringLiteral("isFocused = 0"), {uid});
    co_await std::move(job);
}

QCoro::Task<> TasksServiceImpl::updateTaskTermIfEmpty(QDateTime begin, QDateTime end, QString uid) {
    // The text dates and their millisecond mirrors change together, because getUniqueTerms picks
    // rows by the mirror and tests the text for emptiness. Both ends have to be empty: a task with
    // only a begin or only an end keeps its term.
    auto job = fillIfEmpty(
            _db, QStringLiteral("termBegin = ?, termEnd = ?, intTermBegin = ?, intTermEnd = ?, termUsn = termUsn + 1"),
            QStringLiteral("termBegin = '01.01.1900 00:00:00' AND termEnd = '01.01.9000 23:59:59'"),
            {rowmodel::formatDate(begin), rowmodel::formatDate(end), wallClockMillis(begin), wallClockMillis(end),
             uid});
    co_await std::move(job);
}

} // namespace vel
