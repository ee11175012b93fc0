// The first full download after a sign-in: one ProcessAll that asks for everything, decoded and
// written on a worker, against the loopback server and a real database file.

#include "sync_fixture.h"

#include "core/http_client/http_types.h"
#include "data/sync/first_download/first_download.h"
#include "support/loop_watch.h"

namespace vel::test {
namespace {

// Pads the number to 12 decimal digits, so uidOf(42) ends in 000000000042. Different numbers give
// different uids, and their text order is their number order.
QString uidOf(int i) { return QStringLiteral("0B8C7D1E-1111-4A2B-9C3D-%1").arg(i, 12, 10, QLatin1Char('0')); }

class FirstDownloadTest : public SyncTest {
protected:
    // Takes the signed-in state of the fixture. The token is left empty, so the password is the
    // only credential and clearing it leaves none.
    FirstDownloadStart start() {
        return FirstDownloadStart{QString::fromStdString(kLogin),
                                  QString::fromStdString(kPassword),
                                  std::nullopt,
                                  sessionId,
                                  db.databasePath(),
                                  *session,
                                  QString::fromStdString(kLogin),
                                  userUid};
    }
    // Every message up to the last one.
    std::vector<FirstDownloadMessage> drain(std::shared_ptr<FirstDownload> d) {
        std::vector<FirstDownloadMessage> out;
        while (true) {
            // The 60 seconds are for each message, not for the whole download.
            std::optional<FirstDownloadMessage> m = waitFor(d->next(), 60000);
            // An empty message means the download ended with neither a success nor an exception,
            // so the last element may then be a log line, or the list may be empty.
            if (!m) return out;
            out.push_back(std::move(*m));
            // Looks at the stored element because m has been moved from. Returning here means
            // next() is not called again after the closing message.
            if (std::holds_alternative<ResponseFromIsolate>(out.back()) ||
                std::holds_alternative<ExceptionFromIsolate>(out.back()))
                return out;
        }
    }
    // Needs at least one message. A last message that is not an exception gives an empty string,
    // which is why the tests compare with "" to check for success.
    static QString failureOf(const std::vector<FirstDownloadMessage> &m) {
        const auto *e = std::get_if<ExceptionFromIsolate>(&m.back());
        return e ? e->error : QString();
    }
};

TEST_F(FirstDownloadTest, RequestAsksForEverythingInProtocolOrder) {
    const auto json = buildFirstDownloadRequest(start());
    std::vector<std::string> keys;
    // Relies on the JSON object keeping its keys in the order they were added. A sorted object
    // could not end with clear_session_changes.
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    ASSERT_EQ(keys.size(), 35u);
    EXPECT_EQ(keys.front(), "name");
    EXPECT_EQ(keys[3], "system_name");
    EXPECT_EQ(json["system_name"], "iphoneos");
    EXPECT_EQ(keys[14], "ver_emps");
    EXPECT_EQ(json["ver_emps"].dump(), R"([{"uid":"current_user","usn":0}])");
    EXPECT_TRUE(json["user_token"].is_null());
    EXPECT_EQ(keys.back(), "clear_session_changes");
    // The order travels as text, not as a number.
    EXPECT_EQ(json["clear_session_changes"]["str_order"], "1000000000");
}

TEST_F(FirstDownloadTest, TenThousandTasksArriveInOneTransactionWhileTheLoopKeepsTurning) {
    for (int i = 0; i < 10000; ++i)
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(i), {{"Name", "Task " + std::to_string(i)}}));
    using J = FakeSyncServer::Json;
    // Stages come nested inside their board's record, not as a list of their own, so storing them
    // depends on the board being unpacked.
    J stages = J::array();
    for (int s = 1; s <= 3; ++s)
        stages.push_back(serverRecord<StageResponse>(QStringLiteral("0B8C7D1E-2222-4A2B-9C3D-00000000000%1").arg(s)));
    server.edit(
            kLogin, "boards",
            serverRecord<BoardResponse>(QStringLiteral("0B8C7D1E-3333-4A2B-9C3D-000000000001"), {{"Stages", stages}}));

    // Must exist before the download starts, so that the whole run is measured.
    LoopWatch watch;
    auto messages = drain(FirstDownload::start(start()));
    // Read before the queries below, which run on this same thread and would hold up the loop
    // themselves.
    const qint64 gap = watch.longestGapMs();
    ASSERT_EQ(failureOf(messages).toStdString(), "");
    // Log lines first, then the commit's count, then the success.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<LogMessage>(messages.front()));
    // The commit is the last message but one. The size check above keeps this index from wrapping
    // around.
    const auto *commit = std::get_if<ResponseFromCommit>(&messages[messages.size() - 2]);
    ASSERT_TRUE(commit);
    // The sum is 10005. The user's record is in the answer although this test never put one on the
    // server.
    EXPECT_EQ(commit->recordsWritten, 10000 + 1 + 3 + 1) << "tasks, the board, its stages and the user";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 10000);
    EXPECT_EQ(db.database().query(QStringLiteral("SELECT orderNew FROM Stages ORDER BY orderNew")).size(), 3u);
    // The test gives the stages neither a board nor an order, so the rows are expected to carry
    // the uid of the enclosing board and their position in its list: 0, 1 and 2.
    EXPECT_EQ(
            count(QStringLiteral(
                    "SELECT COUNT(*) FROM Stages WHERE boardUid = '0B8C7D1E-3333-4A2B-9C3D-000000000001' AND orderNew IN (0.0, 1.0, 2.0)")),
            3);
    // The one row is the account's own, yet isCurrentUser is 0.
    EXPECT_EQ(
            count(QStringLiteral(
                    "SELECT COUNT(*) FROM Users WHERE isCurrentUser = 0 AND needSendObject = 0 AND isTempEntity = 0")),
            1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE canShowTask = -1")), 0)
            << "the visibility pass ran";
    // The gap is only printed, since it varies with the machine. The check that follows asks just
    // that the loop turned at all.
    std::printf("[ FIGURE ] first download of 10000 tasks: longest main-loop gap %lld ms\n", (long long)gap);
    EXPECT_GT(watch.ticks(), 0) << "the main loop turned while the worker decoded and wrote";
}

// The cases run one after another on the same database and server, so each must leave both tables
// empty and no trigger behind for the next.
TEST_F(FirstDownloadTest, FailuresEndInOneExceptionAndWriteNothing) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(1)));
    struct Case {
        const char *name;
        // Called after start() has filled the parameters and before the download begins, so it can
        // change the parameters, the server or the database.
        std::function<void(FirstDownloadStart &)> arrange;
        // Left empty where the text is not compared; the case then only requires that the last
        // message is an exception.
        QString error;
    };
    const std::vector<Case> cases = {
            {"no credentials", [](FirstDownloadStart &s) { s.password.reset(); },
             QStringLiteral("Password and userToken are null")},
            {"server error",
             [this](FirstDownloadStart &) { server.fail("ProcessAll", FakeSyncServer::Fault::Status500); },
             {}},
            {"answer not JSON",
             [this](FirstDownloadStart &) { server.fail("ProcessAll", FakeSyncServer::Fault::BadJson); },
             {}},
            // The last table of the answer refuses its row: the tasks before it are rolled back too.
            {"insert refused",
             [this](FirstDownloadStart &) {
                 // By the time this trigger aborts the insert into Users, the task has been
                 // written in the same transaction, so the zero count of Tasks below shows the
                 // rollback and not just an early stop.
                 db.database().exec(QStringLiteral(
                         "CREATE TRIGGER refuse_users BEFORE INSERT ON Users BEGIN SELECT RAISE(ABORT, 'refused'); END"));
             },
             {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FirstDownloadStart s = start();
        c.arrange(s);
        auto messages = drain(FirstDownload::start(s));
        ASSERT_TRUE(std::holds_alternative<ExceptionFromIsolate>(messages.back()));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(failureOf(messages), c.error);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Users")), 0);
        // IF EXISTS because only the last case creates the trigger.
        db.database().exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_users"));
    }
}

// A record late in the answer does not decode: it is left out, and everything else arrives.
TEST_F(FirstDownloadTest, AnAnswerWithoutEndStopsAtTheProcessAllLimit) {
    FakeReply reply;
    // Spaces are legal before a JSON value, so 256 KiB of them repeated without end give a parser
    // nothing to reject, and the size limit has to end the download.
    reply.body = std::string(256 << 10, ' ');
    reply.endless = true;
    // Shared with the reply handed to the server, so the test can still read how many bytes went
    // out.
    reply.sent = std::make_shared<std::atomic<long long>>(0);
    server.http().enqueue("ProcessAll", reply);
    const auto messages = drain(FirstDownload::start(start()));
    // The error text must contain the limit itself, which tells this failure from a timeout or a
    // broken connection.
    EXPECT_TRUE(failureOf(messages).contains(QString::number(AnswerLimit::kProcessAll))) << failureOf(messages).toStdString();
    // Counted on the sending side, where bytes can leave before the client has read them, hence
    // the 16 MiB of slack above the limit.
    EXPECT_LT(*reply.sent, AnswerLimit::kProcessAll + (qint64(16) << 20));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 0);
}

// The answer's connection is cut in the middle of its tasks: the download asks again (after 2 s)
// and stores the whole second answer, once, with nothing of the cut one.
TEST_F(FirstDownloadTest, ACutAnswerIsAskedForAgainAndStoredWhole) {
    for (int i = 0; i < 400; ++i)
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(i), {{"Name", "Task " + std::to_string(i)}}));
    // Changes only the next ProcessAll answer, so the second request gets the full one.
    server.http().alterNext("ProcessAll", [](FakeReply &reply) {
        // The cut is an offset into the plain text. With compression on, it would not match the
        // bytes on the wire.
        reply.gzip = false;
        reply.cutAfter = reply.body.find("Task 200");
    });
    auto messages = drain(FirstDownload::start(start()));
    ASSERT_EQ(failureOf(messages).toStdString(), "");
    EXPECT_EQ(server.requestCountFor("ProcessAll"), 2u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 400);
    // Comparing in upper case catches the same task stored twice under uids that differ only in
    // letter case. Together with the total above, 400 means no duplicates.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT upper(uid)) FROM Tasks")), 400);
}

TEST_F(FirstDownloadTest, ARecordThatDoesNotDecodeIsLeftOut) {
    auto answer = emptyProcessAllAnswer();
    answer["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(uidOf(2)));
    // The UID is a number where text is expected, so this record fails to decode while the task
    // added above it is sound.
    answer["card_msgs"]["list_add_objects"].push_back(FakeSyncServer::Json{{"UID", 5}});
    // The hand-built answer stands in for the one the server would make from its own records,
    // which is how a malformed record gets in.
    server.http().enqueue("ProcessAll", FakeReply::json(answer.dump()));
    auto messages = drain(FirstDownload::start(start()));
    ASSERT_TRUE(std::holds_alternative<ResponseFromIsolate>(messages.back()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 1);
}

TEST_F(FirstDownloadTest, AnEndedSessionWritesNothing) {
    server.edit(kLogin, "tasks", serverRecord<TaskResponse>(uidOf(1)));
    FirstDownloadStart s = start();
    // Comes after start(), so the download carries a session that was valid when it was asked for
    // and has ended by the time of the write.
    TaskSyncSession::bindSync(db.database(), std::nullopt); // signed out before the write
    auto messages = drain(FirstDownload::start(s));
    // A commit that wrote nothing still sends its message, with a zero count and an empty list, so
    // it is found in the same place as after a real write.
    const auto *commit = std::get_if<ResponseFromCommit>(&messages[messages.size() - 2]);
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->recordsWritten, 0);
    EXPECT_TRUE(commit->taskUids.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 0);
}

// The lists already open (a new account's home shows while its download runs) are told which
// tasks the download stored: the tasks themselves and the tasks that got files or messages, each
// once, and not a record left out.
TEST_F(FirstDownloadTest, ItNamesTheTasksItStoredAndTheTasksThatGotFilesOrMessages) {
    auto answer = emptyProcessAllAnswer();
    answer["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(uidOf(1)));
    answer["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(uidOf(2)));
    // The number in Name keeps this record from decoding, so uidOf(9) must not be named.
    answer["tasks"]["list_add_objects"].push_back(FakeSyncServer::Json{{"UID", uidOf(9).toStdString()}, {"Name", 5}});
    // Task 1 is in the answer itself and also gets a file, which checks that it is named once and
    // not twice.
    answer["task_files"]["list_add_objects"].push_back(serverRecord<TaskFileResponse>(
            uidOf(101), {{"TaskUID", uidOf(1).toStdString()}, {"FileUID", uidOf(101).toStdString()}}));
    // Tasks 3 and 4 have no record in this answer. They are named only because a file and a
    // message point to them.
    answer["task_files"]["list_add_objects"].push_back(serverRecord<TaskFileResponse>(
            uidOf(102), {{"TaskUID", uidOf(3).toStdString()}, {"FileUID", uidOf(102).toStdString()}}));
    answer["task_msgs"]["list_add_objects"].push_back(
            serverRecord<TaskMessageResponse>(uidOf(201), {{"TaskUID", uidOf(4).toStdString()}}));
    server.http().enqueue("ProcessAll", FakeReply::json(answer.dump()));
    auto messages = drain(FirstDownload::start(start()));
    ASSERT_EQ(failureOf(messages).toStdString(), "");
    const auto *commit = std::get_if<ResponseFromCommit>(&messages[messages.size() - 2]);
    ASSERT_TRUE(commit);
    QStringList named = commit->taskUids;
    // Sorted so the check does not depend on the order of the names. The padded uids sort as 1, 2,
    // 3, 4.
    named.sort();
    EXPECT_EQ(named, (QStringList{uidOf(1), uidOf(2), uidOf(3), uidOf(4)}));
}

TEST_F(FirstDownloadTest, AnswerWithoutTaskListStillWritesTheOtherTables) {
    auto answer = emptyProcessAllAnswer();
    // Here list_add_objects is missing altogether, which is not the same as being present and
    // empty. The tag must be stored all the same.
    answer["tasks"] = FakeSyncServer::Json{{"list_delete_objects", FakeSyncServer::Json::array()}};
    answer["tags"]["list_add_objects"].push_back(
            serverRecord<TagResponse>(QStringLiteral("0B8C7D1E-4444-4A2B-9C3D-000000000001")));
    server.http().enqueue("ProcessAll", FakeReply::json(answer.dump()));
    auto messages = drain(FirstDownload::start(start()));
    ASSERT_EQ(failureOf(messages).toStdString(), "");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tags")), 1);
}

TEST_F(FirstDownloadTest, TheAccountsOwnRecordIsStoredUnderTheUsersUid) {
    // The server names it "current_user"; a later profile change looks it up by the user's uid.
    auto messages = drain(FirstDownload::start(start()));
    ASSERT_EQ(failureOf(messages).toStdString(), "");
    const auto rows = db.database().query(QStringLiteral("SELECT uid, login FROM Users"));
    // Exactly one row, so a second copy left under "current_user" would fail here.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value("uid").textOr(), userUid);
    EXPECT_EQ(rows.front().value("login").textOr(), QString::fromStdString(kLogin));
}

TEST_F(FirstDownloadTest, StoppingLetsGoOfTheCallerWaitingForAMessage) {
    FakeReply slow = FakeReply::json(emptyProcessAllAnswer().dump());
    // Two seconds keep the download waiting for its answer well past the 50 ms pump below, so
    // stop() arrives in the middle of the request.
    slow.delayMs = 2000;
    server.http().enqueue("ProcessAll", slow);
    auto download = FirstDownload::start(start());
    // Reads messages (the request's log lines) until there are none.
    bool ended = false;
    int logLines = 0;
    // The coroutine takes everything as parameters and captures nothing. Parameters are copied
    // into its frame, while captures would die with the lambda object at the first suspension. The
    // two pointers refer to locals of the test, which must outlive the reader.
    auto reader = [](std::shared_ptr<FirstDownload> d, bool *ended, int *logLines) -> QCoro::Task<> {
        while (true) {
            auto next = d->next();
            std::optional<FirstDownloadMessage> m = co_await std::move(next);
            if (!m) break;
            if (std::holds_alternative<LogMessage>(*m)) ++*logLines;
        }
        *ended = true;
    }(download, &ended, &logLines);
    // Gives the reader time to take the log lines and come to rest in next(), the state stop() has
    // to release.
    pump(50);
    EXPECT_FALSE(ended) << "the answer is still on its way";
    download->stop();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5000)) << "the waiting caller is let go";
    // Asks again after the stop: a later next() must also come back empty and not wait for a
    // message.
    std::optional<FirstDownloadMessage> after = waitFor(download->next(), 1000);
    EXPECT_FALSE(after) << "a stopped download answers none at once";
}

} // namespace
} // namespace vel::test
