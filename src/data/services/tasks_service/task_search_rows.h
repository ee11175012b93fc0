#pragma once
// The tasks a search text finds, read once for the search's yes/no check and its list.
//
// Finding them reads the lower-case copies of every task's name and description (the narrow
// search index), which at a hundred thousand tasks is the whole cost of a search; the rows
// found are kept with the connection's data version, so that the list the check is followed
// by, or a reload with the same text, reads only the rows found. They are kept for a
// connection that only reads (the interactive reads' one): its data version moves with every
// commit of another connection, so what is kept never outlives a change of the file. On a
// connection that also writes, every call reads the copies again.
#include "sqlite/sqlite_connection.h"

#include <QString>
#include <memory>
#include <vector>

namespace vel {

using TaskRowids = std::vector<qint64>;

// The rowids, ascending, of the tasks whose lower-case name or description holds the text
// (lower-cased here, the whole text as it is: "%" and "_" are characters like any other). An
// empty text finds every task.
std::shared_ptr<const TaskRowids> findSearchedTasks(sqlite::Connection &db, const QString &text);

// At most `count` rowids from `from` as one JSON array, bound for
// "rowid IN (SELECT value FROM json_each(?))".
QString rowidsJson(const TaskRowids &rows, size_t from = 0, size_t count = size_t(-1));

// How many search texts the process keeps rows for.
inline constexpr int kKeptSearches = 4;

} // namespace vel
