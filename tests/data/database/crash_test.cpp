// A child process writes through the write queue and is killed at random moments; the file must
// pass the integrity check and hold every job that reported success.

#include "db_fixture.h"

#include <QRandomGenerator>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vel;
using namespace vel::test;

namespace {

// Child side: open the database, report "ready" on the pipe, then write task+tombstone pairs, one
// job each, reporting every job that completed successfully.
QCoro::Task<> writeForever(SqfliteService &svc, int fd, int start) {
    for (int i = start;; ++i) {
        const QString uid = QString("crash-%1").arg(i);
        auto job = svc.queue().add([uid](sqlite::Connection &db) {
            db.transaction([&] {
                db.execute("INSERT INTO Tasks (uid, name, usn, needSendObject) VALUES (?, ?, 0, 1)",
                           {uid, uid + " name"});
                db.execute("INSERT OR IGNORE INTO Task_rem (uid) VALUES (?)", {uid});
            });
        });
        co_await std::move(job);
        const QByteArray line = QByteArray::number(i) + '\n';
        if (::write(fd, line.constData(), size_t(line.size())) < 0) _exit(3);
    }
}

[[noreturn]] void childMain(const QString &dir, int fd, int start) {
    SqfliteService svc;
    svc.setLegacyDatabasesFolder({});
    auto init = svc.initDatabase(dir);
    if (!init.isReady()) _exit(2);
    if (::write(fd, "ready\n", 6) != 6) _exit(3);
    auto run = writeForever(svc, fd, start);
    _exit(run.isReady() ? 4 : 5); // never returns normally: the parent kills it
}

TEST_F(DbTest, KilledWriterLeavesAConsistentFileWithEveryAcknowledgedJob) {
    QDir().mkpath(dir);
    QSet<int> acknowledged;
    int next = 0;
    for (int round = 0; round < 6; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            childMain(dir, fds[1], next);
        }
        ::close(fds[1]);
        QByteArray received;
        const auto readChunk = [&] {
            char buf[4096];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n > 0) received.append(buf, int(n));
            return n;
        };
        // The kill clock starts only once the child has its file open and its schema written, so
        // the kill lands among the writes however slowly the machine runs. (Blocking reads: the
        // child either reports or exits, which closes the pipe.)
        while (!received.contains("ready\n"))
            if (readChunk() <= 0) break;
        if (!received.startsWith("ready\n")) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(fds[0]);
            FAIL() << "child ended before opening its database";
        }
        received.remove(0, 6);
        // In the first round the clock starts at the first acknowledged job, so there is always at
        // least one acknowledgement to check.
        if (round == 0)
            while (!received.contains('\n'))
                if (readChunk() <= 0) break;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        const auto readAll = [&] {
            while (readChunk() > 0) {}
        };
        // Let the child write for a random while, reading its acknowledgements meanwhile.
        const int ms = int(QRandomGenerator::global()->bounded(20, 120));
        for (int t = 0; t < ms; t += 5) {
            ::usleep(5000);
            readAll();
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        readAll();
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);
        int last = next - 1;
        for (const QByteArray &l : received.split('\n'))
            if (!l.isEmpty()) {
                acknowledged.insert(l.toInt());
                last = std::max(last, l.toInt());
            }
        next = last + 2; // the job after the last acknowledged one may or may not have committed

        sqlite::Connection check(file());
        EXPECT_EQ(check.scalar("PRAGMA integrity_check").textOr(), "ok");
        EXPECT_EQ(check.userVersion(), 38);
        QSet<int> present;
        for (const auto &r : check.query("SELECT uid FROM Tasks")) present.insert(r["uid"].textOr().mid(6).toInt());
        for (int id : acknowledged) ASSERT_TRUE(present.contains(id)) << "acknowledged job " << id << " was lost";
        // A task and its tombstone are written together or not at all.
        EXPECT_EQ(check.scalar("SELECT count(*) FROM Tasks").intOr(),
                  check.scalar("SELECT count(*) FROM Task_rem").intOr());
    }
    EXPECT_GT(acknowledged.size(), 0);
}

} // namespace
