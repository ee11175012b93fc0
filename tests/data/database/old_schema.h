#pragma once

// Builds database files as older releases left them, from the schema data: a column or table
// that step N added exists from version N on; below version 22 the keyed tables carry an integer
// `id` as their key beside a plain `uid`.

#include "data/repository/database/schema.h"
#include "sqlite/sqlite_connection.h"

namespace vel::test {

struct OldFileOptions {
    bool keyedByUid = false; // below 22: tables already keyed by uid
};

inline void buildOldFile(sqlite::Connection &db, int version, OldFileOptions options = {}) {
    db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    sqlite::Transaction tx(db);
    const bool withId = version < 22 && !options.keyedByUid;
    for (const auto &t : schema::tables()) {
        if (t.addedInStep > version) continue;
        QStringList defs;
        const bool hasUid = t.keyColumn == QLatin1String("uid");
        const bool idTable = withId && hasUid && !(t.name == QLatin1String("Users_groups") && version >= 20);
        if (idTable) defs << QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
        for (const auto &c : t.columns) {
            if (c.addedInStep > version) continue;
            if (idTable && c.name == QLatin1String("uid")) {
                defs << QStringLiteral("uid TEXT");
                continue;
            }
            defs << (c.addedInStep > 0 ? c.upgradeDefinition() : c.definition());
        }
        if (!t.tableConstraint.isEmpty()) defs << t.tableConstraint;
        db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, defs.join(QStringLiteral(", "))));
    }
    if (version >= 14)
        for (const auto &s : schema::taskIndexesIfNotExists()) db.exec(s);
    if (version >= 21)
        for (const auto &t : schema::upgradeTriggers()) db.exec(t.sql());
    if (version >= 33)
        for (const auto &i : schema::cardIndexes()) db.exec(i.sql);
    if (version >= 35)
        for (const auto &i : schema::chatHistoryIndexes()) db.exec(i.sql);
    if (version >= 36)
        for (const auto &i : schema::syncNewObjectsIndexes()) db.exec(i.sql);
    if (version < 28 && version >= 21)
        db.exec(QStringLiteral(
                "CREATE TRIGGER IF NOT EXISTS tasks_need_send_trigger AFTER UPDATE OF usn ON Tasks FOR EACH "
                "ROW WHEN NEW.usn = 0 BEGIN UPDATE Tasks SET needSendObject = 1 WHERE uid = NEW.uid; END;"));
    db.setUserVersion(version);
    tx.commit();
}

} // namespace vel::test
