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
//
// While the search is open, the copies themselves are held in memory for that connection
// (prepareSearchedTasks), read while the user types: the search after the typing then finds
// its tasks with one pass over them, without reading a row, as long as the file is unchanged.
#include "sqlite/sqlite_connection.h"

#include <QString>
#include <memory>
#include <vector>

namespace vel {

using TaskRowids = std::vector<qint64>;

// The rowids, ascending, of the tasks whose lower-case name or description holds the text
// (lower-cased here, the whole text as it is: "%" and "_" are characters like any other). An
// empty text finds every task that has a copy.
std::shared_ptr<const TaskRowids> findSearchedTasks(sqlite::Connection &db, const QString &text);

// While the search is open: every task's lower-case copies read once into memory for this
// connection (one that only reads), so that a search at the same data version finds its tasks
// there without reading a row. Nothing to read when they are there already; false when the
// connection writes too, or the copies are larger than kSearchImageBytesAtMost (the search then
// reads them from the file each time).
bool prepareSearchedTasks(sqlite::Connection &db);
// The search closed: the copies in memory are given up.
void releaseSearchedTasks();
inline constexpr qsizetype kSearchImageBytesAtMost = qsizetype(64) << 20;

// At most `count` rowids from `from` as one JSON array, bound for
// "rowid IN (SELECT value FROM json_each(?))".
QString rowidsJson(const TaskRowids &rows, size_t from = 0, size_t count = size_t(-1));

// How many search texts the process keeps rows for.
inline constexpr int kKeptSearches = 4;

} // namespace vel
