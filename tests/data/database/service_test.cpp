#include "db_fixture.h"

#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/schema.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <functional>
#include <memory>
#include <tuple>

using namespace vel;
using namespace vel::test;

namespace {

qint64 countMaster(sqlite::Connection &c, const char *type) {
    return c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'"),
                    {QString::fromLatin1(type)})
            .intOr();
}

TEST_F(DbTest, NewFileHasVersion38WalAndTheWholeSchema) {
    open();
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_EQ(vel::test::waitFor(svc.getVersion()), 38);
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA journal_mode")).textOr(), QStringLiteral("wal"));
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA synchronous")).intOr(), 2); // FULL
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA temp_store")).intOr(), 2);  // MEMORY
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA cache_size")).intOr(), -20000);
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA busy_timeout")).intOr(), 5000);
    // The schema's 38, the sync-session guard, the records of the server that could not be read,
    // the series times of occurrences moved over a skipped hour and the sorts recorded before
    // their rows are rewritten.
    EXPECT_EQ(countMaster(db(), "table"), 42);
    EXPECT_TRUE(db().tableExists("Skipped_records"));
    EXPECT_TRUE(db().tableExists("Repeat_series_times"));
    EXPECT_TRUE(db().tableExists("Sorted_positions"));
    EXPECT_EQ(countMaster(db(), "trigger"), 11);
    // Explicit indexes only (automatic ones of primary keys are named sqlite_autoindex_*): the
    // schema's 47 and the task search's own.
    EXPECT_EQ(countMaster(db(), "index"), 48);
    EXPECT_TRUE(
            db().scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'idx_tasks_search_text'")).intOr());
    // Every table as the schema data lists it, column by column.
    for (const auto &t : schema::tables()) {
        const DbRows info = db().query(QStringLiteral("PRAGMA table_info(") + t.name + QLatin1Char(')'));
        ASSERT_EQ(info.size(), t.columns.size()) << t.name.toStdString();
        for (size_t i = 0; i < info.size(); ++i) {
            EXPECT_EQ(info[i].value("name").textOr(), t.columns[i].name);
            EXPECT_EQ(info[i].value("type").textOr(), SqliteTypeExtension::toSqlString(t.columns[i].type));
        }
    }
    EXPECT_EQ(schema::findTable("Tasks")->columns.size(), 111u);
    EXPECT_EQ(schema::findTable("Boards")->columns.size(), 39u);
    EXPECT_EQ(schema::findTable("Cards")->columns.size(), 38u);
    EXPECT_EQ(schema::findTable("Projects")->columns.size(), 34u);
    EXPECT_EQ(schema::findTable("Tags")->columns.size(), 26u);
    EXPECT_EQ(count("SELECT count(*) FROM Task_sync_session"), 0);
    EXPECT_EQ(log->count(LogLevel::Info, QStringLiteral("DB Queue: Инициализация очереди для базы данных")), 1);
}

TEST_F(DbTest, DefaultsOfANewFile) {
    open();
    db().exec("INSERT INTO Tasks (uid) VALUES ('t')");
    db().exec("INSERT INTO Cards (uid) VALUES ('c')");
    db().exec("INSERT INTO Task_files (uid) VALUES ('f')");
    db().exec("INSERT INTO Task_messages (uid) VALUES ('m')");
    db().exec("INSERT INTO Employees (email) VALUES ('e')");
    db().exec("INSERT INTO Boards (uid) VALUES ('b')");
    db().exec("INSERT INTO Users_groups (uid) VALUES ('g')");
    const DbRow t = db().query("SELECT status, notifyDetails, notifyDetailsUsn, canShowTask, prevStatus FROM Tasks")[0];
    EXPECT_EQ(t["status"], DbValue(0));
    EXPECT_EQ(t["notifyDetails"], DbValue(""));
    EXPECT_EQ(t["notifyDetailsUsn"], DbValue(0));
    EXPECT_TRUE(t["canShowTask"].isNull());
    EXPECT_TRUE(t["prevStatus"].isNull());
    const DbRow c = db().query("SELECT termBegin, termEnd, termUsn, name FROM Cards")[0];
    EXPECT_EQ(c["termBegin"], DbValue("01.01.1900 00:00:00"));
    EXPECT_EQ(c["termEnd"], DbValue("01.01.9000 23:59:59"));
    EXPECT_EQ(c["termUsn"], DbValue(0));
    const DbRow f = db().query(
            "SELECT isLoaded, audioText, audioTextUnwrapped, quoteUid, emotions, emotionsUsn FROM Task_files")[0];
    EXPECT_EQ(f,
              (DbRow{{"isLoaded", 1},
                     {"audioText", ""},
                     {"audioTextUnwrapped", 1},
                     {"quoteUid", ""},
                     {"emotions", ""},
                     {"emotionsUsn", 0}}));
    EXPECT_TRUE(db().scalar("SELECT type FROM Task_messages").isNull());
    const DbRow e = db().query("SELECT uid_global, isAdmin, invite FROM Employees")[0];
    EXPECT_EQ(e["uid_global"], DbValue(""));
    EXPECT_TRUE(e["isAdmin"].isNull());
    EXPECT_EQ(db().scalar("SELECT orderNewUsn FROM Boards"), DbValue(0));
    EXPECT_TRUE(db().scalar("SELECT orderNew FROM Users_groups").isNull());
    // Notifications has no key: the same uid twice is kept twice.
    db().exec("INSERT INTO Notifications (uid) VALUES ('n'), ('n')");
    EXPECT_EQ(count("SELECT count(*) FROM Notifications"), 2);
}

TEST_F(DbTest, ChangeTrackingTriggers) {
    open();
    db().exec("INSERT INTO Boards (uid, usn, needSendObject) VALUES ('b', 0, 0)"); // inserts never fire
    EXPECT_EQ(db().scalar("SELECT needSendObject FROM Boards"), DbValue(0));
    db().exec("UPDATE Boards SET usn = 0, needSendObject = 0 WHERE uid = 'b'");
    EXPECT_EQ(db().scalar("SELECT needSendObject FROM Boards"), DbValue(1));
    db().exec("INSERT INTO Tasks (uid, usn, needSendObject) VALUES ('t', 3, 0)");
    db().exec("UPDATE Tasks SET usn = 0 WHERE uid = 't'");
    EXPECT_EQ(db().scalar("SELECT needSendObject FROM Tasks"), DbValue(0));
    db().exec("INSERT INTO Files (uid, usn, needSendObject) VALUES ('f', 3, 0)");
    db().exec("UPDATE Files SET usn = 0");
    EXPECT_EQ(db().scalar("SELECT needSendObject FROM Files"), DbValue(0));
    db().exec("INSERT INTO Users (uid, usn, needSendObject) VALUES ('u', 3, 0)");
    db().exec("UPDATE Users SET usn = 4");
    EXPECT_EQ(db().scalar("SELECT needSendObject FROM Users"), DbValue(0));
    EXPECT_THROW(db().exec("INSERT INTO Task_sync_session (slot) VALUES (2)"), sqlite::SqliteError);
}

TEST_F(DbTest, SecondInitFailsAlsoAfterAFailedFirst) {
    open();
    EXPECT_THROW(vel::test::waitFor(svc.initDatabase(dir)), StateError);
    SqfliteService other;
    // A folder that cannot be created (a file is in the way).
    QFile blocker(env.path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(vel::test::waitFor(other.initDatabase(env.path("blocker/sub"))), DatabaseError);
    EXPECT_FALSE(other.isOpen());
    EXPECT_THROW(vel::test::waitFor(other.initDatabase(dir)), StateError);
}

TEST_F(DbTest, VersionAbove38OpensAsIsAndBecomes38) {
    {
        QDir().mkpath(dir);
        sqlite::Connection c(file());
        c.exec("CREATE TABLE Tasks (uid TEXT PRIMARY KEY)");
        c.setUserVersion(40);
    }
    open();
    EXPECT_EQ(vel::test::waitFor(svc.getVersion()), 38);
    EXPECT_EQ(countMaster(db(), "table"), 4); // and the three local tables created at every opening
}

TEST_F(DbTest, FailedCreateLeavesFileAtOldVersionAndClosed) {
    QDir().mkpath(dir);
    {
        sqlite::Connection c(file());
        c.exec("CREATE TABLE Tasks (uid TEXT PRIMARY KEY)"); // the create hook fails at Tasks
    }
    svc.setLegacyDatabasesFolder({});
    EXPECT_THROW(vel::test::waitFor(svc.initDatabase(dir)), sqlite::SqliteError);
    EXPECT_FALSE(svc.isOpen());
    sqlite::Connection c(file());
    EXPECT_EQ(c.userVersion(), 0);
    EXPECT_FALSE(c.tableExists("Board_photo")); // the whole create hook rolled back
}

TEST_F(DbTest, LegacyCopyMovesWithItsWriteAheadLog) {
    const QString legacyDir = env.path("legacy");
    QDir().mkpath(legacyDir);
    const QString legacy = legacyDir + "/local_database.db";
    // An old file in WAL mode whose last commits still sit in the -wal file: keep a reader open
    // so the log is not folded in when the writer closes.
    sqlite::Connection writer(legacy);
    writer.exec("PRAGMA journal_mode=WAL");
    writer.exec("PRAGMA wal_autocheckpoint=0");
    writer.exec("CREATE TABLE Tasks (uid TEXT PRIMARY KEY, name TEXT)");
    writer.exec("INSERT INTO Tasks VALUES ('t1', 'old task')");
    writer.setUserVersion(38);
    ASSERT_GT(QFileInfo(legacy + "-wal").size(), 0);
    // Simulate a crash of the old release: copy the files as a killed process leaves them.
    const QString crashed = env.path("crashed");
    QDir().mkpath(crashed);
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::copy(legacy + suffix, crashed + "/local_database.db" + suffix));
    writer.close();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(legacy + suffix);
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::copy(crashed + "/local_database.db" + suffix, legacy + suffix));

    svc.setLegacyDatabasesFolder(legacyDir);
    vel::test::waitFor(svc.initDatabase(dir));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_FALSE(QFileInfo::exists(legacy + "-wal"));
    EXPECT_EQ(db().scalar("SELECT name FROM Tasks WHERE uid = 't1'"), DbValue("old task"));
}

TEST_F(DbTest, ClearDbEmptiesTablesKeepsSchemaAndUnbindsSession) {
    open();
    TaskSyncSession::bindSync(db(), QStringLiteral("me@x.io"));
    auto session = TaskSyncSession::captureSync(db(), QStringLiteral("me@x.io"));
    ASSERT_TRUE(session);
    for (const auto &t : schema::tables()) {
        if (t.keyColumn.isEmpty() && t.name != "Notifications") continue;
        const QString key = t.name == "Notifications" ? QStringLiteral("uid") : t.keyColumn;
        db().execute("INSERT INTO " + t.name + " (" + key + ") VALUES (?)",
                     {t.name == "Users_ft_docsize" || t.name == "Users_ft_segments" || t.name == "Users_ft_stat"
                              ? DbValue(1)
                              : DbValue("k")});
    }
    db().exec("INSERT INTO Employees_rem (email) VALUES ('gone@x.io')");
    db().exec("INSERT INTO Sorted_positions (uids) VALUES ('[\"k\"]')");
    vel::test::waitFor(svc.clearDB());
    for (const auto &name : NameTables::getAllValues())
        if (db().tableExists(name)) {
            EXPECT_EQ(count("SELECT count(*) FROM " + name), 0) << name.toStdString();
        }
    // Pending employee removals and sorts not yet written belong to the account that signed out.
    EXPECT_EQ(count("SELECT count(*) FROM Employees_rem"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Sorted_positions"), 0);
    const DbRows guard = db().query("SELECT slot, login, id FROM Task_sync_session");
    ASSERT_EQ(guard.size(), 1u);
    EXPECT_EQ(guard[0]["slot"], DbValue(1));
    EXPECT_TRUE(guard[0]["login"].isNull());
    EXPECT_TRUE(guard[0]["id"].isNull());
    EXPECT_FALSE(session->isCurrentSync(db()));
    EXPECT_EQ(vel::test::waitFor(svc.getVersion()), 38);
    EXPECT_EQ(NameTables::getAllValues().size(), 38);
}

TEST_F(DbTest, SortsLeftRecordedAreWrittenAtTheNextOpening) {
    open();
    for (const char *uid : {"a", "b", "c"}) task(QString::fromLatin1(uid));
    db().exec("UPDATE Tasks SET orderNew = 50, orderNewUsn = 3, usn = 7, needSendObject = 0");
    // Two sorts recorded by a program that stopped before it rewrote their rows: the later one
    // decides every task it lists, the earlier one the rest.
    db().exec("INSERT INTO Sorted_positions (uids) VALUES ('[\"c\",\"b\",\"a\"]'), ('[\"b\",\"a\"]')");
    vel::test::waitFor(svc.close());
    SqfliteService again;
    vel::test::waitFor(again.initDatabase(dir));
    const DbRows rows =
            again.database().query("SELECT uid, orderNew, orderNewUsn, usn, needSendObject FROM Tasks ORDER BY uid");
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::tuple<QString, double, qint64>> expected{{"a", 1, 5}, {"b", 0, 5}, {"c", 0, 4}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value("uid").textOr(), std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].value("orderNew").realOr(-1), std::get<1>(expected[i])) << i;
        EXPECT_EQ(rows[i].value("orderNewUsn").intOr(), std::get<2>(expected[i])) << i;
        EXPECT_EQ(rows[i].value("usn").intOr(-1), 0) << i;
        EXPECT_EQ(rows[i].value("needSendObject").intOr(), 1) << i;
    }
    EXPECT_EQ(again.database().scalar("SELECT count(*) FROM Sorted_positions").intOr(-1), 0);
    EXPECT_EQ(log->count(LogLevel::Info, QStringLiteral("wrote the order of a sort recorded before the last stop")), 1);
    vel::test::waitFor(again.close());
}

TEST_F(DbTest, AFileWithoutTasksIsReadWithoutAMapAndOneWithTasksThroughIt) {
    // The session that fills a new file (the first download) maps none of it; the next start
    // maps the file that now holds the tasks.
    open();
    EXPECT_EQ(SqfliteService::readMapSize(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA mmap_size")).intOr(-1), 0);
    task(QStringLiteral("a"));
    vel::test::waitFor(svc.close());
    SqfliteService again;
    vel::test::waitFor(again.initDatabase(dir));
    const qint64 mapped = qint64(1) << 30;
    EXPECT_EQ(SqfliteService::readMapSize(), mapped);
    EXPECT_EQ(again.database().scalar(QStringLiteral("PRAGMA mmap_size")).intOr(-1), mapped);
    sqlite::Connection reader(file());
    SqfliteService::applyReadMap(reader);
    EXPECT_EQ(reader.scalar(QStringLiteral("PRAGMA mmap_size")).intOr(-1), mapped);
    reader.close();
    vel::test::waitFor(again.close());
}

// The mappings of the file at `path` in this process: one for each connection that reads it
// through a map.
int mapsOf(const QString &path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    const QByteArray name = QFileInfo(path).canonicalFilePath().toUtf8();
    int n = 0;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.endsWith(' ' + name)) ++n;
    return n;
}

TEST_F(DbTest, TheReadingConnectionLetsGoOfItsMapOnceItsReadsAreOver) {
    open();
    // Rows over many pages of the file, so that reading them reads through the map.
    db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                             "INSERT INTO Tasks (uid, name) SELECT 'u' || i, replace(hex(zeroblob(250)), '0', 'x') "
                             "FROM n"));
    vel::test::waitFor(svc.close());
    ScopedFakeTime time;
    SqfliteService again;
    vel::test::waitFor(again.initDatabase(dir));
    ASSERT_NE(again.readingThread(), nullptr);
    ASSERT_GT(SqfliteService::readMapSize(), 0);
    const auto read = [&](const char *sql) {
        auto r = again.interactiveRead(
                [sql](sqlite::Connection &c) { return c.scalar(QString::fromLatin1(sql)).intOr(-1); });
        return vel::test::waitFor(std::move(r));
    };
    const char *readAll = "SELECT sum(length(name)) FROM Tasks";
    EXPECT_EQ(read(readAll), 150000);
    const int mapped = mapsOf(file());
    ASSERT_GT(mapped, 0);
    // A read before the quiet time is over keeps the map, and the wait starts again from it.
    time.timers.advance(SqfliteService::kLaneQuietMs - 1);
    EXPECT_EQ(read(readAll), 150000);
    time.timers.advance(SqfliteService::kLaneQuietMs - 1);
    vel::test::pump(50);
    EXPECT_EQ(mapsOf(file()), mapped);
    time.timers.advance(1);
    EXPECT_TRUE(vel::test::waitUntil([&] { return mapsOf(file()) == mapped - 1; }));
    // The next read maps the file again, under the same limit.
    EXPECT_EQ(read("PRAGMA mmap_size"), SqfliteService::readMapSize());
    EXPECT_EQ(read(readAll), 150000);
    EXPECT_EQ(mapsOf(file()), mapped);
    vel::test::waitFor(again.close());
}

TEST_F(DbTest, AReadOverTheWholeFileGoesWithoutTheReadingConnectionsMap) {
    open();
    db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                             "INSERT INTO Tasks (uid, name) SELECT 'u' || i, replace(hex(zeroblob(250)), '0', 'x') "
                             "FROM n"));
    vel::test::waitFor(svc.close());
    SqfliteService again;
    vel::test::waitFor(again.initDatabase(dir));
    ASSERT_NE(again.readingThread(), nullptr);
    ASSERT_GT(SqfliteService::readMapSize(), 0);
    const QString readAll = QStringLiteral("SELECT sum(length(name)) FROM Tasks");
    const auto read = [&](const QString &sql) {
        auto r = again.interactiveRead([sql](sqlite::Connection &c) { return c.scalar(sql).intOr(-1); });
        return vel::test::waitFor(std::move(r));
    };
    const auto readUnmapped = [&](const QString &sql) {
        auto r = again.interactiveReadUnmapped([sql](sqlite::Connection &c) { return c.scalar(sql).intOr(-1); });
        return vel::test::waitFor(std::move(r));
    };
    EXPECT_EQ(read(readAll), 150000);
    const int mapped = mapsOf(file());
    ASSERT_GT(mapped, 0);
    // The whole table read without a map: the reading connection's map is gone, and none came back.
    EXPECT_EQ(readUnmapped(readAll), 150000);
    EXPECT_EQ(mapsOf(file()), mapped - 1);
    // The reads after it map the file again under the same limit, after a failed one too.
    EXPECT_THROW(readUnmapped(QStringLiteral("SELECT nothing FROM Tasks")), sqlite::SqliteError);
    EXPECT_EQ(read(QStringLiteral("PRAGMA mmap_size")), SqfliteService::readMapSize());
    EXPECT_EQ(read(readAll), 150000);
    EXPECT_EQ(mapsOf(file()), mapped);
    vel::test::waitFor(again.close());
}

TEST_F(DbTest, ClearDbFailureRollsBackEverything) {
    open();
    TaskSyncSession::bindSync(db(), QStringLiteral("me@x.io"));
    db().exec("INSERT INTO Tasks (uid) VALUES ('t')");
    // BEGIN, bind, read tables, then the deletes: fail a delete in the middle.
    sqlite::FaultInjection::failNthAccess(10);
    EXPECT_THROW(vel::test::waitFor(svc.clearDB()), sqlite::SqliteError);
    EXPECT_EQ(count("SELECT count(*) FROM Tasks"), 1);
    EXPECT_TRUE(TaskSyncSession::captureSync(db(), QStringLiteral("me@x.io")).has_value());
}

TEST_F(DbTest, WorkerConnectionGetsTheSamePragmasAndReadsBesideWrites) {
    open();
    db().exec("INSERT INTO Tasks (uid) VALUES ('t')");
    SqfliteService worker;
    worker.setLegacyDatabasesFolder({});
    vel::test::waitFor(worker.initDatabase(dir));
    EXPECT_EQ(worker.database().scalar("PRAGMA journal_mode").textOr(), "wal");
    EXPECT_EQ(worker.database().scalar("PRAGMA busy_timeout").intOr(), 5000);
    sqlite::Transaction tx(db(), sqlite::TransactionMode::Immediate);
    db().exec("INSERT INTO Tasks (uid) VALUES ('u')");
    // The worker reads the last committed state while the main connection holds a write.
    EXPECT_EQ(worker.database().scalar("SELECT count(*) FROM Tasks").intOr(), 1);
    tx.commit();
    vel::test::waitFor(worker.close());
    EXPECT_FALSE(worker.isOpen());
}

} // namespace

#include <QThread>

namespace {

TEST_F(DbTest, FolderIsPrivateAndEachThreadHasItsOwnInstance) {
    open();
    EXPECT_EQ(QFileInfo(dir).permissions() &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    SqfliteService *mainInstance = &SqfliteService::instance();
    EXPECT_EQ(mainInstance, &SqfliteService::instance());
    SqfliteService *other = nullptr;
    std::unique_ptr<QThread> t(QThread::create([&] { other = &SqfliteService::instance(); }));
    t->start();
    t->wait();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mainInstance);
    EXPECT_FALSE(mainInstance->isOpen());
    EXPECT_THROW(mainInstance->database(), StateError);
}

} // namespace

namespace {

// Fills a database in the folder through the service (its tables and enough rows for many
// pages) and lets the service close it at the end of the scope, as the program does at its end.
void fillAndClose(const QString &folder, bool throughClose) {
    SqfliteService s;
    s.setLegacyDatabasesFolder({});
    vel::test::waitFor(s.initDatabase(folder));
    s.database().exec("CREATE TABLE payload (a TEXT)");
    s.database().transaction([&] {
        for (int i = 0; i < 2000; ++i)
            s.database().execute("INSERT INTO payload VALUES (?)", {QString(200, QChar(char16_t(u'a' + i % 26)))});
    });
    if (throughClose) vel::test::waitFor(s.close());
}

void damageMiddle(const QString &file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write(QByteArray(3 * 4096, '\xA5'));
}

// A file closed cleanly, then written through its log by a run that ended without a close (the
// file and its log copied while open), in `folder`; `damage` also breaks pages in its middle.
QString leftByACrash(const QString &folder, bool damage) {
    const QString scratch = folder + "-open";
    fillAndClose(scratch, true);
    const QString f = folder + "/local_database.db";
    sqlite::Connection c(scratch + "/local_database.db");
    c.query("PRAGMA journal_mode=WAL");
    c.exec("PRAGMA wal_autocheckpoint=0");
    c.transaction([&] {
        for (int i = 0; i < 500; ++i) c.execute("INSERT INTO payload VALUES (?)", {QString(200, u'w')});
    });
    QDir().mkpath(folder);
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        EXPECT_TRUE(QFile::copy(scratch + "/local_database.db" + suffix, f + suffix));
    if (damage) damageMiddle(f);
    return f;
}

QByteArray bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(DbTest, AFileClosedCleanlyOpensWithoutItsPageCheckAndAnyOtherIsChecked) {
    struct Case {
        const char *name;
        std::function<void(const QString &folder, const QString &file)> prepare;
        bool checked;
        bool damaged = false;
    };
    const Case cases[] = {
            {"closed by the end of the service", [](const QString &d, const QString &) { fillAndClose(d, false); },
             false},
            {"closed by close()", [](const QString &d, const QString &) { fillAndClose(d, true); }, false},
            {"written by another program after a clean close",
             [](const QString &d, const QString &f) {
                 fillAndClose(d, false);
                 damageMiddle(f);
             },
             true, true},
            {"copied while it was open, as a crash leaves it",
             [](const QString &d, const QString &f) {
                 SqfliteService s;
                 s.setLegacyDatabasesFolder({});
                 const QString scratch = d + "-open";
                 vel::test::waitFor(s.initDatabase(scratch));
                 s.database().exec("CREATE TABLE payload (a TEXT)");
                 s.database().exec("PRAGMA wal_autocheckpoint=0");
                 s.database().transaction([&] {
                     for (int i = 0; i < 2000; ++i) s.database().execute("INSERT INTO payload VALUES ('x')");
                 });
                 QDir().mkpath(d);
                 for (const QString &suffix : {QString(), QStringLiteral("-wal")})
                     ASSERT_TRUE(QFile::copy(scratch + "/local_database.db" + suffix, f + suffix));
             },
             true},
            {"closed after SQLite found a file damaged during the run",
             [](const QString &d, const QString &) {
                 SqfliteService s;
                 s.setLegacyDatabasesFolder({});
                 vel::test::waitFor(s.initDatabase(d));
                 s.database().exec("CREATE TABLE payload (a TEXT)");
                 s.database().transaction([&] {
                     for (int i = 0; i < 2000; ++i) s.database().execute("INSERT INTO payload VALUES ('x')");
                 });
                 // Any damage seen in the process counts, whichever file or connection saw it.
                 const QString broken = d + "/broken.db";
                 {
                     sqlite::Connection c(broken);
                     c.exec("CREATE TABLE t (a TEXT)");
                     c.transaction([&] {
                         for (int i = 0; i < 500; ++i) c.execute("INSERT INTO t VALUES (?)", {QString(300, u'x')});
                     });
                 }
                 damageMiddle(broken);
                 sqlite::Connection c(broken);
                 EXPECT_THROW(c.query("SELECT count(a), max(length(a)) FROM t"), sqlite::SqliteError);
             },
             true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = env.path(QStringLiteral("case%1").arg(++n));
        const QString f = folder + "/local_database.db";
        c.prepare(folder, f);
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        if (c.damaged) {
            try {
                vel::test::waitFor(s.initDatabase(folder));
                ADD_FAILURE() << "a damaged file opened";
            } catch (const DatabaseError &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("the database file is damaged")) << e.what();
            }
            continue;
        }
        vel::test::waitFor(s.initDatabase(folder));
        EXPECT_EQ(s.checkedAtOpen(), c.checked);
        EXPECT_EQ(s.database().scalar("SELECT count(*) FROM payload").intOr(), 2000);
        // While it is open the file changes: a start after a crash now must check it.
        EXPECT_FALSE(QFileInfo::exists(f + "-closed"));
    }
}

TEST_F(DbTest, ThePageCheckOfAFileLeftByACrashWritesNothingIntoItOrItsLog) {
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "intact");
        const QString folder = env.path(damage ? QStringLiteral("damaged") : QStringLiteral("intact"));
        const QString f = leftByACrash(folder, damage);
        const QByteArray file = bytes(f), log = bytes(f + "-wal");
        ASSERT_FALSE(log.isEmpty());
        if (damage) {
            EXPECT_THROW(SqfliteService::requireIntact(f), DatabaseError);
        } else {
            SqfliteService::requireIntact(f);
        }
        EXPECT_TRUE(bytes(f) == file) << "the file changed";
        EXPECT_TRUE(bytes(f + "-wal") == log) << "the log changed or went";
        if (damage) continue;
        // The opening that follows the check takes the log in as usual.
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        vel::test::waitFor(s.initDatabase(folder));
        EXPECT_TRUE(s.checkedAtOpen());
        EXPECT_EQ(s.database().scalar("SELECT count(*) FROM payload").intOr(), 2500);
    }
}

TEST_F(DbTest, AFileLeftByACrashIsCheckedBesideTheOpeningAndNothingIsFoldedIntoItUntilItPasses) {
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "intact");
        const QString folder = env.path(damage ? QStringLiteral("beside-damaged") : QStringLiteral("beside-intact"));
        const QString f = leftByACrash(folder, damage);
        const QByteArray file = bytes(f);
        {
            SqfliteService s;
            s.setLegacyDatabasesFolder({});
            s.setCheckOffLoop(true);
            // The opening takes the log in on a worker: the loop is left before the file is open.
            auto opening = s.initDatabase(folder);
            EXPECT_FALSE(s.isOpen());
            vel::test::waitFor(std::move(opening));
            EXPECT_TRUE(s.isOpen());
            EXPECT_TRUE(s.checkedAtOpen());
            // Written while the check may still run, past the size at which a commit folds the log.
            vel::test::waitFor(s.queue().add([](sqlite::Connection &db) {
                db.transaction([&] {
                    for (int i = 0; i < 6000; ++i) db.execute("INSERT INTO payload VALUES (?)", {QString(900, u'n')});
                });
            }));
            EXPECT_TRUE(bytes(f) == file) << "folded into the file before the check ended";
            if (damage) {
                try {
                    vel::test::waitFor(s.pageCheck());
                    ADD_FAILURE() << "the damage went unreported";
                } catch (const DatabaseError &e) {
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("the database file is damaged")) << e.what();
                }
                EXPECT_THROW(vel::test::waitFor(s.queue().add([](sqlite::Connection &db) {
                                 db.execute("INSERT INTO payload VALUES ('late')");
                             })),
                             std::exception);
                EXPECT_TRUE(SqfliteService::foldsHeld());
            } else {
                vel::test::waitFor(s.pageCheck());
                EXPECT_FALSE(s.pageCheckPending());
                EXPECT_FALSE(SqfliteService::foldsHeld());
                vel::test::waitFor(
                        s.queue().add([](sqlite::Connection &db) { db.execute("INSERT INTO payload VALUES ('x')"); }));
                EXPECT_EQ(s.database().scalar("SELECT count(*) FROM payload").intOr(), 8501);
            }
        }
        EXPECT_FALSE(SqfliteService::foldsHeld());
        if (damage) {
            EXPECT_TRUE(bytes(f) == file) << "the damaged file changed";
        } else {
            EXPECT_FALSE(bytes(f) == file) << "nothing was folded into the file after the check";
            // Folded in at the close: the next opening finds everything in the file itself.
            EXPECT_EQ(QFileInfo(f + "-wal").size(), 0);
        }
    }
}

} // namespace

namespace {

// Tasks by status, as a figure counts them.
QHash<QString, qint64> statusCounts(sqlite::Connection &c) {
    QHash<QString, qint64> out;
    for (const DbRow &r : c.query("SELECT status, count(*) AS n FROM Tasks GROUP BY status"))
        out.insert(r.value("status").textOr(), r.value("n").intOr());
    return out;
}
// An answer no codec writes.
struct Unkept {
    qint64 tasks = 0;
    bool operator==(const Unkept &) const = default;
};

// One session's askers of three kept reads, counting how often each read the file.
struct Askers {
    SqfliteService &s;
    int figures = 0, plain = 0, unkept = 0;
    QCoro::Task<QHash<QString, qint64>> askFigures() {
        auto r = s.keptFigureRead("statusCounts", [this](sqlite::Connection &c) {
            ++figures;
            return statusCounts(c);
        });
        co_return co_await std::move(r);
    }
    QCoro::Task<std::pair<qint64, qint64>> askPlain() {
        auto r = s.keptRead("bounds", [this](sqlite::Connection &c) {
            ++plain;
            const DbRow row = c.query("SELECT min(rowid) AS lo, max(rowid) AS hi FROM Tasks").front();
            return std::make_pair(row.value("lo").intOr(), row.value("hi").intOr());
        });
        co_return co_await std::move(r);
    }
    QCoro::Task<Unkept> askUnkept() {
        auto r = s.keptRead("unkept", [this](sqlite::Connection &c) {
            ++unkept;
            return Unkept{c.scalar("SELECT count(*) FROM Tasks").intOr()};
        });
        co_return co_await std::move(r);
    }
    // Asks all three; each answer equals a fresh read.
    void askAll() {
        EXPECT_EQ(vel::test::waitFor(askFigures()), statusCounts(s.database()));
        const DbRow row = s.database().query("SELECT min(rowid) AS lo, max(rowid) AS hi FROM Tasks").front();
        EXPECT_EQ(vel::test::waitFor(askPlain()), std::make_pair(row.value("lo").intOr(), row.value("hi").intOr()));
        EXPECT_EQ(vel::test::waitFor(askUnkept()).tasks, s.database().scalar("SELECT count(*) FROM Tasks").intOr());
    }
};

void queued(SqfliteService &s, const QString &sql) {
    waitFor(s.queue().addOffLoop([sql](sqlite::Connection &c) { c.exec(sql); }));
}

// The kept answers of a session are carried into the next one when the file is closed cleanly
// and opened again as it was; after any other end, any later write and for an answer no longer
// true at the close, the next session reads them again, and every answer equals a fresh read.
TEST_F(DbTest, KeptAnswersOutliveACleanCloseOfAnUnchangedFileOnly) {
    struct Case {
        const char *name;
        std::function<void(SqfliteService &)> beforeClose;
        std::function<void(const QString &folder, const QString &file)> between;
        bool figuresCarried, plainCarried;
    };
    const auto nothing = [](SqfliteService &) {};
    const auto untouched = [](const QString &, const QString &) {};
    const Case cases[] = {
            {"closed and opened again", nothing, untouched, true, true},
            // (A figure reads no name.)
            {"a rename after the reads", [](SqfliteService &s) { queued(s, "UPDATE Tasks SET name = 'renamed'"); },
             untouched, true, false},
            {"written by another program after the close", nothing,
             [](const QString &, const QString &f) {
                 sqlite::Connection c(f);
                 c.execute("UPDATE Tasks SET status = 5 WHERE status = 1");
             },
             false, false},
            {"the answers of an older close beside the file", nothing,
             [](const QString &folder, const QString &f) {
                 QFile::copy(f + "-kept", folder + "/older");
                 {
                     SqfliteService s;
                     s.setLegacyDatabasesFolder({});
                     waitFor(s.initDatabase(folder));
                     queued(s, "UPDATE Tasks SET status = 5 WHERE status = 1");
                 }
                 QFile::remove(f + "-kept");
                 QFile::copy(folder + "/older", f + "-kept");
             },
             false, false},
            {"the answers garbled", nothing,
             [](const QString &, const QString &f) {
                 QFile kept(f + "-kept");
                 ASSERT_TRUE(kept.open(QIODevice::ReadWrite));
                 const QByteArray head = kept.readLine();
                 kept.seek(head.size() + 24);
                 kept.write(QByteArray(64, '\xff'));
             },
             false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = env.path(QStringLiteral("kept%1").arg(++n));
        const QString f = folder + "/local_database.db";
        {
            SqfliteService s;
            s.setLegacyDatabasesFolder({});
            waitFor(s.initDatabase(folder));
            for (int i = 0; i < 30; ++i)
                s.database().execute("INSERT INTO Tasks (uid, name, status) VALUES (?, 'n', ?)",
                                     {QStringLiteral("T%1").arg(i), i % 3});
            Askers first{s};
            first.askAll();
            c.beforeClose(s);
        }
        c.between(folder, f);
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        waitFor(s.initDatabase(folder));
        EXPECT_FALSE(QFileInfo::exists(f + "-kept")) << "the answers describe the closed file only";
        Askers next{s};
        next.askAll();
        EXPECT_EQ(next.figures, c.figuresCarried ? 0 : 1);
        EXPECT_EQ(next.plain, c.plainCarried ? 0 : 1);
        EXPECT_EQ(next.unkept, 1);
        if (!c.figuresCarried) continue;
        // A rename leaves the figure as it was, and a change of status reads it again.
        const int plain = next.plain;
        queued(s, "UPDATE Tasks SET name = 'again'");
        next.askAll();
        EXPECT_EQ(next.figures, 0);
        EXPECT_EQ(next.plain, plain + 1);
        queued(s, "UPDATE Tasks SET status = 4 WHERE status = 2");
        next.askAll();
        EXPECT_EQ(next.figures, 1);
    }
}

// A figure the next start will ask for is carried across a clean close also where the session
// never read it, or read it before its last change: the close reads it then. One still true at
// the close is not read again, and a file written between the sessions carries none.
TEST_F(DbTest, AFigureCarriedAtCloseIsReadThenWhenNoAnswerOfItIsTrue) {
    struct Case {
        const char *name;
        bool readInSession;
        const char *afterRead; // a write after the session's read, or none
        bool writtenBetween;   // by another program, between the sessions
        int readsAtClose, readsInNext;
    };
    const Case cases[] = {
            {"never read", false, nullptr, false, 1, 0},
            {"read before a change of status", true, "UPDATE Tasks SET status = 4 WHERE status = 2", false, 1, 0},
            {"read and still true", true, nullptr, false, 0, 0},
            {"read before a rename (a figure reads no name)", true, "UPDATE Tasks SET name = 'renamed'", false, 0, 0},
            {"written by another program after the close", false, nullptr, true, 1, 1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = env.path(QStringLiteral("closing%1").arg(++n));
        const QString f = folder + "/local_database.db";
        auto closings = std::make_shared<std::atomic<int>>(0);
        {
            SqfliteService s;
            s.setLegacyDatabasesFolder({});
            waitFor(s.initDatabase(folder));
            s.carryFigureAtClose("statusCounts", [closings](sqlite::Connection &db) {
                ++*closings;
                return statusCounts(db);
            });
            for (int i = 0; i < 30; ++i)
                s.database().execute("INSERT INTO Tasks (uid, name, status) VALUES (?, 'n', ?)",
                                     {QStringLiteral("T%1").arg(i), i % 3});
            Askers first{s};
            if (c.readInSession) {
                EXPECT_EQ(vel::test::waitFor(first.askFigures()), statusCounts(s.database()));
            }
            if (c.afterRead) queued(s, c.afterRead);
        }
        EXPECT_EQ(closings->load(), c.readsAtClose);
        if (c.writtenBetween) {
            sqlite::Connection other(f);
            other.execute("UPDATE Tasks SET status = 5 WHERE status = 1");
        }
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        waitFor(s.initDatabase(folder));
        Askers next{s};
        EXPECT_EQ(vel::test::waitFor(next.askFigures()), statusCounts(s.database()));
        EXPECT_EQ(next.figures, c.readsInNext);
    }
}

// The state of a kept walk over the task rows is carried across a clean close of an unchanged
// file and taken once, with the tag it was saved with, at a mark of the opening that names every
// row written after it; a file written between two sessions carries nothing.
TEST_F(DbTest, CarriedRowsOutliveACleanCloseAndNameTheRowsWrittenSinceTheOpening) {
    const QString folder = env.path(QStringLiteral("rows"));
    const QString f = folder + "/local_database.db";
    const QByteArray tag = "walk/1";
    const auto saved = [](const char *bytes) {
        return [bytes](sqlite::Connection &) -> std::optional<QByteArray> {
            if (!bytes) return std::nullopt;
            return QByteArray(bytes);
        };
    };
    {
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        waitFor(s.initDatabase(folder));
        s.database().execute("INSERT INTO Tasks (uid, name, status) VALUES ('A', 'n', 0)");
        EXPECT_FALSE(s.takeCarriedRows("counts", tag)) << "nothing carried into a new file";
        s.carryRows("counts", tag, saved("first"));
        s.carryRows("counts", tag, saved("state")); // the last one registered is saved
        s.carryRows("other tag", tag, saved("x"));
        s.carryRows("none", tag, saved(nullptr));
    }
    {
        SqfliteService s;
        s.setLegacyDatabasesFolder({});
        waitFor(s.initDatabase(folder));
        EXPECT_FALSE(s.takeCarriedRows("none", tag));
        EXPECT_FALSE(s.takeCarriedRows("other tag", "walk/2"));
        const std::optional<SqfliteService::CarriedRows> carried = s.takeCarriedRows("counts", tag);
        ASSERT_TRUE(carried);
        EXPECT_EQ(carried->bytes, QByteArray("state"));
        EXPECT_FALSE(s.takeCarriedRows("counts", tag)) << "taken once";
        queued(s, "INSERT INTO Tasks (uid, name, status) VALUES ('B', 'n', 0)");
        const qint64 b = s.database().scalar("SELECT rowid FROM Tasks WHERE uid = 'B'").intOr();
        EXPECT_EQ(task_row_changes::changedSince(s.database(), carried->mark), std::vector<qint64>{b});
        s.carryRows("counts", tag, saved("again"));
    }
    {
        sqlite::Connection c(f);
        c.execute("UPDATE Tasks SET status = 1");
    }
    SqfliteService s;
    s.setLegacyDatabasesFolder({});
    waitFor(s.initDatabase(folder));
    EXPECT_FALSE(s.takeCarriedRows("counts", tag));
}

// The notes of the rows changed leave out the updates that raise versions and take send marks
// down alone (a sort's sync gets tens of thousands of tasks back so): every other update is named,
// also one whose columns are not known (a row value, a script, a trigger it sets off).
TEST_F(DbTest, RowNotesLeaveOutUpdatesOfVersionsAndSendMarksAlone) {
    open();
    task(QStringLiteral("A"));
    task(QStringLiteral("B"));
    const qint64 a = count(QStringLiteral("SELECT rowid FROM Tasks WHERE uid = 'A'"));
    const qint64 b = count(QStringLiteral("SELECT rowid FROM Tasks WHERE uid = 'B'"));
    struct Case {
        const char *what;
        std::function<void()> write;
        std::vector<qint64> named;
        std::function<void()> first = [] {}; // before the mark
    };
    const Case cases[] = {
            {"versions and send marks, joined by uid",
             [&] {
                 db().execute(QStringLiteral("UPDATE OR REPLACE Tasks SET usn = given.column2, orderNewUsn = 3, "
                                             "usnReminder = 1, needSendObject = 0 FROM (VALUES ('A', 9), ('B', 9)) "
                                             "AS given WHERE Tasks.uid = given.column1"));
             },
             {}},
            {"a field beside its version",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET orderNew = 4, orderNewUsn = 5 WHERE uid = 'A'")); },
             {a}},
            {"the visibility flag",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET canShowTask = 1 WHERE uid = 'B'")); },
             {b}},
            {"versions as a row value",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET (usn, statusUsn) = (7, 7) WHERE uid = 'B'")); },
             {b}},
            {"versions run as a script",
             [&] { db().exec(QStringLiteral("UPDATE Tasks SET usn = 8 WHERE uid = 'A'")); },
             {a}},
            {"a status a trigger sets when a version is stepped",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET usn = 6 WHERE uid = 'B'")); },
             {b},
             [&] {
                 db().exec(QStringLiteral("CREATE TEMP TRIGGER notes_probe AFTER UPDATE OF usn ON main.Tasks BEGIN "
                                          "UPDATE Tasks SET status = 5 WHERE rowid = new.rowid; END"));
             }},
            {"versions again once no trigger is set off",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET usn = 10, nameUsn = 2")); },
             {},
             [&] { db().exec(QStringLiteral("DROP TRIGGER notes_probe")); }},
    };
    for (const Case &c : cases) {
        c.first();
        const task_row_changes::Mark at = task_row_changes::mark(db());
        c.write();
        EXPECT_EQ(task_row_changes::changedSince(db(), at), c.named) << c.what;
    }
    // A reader that keeps copies of whole rows is told of every row written, versions alone too,
    // and, inside its own transaction, of what it wrote there.
    {
        const task_row_changes::Mark at = task_row_changes::mark(db());
        db().execute(QStringLiteral("UPDATE Tasks SET usn = 11, needSendObject = 0 WHERE uid = 'A'"));
        EXPECT_EQ(task_row_changes::changedSince(db(), at), std::vector<qint64>{});
        EXPECT_EQ(task_row_changes::changedSince(db(), at, task_row_changes::Changes::every), std::vector<qint64>{a});
        db().begin(sqlite::TransactionMode::Deferred);
        db().execute(QStringLiteral("UPDATE Tasks SET nameUsn = 4 WHERE uid = 'B'"));
        EXPECT_FALSE(task_row_changes::changedSince(db(), at, task_row_changes::Changes::every));
        EXPECT_EQ(task_row_changes::writtenSince(db(), at), (std::vector<qint64>{a, b}));
        db().rollback();
    }
    // A reader of no order column is not told of an update that sets the order, versions and send
    // marks alone; an update that sets anything more it is told of, order and all.
    const Case beyondOrder[] = {
            {"the order beside its version",
             [&] {
                 db().execute(
                         QStringLiteral("UPDATE Tasks SET orderNew = 4, orderNewUsn = 5, usn = 0 WHERE uid = 'A'"));
             },
             {}},
            {"the order and the name",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET orderNew = 6, name = 'n' WHERE uid = 'B'")); },
             {b}},
            {"the order as a row value",
             [&] { db().execute(QStringLiteral("UPDATE Tasks SET (orderNew, usn) = (7, 0) WHERE uid = 'A'")); },
             {a}},
            {"a row deleted", [&] { db().execute(QStringLiteral("DELETE FROM Tasks WHERE uid = 'B'")); }, {b}},
    };
    for (const Case &c : beyondOrder) {
        const task_row_changes::Mark at = task_row_changes::mark(db());
        c.write();
        EXPECT_EQ(task_row_changes::changedSince(db(), at, task_row_changes::Changes::beyondOrder), c.named) << c.what;
        EXPECT_TRUE(task_row_changes::changedSince(db(), at)->size() == 1) << c.what;
    }
    EXPECT_EQ(task_row_changes::changesReadBy({QStringLiteral("status = 0"), QStringLiteral("uid, name")}),
              task_row_changes::Changes::beyondOrder);
    for (const char *reads : {"t.ORDERNEW < 3", "t.*"})
        EXPECT_EQ(task_row_changes::changesReadBy({QStringLiteral("status = 0"), QString::fromLatin1(reads)}),
                  task_row_changes::Changes::any)
                << reads;
}

} // namespace
