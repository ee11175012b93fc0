#pragma once

#include <QtGlobal>
#include <optional>
#include <string_view>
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

// Whether a column of Tasks (lower-cased) is one of the row's versions ("usn", "usnReminder", the
// "...Usn" of each field) or its send mark ("needSendObject"): nothing a list, a figure or a reader
// of these notes shows or counts.
bool isVersionOrSendMark(std::string_view column);

// Starts noting (once per opening of the connection) the rowid of each Tasks row that the
// connection inserts, updates or deletes, and tells where the notes stand now. An update by a
// statement that sets nothing but versions and send marks (a sync's answer that gives tasks back
// as they are stored, the send marks taken down as a request is built) is not noted: whoever reads
// the notes reads none of those columns. Runs on the connection's thread.
Mark mark(sqlite::Connection &db);

// The rowids of the Tasks rows changed since the mark (each once, any order; a row changed and
// changed back is named too), or none when they cannot all be named: another opening, notes
// given up (too many rows between), the table emptied at once (DELETE FROM Tasks), the
// connection inside a transaction, another connection's commit, or a change of schema. A row
// deleted by REPLACE is not named; the row that replaced it (with its uid) is.
std::optional<std::vector<qint64>> changedSince(sqlite::Connection &db, const Mark &since);

} // namespace vel::task_row_changes
