/*
 * Builds database files as they stood at versions 1 to 37, puts rows in, opens them through
 * SqfliteService and checks the schema and data that come out at version 38. The old file is
 * written over a private connection that closes first; the service then opens the same path and
 * upgrades it, and later reads use the service's own connection. Rows therefore have to go in
 * before the open, in the shape the old version allows. Tests that loop over versions make a
 * temporary folder and a service for each pass, as one fixture holds one database.
 */
#include "db_fixture.h"
#include "old_schema.h"

#include "data/repository/database/schema.h"

#include <QDateTime>
#include <QSet>

using namespace vel;
using namespace vel::test;

namespace {

// Adds the old-file step to DbTest, so that a test states just a version and its rows; the folder,
// the service, the log and the query helpers come from the base class.
class UpgradeTest : public DbTest {
protected:
    // Builds an old file, lets `fill` put rows in, then opens it through the service.
    void upgradeFrom(int version, const std::function<void(sqlite::Connection &)> &fill = {}, OldFileOptions o = {}) {
        // SQLite creates a missing file but not a missing folder, so the folder has to exist
        // before the connection is made.
        QDir().mkpath(dir);
        {
            // The inner block closes this connection before open() runs, so the service meets a
            // finished file and no second handle on it.
            sqlite::Connection c(file());
            buildOldFile(c, version, o);
            if (fill) fill(c);
        }
        open();
    }
    QSet<QString> columns(const QString &table) {
        QSet<QString> out;
        for (const auto &r : db().query("PRAGMA table_info(" + table + ")")) out.insert(r["name"].textOr());
        return out;
    }
    // Names starting with sqlite_ are left out because SQLite makes those itself, such as the
    // automatic index behind a text primary key.
    qint64 objects(const char *type) {
        return count("SELECT count(*) FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", {QString(type)});
    }
};

// Runs the upgrade from each starting version and compares the result with the current schema, so
// a step that works from its direct predecessor but not from further back shows up with its
// version in the trace.
TEST_F(UpgradeTest, EveryOldVersionEndsWithTheColumnsIndexesAndTriggersOfVersion38) {
    for (int v = 1; v <= 37; ++v) {
        SCOPED_TRACE(v);
        // A new folder for each pass; otherwise the second pass would build its old file over one
        // already at version 38.
        TempEnv e;
        const QString d = e.path("db");
        QDir().mkpath(d);
        {
            sqlite::Connection c(d + "/local_database.db");
            buildOldFile(c, v);
            // The insert names just columns that exist from version 1 on, and leaves name_lc and
            // intTermEnd unset so that the later checks can tell whether the upgrade filled them.
            c.exec("INSERT INTO Tasks (uid, name, termBegin, termEnd, parentUid) VALUES ('t1', 'Имя', "
                   "'01.01.1900 00:00:00', '15.03.2024 18:30:00', '')");
        }
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        vel::test::waitFor(s.initDatabase(d));
        auto &c = s.database();
        EXPECT_EQ(c.userVersion(), 38);
        EXPECT_EQ(c.scalar("PRAGMA integrity_check").textOr(), "ok");
        for (const auto &t : schema::tables()) {
            QStringList have;
            for (const auto &r : c.query("PRAGMA table_info(" + t.name + ")")) have << r["name"].textOr();
            QStringList names = t.columnNames();
            // Both lists are sorted because ALTER TABLE adds columns at the end: an upgraded table
            // may hold the right columns in another order than the schema lists them.
            have.sort();
            names.sort();
            EXPECT_EQ(have.join(',').toStdString(), names.join(',').toStdString()) << t.name.toStdString();
        }
        EXPECT_TRUE(c.tableExists("Task_sync_session"));
        EXPECT_EQ(
                c.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'").intOr(),
                48);
        EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE type='trigger'").intOr(), 13);
        // A rebuild goes through a table with a _temp name, so a leftover would mean that a
        // rebuild stopped halfway.
        EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%_temp'").intOr(), 0);
        EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'tasks_need_send_trigger'").intOr(), 0);
        EXPECT_EQ(c.scalar("SELECT name FROM Tasks WHERE uid = 't1'").textOr(), "Имя");
        // The lower-case copy is filled on the way to version 31. A file that starts at 31 or
        // later is past that step, and the row above was inserted without the copy, so there is
        // nothing to compare.
        if (v < 31) {
            EXPECT_EQ(c.scalar("SELECT name_lc FROM Tasks WHERE uid = 't1'").textOr(), "имя");
        }
        // The same holds for the numeric dates at version 28. 15.03.2024 18:30 read as UTC is
        // 1710527400 seconds, stored in milliseconds.
        if (v < 28) {
            EXPECT_EQ(c.scalar("SELECT intTermEnd FROM Tasks WHERE uid = 't1'").intOr(), 1710527400000);
        }
    }
}

// Compares the SQL text of each object before and after, so even a rewrite of an existing table
// that kept its columns would fail here. The names left out of the second query are the additions,
// which the checks at the end look for.
TEST_F(UpgradeTest, Version37OnlyGainsTheGuardSkipTablesAndSearchIndex) {
    QDir().mkpath(dir);
    QStringList before;
    {
        sqlite::Connection c(file());
        buildOldFile(c, 37);
        for (const auto &r : c.query("SELECT sql FROM sqlite_master ORDER BY name")) before << r["sql"].textOr();
    }
    open();
    QStringList after;
    for (const auto &r : db().query("SELECT sql FROM sqlite_master WHERE name NOT IN ('Task_sync_session', "
                                    "'Skipped_records', 'sqlite_autoindex_Skipped_records_1', 'Repeat_series_times', "
                                    "'sqlite_autoindex_Repeat_series_times_1', 'Sorted_positions', "
                                    "'idx_tasks_search_text') ORDER BY name"))
        after << r["sql"].textOr();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(db().scalar("SELECT 1 FROM sqlite_master WHERE name = 'idx_tasks_search_text'").intOr());
    EXPECT_TRUE(db().tableExists("Task_sync_session"));
    EXPECT_TRUE(db().tableExists("Skipped_records"));
    EXPECT_TRUE(db().tableExists("Repeat_series_times"));
    EXPECT_TRUE(db().tableExists("Sorted_positions"));
}

// a and b are each other's parent and below hangs under a, so walking up from these three never
// reaches a root, and they get -1. kid ends at root, and orphan's walk ends at a parent that does
// not exist, so both keep 1.
TEST_F(UpgradeTest, Version36MarksTasksInOrBelowACycle) {
    upgradeFrom(36, [](sqlite::Connection &c) {
        c.exec("INSERT INTO Tasks (uid, parentUid, canShowTask) VALUES ('root', '', 1), ('kid', 'root', 1), "
               "('a', 'b', 1), ('b', 'a', 1), ('below', 'a', 1), ('orphan', 'gone', 1)");
    });
    QStringList marked;
    for (const auto &r : db().query("SELECT uid FROM Tasks WHERE canShowTask = -1 ORDER BY uid"))
        marked << r["uid"].textOr();
    EXPECT_EQ(marked, (QStringList{"a", "b", "below"}));
}

// Of the two dup rows the one with id 5 stays and id 9 goes; the row with an empty uid cannot be
// keyed and is dropped. Tags holds just a NULL and an empty uid, so it ends up empty, with a
// warning of its own.
TEST_F(UpgradeTest, Version21KeepsTheFirstOfDuplicateUidsAndRebuildsKeyedByUid) {
    upgradeFrom(21, [](sqlite::Connection &c) {
        c.exec("INSERT INTO Tasks (id, uid, name) VALUES (5, 'dup', 'first'), (9, 'dup', 'second'), (7, 'solo', 's'), (8, '', 'no uid')");
        c.exec("INSERT INTO Tags (uid, name) VALUES (NULL, 'x'), ('', 'y')");
    });
    EXPECT_EQ(db().query("SELECT uid, name FROM Tasks ORDER BY uid"),
              (DbRows{DbRow{{"uid", "dup"}, {"name", "first"}}, DbRow{{"uid", "solo"}, {"name", "s"}}}));
    EXPECT_EQ(log->count(LogLevel::Warning, "Found duplicate UIDs in table Tasks: dup (2 times)"), 1);
    EXPECT_EQ(log->count(LogLevel::Warning, "No valid UIDs found in table Tags, creating empty table"), 1);
    EXPECT_FALSE(columns("Tasks").contains("id"));
    bool uidIsKey = false;
    // The pk column of table_info is the 1-based place in the primary key and 0 for other columns,
    // so 1 means that uid leads the key.
    for (const auto &r : db().query("PRAGMA table_info(Tasks)"))
        if (r["name"].textOr() == "uid") uidIsKey = r["pk"].intOr() == 1;
    EXPECT_TRUE(uidIsKey);
    EXPECT_THROW(db().exec("INSERT INTO Tasks (uid) VALUES ('solo')"), sqlite::SqliteError);
    // The rebuilt tables got their indexes and change-tracking triggers back.
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'idx_tasks_parentUid'"), 1);
    // The row starts with needSendObject 0 and a non-zero usn, so the 1 read back can come only
    // from the trigger that reacts to usn becoming 0.
    db().exec("INSERT INTO Boards (uid, usn, needSendObject) VALUES ('b', 3, 0)");
    db().exec("UPDATE Boards SET usn = 0");
    EXPECT_EQ(db().scalar("SELECT needSendObject FROM Boards"), DbValue(1));
}

// Tables and views share one namespace in SQLite, so the view blocks the temporary table. The
// failure is logged and stays with Stages, which keeps its id column and its row, while Cards is
// still rebuilt.
TEST_F(UpgradeTest, AFailingTableMigrationLeavesThatTableAsItWas) {
    upgradeFrom(21, [](sqlite::Connection &c) {
        c.exec("INSERT INTO Stages (uid, name) VALUES ('s', 'Col')");
        c.exec("CREATE VIEW Stages_temp AS SELECT 1"); // the rebuild of Stages cannot take this name
        c.exec("INSERT INTO Cards (uid, name) VALUES ('c', 'Card')");
    });
    EXPECT_EQ(log->count(LogLevel::Error, "Error migrating table Stages: "), 1);
    EXPECT_TRUE(columns("Stages").contains("id"));
    EXPECT_EQ(db().scalar("SELECT name FROM Stages WHERE uid = 's'"), DbValue("Col"));
    EXPECT_FALSE(columns("Cards").contains("id"));
    EXPECT_EQ(db().scalar("SELECT name FROM Cards"), DbValue("Card"));
    // Limited to tables because the view that caused the failure also has a _temp name and is
    // still there.
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE '%_temp'"), 0);
}

// SQLite's built-in lower() changes only ASCII letters by default, so Cyrillic text shows whether
// the upgrade lower-cases properly.
TEST_F(UpgradeTest, Version30LowerCasesCyrillicNames) {
    upgradeFrom(30, [](sqlite::Connection &c) {
        c.exec("INSERT INTO Tasks (uid, name, comment) VALUES ('t', 'Позвонить ОЛЕГУ', 'ЗАВТРА')");
        c.exec("INSERT INTO Markers (uid, name) VALUES ('m', 'ВАЖНО')");
    });
    EXPECT_EQ(db().query("SELECT name, name_lc, comment_lc FROM Tasks")[0],
              (DbRow{{"name", "Позвонить ОЛЕГУ"}, {"name_lc", "позвонить олегу"}, {"comment_lc", "завтра"}}));
    EXPECT_EQ(db().scalar("SELECT name_lc FROM Markers"), DbValue("важно"));
}

// m1's text colour gains the sign, its own counter goes from 2 to 3 and the row's usn from 7 to 0,
// while the valid back colour keeps counter 4. The empty colour of m2 must not turn into a lone
// sign.
TEST_F(UpgradeTest, Version18RepairsColoursWithoutNumberSign) {
    upgradeFrom(18, [](sqlite::Connection &c) {
        c.exec("INSERT INTO Markers (uid, textColor, textColorUsn, backColor, backColorUsn, usn) VALUES "
               "('m1', 'BB271A', 2, '#FFFFFF', 4, 7), ('m2', '', 1, '', 1, 7)");
    });
    EXPECT_EQ(
            db().query("SELECT textColor, textColorUsn, backColor, backColorUsn, usn FROM Markers WHERE uid = 'm1'")[0],
            (DbRow{{"textColor", "#BB271A"},
                   {"textColorUsn", 3},
                   {"backColor", "#FFFFFF"},
                   {"backColorUsn", 4},
                   {"usn", 0}}));
    EXPECT_EQ(db().query("SELECT textColor, textColorUsn FROM Markers WHERE uid = 'm2'")[0],
              (DbRow{{"textColor", ""}, {"textColorUsn", 1}}));
}

// The begin date 01.01.1900 stands for no date, so its number 42 is left alone; the real end date
// replaces 43.
TEST_F(UpgradeTest, Version27RecomputesMirrorsExceptSentinels) {
    upgradeFrom(27, [](sqlite::Connection &c) {
        c.exec("INSERT INTO Tasks (uid, termBegin, termEnd, intTermBegin, intTermEnd) VALUES "
               "('t', '01.01.1900 00:00:00', '15.03.2024 18:30:00', 42, 43)");
    });
    // Built in UTC so that the expected number does not depend on the time zone of the machine.
    const qint64 expected = QDateTime(QDate(2024, 3, 15), QTime(18, 30), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(db().query("SELECT intTermBegin, intTermEnd FROM Tasks")[0],
              (DbRow{{"intTermBegin", 42}, {"intTermEnd", expected}}));
}

TEST_F(UpgradeTest, Version20KeyedByUidEndsWithThirteenTriggers) {
    upgradeFrom(20, {}, OldFileOptions{.keyedByUid = true});
    EXPECT_EQ(objects("trigger"), 13);
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name IN ('notifications_need_send_trigger', "
                    "'files_need_send_trigger')"),
              2);
}

TEST_F(UpgradeTest, AFileAnOlderReleaseLeftWithoutIndexesAndTriggersGetsThemBack) {
    // An older release's key migration dropped the rebuilt tables' indexes and triggers; this file
    // is already past that step, so no step of this upgrade rebuilds those tables again.
    for (int v : {22, 30, 37}) {
        SCOPED_TRACE(v);
        TempEnv e;
        const QString d = e.path("db");
        QDir().mkpath(d);
        {
            sqlite::Connection c(d + "/local_database.db");
            buildOldFile(c, v);
            // SQLite refuses to drop its own sqlite_ indexes, so the query skips them. The
            // idx_card ones are left in place too, which makes the file lose some of its indexes,
            // not the whole set.
            for (const auto &r : c.query("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') AND "
                                         "name NOT LIKE 'sqlite_%' AND name NOT LIKE 'idx_card%'"))
                c.exec("DROP " + r["type"].textOr() + " " + r["name"].textOr());
            // Inserted after the drop with needSendObject 0, so the later 1 proves that a trigger
            // works again and not merely that one of that name exists.
            c.exec("INSERT INTO Projects (uid, name, usn, needSendObject) VALUES ('p1', 'Old', 5, 0)");
        }
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        vel::test::waitFor(s.initDatabase(d));
        auto &c = s.database();
        EXPECT_EQ(
                c.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'").intOr(),
                48);
        EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE type='trigger'").intOr(), 13);
        // A local edit is marked for sending again.
        c.exec("UPDATE Projects SET name = 'New', usn = 0 WHERE uid = 'p1'");
        EXPECT_EQ(c.scalar("SELECT needSendObject FROM Projects WHERE uid = 'p1'").intOr(), 1);
    }
}

// The error must reach the caller of initDatabase, and the file must still say 33, so that the
// next start tries the upgrade again from the same place.
TEST_F(UpgradeTest, AnUncaughtFailureLeavesTheFileAtItsOldVersion) {
    QDir().mkpath(dir);
    {
        sqlite::Connection c(file());
        buildOldFile(c, 33);
        c.exec("ALTER TABLE Cards ADD COLUMN termBegin TEXT"); // step 34 then fails
    }
    svc.setLegacyDatabasesFolder({});
    EXPECT_THROW(vel::test::waitFor(svc.initDatabase(dir)), sqlite::SqliteError);
    // Reads the file over a separate connection, which shows what is stored on disk and not what
    // the failed service may still hold.
    sqlite::Connection c(file());
    EXPECT_EQ(c.userVersion(), 33);
    EXPECT_FALSE(c.tableExists("Task_sync_session"));
}

// An unknown column of a known table is an ordinary false, while a table name outside the schema
// is a caller's mistake and throws.
TEST_F(UpgradeTest, ColumnChecksAcceptOnlySchemaNames) {
    open();
    EXPECT_TRUE(SqfliteService::_columnExists(db(), "Tasks", "canShowTask"));
    EXPECT_FALSE(SqfliteService::_columnExists(db(), "Tasks", "nope"));
    EXPECT_THROW(SqfliteService::_columnExists(db(), "Tasks); DROP TABLE Tasks; --", "x"), ArgumentError);
}

} // namespace
