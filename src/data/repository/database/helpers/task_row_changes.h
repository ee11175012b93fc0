#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace vel::sqlite {
class Connection;
}

namespace vel::task_row_changes {

// Where the noted changes of the Tasks rows of one connection stood at a moment, with what tells
// whether every change since can be named (see changedSince).
struct Mark {
    quint64 opening = 0;
    quint64 position = 0;   // rows of Tasks noted so far
    qint64 dataVersion = 0; // moves when another connection commits
    qint64 schemaVersion = 0;
    bool operator==(const Mark &) const = default;
};

// Starts noting (once per opening of the connection) the rowid of each Tasks row that the
// connection inserts, updates or deletes, and tells where the notes stand now. Runs on the
// connection's thread.
Mark mark(sqlite::Connection &db);

// The rowids of the Tasks rows changed since the mark (each once, any order; a row changed and
// changed back is named too), or none when they cannot all be named: another opening, notes
// given up (too many rows between), the table emptied at once (DELETE FROM Tasks), the
// connection inside a transaction, another connection's commit, or a change of schema. A row
// deleted by REPLACE is not named; the row that replaced it (with its uid) is.
std::optional<std::vector<qint64>> changedSince(sqlite::Connection &db, const Mark &since);

} // namespace vel::task_row_changes
