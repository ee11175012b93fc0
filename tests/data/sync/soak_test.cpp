// A seeded soak of the whole sync service against the loopback server: many small sessions (and
// now and then a full one), each after random edits, creations and deletions of tasks (names,
// dates, projects), projects and the account's own user record, made here through the write queue
// (some while the session runs) and by another device, and most under a random fault: an HTTP
// fault of one of the session's requests (500, 503, a dropped connection, a stall that runs into
// the time-out, a server that did the work and then lost its answer, a body that is not JSON or
// not gzip, an answer with only some of its parts), the failure of the N-th database access, or a
// sign-out that comes in while the session runs.
//
// What must hold after every session, faulty or not:
// - no write of this device is lost and no row it deleted shows again before both sides agree;
// - no row is stored twice;
// - a row nobody changed since it last agreed still agrees on both sides (a failed or half-done
//   session never spoils settled data, nor takes back an edit the server acknowledged);
// - a session without a fault succeeds and settles every row, unless a write came in during it.
// At the end, after clean sessions, both stores hold the same rows with the same values, nothing
// waits for upload and no tombstone is left.
// Writes of the two devices never race on one row: a row waits for both sides to agree before
// the other side may change it (a race is settled by the field versions, which is no loss).
//
// VELORA_SOAK_SESSIONS (default 500) and VELORA_SOAK_SEED (default 20261215) change the run; a
// failure names the seed and the session so it can be replayed, and VELORA_SOAK_VERBOSE=1 prints
// each session's fault and writes.

#include "sync_service_fixture.h"

#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "sqlite/sqlite_error.h"

#include <QTimer>
#include <iostream>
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
    // `onTurn` runs after each turn of the loop while the run is under way.
    std::optional<QString> session(FakeTimerSource &timers, bool full, bool stalled,
                                   const std::function<void()> &onTurn = {}) {
        // Shared with the run: one that ends after a time-out still has its outcome to write.
        auto outcome = std::make_shared<detail::Outcome<bool>>();
        auto runner = detail::captureSharedVoid(service->sync(SyncRequest{full, false, {}}), outcome);
        const bool &done = outcome->done;
        std::exception_ptr &error = outcome->error;
        QTimer tick;
        tick.start(5);
        QElapsedTimer t, idle;
        t.start();
        idle.start();
        while (!done) {
            if (t.elapsed() > 30000) throw std::runtime_error("soak session: timed out");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (onTurn && !done) onTurn();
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

// The tables the soak writes, with the fields it follows: the column here, its version column and
// the server's key. The Users table holds only the account's own row ("current_user" there).
struct SoakField {
    const char *column, *version, *key;
};
struct SoakTable {
    const char *table, *section, *tombstones;
    std::vector<SoakField> fields;
};
const std::vector<SoakTable> &soakTables() {
    static const std::vector<SoakTable> t = {
            {"Tasks",
             "tasks",
             "Task_rem",
             {{"name", "nameUsn", "Name"},
              {"termBegin", "termUsn", "TermBegin"},
              {"projectUid", "projectUidUsn", "UidProject"}}},
            {"Projects", "prjs", "Project_rem", {{"name", "nameUsn", "Name"}}},
            {"Users", "emps", nullptr, {{"title", "titleUsn", "Title"}, {"phone", "phoneUsn", "Phone"}}},
    };
    return t;
}
enum SoakKind { kTasks = 0, kProjects = 1, kUsers = 2 };

using Values = std::map<std::string, QString>; // column -> value
using Key = std::pair<int, QString>;           // table, uid here
using Expected = std::map<Key, std::optional<Values>>;

std::string describe(const std::optional<Values> &v) {
    if (!v) return "none";
    std::string out;
    for (const auto &[k, x] : *v) out += k + "=" + x.toStdString() + " ";
    return out;
}

class SyncSoakRun : public SyncSoakTest {
protected:
    QString uidOf(int table, int n) const {
        return QStringLiteral("5A0C000") + QString::number(table) +
                QStringLiteral("-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    }
    std::string serverUid(const Key &k) const {
        return k.first == kUsers ? std::string("current_user") : k.second.toStdString();
    }
    std::optional<Values> there(const Key &k) {
        const SoakTable &t = soakTables()[k.first];
        const auto r = server.record(kLogin, t.section, serverUid(k));
        if (!r || server.isDeleted(kLogin, t.section, serverUid(k))) return std::nullopt;
        Values v;
        for (const auto &f : t.fields) v[f.column] = QString::fromStdString(r->value(f.key, std::string()));
        return v;
    }
    // Every followed row here; `unsent` collects the rows that still wait for upload.
    std::map<Key, Values> here(std::set<Key> *unsent = nullptr) {
        std::map<Key, Values> out;
        for (int i = 0; i < int(soakTables().size()); ++i) {
            const SoakTable &t = soakTables()[i];
            QString sql = QStringLiteral("SELECT uid, needSendObject");
            for (const auto &f : t.fields) sql += QStringLiteral(", ") + QLatin1String(f.column);
            sql += QStringLiteral(" FROM ") + QLatin1String(t.table);
            for (const auto &row : db.database().query(sql)) {
                const QString uid = row.value(QStringLiteral("uid")).textOr();
                if (i == kUsers && uid != userUid) continue;
                Values v;
                for (const auto &f : t.fields) v[f.column] = row.value(QLatin1String(f.column)).textOr();
                out[{i, uid}] = v;
                if (unsent && row.value(QStringLiteral("needSendObject")).intOr()) unsent->insert({i, uid});
            }
        }
        return out;
    }
    // Rows of one uid stored twice (in any case).
    qint64 duplicates() {
        qint64 n = 0;
        for (const auto &t : soakTables())
            n += count(QStringLiteral("SELECT COUNT(*) FROM (SELECT upper(uid) FROM %1 GROUP BY upper(uid) "
                                      "HAVING COUNT(*) > 1)")
                               .arg(QLatin1String(t.table)));
        return n;
    }
    std::optional<Values> at(const std::map<Key, Values> &rows, const Key &k) {
        const auto it = rows.find(k);
        return it == rows.end() ? std::nullopt : std::optional(it->second);
    }

    // A write of this device as the services make it: one job of the write queue.
    QCoro::Task<> writeHere(Key k, Values changes, bool create) {
        const SoakTable &t = soakTables()[k.first];
        // A new row is whole, as the services make it, with the followed values.
        DbRow made;
        if (create) {
            FakeSyncServer::Json record = FakeSyncServer::Json::object();
            for (const auto &f : t.fields) record[f.key] = changes.at(f.column).toStdString();
            record["Status"] = "0";
            if (k.first == kTasks)
                made = Task::fromResponse(TaskResponse::fromJson(serverRecord<TaskResponse>(k.second, record))).toMap();
            else
                made = Project::fromResponse(ProjectResponse::fromJson(serverRecord<ProjectResponse>(k.second, record)))
                               .toMap();
            made.set(QStringLiteral("usn"), DbValue(0));
            made.set(QStringLiteral("needSendObject"), DbValue(1));
        }
        auto job = db.queue().add([t, k, changes, create, made](sqlite::Connection &c) {
            if (create) {
                c.execute(sql::insertSql(QLatin1String(t.table), made, sql::Conflict::None), sql::rowParams(made));
                return;
            }
            QString sets;
            sqlite::DbParams params;
            for (const auto &[column, value] : changes) {
                const auto f = std::find_if(t.fields.begin(), t.fields.end(),
                                            [&](const SoakField &x) { return column == x.column; });
                sets += QStringLiteral("%1 = ?, %2 = %2 + 1, ")
                                .arg(QLatin1String(f->column), QLatin1String(f->version));
                params.push_back(value);
            }
            params.push_back(k.second);
            // As the services write: the row waits for upload (Tasks have no trigger that marks it).
            c.execute(QStringLiteral("UPDATE %1 SET %2usn = 0, needSendObject = 1 WHERE uid = ?")
                              .arg(QLatin1String(t.table), sets),
                      params);
        });
        co_await std::move(job);
    }
    QCoro::Task<> deleteHere(Key k) {
        const SoakTable &t = soakTables()[k.first];
        auto job = db.deleteByUidsWithTombstones(QLatin1String(t.table), {k.second}, QLatin1String(t.tombstones));
        co_await std::move(job);
    }
};

TEST_F(SyncSoakRun, LocalAndServerStoresConvergeOverManyFaultySessions) {
    const int sessions = envInt("VELORA_SOAK_SESSIONS", 500);
    const unsigned seed = unsigned(envInt("VELORA_SOAK_SEED", 20261215));
    SCOPED_TRACE(testing::Message() << "VELORA_SOAK_SEED=" << seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

    // Commits need not wait for the disk here (that is the crash tests' matter): the run is bound
    // by the sessions, not by a slow disk's flushes.
    db.database().exec(QStringLiteral("PRAGMA synchronous = NORMAL"));

    // The last acknowledged write to each followed row, wherever it was made; none once deleted.
    Expected expected;
    int nextUid = 0;
    const auto date = [](int s) {
        return QDate(2026, 1, 1).addDays(s % 300).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 10:00:00");
    };
    auto serverFields = [](int table, const Values &v) {
        FakeSyncServer::Json j = FakeSyncServer::Json::object();
        for (const auto &f : soakTables()[table].fields)
            if (v.count(f.column)) j[f.key] = v.at(f.column).toStdString();
        return j;
    };
    for (int p = 0; p < 4; ++p, ++nextUid) {
        const QString uid = uidOf(kProjects, nextUid);
        const Values v{{"name", QStringLiteral("project %1").arg(p)}};
        FakeSyncServer::Json rec = serverRecord<ProjectResponse>(uid, serverFields(kProjects, v));
        server.edit(kLogin, "prjs", rec);
        expected[{kProjects, uid}] = v;
    }
    const QString firstProject = uidOf(kProjects, 0);
    for (; nextUid < 24; ++nextUid) {
        const QString uid = uidOf(kTasks, nextUid);
        const Values v{{"name", QStringLiteral("seed %1").arg(nextUid)},
                       {"termBegin", date(nextUid)},
                       {"projectUid", firstProject}};
        FakeSyncServer::Json rec = serverRecord<TaskResponse>(uid, serverFields(kTasks, v));
        rec["Status"] = "0";
        server.edit(kLogin, "tasks", rec);
        expected[{kTasks, uid}] = v;
    }
    ScopedFakeTime time;
    ASSERT_EQ(runSyncWithFakeTime(time.timers, 0, SyncRequest{true, true, {}}), std::nullopt);
    {
        const auto rows = here();
        const auto me = at(rows, {kUsers, userUid});
        ASSERT_TRUE(me) << "the account's own row";
        expected[{kUsers, userUid}] = *me;
    }
    // Database accesses of a session, for where a database fault may fall.
    qint64 accesses = 200;

    // Rows changed here, or by the other device, since they last agreed on both sides.
    std::set<Key> changedHere, changedThere;
    std::map<std::string, int> faultCounts, operationCounts;
    for (int s = 1; s <= sessions; ++s) {
        SCOPED_TRACE(testing::Message() << "session " << s);
        auto live = [&](int table, const std::set<Key> &busy) -> std::optional<Key> {
            std::vector<Key> keys;
            for (const auto &[k, v] : expected)
                if (v && k.first == table && !busy.count(k)) keys.push_back(k);
            if (keys.empty()) return std::nullopt;
            return keys[pick(int(keys.size()))];
        };
        auto liveProject = [&]() -> QString {
            // A project that neither side is about to delete: the first one is never deleted.
            return firstProject;
        };
        // Random new values for some fields of a row.
        auto changesOf = [&](int table, const QString &tag) {
            Values out;
            for (const auto &f : soakTables()[table].fields) {
                if (pick(2) == 0 && !out.empty()) continue;
                const std::string column = f.column;
                if (column == "termBegin") out[column] = date(s + pick(50));
                else if (column == "projectUid") out[column] = pick(2) ? firstProject : uidOf(kProjects, 1 + pick(3));
                else if (column == "phone") out[column] = QStringLiteral("+7%1").arg(s * 10 + pick(10));
                else out[column] = tag;
            }
            return out;
        };
        // Projects 1..3 may be linked from tasks, so only projects created later are deleted.
        auto deletable = [&](const Key &k) {
            return k.first == kTasks ||
                    (k.first == kProjects && k.second != firstProject && k.second != uidOf(kProjects, 1) &&
                     k.second != uidOf(kProjects, 2) && k.second != uidOf(kProjects, 3));
        };

        // This device: edits, creations and deletions, each a job of the write queue. Some wait
        // until the session runs.
        std::vector<std::function<QCoro::Task<>()>> now, during;
        std::set<Key> waiting; // rows with a write that waits for the session: later ones wait too
        for (int i = pick(4); i > 0; --i) {
            const bool later = pick(3) == 0;
            auto when = [&](const Key &k) -> std::vector<std::function<QCoro::Task<>()>> & {
                if (!later && !waiting.count(k)) return now;
                waiting.insert(k);
                return during;
            };
            const int op = pick(10);
            const int table = op < 5 ? kTasks : op < 7 ? kProjects : op < 8 ? kUsers : op == 8 ? kTasks : -1;
            if (table >= 0 && op != 8) {
                const auto k = live(table, changedThere);
                if (!k) continue;
                const Values changes = changesOf(table, QStringLiteral("local %1.%2").arg(s).arg(i));
                Values v = *expected[*k];
                for (const auto &[c, x] : changes) v[c] = x;
                expected[*k] = v;
                changedHere.insert(*k);
                ++operationCounts["edit here"];
                if (qEnvironmentVariableIsSet("VELORA_SOAK_VERBOSE"))
                    std::cerr << "  edit here " << k->second.toStdString() << " " << describe(changes)
                              << (later ? " later" : "") << "\n";
                when(*k).push_back([this, k = *k, changes] { return writeHere(k, changes, false); });
            } else if (op == 8) {
                const int t = pick(3) ? kTasks : kProjects;
                const Key k{t, uidOf(t, nextUid++)};
                Values v = changesOf(t, QStringLiteral("made here %1").arg(s));
                for (const auto &f : soakTables()[t].fields)
                    if (!v.count(f.column))
                        v[f.column] = std::string(f.column) == "projectUid" ? liveProject()
                                : std::string(f.column) == "termBegin"      ? date(s)
                                                                            : QStringLiteral("made here %1").arg(s);
                expected[k] = v;
                changedHere.insert(k);
                ++operationCounts["create here"];
                when(k).push_back([this, k, v] { return writeHere(k, v, true); });
            } else {
                const auto k = live(pick(4) ? kTasks : kProjects, changedThere);
                if (!k || !deletable(*k)) continue;
                expected[*k] = std::nullopt;
                changedHere.insert(*k);
                ++operationCounts["delete here"];
                when(*k).push_back([this, k = *k] { return deleteHere(k); });
            }
        }
        // A task edited here before the run and deleted here while it runs, at a moment counted in
        // database statements (while PutAll is built, sent or applied, or around it): it is in the
        // PutAll as it was, and must not come back.
        bool deleteDuringRun = false;
        if (pick(4) == 0)
            if (const auto k = live(kTasks, changedThere); k && !waiting.count(*k)) {
                deleteDuringRun = true;
                const Values changes = changesOf(kTasks, QStringLiteral("before deletion %1").arg(s));
                now.push_back([this, k = *k, changes] { return writeHere(k, changes, false); });
                during.push_back([this, k = *k] { return deleteHere(k); });
                waiting.insert(*k);
                expected[*k] = std::nullopt;
                changedHere.insert(*k);
                ++operationCounts["delete during a run"];
            }
        for (auto &op : now) waitFor(op());

        // The other device edits, creates and deletes other rows.
        for (int i = pick(3); i > 0; --i) {
            const int table = pick(5) < 3 ? kTasks : pick(2) ? kProjects : kUsers;
            const auto k = live(table, changedHere);
            if (!k) continue;
            const Values changes = changesOf(table, QStringLiteral("remote %1.%2").arg(s).arg(i));
            FakeSyncServer::Json rec = serverFields(table, changes);
            rec["UID"] = serverUid(*k);
            server.edit(kLogin, soakTables()[table].section, rec);
            Values v = *expected[*k];
            for (const auto &[c, x] : changes) v[c] = x;
            expected[*k] = v;
            changedThere.insert(*k);
            ++operationCounts["edit there"];
        }
        if (pick(4) == 0) {
            const int t = pick(3) ? kTasks : kProjects;
            const Key k{t, uidOf(t, nextUid++)};
            Values v = changesOf(t, QStringLiteral("new %1").arg(s));
            v.insert({"name", QStringLiteral("new %1").arg(s)});
            if (t == kTasks) {
                v.insert({"termBegin", date(s)});
                v.insert({"projectUid", firstProject});
            }
            FakeSyncServer::Json rec = t == kTasks ? serverRecord<TaskResponse>(k.second, serverFields(t, v))
                                                   : serverRecord<ProjectResponse>(k.second, serverFields(t, v));
            if (t == kTasks) rec["Status"] = "0";
            server.edit(kLogin, soakTables()[t].section, rec);
            expected[k] = v;
            changedThere.insert(k);
            ++operationCounts["create there"];
        }
        if (pick(8) == 0)
            if (const auto k = live(pick(4) ? kTasks : kProjects, changedHere); k && deletable(*k)) {
                server.remove(kLogin, soakTables()[k->first].section, k->second.toStdString());
                expected[*k] = std::nullopt;
                changedThere.insert(*k);
                ++operationCounts["delete there"];
            }

        // A fault in two sessions of three: HTTP, database, or both; now and then a sign-out that
        // comes in while the session runs (and is then called off).
        std::string fault;
        bool stalled = false;
        const int kind = pick(6);
        if (kind <= 1 || kind == 3) {
            const std::string action = kActions[pick(int(std::size(kActions)))];
            const int times = 1 + pick(3); // the client retries transport failures twice
            switch (pick(9)) {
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
            case 5:
                server.failAfterHandling(action, Fault::Status500, times);
                fault = "handled 500 ";
                break;
            case 6:
                server.fail(action, Fault::BadJson, 1);
                fault = "badjson ";
                break;
            case 7:
                server.failAfterHandling(action, Fault::BadGzip, 1);
                fault = "badgzip ";
                break;
            default:
                // An answer that holds only some of its parts: the work was not done.
                server.answerNext(action,
                                  FakeSyncServer::Json{{"error_code", 0}, {"tasks", FakeSyncServer::Json::object()}});
                fault = "partial ";
                break;
            }
            fault += action;
        }
        if (kind == 2 || kind == 3) {
            // A write of this device that failed would not be one it made: under a database fault
            // the writes go in before the session.
            for (auto &op : during) waitFor(op());
            during.clear();
            sqlite::FaultInjection::failNthAccess(1 + pick(int(accesses)));
            fault += fault.empty() ? "database" : " + database";
        } else {
            sqlite::FaultInjection::clear();
        }
        const bool signOut = fault.empty() ? false : pick(12) == 0;
        if (signOut) fault += " + sign-out";
        if (!fault.empty()) ++faultCounts[fault.substr(0, fault.find(' '))];
        if (signOut) ++faultCounts["sign-out"];
        SCOPED_TRACE(fault.empty() ? std::string("no fault") : fault);

        // The writes that wait for the session go in while it runs, after a few real milliseconds.
        std::vector<QCoro::Task<>> running;
        bool fired = false, signedOut = false;
        QTimer midway;
        midway.setSingleShot(true);
        auto fire = [&] {
            fired = true;
            for (auto &op : during) running.push_back(op());
            if (signOut) {
                signedOut = true;
                running.push_back(service->suspendAccount());
            }
        };
        QObject::connect(&midway, &QTimer::timeout, fire);
        // A deletion during the run goes in once the run has made a given number of statements;
        // the other writes that wait for the run, after a few real milliseconds.
        std::function<void()> onTurn;
        if (deleteDuringRun && !during.empty()) {
            const qint64 at = sqlite::FaultInjection::accessCount() + pick(int(accesses));
            onTurn = [&fired, &fire, at] {
                if (!fired && sqlite::FaultInjection::accessCount() >= at) fire();
            };
        } else {
            midway.start(pick(15));
        }

        const bool full = pick(25) == 0;
        if (qEnvironmentVariableIsSet("VELORA_SOAK_VERBOSE"))
            std::cerr << "session " << s << ": " << (fault.empty() ? "no fault" : fault) << (full ? " full" : "")
                      << ", " << now.size() << " writes before, " << during.size() << " during\n";
        const auto failure = session(time.timers, full, stalled, onTurn);
        if (qEnvironmentVariableIsSet("VELORA_SOAK_VERBOSE"))
            std::cerr << "  -> " << failure.value_or(QStringLiteral("ok")).toStdString() << "\n";
        if (!fired) { // the session was quicker: the writes come after it
            midway.stop();
            for (auto &op : during) running.push_back(op());
        }
        for (auto &r : running) waitFor(std::move(r));
        if (signedOut) service->resumeAccount();
        if (fault.empty()) accesses = std::max<qint64>(sqlite::FaultInjection::accessCount(), 20);
        sqlite::FaultInjection::clear();
        server.http().clearScripted();
        if (fault.empty()) {
            ASSERT_EQ(failure, std::nullopt) << (full ? "full" : "small");
        }

        // After every session: no write of this device was lost, nothing deleted shows, nothing is
        // stored twice, and a row nobody changed since it last agreed still agrees.
        ASSERT_EQ(duplicates(), 0);
        std::set<Key> unsent;
        const auto rows = here(&unsent);
        for (const auto &[k, v] : expected) {
            const auto mine = at(rows, k);
            SCOPED_TRACE(testing::Message()
                         << soakTables()[k.first].table << " " << k.second.toStdString() << ": expected " << describe(v)
                         << ", here " << describe(mine) << ", there " << describe(there(k)));
            if (changedHere.count(k)) {
                ASSERT_EQ(mine, v) << "a write of this device was lost or a deleted row came back";
            }
            const bool settled = mine == v && there(k) == v && !unsent.count(k);
            if (settled) {
                changedHere.erase(k);
                changedThere.erase(k);
                continue;
            }
            ASSERT_TRUE(changedHere.count(k) || changedThere.count(k)) << "a settled row changed";
            ASSERT_FALSE(fault.empty() && !failure && during.empty()) << "a clean session left the row unsettled";
        }
    }

    // One clean session settles everything: both stores hold the same rows and values.
    ASSERT_EQ(session(time.timers, false, false), std::nullopt);
    ASSERT_EQ(session(time.timers, true, false), std::nullopt);
    std::set<Key> unsent;
    const auto rows = here(&unsent);
    for (const auto &[k, v] : expected) {
        SCOPED_TRACE(testing::Message() << soakTables()[k.first].table << " " << k.second.toStdString() << ": expected "
                                        << describe(v) << ", here " << describe(at(rows, k)) << ", there "
                                        << describe(there(k)));
        EXPECT_EQ(at(rows, k), v);
        EXPECT_EQ(there(k), v);
        EXPECT_FALSE(unsent.count(k));
    }
    EXPECT_EQ(duplicates(), 0);
    for (const char *t : {"Task_rem", "Project_rem"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)), 0) << t;
    // The run did meet every kind of fault and operation.
    for (const char *k :
         {"500", "503", "drop", "stall", "lost", "handled", "badjson", "badgzip", "partial", "database", "sign-out"})
        EXPECT_GT(faultCounts[k], 0) << k;
    for (const char *k : {"edit here", "create here", "delete here", "delete during a run", "edit there",
                          "create there", "delete there"})
        EXPECT_GT(operationCounts[k], 0) << k;
}

} // namespace
} // namespace vel::test
