// A task edited here and then deleted here while a run's PutAll is built, sent and applied: at
// whatever moment the deletion lands, the task is never back after the run, and the next run
// carries the deletion to the server.

#include "sync_fixture.h"

#include "data/services/settings_service/settings_records.h"

#include <QCoreApplication>
#include <atomic>
#include <future>

namespace vel::test {
namespace delete_during_put_all_test {

class DeleteDuringPutAll : public SyncTest {
protected:
    static QString uidOf(int n) {
        return QStringLiteral("0B8C7D1E-3838-4A2B-9C3D-%1").arg(700 + n, 12, 10, QLatin1Char('0'));
    }
    qint64 rowsOf(const QString &uid) { return count("SELECT count(*) FROM Tasks WHERE upper(uid) = upper(?)", {uid}); }
};

// The moments are counted in turns of the loop after the run began (each turn hands on what the
// database thread and the loopback server gave back meanwhile), further apart from one case to
// the next: the deletion lands before the build's read, between its steps, while the request
// travels and while its answer is applied, and at last after the run.
TEST_F(DeleteDuringPutAll, ADeletedTaskIsNeverBackAfterTheRun) {
    int duringTheRun = 0;
    for (int step = 0; step < 60; ++step) {
        const int moment = step * step;
        SCOPED_TRACE(testing::Message() << "deleted after " << moment << " turns");
        const QString uid = uidOf(step);
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", "Plan"}}));
        fullSession();
        ASSERT_EQ(rowsOf(uid), 1);
        editTaskLocally(uid, QStringLiteral("Edited here"));
        auto answer = processAll();
        ASSERT_TRUE(answer);

        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto build = builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid);
            const PutAllRequest request = co_await std::move(build);
            auto sending = users->putAllRequest(request.toJson(), diag());
            const auto put = co_await std::move(sending);
            if (put) {
                auto applying = applier->syncDbFromPutAll(report, *put, session, timing, userUid);
                co_await std::move(applying);
            }
            done = true;
        };
        auto running = run();
        for (int turn = 0; turn < moment && !done; ++turn) QCoreApplication::processEvents();
        const bool afterTheRun = done;
        if (!afterTheRun) ++duringTheRun;
        auto deleting = db.deleteByUidsWithTombstones(QStringLiteral("Tasks"), {uid}, QStringLiteral("Task_rem"));
        test::waitFor(std::move(deleting));
        test::waitFor(std::move(running));
        EXPECT_EQ(rowsOf(uid), 0) << "the deleted task came back";

        fullSession();
        EXPECT_EQ(rowsOf(uid), 0);
        EXPECT_TRUE(server.isDeleted(kLogin, "tasks", uid.toStdString()));
        EXPECT_EQ(count("SELECT count(*) FROM Task_rem"), 0);
        if (afterTheRun) break; // later moments are all after the run
    }
    EXPECT_GE(duringTheRun, 3) << "the deletion fell inside the run at only a few moments";
}

// The same deletion at one fixed moment, held there by the server: the PutAll carrying the edit
// has left, and its answer waits half sent until the task is deleted here.
TEST_F(DeleteDuringPutAll, ADeletionWhileTheAnswerIsHeldByTheServerStays) {
    const QString uid = uidOf(99);
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uid, {{"Name", "Plan"}}));
    fullSession();
    editTaskLocally(uid, QStringLiteral("Edited here"));
    auto answer = processAll();
    ASSERT_TRUE(answer);

    // Let go however the test ends, so the server's thread never stays held.
    struct Release {
        std::promise<void> promise;
        bool given = false;
        void give() {
            if (!std::exchange(given, true)) promise.set_value();
        }
        ~Release() { give(); }
    } deleted;
    std::shared_future<void> deletedDone = deleted.promise.get_future().share();
    std::atomic<bool> held{false};
    server.http().alterNext("PutAll", [&](FakeReply &reply) {
        reply.gzip = false;
        reply.midwayAt = 1;
        reply.midway = [&held, deletedDone] {
            held = true;
            deletedDone.wait();
        };
    });
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        auto build = builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid);
        const PutAllRequest request = co_await std::move(build);
        auto sending = users->putAllRequest(request.toJson(), diag());
        const auto put = co_await std::move(sending);
        if (put) {
            auto applying = applier->syncDbFromPutAll(report, *put, session, timing, userUid);
            co_await std::move(applying);
        }
        done = true;
    };
    auto running = run();
    ASSERT_TRUE(waitUntil([&] { return held.load(); }, 10000)) << "the answer is held half sent";
    ASSERT_FALSE(done);
    test::waitFor(db.deleteByUidsWithTombstones(QStringLiteral("Tasks"), {uid}, QStringLiteral("Task_rem")));
    deleted.give();
    test::waitFor(std::move(running));
    EXPECT_EQ(rowsOf(uid), 0) << "the acknowledged edit wrote the deleted task back";

    fullSession();
    EXPECT_EQ(rowsOf(uid), 0);
    EXPECT_TRUE(server.isDeleted(kLogin, "tasks", uid.toStdString()));
}

} // namespace delete_during_put_all_test
} // namespace vel::test
