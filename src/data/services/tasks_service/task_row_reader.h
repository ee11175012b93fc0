#pragma once

#include "sqlite/sqlite_connection.h"
#include "data/services/tasks_service/task_list_query.h"
#include "domain/models/elements/task_element.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <exception>
#include <functional>
#include <memory>

namespace vel {

// Reads task rows into TaskElements. The statement selects the task's own columns
// (taskSelectColumns); the names of the project, the customer and performer, the two markers
// and the tags are joined in from tables read once per reader. A tag belongs to a task when its
// uid is one of the whole uids of the task's tag list; a marker or project that names no row
// joins nothing (the element's markerUid is then empty).
class StatementRow;

class TaskRowReader {
public:
    struct Options {
        // People's names from the user records' titles instead of the employee records' names.
        bool namesFromUserTitles = false;
        // Join the personal marker (the tag lists leave it out).
        bool withUserMarker = true;
    };

    TaskRowReader(sqlite::Connection &db, Options options);
    ~TaskRowReader();
    explicit TaskRowReader(sqlite::Connection &db) : TaskRowReader(db, Options{}) {}

    using MessagesFor = std::function<QList<MessageElement>(const QString &taskUid)>;
    // Runs the statement and builds one element per row, in row order. `now` is the local wall
    // clock of the overdue flag.
    QList<TaskElement> read(const SqlQuery &query, const QString &login, const QDateTime &now,
                            const MessagesFor &messages = {});

    // Like read, without messages, handing each element to `sink` as it is built.
    void forEach(const SqlQuery &query, const QString &login, const QDateTime &now,
                 const std::function<void(TaskElement &&)> &sink);

    // One row of a tolerant read: its parent, and the element or the failure of building it.
    struct RowResult {
        QString parentUid;
        TaskElement element;
        std::exception_ptr error;
    };
    // Like forEach, but a row that cannot be built comes with its error instead of ending the
    // read; a failing statement still throws.
    void readEach(const SqlQuery &query, const QString &login, const QDateTime &now,
                  const std::function<void(RowResult &&)> &sink);

    sqlite::Connection &connection() { return _db; }

private:
    struct Marker {
        QString uid, name, backColor, textColor;
        qint64 isUpperCase = 0;
        DbValue orderInt;
    };
    struct Tag {
        QString uid, name, backColor;
    };
    void load();
    struct Prepared;
    Prepared &prepared(const QString &sql);
    // Binds the query to its prepared statement and hands over each row in turn; the statement
    // is reset afterwards, also when a row's handler throws.
    void eachRow(const SqlQuery &query, const std::function<void(const StatementRow &)> &onRow);

    sqlite::Connection &_db;
    Options _options;
    QHash<QString, QString> _projectNames;
    QHash<QString, QString> _userUids;   // login -> uid
    QHash<QString, QString> _userTitles; // login -> title
    QHash<QString, QString> _employeeNames;
    QHash<QString, Marker> _markers;
    QHash<QString, Tag> _tags; // upper-case uid -> tag
    // A task's tag list ("TAG-1..TAG-2") joined with the tags: names, colours, uids and the
    // element's tags.
    struct TagList {
        DbValue names, colors, uids;
        QList<TagByTaskElement> tags;
    };
    QHash<QString, TagList> _tagLists;
    // One shared copy of each repeated text of the rows read.
    QSet<QString> _interned;
    // Statements by text, with their column mapping: a descent runs one per parent.
    QHash<QString, std::shared_ptr<Prepared>> _statements;
    friend class StatementRow;
};

// The messages and files of tasks, each file with its local path under `filesRoot`
// ("<root>/<fileUid>/<fileName>", through the safe path helper) and whether it exists there;
// an entry whose uid or name is not a plain component gets no path and is not downloaded.
// Sorted by creation date, oldest first.
QList<MessageElement> readTaskDiscussion(sqlite::Connection &db, const QString &taskUid, const QString &filesRoot);

} // namespace vel
