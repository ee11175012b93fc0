// A seeded soak of the whole sync service against the loopback server: many small sessions (and
// now and then a full one), each after random local edits and random edits, creations and
// deletions by another device. After every session the touched tasks agree here and on the
// server with the last write, and at the end both hold the same tasks with the same names.
//
// VELORA_SOAK_SESSIONS (default 500) and VELORA_SOAK_SEED (default 20261215) change the run; a
// failure names the seed and the session so it can be replayed.

#include "sync_service_fixture.h"

#include "data/repository/database/models/task_model.h"

#include <map>
#include <random>
#include <set>

namespace vel::test {
namespace {

int envInt(const char *name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

class SyncSoakTest : public SyncServiceTest {
protected:
    QString uidOf(int n) const { return QStringLiteral("5A0C0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    std::optional<QString> serverName(const QString &uid) {
        const auto r = server.record(kLogin, "tasks", uid.toStdString());
        if (!r || server.isDeleted(kLogin, "tasks", uid.toStdString())) return std::nullopt;
        return QString::fromStdString(r->value("Name", std::string()));
    }
    std::optional<QString> localName(const QString &uid) {
        const auto rows = db.database().query(QStringLiteral("SELECT name FROM Tasks WHERE uid = ?"), {uid});
        if (rows.empty()) return std::nullopt;
        return rows.front().value(QStringLiteral("name")).textOr();
    }
};

TEST_F(SyncSoakTest, DISABLED_LocalAndServerStoresConvergeOverManyRandomSessions) {
    const int sessions = envInt("VELORA_SOAK_SESSIONS", 500);
    const unsigned seed = unsigned(envInt("VELORA_SOAK_SEED", 20261215));
    SCOPED_TRACE(testing::Message() << "VELORA_SOAK_SEED=" << seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

    // The last write to each task's name, wherever it was made; none once it is deleted.
    std::map<QString, std::optional<QString>> expected;
    int nextUid = 0;
    for (; nextUid < 20; ++nextUid) {
        const QString uid = uidOf(nextUid);
        const QString name = QStringLiteral("seed %1").arg(nextUid);
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", name.toStdString()}, {"Status", "0"}}));
        expected[uid] = name;
    }
    ASSERT_EQ(runSync(SyncRequest{true, true, {}}), std::nullopt);

    auto alive = [&] {
        std::vector<QString> out;
        for (const auto &[uid, name] : expected)
            if (name) out.push_back(uid);
        return out;
    };
    for (int s = 1; s <= sessions; ++s) {
        SCOPED_TRACE(testing::Message() << "session " << s);
        std::set<QString> touched;
        const auto live = alive();
        // This device edits a few tasks; another device edits, creates and deletes others.
        for (int i = pick(3); i > 0 && !live.empty(); --i) {
            const QString uid = live[pick(int(live.size()))];
            if (touched.count(uid)) continue;
            const QString name = QStringLiteral("local %1.%2").arg(s).arg(i);
            editTaskLocally(uid, name);
            expected[uid] = name;
            touched.insert(uid);
        }
        for (int i = pick(3); i > 0 && !live.empty(); --i) {
            const QString uid = live[pick(int(live.size()))];
            if (touched.count(uid)) continue;
            const QString name = QStringLiteral("remote %1.%2").arg(s).arg(i);
            server.edit(kLogin, "tasks",
                        FakeSyncServer::Json{{"UID", uid.toStdString()}, {"Name", name.toStdString()}});
            expected[uid] = name;
            touched.insert(uid);
        }
        if (pick(4) == 0) {
            const QString uid = uidOf(nextUid++);
            const QString name = QStringLiteral("new %1").arg(s);
            server.edit(kLogin, "tasks",
                        serverRecord<TaskResponse>(uid, {{"Name", name.toStdString()}, {"Status", "0"}}));
            expected[uid] = name;
            touched.insert(uid);
        }
        if (pick(10) == 0 && live.size() > 5) {
            const QString uid = live[pick(int(live.size()))];
            if (!touched.count(uid)) {
                server.remove(kLogin, "tasks", uid.toStdString());
                expected[uid] = std::nullopt;
                touched.insert(uid);
            }
        }

        const bool full = pick(25) == 0;
        ASSERT_EQ(runSync(SyncRequest{full, false, {}}), std::nullopt) << (full ? "full" : "small");
        for (const QString &uid : touched) {
            SCOPED_TRACE(uid.toStdString());
            ASSERT_EQ(localName(uid), expected[uid]);
            ASSERT_EQ(serverName(uid), expected[uid]);
        }
    }

    // Both stores hold the same tasks, none waits for upload, and a further session changes nothing.
    ASSERT_EQ(runSync(), std::nullopt);
    for (const auto &[uid, name] : expected) {
        SCOPED_TRACE(uid.toStdString());
        EXPECT_EQ(localName(uid), name);
        EXPECT_EQ(serverName(uid), name);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE needSendObject = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), qint64(alive().size()));
}

} // namespace
} // namespace vel::test
