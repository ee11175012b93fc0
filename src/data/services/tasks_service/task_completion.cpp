// Completion of tasks: status changes over a sub-tree (with undo) and the completion of a
// repeating task together with its next occurrence.

#include "core/errors/error_text.h"
#include "core/helpers/statuses.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/task_change_support.h"
#include "data/services/tasks_service/task_repeat.h"
#include "data/services/tasks_service/tasks_service_impl.h"

#include <QUuid>

namespace vel {

namespace {

bool isFinished(qint64 status) { return status == 1 || status == 7; }

// The column changes of one row of a status change (nothing when the row keeps its state).
DbRow statusChanges(const DbRow &row, int status, int canShowTask, const QDateTime &completeTime, bool restorePrevious,
                    bool isRoot) {
    // counter() throws for a NULL or non-integer status, so one such row fails the change of the
    // whole sub-tree.
    const qint64 stored = task_change::counter(row, "status");
    DbRow set;
    // A row already in the finished state asked for is left alone, so its completeTime, prevStatus
    // and counters keep the values of the first completion. A stored 7 with 1 asked for still goes
    // on and is changed.
    if (isFinished(status) && status == stored) return set;
    // An unfinished status applies to the root alone: the rows below it get their visibility and
    // the send flag, while status, usn and the counters stay. Finished statuses and an undo go on
    // to change the rows below as well.
    if (!isFinished(status) && !restorePrevious && !isRoot) {
        set.set(QStringLiteral("canShowTask"), canShowTask);
        set.set(QStringLiteral("needSendObject"), 1);
        return set;
    }
    set.set(QStringLiteral("canShowTask"), restorePrevious ? 1 : canShowTask);
    set.set(QStringLiteral("needSendObject"), 1);
    // Remembered for the undo, which reads prevStatus and leaves it as it is: stored 0 completed
    // with 1 gives status 1 and prevStatus 0, and the undo writes 0 back.
    if (!restorePrevious) set.set(QStringLiteral("prevStatus"), stored);
    // A row without a remembered status goes back to "not started", never to NULL.
    set.set(QStringLiteral("status"),
            restorePrevious ? row.value(QStringLiteral("prevStatus")).toInt().value_or(0) : qint64(status));
    set.set(QStringLiteral("completeTime"), rowmodel::formatDate(completeTime));
    set.set(QStringLiteral("completeTimeUsn"), task_change::counter(row, "completeTimeUsn") + 1);
    set.set(QStringLiteral("statusUsn"), task_change::counter(row, "statusUsn") + 1);
    set.set(QStringLiteral("usn"), 0);
    return set;
}

// Who may complete the stored task through a notification.
bool canCompleteStoredTask(const DbRow &row, const QString &login, int status) {
    if (login.isEmpty() || Statuses::isHiddenForPerformer(int(task_change::counter(row, "status")))) return false;
    // The customer is tested first and decides: a login that is both customer and performer may
    // set 1 but not 5.
    if (row.value(QStringLiteral("customerEmail")).textOr() == login) return status == 1;
    if (row.value(QStringLiteral("performerEmail")).textOr() == login) return status == 5;
    return false;
}

// The stored row of a new occurrence. Its description is the one stored with the completed task:
// the element may come from a list that read only the start of it.
DbRow occurrenceRow(const TaskElement &r, const DbValue &storedDescription, const QString &login) {
    // An invalid date would be stored as an empty text that no list can read back.
    if (!r.termBegin.isValid() || !r.termEnd.isValid())
        throw ArgumentError(QStringLiteral("the next occurrence has no valid term"));
    Task t;
    t.uid = r.uid;
    t.parentUid = r.parentUid;
    t.name = r.name;
    t.uidProject = r.projectUid;
    t.uidMarker = r.markerUid;
    t.emailPerformer = r.performerEmail;
    t.comment = storedDescription.isText() ? storedDescription.textOr() : r.description;
    t.checkList = r.checkListString;
    t.status = 0;
    t.termBegin = t.termBeginCustomer = r.termBegin;
    t.termEnd = t.termEndCustomer = r.termEnd;
    t.emailCustomer = login;
    QStringList tags;
    // Two tags a and b are stored as a..b; no tags give an empty text.
    for (const TagByTaskElement &tag : r.tags) tags << tag.tagUid;
    t.tagUidsStr = tags.join(QStringLiteral(".."));
    t.emails = r.sharedEmails;
    t.focus = r.isFocused;
    t.orderNew = r.orderNew;
    t.readed = true;
    t.performerReaded = false;
    const QDateTime now = taskListNow();
    t.createTime = t.performTime = t.completeTime = t.inWorkTime = now;
    t.reminder = emptyTaskBegin();
    t.seriesEnd = emptyTaskEnd();
    const RepeatInfo series = r.repeatInfo.value_or(RepeatInfo{});
// The macro turns a series field's name into its key in repeatInfo; a key that is absent, or an
// element without repeatInfo, stores 0.
#define VEL_SET(f) t.f = series.value(QStringLiteral(#f)).value_or(0);
    VEL_TASK_SERIES(VEL_SET)
#undef VEL_SET
    t.canShowTask = 1;
    DbRow row = t.toMap();
    row.set(QStringLiteral("contactUids"), nullptr);
    row.set(QStringLiteral("contactUidsUsn"), nullptr);
    row.set(QStringLiteral("needSendObject"), 1);
    return row;
}

// The series' own time of day noted for an occurrence whose begin was moved over the hour the
// clocks skip, while that occurrence still begins where it was put.
std::optional<QTime> notedSeriesTime(sqlite::Connection &db, const QString &uid, const QString &storedBegin) {
    // The begin is part of the key: once the occurrence is moved to another begin, the note no
    // longer matches and is ignored. The uid is upper-cased because completeTaskAndRepeat() stores
    // it that way.
    const DbValue time =
            db.scalar(QStringLiteral("SELECT seriesTime FROM Repeat_series_times WHERE uid = ? AND termBegin = ?"),
                      {uid.toUpper(), storedBegin});
    if (!time.isText()) return std::nullopt;
    const QTime t = QTime::fromString(time.textOr(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) return std::nullopt;
    return t;
}

} // namespace

// Normalizes the element's repeat fields, looks up the noted series time and lets task_repeat
// build the next occurrence from both. The task is a by-value parameter, so it lives in the
// coroutine frame across the await.
QCoro::Task<TaskElement> TasksServiceImpl::getRepeatTask(TaskElement task) {
    QStringList restored;
    task_repeat::normalize(task, taskListNow(), &restored);
    if (!restored.isEmpty())
        logger().warning(QStringLiteral("[TasksService.getRepeatTask] восстановлены поля повтора: ") +
                         restored.join(QStringLiteral(", ")));
    // The begin is formatted as it is when the note is written, since the query compares texts.
    // Both values are copied into the job, which does not reach into this frame.
    auto noted = _db.read([uid = task.uid, begin = rowmodel::formatDate(task.termBegin)](sqlite::Connection &db) {
        return notedSeriesTime(db, uid, begin);
    });
    const std::optional<QTime> seriesTime = co_await std::move(noted);
    co_return task_repeat::repeatTaskOf(task, taskListNow(), seriesTime);
}

// The next occurrence keeps the completed task's orderNew and starts with a cleared check list;
// the completed count is set to 0 to agree with it.
QCoro::Task<TaskElement> TasksServiceImpl::prepareRepeatTaskForCompletion(TaskElement task) {
    auto next = getRepeatTask(task);
    TaskElement out = co_await std::move(next);
    out.orderNew = task.orderNew;
    out.checkListString = task_repeat::clearCheckListForRepeat(out.checkListString);
    out.checkListCompleted = 0;
    co_return out;
}

// Changes the sub-tree of uid in one transaction. The result is false, with nothing written, when
// the task is not found or the login may not complete it; a database error is logged and thrown on
// to the caller, unlike in completeTaskAndRepeat().
QCoro::Task<bool> TasksServiceImpl::updateTaskStatusInDatabase(int canShowTask, QDateTime completeTime,
                                                               bool restorePrevious, int status, QString uid,
                                                               QString userLogin, bool onlyIfActive) {
    logger().debug(QStringLiteral("[TasksService.updateTaskStatusInDatabase] start uid=%1 status=%2 onlyIfActive=%3")
                           .arg(uid)
                           .arg(status)
                           .arg(onlyIfActive ? QStringLiteral("true") : QStringLiteral("false")));
    const QString key = uid.toUpper();
    bool saved = false;
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            return db.transaction([&] {
                // The root has to come first in this list: front() is the row the permission is
                // checked on, and the first row of the loop is treated as the root.
                const DbRows rows = SqfliteService::getRelatedElements(key, db);
                if (rows.empty()) return false;
                if (onlyIfActive && !canCompleteStoredTask(rows.front(), userLogin, status)) return false;
                bool root = true;
                for (const DbRow &row : rows) {
                    const DbRow set = statusChanges(row, status, canShowTask, completeTime, restorePrevious, root);
                    root = false;
                    task_change::updateRow(db, row, set);
                }
                // Also true when no row needed a change, as for a sub-tree already completed with
                // this status.
                return true;
            });
        });
        saved = co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[TasksService.updateTaskStatusInDatabase] rollback uid=%1 status=%2")
                               .arg(uid)
                               .arg(status),
                       errorText(e));
        throw;
    }
    logger().info(QStringLiteral("[TasksService.updateTaskStatusInDatabase] uid=%1 status=%2 saved=%3")
                          .arg(uid)
                          .arg(status)
                          .arg(saved ? QStringLiteral("true") : QStringLiteral("false")));
    co_return saved;
}

// Completes the source's sub-tree and inserts its next occurrence in one transaction, so neither
// is stored without the other. repeatTask is expected ready made, with its own uid and a valid
// term. The early returns come before the first write, and an exception is logged and reported as
// failed instead of being thrown.
QCoro::Task<RepeatCompletionResult> TasksServiceImpl::completeTaskAndRepeat(int canShowTask, QDateTime completeTime,
                                                                            TaskElement repeatTask, int status,
                                                                            QString sourceUid, QString userLogin,
                                                                            bool onlyIfActive) {
    logger().debug(
            QStringLiteral("[TasksService.completeTaskAndRepeat] start uid=%1 status=%2").arg(sourceUid).arg(status));
    const QString key = sourceUid.toUpper();
    RepeatCompletionStatus outcome = RepeatCompletionStatus::failed;
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            return db.transaction([&] {
                const DbRows rows = SqfliteService::getRelatedElements(key, db);
                if (rows.empty()) return RepeatCompletionStatus::sourceMissing;
                const DbRow &source = rows.front();
                // Stops a second completion from creating a second occurrence: with status 1
                // stored and 1 asked for, the call ends here.
                if (isFinished(status) && task_change::counter(source, "status") == status)
                    return RepeatCompletionStatus::skippedDuplicate;
                if (onlyIfActive && !canCompleteStoredTask(source, userLogin, status))
                    return RepeatCompletionStatus::failed;
                bool root = true;
                for (const DbRow &row : rows) {
                    DbRow set = statusChanges(row, status, canShowTask, completeTime, false, root);
                    // The series is kept up on the root, so the rows below it get the status
                    // change alone.
                    if (root && repeatTask.repeatInfo) {
                        bool seriesChanged = false;
                        for (const QString &k : repeatSeriesKeys()) {
                            // A key without a value in repeatInfo leaves the stored column as it
                            // is.
                            const auto value = repeatTask.repeatInfo->value(k);
                            // A stored value that is not an integer (a real, a text) is replaced.
                            const DbValue stored = row.value(k);
                            if (value && (!stored.isInt() || stored.toInt() != value)) {
                                set.set(k, *value);
                                seriesChanged = true;
                            }
                        }
                        // Raised once for the row however many keys changed: three new values take
                        // seriesUsn from 4 to 5.
                        if (seriesChanged)
                            set.set(QStringLiteral("seriesUsn"), task_change::counter(row, "seriesUsn") + 1);
                    }
                    root = false;
                    task_change::updateRow(db, row, set);
                }
                // Throws for an invalid term, which also undoes the status changes made above.
                const DbRow next = occurrenceRow(repeatTask, source.value(QStringLiteral("comment")), userLogin);
                db.execute(sql::insertSql(Task::tableName, next, sql::Conflict::Replace), sql::rowParams(next));
                // A new begin moved over the hour the clocks skip keeps the series' own time of day
                // beside it, for the occurrence after it.
                const QString sourceBegin = source.value(QStringLiteral("termBegin")).textOr();
                // The note goes before the stored begin, which may itself have been moved: with
                // 02:30 noted and 03:30 stored, 02:30 is carried on. Taking 03:30 instead would
                // shift the series for good.
                std::optional<QTime> seriesTime = notedSeriesTime(db, key, sourceBegin);
                if (!seriesTime) {
                    // The wall time of the text (read apart from its date: it need not exist locally).
                    const QTime stored = QTime::fromString(sourceBegin.mid(11), QStringLiteral("HH:mm:ss"));
                    if (stored.isValid()) seriesTime = stored;
                }
                // Written for a moved begin alone; otherwise the begin already holds the series'
                // time and the next completion reads it from there.
                if (seriesTime && task_repeat::movedOverGap(repeatTask.termBegin, *seriesTime))
                    db.execute(QStringLiteral("INSERT OR REPLACE INTO Repeat_series_times (uid, termBegin, seriesTime) "
                                              "VALUES (?, ?, ?)"),
                               {repeatTask.uid.toUpper(), rowmodel::formatDate(repeatTask.termBegin),
                                seriesTime->toString(QStringLiteral("HH:mm:ss"))});
                task_change::copyDiscussion(db, key, repeatTask.uid, userLogin);
                return RepeatCompletionStatus::created;
            });
        });
        outcome = co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[TasksService.completeTaskAndRepeat] failed sourceUid=%1 repeatUid=%2 status=%3")
                               .arg(sourceUid, repeatTask.uid)
                               .arg(status),
                       errorText(e));
        co_return RepeatCompletionResult{RepeatCompletionStatus::failed};
    }
    if (outcome == RepeatCompletionStatus::created)
        logger().info(QStringLiteral("[TasksService.completeTaskAndRepeat] created sourceUid=%1 repeatUid=%2")
                              .arg(sourceUid, repeatTask.uid));
    co_return RepeatCompletionResult{outcome};
}

} // namespace vel
