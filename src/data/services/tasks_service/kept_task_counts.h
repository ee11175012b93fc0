#pragma once

#include "data/repository/database/helpers/task_row_changes.h"
#include "core/db/db_row.h"
#include "sqlite/sqlite_statement.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace vel::sqlite {
class Connection;
}

namespace vel {

// One condition over a row of Tasks (SQL, the row's columns unqualified or as "t."), with its
// parameters.
struct TaskCondition {
    QString sql;
    sqlite::DbParams params;
};

// Counts of the Tasks rows that meet each of a few conditions, kept from one read to the next:
// the first read walks the table, a later one reads only the rows changed since (named by
// task_row_changes) and moves the counts by what they were and are. When the changes cannot be
// named, or the question is another, the table is walked again. Up to 32 conditions; each
// condition counts where it holds (not where it is false or NULL), as COUNT(CASE WHEN c THEN 1
// END) would. Runs on the connection's thread; one question is kept at a time.
class KeptTaskCounts {
public:
    std::vector<qint64> count(sqlite::Connection &db, const QString &question,
                              const std::vector<TaskCondition> &conditions);

    // How many times the table was walked (for the tests).
    int walks() const { return _walks; }

    // The kept counts of `question` as bytes, brought up to date with the rows changed since the
    // last count; none when those cannot be named or another question is kept. For a state that
    // outlives the program (see SqfliteService::carryRows).
    std::optional<QByteArray> save(sqlite::Connection &db, const QString &question,
                                   const std::vector<TaskCondition> &conditions);
    // Takes what save() wrote, true of the file where `mark` stands: the next count of the
    // question reads only the rows changed since. False (and nothing taken) for bytes it cannot
    // read.
    bool restore(const QString &question, const QByteArray &bytes, const task_row_changes::Mark &mark);
    // What tells one list of conditions from another in saved bytes.
    static QByteArray tagOf(const std::vector<TaskCondition> &conditions);

private:
    struct Counted {
        qint64 rowid = 0;
        quint32 met = 0;
    };
    void walk(sqlite::Connection &db, const std::vector<TaskCondition> &conditions);
    void reread(sqlite::Connection &db, const std::vector<TaskCondition> &conditions,
                const std::vector<qint64> &rowids);
    void add(const QString &uid, qint64 rowid, quint32 met);
    void drop(const QString &uid);

    std::mutex _lock;
    QString _question;
    std::optional<task_row_changes::Mark> _mark;
    std::vector<qint64> _counts;
    QHash<QString, Counted> _byUid; // the rows meeting any condition
    QHash<qint64, QString> _uidOf;
    int _walks = 0;
};

// The Tasks rows that meet a condition, kept the same way: a later read reads only the rows
// changed since. The rows come in rowid order, each with the columns asked for (the uid among
// them).
class KeptTaskRows {
public:
    DbRows rows(sqlite::Connection &db, const QString &question, const QString &columns,
                const TaskCondition &condition);

    int walks() const { return _walks; }

    // The same as KeptTaskCounts::save and restore.
    std::optional<QByteArray> save(sqlite::Connection &db, const QString &question, const QString &columns,
                                   const TaskCondition &condition);
    bool restore(const QString &question, const QByteArray &bytes, const task_row_changes::Mark &mark);
    static QByteArray tagOf(const QString &columns, const TaskCondition &condition);

private:
    // Brings the kept rows up to date: the changed rows (all when none are named) read again.
    void update(sqlite::Connection &db, const std::optional<std::vector<qint64>> &changed, const QString &columns,
                const TaskCondition &condition);
    void drop(const QString &uid);
    void keep(const DbRow &row);

    std::mutex _lock;
    QString _question;
    std::optional<task_row_changes::Mark> _mark;
    QHash<QString, std::pair<qint64, DbRow>> _byUid;
    QHash<qint64, QString> _uidOf;
    int _walks = 0;
};

} // namespace vel
