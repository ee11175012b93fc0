// The protocol client against the loopback server: the 503 rule, rejected answers, the upload
// form and the download answer.

#include "sync_fixture.h"

#include "core/http_client/http_types.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>

namespace vel::test {
namespace {

class UserServiceTest : public SyncTest {};

QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_F(UserServiceTest, UnavailableServerGivesNoAnswerOtherStatusesFailWithTheAnswerText) {
    server.fail("ProcessAll", FakeSyncServer::Fault::Html503);
    EXPECT_FALSE(test::waitFor(
            users->processAllRequest(Json::object({{"str_uid_session", sessionId.toStdString()}}), diag())));

    server.http().enqueue("ProcessAll", FakeReply{500, "<html>down</html>", "text/html"});
    try {
        test::waitFor(users->processAllRequest(Json::object({{"str_uid_session", sessionId.toStdString()}}), diag()));
        FAIL() << "no failure";
    } catch (const GeneralError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error with method processAllRequest() [UserService]: ")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" <html>down</html>")));
    }
    // One finding from the decoding, none more under the prepare tag.
    int decodeFindings = 0, prepareFindings = 0;
    for (const auto &f : report->findings) {
        decodeFindings += f.site == QLatin1String("UserService.processAllRequest.decode");
        prepareFindings += f.site == QLatin1String("UserService.processAllRequest.prepare");
    }
    EXPECT_EQ(decodeFindings, 2);
    EXPECT_EQ(prepareFindings, 0);
}

TEST_F(UserServiceTest, A503ThatDecodesIsReturned) {
    server.http().enqueue("ProcessAll", FakeReply::json(emptyProcessAllAnswer().dump(), 503));
    EXPECT_TRUE(test::waitFor(users->processAllRequest(Json::object(), diag())));
}

TEST_F(UserServiceTest, RejectedOrganisationAnswersAreReturnedAndLeaveOneFinding) {
    server.http().enqueue("setadmin", FakeReply::json(R"({"error_code":7,"error_string":"no"})"));
    const auto refused = test::waitFor(users->updateEmpRole(Json::object(), diag()));
    EXPECT_EQ(refused.errorCode, 7);
    ASSERT_EQ(report->findings.size(), 1u);
    EXPECT_EQ(report->findings[0].apiCode, 7);
    EXPECT_EQ(report->findings[0].problem, DiagnosticProblem::apiRejected);

    server.http().enqueue("setadmin", FakeReply::json(R"({"error_code":0.0,"error_string":""})"));
    EXPECT_EQ(test::waitFor(users->updateEmpRole(Json::object(), diag())).errorCode, 0);
    EXPECT_EQ(report->findings.size(), 1u);
    // addemp2 demands a whole number.
    server.http().enqueue("addemp2", FakeReply::json(R"({"error_code":0.0,"error_string":""})"));
    EXPECT_THROW(test::waitFor(users->addEmpToOrg(Json::object(), diag())), DecodeError);
}

TEST_F(UserServiceTest, DelempWrapsEveryFailureAndCountsARefusalAsZero) {
    server.http().enqueue("delemp", FakeReply::json(R"({"error_code":4,"error_string":"no"})"));
    EXPECT_EQ(test::waitFor(users->deleteEmpFromOrg(Json::object(), diag())), 0);
    server.fail("delemp", FakeSyncServer::Fault::Drop, 3);
    ScopedFakeTime time;
    EXPECT_THROW(waitRetrying(users->deleteEmpFromOrg(Json::object(), diag()), time.timers), GeneralError);
}

TEST_F(UserServiceTest, UploadSendsTheFilePartFirstAndOnlyFieldsWithValues) {
    test::waitFor(users->sendFile({{QStringLiteral("str_uid_session"), sessionId},
                                   {QStringLiteral("foto_login"), std::nullopt},
                                   {QStringLiteral("file_usn_entity"), QStringLiteral("12")}},
                                  std::nullopt, diag()));
    const auto sent = server.requestsFor("uploadFile");
    ASSERT_EQ(sent.size(), 1u);
    bool hasFile = false, hasLogin = false;
    for (const auto &p : sent[0].formParts) {
        if (p.name == "file") {
            hasFile = true;
            EXPECT_EQ(p.filename, "empty.txt");
            EXPECT_TRUE(p.content.empty());
        }
        hasLogin = hasLogin || p.name == "foto_login";
    }
    EXPECT_TRUE(hasFile);
    EXPECT_FALSE(hasLogin);
    EXPECT_EQ(sent[0].formField("file_usn_entity"), "12");
}

TEST_F(UserServiceTest, DownloadGivesNothingFor519AndAnyOtherAnswerWithItsBytes) {
    QTemporaryDir folder;
    EXPECT_FALSE(test::waitFor(
            users->downloadFile(Json::object({{"str_uid_session", sessionId.toStdString()}, {"file_uid", "nope"}}),
                                folder.path(), diag())));
    EXPECT_TRUE(entriesOf(folder.path()).isEmpty());
    server.http().enqueue("downloadfile", FakeReply{404, "gone", "text/plain"});
    const auto file = test::waitFor(users->downloadFile(Json::object(), folder.path(), diag()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->statusCode, 404);
    EXPECT_EQ(file->body->readAll(), QByteArray("gone"));
}

TEST_F(UserServiceTest, DownloadCapAPhotoPastItsLimitIsRefusedAndAFileOfTheSameSizeIsNot) {
    QTemporaryDir folder;
    const QByteArray big((16 << 20) + 1, 'p');
    for (const char *field : {"foto_uid", "file_uid"}) {
        SCOPED_TRACE(field);
        server.http().enqueue("downloadfile", FakeReply{200, big.toStdString(), "application/octet-stream"});
        auto download = users->downloadFile(
                Json::object({{"str_uid_session", sessionId.toStdString()}, {field, "U-1"}}), folder.path(), diag());
        if (std::string(field) == "foto_uid") {
            try {
                test::waitFor(std::move(download));
                ADD_FAILURE() << "a photo past its limit was taken";
            } catch (const HttpRequestError &e) {
                EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
                EXPECT_TRUE(e.message().contains(QStringLiteral("larger than its limit"))) << e.message().toStdString();
            }
            EXPECT_TRUE(entriesOf(folder.path()).isEmpty());
        } else {
            const auto file = test::waitFor(std::move(download));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->size(), big.size());
        }
    }
}

// A message file far larger than the read buffer: it is on disk, in a file of its own, while the
// rest of it is still on the way, and in its place whole once moved.
TEST_F(UserServiceTest, DownloadCapALargeFileIsWrittenAsItArrivesAndMovedIntoPlaceWhole) {
    QTemporaryDir folder;
    QByteArray content(40 << 20, '\0');
    for (qsizetype i = 0; i < content.size(); i += 4096) content[i] = char('a' + (i / 4096) % 26);
    std::promise<void> release;
    auto released = release.get_future().share();
    FakeReply reply{200, content.toStdString(), "application/octet-stream"};
    reply.midwayAt = size_t(content.size() / 2);
    reply.midway = [released] { released.wait(); };
    server.http().enqueue("downloadfile", reply);
    auto download = users->downloadFile(
            Json::object({{"str_uid_session", sessionId.toStdString()}, {"file_uid", "F-1"}}), folder.path(), diag());
    std::optional<std::optional<DownloadedFile>> result;
    auto run = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(download)); };
    auto running = run();
    // Half of it sits in the download's own file while the server holds the rest back.
    const auto partSize = [&] {
        const auto names = entriesOf(folder.path());
        return names.size() == 1 ? QFileInfo(folder.filePath(names.front())).size() : qint64(-1);
    };
    const bool halfOnDisk = test::waitUntil([&] { return partSize() >= content.size() / 2; }, 30000);
    release.set_value();
    ASSERT_TRUE(halfOnDisk) << partSize();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(*result);
    const QString target = folder.filePath(QStringLiteral("movie.bin"));
    (*result)->body->moveTo(target);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{QStringLiteral("movie.bin")});
    QFile placed(target);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(placed.readAll() == content);
}

// However the answer ends short of whole, the folder is left as it was.
TEST_F(UserServiceTest, DownloadCapACutOrOverLimitAnswerLeavesNothingBehind) {
    QTemporaryDir folder;
    const std::string file(3 << 20, 'f');
    struct Case {
        const char *name;
        FakeReply reply;
        HttpErrorKind kind;
    };
    FakeReply cut{200, file, "application/octet-stream"};
    cut.cutAfter = file.size() / 2;
    FakeReply plain{200, std::string((16 << 20) + 1, 'p'), "application/octet-stream"};
    FakeReply zipped = plain;
    zipped.gzip = true;
    const Case cases[] = {
            {"cut connection", cut, HttpErrorKind::ConnectionError},
            {"plain past the photo limit", plain, HttpErrorKind::BadResponse},
            {"gzip inflating past the photo limit", zipped, HttpErrorKind::BadResponse},
    };
    ScopedFakeTime time;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A cut connection is tried three times; each attempt is cut.
        for (int i = 0; i < 3; ++i) server.http().enqueue("downloadfile", c.reply);
        try {
            waitRetrying(users->downloadFile(
                                 Json::object({{"str_uid_session", sessionId.toStdString()}, {"foto_uid", "U-1"}}),
                                 folder.path(), diag()),
                         time.timers);
            ADD_FAILURE() << "an answer that did not arrive whole was taken";
        } catch (const HttpRequestError &e) {
            EXPECT_EQ(e.httpKind(), c.kind) << e.message().toStdString();
        }
        EXPECT_TRUE(entriesOf(folder.path()).isEmpty()) << entriesOf(folder.path()).join(u' ').toStdString();
        server.http().clearScripted();
    }
}

TEST_F(UserServiceTest, ClearSessionChangesSendsTheOrderAsANumberAndPutAllSizeChoosesTimeouts) {
    test::waitFor(users->clearSessionChanges(sessionId, 42, diag()));
    const auto sent = server.requestsFor("clearsessionchanges");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Json::parse(sent[0].body)["str_order"].is_number_integer());
    EXPECT_EQ(sent[0].header("content-encoding"), "gzip");
    EXPECT_EQ(sent[0].header("user-agent").rfind(kClientSystemName, 0), 0u);
    EXPECT_EQ(UserServiceImpl::putAllTimeouts(5'242'880), std::make_pair(qint64(300'000), qint64(180'000)));
    EXPECT_EQ(UserServiceImpl::putAllTimeouts(5'242'881), std::make_pair(qint64(600'000), qint64(300'000)));
}

// The PutAll's debug line counts the JSON text's characters as the text's QString does, also past
// the basic plane (a pair of units each), without the QString being made.
TEST_F(UserServiceTest, PutAllSizeLineCountsTheTextsCharacters) {
    static QStringList said;
    said.clear();
    const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { said << text; });
    const Json request{{"str_uid_session", sessionId.toStdString()}, {"settings", "Задача 😀 ü"}};
    auto answer = test::waitFor(users->putAllRequest(request, diag()));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(answer);
    const qsizetype chars = QString::fromStdString(request.dump()).size();
    const QString line = QStringLiteral("PutAllRequest: JSON size: %1 chars, GZIP size: ").arg(chars);
    EXPECT_TRUE(std::any_of(said.cbegin(), said.cend(), [&](const QString &s) { return s.startsWith(line); }))
            << said.join(u'\n').toStdString();
}

// A request sent from its records, written and compressed a record at a time, reaches the server
// as the same text as the one written out whole, compressed to as many bytes, and its size line
// counts the same text. (The text is long enough for the writer to run ahead of the compressor and
// wait for it.)
TEST_F(UserServiceTest, PutAllFromRecordsSendsTheBytesOfTheWholeText) {
    PutAllRequest request{.sessionUid = sessionId};
    for (int i = 0; i < 9000; ++i)
        request.tasks.push_back(TaskResponse::fromJson(serverRecord<TaskResponse>(
                QStringLiteral("task-%1").arg(i),
                {{"Name", "Задача 😀 \"" + std::to_string(i) + "\""}, {"OrderNew", std::to_string(i) + ".5"}})));
    request.tasksRem = {{.uid = "gone"}};
    server.http().keepRequestBodies(true);
    static QStringList said;
    said.clear();
    const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { said << text; });
    auto whole = test::waitFor(users->putAllRequest(request.toJson(), diag()));
    auto sliced = test::waitFor(users->putAllRequest(std::make_shared<const PutAllRequest>(request), diag()));
    qInstallMessageHandler(previous);
    ASSERT_TRUE(whole && sliced);
    const auto sent = server.requestsFor("PutAll");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].rawBody, sent[0].rawBody);
    EXPECT_EQ(sent[1].body, request.toJson().dump());
    EXPECT_GT(sent[1].body.size(), std::size_t(6) << 20); // past the slices the writer may have ready
    // (The server's HTTP layer inflates what it receives: the compressed sizes are compared here.)
    const QString line =
            QStringLiteral("PutAllRequest: JSON size: %1 chars").arg(QString::fromStdString(sent[0].body).size());
    QStringList lines;
    for (const QString &s : said)
        if (s.startsWith(line)) lines << s;
    ASSERT_EQ(lines.size(), 2) << said.join(u'\n').toStdString();
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(sliced->tasksResponse.listChangeObjects.size(), whole->tasksResponse.listChangeObjects.size());
}

// A request whose head (up to its tasks) was written ahead goes as the same bytes as one written
// whole: with the head guessed right (the lists after the tasks filled in later), with it guessed
// wrong (a list before the tasks filled in later), and after another head was dropped unsent.
TEST_F(UserServiceTest, PutAllWithItsHeadWrittenAheadSendsTheBytesOfTheWholeText) {
    PutAllRequest request{.sessionUid = sessionId};
    for (int i = 0; i < 9000; ++i)
        request.tasks.push_back(TaskResponse::fromJson(serverRecord<TaskResponse>(
                QStringLiteral("task-%1").arg(i),
                {{"Name", "Задача 😀 \"" + std::to_string(i) + "\""}, {"OrderNew", std::to_string(i) + ".5"}})));
    PutAllRequest guessed = request;
    request.boardsRem = {{.uid = "board-gone"}};
    PutAllRequest tagged = request;
    tagged.tagsRem = {{.uid = "tag-gone"}};
    tagged.markersRem = {{.uid = "marker-gone"}};
    server.http().keepRequestBodies(true);
    { auto dropped = users->packPutAllAhead(std::make_shared<const PutAllRequest>(guessed)); }
    for (const PutAllRequest &sent : {request, tagged}) {
        auto whole = test::waitFor(users->putAllRequest(sent.toJson(), diag()));
        auto ahead = users->packPutAllAhead(std::make_shared<const PutAllRequest>(guessed));
        ASSERT_TRUE(ahead);
        auto written = test::waitFor(
                users->putAllRequest(std::make_shared<const PutAllRequest>(sent), std::move(ahead), diag()));
        ASSERT_TRUE(whole && written);
        const auto bodies = server.requestsFor("PutAll");
        ASSERT_GE(bodies.size(), 2u);
        const auto &last = bodies[bodies.size() - 1];
        EXPECT_EQ(last.rawBody, bodies[bodies.size() - 2].rawBody);
        EXPECT_EQ(last.body, sent.toJson().dump());
    }
}

TEST_F(UserServiceTest, PasswordChangeEndsAfterTwentySecondsWithoutRetry) {
    ScopedFakeTime time;
    server.fail("changepassword", FakeSyncServer::Fault::Stall, 1, 1500);
    bool done = false;
    std::exception_ptr error;
    auto call = [&]() -> QCoro::Task<> {
        try {
            auto c = users->changePassword(Json::object({{"name", kLogin}}));
            co_await std::move(c);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = call();
    ASSERT_TRUE(waitUntil([&] { return server.requestsFor("changepassword").size() == 1; }));
    time.timers.advance(UserServiceImpl::kChangePasswordLimitMs);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("changepassword"));
    } catch (...) {
        FAIL() << "not a time-out";
    }
    EXPECT_EQ(server.requestsFor("changepassword").size(), 1u);
}

} // namespace
} // namespace vel::test
