#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_log_folder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace vel;
using namespace vel::sqlite;

namespace {

// A writer in write-ahead mode that folds its log every 50 pages, and commits of about 10 pages
// each: a row of the ledger and a payment that keeps the ledger's total in step with it.
class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        writer.open(path());
        writer.query(QStringLiteral("PRAGMA journal_mode=WAL"));
        writer.query(QStringLiteral("PRAGMA wal_autocheckpoint=50"));
        writer.exec(QStringLiteral("CREATE TABLE pay (id INTEGER PRIMARY KEY, amount INTEGER, pad BLOB)"));
        writer.exec(QStringLiteral("CREATE TABLE ledger (id INTEGER PRIMARY KEY, total INTEGER)"));
        writer.exec(QStringLiteral("INSERT INTO ledger VALUES (1, 0)"));
        writer.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QString path() const { return _dir.filePath(QStringLiteral("ledger.db")); }
    void commitPayments(int commits) {
        for (int i = 0; i < commits; ++i) {
            writer.transaction([&] {
                for (int r = 0; r < 10; ++r)
                    writer.execute(QStringLiteral("INSERT INTO pay (amount, pad) VALUES (?, zeroblob(3500))"),
                                   {DbValue(qint64(r + 1))});
                writer.exec(QStringLiteral("UPDATE ledger SET total = total + 55"));
            });
            ++committed;
        }
    }
    // How many payments the database file holds without its log (what was folded into it).
    qint64 paymentsInFileAlone() {
        const QString copy = _dir.filePath(QStringLiteral("file-alone.db"));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(path(), copy));
        Connection alone(copy);
        return alone.scalar(QStringLiteral("SELECT count(*) FROM pay")).intOr(-1);
    }
    qint64 logBytes() const { return QFileInfo(path() + QStringLiteral("-wal")).size(); }

    QTemporaryDir _dir;
    Connection writer;
    int committed = 0;
};

TEST_F(LogFolderTest, CopiesTheLogBesideTheWriterKeepsItBoundedAndHandsTheFoldingBack) {
    LogFolder folder(path());
    ASSERT_TRUE(folder.takeOver(writer, 400));
    EXPECT_TRUE(folder.takeOver(writer, 400)) << "taking over again changes nothing";
    commitPayments(200); // some 2 000 pages in all
    EXPECT_GT(folder.passes(), 0);
    // The log starts again from its beginning once it has been copied: it never holds much more
    // than the limit and one commit's pages, though the spell wrote five times as much.
    constexpr qint64 kFrame = 4096 + 24;
    EXPECT_LE(logBytes(), (400 + 60) * kFrame);

    // What the copy beside does is no change of the data: a reader keeps what it learnt.
    Connection reader(path());
    const DbValue version = reader.scalar(QStringLiteral("PRAGMA data_version"));
    folder.handBack();
    EXPECT_FALSE(folder.beside());
    folder.waitIdle();
    EXPECT_EQ(reader.scalar(QStringLiteral("PRAGMA data_version")), version);
    // Everything committed in the spell is in the file itself.
    EXPECT_EQ(paymentsInFileAlone(), qint64(committed) * 10);

    // Handed back, the writer folds its log as before; the thread copies nothing more.
    const int passes = folder.passes();
    commitPayments(20);
    EXPECT_EQ(folder.passes(), passes);
    EXPECT_LE(logBytes(), (400 + 60) * kFrame);
}

TEST_F(LogFolderTest, FoldsNothingWhereTheWriterFoldsNothingOrFoldingIsHeld) {
    {
        writer.query(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        LogFolder folder(path());
        EXPECT_FALSE(folder.takeOver(writer, 400));
        commitPayments(60);
        EXPECT_EQ(folder.passes(), 0);
        EXPECT_EQ(paymentsInFileAlone(), 0);
    }
    {
        writer.query(QStringLiteral("PRAGMA wal_autocheckpoint=50"));
        std::atomic<bool> held{true};
        LogFolder folder(path(), [&] { return !held.load(); });
        ASSERT_TRUE(folder.takeOver(writer, 400));
        // Past the limit too: while folding is held the log grows, and nothing reaches the file.
        commitPayments(60);
        folder.handBack();
        folder.waitIdle();
        commitPayments(1);
        EXPECT_EQ(paymentsInFileAlone(), 0);
        held = false;
        commitPayments(1);
        EXPECT_EQ(paymentsInFileAlone(), qint64(committed) * 10);
    }
}

TEST_F(LogFolderTest, ReadersAndACrashInTheSpellSeeWholeCommitsOnly) {
    LogFolder folder(path());
    ASSERT_TRUE(folder.takeOver(writer, 400));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread readerThread([&] {
        Connection reader(path());
        while (!done.load()) {
            reader.transaction([&] {
                const qint64 paid = reader.scalar(QStringLiteral("SELECT coalesce(sum(amount), 0) FROM pay")).intOr();
                const qint64 total = reader.scalar(QStringLiteral("SELECT total FROM ledger")).intOr();
                if (paid != total) ++torn;
            });
            ++reads;
        }
    });
    commitPayments(80);
    // A crash now: the file and its log as they are on the disk, the copy beside perhaps midway.
    const QString crashed = _dir.filePath(QStringLiteral("crashed.db"));
    ASSERT_TRUE(QFile::copy(path(), crashed));
    ASSERT_TRUE(QFile::copy(path() + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
    const int atCrash = committed;
    commitPayments(80);
    done = true;
    readerThread.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);

    Connection recovered(crashed);
    EXPECT_EQ(recovered.scalar(QStringLiteral("PRAGMA integrity_check")).textOr(), QStringLiteral("ok"));
    EXPECT_EQ(recovered.scalar(QStringLiteral("SELECT count(*) FROM pay")).intOr(), qint64(atCrash) * 10);
    EXPECT_EQ(recovered.scalar(QStringLiteral("SELECT total FROM ledger")).intOr(), qint64(atCrash) * 55);
}

} // namespace
