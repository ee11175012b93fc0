#pragma once

#include "data/repository/database/helpers/sqflite_type.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace vel::schema {

// One column of a version-38 table. `clause` is its constraint or default in a new file
// ("PRIMARY KEY", "DEFAULT 0", "DEFAULT ''" or empty). Columns that an upgrade step adds name
// that step and the default clause the step gives them.
struct ColumnDef {
    QString name;
    SqfliteType type = SqfliteType::text;
    QString clause;
    int addedInStep = 0;   // 0: present since version 1
    QString upgradeClause; // the DEFAULT clause of the step that adds it (may be empty)

    QString definition() const;        // "name TYPE clause" as in a new file
    QString upgradeDefinition() const; // "name TYPE upgradeClause" as the step adds it
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QString tableConstraint; // e.g. "PRIMARY KEY (level, idx)"
    int addedInStep = 0;     // 0: present since version 1
    QString keyColumn;       // the primary key column, empty when none

    QString createSql() const; // CREATE TABLE without IF NOT EXISTS
    const ColumnDef *column(const QString &name) const;
    bool hasColumn(const QString &name) const { return column(name) != nullptr; }
    QStringList columnNames() const;
};

struct IndexDef {
    QString name;
    QString table;
    QString sql;
};

struct TriggerDef {
    QString table;
    QString name;
    QString sql() const;
};

inline constexpr int kSchemaVersion = 38;

// The guard table of the sync session.
QString syncSessionCreateSql();

// Records of the server that could not be read, with the version they came with: the next
// ProcessAll lists them at that version, so the server does not send them again until they change.
// Created at every opening (it holds only what the sync of this account met).
QString skippedRecordsCreateSql();

// Occurrences of a repeating task whose begin this program moved forward over the hour the clocks
// skip (a series at 02:30 begins at 03:30 that night): the begin it was given and the series' own
// time of day, so that the occurrence after it is back at the series' time. A begin changed since
// no longer matches and the series goes on from the begin it has. Created at every opening.
QString repeatSeriesTimesCreateSql();
// The task search's own index: the lower-case name and description side by side, so a search for
// text anywhere in them reads this narrow index instead of every task row (made on any open).
QString searchTextIndexCreateSql();

// The 38 tables of the create hook, in creation order (the guard table is created first, apart).
const std::vector<TableDef> &tables();
const TableDef *findTable(const QString &name);
// True when the name is a table of the schema (the guard table included).
bool isKnownTable(const QString &name);
// True when the table is known and has the column.
bool isKnownColumn(const QString &table, const QString &column);
// Throws ArgumentError unless the table (and column, when given) belong to the schema.
void requireTable(const QString &table);
void requireColumn(const QString &table, const QString &column);

// Index groups, in the create hook's order.
const std::vector<IndexDef> &taskIndexesFirst();      // 24
const std::vector<IndexDef> &cardIndexes();           // 2
const std::vector<IndexDef> &chatHistoryIndexes();    // 4
const std::vector<IndexDef> &syncNewObjectsIndexes(); // 4
const std::vector<IndexDef> &taskIndexesSecond();     // 13
// The 37 task indexes in create order as "CREATE INDEX IF NOT EXISTS" (upgrade step 14).
QStringList taskIndexesIfNotExists();

// The eleven change-tracking triggers of a new file, in creation order.
const std::vector<TriggerDef> &triggers();
// The thirteen of upgrade step 21 (two more: Notifications and Files).
const std::vector<TriggerDef> &upgradeTriggers();

// The tombstone tables and the entity table each belongs to.
struct TombstoneDef {
    QString table;
    QString key;
    QString entityTable;
};
const std::vector<TombstoneDef> &tombstones();
bool isTombstoneTable(const QString &name);

// Every statement of the create hook after the guard table, in order.
QStringList createStatements();

} // namespace vel::schema
