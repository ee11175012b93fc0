/*
 * Tests the stored queue of diagnostic reports and the loop that sends them. The outbox keeps
 * reports as SQLite rows that are claimed under a lease, then acknowledged, put back for later or
 * quarantined; the delivery claims rows, posts them to a fake server and settles each by the
 * answer. Outbox tests call those steps directly, while delivery tests watch the table, the
 * request count and the log. Both fixtures work on one temporary database with a fake clock and
 * timers, so leases and retries are stepped to the millisecond.
 */
#include "core/async/abandoned.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/diagnostics/diagnostic_outbox.h"
#include "core/utils/diagnostics/error_inspector.h"
#include "sqlite/sqlite_connection.h"
#include "log_capture.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vel;

namespace {

struct OutboxTest : ::testing::Test {
    test::TempEnv env;
    test::ScopedFakeTime time;
    test::FakeHttpServer server;
    test::LogCapture log;
    std::shared_ptr<DiagnosticOutbox> outbox;

    void SetUp() override {
        // Must come before any report is stored: a row keeps its endpoint, and one that names
        // another address is quarantined instead of sent.
        DiagnosticEndpoints::setCurrentForTests(DiagnosticEndpoints{server.url(QStringLiteral("/report")),
                                                                    server.url(QStringLiteral("/report-debug"))});
        outbox = std::make_shared<DiagnosticOutbox>(env.path(QStringLiteral("db")));
    }
    void TearDown() override { DiagnosticEndpoints::setCurrentForTests(std::nullopt); }

    std::shared_ptr<DiagnosticReport> report() {
        auto r = DiagnosticReport::create(DiagnosticOperation::sync);
        // A report without an outcome counts as unfinished and the outbox refuses it.
        r->outcome = DiagnosticOutcome::error;
        return r;
    }
    sqlite::Connection &db() { return outbox->connection(); }
    // The fallback of -1 keeps a missing result from passing for an empty table.
    qint64 count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM diagnostic_reports")).intOr(-1); }
    DbRow row(const QString &id) {
        auto rows = db().query(QStringLiteral("SELECT * FROM diagnostic_reports WHERE id = ?"), {id});
        return rows.empty() ? DbRow() : rows.front();
    }
    qint64 now() const { return time.clock.currentMSecsSinceEpoch(); }
};

} // namespace

TEST_F(OutboxTest, EnqueueStoresOneRowPerReport) {
    auto r = report();
    EXPECT_TRUE(outbox->enqueue(*r));
    // Storing the same report again succeeds without adding a row, so a caller may repeat the
    // call.
    EXPECT_TRUE(outbox->enqueue(*r));
    EXPECT_EQ(count(), 1);
    const DbRow stored = row(r->id);
    const qint64 created = r->occurredAt.toMSecsSinceEpoch();
    EXPECT_EQ(stored.value("created_at").intOr(), created);
    // Three days: 3 x 24 x 3600 x 1000 = 259,200,000 ms after the report's own time.
    EXPECT_EQ(stored.value("expires_at").intOr(), created + 259'200'000);
    EXPECT_EQ(stored.value("next_attempt_at").intOr(), created);
    EXPECT_EQ(stored.value("endpoint").textOr(), server.url(QStringLiteral("/report")));
    // The fallback of -1 makes a null column fail here rather than read as "not quarantined".
    EXPECT_EQ(stored.value("quarantined").intOr(-1), 0);
    EXPECT_TRUE(stored.value("claim_token").isNull());
    const auto payload = nlohmann::json::parse(stored.value("payload").textOr().toStdString());
    EXPECT_EQ(QString::fromStdString(payload["message"].get<std::string>()), r->toReadableFormat());
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_OUTBOX] enqueue_completed id=") + r->id));
    EXPECT_EQ(db().userVersion(), 1);

    auto unfinished = DiagnosticReport::create(DiagnosticOperation::sync);
    // Emptied first, so the last check proves that an unfinished report is refused without a log
    // line.
    log.clear();
    EXPECT_FALSE(outbox->enqueue(*unfinished));
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(OutboxTest, TextsOfExactly2500UnitsAreStoredAnd2501Refused) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString text = QStringLiteral("ID: ") + id + QLatin1Char('\n');
    // The head is 4 + 36 + 1 = 41 units, so 2458 x's and one more unit make 2500. That last unit
    // is half of a surrogate pair: length is counted in UTF-16 units, and text that has no valid
    // UTF-8 form must still be stored.
    text += QString(2500 - text.size() - 1, QLatin1Char('x')) + QStringLiteral("😀").left(1); // a lone UTF-16 unit
    ASSERT_EQ(text.size(), 2500);
    EXPECT_TRUE(outbox->enqueueText(id, time.clock.nowUtc(), text));
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(outbox->enqueueText(other, time.clock.nowUtc(), text + QLatin1Char('y')));
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_OUTBOX] enqueue_invalid_report")));
    EXPECT_FALSE(outbox->enqueueText(QStringLiteral("not-a-uuid"), time.clock.nowUtc(), QStringLiteral("ID: x")));
    EXPECT_EQ(count(), 1);
}

TEST_F(OutboxTest, ClaimLeaseAcknowledgeAndRetry) {
    // Two rows with the same creation time are claimed in id order.
    QString ids[2] = {QStringLiteral("b0000000-0000-4000-8000-000000000000"),
                      QStringLiteral("a0000000-0000-4000-8000-000000000000")};
    // The b row goes in first, so claiming in insertion order would give the wrong one.
    for (const auto &id : ids) ASSERT_TRUE(outbox->enqueueText(id, time.clock.nowUtc(), QStringLiteral("ID: ") + id));

    auto first = outbox->claim();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, ids[1]);
    EXPECT_EQ(first->message, QStringLiteral("ID: ") + ids[1]);
    // A claim holds its row for 45 seconds.
    EXPECT_EQ(row(ids[1]).value("lease_until").intOr(), now() + 45'000);
    auto second = outbox->claim();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, ids[0]);
    EXPECT_FALSE(outbox->claim()); // both held

    // Putting a row back clears its claim and makes it due again in 60 seconds.
    EXPECT_TRUE(outbox->retryLater(*second));
    EXPECT_EQ(row(ids[0]).value("next_attempt_at").intOr(), now() + 60'000);
    EXPECT_TRUE(row(ids[0]).value("claim_token").isNull());
    EXPECT_FALSE(outbox->retryLater(*second)); // its claim is gone

    // The lease of the first runs out; a new claim takes the row and the old holder changes nothing.
    time.clock.advanceMs(45'000);
    // At exactly 45,000 ms the lease already counts as over. The other row is not due until
    // 60,000, so only this one can be claimed.
    auto again = outbox->claim();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, ids[1]);
    // Both claims name the same row, so the id is not enough; the token of the newer claim
    // decides, and the late holder cannot delete the row.
    EXPECT_FALSE(outbox->acknowledge(*first));
    EXPECT_TRUE(outbox->acknowledge(*again));
    EXPECT_EQ(count(), 1);
    // Due at 60,000 with 45,000 gone leaves 15,000.
    EXPECT_EQ(outbox->nextWakeAt(), now() + 15'000); // the retried row
}

TEST_F(OutboxTest, ABadRowIsQuarantinedAndGoesAtItsExpiry) {
    const QString bad = QStringLiteral("c0000000-0000-4000-8000-000000000000");
    const QString good = QStringLiteral("d0000000-0000-4000-8000-000000000000");
    ASSERT_TRUE(outbox->enqueueText(bad, time.clock.nowUtc(), QStringLiteral("ID: ") + bad));
    // Created one millisecond later, so the claim meets the bad row first and has to get past it.
    ASSERT_TRUE(outbox->enqueueText(good, time.clock.nowUtc().addMSecs(1), QStringLiteral("ID: ") + good));
    // The JSON is well formed and the message is right; the extra key alone makes the row invalid.
    db().execute(QStringLiteral("UPDATE diagnostic_reports SET payload = ? WHERE id = ?"),
                 {QStringLiteral("{\"message\":\"ID: ") + bad + QStringLiteral("\",\"extra\":1}"), bad});
    time.clock.advanceMs(10);

    auto claimed = outbox->claim();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->id, good); // the bad one was quarantined on the way
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_OUTBOX] invalid_record_quarantined")));
    EXPECT_EQ(row(bad).value("quarantined").intOr(), 1);
    EXPECT_TRUE(outbox->acknowledge(*claimed));

    const qint64 expiry = row(bad).value("expires_at").intOr();
    // A quarantined row is never handed out, yet it still sets the next wake-up, or nothing would
    // come to delete it.
    EXPECT_EQ(outbox->nextWakeAt(), expiry);
    EXPECT_FALSE(outbox->claim());
    // A row is expired at the very millisecond of its expiry, not one later.
    time.clock.setMs(expiry);
    EXPECT_FALSE(outbox->claim());
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_OUTBOX] expired count=1")));
    EXPECT_FALSE(outbox->nextWakeAt());
}

TEST_F(OutboxTest, RowsFailingValidationAreNeverSent) {
    // Stores a valid row and then spoils a single column, so each row fails for one reason. The
    // column name is joined into the SQL because a placeholder can only stand for a value.
    const auto put = [&](const QString &id, const QString &column, const DbValue &value) {
        ASSERT_TRUE(outbox->enqueueText(id, time.clock.nowUtc(), QStringLiteral("ID: ") + id));
        db().execute(QStringLiteral("UPDATE diagnostic_reports SET ") + column + QStringLiteral(" = ? WHERE id = ?"),
                     {value, id});
    };
    put(QStringLiteral("e0000000-0000-4000-8000-000000000001"), QStringLiteral("endpoint"),
        QStringLiteral("http://elsewhere/x"));
    put(QStringLiteral("e0000000-0000-4000-8000-000000000002"), QStringLiteral("expires_at"), qint64(1));
    put(QStringLiteral("e0000000-0000-4000-8000-000000000003"), QStringLiteral("payload"),
        QStringLiteral("{\"message\":\"no id\"}"));
    put(QStringLiteral("e0000000-0000-4000-8000-000000000004"), QStringLiteral("payload"), QStringLiteral("not json"));
    // One call works through all four rows: three are quarantined and one is deleted, and the
    // caller gets nothing.
    EXPECT_FALSE(outbox->claim());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM diagnostic_reports WHERE quarantined = 1")).intOr(), 3);
    // The row with an impossible expiry was deleted as expired.
    EXPECT_EQ(count(), 3);
}

namespace {

// Adds nothing to the base class; tests emit its changed signal themselves.
class FakeConnectivity : public DiagnosticConnectivity {};

struct DeliveryTest : OutboxTest {
    std::shared_ptr<DiagnosticDelivery> delivery;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    void SetUp() override {
        // The base must run first, since it makes the outbox that the delivery is given.
        OutboxTest::SetUp();
        delivery = std::make_shared<DiagnosticDelivery>(outbox, DiagnosticPoster::createDefault());
    }
    void TearDown() override {
        // stop() is asynchronous, so it is waited out before the last reference goes.
        test::waitFor(delivery->stop());
        // Closes the transport's connections before the server goes (its manager is deleted later).
        delivery.reset();
        // Carries out pending deleteLater calls at once instead of leaving them to a later turn of
        // the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OutboxTest::TearDown();
    }
    bool settle() {
        return test::waitUntil([&] { return !delivery->isDraining(); });
    }
};

} // namespace

TEST_F(DeliveryTest, StartSendsStoredReportsAndA204DeletesThem) {
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 204); });
    auto r = report();
    ASSERT_TRUE(outbox->enqueue(*r));
    delivery->start(connectivity);
    ASSERT_TRUE(test::waitUntil([&] { return count() == 0; }));
    // The row can be gone before the loop has finished its round, so the timer is looked at only
    // after it has settled.
    ASSERT_TRUE(settle());
    ASSERT_EQ(server.requestsFor("/report").size(), 1u);
    const auto req = server.requestsFor("/report").front();
    EXPECT_EQ(req.method, "POST");
    const auto body = nlohmann::json::parse(req.body);
    // The message is the whole body; the id travels only inside its text.
    EXPECT_EQ(body.size(), 1u);
    EXPECT_EQ(QString::fromStdString(body["message"].get<std::string>()), r->toReadableFormat());
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_DELIVERY] accepted_by_inspector id=") + r->id +
                             QStringLiteral(" status=204")));
    EXPECT_FALSE(delivery->hasRetryTimer()); // empty table: no timer
}

TEST_F(DeliveryTest, A500IsRetriedSixtySecondsLaterByTheRetryTimer) {
    // The queued reply answers the first request, and the route answers those after it.
    server.enqueue("/report", test::FakeReply::json("oops", 500));
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("{}", 200); });
    delivery->start(connectivity);
    ASSERT_TRUE(settle());
    auto r = report();
    // Unlike a direct call on the outbox, this stores the report and wakes the loop as well.
    ASSERT_TRUE(test::waitFor(delivery->enqueue(r)));
    // The server counts a request before its answer has been dealt with, so the end of the round
    // is awaited too.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1 && !delivery->isDraining(); }));
    EXPECT_EQ(row(r->id).value("next_attempt_at").intOr(), now() + 60'000);
    EXPECT_TRUE(row(r->id).value("claim_token").isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_DELIVERY] http_failed id=") + r->id +
                             QStringLiteral(" status=500")));
    EXPECT_TRUE(delivery->hasRetryTimer());

    // One millisecond short of the 60 seconds; the pump gives a send that came too early the
    // chance to show up.
    time.timers.advance(59'999);
    test::pump(20);
    EXPECT_EQ(server.requestCount(), 1u);
    time.timers.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return count() == 0; }));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(DeliveryTest, OnlyAUsableConnectionWakesTheLoop) {
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 204); });
    delivery->start(connectivity);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(outbox->enqueue(*report())); // stored behind the loop's back
    log.clear();
    // Neither of these alone counts as a way to reach the server. In the later signal one usable
    // entry beside bluetooth is enough.
    Q_EMIT connectivity->changed({QStringLiteral("bluetooth")});
    Q_EMIT connectivity->changed({QStringLiteral("none")});
    test::pump(20);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(log.contains(QStringLiteral("wake reason=network")));
    Q_EMIT connectivity->changed({QStringLiteral("bluetooth"), QStringLiteral("wifi")});
    ASSERT_TRUE(test::waitUntil([&] { return count() == 0; }));
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_DELIVERY] wake reason=network")));
}

TEST_F(DeliveryTest, PausingDuringASendCancelsItAndRetriesLater) {
    auto reply = test::FakeReply::json("", 204);
    // Holds the answer back so that the request is still open when the delivery is paused.
    reply.delayMs = 1000;
    server.route("/report", [reply](const test::FakeRequest &) { return reply; });
    delivery->start(connectivity);
    ASSERT_TRUE(settle());
    auto r = report();
    ASSERT_TRUE(test::waitFor(delivery->enqueue(r)));
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
    delivery->setActive(false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_DELIVERY] transport_failed id=") + r->id +
                             QStringLiteral(" kind=cancel")));
    // A cancelled send is treated like a failed one: the row stays and is due again in 60 seconds.
    EXPECT_EQ(row(r->id).value("next_attempt_at").intOr(), now() + 60'000);
    EXPECT_FALSE(delivery->hasRetryTimer()); // paused: no timer
}

TEST_F(DeliveryTest, TheDeadlineCancelsASlowRequest) {
    auto reply = test::FakeReply::json("", 204);
    reply.delayMs = 1000;
    server.route("/report", [reply](const test::FakeRequest &) { return reply; });
    auto r = report();
    ASSERT_TRUE(outbox->enqueue(*r));
    delivery->start(connectivity);
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
    // Runs out the 15-second limit while the answer is held back. The limit is well below the
    // 45-second lease, so a slow send ends before another claim could take its row.
    time.timers.advance(15'000);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(log.contains(QStringLiteral("[DIAGNOSTIC_DELIVERY] transport_failed id=") + r->id +
                             QStringLiteral(" kind=deadline")));
    EXPECT_EQ(count(), 1);
}

TEST_F(DeliveryTest, ARowHeldByAnotherClaimIsSentWhenItsLeaseRunsOut) {
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 204); });
    auto r = report();
    ASSERT_TRUE(outbox->enqueue(*r));
    // A second outbox on the same folder stands in for the other process, and its claim is never
    // answered.
    DiagnosticOutbox otherProcess(env.path(QStringLiteral("db")));
    ASSERT_TRUE(otherProcess.claim()); // and then that process ends without answering
    delivery->start(connectivity);
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestCount(), 0u);
    // Nothing can be sent yet, but the held row still needs a wake-up, set for the end of its
    // lease: 44,999 + 1 = 45,000 ms.
    EXPECT_TRUE(delivery->hasRetryTimer());
    time.timers.advance(44'999);
    test::pump(10);
    EXPECT_EQ(server.requestCount(), 0u);
    time.timers.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return count() == 0; }));
    EXPECT_EQ(server.requestCount(), 1u);
}

namespace {

// Holds the outbox's file locked from another connection, as another process writing it would.
struct FileLock {
    sqlite::Connection other;
    explicit FileLock(const QString &path) {
        other.open(path);
        // Keeps other connections from writing until the COMMIT in release(). Nothing is changed
        // inside the transaction, so ending it leaves the data as it was.
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    void release() { other.exec(QStringLiteral("COMMIT")); }
};

// The turns the main loop has made since it was made.
struct LoopTurns {
    int turns = 0;
    QTimer timer;
    LoopTurns() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++turns; });
        // A timer with interval zero fires on each pass of the event loop, so the count stands
        // still while the main thread is blocked.
        timer.start(0);
    }
};

// The shared pointers are taken by value because the coroutine goes on after the calling statement
// has ended. The two result pointers must stay valid until it finishes. It sets stored when the
// write is answered and abandoned when the delivery goes first.
QCoro::Task<> enqueueInto(std::shared_ptr<DiagnosticDelivery> delivery, std::shared_ptr<DiagnosticReport> report,
                          std::optional<bool> *stored, bool *abandoned) {
    try {
        // The job is started while the delivery is still held; only then can this reference be
        // dropped.
        auto job = delivery->enqueue(std::move(report));
        delivery.reset(); // the caller keeps no delivery alive across the wait
        *stored = co_await std::move(job);
    } catch (const async::Abandoned &) {
        *abandoned = true;
    }
}

} // namespace

// Writing the row waits for the file's lock without holding the main loop, and the stored report
// is then sent as before.
TEST_F(DeliveryTest, AReportIsStoredWhileTheMainLoopGoesOn) {
    server.route("/report", [](const test::FakeRequest &) { return test::FakeReply::json("", 204); });
    delivery->start(connectivity);
    // The first round must be over before the lock is taken, so that only the new report waits for
    // it.
    ASSERT_TRUE(settle());
    FileLock lock(outbox->filePath());
    auto r = report();
    std::optional<bool> stored;
    bool abandoned = false;
    enqueueInto(delivery, r, &stored, &abandoned);
    LoopTurns loop;
    // Twenty turns with the file still locked show that the wait is not on the main thread, where
    // it would have stopped the count.
    ASSERT_TRUE(test::waitUntil([&] { return loop.turns >= 20; }));
    EXPECT_FALSE(stored); // still waiting for the lock
    lock.release();
    ASSERT_TRUE(test::waitUntil([&] { return stored.has_value(); }, 10000));
    EXPECT_TRUE(*stored);
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1 && !delivery->isDraining(); }));
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(abandoned);
}

// A delivery that goes while a row is being written lets its caller go with Abandoned; the row
// that was being written is kept for the next start.
TEST_F(DeliveryTest, AnEnqueueOutlivingItsDeliveryEndsAbandoned) {
    // Never started, so nothing sends the row and it is still there at the end.
    auto own = std::make_shared<DiagnosticDelivery>(outbox, DiagnosticPoster::createDefault());
    // Counting makes the outbox open its database before the lock's connection does.
    ASSERT_EQ(count(), 0); // the file exists
    FileLock lock(outbox->filePath());
    auto r = report();
    std::optional<bool> stored;
    bool abandoned = false;
    enqueueInto(own, r, &stored, &abandoned);
    LoopTurns loop;
    // Gives the write time to get under way and reach the lock.
    ASSERT_TRUE(test::waitUntil([&] { return loop.turns >= 5; }));
    // Has to come before the reset, which waits for the write; the other way round it would wait
    // for a lock that only this thread can give up.
    lock.release();
    own.reset(); // waits for the write under way, then lets the caller go
    // Checked without turning the event loop again: the caller is resumed while the delivery is
    // being destroyed.
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(stored);
    // The row was written although its caller never received the result.
    EXPECT_EQ(count(), 1);
}
