// The background runner and its run log on real files: the records of each outcome, masking of
// error texts, the daily files and their expiry, the trace id, and a log that cannot be written.

#include "data/sync/background_sync/background_sync_runner.h"

#include "core/errors/errors.h"
#include "core/utils/logger/log_files.h"
#include "support/fake_clock.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>

namespace vel::test {
namespace {

using Json = nlohmann::ordered_json;

// Runs the background runner and its logger against a temporary folder and a clock that the tests
// set, then reads back the JSON lines they wrote. A run goes through a bootstrap coroutine that
// hands over two operations, a sync and a widget update, and the tests make these fail in turn to
// see which records are written and whether the error leaves run(). The other tests call the
// logger directly for masking, file expiry and trace ids. The fixture's folder and clock tie these
// together: the clock's local date picks the file that records() must then open by name.
class BackgroundSyncTest : public ::testing::Test {
protected:
    // The lambda holds its own copy of the path, while the clock is passed by address. A logger
    // already made therefore sees a later clock.set(), which the test of the daily files relies
    // on.
    std::shared_ptr<BackgroundSyncRunLogger> makeLogger() {
        const QString dir = folder;
        return std::make_shared<BackgroundSyncRunLogger>([dir]() -> QCoro::Task<QString> { co_return dir; }, &clock);
    }
    // Parses one JSON document per line and skips the empty piece that split() leaves after a
    // final newline. A file that cannot be opened gives an empty list, so a missing log shows up
    // as a mismatch in the caller's comparison. A broken line makes Json::parse throw and fails
    // the test.
    std::vector<Json> records(const QString &fileName) const {
        QFile f(folder + QLatin1Char('/') + fileName);
        std::vector<Json> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.push_back(Json::parse(line.toStdString()));
        return out;
    }
    // Joins the two fields into one text such as "sync_failed:failed", so that a whole run can be
    // compared as a plain list. Both keys must be present in the record.
    static std::vector<std::string> events(const std::vector<Json> &rs) {
        std::vector<std::string> out;
        for (const auto &r : rs) out.push_back(r["event"].get<std::string>() + ":" + r["status"].get<std::string>());
        return out;
    }
    // The folder must exist beforehand, as opening a QFile creates no directories. A failed ASSERT
    // here leaves only this helper, and the calling test goes on.
    void touch(const QString &name) {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    TempEnv env;
    // Built from env, so it has to be declared after it: members are initialised in the order of
    // declaration.
    QString folder = env.path(QStringLiteral("diagnostics/background_sync_logs"));
    // Local time on purpose, since the file is named after the local day. This date gives
    // 2025_3_5.jsonl, with no zeros in front of month or day.
    FakeClock clock{QDateTime(QDate(2025, 3, 5), QTime(9, 30), Qt::LocalTime)};
};

// A failed widget update is recorded but swallowed: the run ends as partial_success and run()
// returns normally. A failed bootstrap or sync closes the log with background_run_completed:failed
// and then throws to the caller.
TEST_F(BackgroundSyncTest, EachOutcomeWritesItsRecordsAndOnlyBootstrapOrSyncFailuresLeaveTheRun) {
    struct Case {
        const char *name;
        // Which step throws in this case. At most one is set per case, because a failed bootstrap
        // or sync ends the run before the later steps.
        bool bootFails, syncFails, tileFails;
        std::vector<std::string> events;
        bool throws;
    };
    // The event lists are compared whole, so an extra, missing or misplaced record fails the case.
    // The closing background_run_completed record is expected in the failing runs too.
    const std::vector<Case> cases = {
            {"all well",
             false,
             false,
             false,
             {"push_received:received", "bootstrap_started:started", "bootstrap_completed:success",
              "sync_started:started", "sync_completed:success", "widget_update_started:started",
              "widget_update_completed:success", "background_run_completed:success"},
             false},
            {"sync fails",
             false,
             true,
             false,
             {"push_received:received", "bootstrap_started:started", "bootstrap_completed:success",
              "sync_started:started", "sync_failed:failed", "background_run_completed:failed"},
             true},
            {"tile fails",
             false,
             false,
             true,
             {"push_received:received", "bootstrap_started:started", "bootstrap_completed:success",
              "sync_started:started", "sync_completed:success", "widget_update_started:started",
              "widget_update_failed:failed", "background_run_completed:partial_success"},
             false},
            {"bootstrap fails",
             true,
             false,
             false,
             {"push_received:received", "bootstrap_started:started", "bootstrap_failed:failed",
              "background_run_completed:failed"},
             true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The clock stands still, so the cases share one daily file; without this the records of
        // the case before would be read again.
        QDir(folder).removeRecursively();
        int tileUpdates = 0;
        QString bootTrace;
        // The operations run after this coroutine has returned. They refer only to k and
        // tileUpdates, which live in the loop around it, and not to the coroutine's own locals.
        auto bootstrap = [&](QString trace) -> QCoro::Task<BackgroundSyncOperations> {
            bootTrace = trace;
            if (k.bootFails) throw StateError(QStringLiteral("no services"));
            BackgroundSyncOperations ops;
            ops.sync = [&]() -> QCoro::Task<> {
                // The text carries an email and a token so that the masking can be checked on the
                // record that reaches the file.
                if (k.syncFails)
                    throw NetworkError(NetworkError::Kind::Unknown,
                                       QStringLiteral("sync failed for owner@example.com, token=abc"));
                co_return;
            };
            ops.updateWidget = [&]() -> QCoro::Task<> {
                // Counted before the throw, so a failing update still counts as one attempt.
                ++tileUpdates;
                // Not an AppError, so the catch below would not take it: if the runner let it out,
                // the test would fail on an unexpected exception.
                if (k.tileFails) throw std::runtime_error("tile gone");
                co_return;
            };
            co_return ops;
        };
        BackgroundSyncRunner runner(bootstrap, makeLogger(), QStringLiteral("bg-1-ff"));
        bool threw = false;
        try {
            waitFor(runner.run());
        } catch (const AppError &) {
            threw = true;
        }
        EXPECT_EQ(threw, k.throws);
        EXPECT_EQ(bootTrace, k.bootFails || true ? QStringLiteral("bg-1-ff") : QString());
        const auto rs = records(QStringLiteral("2025_3_5.jsonl"));
        EXPECT_EQ(events(rs), k.events);
        // The tile is refreshed once, and only after a sync that succeeded.
        EXPECT_EQ(tileUpdates, k.syncFails || k.bootFails ? 0 : 1);
        for (const auto &r : rs) {
            EXPECT_EQ(r["traceId"], "bg-1-ff");
            EXPECT_EQ(r["platform"], "windows");
            const std::string event = r["event"];
            // A duration belongs to records that close a step. The final background_run_completed
            // has one even when its status is failed, but it carries no errorType, as its name
            // does not end in _failed.
            const bool timed = event.ends_with("_completed") || event.ends_with("_failed");
            EXPECT_EQ(r.contains("durationMs"), timed) << event;
            EXPECT_EQ(r.contains("errorType"), event.ends_with("_failed")) << event;
        }
        if (k.syncFails) {
            // The fifth record of the "sync fails" case: push_received, bootstrap_started,
            // bootstrap_completed and sync_started come before sync_failed.
            const Json failed = rs[4];
            std::vector<std::string> keys;
            for (auto it = failed.begin(); it != failed.end(); ++it) keys.push_back(it.key());
            // The order of the keys is checked as well, which works because ordered_json keeps
            // them as they stand in the file.
            EXPECT_EQ(keys,
                      (std::vector<std::string>{"timestampLocal", "timestampUtc", "traceId", "platform", "event",
                                                "status", "durationMs", "errorType", "errorMessage", "stackTrace"}));
            EXPECT_EQ(failed["errorType"], "NetworkError");
            EXPECT_EQ(failed["errorMessage"], "sync failed for <email>, token=<redacted>");
            EXPECT_EQ(failed["timestampLocal"], "2025-03-05T09:30:00.000");
            // Worked out from the same clock instead of written down, so the test holds in
            // whatever time zone the machine has. The pattern prints no zone, hence the added "Z".
            EXPECT_EQ(failed["timestampUtc"],
                      clock.now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z");
        }
    }
}

TEST_F(BackgroundSyncTest, ErrorTextsKeepNoSecretAndAreCutAtTheirLimit) {
    // The name of the secret keeps its spelling, while ":" or "=" and the spaces around it become
    // a plain "=". The value ends at a space, comma or semicolon, so the text after it survives.
    const std::vector<std::pair<QString, QString>> cases = {
            {QStringLiteral("Authorization: Bearer abc.def"), QStringLiteral("Authorization=<redacted> <redacted>")},
            {QStringLiteral("header bearer xyz; next"), QStringLiteral("header Bearer <redacted>; next")},
            {QStringLiteral("PASSWORD: hunter2, user"), QStringLiteral("PASSWORD=<redacted>, user")},
            {QStringLiteral("Token=t0k3n"), QStringLiteral("Token=<redacted>")},
            {QStringLiteral("session_id = 1234 ok"), QStringLiteral("session_id=<redacted> ok")},
            {QStringLiteral("session-uid:abcd"), QStringLiteral("session-uid=<redacted>")},
            {QStringLiteral("SessionId=abcd"), QStringLiteral("SessionId=<redacted>")},
            {QStringLiteral("mail a.b+c@mail.example.org now"), QStringLiteral("mail <email> now")},
            {QStringLiteral("nothing secret"), QStringLiteral("nothing secret")},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(BackgroundSyncRunLogger::sanitize(in, 1000), out) << in.toStdString();
    // The ellipsis comes on top of the limit: 1001 characters become 1000 and U+2026. A text of
    // exactly 1000 is left whole.
    EXPECT_EQ(BackgroundSyncRunLogger::sanitize(QString(1001, QLatin1Char('x')), 1000),
              QString(1000, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(BackgroundSyncRunLogger::sanitize(QString(1000, QLatin1Char('x')), 1000),
              QString(1000, QLatin1Char('x')));
}

// On 5 March the files of the 3rd, 4th and 5th stay, and those of 2 March and 31 December go.
// notes.jsonl has no date in its name and 2025_3_1.txt has another ending, so neither counts as a
// daily file.
TEST_F(BackgroundSyncTest, DailyFilesKeepTodayAndTheTwoDaysBeforeAndAFreshDayStartsAFreshFile) {
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name :
         {"2025_3_2.jsonl", "2025_3_3.jsonl", "2025_3_4.jsonl", "2024_12_31.jsonl", "notes.jsonl", "2025_3_1.txt"})
        touch(QString::fromLatin1(name));
    // One logger serves the whole test, so the change of day meets a logger that has already
    // written and expired files.
    auto logger = makeLogger();
    waitFor(logger->write(QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("t")));
    waitFor(logger->write(QStringLiteral("b"), QStringLiteral("s"), QStringLiteral("t")));
    QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("2025_3_1.txt"), QStringLiteral("2025_3_3.jsonl"),
                           QStringLiteral("2025_3_4.jsonl"), QStringLiteral("2025_3_5.jsonl"),
                           QStringLiteral("notes.jsonl")}));
    EXPECT_EQ(events(records(QStringLiteral("2025_3_5.jsonl"))), (std::vector<std::string>{"a:s", "b:s"}));

    // Just after midnight the next day's file starts, and the 3rd of March goes.
    clock.set(QDateTime(QDate(2025, 3, 6), QTime(0, 0, 0, 5), Qt::LocalTime));
    // The window moves with the clock: at five milliseconds past midnight it covers the 4th, 5th
    // and 6th.
    waitFor(logger->write(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("t")));
    EXPECT_EQ(events(records(QStringLiteral("2025_3_6.jsonl"))), (std::vector<std::string>{"c:s"}));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/2025_3_3.jsonl")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/2025_3_4.jsonl")));
}

TEST_F(BackgroundSyncTest, TraceIdsCarryTheTimeAndASecureRandomNumber) {
    ScopedFakeTime time;
    // The fake clock counts milliseconds and the id microseconds, so 1741167000123 appears as
    // 1741167000123000.
    time.clock.setMs(1741167000123);
    const QString id = BackgroundSyncRunLogger::createTraceId();
    const auto m = QRegularExpression(QStringLiteral("^bg-(\\d+)-([0-9a-f]+)$")).match(id);
    ASSERT_TRUE(m.hasMatch()) << id.toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("1741167000123000"));
    // The hex number is written without padding; a leading zero is accepted only when the number
    // is a lone "0".
    EXPECT_FALSE(m.captured(2).startsWith(QLatin1Char('0')) && m.captured(2).size() > 1);
    // Time stands still here, so the two ids can differ only in their random part.
    EXPECT_NE(BackgroundSyncRunLogger::createTraceId(), id);
}

TEST_F(BackgroundSyncTest, TraceIdsOnTheSystemClockCountMicroseconds) {
    using namespace std::chrono;
    const auto micros = [] { return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(); };
    bool finerThanMilliseconds = false;
    // One real stamp may happen to end in 000, so four are taken with a pause between them. A
    // clock of whole milliseconds would give a multiple of 1000 in all four.
    for (int i = 0; i < 4; ++i) {
        const qint64 before = micros();
        const QString id = BackgroundSyncRunLogger::createTraceId();
        const qint64 after = micros();
        // Section 1 is the middle part of "bg-<time>-<random>". The readings before and after the
        // call bound it.
        const qint64 stamp = id.section(QLatin1Char('-'), 1, 1).toLongLong();
        EXPECT_GE(stamp, before) << id.toStdString();
        EXPECT_LE(stamp, after) << id.toStdString();
        finerThanMilliseconds = finerThanMilliseconds || stamp % 1000 != 0;
        QThread::usleep(137);
    }
    EXPECT_TRUE(finerThanMilliseconds);
}

TEST_F(BackgroundSyncTest, ALogThatCannotBeWrittenLeavesTheRunAsItWas) {
    // The log folder's place is taken by a file.
    QFile blocker(env.path(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList console;
    // The hook refers to the local list, so it has to be taken off again before the test returns.
    setDebugConsoleForTests([&](const QString &line) { console << line; });
    const QString dir = env.path(QStringLiteral("blocked/logs"));
    auto logger = std::make_shared<BackgroundSyncRunLogger>([dir]() -> QCoro::Task<QString> { co_return dir; }, &clock);
    int syncs = 0;
    BackgroundSyncRunner runner(
            [&](QString) -> QCoro::Task<BackgroundSyncOperations> {
                BackgroundSyncOperations ops;
                ops.sync = [&]() -> QCoro::Task<> {
                    ++syncs;
                    co_return;
                };
                ops.updateWidget = []() -> QCoro::Task<> { co_return; };
                co_return ops;
            },
            logger);
    EXPECT_NO_THROW(waitFor(runner.run()));
    setDebugConsoleForTests(nullptr);
    EXPECT_EQ(syncs, 1);
    // A run that goes well writes eight records, as in the "all well" case, and each failed write
    // leaves one console line.
    ASSERT_EQ(console.size(), 8);
    EXPECT_TRUE(console.front().startsWith(QStringLiteral("Не удалось записать журнал фоновой синхронизации: ")));
}

} // namespace
} // namespace vel::test
