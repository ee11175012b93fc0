// The protocol client against the loopback server: the 503 rule, rejected answers, the upload
// form and the download answer.

#include "sync_fixture.h"

#include "core/http_client/http_types.h"

namespace vel::test {
namespace {

class UserServiceTest : public SyncTest {};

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
    EXPECT_FALSE(test::waitFor(users->downloadFile(
            Json::object({{"str_uid_session", sessionId.toStdString()}, {"file_uid", "nope"}}), diag())));
    server.http().enqueue("downloadfile", FakeReply{404, "gone", "text/plain"});
    const auto file = test::waitFor(users->downloadFile(Json::object(), diag()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->statusCode, 404);
    EXPECT_EQ(file->bytes, QByteArray("gone"));
}

TEST_F(UserServiceTest, DownloadCapAPhotoPastItsLimitIsRefusedAndAFileOfTheSameSizeIsNot) {
    const QByteArray big((16 << 20) + 1, 'p');
    for (const char *field : {"foto_uid", "file_uid"}) {
        SCOPED_TRACE(field);
        server.http().enqueue("downloadfile", FakeReply{200, big.toStdString(), "application/octet-stream"});
        auto download = users->downloadFile(
                Json::object({{"str_uid_session", sessionId.toStdString()}, {field, "U-1"}}), diag());
        if (std::string(field) == "foto_uid") {
            try {
                test::waitFor(std::move(download));
                ADD_FAILURE() << "a photo past its limit was taken";
            } catch (const HttpRequestError &e) {
                EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
                EXPECT_TRUE(e.message().contains(QStringLiteral("larger than its limit"))) << e.message().toStdString();
            }
        } else {
            const auto file = test::waitFor(std::move(download));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->bytes.size(), big.size());
        }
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
