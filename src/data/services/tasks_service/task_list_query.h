#pragma once

// The SQL of every task list: the select list, the visibility block, the condition of each list
// kind with its date window, the overdue condition and the per-category counts. Every value
// (login, uid, e-mail, bound, pattern) is a bound parameter; only column names and constant
// fragments are statement text. Membership in the ".."-joined lists (shared e-mails, tag uids)
// matches whole entries, never a part of a longer one.

#include "sqlite/sqlite_connection.h"
#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_list_result.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace vel {

// A statement text (or a condition fragment) with its parameters in order.
struct SqlQuery {
    QString sql;
    sqlite::DbParams params;

    SqlQuery &add(const QString &fragment) {
        sql += fragment;
        return *this;
    }
    SqlQuery &add(const QString &fragment, std::initializer_list<DbValue> values) {
        sql += fragment;
        params.insert(params.end(), values.begin(), values.end());
        return *this;
    }
    SqlQuery &add(const SqlQuery &other) {
        sql += other.sql;
        params.insert(params.end(), other.params.begin(), other.params.end());
        return *this;
    }
};

// A window of a date list, as zone-free wall-clock bounds.
struct DateWindow {
    QDateTime start;
    QDateTime end;
    qint64 startMs() const;
    qint64 endMs() const;
    bool operator==(const DateWindow &) const = default;
};

namespace task_windows {
DateWindow day(const QDateTime &date);
DateWindow month(const QDateTime &date);
// Monday on or before the 1st to the Sunday on or after the last day; a five-week grid gets a
// sixth week.
DateWindow monthGrid(const QDateTime &date);
DateWindow week(const WeekRange &range);
// The 1st of the month two months before, to 00:00:00 of the last day two months after.
DateWindow fiveMonths(const QDateTime &date);
// The 1st of the month to the last day of the month before the same month a year later.
DateWindow rollingYear(const QDateTime &date);
// 1 January of the year to 31 December nine years later.
DateWindow tenYears(const QDateTime &date);
} // namespace task_windows

// The search pattern: "%" + the lower-cased text with "\\", "%" and "_" escaped + "%"
// (for LIKE ... ESCAPE '\\').
QString searchPattern(const QString &text);

// The columns every read of task rows selects ("t." columns of Tasks and the parent name, the
// message and file counts, and, when asked, hasChilds). The names of projects, people, markers
// and tags are joined in by TaskRowReader.
// Without the parent name the rows carry an empty parentName (the list loader names the parents
// from the rows it holds).
// With `descriptionChars` above 0 the rows carry at most that many characters of the
// description: enough for a row that only shows whether there is one, without reading a long
// text whole.
QString taskSelectColumns(bool includeHasChilds, bool includeParentName = true, int descriptionChars = 0);
// "SELECT <columns> FROM Tasks t WHERE ".
QString taskSelectFrom(bool includeHasChilds, bool includeParentName = true, int descriptionChars = 0);

// How much of a description the rows of a search list read: a row shows only whether there is
// one. Nothing that writes a task takes its description from these rows.
inline constexpr int kSearchRowDescriptionChars = 2000;

namespace task_conditions {
// The list visibility block: closed tasks hidden by role.
SqlQuery visibility(const QString &login);
// The snapshot block: an ordinary batch also hides someone else's task that is ready for
// approval; a search batch uses the list block.
SqlQuery snapshotVisibility(const QString &login, bool isSearchQuery);
// Overdue for the login: a task end before today's midnight (`now` is the local wall clock).
// `alias` is "t." or "" (the counters' form).
SqlQuery overdue(const QString &login, const QDateTime &now, const QString &alias = QStringLiteral("t."));
// Whether the ".."-joined list column holds `value` as a whole entry (bound, case-insensitive).
SqlQuery listContains(const QString &column, const QString &value);
// The 24-case term condition of a window.
SqlQuery term(const DateWindow &window, const QString &login, bool isYear, bool isTenYears);
// The calendar's condition: the user's own tasks and those of the chosen projects (and
// performers).
SqlQuery calendarTerm(const DateWindow &window, const QString &login, const QStringList &projectUids,
                      const QStringList &employeeEmails, bool isYear, bool isTenYears);
// Tasks whose lower-case name or description holds the lower-cased text ("%" and "_" included
// as they are): LIKE on the search index.
SqlQuery search(const QString &text);
// The tasks of the given rowids (a JSON array, see rowidsJson).
SqlQuery searchedRows(const QString &rowidsJson);
} // namespace task_conditions

// The text of a search argument; none when it carries none.
std::optional<QString> searchText(const TaskArgument &argument);

struct TaskListQueryInput {
    std::optional<TaskArgument> argument;
    QString login;
    int canShowTask = 1;         // 1: add the visibility block
    bool overdueInToday = false; // for today: also the overdue tasks
    std::optional<QString> uid;  // only this task
    QDateTime now;               // the local wall clock (zone-free) that "today" means
    bool withParentName = true;  // select the parent's name
    // A search's list: the rowids its text found (a JSON array, see findSearchedTasks), read in
    // place of a scan for the text.
    std::optional<QString> searchRows;
    // Only the rows the user is the customer of (true) or only the others (false).
    std::optional<bool> ownRows;
    // Only the rows of these uids (a JSON array of texts).
    std::optional<QString> uidsJson;
    // Above 0: at most this many rows, the first in the list's order.
    int limit = 0;
    // Only the rows whose order is at most this, walked in the list's order on the order index
    // (with a limit, the walk ends at the limit's last row: the start of a long list comes at once,
    // where a plan by its condition reads and sorts every row of the list first).
    std::optional<DbValue> orderAtMost;
};

struct TaskListStatement {
    SqlQuery list;
    // The calendar's condition added to every sub-task read (only with projectUids).
    std::optional<SqlQuery> related;
    // The list kind after a date of today became `today`; none without an argument.
    std::optional<TaskType> effectiveType;
    // Above 0: the list's rows, and those read under them, carry at most this many characters
    // of the description (a search list).
    int descriptionChars = 0;
};

// The list statement; none when the list is empty by definition (a date list without a date,
// the tags-and-colours page, `none` without an entity). Throws ArgumentError when the argument
// lacks a value its kind needs.
std::optional<TaskListStatement> buildTaskListStatement(const TaskListQueryInput &input);

// Tasks per marker, tag or project (visible, not notes; completed ones counted).
QHash<QString, qint64> getTasksCountByFilter(TaskCountFilterType type, sqlite::Connection &db);

} // namespace vel
