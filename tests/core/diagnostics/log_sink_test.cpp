/*
 * Runs the log file sink against real files in a temporary environment: which names count as dated
 * logs, which file a record lands in and how its entry looks, what pruning and the legacy move
 * leave behind, and the permissions on the result. The clock is faked, so day names and time
 * stamps can be written out in full. A test lays out files first, then calls the "Now" methods and
 * compares what is on disk. Console lines and file deletion go through test hooks that the fixture
 * clears again after each test.
 */
#include "core/utils/logger/log_files.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "support/fake_clock.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// A file that cannot be opened reads as "<missing>", which tells it apart from an empty one in a
// failed comparison.
QString readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString &path, const QByteArray &content = "x") {
    // QFile::open creates no folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

struct LogSinkTest : ::testing::Test {
    test::TempEnv env;
    test::ScopedFakeTime time;
    QStringList console;
    void SetUp() override {
        // The hook holds a pointer to this fixture, so it must be cleared in TearDown before the
        // fixture is destroyed.
        setDebugConsoleForTests([this](const QString &l) { console << l; });
    }
    void TearDown() override {
        setDebugConsoleForTests(nullptr);
        // One test installs a remover that refuses a file; clearing it here keeps that from
        // reaching later tests.
        setLogFileRemoverForTests(nullptr);
    }
    QString root() const { return logRootPath(); }
    QString file(const char *folder, const QString &name) const {
        return root() + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + name;
    }
    // The error text is the same for each record made here, which is why expected entries contain
    // ": the error object". A record without an error has to be built by hand.
    static LogRecord rec(LogLevel level, const QString &msg, qint64 ms, const QString &stack = {}) {
        return LogRecord{level, ms, msg, QStringLiteral("the error object"), stack};
    }
};

} // namespace

TEST(LogFileNames, DatesAndKeys) {
    struct Case {
        const char *name;
        bool valid;
    };
    // Month and day may have one or two digits but must form a real date: 29 February passes for
    // the leap year 2024 and fails for 2025. The extension is case-sensitive, a legacy suffix
    // needs its number, and a trailing newline is refused, which a pattern ending in a plain "$"
    // would let through.
    const Case cases[] = {
            {"2025_3_7.txt", true},          {"2025_03_07.txt", true},
            {"2024_2_29.txt", true},         {"2025_3_7_legacy_12.txt", true},
            {"2025_3_7.jsonl", true},        {"2025_2_29.txt", false},
            {"2025_13_1.txt", false},        {"2025_0_5.txt", false},
            {"2025_3_7.TXT", false},         {"25_3_7.txt", false},
            {"2025_3_7_legacy_.txt", false}, {"notes.txt", false},
            {"2025_3_7.log", false},         {"2025_123_7.txt", false},
            {"2025_3_7.txt\n", false},
    };
    for (const auto &c : cases) EXPECT_EQ(logFileDate(QString::fromLatin1(c.name)).has_value(), c.valid) << c.name;
    EXPECT_EQ(*logFileDate(QStringLiteral("2025_03_07.txt")), QDate(2025, 3, 7));
    // Keys are written without padding although padded names are read, so 2025_03_07 and 2025_3_7
    // stand for the same day.
    EXPECT_EQ(logDateKey(QDate(2025, 3, 7)), QStringLiteral("2025_3_7"));
}

TEST_F(LogSinkTest, RoutesEveryRecordToItsFileInTheLineFormats) {
    // Set before the sink is prepared, because the day picks the file name. The milliseconds are
    // not round, so the three-digit field is checked too.
    time.clock.set(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123), Qt::LocalTime));
    VelObserver obs;
    obs.prepareLogSinkNow();
    for (int s = 0; s < 4; ++s) ASSERT_TRUE(obs.isOpen(VelObserver::Sink(s)));
    EXPECT_EQ(obs.filePath(VelObserver::General), file("logs", QStringLiteral("2025_3_7.txt")));

    const qint64 t = time.clock.currentMSecsSinceEpoch();
    // The info line goes to the general log alone and the critical one to the general and error
    // logs. The message that begins with [NOTIFICATION] goes to the notification log alone,
    // although its level is Error. The last error carries both markers and lands only in the sync
    // log, so PROCESS ALL decides there. Whole files are compared below, so a record in a wrong
    // file fails the test.
    obs.write(rec(LogLevel::Info, QStringLiteral("plain line"), t));
    obs.write(rec(LogLevel::Critical, QStringLiteral("boom"), t, QStringLiteral("#0 frame")));
    obs.write(rec(LogLevel::Error, QStringLiteral("[NOTIFICATION] failed to schedule"), t));
    obs.write(rec(LogLevel::Error, QStringLiteral("PROCESS ALL start [NOTIFICATION]"), t - 60000));
    obs.write(LogRecord{LogLevel::Info, t, QStringLiteral("no error"), {}, {}});
    // In the general log an entry is time, message, an optional ": error", a space, and then the
    // stack on a line of its own. An empty stack leaves that line blank, hence the double newline.
    obs.disposeLogSinkNow();

    // Each entry names the record's error after its message; a record without one has none.
    EXPECT_EQ(readAll(obs.filePath(VelObserver::General)),
              QStringLiteral("2025-03-07 14:05:09.123 plain line: the error object \n\n"
                             "2025-03-07 14:05:09.123 boom: the error object \n#0 frame\n"
                             "2025-03-07 14:05:09.123 no error \n\n"));
    // The error log uses the same layout with the level in brackets before the message.
    EXPECT_EQ(readAll(obs.filePath(VelObserver::ErrorLog)),
              QStringLiteral("2025-03-07 14:05:09.123 [CRITICAL] boom: the error object \n#0 frame\n"));
    // The bracketed word here is part of the message itself; no level is added.
    EXPECT_EQ(readAll(obs.filePath(VelObserver::Notification)),
              QStringLiteral("2025-03-07 14:05:09.123 [NOTIFICATION] failed to schedule: the error object \n\n"));
    // The sync entry carries the time of writing (not the record's, a minute earlier), no level, no stack.
    EXPECT_EQ(readAll(obs.filePath(VelObserver::SyncLog)),
              QStringLiteral("[2025-03-07 14:05:09.123] PROCESS ALL start [NOTIFICATION]: the error object\n"));

    // After dispose nothing more reaches the files.
    obs.write(rec(LogLevel::Info, QStringLiteral("late"), t));
    EXPECT_FALSE(readAll(obs.filePath(VelObserver::General)).contains(QStringLiteral("late")));

    // QStringList::contains compares whole entries, so each text must be a complete console line.
    EXPECT_TRUE(console.contains(QStringLiteral("лог файл создан")));
    EXPECT_TRUE(console.contains(QStringLiteral("Errors лог файл создан")));
    EXPECT_TRUE(console.contains(QStringLiteral("Потоки для записи логов созданы")));
    EXPECT_TRUE(console.contains(QStringLiteral("Путь к логам ошибок: ") + root() + QStringLiteral("/errors")));
}

TEST_F(LogSinkTest, TheGlobalLoggerFeedsTheSinkAndNotificationErrorsStayInTheirLog) {
    // The other tests write to an observer of their own; this one needs the shared instance, since
    // that is the one the global logger reaches.
    VelObserver::instance()->prepareLogSinkNow();
    logger().info(QStringLiteral("from the logger"));
    notificationError(QStringLiteral("reminder lost"), QStringLiteral("oops"));
    // The JSON sits inside the error text here and is the message itself two lines on. In both
    // places the password value must not reach the file, while the words around it stay.
    logger().critical(QStringLiteral("Start-up failed"),
                      QStringLiteral("login refused for {\"password\":\"hunter3\"}"));
    logger().info(QStringLiteral("{\"password\":\"hunter2\",\"name\":\"x\"}"));
    VelObserver::instance()->disposeLogSinkNow();
    const QString day = logDateKey(time.clock.now().date()) + QStringLiteral(".txt");
    const QString general = readAll(file("logs", day));
    EXPECT_TRUE(general.contains(QStringLiteral(" from the logger \n")));
    EXPECT_FALSE(general.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(general.contains(QStringLiteral("Start-up failed: login refused for "))) << general.toStdString();
    EXPECT_FALSE(general.contains(QStringLiteral("hunter3")));
    // The caller passed only "reminder lost"; notificationError puts the marker in front, and the
    // marker routes the record.
    EXPECT_TRUE(readAll(file("notifications_logs", day)).contains(QStringLiteral("[NOTIFICATION] reminder lost")));
    EXPECT_TRUE(readAll(file("errors", day)).contains(QStringLiteral("[CRITICAL] Start-up failed: login refused")));
}

TEST_F(LogSinkTest, PruningKeepsTodayAndTheTwoDaysBefore) {
    // On 1 March the window reaches back over the month's end: 1 March, 28 and 27 February stay,
    // and 26 February is the first day to go.
    time.clock.set(QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::LocalTime));
    // Padded names are dated like plain ones. An undated name is left alone, and so is the old
    // .jsonl file: logFileDate accepts its name, but pruning these folders takes only .txt.
    const QStringList kept{"2025_3_1.txt",   "2025_2_28.txt", "2025_2_27.txt",
                           "2025_02_27.txt", "notes.txt",     "2025_2_20.jsonl"};
    // The window is closed on both sides, so a file dated four days ahead goes too. A legacy copy
    // is judged by the date in its name.
    const QStringList deleted{"2025_2_26.txt", "2025_2_26_legacy_1.txt", "2025_3_5.txt"};
    for (const char *folder : {"logs", "errors"}) {
        for (const auto &n : kept + deleted) writeFile(file(folder, n));
        // A folder whose name looks like an expired log must survive, so the name alone does not
        // decide.
        QDir().mkpath(file(folder, QStringLiteral("2025_2_20.txt")));
    }
    VelObserver obs;
    obs.prepareLogSinkNow();
    for (const char *folder : {"logs", "errors"}) {
        for (const auto &n : kept) EXPECT_TRUE(QFileInfo::exists(file(folder, n))) << folder << " " << n.toStdString();
        for (const auto &n : deleted)
            EXPECT_FALSE(QFileInfo::exists(file(folder, n))) << folder << " " << n.toStdString();
        EXPECT_TRUE(QFileInfo(file(folder, QStringLiteral("2025_2_20.txt"))).isDir());
    }
}

TEST_F(LogSinkTest, AFileThatCannotBeDeletedIsSkippedAndTheSinksStillOpen) {
    time.clock.set(QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::LocalTime));
    writeFile(file("logs", QStringLiteral("2025_1_1.txt")));
    writeFile(file("logs", QStringLiteral("2025_1_2.txt")));
    // Refuses one expired file and really deletes the others. The second expired file shows that
    // pruning goes on after a refusal.
    setLogFileRemoverForTests(
            [](const QString &p) { return p.endsWith(QLatin1String("2025_1_1.txt")) ? false : QFile::remove(p); });
    VelObserver obs;
    obs.prepareLogSinkNow();
    EXPECT_TRUE(QFileInfo::exists(file("logs", QStringLiteral("2025_1_1.txt"))));
    EXPECT_FALSE(QFileInfo::exists(file("logs", QStringLiteral("2025_1_2.txt"))));
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(obs.isOpen(VelObserver::Sink(s)));
}

TEST_F(LogSinkTest, LegacyFoldersMoveIntoTheLogRoot) {
    const QString docs = env.path(QStringLiteral("docs"));
    // Same name and same content: the old copy is dropped and no second file appears.
    writeFile(docs + "/logs/2024_5_1.txt", "same");
    writeFile(root() + "/logs/2024_5_1.txt", "same");
    // Same name but different content: the file already in the log root keeps its name and the
    // incoming one gets _legacy_1, a form logFileDate can still read, so pruning can date it
    // later.
    writeFile(docs + "/logs/2024_5_2.txt", "new");
    writeFile(root() + "/logs/2024_5_2.txt", "old");
    writeFile(docs + "/errors/2024_5_3.txt", "e");
    // Not a dated log, so it stays, and its folder stays with it.
    writeFile(docs + "/errors/readme.md", "keep me");
    // The accepted extension depends on the folder: this one takes .jsonl and leaves .txt behind.
    writeFile(docs + "/background_sync_logs/2024_5_3.jsonl", "{}");
    writeFile(docs + "/background_sync_logs/2024_5_4.txt", "wrong extension");

    migrateLegacyLogsNow(root(), docs);

    EXPECT_FALSE(QFileInfo::exists(docs + "/logs")); // emptied and removed
    EXPECT_EQ(readAll(root() + "/logs/2024_5_1.txt"), QStringLiteral("same"));
    EXPECT_FALSE(QFileInfo::exists(root() + "/logs/2024_5_1_legacy_1.txt"));
    EXPECT_EQ(readAll(root() + "/logs/2024_5_2.txt"), QStringLiteral("old"));
    EXPECT_EQ(readAll(root() + "/logs/2024_5_2_legacy_1.txt"), QStringLiteral("new"));
    EXPECT_EQ(readAll(root() + "/errors/2024_5_3.txt"), QStringLiteral("e"));
    EXPECT_TRUE(QFileInfo::exists(docs + "/errors/readme.md"));
    EXPECT_EQ(readAll(root() + "/background_sync_logs/2024_5_3.jsonl"), QStringLiteral("{}"));
    EXPECT_TRUE(QFileInfo::exists(docs + "/background_sync_logs/2024_5_4.txt"));

    // Cleared so that the count below covers the second run only. An empty documents path ends in
    // one console line instead of an exception.
    console.clear();
    migrateLegacyLogsNow(root(), QString());
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console[0].startsWith(QStringLiteral("Не удалось подготовить перенос старых журналов: ")));
}

TEST_F(LogSinkTest, StartingTouchesNothingInTheUsersDocuments) {
    // Only the Windows releases kept logs in the documents folder; here these are the user's own files.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Stops the test before it writes anything if the documents folder is not inside the temporary
    // environment.
    ASSERT_TRUE(docs.startsWith(env.root()));
    writeFile(docs + "/logs/2023_1_5.txt", "my diary");
    writeFile(docs + "/errors/2023_1_6.txt", "mine too");
    VelObserver obs;
    obs.prepareLogSinkNow();
    EXPECT_EQ(readAll(docs + "/logs/2023_1_5.txt"), QStringLiteral("my diary"));
    EXPECT_EQ(readAll(docs + "/errors/2023_1_6.txt"), QStringLiteral("mine too"));
    EXPECT_FALSE(QFileInfo::exists(file("logs", QStringLiteral("2023_1_5.txt"))));
    // Even a direct call to the migration leaves the documents alone here.
    vel::test::waitFor(migrateLegacyWindowsLogs(root()));
    EXPECT_TRUE(QFileInfo::exists(docs + "/logs/2023_1_5.txt"));
}

TEST_F(LogSinkTest, LogFoldersArePrivateAndLogFilesOwnerOnly) {
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerDir = owner | QFileDevice::ExeOwner;
    // Qt also reports the rights of the current user through the User flags. They are masked out
    // so that the comparison sees owner, group and others only.
    const auto mode = [](const QString &p) {
        return QFileInfo(p).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    // An earlier release left today's general log and its folder readable by everyone.
    const QString day = logDateKey(time.clock.now().date()) + QStringLiteral(".txt");
    writeFile(file("logs", day), "old line\n");
    // The file starts as 0644 and the folder as 0705; they must end as 0600 and 0700.
    QFile::setPermissions(file("logs", day), owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(root() + "/logs", ownerDir | QFileDevice::ReadOther | QFileDevice::ExeOther);
    VelObserver obs;
    obs.prepareLogSinkNow();
    EXPECT_EQ(mode(root()), ownerDir);
    for (int s = 0; s < 4; ++s) {
        const QString path = obs.filePath(VelObserver::Sink(s));
        EXPECT_EQ(mode(QFileInfo(path).absolutePath()), ownerDir) << path.toStdString();
        EXPECT_EQ(mode(path), owner) << path.toStdString();
    }
    obs.disposeLogSinkNow();
    // Tightening the rights must not cost content: the existing file is appended to, not started
    // anew.
    EXPECT_TRUE(readAll(file("logs", day)).startsWith(QStringLiteral("old line\n")));
    // A moved legacy file is owner-only as well.
    const QString docs = env.path(QStringLiteral("docs"));
    writeFile(docs + "/errors/2024_5_3.txt", "e");
    migrateLegacyLogsNow(root(), docs);
    EXPECT_EQ(mode(root() + "/errors/2024_5_3.txt"), owner);
}
