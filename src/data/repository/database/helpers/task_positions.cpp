#include "data/repository/database/helpers/task_positions.h"

#include "sqlite/sqlite_connection.h"

namespace vel::task_positions {

namespace {

// One statement writes a recorded sort, in the table's own order: updated one by one in the
// order of the sort, tens of thousands of rows would visit the table's pages at random, and each
// of them several times. A uid listed twice keeps its last position and its version goes up once
// per listing, as one update per position leaves it; a uid without a row changes nothing.
void writeOne(sqlite::Connection &db, qint64 id) {
    db.execute(QStringLiteral("UPDATE Tasks SET orderNew = p.position, orderNewUsn = orderNewUsn + p.listed, "
                              "usn = 0, needSendObject = 1 "
                              "FROM (SELECT t.rowid AS id, CAST(MAX(j.key) AS REAL) AS position, COUNT(*) AS listed "
                              "FROM json_each((SELECT uids FROM Sorted_positions WHERE id = ?)) j "
                              "JOIN Tasks t ON t.uid = j.value GROUP BY t.rowid) p "
                              "WHERE Tasks.rowid = p.id"),
               {id});
}

void insertRecord(sqlite::Connection &db, const QString &uidsJson) {
    db.execute(QStringLiteral("INSERT INTO Sorted_positions (uids) VALUES (?)"), {uidsJson});
}

bool writeAll(sqlite::Connection &db) {
    std::vector<qint64> ids;
    for (const auto &row : db.query(QStringLiteral("SELECT id FROM Sorted_positions ORDER BY id")))
        ids.push_back(row.value(QStringLiteral("id")).intOr(0));
    if (ids.empty()) return false;
    for (qint64 id : ids) writeOne(db, id);
    db.exec(QStringLiteral("DELETE FROM Sorted_positions"));
    return true;
}

} // namespace

QString tableName() { return QStringLiteral("Sorted_positions"); }

QString createTableSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS Sorted_positions (id INTEGER PRIMARY KEY, uids TEXT NOT NULL)");
}

void record(sqlite::Connection &db, const QString &uidsJson) {
    db.transaction([&] { insertRecord(db, uidsJson); });
}

bool writeRecorded(sqlite::Connection &db) {
    bool wrote = false;
    db.transaction([&] { wrote = writeAll(db); });
    return wrote;
}

void store(sqlite::Connection &db, const QString &uidsJson) {
    db.transaction([&] {
        insertRecord(db, uidsJson);
        writeAll(db);
    });
}

} // namespace vel::task_positions
