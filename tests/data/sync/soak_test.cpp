// A seeded soak of the whole sync service against the loopback server: many small sessions (and
// now and then a full one), each after random local edits and random edits, creations and
// deletions by another device, and most under a random fault: an HTTP fault of one of the
// session's requests (500, 503, a dropped connection, a stall that runs into the time-out, or a
// server that did the work and then lost its answer) or the failure of the N-th database access.
//
// What must hold:
// - a session without a fault succeeds, and afterwards every task agrees here and on the server
//   with its last write;
// - whatever a fault did, a task nobody changed since it last agreed still agrees on both sides
//   (a failed or half-done session never spoils settled data, nor takes back an edit the server
//   acknowledged);
// - at the end, after one clean session, both stores hold the same tasks with the same names,
//   so no local edit was lost, and nothing waits for upload.
// Edits of the two devices never race on one task: a task waits for both sides to agree before
// the other side may change it (a race is settled by the field versions, which is no loss).
//
// VELORA_SOAK_SESSIONS (default 500) and VELORA_SOAK_SEED (default 20261215) change the run; a
// failure names the seed and the session so it can be replayed.

#include "sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"
#include "sqlite/sqlite_error.h"

#include <QTimer>
#include <map>
#include <random>
#include <set>

namespace vel::test {
namespace {

using Fault = FakeSyncServer::Fault;

int envInt(const char *name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

using Names = std::map<QString, std::optional<QString>>;

class SyncSoakTest : public SyncServiceTest {
protected:
    QString uidOf(int n) const { return QStringLiteral("5A0C0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    std::optional<QString> serverName(const QString &uid) {
        const auto r = server.record(kLogin, "tasks", uid.toStdString());
        if (!r || server.isDeleted(kLogin, "tasks", uid.toStdString())) return std::nullopt;
        return QString::fromStdString(r->value("Name", std::string()));
    }
    // Every local task's name; a task still waiting for upload is marked with a trailing "*".
    std::map<QString, QString> localNames() {
        std::map<QString, QString> out;
        for (const auto &row : db.database().query(QStringLiteral("SELECT uid, name, needSendObject FROM Tasks")))
            out[row.value(QStringLiteral("uid")).textOr()] = row.value(QStringLiteral("name")).textOr() +
                    (row.value(QStringLiteral("needSendObject")).intOr() ? QStringLiteral("*") : QString());
        return out;
    }
    // Whether the task is settled: the same name here and on the server, nothing to upload.
    bool agrees(const std::map<QString, QString> &local, const QString &uid, const std::optional<QString> &name) {
        const auto it = local.find(uid);
        const std::optional<QString> here = it == local.end() ? std::nullopt : std::optional(it->second);
        return here == name && serverName(uid) == name;
    }

    // One session under fake time: retry pauses pass at once; after a stalled answer the
    // time-outs pass once the run made no progress for 150 ms of real time. The loop sleeps
    // between events (a real tick wakes it for the checks), leaving the cores to the server
    // and the database.
    std::optional<QString> session(FakeTimerSource &timers, bool full, bool stalled) {
        std::exception_ptr error;
        bool done = false;
        auto runner = detail::captureVoid(service->sync(SyncRequest{full, false, {}}), error, done);
        QTimer tick;
        tick.start(5);
        QElapsedTimer t, idle;
        t.start();
        idle.start();
        while (!done) {
            if (t.elapsed() > 30000) throw std::runtime_error("soak session: timed out");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto due = timers.nextDueIn();
            if (due && (*due <= 5000 || (stalled && idle.elapsed() > 150))) {
                timers.advance(*due);
                idle.restart();
            }
        }
        // What the run posted last (its closing events) is delivered before the checks.
        for (t.restart(); t.elapsed() < 5;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const AppError &e) {
            return e.message();
        }
    }
};

// A PutAll whose answer never settles its rows: the build cleared their send flags, yet the rows
// keep their local change through the next session's answers (here another device edited another
// field meanwhile) and go up again.
struct UnansweredPutAll {
    const char *name;
    Fault fault;
    bool handled; // the server did the work before the fault hid its answer
    bool runFails;
};

class SyncUnansweredPutAll : public SyncSoakTest, public ::testing::WithParamInterface<UnansweredPutAll> {};

TEST_P(SyncUnansweredPutAll, LeavesItsRowsWaitingForUpload) {
    const auto &c = GetParam();
    const QString uid = uidOf(1);
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", "Plan"}, {"Comment", "first"}}));
    ScopedFakeTime time;
    ASSERT_EQ(runSyncWithFakeTime(time.timers, 0, SyncRequest{true, true, {}}), std::nullopt);
    editTaskLocally(uid, QStringLiteral("Local name"));
    if (c.handled) server.failAfterHandling("PutAll", c.fault, 3);
    else server.fail("PutAll", c.fault, 3);
    EXPECT_EQ(session(time.timers, false, false).has_value(), c.runFails);
    server.http().clearScripted(); // a status fault is not retried: its later copies go unused
    EXPECT_EQ(taskValue(uid, "needSendObject").intOr(-1), 1) << "still waits for upload";

    server.edit(kLogin, "tasks", FakeSyncServer::Json{{"UID", uid.toStdString()}, {"Comment", "from the phone"}});
    ASSERT_EQ(session(time.timers, false, false), std::nullopt);
    EXPECT_EQ(taskValue(uid, "name").textOr(), "Local name");
    EXPECT_EQ(taskValue(uid, "comment").textOr(), "from the phone");
    EXPECT_EQ(taskValue(uid, "needSendObject").intOr(-1), 0);
    EXPECT_EQ(serverName(uid), QStringLiteral("Local name"));
}

INSTANTIATE_TEST_SUITE_P(Table, SyncUnansweredPutAll,
                         ::testing::Values(UnansweredPutAll{"drop", Fault::Drop, false, false},
                                           UnansweredPutAll{"status500", Fault::Status500, false, true},
                                           UnansweredPutAll{"html503", Fault::Html503, false, true},
                                           UnansweredPutAll{"lostAnswer", Fault::Drop, true, false},
                                           UnansweredPutAll{"handled500", Fault::Status500, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The requests a session may make, the ones where a fault spoils the most weighted more.
const char *const kActions[] = {
        "ProcessAll",        "ProcessAll",        "PutAll",        "PutAll",     "PutAll",
        "getsessionchanges", "getsessionchanges", "sessionexists", "VerifyUser", "clearsessionchanges",
        "downloadfile"};

TEST_F(SyncSoakTest, LocalAndServerStoresConvergeOverManyFaultySessions) {
    const int sessions = envInt("VELORA_SOAK_SESSIONS", 500);
    const unsigned seed = unsigned(envInt("VELORA_SOAK_SEED", 20261215));
    SCOPED_TRACE(testing::Message() << "VELORA_SOAK_SEED=" << seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

    // Commits need not wait for the disk here (that is the crash tests' matter): the run is bound
    // by the sessions, not by a slow disk's flushes.
    db.database().exec(QStringLiteral("PRAGMA synchronous = NORMAL"));

    // The last write to each task's name, wherever it was made; none once it is deleted.
    Names expected;
    int nextUid = 0;
    for (; nextUid < 20; ++nextUid) {
        const QString uid = uidOf(nextUid);
        const QString name = QStringLiteral("seed %1").arg(nextUid);
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", name.toStdString()}, {"Status", "0"}}));
        expected[uid] = name;
    }
    ScopedFakeTime time;
    ASSERT_EQ(runSyncWithFakeTime(time.timers, 0, SyncRequest{true, true, {}}), std::nullopt);
    // Database accesses of a session, for where a database fault may fall.
    qint64 accesses = 200;

    // Tasks changed here, or by the other device, since they last agreed on both sides.
    std::set<QString> changedHere, changedThere;
    std::map<std::string, int> faultCounts;
    for (int s = 1; s <= sessions; ++s) {
        SCOPED_TRACE(testing::Message() << "session " << s);
        std::vector<QString> live;
        for (const auto &[uid, name] : expected)
            if (name) live.push_back(uid);
        auto any = [&](const std::set<QString> &busy) -> std::optional<QString> {
            const QString uid = live[pick(int(live.size()))];
            return busy.count(uid) ? std::nullopt : std::optional(uid);
        };
        // This device edits a few tasks; another device edits, creates and deletes others.
        for (int i = pick(3); i > 0; --i)
            if (const auto uid = any(changedThere)) {
                const QString name = QStringLiteral("local %1.%2").arg(s).arg(i);
                editTaskLocally(*uid, name);
                expected[*uid] = name;
                changedHere.insert(*uid);
            }
        for (int i = pick(3); i > 0; --i)
            if (const auto uid = any(changedHere)) {
                const QString name = QStringLiteral("remote %1.%2").arg(s).arg(i);
                server.edit(kLogin, "tasks",
                            FakeSyncServer::Json{{"UID", uid->toStdString()}, {"Name", name.toStdString()}});
                expected[*uid] = name;
                changedThere.insert(*uid);
            }
        if (pick(4) == 0) {
            const QString uid = uidOf(nextUid++);
            const QString name = QStringLiteral("new %1").arg(s);
            server.edit(kLogin, "tasks",
                        serverRecord<TaskResponse>(uid, {{"Name", name.toStdString()}, {"Status", "0"}}));
            expected[uid] = name;
            changedThere.insert(uid);
        }
        if (pick(10) == 0 && live.size() > 5)
            if (const auto uid = any(changedHere)) {
                server.remove(kLogin, "tasks", uid->toStdString());
                expected[*uid] = std::nullopt;
                changedThere.insert(*uid);
            }

        // A fault in two sessions of three: HTTP, database, or both.
        std::string fault;
        bool stalled = false;
        const int kind = pick(6);
        if (kind <= 1 || kind == 3) {
            const std::string action = kActions[pick(int(std::size(kActions)))];
            const int times = 1 + pick(3); // the client retries transport failures twice
            switch (pick(6)) {
            case 0:
                server.fail(action, Fault::Status500, times);
                fault = "500 ";
                break;
            case 1:
                server.fail(action, Fault::Html503, times);
                fault = "503 ";
                break;
            case 2:
                server.fail(action, Fault::Drop, times);
                fault = "drop ";
                break;
            case 3:
                server.fail(action, Fault::Stall, 1, 400);
                stalled = true;
                fault = "stall ";
                break;
            case 4:
                server.failAfterHandling(action, Fault::Drop, times);
                fault = "lost answer ";
                break;
            default:
                server.failAfterHandling(action, Fault::Status500, times);
                fault = "handled 500 ";
                break;
            }
            fault += action;
        }
        if (kind == 2 || kind == 3) {
            sqlite::FaultInjection::failNthAccess(1 + pick(int(accesses)));
            fault += fault.empty() ? "database" : " + database";
        } else {
            sqlite::FaultInjection::clear();
        }
        if (!fault.empty()) ++faultCounts[fault.substr(0, fault.find(' '))];
        SCOPED_TRACE(fault.empty() ? std::string("no fault") : fault);

        const bool full = pick(25) == 0;
        const auto failure = session(time.timers, full, stalled);
        if (fault.empty()) accesses = std::max<qint64>(sqlite::FaultInjection::accessCount(), 20);
        sqlite::FaultInjection::clear();
        server.http().clearScripted();
        if (fault.empty()) {
            ASSERT_EQ(failure, std::nullopt) << (full ? "full" : "small");
        }

        const auto local = localNames();
        for (const auto &[uid, name] : expected) {
            const bool changed = changedHere.count(uid) || changedThere.count(uid);
            if (agrees(local, uid, name)) {
                changedHere.erase(uid);
                changedThere.erase(uid);
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << uid.toStdString() << ": expected " << name.value_or(QStringLiteral("none")).toStdString()
                         << ", here " << (local.count(uid) ? local.at(uid).toStdString() : "none") << ", there "
                         << serverName(uid).value_or(QStringLiteral("none")).toStdString());
            ASSERT_TRUE(changed) << "a settled task changed";
            ASSERT_FALSE(fault.empty() && !failure) << "a clean session left the task unsettled";
        }
    }

    // One clean session settles everything: both stores hold the same tasks and names.
    ASSERT_EQ(session(time.timers, false, false), std::nullopt);
    const auto local = localNames();
    qint64 alive = 0;
    for (const auto &[uid, name] : expected) {
        SCOPED_TRACE(uid.toStdString());
        EXPECT_TRUE(agrees(local, uid, name));
        alive += name ? 1 : 0;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE needSendObject = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), alive);
    // The run did meet every kind of fault.
    for (const char *k : {"500", "503", "drop", "stall", "lost", "handled", "database"})
        EXPECT_GT(faultCounts[k], 0) << k;
}

} // namespace
} // namespace vel::test
