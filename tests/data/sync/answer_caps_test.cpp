// A hostile sync server: answers without end and answers that trickle in. Each kind of answer
// ends at its own limit, the loop keeps turning while it is read, and a stalled answer gives up.

#include "sync_fixture.h"

#include "core/http_client/dio_client.h"
#include "core/http_client/http_transport.h"
#include "core/http_client/http_types.h"
#include "support/loop_watch.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace vel::test {
namespace answer_caps_test {

class AnswerCapsByKind : public SyncTest {
protected:
    // The next answer to `action` comes without end; returns the count of bytes it wrote.
    std::shared_ptr<std::atomic<long long>> endless(const std::string &action) {
        FakeReply reply;
        reply.body = R"({"tasks":{"list_add_objects":[)" + std::string(256 << 10, ' ');
        reply.endless = true;
        reply.sent = std::make_shared<std::atomic<long long>>(0);
        server.http().enqueue(action, reply);
        return reply.sent;
    }
};

TEST_F(AnswerCapsByKind, EachSyncAnswerEndsAtItsKindsLimitWithoutHoldingTheLoop) {
    struct Case {
        const char *action;
        qint64 limit;
        std::function<QCoro::Task<>(UserService &, const QString &, SyncRunDiagnostics)> call;
    };
    const Case cases[] = {
            {"getsessionchanges", AnswerLimit::kSessionChanges,
             [](UserService &u, const QString &s, SyncRunDiagnostics d) -> QCoro::Task<> {
                 auto job = u.getSessionChanges(s, d);
                 co_await std::move(job);
             }},
            {"sessionexists", AnswerLimit::kSmallAction,
             [](UserService &u, const QString &s, SyncRunDiagnostics d) -> QCoro::Task<> {
                 auto job = u.sessionExist(s, d);
                 co_await std::move(job);
             }},
            {"PutAll", AnswerLimit::kPutAll,
             [](UserService &u, const QString &, SyncRunDiagnostics d) -> QCoro::Task<> {
                 auto job = u.putAllRequest(Json::object(), d);
                 co_await std::move(job);
             }},
            {"ProcessAll", AnswerLimit::kProcessAll,
             [](UserService &u, const QString &s, SyncRunDiagnostics d) -> QCoro::Task<> {
                 auto job = u.processAllRequest(Json::object({{"str_uid_session", s.toStdString()}}), d);
                 co_await std::move(job);
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        auto sent = endless(c.action);
        LoopWatch watch;
        try {
            test::waitFor(c.call(*users, sessionId, diag()), 120000);
            ADD_FAILURE() << "the endless answer was taken";
        } catch (const HttpRequestError &e) {
            EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
            EXPECT_EQ(e.message(), QStringLiteral("The answer is larger than its limit of %1 bytes").arg(c.limit));
        }
        // What was held is let go off the loop too.
        test::waitUntil([] { return false; }, 100);
        // Joined on the loop, the endless answer held it for 192 ms and more; the bound leaves room
        // for a loaded machine's scheduling (the benchmark measures the holds themselves).
        EXPECT_LT(watch.longestGapMs(), std::max<qint64>(150, test::kFrameMs));
        // Read up to the limit, not on: the rest stays in the socket buffers at most.
        EXPECT_LT(*sent, c.limit + (qint64(16) << 20));
    }
}

class DownloadPastItsSize : public SyncTest {};

TEST_F(DownloadPastItsSize, BytesPastTheDeclaredSizeEndTheDownloadAndLeaveNothing) {
    QTemporaryDir folder;
    FakeReply reply;
    reply.body = std::string(10 << 20, 'x');
    reply.contentType = "application/octet-stream";
    reply.headers["foto_usn_entity"] = "3";
    server.http().enqueue("downloadfile", reply);
    try {
        test::waitFor(users->downloadFile(Json::object({{"file_uid", "F1"}}), folder.path(), diag(), qint64(1000)));
        ADD_FAILURE() << "the file was stored whole";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
        EXPECT_EQ(e.message(), QStringLiteral("The file is larger than its declared size of 1000 bytes"));
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // The declared size itself is taken whole; no declared size leaves the kind's own limit.
    for (const std::optional<qint64> declared : {std::optional<qint64>(1000), std::optional<qint64>()}) {
        reply.body = std::string(1000, 'y');
        server.http().enqueue("downloadfile", reply);
        const auto file =
                test::waitFor(users->downloadFile(Json::object({{"file_uid", "F1"}}), folder.path(), diag(), declared));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->body->readAll(), QByteArray(1000, 'y'));
    }
}

TEST(AnswerCapsByKindStall, AnAnswerThatTricklesInGivesUpWhenTheReceiveLimitRunsOut) {
    FakeHttpServer slow;
    FakeReply reply;
    reply.body = R"({"result":"ok"})";
    reply.trickleMs = 20;
    slow.enqueue("/", reply);
    auto request = std::make_shared<HttpRequest>();
    request->method = QStringLiteral("POST");
    request->url = slow.origin() + QStringLiteral("/");
    request->connectTimeoutMs = 2000;
    request->sendTimeoutMs = 2000;
    // A byte every 20 ms never makes the progress that restarts the limit.
    request->receiveTimeoutMs = 400;
    auto transport = HttpTransport::create();
    try {
        test::waitFor(transport->send(request), 20000);
        ADD_FAILURE() << "the trickle was waited for";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.httpKind(), HttpErrorKind::ReceiveTimeout);
        EXPECT_EQ(e.message(), QStringLiteral("The answer stalled: fewer than 16384 bytes arrived within 400 ms"));
    }
}

// A sort renumbers tens of thousands of tasks and syncs them in one PutAll, whose answer gives each
// back as the server now keeps it: far past the fixed PutAll limit. A request that long allows an
// answer that long: it is taken and stored, and nothing is left to send again.
class LongPutAll : public SyncTest {};

TEST_F(LongPutAll, AnAnswerGivingBackALongRequestsRecordsIsTakenPastTheFixedLimit) {
    // 1 800 tasks with long comments make an answer of some 74 MB (over 64 MB). Each comment is
    // its own random text, longer than the window of gzip, so the answer compresses as real text
    // does and not as a bomb.
    const int tasks = 1800;
    QRandomGenerator random(7);
    const auto uidOf = [](int i) {
        return QStringLiteral("0B7A5C3E-0000-4C1B-9E55-%1").arg(i, 12, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < tasks; ++i) {
        std::string comment(40 << 10, ' ');
        for (char &c : comment) c = char('a' + random.bounded(26));
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(i), {{"Comment", comment}, {"OrderNew", "1.0"}}));
    }
    // Tens of megabytes each way: the steps are given a minute each.
    const int long_ = 60000;
    auto processRequest =
            test::waitFor(builder->generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid), long_);
    auto answer = test::waitFor(users->processAllRequest(processRequest.toJson(), diag()), long_);
    ASSERT_TRUE(answer);
    test::waitFor(
            applier->syncDbFromProcessAll(report, *answer, session, timing, QString::fromStdString(kLogin), userUid),
            long_);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), tasks);
    // The sort: every task gets a new order.
    db.database().execute(QStringLiteral(
            "UPDATE Tasks SET orderNew = rowid * 2.0, orderNewUsn = orderNewUsn + 1, usn = 0, needSendObject = 1"));
    const double seventh =
            db.database().scalar(QStringLiteral("SELECT orderNew FROM Tasks WHERE uid = ?"), {uidOf(7)}).realOr(-1);

    auto request = test::waitFor(
            builder->generateRequestPutAll(syncLogger(), *answer, sessionId, Settings{}, timing, userUid), long_);
    auto put = test::waitFor(users->putAllRequest(request.toJson(), diag()), long_);
    ASSERT_TRUE(put);
    test::waitFor(applier->syncDbFromPutAll(report, *put, session, timing, userUid), long_);
    EXPECT_EQ(put->tasksResponse.listChangeObjects.size(), tasks);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE usn = 0 OR needSendObject = 1")), 0);
    EXPECT_DOUBLE_EQ(std::stod(server.record(kLogin, "tasks", uidOf(7).toStdString())->value("OrderNew", "")), seventh);
}

} // namespace answer_caps_test
} // namespace vel::test
