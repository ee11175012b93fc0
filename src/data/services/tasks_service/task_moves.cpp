// Moving, copying, pasting and deleting tasks.

#include "core/errors/error_text.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tasks_service/task_change_support.h"
#include "data/services/tasks_service/tasks_service_impl.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace vel {

namespace {

void logFailure(const char *method, const std::exception &e) {
    logger().error(QStringLiteral("Error with method %1() [TasksServiceImpl]").arg(QLatin1String(method)),
                   errorText(e));
}

// Runs the statement once per chunk of uids and gathers one column of the rows in a single list.
// `sqlText` must carry `%1` inside its IN clause, where the placeholders of the chunk go. An empty
// uid list yields an empty result.
QStringList selectColumn(sqlite::Connection &db, const QString &sqlText, const QStringList &uids,
                         const QString &column) {
    QStringList out;
    for (const QStringList &chunk : sql::chunks(uids))
        for (const DbRow &row : db.query(sqlText.arg(sql::placeholders(chunk.size())), sql::toParams(chunk)))
            out << row.value(column).textOr();
    return out;
}

// `table` goes into the statement as text, since SQL cannot bind a table name, so callers pass
// only constant names. The uids are bound, chunk by chunk, which keeps one statement within
// SQLite's limit on parameters. Without a transaction around it, a failure in a later chunk would
// leave the earlier ones deleted.
void deleteIn(sqlite::Connection &db, const QString &table, const QStringList &uids) {
    for (const QStringList &chunk : sql::chunks(uids))
        db.execute(QStringLiteral("DELETE FROM %1 WHERE uid IN (%2)").arg(table, sql::placeholders(chunk.size())),
                   sql::toParams(chunk));
}

// Records each deleted uid in the table that remembers removals. OR IGNORE skips a row that would
// clash with one already there, so recording a uid twice does not fail the transaction that
// deletes it.
void tombstones(sqlite::Connection &db, const QString &remTable, const QStringList &uids) {
    for (const QString &uid : uids)
        db.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (uid) VALUES (?)").arg(remTable), {uid});
}

// The uids are read before the delete, because afterwards nothing would tell which messages
// belonged to the tasks, and both the tombstones and the returned list need them. Call it inside a
// transaction, so that no message disappears without its tombstone.
QStringList deleteMessagesOf(sqlite::Connection &db, const QStringList &taskUids) {
    const QStringList uids = selectColumn(db, QStringLiteral("SELECT uid FROM Task_messages WHERE taskUid IN (%1)"),
                                          taskUids, QStringLiteral("uid"));
    deleteIn(db, QStringLiteral("Task_messages"), uids);
    tombstones(db, QStringLiteral("Task_message_rem"), uids);
    return uids;
}

// `rows` holds the uids of the Task_files entries, `fileUids` those of the files they point at.
// The second list can be shorter, as an entry with an empty fileUid adds nothing to it.
struct DeletedFiles {
    QStringList rows;
    QStringList fileUids;
};

// Collects both kinds of uid first, then deletes from Task_files and Files and records each kind
// in its own tombstone table. It touches the database only: the caller removes the folders on disk
// from the returned `fileUids`, once the transaction is over.
DeletedFiles deleteFilesOf(sqlite::Connection &db, const QStringList &taskUids) {
    DeletedFiles out;
    for (const QStringList &chunk : sql::chunks(taskUids))
        for (const DbRow &row : db.query(QStringLiteral("SELECT uid, fileUid FROM Task_files WHERE taskUid IN (%1)")
                                                 .arg(sql::placeholders(chunk.size())),
                                         sql::toParams(chunk))) {
            out.rows << row.value(QStringLiteral("uid")).textOr();
            const QString fileUid = row.value(QStringLiteral("fileUid")).textOr();
            if (!fileUid.isEmpty()) out.fileUids << fileUid;
        }
    deleteIn(db, QStringLiteral("Task_files"), out.rows);
    deleteIn(db, QStringLiteral("Files"), out.fileUids);
    tombstones(db, QStringLiteral("Task_file_rem"), out.rows);
    tombstones(db, QStringLiteral("File_rem"), out.fileUids);
    return out;
}

// The local copies of deleted files: the folder named by each file uid. A uid that is not
// uid-shaped names no folder; a folder that cannot be removed is logged and left behind
// (the rows are already gone, so it is only an orphan on disk).
void removeFileFolders(const QString &root, const QStringList &fileUids) {
    for (const QString &fileUid : fileUids) {
        const auto folder = safe_path::join(root, fileUid, safe_path::Kind::Uid);
        if (!folder) {
            // Only the length of the rejected text is logged, not the text itself. The loop then
            // goes on with the remaining files.
            logger().warning(
                    QStringLiteral("[TasksService] file folder skipped: not a uid (length %1)").arg(fileUid.size()));
            continue;
        }
        // A folder that does not exist passes without a log entry, since there is nothing to
        // remove.
        QDir dir(*folder);
        if (dir.exists() && !dir.removeRecursively())
            logger().error(QStringLiteral("[TasksService] file folder not removed"), *folder);
    }
}

// Whether putting `moved` under `parentUid` would make a task its own ancestor.
bool wouldCreateParentCycle(sqlite::Connection &db, const QString &parentUid, const QStringList &moved) {
    // An empty parent means the top level, which has no ancestors, so no cycle can arise.
    if (parentUid.isEmpty()) return false;
    // Walks from the new parent up to its root. The chain starts with the parent itself, so
    // putting a task under itself is refused too. For A > B > C, a move of A under C gives the
    // chain C, B, A, which contains A. UNION drops uids already visited, so the walk ends even if
    // the stored parents already form a loop; UNION ALL would not.
    const DbRows chain = db.query(
            QStringLiteral(
                    "WITH RECURSIVE chain(uid) AS (SELECT ? UNION SELECT t.parentUid FROM Tasks t JOIN chain c ON "
                    "t.uid = c.uid WHERE t.parentUid IS NOT NULL AND t.parentUid != '') SELECT uid FROM chain"),
            {parentUid});
    for (const DbRow &row : chain)
        if (moved.contains(row.value(QStringLiteral("uid")).textOr())) return true;
    return false;
}

// Gives the first of `count` consecutive orders that all lie below the existing children. With a
// smallest child order of 5 and three tasks the result is 2, so the newcomers take 2, 3 and 4.
// Without children numbering starts at 0. The children are those held by `parent`, not read afresh
// from the database.
double firstChildOrder(const TaskElement &parent, qsizetype count) {
    if (parent.subElements.isEmpty()) return 0;
    double smallest = parent.subElements.front().orderNew;
    for (const TaskElement &c : parent.subElements) smallest = std::min(smallest, c.orderNew);
    return smallest - double(count);
}

// Replaces the day and keeps the time of day: 14:30 on one date becomes 14:30 on `day`. UTC serves
// as a zone without clock changes, so the wall-clock time never shifts. If `at` is null, its time
// is invalid and Qt uses midnight.
QDateTime onDay(const QDate &day, const QDateTime &at) { return QDateTime(day, at.time(), Qt::UTC); }

// What a paste as a task changes for the kind of the list it lands in. `moved` tells a cut
// (the field versions grow) from a copy.
void adaptToList(Task &t, const TaskArgument &arg, bool moved) {
    // Both helpers run only in the cases that need them, so a list kind that ignores the current
    // value accepts an argument without one. A value of the wrong type throws ArgumentError, which
    // the paste methods turn into their failure result.
    auto date = [&]() -> QDate {
        if (const auto *d = std::get_if<QDateTime>(&arg.currentValue)) return d->date();
        throw ArgumentError(QStringLiteral("The list has no day"));
    };
    auto uidOf = [&]() -> QString {
        if (const auto *p = std::get_if<ProjectElement>(&arg.currentValue)) return p->uid;
        if (const auto *m = std::get_if<MarkerElement>(&arg.currentValue)) return m->uid;
        if (const auto *g = std::get_if<TagElement>(&arg.currentValue)) return g->uid;
        throw ArgumentError(QStringLiteral("The list has no project, marker or tag"));
    };
    // Added to the version of a changed field: 1 for a cut, 0 for a copy, whose versions stay as
    // copyOf left them.
    const int up = moved ? 1 : 0;
    switch (arg.taskType) {
    case TaskType::today: {
        // The day comes from the clock here, not from the argument, so this case needs no current
        // value.
        const QDate today = taskListNow().date();
        t.termBegin = onDay(today, t.termBegin);
        t.termEnd = onDay(today, t.termEnd);
        t.usnTerm += up;
        // A cut task also leaves its parent and becomes a top-level task. A copy made by
        // pasteTaskFromCopyInDatabase already has an empty parent.
        if (moved) {
            t.parentUid.clear();
            t.usnUidParent += 1;
        }
        break;
    }
    case TaskType::date:
    case TaskType::shared:
        t.termBegin = onDay(date(), t.termBegin);
        t.termEnd = onDay(date(), t.termEnd);
        t.usnTerm += up;
        break;
    case TaskType::progress:
        t.status = 4;
        t.usnStatus += up;
        break;
    case TaskType::paused:
        t.status = 6;
        t.usnStatus += up;
        break;
    case TaskType::overdue:
    case TaskType::unread:
    case TaskType::unassembled:
    case TaskType::inFocus:
    case TaskType::fiveMonths:
        if (arg.taskType == TaskType::fiveMonths && moved) {
            t.uidProject = uidOf();
            t.usnUidProject += up;
            break;
        }
        t.focus = true;
        t.usnFocus += up;
        break;
    case TaskType::project:
    case TaskType::readyToApprove:
    case TaskType::none:
        t.uidProject = uidOf();
        t.usnUidProject += up;
        break;
    case TaskType::marker:
        t.uidMarker = uidOf();
        t.usnUidMarker += up;
        break;
    case TaskType::tag:
        // The tag of the list replaces the whole tag string rather than joining it: a task with
        // two other tags ends up with this one alone.
        t.tagUidsStr = uidOf();
        t.usnTagUidsStr += up;
        break;
    case TaskType::toMe:
    case TaskType::byMe:
        // The person's login becomes the performer, for both directions of the list. Any other
        // current value falls through to the throw.
        if (const auto *e = std::get_if<TaskListPerson>(&arg.currentValue)) {
            t.emailPerformer = e->login;
            t.usnEmailPerformer += up;
            break;
        }
        throw ArgumentError(QStringLiteral("The list has no employee"));
    case TaskType::year:
    case TaskType::tenYears:
        if (!moved) {
            t.uidProject = uidOf();
            break;
        }
        t.focus = true;
        t.usnFocus += up;
        break;
    case TaskType::monthCalendar:
    case TaskType::search:
        if (moved) {
            t.focus = true;
            t.usnFocus += up;
        }
        break;
    default:
        // A copy into a list kind not named above is left as it is, while a cut is refused; the
        // exception rolls back the transaction of the cut.
        if (moved) throw StateError(QStringLiteral("Paste into this list is not implemented"));
        break;
    }
}

// The marker is kept only when `login` is the customer of the source; a copy of someone else's
// task starts without one. The user marker is dropped in either case, and its version and those of
// contacts and plugin restart at 0. usnNotifyDetails is carried over by hand after the copy.
Task copyOf(const Task &source, const QString &uid, const QString &parentUid, const QString &login, double order) {
    Task c =
            source.copyWith(uid, parentUid, login, source.emailPerformer, order,
                            Task::CopyOptions{.uidMarker = source.emailCustomer == login ? source.uidMarker : QString(),
                                              .uidUserMarker = QString(),
                                              .usnContacts = 0,
                                              .usnPlugin = 0,
                                              .usnUidUserMarker = 0});
    c.usnNotifyDetails = source.usnNotifyDetails;
    return c;
}

QList<Task> readTasks(SqfliteService &db, const DbRows &rows) {
    QList<Task> out;
    for (const DbRow &r : rows) out << Task::fromMap(r);
    return out;
}

} // namespace

QCoro::Task<QStringList> TasksServiceImpl::pasteTaskFromCopyInDatabase(double order, TaskArgument argument,
                                                                       QStringList uids, QString login) {
    QStringList created;
    try {
        auto read = _db.getModels(uids);
        QList<Task> sources = readTasks(_db, co_await std::move(read));
        // Sorting by the stored order makes the copies keep the relative order of their sources,
        // whatever order the read returned them in. Sources with equal orders stay as they were
        // read.
        std::stable_sort(sources.begin(), sources.end(),
                         [](const Task &a, const Task &b) { return a.orderNew < b.orderNew; });
        // The copies take consecutive orders that end just below `order`: with 10 and three
        // sources they get 7, 8 and 9.
        double next = order - double(sources.size());
        for (const Task &s : sources) {
            Task c = copyOf(s, task_change::newUid(), QString(), login, next++);
            // Whether this throws depends on the argument alone, not on the task, so a list that
            // cannot take the paste fails on the first source, before anything is inserted.
            adaptToList(c, argument, false);
            auto insert = _db.insertModel(c);
            co_await std::move(insert);
            created << c.uid;
        }
    } catch (const std::exception &e) {
        logFailure("pasteTaskFromCopyInDatabase", e);
        co_return QStringList{};
    }
    co_return created;
}

QCoro::Task<QStringList> TasksServiceImpl::pasteSubtaskFromCopyInDataBase(TaskElement parent, QStringList uids,
                                                                          QString login) {
    QStringList created;
    try {
        auto read = _db.getModels(uids);
        const QList<Task> sources = readTasks(_db, co_await std::move(read));
        // The copies go below the existing children, in the order the read returned the sources.
        // There is no adaptToList here: a sub-task takes its place from the parent, not from a
        // list kind.
        double next = firstChildOrder(parent, sources.size());
        for (const Task &s : sources) {
            const Task c = copyOf(s, Uuids::timeBasedUpper(), parent.uid, login, next++);
            auto insert = _db.insertModel(c);
            co_await std::move(insert);
            created << c.uid;
        }
    } catch (const std::exception &e) {
        logFailure("pasteSubtaskFromCopyInDataBase", e);
        co_return QStringList{};
    }
    co_return created;
}

// Returns 0 when all tasks were moved and 1 on any failure. The target list is loaded first, to
// learn the smallest order in it, and the tasks are then rewritten in one queued job.
QCoro::Task<int> TasksServiceImpl::pasteTaskFromCutInDatabase(TaskArgument argument, QStringList uids, QString login) {
    try {
        LoadTasksRequest request;
        request.argument = argument;
        request.login = login;
        request.useWorker = true;
        auto load = loadTasks(request);
        const TaskListResult list = co_await std::move(load);
        auto read = _db.getModels(uids);
        const QList<Task> cut = readTasks(_db, co_await std::move(read));
        double start = 0;
        // Only the `mine` part of the list counts for the position. If its smallest order is 3 and
        // two tasks are cut, they get 1 and 2; if it is empty, they get 0 and 1.
        if (!list.mine.isEmpty()) {
            start = list.mine.front().orderNew;
            for (const TaskElement &e : list.mine) start = std::min(start, e.orderNew);
            start -= double(cut.size());
        }
        // The whole paste is one transaction: a failure leaves every cut task where it was.
        auto job = _db.queue().add([=](sqlite::Connection &db) {
            db.transaction([&] {
                qsizetype i = 0;
                for (const Task &read : cut) {
                    // The row is read again inside the transaction because the update below writes
                    // the whole row back: working from the earlier read would undo changes stored
                    // in between. A task deleted meanwhile throws, and the whole paste is rolled
                    // back.
                    const DbRows rows = db.query(QStringLiteral("SELECT * FROM Tasks WHERE uid = ?"), {read.uid});
                    if (rows.empty()) throw NotFoundError(QStringLiteral("No model found with UID: ") + read.uid);
                    Task t = Task::fromMap(rows.front());
                    t.orderNew = start + double(i++);
                    t.usnOrderNew += 1;
                    t.emailPerformer = read.emailPerformer;
                    t.usnEmailPerformer += 1;
                    t.usn = 0;
                    const bool performerList =
                            argument.taskType == TaskType::toMe || argument.taskType == TaskType::byMe;
                    // Keeps the rise to one step. From version 4, the line above makes 5, this
                    // makes 4 again and adaptToList makes 5; without it the version would reach 6.
                    if (performerList) t.usnEmailPerformer -= 1; // the list's change raises it instead
                    adaptToList(t, argument, true);
                    DbRow row = t.toMap();
                    // Set on the row after toMap, so that the update stores the flag together with
                    // the changed fields.
                    row.set(QStringLiteral("needSendObject"), 1);
                    sqlite::DbParams params = sql::rowParams(row);
                    // The uid goes last, because the WHERE placeholder follows those of the SET
                    // columns.
                    params.push_back(t.uid);
                    db.execute(sql::updateSql(Task::tableName, row, QStringLiteral("uid = ?")), params);
                }
            });
        });
        co_await std::move(job);
        co_return 0;
    } catch (const std::exception &e) {
        logFailure("pasteTaskFromCutInDatabase", e);
        co_return 1;
    }
}

QCoro::Task<bool> TasksServiceImpl::pasteSubtaskFromCutInDatabase(TaskElement parent, QStringList uids) {
    // Repeated uids are dropped and the first occurrence keeps its place, so A, B, A becomes A, B.
    // A repeat would otherwise widen the range of orders and move the same task twice.
    QStringList unique;
    for (const QString &u : uids)
        if (!unique.contains(u)) unique << u;
    if (unique.isEmpty()) co_return false;
    const double start = firstChildOrder(parent, unique.size());
    const QString parentUid = parent.uid;
    try {
        auto job = _db.queue().add([=](sqlite::Connection &db) {
            return db.transaction([&] {
                // This must come before any write. The loop below clears the parents of the cut
                // tasks' children, so a target lying directly under a cut task would lose that
                // link and the check would no longer see the cycle.
                if (wouldCreateParentCycle(db, parentUid, unique)) return false;
                // Direct children of a cut task do not travel with it: they become top-level
                // tasks. If A is cut together with its child B, B is detached here and then placed
                // under the new parent by the next loop, so its parent version grows by two.
                for (const QString &u : unique)
                    db.execute(
                            QStringLiteral("UPDATE Tasks SET parentUid = '', parentUidUsn = parentUidUsn + 1, usn = 0, "
                                           "needSendObject = 1 WHERE parentUid = ?"),
                            {u});
                qsizetype i = 0;
                for (const QString &u : unique) {
                    const qint64 n = db.execute(
                            QStringLiteral(
                                    "UPDATE Tasks SET parentUid = ?, parentUidUsn = parentUidUsn + 1, orderNew = ?, "
                                    "orderNewUsn = orderNewUsn + 1, performerEmailUsn = performerEmailUsn + 1, usn = 0, "
                                    "needSendObject = 1 WHERE uid = ?"),
                            {parentUid, start + double(i++), u});
                    // A uid without a row updates nothing; throwing here undoes the detached
                    // children and the tasks already moved.
                    if (n != 1) throw StateError(QStringLiteral("Unable to move cut task"));
                }
                return true;
            });
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logFailure("pasteSubtaskFromCutInDatabase", e);
        co_return false;
    }
}

// Renumbers the siblings and places the selected task in one transaction. With siblings at 0 and 2
// and `order` 1, the task lands between them. An empty `targetItemUID` moves it to the top level.
// Returns false, with nothing changed, on a cycle or an error.
QCoro::Task<bool> TasksServiceImpl::moveTaskWithNormalizedOrders(QString targetItemUID,
                                                                 QHash<QString, double> siblingOrders,
                                                                 QString selectedItemUID, double order) {
    try {
        // The job captures copies, as it runs on the database queue while this coroutine is
        // suspended.
        auto job = _db.queue().add([=](sqlite::Connection &db) {
            return db.transaction([&] {
                if (wouldCreateParentCycle(db, targetItemUID, {selectedItemUID})) return false;
                for (auto it = siblingOrders.cbegin(); it != siblingOrders.cend(); ++it)
                    if (db.execute(
                                QStringLiteral("UPDATE Tasks SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0, "
                                               "needSendObject = 1 WHERE uid = ?"),
                                {it.value(), it.key()}) != 1)
                        throw StateError(QStringLiteral("Unable to normalize task order"));
                // Runs after the siblings, so if the selected task is also in `siblingOrders`, the
                // `order` given here is the one that stays.
                if (db.execute(QStringLiteral(
                                       "UPDATE Tasks SET parentUid = ?, parentUidUsn = parentUidUsn + 1, orderNew = ?, "
                                       "orderNewUsn = orderNewUsn + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
                               {targetItemUID, order, selectedItemUID}) != 1)
                    throw StateError(QStringLiteral("Unable to move task after order normalization"));
                return true;
            });
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка транзакции moveTaskWithNormalizedOrders"), errorText(e));
        co_return false;
    }
}

// Changes only the position, not the parent, so no cycle check is needed. Unlike the paste methods
// it catches nothing: a database error reaches the caller.
QCoro::Task<> TasksServiceImpl::moveTaskDatabase(TaskElement task, double order) {
    const QString uid = task.uid;
    auto job = _db.queue().add([=](sqlite::Connection &db) {
        db.execute(QStringLiteral(
                           "UPDATE Tasks SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0, needSendObject = 1 "
                           "WHERE uid = ?"),
                   {order, uid});
    });
    co_await std::move(job);
}

// The number returned counts the whole deleted trees, not just the uids passed in. Errors pass
// through to the caller.
QCoro::Task<int> TasksServiceImpl::deleteTasksFromDatabaseRecursive(QStringList uids) {
    auto job = deleteTaskTreesFromDatabase(std::move(uids));
    co_return int((co_await std::move(job)).size());
}

QCoro::Task<QStringList> TasksServiceImpl::deleteTaskTreesFromDatabase(QStringList uids) {
    struct Deleted {
        QStringList tasks;
        QStringList fileUids;
    };
    // One transaction for the rows and their tombstones: either the whole sub-tree with its
    // discussion is gone and recorded, or nothing is.
    auto job = _db.queue().add([uids](sqlite::Connection &db) {
        return db.transaction([&] {
            Deleted out;
            // The hierarchy must be resolved while the task rows still exist, since the parent
            // links are stored in them. Messages and files are then deleted for every task of the
            // tree, not only for its roots.
            const QStringList tree = findHierarchy(db, QStringLiteral("Tasks"), uids);
            deleteMessagesOf(db, tree);
            out.fileUids = deleteFilesOf(db, tree).fileUids;
            if (!tree.isEmpty()) {
                deleteIn(db, QStringLiteral("Tasks"), tree);
                tombstones(db, QStringLiteral("Task_rem"), tree);
            }
            out.tasks = tree;
            return out;
        });
    });
    const Deleted deleted = co_await std::move(job);
    // The folders go only after the transaction has succeeded. Files on disk cannot be rolled
    // back, so removing them earlier could leave rows that point at missing files.
    removeFileFolders(filesRoot(), deleted.fileUids);
    co_return deleted.tasks;
}

// Turns the outcome into a bool: false means an exception was thrown. The count of deleted tasks
// is not looked at, and the error is not logged here.
QCoro::Task<bool> TasksServiceImpl::deleteTaskFromDatabase(QString uid) {
    try {
        auto job = deleteTasksFromDatabaseRecursive({uid});
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

// Covers exactly the given tasks; their sub-tasks keep their messages. Returns the uids of the
// deleted messages.
QCoro::Task<QStringList> TasksServiceImpl::removeAllMessagesFromTask(QStringList uids) {
    auto job = _db.queue().add(
            [uids](sqlite::Connection &db) { return db.transaction([&] { return deleteMessagesOf(db, uids); }); });
    co_return co_await std::move(job);
}

// As with whole trees, the folders are removed after the transaction. The result holds the uids of
// the Task_files entries, not those of the files, and sub-tasks of the given tasks are not
// included.
QCoro::Task<QStringList> TasksServiceImpl::removeAllFilesFromTask(QStringList uids) {
    auto job = _db.queue().add(
            [uids](sqlite::Connection &db) { return db.transaction([&] { return deleteFilesOf(db, uids); }); });
    const DeletedFiles deleted = co_await std::move(job);
    removeFileFolders(filesRoot(), deleted.fileUids);
    co_return deleted.rows;
}

} // namespace vel
