/*
 * Reads and edits tasks and their discussions through jobs of the database service. An edit
 * typically changes a column, raises the counter that belongs to it, sets usn to 0 and flags the
 * row for sending. Term changes go through writeTaskTerm, single-row edits through editRow, edits
 * of several tasks through updateTasks, and new messages and files through addToDiscussion.
 * Failures surface in three ways: methods that return an int log them and give 0, getTask gives no
 * value, and the rest pass the exception to the awaiting caller.
 */
#include "data/services/task_properties_service/task_properties_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/safe_path.h"
#include "core/locator/service_locator.h"
#include "core/helpers/statuses.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/task_change_support.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_repeat.h"
#include "data/services/tasks_service/task_row_reader.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/storages/user_storage/user_storage.h"

#include <QFileInfo>
#include <algorithm>

namespace vel {

QString taskPostponeResultName(TaskPostponeResult result) {
    // Indexed by the enum's number, so the order must match the declaration: unchanged is 4 and
    // picks the fifth name. A new enumerator needs its name here at the same position, or the
    // lookup reads the wrong entry or runs past the array.
    static const char *names[] = {"notFound", "forbidden", "alreadyCompleted", "noTerm", "unchanged", "postponed"};
    return QStringLiteral("TaskPostponeResult.") + QLatin1String(names[int(result)]);
}

namespace {

// Writes a new term to a stored row inside the caller's transaction; a NULL counter fails it.
void writeTaskTerm(sqlite::Connection &db, const DbRow &row, const QDateTime &begin, const QDateTime &end,
                   const QString &login, bool needResetRepeat) {
    // An invalid date would be stored as an empty text that no list can read back.
    if (!begin.isValid() || !end.isValid()) throw ArgumentError(QStringLiteral("a term date is not valid"));
    // Holds just the columns to change; the counters are computed from `row`, which therefore must
    // have been read in this same transaction.
    DbRow set;
    set.set(QStringLiteral("termBegin"), rowmodel::formatDate(begin));
    set.set(QStringLiteral("termEnd"), rowmodel::formatDate(end));
    // The numeric columns repeat the text dates as milliseconds. Both forms have to be written
    // together, or the two would disagree about the same term.
    set.set(QStringLiteral("intTermBegin"), wallClockMillis(begin));
    set.set(QStringLiteral("intTermEnd"), wallClockMillis(end));
    set.set(QStringLiteral("termUsn"), task_change::counter(row, "termUsn") + 1);
    set.set(QStringLiteral("usn"), 0);
    // A new term makes the task unread for its performer again, and the flag has its own counter
    // to raise.
    set.set(QStringLiteral("isPerformerReaded"), 0);
    set.set(QStringLiteral("isPerformerReadedUsn"), task_change::counter(row, "isPerformerReadedUsn") + 1);
    set.set(QStringLiteral("needSendObject"), 1);
    // The customer columns hold the customer's own copy of the term. They follow when the customer
    // makes the change; when the performer does, the customer's dates stay as they were.
    if (row.value(QStringLiteral("customerEmail")).textOr() == login) {
        set.set(QStringLiteral("customerTermBegin"), rowmodel::formatDate(begin));
        set.set(QStringLiteral("customerTermEnd"), rowmodel::formatDate(end));
        set.set(QStringLiteral("intCustomerTermBegin"), wallClockMillis(begin));
        set.set(QStringLiteral("intCustomerTermEnd"), wallClockMillis(end));
        set.set(QStringLiteral("customerTermUsn"), task_change::counter(row, "customerTermUsn") + 1);
    }
    // Ends the repeat series by setting its columns to 0. The series shares one counter, so it
    // rises once, however many columns are cleared.
    if (needResetRepeat) {
        set.set(QStringLiteral("seriesUsn"), task_change::counter(row, "seriesUsn") + 1);
        for (const QString &key : repeatSeriesKeys()) set.set(key, 0);
    }
    task_change::updateRow(db, row, set);
}

// The sub-tasks (at any depth) below the given tasks that the user created or performs.
QStringList editableDescendants(sqlite::Connection &db, const QStringList &uids, const QString &login, bool firstOnly) {
    QStringList out;
    // The uids are bound in chunks because SQLite limits the parameters of a statement. One branch
    // can therefore turn up in several chunks, which is why results are compared with `out` below.
    for (const QStringList &chunk : sql::chunks(uids)) {
        sqlite::DbParams params = sql::toParams(chunk);
        // The login is bound twice, after the uids, to match the order of the question marks: the
        // IN list comes first, then customerEmail and performerEmail. UNION in the recursive part
        // drops rows already seen, so the query ends even if parent links form a loop.
        params.push_back(login);
        params.push_back(login);
        const DbRows rows = db.query(
                QStringLiteral(
                        "WITH RECURSIVE branch(uid) AS (SELECT uid FROM Tasks WHERE uid IN (%1) UNION SELECT t.uid FROM "
                        "Tasks t JOIN branch b ON t.parentUid = b.uid) SELECT t.uid AS uid FROM branch b JOIN Tasks t ON "
                        "t.uid = b.uid WHERE t.customerEmail = ? OR t.performerEmail = ?")
                        .arg(sql::placeholders(chunk.size())),
                params);
        for (const DbRow &r : rows) {
            const QString u = r.value(QStringLiteral("uid")).textOr();
            // The starting tasks belong to the branch themselves and must not be reported as their
            // own sub-tasks. With uids A and B, where B lies below A, B is left out for the same
            // reason.
            if (uids.contains(u) || out.contains(u)) continue;
            out << u;
            // Callers that just need a yes or no stop at the first hit.
            if (firstOnly) return out;
        }
    }
    return out;
}

QDateTime strictDate(const DbRow &row, const char *column) {
    return rowmodel::parseDate(row.value(QLatin1String(column)).textOr(), QLatin1String(column));
}

} // namespace

// Leaves the login callable empty, so login() falls back to the service locator.
TaskPropertiesServiceImpl::TaskPropertiesServiceImpl(SqfliteService &database) : _db(database) {}

TaskPropertiesServiceImpl::TaskPropertiesServiceImpl(SqfliteService &database, std::function<QString()> currentLogin)
    : _db(database), _currentLogin(std::move(currentLogin)) {}

// Asks the injected callable first, then the registered user storage. An unregistered storage and
// a missing login both give an empty text.
QString TaskPropertiesServiceImpl::login() const {
    if (_currentLogin) return _currentLogin();
    if (!locator().isRegistered<UserStorage>()) return QString();
    return locator().get<UserStorage>()->readUserLogin().value_or(QString());
}

QCoro::Task<QStringList> TaskPropertiesServiceImpl::updateTaskDates(bool includeDescendants, QStringList uids,
                                                                    QDateTime termBegin, QDateTime termEnd,
                                                                    QString userLogin) {
    // Nothing to write, or nobody to write it for: no job is queued.
    if (userLogin.isEmpty() || uids.isEmpty()) co_return QStringList{};
    // Converted before the job is queued, so the comparison, the stored text and the milliseconds
    // all start from the same wall-clock values.
    const QDateTime begin = toWallClock(termBegin), end = toWallClock(termEnd);
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        return db.transaction([&] {
            QStringList working = uids;
            // The sub-tasks are looked up inside the transaction that writes them, so the set
            // cannot change in between. The filter by user applies to them alone; the uids passed
            // in are taken as they are.
            if (includeDescendants) working << editableDescendants(db, uids, userLogin, false);
            const QString beginText = rowmodel::formatDate(begin), endText = rowmodel::formatDate(end);
            // The pair of empty-term values means that the term is being removed. Both have to
            // match; a single one counts as an ordinary date.
            const bool clearing = begin == emptyTaskBegin() && end == emptyTaskEnd();
            QStringList changed;
            for (const QStringList &chunk : sql::chunks(working)) {
                for (const DbRow &row : db.query(QStringLiteral("SELECT * FROM Tasks WHERE uid IN (%1)")
                                                         .arg(sql::placeholders(chunk.size())),
                                                 sql::toParams(chunk))) {
                    const bool creator = row.value(QStringLiteral("customerEmail")).textOr() == userLogin;
                    // Removing the term also ends a repeat series, provided that the user created
                    // the task and it has a series. A performer who removes the term leaves the
                    // series alone.
                    const bool reset = clearing && creator && row.value(QStringLiteral("seriesType")).intOr() != 0;
                    // Compares the formatted text because that is the form in which the columns
                    // are stored.
                    auto same = [&](const char *b, const char *e) {
                        return row.value(QLatin1String(b)).textOr() == beginText &&
                                row.value(QLatin1String(e)).textOr() == endText;
                    };
                    // Rows that already carry the term are skipped, so their counters do not rise
                    // for nothing. For the creator the customer copy must agree too: if termBegin
                    // and termEnd match but customerTermEnd differs, the creator's call writes the
                    // row and the performer's skips it. A pending series reset is written even
                    // when the dates are the same.
                    if (!reset && same("termBegin", "termEnd") &&
                        (!creator || same("customerTermBegin", "customerTermEnd")))
                        continue;
                    writeTaskTerm(db, row, begin, end, userLogin, reset);
                    changed << row.value(QStringLiteral("uid")).textOr();
                }
            }
            return changed;
        });
    });
    co_return co_await std::move(job);
}

// Uses the same search as updateTaskDates with includeDescendants, so the answer tells whether
// that option would find further tasks to write.
QCoro::Task<bool> TaskPropertiesServiceImpl::hasEditableDateDescendants(QStringList uids, QString userLogin) {
    auto reading = _db.read([uids, userLogin](sqlite::Connection &db) {
        return !editableDescendants(db, uids, userLogin, true).isEmpty();
    });
    co_return co_await std::move(reading);
}

QCoro::Task<TaskPostponeResult> TaskPropertiesServiceImpl::postponeToTomorrow(QDateTime now, QString uid,
                                                                              QString userLogin) {
    logger().debug(QStringLiteral("[TaskProperties.postponeToTomorrow] start uid=") + uid);
    // The day is counted from the user's wall clock, not from the old term: a task overdue by a
    // week also lands on the day after `now`.
    const QDate tomorrow = toWallClock(now).date().addDays(1);
    TaskPostponeResult result = TaskPostponeResult::notFound;
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            return db.transaction([&] {
                const DbRows rows = db.query(QStringLiteral("SELECT * FROM Tasks WHERE uid = ?"), {uid.toUpper()});
                if (rows.empty()) return TaskPostponeResult::notFound;
                // An ambiguous uid is raised as an error instead of moving whichever row came
                // first.
                if (rows.size() > 1) throw DatabaseError(QStringLiteral("more than one task with the uid"));
                const DbRow &row = rows.front();
                const bool creator = row.value(QStringLiteral("customerEmail")).textOr() == userLogin;
                const bool performer = row.value(QStringLiteral("performerEmail")).textOr() == userLogin;
                // The checks run from access to state to dates, and the first that fails decides
                // the result. A stranger thus gets forbidden even for a completed task.
                if (userLogin.isEmpty() || (!creator && !performer)) return TaskPostponeResult::forbidden;
                if (Statuses::isHiddenForPerformer(int(row.value(QStringLiteral("status")).intOr())))
                    return TaskPostponeResult::alreadyCompleted;
                QDateTime begin = strictDate(row, "termBegin"), end = strictDate(row, "termEnd");
                // A task without a term of its own is postponed from the customer's term.
                if (begin == emptyTaskBegin()) {
                    begin = strictDate(row, "customerTermBegin");
                    end = strictDate(row, "customerTermEnd");
                }
                // A usable term begins after the year 1900, ends before 9000 and does not end
                // before it begins. Anything else is reported as noTerm and the row stays
                // untouched.
                if (!(begin.date().year() > 1900 && end.date().year() < 9000 && end >= begin))
                    return TaskPostponeResult::noTerm;
                // Just the day changes; the time of day is kept, so a task that began at 14:30
                // begins at 14:30 tomorrow. Wall-clock values are carried with a UTC spec, which
                // has no daylight-saving gaps that could shift the time.
                const QDateTime newBegin(tomorrow, begin.time(), Qt::UTC);
                // The end is moved by reference to the old and the new begin, so the term is
                // shifted as a whole.
                const QDateTime newEnd = task_repeat::shiftLikeLocal(end, begin, newBegin);
                const QString b = rowmodel::formatDate(newBegin), e = rowmodel::formatDate(newEnd);
                const bool ownSame = row.value(QStringLiteral("termBegin")).textOr() == b &&
                        row.value(QStringLiteral("termEnd")).textOr() == e;
                const bool customerSame = row.value(QStringLiteral("customerTermBegin")).textOr() == b &&
                        row.value(QStringLiteral("customerTermEnd")).textOr() == e;
                // For the creator the customer copy has to match as well, as in updateTaskDates.
                // Postponing a task that already begins tomorrow gives unchanged and raises no
                // counter.
                if (ownSame && (!creator || customerSame)) return TaskPostponeResult::unchanged;
                // Postponing passes false for the series reset, so a repeating task goes on
                // repeating.
                writeTaskTerm(db, row, newBegin, newEnd, userLogin, false);
                return TaskPostponeResult::postponed;
            });
        });
        result = co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[TaskProperties.postponeToTomorrow] rollback uid=") + uid, errorText(e));
        // Rethrown after logging, so notFound is left to mean a missing row and not a failed job.
        throw;
    }
    logger().info(QStringLiteral("[TaskProperties.postponeToTomorrow] uid=%1 result=%2")
                          .arg(uid, taskPostponeResultName(result)));
    co_return result;
}

QCoro::Task<int> TaskPropertiesServiceImpl::changeTaskRepeat(RepeatInfo series, QStringList uids) {
    try {
        QStringList sets;
        sqlite::DbParams values;
        // The assignments and the values are filled in one loop, which keeps each question mark in
        // line with its value. A key missing from `series` is written as 0, so the call replaces
        // the whole series and does not merge with the stored one.
        for (const QString &key : repeatSeriesKeys()) {
            sets << key + QStringLiteral(" = ?");
            values.push_back(series.value(key).value_or(0));
        }
        const QString set = sets.join(QStringLiteral(", ")) +
                QStringLiteral(", seriesUsn = seriesUsn + 1, usn = 0, needSendObject = 1");
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            // One transaction for the whole list: either all the tasks get the series or none
            // does.
            db.transaction([&] { task_change::updateByUids(db, set, values, uids); });
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("changeTaskRepeat failed"), errorText(e));
        co_return 0;
    }
}

// Shared path of the single-row edits: load the row as a Task, let `change` alter it, store it,
// then flag it for sending in a second job. The flag comes last, so a failed edit does not flag
// the task. `method` is a bare pointer that is read after suspension, so callers must pass a
// string literal.
QCoro::Task<qint64> TaskPropertiesServiceImpl::editRow(const char *method, QString uid,
                                                       std::function<void(Task &)> change) {
    try {
        auto job = _db.updateModelByUid<Task>(Task::tableName, uid, &Task::fromMap, change,
                                              [](const Task &t) { return t.toMap(); });
        const qint64 n = co_await std::move(job);
        auto flag = _db.updateTaskNeedSendObject({uid});
        co_await std::move(flag);
        co_return n;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method %1() [TaskPropertiesServiceImpl]").arg(QLatin1String(method)),
                       errorText(e));
        throw;
    }
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::updateTaskStatus(bool canShow, int status, QString uid) {
    // Captured by value because this function returns before the edit runs; references to its
    // parameters would dangle by then.
    return editRow("updateTaskStatus", uid, [=](Task &t) {
        t.canShowTask = canShow ? 1 : 0;
        t.status = status;
        t.usnStatus += 1;
        t.usn = 0;
        t.performerReaded = false;
        t.usnPerformerReaded += 1;
    });
}

QCoro::Task<std::optional<TaskElement>> TaskPropertiesServiceImpl::getTask(QString uid, QString login) {
    try {
        SqlQuery q;
        // The uid is put in upper case before it is compared, as in postponeToTomorrow, so callers
        // may pass either case.
        q.add(taskSelectFrom(false)).add(QStringLiteral("t.uid = ?"), {uid.toUpper()});
        // A task is read when it opens or is edited, with the user waiting: beside the refreshes
        // that a change sets off on the database thread, not behind them.
        auto reading = _db.interactiveRead([q, login, now = taskListNow()](sqlite::Connection &db) {
            TaskRowReader reader(db);
            return reader.read(q, login, now);
        });
        const QList<TaskElement> rows = co_await std::move(reading);
        // No value stands for a missing task as well as for a failed read, and the failure is not
        // logged.
        if (rows.isEmpty()) co_return std::nullopt;
        co_return rows.front();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::setRead(TaskElement task, QString login) {
    return editRow("setRead", task.uid, [=](Task &t) {
        t.readed = true;
        t.usnReaded += 1;
        // The performer's flag is touched just when the reader is the performer and the flag is
        // still unset. Reopening a task that has been read thus leaves usnPerformerReaded alone,
        // while usnReaded rises on each call.
        if (t.emailPerformer == login && !t.performerReaded) {
            t.performerReaded = true;
            t.usnPerformerReaded += 1;
        }
        t.usn = 0;
    });
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::updateTaskName(bool isName, QString uid, QString text) {
    return editRow("updateTaskName", uid, [=](Task &t) {
        // One method edits two fields: the name loses its trailing white space, so "Call  "
        // becomes "Call", while the comment is stored exactly as typed. Each has its own counter,
        // and the one not edited must not rise.
        if (isName) {
            QString name = text;
            while (!name.isEmpty() && name.back().isSpace()) name.chop(1);
            t.name = name;
            t.usnName += 1;
        } else {
            t.comment = text;
            t.usnComment += 1;
        }
        t.performerReaded = false;
        t.usnPerformerReaded += 1;
        t.usn = 0;
    });
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::updateTaskPerformer(QString uid, QString performerEmail) {
    return editRow("updateTaskPerformer", uid, [=](Task &t) {
        t.emailPerformer = performerEmail;
        t.usnEmailPerformer += 1;
        // The flag belonged to the previous performer, so the task starts out unread for the new
        // one.
        t.performerReaded = false;
        t.usnPerformerReaded += 1;
        t.usn = 0;
    });
}

// Unlike the name, status and performer edits, a focus change does not make the task unread for
// its performer.
QCoro::Task<qint64> TaskPropertiesServiceImpl::updateTaskFocus(QString uid, bool focused) {
    return editRow("updateTaskFocus", uid, [=](Task &t) {
        t.focus = focused;
        t.usnFocus += 1;
        t.usn = 0;
    });
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::updateTaskChecklist(QString checkList, QString uid) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            // A NULL counter counts as 0 here, so the first edit stores 1; plain NULL + 1 would
            // stay NULL in SQL. The flag for sending follows in a job of its own, as in editRow.
            return db.execute(
                    QStringLiteral("UPDATE Tasks SET checkList = ?, checkListUsn = ifnull(checkListUsn, 0) + 1, "
                                   "usn = 0 WHERE uid = ?"),
                    {checkList, uid.toUpper()});
        });
        const qint64 n = co_await std::move(job);
        auto flag = _db.updateTaskNeedSendObject({uid});
        co_await std::move(flag);
        co_return n;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateTaskChecklist() [TaskPropertiesServiceImpl]"),
                       errorText(e));
        throw;
    }
}

namespace {

// `set` is an assignment list whose question marks must match `values` in number and order; the
// uids are handled separately. All tasks are changed in one transaction. The database is held by
// reference across the suspension, so it has to outlive the task.
QCoro::Task<> updateTasks(SqfliteService &database, QString set, sqlite::DbParams values, QStringList uids) {
    auto job = database.queue().addOffLoop(
            [=](sqlite::Connection &db) { db.transaction([&] { task_change::updateByUids(db, set, values, uids); }); });
    co_await std::move(job);
}

} // namespace

QCoro::Task<int> TaskPropertiesServiceImpl::updateTaskNotifyDetails(NotifyDetails details, QString uid) {
    try {
        auto job = updateTasks(_db,
                               QStringLiteral("notifyDetails = ?, notifyDetailsUsn = notifyDetailsUsn + 1, usn = 0, "
                                              "needSendObject = 1"),
                               {TaskElement::getNotifyDetailsToString(details)}, {uid});
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(errorText(e));
        co_return 0;
    }
}

// The common marker and the user's own marker live in separate columns with separate counters, so
// setting one leaves the other in place.
QCoro::Task<int> TaskPropertiesServiceImpl::updateTaskMarker(QStringList uids, QString markerUid, bool isCommonMarker) {
    try {
        auto job = updateTasks(_db,
                               isCommonMarker
                                       ? QStringLiteral("markerUid = ?, markerUidUsn = markerUidUsn + 1, usn = 0, "
                                                        "needSendObject = 1")
                                       : QStringLiteral("userMarkerUid = ?, userMarkerUidUsn = userMarkerUidUsn + 1, "
                                                        "usn = 0, needSendObject = 1"),
                               {markerUid}, uids);
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("updateTaskMarker failed"), errorText(e));
        co_return 0;
    }
}

// Has no catch, so a database error reaches the caller, in contrast to updateTaskMarker, which
// turns it into 0.
QCoro::Task<> TaskPropertiesServiceImpl::changeTaskProject(QString projectUid, QStringList uids) {
    auto job = updateTasks(
            _db, QStringLiteral("projectUid = ?, projectUidUsn = projectUidUsn + 1, usn = 0, needSendObject = 1"),
            {projectUid}, uids);
    co_await std::move(job);
}

// Replaces the complete tag list of each task with this text. To add a single tag, a caller has to
// pass the existing ones along with it.
QCoro::Task<> TaskPropertiesServiceImpl::changeTaskTags(QString tagUidsStr, QStringList uids) {
    auto job = updateTasks(
            _db, QStringLiteral("tagUidsStr = ?, tagUidsStrUsn = tagUidsStrUsn + 1, usn = 0, needSendObject = 1"),
            {tagUidsStr}, uids);
    co_await std::move(job);
}

// ---- The discussion ----

namespace {

QString methodError(const char *method) {
    return QStringLiteral("Error with method %1() [TaskPropertiesServiceImpl]").arg(QLatin1String(method));
}

// The author's display name: the title of the first user row with the creator's login.
const QString kAuthorName =
        QStringLiteral("(SELECT title FROM Users u WHERE u.login = x.creatorEmail LIMIT 1) AS authorName");

} // namespace

QCoro::Task<QList<MessageElement>> TaskPropertiesServiceImpl::getMessages(int fileCount, int messageCount,
                                                                          QString taskUid) {
    // After every write queued before it, as an open task's window waits for it (see getTask).
    auto reading = _db.interactiveRead([fileCount, messageCount, taskUid,
                                        root = _db.databasePath()](sqlite::Connection &db) {
        QList<MessageElement> out;
        // The counts serve as switches, not limits: any number other than 0 loads all the rows of
        // that kind, and 0 saves the query.
        if (messageCount != 0) {
            for (const DbRow &row :
                 db.query(QStringLiteral("SELECT x.*, %1 FROM Task_messages x WHERE x.taskUid = ?").arg(kAuthorName),
                          {taskUid}))
                out.push_back(MessageElement::fromMap(false, row));
        }
        if (fileCount != 0) {
            for (const DbRow &row :
                 db.query(QStringLiteral("SELECT x.*, %1 FROM Task_files x WHERE x.taskUid = ? AND NOT "
                                         "EXISTS (SELECT 1 FROM Task_file_rem r WHERE r.uid = x.uid)")
                                  .arg(kAuthorName),
                          {taskUid})) {
                // A name or uid that would leave the files folder has no local copy.
                const auto path =
                        safe_path::join(root, row.value(QStringLiteral("fileUid")).textOr(), safe_path::Kind::Uid,
                                        row.value(QStringLiteral("fileName")).textOr(), safe_path::Kind::Name);
                // A path that was refused is empty, and the && then skips the disk check, so the
                // file is listed without a local copy. The file system is asked once per file,
                // within the read job.
                out.push_back(MessageElement::fromMap(true, row, path && QFileInfo(*path).isFile(), path));
            }
        }
        // Two lists, each in database order, become one by creation time. Stability settles ties:
        // a message and a file created at the same moment keep the message first, because messages
        // were added first.
        std::stable_sort(out.begin(), out.end(),
                         [](const MessageElement &a, const MessageElement &b) { return a.createTime < b.createTime; });
        return out;
    });
    co_return co_await std::move(reading);
}

// Shared path of new messages and files: update the task, insert the optional file content row,
// then insert the discussion row, all in one transaction. The row arrives ready made, so the three
// callers differ just in table and data.
QCoro::Task<qint64> TaskPropertiesServiceImpl::addToDiscussion(const char *method, QString taskUid, QString table,
                                                               DbRow row, std::optional<DbRow> fileRow) {
    try {
        // Read before the job is queued, so the sender is whoever was signed in at the time of the
        // call.
        const QString me = login();
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            // SQL evaluates the right-hand sides against the old row, so both CASE expressions see
            // the status before the change. A customer writing on a task with status 5, statusUsn
            // 3 and another performer leaves status 9 and statusUsn 4; if customer and performer
            // are the same person, both stay. IS NOT also holds for a NULL performer, where <>
            // would give NULL.
            return db.transaction([&] {
                // The performer has something new to read; a customer who answers a task that
                // waits for approval (5) or was rejected (8) sends it back for revision (9).
                const qint64 changed = db.execute(
                        QStringLiteral(
                                "UPDATE Tasks SET usn = 0, needSendObject = 1, isPerformerReaded = 0, "
                                "isPerformerReadedUsn = ifnull(isPerformerReadedUsn, 0) + 1, "
                                "statusUsn = CASE WHEN status IN (5, 8) AND customerEmail = ?1 AND performerEmail IS "
                                "NOT ?1 THEN ifnull(statusUsn, 0) + 1 ELSE statusUsn END, "
                                "status = CASE WHEN status IN (5, 8) AND customerEmail = ?1 AND performerEmail IS NOT "
                                "?1 THEN 9 ELSE status END WHERE uid = ?2"),
                        {me, taskUid});
                // Throwing here leaves the transaction before any insert, so no message or file is
                // stored for a task that is not there.
                if (changed == 0) throw NotFoundError(QStringLiteral("No model found with UID: ") + taskUid);
                // The content row has to go in before the discussion row: lastInsertRowId()
                // reports the latest insert, and the caller expects the id of the discussion row.
                if (fileRow) db.execute(sql::insertSql(FileModel::tableName, *fileRow), sql::rowParams(*fileRow));
                db.execute(sql::insertSql(table, row), sql::rowParams(row));
                return db.lastInsertRowId();
            });
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(methodError(method), errorText(e));
        throw;
    }
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::sendTextMessage(TaskMessage message, TaskElement task) {
    // Just the uid of `task` is used; the status and the people involved are read from the stored
    // row, so an outdated element does no harm.
    return addToDiscussion("sendTextMessage", task.uid, TaskMessage::tableName, message.toMap());
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::addNewTaskFile(TaskFile file, TaskElement task) {
    return addToDiscussion("addNewTaskFile", task.uid, TaskFile::tableName, file.toMap());
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::addDiscussionFile(FileModel file, TaskFile taskFile, TaskElement task) {
    // The order of the last two arguments matters: the Task_files row comes first and decides the
    // returned id, the content row is the optional extra.
    return addToDiscussion("addDiscussionFile", task.uid, TaskFile::tableName, taskFile.toMap(), file.toMap());
}

QCoro::Task<qint64> TaskPropertiesServiceImpl::updateTextMessage(TaskMessage message) {
    try {
        // The stored text version is read in the same job as the write, so two quick edits
        // raise it twice.
        auto job = _db.updateRowByUid(TaskMessage::tableName, message.uid, [message](const DbRow &stored) {
            // Starts from the stored row, so reactions, author and the other columns survive an
            // edit based on an older copy of the message.
            DbRow out = stored;
            out.set(QStringLiteral("message"), message.message);
            out.set(QStringLiteral("messageUsn"), stored.value(QStringLiteral("messageUsn")).intOr(0) + 1);
            // Taken from the message passed in, so the caller decides this value; the other edits
            // here set 0 themselves.
            out.set(QStringLiteral("usn"), message.usn);
            return out;
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(methodError("updateTextMessage"), errorText(e));
        throw;
    }
}

QCoro::Task<> TaskPropertiesServiceImpl::deleteMessage(MessageElement message) {
    try {
        // Captures the uid alone instead of the whole element. If no message has that uid, the
        // update changes nothing and is not an error.
        auto job = _db.queue().addOffLoop([uid = message.uid](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Task_messages SET isDeleted = 1, isDeletedUsn = ifnull(isDeletedUsn, 0) "
                                      "+ 1, usn = 0 WHERE uid = ?"),
                       {uid});
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(methodError("deleteMessage"), errorText(e));
        throw;
    }
}

// Inserts the content row alone and does not touch a task; addDiscussionFile is the way to store
// content and discussion entry together.
QCoro::Task<qint64> TaskPropertiesServiceImpl::addNewFile(FileModel file) {
    try {
        auto job = _db.insertModel(file);
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(methodError("addNewFile"), errorText(e));
        throw;
    }
}

QCoro::Task<> TaskPropertiesServiceImpl::deleteFile(MessageElement file) {
    try {
        // The row and its tombstone go together: a file gone here is always sent as deleted.
        auto job = _db.deleteByUidsWithTombstones(TaskFile::tableName, {file.uid}, QStringLiteral("Task_file_rem"));
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(methodError("deleteFile"), errorText(e));
        throw;
    }
}

QCoro::Task<int> TaskPropertiesServiceImpl::updateEmojiData(EmojiData data, bool isMessage, QString uid) {
    try {
        // SQLite cannot bind a table name as a parameter, so it is put into the text, chosen from
        // two constants. Messages and files share the names of the emotion columns, which lets one
        // statement serve both.
        const QString table = isMessage ? TaskMessage::tableName : TaskFile::tableName;
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE %1 SET emotions = ?, emotionsUsn = ifnull(emotionsUsn, 0) + 1, usn = 0, "
                                      "needSendObject = 1 WHERE uid = ?")
                               .arg(table),
                       {data.toJsonText(), uid});
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(errorText(e));
        co_return 0;
    }
}

QCoro::Task<int> TaskPropertiesServiceImpl::updateTaskAudioText(QString text, QString fileUid) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            // Neither usn nor a counter is changed, and this is what keeps the transcript on this
            // device. Adding them would turn it into an edit to be sent.
            db.execute(QStringLiteral("UPDATE Task_files SET audioText = ?, audioTextUnwrapped = 1 WHERE uid = ?"),
                       {text, fileUid});
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(errorText(e));
        co_return 0;
    }
}

// Stores just whether the transcript is shown expanded, as 1 or 0, and leaves the text itself
// alone. Like updateTaskAudioText, it sets no mark for sending.
QCoro::Task<int> TaskPropertiesServiceImpl::updateTaskAudioTextUnwrapped(bool unwrapped, QString fileUid) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Task_files SET audioTextUnwrapped = ? WHERE uid = ?"),
                       {unwrapped ? 1 : 0, fileUid});
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(errorText(e));
        co_return 0;
    }
}

} // namespace vel
