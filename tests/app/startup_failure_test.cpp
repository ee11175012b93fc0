/*
 * Checks that a failed start puts a readable message in the window: what went wrong and which file
 * it concerns. The first test hands thrown errors straight to showStartupFailure and reads back
 * the "startupFailure" label. The second runs app::start on prepared broken files, each in a child
 * process, where startAndCheck turns its findings into an exit code and a line on stderr that
 * EXPECT_EXIT matches. Paths are looked up through functions called inside the child, because they
 * must be asked for after its TempEnv exists.
 */
#include "app/main.h"
#include "core/errors/errors.h"
#include "data/repository/database/sqflite_service.h"
#include "engine/binary_messenger.h"
#include "platform/preferences/json_preferences_store.h"
#include "sqlite/sqlite_connection.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

TEST(StartupFailure, TheWindowSaysWhatFailedAndWhereTheFileIs) {
    vel::test::TempEnv env;
    struct Case {
        // Throws instead of holding an exception, so the concrete type survives until the catch.
        // showStartupFailure gets a plain std::exception reference, yet the path it names must
        // follow that type: the database file for a DatabaseError, the preferences file for a
        // FormatError.
        std::function<void()> raise;
        QString path;
        QString cause;
    };
    const Case cases[] = {
            {[] { throw vel::DatabaseError(QStringLiteral("file is not a database")); },
             vel::SqfliteService::defaultDirectory() + QStringLiteral("/local_database.db"),
             QStringLiteral("file is not a database")},
            {[] { throw vel::FormatError(QStringLiteral("Preferences file cannot be replaced")); },
             vel::JsonPreferencesStore::defaultPath(), QStringLiteral("Preferences file cannot be replaced")},
    };
    for (const auto &c : cases) {
        QWidget window;
        try {
            c.raise();
        } catch (const std::exception &e) {
            app::showStartupFailure(&window, e);
        }
        auto *label = window.findChild<QLabel *>(QStringLiteral("startupFailure"));
        // Stops the test here when there is no label, since the next lines dereference it.
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->text().contains(c.cause)) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(c.path)) << label->text().toStdString();
        // A literal {path} in the text would mean the message template was shown without its path
        // filled in.
        EXPECT_FALSE(label->text().contains(QStringLiteral("{path}")));
    }
    app::showStartupFailure(nullptr, vel::StateError(QStringLiteral("no window"))); // nothing to show, no crash
}

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// equal. The full disk case relies on it: its path is empty, both readings are empty, and the
// unchanged check passes.
QByteArray contentsOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    // Makes the parent folders only. When the path is the default directory itself, the file
    // therefore takes the very name the folder would need.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QString databaseFile() {
    return vel::SqfliteService::defaultDirectory() + QLatin1Char('/') + vel::SqfliteService::databaseFileName();
}

// A start on broken files: what to break (answers the path that must stay as it was), the texts
// the message must hold, and the path it must name.
struct BrokenStart {
    const char *name;
    // Called in the child once its TempEnv is in place and before the start. The returned path may
    // differ from the one in named: a file blocking the folder is what must stay unchanged, while
    // the message names the database.
    std::function<QString()> prepare;
    QStringList causes; // any of them
    // A function and not a string, because the table of cases is built before startAndCheck makes
    // its TempEnv.
    std::function<QString()> named;
    QStringList absent = {}; // texts the message must not show
};

// Runs the real start in this (child) process and exits 0 when the window holds the message and
// the file is as it was; otherwise prints what was wrong and exits 1.
[[noreturn]] void startAndCheck(const BrokenStart &c) {
    vel::test::TempEnv env;
    const QString kept = c.prepare();
    // Taken after prepare and before the start, so the comparison at the end covers whatever the
    // start did to the file.
    const QByteArray before = contentsOf(kept);
    QWidget window;
    // A start whose file is checked while the window comes up goes on to the host's channels.
    engine::LocalMessenger messenger;
    app::start({}, {&window, &messenger});
    QLabel *label = nullptr;
    // The predicate stores what it finds in label, so after a timeout of 30 seconds label is still
    // null and the branch below reports it. The wait's own result is not needed.
    vel::test::waitUntil(
            [&] { return (label = window.findChild<QLabel *>(QStringLiteral("startupFailure"))) != nullptr; }, 30000);
    QString problems;
    if (!label) {
        problems = QStringLiteral("no message in the window");
    } else {
        const QString text = label->text();
        // One matching text is enough, since SQLite may word the same trouble differently
        // depending on the call that meets it.
        if (std::none_of(c.causes.begin(), c.causes.end(), [&](const QString &s) { return text.contains(s); }))
            problems += QStringLiteral("the cause is missing; ");
        if (!text.contains(QDir::toNativeSeparators(c.named()))) problems += QStringLiteral("the path is missing; ");
        for (const QString &a : c.absent)
            if (text.contains(a)) problems += QStringLiteral("it shows \"%1\"; ").arg(a);
        // The full message is added only when something is already wrong, because an empty
        // problems string is what counts as success.
        if (!problems.isEmpty()) problems += QStringLiteral("the message: ") + text;
    }
    // Compares the bytes of that one file. It runs whether or not a message appeared, so a start
    // that changed the file fails even with the right text in the window.
    if (contentsOf(kept) != before) problems += QStringLiteral("; the file changed");
    std::fprintf(stderr, "%s\n", problems.isEmpty() ? "message shown" : qPrintable(problems));
    std::fflush(stderr);
    // Ends the process without running destructors or exit handlers, so tearing down the window or
    // work still under way cannot alter the exit code. The line for the parent is flushed before
    // this for the same reason.
    std::_Exit(problems.isEmpty() ? 0 : 1);
}

} // namespace

TEST(StartupFailure, ARealStartOnBrokenFilesSaysWhatFailedAndLeavesTheFileAsItWas) {
    // Each start runs in a process of its own: the composition root runs once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Shared by the cases whose message must name the database file; it asks for the path at the
    // time of the check.
    const auto database = [] { return databaseFile(); };
    const BrokenStart cases[] = {
            {"corrupt database",
             [] {
                 // 8192 bytes of 'x' carry no SQLite header, so SQLite refuses the file as not
                 // being a database at all.
                 writeFile(databaseFile(), QByteArray(8192, 'x'));
                 return databaseFile();
             },
             {QStringLiteral("file is not a database")},
             database},
            {"truncated database",
             [] {
                 // A schema of many pages, cut in the middle of it.
                 QDir().mkpath(vel::SqfliteService::defaultDirectory());
                 {
                     // The inner block ends the connection before the file is cut, so no open
                     // handle is left to write to it afterwards.
                     vel::sqlite::Connection db(databaseFile());
                     db.exec(QStringLiteral("BEGIN"));
                     // SQLite stores the text of each CREATE statement in its schema table, so
                     // long names such as t0_ followed by forty x spread the schema over many
                     // pages. A single transaction around the loop spares 300 separate commits.
                     for (int i = 0; i < 300; ++i)
                         db.exec(QStringLiteral("CREATE TABLE t%1_%2 (a TEXT, b TEXT, c TEXT)")
                                         .arg(i)
                                         .arg(QString(40, u'x')));
                     db.exec(QStringLiteral("COMMIT"));
                 }
                 QFile f(databaseFile());
                 // The first page survives the cut, so the file still passes as a SQLite database
                 // and the failure is "malformed", not "file is not a database".
                 f.resize(f.size() / 2);
                 return databaseFile();
             },
             {QStringLiteral("malformed")},
             database},
            {"database folder blocked by a file",
             [] {
                 writeFile(vel::SqfliteService::defaultDirectory(), "not a folder");
                 return vel::SqfliteService::defaultDirectory();
             },
             {QStringLiteral("unable to open")},
             database},
            {"full disk",
             [] {
                 // Files may not grow past 64 kB: the new database cannot be written.
                 std::signal(SIGXFSZ, SIG_IGN);
                 // The soft and hard limits are both 65536 bytes. By default the signal would kill
                 // the process; with it ignored, a write past the limit fails with an error that
                 // SQLite can report. The limit stays with the child, where prepare runs.
                 const rlimit limit{64 * 1024, 64 * 1024};
                 setrlimit(RLIMIT_FSIZE, &limit);
                 // There is no earlier file to keep, and an empty path makes both readings empty.
                 return QString();
             },
             {QStringLiteral("disk I/O error"), QStringLiteral("full")},
             database},
            {"database damaged in the middle",
             [] {
                 // The header and the schema are whole; pages in the middle of a table are not.
                 QDir().mkpath(vel::SqfliteService::defaultDirectory());
                 {
                     vel::sqlite::Connection db(databaseFile());
                     db.exec(QStringLiteral("CREATE TABLE payload (a TEXT)"));
                     db.exec(QStringLiteral("BEGIN"));
                     // 2000 rows of 200 characters make the table at least 400,000 characters
                     // long, so the middle of the file falls among its pages. The letter changes
                     // with the row: row 27 is filled with 'b'.
                     for (int i = 0; i < 2000; ++i)
                         db.execute(QStringLiteral("INSERT INTO payload VALUES (?)"),
                                    {QString(200, QChar(char16_t(u'a' + i % 26)))});
                     db.exec(QStringLiteral("COMMIT"));
                     // Gives the file the program's current version number although it holds
                     // nothing but payload.
                     db.setUserVersion(vel::SqfliteService::kVersion);
                 }
                 QFile f(databaseFile());
                 // ReadWrite matters: opening with WriteOnly alone would empty the file, and
                 // nothing would be left to damage.
                 f.open(QIODevice::ReadWrite);
                 f.seek(f.size() / 2);
                 // Overwrites 12288 bytes in place from the midpoint, so the file keeps its size
                 // and its first page.
                 f.write(QByteArray(3 * 4096, '\xA5'));
                 return databaseFile();
             },
             {QStringLiteral("the database file is damaged")},
             database},
            {"database damaged in the middle, left by a crash in write-ahead mode",
             [] {
                 // The program's own file with its log, as a run that never closed it leaves them;
                 // its check runs while the window comes up, and nothing may be folded into it.
                 const QString open = vel::SqfliteService::defaultDirectory() + QStringLiteral("-open");
                 {
                     vel::SqfliteService service;
                     service.setLegacyDatabasesFolder({});
                     // Built through the service, so the file has the schema the program itself
                     // creates. It is made in a folder beside the default one and copied over
                     // later.
                     vel::test::waitFor(service.initDatabase(open));
                     service.database().exec(QStringLiteral("CREATE TABLE payload (a TEXT)"));
                     service.database().transaction([&] {
                         for (int i = 0; i < 2000; ++i)
                             service.database().execute(QStringLiteral("INSERT INTO payload VALUES (?)"),
                                                        {QString(200, QChar(char16_t(u'a' + i % 26)))});
                     });
                     vel::test::waitFor(service.close());
                 }
                 {
                     const QString file = open + QLatin1Char('/') + vel::SqfliteService::databaseFileName();
                     vel::sqlite::Connection db(file);
                     db.query(QStringLiteral("PRAGMA journal_mode=WAL"));
                     // Without automatic checkpoints the row 'after' stays in the -wal file and
                     // does not move into the database.
                     db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                     db.execute(QStringLiteral("INSERT INTO payload VALUES ('after')"));
                     QDir().mkpath(vel::SqfliteService::defaultDirectory());
                     // Copied while db is still open, because closing the last connection would
                     // fold the log into the database and delete it. The empty suffix copies the
                     // database and "-wal" its log. The target folder is made first, as
                     // QFile::copy creates none.
                     for (const QString &suffix : {QString(), QStringLiteral("-wal")})
                         QFile::copy(file + suffix, databaseFile() + suffix);
                 }
                 QFile f(databaseFile());
                 f.open(QIODevice::ReadWrite);
                 // Only the database file is damaged; its log stays whole beside it. A start that
                 // folded the log in would change the bytes compared at the end.
                 f.seek(f.size() / 2);
                 f.write(QByteArray(3 * 4096, '\xA5'));
                 return databaseFile();
             },
             {QStringLiteral("the database file is damaged")},
             database},
            {"a foreign table of our name",
             [] {
                 // Another program's table with a long statement of its own.
                 QDir().mkpath(vel::SqfliteService::defaultDirectory());
                 vel::sqlite::Connection db(databaseFile());
                 // Write-ahead mode is recorded in the file itself, so opening it later in the
                 // same mode needs no change to its header.
                 db.query(QStringLiteral("PRAGMA journal_mode=WAL"));
                 QStringList columns;
                 for (int i = 0; i < 150; ++i) columns << QStringLiteral("foreign_column_%1 TEXT").arg(i);
                 // The statement lists foreign_column_0 to foreign_column_149. An error text
                 // quoting SQL would carry that wording, which the absent list keeps out of the
                 // window.
                 db.exec(QStringLiteral("CREATE TABLE Tags (%1)").arg(columns.join(QStringLiteral(", "))));
                 return databaseFile();
             },
             {QStringLiteral("already exists"), QStringLiteral("no such column"), QStringLiteral("has no column")},
             database,
             {QStringLiteral("CREATE"), QStringLiteral("foreign_column_")}},
    };
    // Expects exit code 0 and "message shown" on stderr. A failing case does not stop the loop,
    // and its name is printed with the failure.
    for (const BrokenStart &c : cases)
        EXPECT_EXIT(startAndCheck(c), ::testing::ExitedWithCode(0), "message shown") << c.name;
}
