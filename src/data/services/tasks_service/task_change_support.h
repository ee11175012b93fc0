#pragma once

// Small pieces shared by the task changes: stored counters, row updates and discussion copies.

#include "core/db/db_row.h"
#include "sqlite/sqlite_connection.h"

#include <QStringList>

namespace vel::task_change {

// A stored integer column; a missing or NULL value fails the change (and so its transaction).
qint64 counter(const DbRow &row, const char *column);

// UPDATE Tasks SET <set> WHERE uid = <the row's uid>; nothing for an empty set.
void updateRow(sqlite::Connection &db, const DbRow &row, const DbRow &set);

// Copies of the source's messages and files for the task `targetUid`: new upper-case uids,
// usn 0 and `login` as their creator.
void copyDiscussion(sqlite::Connection &db, const QString &sourceUid, const QString &targetUid, const QString &login);

// A new upper-case random uid.
QString newUid();

// "UPDATE Tasks SET <set> WHERE uid IN (...)" over every chunk of the uids; the values of
// `set` come first. Returns the rows changed.
qint64 updateByUids(sqlite::Connection &db, const QString &set, const sqlite::DbParams &values,
                    const QStringList &uids);

} // namespace vel::task_change
