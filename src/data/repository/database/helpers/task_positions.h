#pragma once

// The stored order of a sorted list: positions 0, 1, 2... in the order of the sort, each row
// marked to be sent.
//
// Tens of thousands of rows take hundreds of milliseconds to rewrite, while the list waits to show
// the order it was sorted into. So a sort is first recorded (its uids, one row of a table of its
// own, committed and on the disk), which takes a few milliseconds; from then on it is stored: the
// rows are rewritten afterwards, and the record is removed in the same transaction. A record
// still there when the file is opened again (the program stopped meanwhile, or the rewrite
// failed) is written then, or before the next sort's.

#include <QStringList>

namespace vel::sqlite {
class Connection;
}

namespace vel::task_positions {

// The table of recorded sorts (created with the file's other tables of our own).
QString createTableSql();
QString tableName();

// Records a sort (the JSON array of its uids, a task's position being its index) in a
// transaction of its own.
void record(sqlite::Connection &db, const QString &uidsJson);
// Writes every recorded sort into the task rows, oldest first, and removes the records, in one
// transaction: all of them land or none. False when none was recorded.
bool writeRecorded(sqlite::Connection &db);
// Records and writes at once, in one transaction (where the file has no other connection); an
// empty array writes only what was recorded before.
void store(sqlite::Connection &db, const QString &uidsJson);

} // namespace vel::task_positions
