// The account calls as the sync server receives them: which keys each request carries and in what
// order, the texts the server reads as flags, the calls that must send nothing, and the answers
// that are refusals or do not decode.

#include "core/config/app_config.h"
#include "core/errors/errors.h"
#include "core/utils/diagnostics/diagnostic_report.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/user_service/user_service.h"
#include "support/fake_sync_server.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vel::test {
namespace {

using Json = FakeSyncServer::Json;

// Gives the keys in the order the parsed body holds them. The lists expected below are not
// alphabetical, so Json must be a type that keeps insertion order; one that sorts its keys would
// make these order checks fail.
std::vector<std::string> keysOf(const Json &j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// Runs the real AuthServiceImpl against a loopback server that records requests, with a fake user
// storage in place of the stored login.
class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config;
        config.syncUrl = server.syncUrl();
        config.syncHost = QStringLiteral("127.0.0.1");
        // The current config is shared by the whole process, so each test points it at its own
        // server before the service is made.
        AppConfig::setCurrent(config);
        // The server hands back a session id for the new account. The same login and password go
        // into the fake storage, so calls that read the stored user match an account the server
        // holds.
        sessionId = QString::fromStdString(server.addAccount(kLogin, "secret-pass"));
        identity.login = QString::fromStdString(kLogin);
        identity.password = QStringLiteral("secret-pass");
        AuthServiceImpl::Dependencies d;
        // The service gets a plain pointer and does not own the storage, so identity has to
        // outlive auth.
        d.userStorage = &identity;
        auth = std::make_unique<AuthServiceImpl>(std::move(d));
    }

    // Gives the newest recorded body for the action, so a test that repeats a call reads its own
    // request. With no request it gives a null value instead of reading the back of an empty list.
    Json lastBody(const std::string &action) const {
        const auto requests = server.requestsFor(action);
        if (requests.empty()) return Json();
        return Json::parse(requests.back().body);
    }

    inline static const std::string kLogin = "owner@example.com";
    FakeSyncServer server;
    FakeUserStorage identity;
    QString sessionId;
    // Declared last so that it is destroyed first, while the storage it points to and the server
    // it talks to still exist.
    std::unique_ptr<AuthServiceImpl> auth;
};

// Goes through three cases: no credentials, which throws before a request is made; a session the
// server rejects; and an accepted password, which leaves the report empty.
TEST_F(AuthServiceTest, VerifyUserNeedsAPasswordOrASessionAndNamesASessionTheServerDoesNotKnow) {
    const QString login = QString::fromStdString(kLogin);
    try {
        vel::test::waitFor(auth->verifyUser(login, std::nullopt, std::nullopt, nullptr, nullptr, nullptr));
        FAIL() << "a call with neither a password nor a session was made";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Password and SessionId are null"));
    }
    EXPECT_TRUE(server.requestsFor("VerifyUser").empty()) << "nothing is sent";

    // The prepared answer serves one request. Code 25 comes back as a normal response, not as an
    // exception, and the report is where the expired session is named.
    server.answerNext("VerifyUser", Json{{"error_code", 25}, {"error_string", "no such session"}});
    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    const VerifyUserResponse answer = vel::test::waitFor(auth->verifyUser(login, QStringLiteral("secret-pass"), sessionId,
                                                               nullptr, nullptr, report));
    EXPECT_EQ(answer.errorCode, 25);
    const auto keys = keysOf(lastBody("VerifyUser"));
    // Guards the next check, which steps back two places from the end and would leave the list if
    // fewer keys were sent.
    ASSERT_GE(keys.size(), 2u);
    // Looks at the tail alone: the session must follow the password, whatever fields come before
    // them.
    EXPECT_EQ((std::vector<std::string>(keys.end() - 2, keys.end())),
              (std::vector<std::string>{"password", "str_uid_session"}));
    ASSERT_EQ(report->findings.size(), 1u);
    EXPECT_EQ(report->findings[0].problem, DiagnosticProblem::sessionExpired);
    EXPECT_EQ(report->findings[0].apiCode, 25);

    // A new report, because the earlier one already holds a finding and could not show that this
    // call adds none.
    auto clean = DiagnosticReport::create(DiagnosticOperation::sync);
    EXPECT_EQ(vel::test::waitFor(auth->verifyUser(login, QStringLiteral("secret-pass"), std::nullopt, nullptr, nullptr, clean))
                      .errorCode,
              0);
    EXPECT_TRUE(clean->findings.empty()) << "an accepted answer names nothing";
}

TEST_F(AuthServiceTest, CreateSessionSendsTheTokenInItsPlaceAndThePasswordOnlyWhenGiven) {
    // userToken is a Json and not a string so that a case can expect an explicit null.
    struct Case {
        const char *name;
        std::optional<QString> password, token;
        std::vector<std::string> keys;
        Json userToken;
    };
    // A token that is not given is still sent, as null in its usual place, so the first five keys
    // are the same in both cases. The password is different: without one its key is left out.
    const std::vector<Case> cases = {
            {"token only", std::nullopt, QStringLiteral("ut-1"),
             {"name", "system_name", "push_token", "user_token", "appleid"}, Json("ut-1")},
            {"password only", QStringLiteral("secret-pass"), std::nullopt,
             {"name", "system_name", "push_token", "user_token", "appleid", "password"}, Json(nullptr)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that a call which sent nothing cannot pass on the request of
        // the case before.
        server.clearRequests();
        try {
            vel::test::waitFor(auth->createSession(QString::fromStdString(kLogin), c.password, c.token, nullptr, nullptr));
        } catch (const AppError &) {
            // the loopback server may refuse a token it never issued; the request is what counts
        }
        const Json body = lastBody("CreateSession");
        EXPECT_EQ(keysOf(body), c.keys);
        EXPECT_EQ(body["user_token"], c.userToken);
        EXPECT_TRUE(body["push_token"].is_null());
        EXPECT_TRUE(body["appleid"].is_null());
    }
    // The first call has a login but neither password nor token, the second a password but no
    // login. Both must throw, and the cleared list shows that neither reached the server.
    server.clearRequests();
    EXPECT_THROW(vel::test::waitFor(auth->createSession(QString::fromStdString(kLogin), std::nullopt, std::nullopt, nullptr,
                                             nullptr)),
                 AppError);
    EXPECT_THROW(vel::test::waitFor(auth->createSession(std::nullopt, QStringLiteral("p"), std::nullopt, nullptr, nullptr)),
                 AppError);
    EXPECT_TRUE(server.requestsFor("CreateSession").empty());
}

// The flag is inverted and sent as text: consent true gives "0" and false gives "1". The phone
// number passed in is dropped and its key goes out with empty text.
TEST_F(AuthServiceTest, SignUpSendsTheConsentAsZeroAndNeverAPhone) {
    for (const bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "consent" : "no consent");
        // Each pass signs up another address, so the second does not meet the account made by the
        // first.
        const std::string email = consent ? "new-a@example.com" : "new-b@example.com";
        vel::test::waitFor(auth->createUser(QString::fromStdString(email), consent, QStringLiteral("english"),
                                 QStringLiteral("pw-123456"), QStringLiteral("+7 900 000"), QStringLiteral("New")));
        const Json body = lastBody("createuser");
        EXPECT_EQ(body["subscribe"], consent ? "0" : "1");
        EXPECT_EQ(body["phone"], "");
        EXPECT_EQ(body["username"], "New");
        EXPECT_EQ(body["language"], "english");
    }
}

// error_code 0 makes the answer look like a success, so the refusal has to come from decoding the
// result. The message must repeat the value received and list the accepted ones.
TEST_F(AuthServiceTest, ALoginCheckAnswerOutsideYesAndNoDoesNotDecode) {
    server.answerNext("checkLogin", Json{{"error_code", 0}, {"error_string", ""}, {"result", "maybe"}});
    try {
        vel::test::waitFor(auth->checkUserEmail(QString::fromStdString(kLogin)));
        FAIL() << "an unknown result was taken";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("`maybe` is not one of the supported values: yes, no")))
                << e.message().toStdString();
    }
    // Compares the whole object, so any extra key beside the login would fail.
    EXPECT_EQ(lastBody("checkLogin"), (Json{{"login", kLogin}}));
}

TEST_F(AuthServiceTest, AnInvitationAnswerIsTextWithoutUserAgentAndADeletionNeedsASession) {
    // The session is placed in the storage and not passed to the call, since acceptInvite reads it
    // from there.
    identity.session = sessionId;
    try {
        vel::test::waitFor(auth->acceptInvite(QStringLiteral("0B8C7D1E-9999-4A2B-9C3D-000000000001"), false));
    } catch (const AppError &) {
        // an invitation the server does not hold; the request is what counts
    }
    const auto invites = server.requestsFor("acceptInvite");
    // Stops the test if no request was made, as the lines below read the first one.
    ASSERT_EQ(invites.size(), 1u);
    const Json body = Json::parse(invites[0].body);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"str_uid_session", "invite", "accept", "login", "password"}));
    EXPECT_EQ(body["accept"], "false") << "a text, not a JSON boolean";
    // rfind with position 0 returns 0 only if the header starts with our name, so anything else
    // passes, including an absent header read as empty text.
    EXPECT_NE(invites[0].header("user-agent").rfind(kClientSystemName, 0), 0u) << "no User-Agent of ours";

    identity.session.reset();
    server.clearRequests();
    // Not wrapped in a try: without a session the call has to finish quietly, and an exception
    // would fail the test.
    vel::test::waitFor(auth->deleteAccount());
    EXPECT_TRUE(server.http().requestsFor("/velora/api/deleteaccount.ashx").empty()) << "no session, nothing sent";
}

} // namespace
} // namespace vel::test
