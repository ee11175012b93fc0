#pragma once

#include <QtGlobal>
#include <QStringList>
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
    quint64 position = 0;            // rows of Tasks noted so far
    quint64 positionBeyondOrder = 0; // of them, rows changed in more than their order
    quint64 positionEvery = 0;       // rows of Tasks written, versions and send marks alone too
    qint64 dataVersion = 0;          // moves when another connection commits
    qint64 schemaVersion = 0;
    bool operator==(const Mark &) const = default;
};

// Whether a column of Tasks (lower-cased) is one of the row's versions ("usn", "usnReminder", the
// "...Usn" of each field) or its send mark ("needSendObject"): nothing a list, a figure or a reader
// of these notes shows or counts.
bool isVersionOrSendMark(std::string_view column);

// Whether a column of Tasks (lower-cased) is the row's place in its lists ("orderNew").
bool isOrder(std::string_view column);

// Which changes a reader of the notes asks for: all of them, or those beyond the rows' order (a
// reader that reads no order column: a sort renumbers tens of thousands of rows at once, which
// moves no count), or every row written, by statements that set nothing but versions and send
// marks too (a reader that keeps copies of whole rows).
enum class Changes { any, beyondOrder, every };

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
// deleted by REPLACE is not named; the row that replaced it (with its uid) is. With
// Changes::beyondOrder an update by a statement that sets nothing but order, versions and send
// marks is left out (and does not count towards the rows kept between two reads). With
// Changes::every the rows such statements wrote are named as well; another connection's commits
// are never passed over.
std::optional<std::vector<qint64>> changedSince(sqlite::Connection &db, const Mark &since,
                                                Changes which = Changes::any);

// The rows of Tasks this connection wrote since the mark, versions and send marks alone too
// (Changes::every), for a reader inside the connection's open transaction, whose own writes stand
// for it until the transaction ends; none as changedSince answers none, an open transaction
// aside.
std::optional<std::vector<qint64>> writtenSince(sqlite::Connection &db, const Mark &since);

// A write of the rows' order by another connection of the same file (a long list's sort is
// written on a connection of its own), told to the notes of `db`: begun before that connection's
// first commit, ended after its last one, while no other connection commits (it runs as a job of
// the write queue, which every other writer of the file waits for), and changing nothing of
// Tasks but the rows' order, versions and send marks. Its commits are passed over for readers of
// Changes::beyondOrder; to the others they stay another connection's commits. A write that
// fails is not ended: its commits stay unknown to every reader.
struct OrderWrite {
    quint64 opening = 0;
    qint64 dataVersion = -1;
};
OrderWrite beginOrderWrite(sqlite::Connection &db);
void endOrderWrite(sqlite::Connection &db, const OrderWrite &begun);

// Which changes a reader whose SQL texts are these needs: all of them when a text names an order
// column or takes every column ("*").
Changes changesReadBy(const QStringList &texts);

} // namespace vel::task_row_changes
