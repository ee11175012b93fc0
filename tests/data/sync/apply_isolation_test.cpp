// While an answer's tasks are written (in pieces, the loop turning between them), a list read on
// the same connection sees the table as before the apply or as after it, never a part of it: also
// when the apply fails half way and takes its rows back.

#include "sync_fixture.h"

#include <QTimer>

namespace vel::test {
namespace apply_isolation_test {

using J = FakeSyncServer::Json;

constexpr int kTasks = 1200;

ResponseProcessAll answerWithTasks() {
    J a = emptyProcessAllAnswer();
    for (int i = 0; i < kTasks; ++i)
        a["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(
                QStringLiteral("A0000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                {{"usn", std::to_string(10 + i)}, {"EmailPerformer", "owner@example.com"}}));
    return FastAnswerDecoder().processAll(QByteArray::fromStdString(a.dump()));
}

struct FaultAt {
    const char *name;
    double share; // of the clean apply's accesses; 0: no fault
};

class NoDirtyReadDuringApply : public SyncTest, public ::testing::WithParamInterface<FaultAt> {
protected:
    // Applies the answer while a list is read again on every turn of the loop; the counts seen.
    std::vector<qint64> applyWhileReading(const ResponseProcessAll &answer, bool &failed) {
        std::vector<qint64> seen;
        std::vector<QCoro::Task<>> reads;
        int reading = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (reading > 4) return;
            ++reading;
            auto one = [](SqfliteService &db, std::vector<qint64> &out, int &n) -> QCoro::Task<> {
                auto r = db.read([](sqlite::Connection &c) {
                    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")).intOr(-1);
                });
                out.push_back(co_await std::move(r));
                --n;
            };
            reads.push_back(one(db, seen, reading));
        });
        ticker.start();
        failed = false;
        try {
            test::waitFor(applier->syncDbFromProcessAll(report, answer, session, timing, QString::fromStdString(kLogin),
                                                        userUid),
                          60000);
        } catch (const std::exception &) {
            failed = true;
        }
        ticker.stop();
        test::waitUntil([&] { return reading == 0; }, 10000);
        return seen;
    }
};

TEST_P(NoDirtyReadDuringApply, ListSeesNoneOrAll) {
    const ResponseProcessAll answer = answerWithTasks();
    qint64 accesses = 0;
    if (GetParam().share > 0) {
        // A clean apply first, to know where its pieces lie; then the same apply from the same
        // state fails at the chosen access.
        sqlite::FaultInjection::clear();
        test::waitFor(
                applier->syncDbFromProcessAll(report, answer, session, timing, QString::fromStdString(kLogin), userUid),
                60000);
        accesses = sqlite::FaultInjection::accessCount();
        db.database().exec(QStringLiteral("DELETE FROM Tasks"));
        sqlite::FaultInjection::failNthAccess(int(accesses * GetParam().share));
    }
    bool failed = false;
    const auto seen = applyWhileReading(answer, failed);
    sqlite::FaultInjection::clear();
    EXPECT_EQ(failed, GetParam().share > 0);
    const qint64 stored = count(QStringLiteral("SELECT COUNT(*) FROM Tasks"));
    EXPECT_EQ(stored, failed ? 0 : kTasks);
    EXPECT_FALSE(seen.empty());
    for (qint64 n : seen) EXPECT_TRUE(n == 0 || n == kTasks) << "a list saw " << n << " tasks";
}

INSTANTIATE_TEST_SUITE_P(NoDirtyReadDuringApply, NoDirtyReadDuringApply,
                         ::testing::Values(FaultAt{"clean", 0}, FaultAt{"failsInTheSecondPiece", 0.5},
                                           FaultAt{"failsInTheLastPiece", 0.9}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace apply_isolation_test
} // namespace vel::test
