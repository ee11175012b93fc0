// The fake integrations server on the sync server's port, held to the real one's rules: tokens only
// for an account's password, the report only for an initialised AI user, the bots' records and
// refused changes.

#include "support/fake_sync_server.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

namespace fake_integrations_test {
namespace {

using vel::test::FakeSyncServer;
using Json = FakeSyncServer::Json;

// The body holds parsed JSON, or a discarded value when the answer was not valid JSON.
struct Answer {
    int status = 0;
    Json body;
};

// Sends one request with any verb and waits for its end. A custom request is used because Qt's
// ready-made calls offer no PATCH and no DELETE with a body.
Answer call(QNetworkAccessManager &nam, const QByteArray &verb, const QString &url, const Json &body,
            const QByteArray &token = {}) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) req.setRawHeader("authorization", token);
    // A null body, passed as nullptr by the tests, goes out as no bytes at all; dump() would have
    // sent the word "null".
    const QByteArray data = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply *reply = nam.sendCustomRequest(req, verb, data);
    vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
    // Parsing runs with exceptions off, so an empty or non-JSON answer gives a discarded value
    // instead of throwing, and the tests can still check its status.
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             Json::parse(reply->readAll().toStdString(), nullptr, false)};
    reply->deleteLater();
    return a;
}

// Follows the order a client has to keep: sign in, initialise the AI user with the token, then ask
// for the report. The same token is refused before the init and accepted after it.
TEST(FakeIntegrations, AiTokensNeedTheAccountsPasswordAndAnInitialisedUser) {
    FakeSyncServer server;
    server.addAccount("demo@example.com", "demo-password");
    QNetworkAccessManager nam;
    const QString o = server.origin();
    EXPECT_EQ(call(nam, "POST", o + "/api/v1/users/authjson", Json{{"login", "demo@example.com"}, {"password", "x"}})
                      .status,
              401);
    const Answer signIn = call(nam, "POST", o + "/api/v1/users/authjson",
                               Json{{"login", "demo@example.com"}, {"password", "demo-password"}});
    ASSERT_EQ(signIn.status, 200);
    // The ASSERT above guards this line: a refused sign-in may carry no access_token, and get()
    // would throw on it.
    const QByteArray token = QByteArray::fromStdString(signIn.body["access_token"].get<std::string>());
    // The report before the user is set up, or with a token never issued: refused.
    EXPECT_EQ(call(nam, "POST", o + "/ai-report/by-month?month=2", nullptr, token).status, 401);
    EXPECT_EQ(call(nam, "POST", o + "/ai-report/init", nullptr, "made-up").status, 401);
    const Answer init = call(nam, "POST", o + "/ai-report/init", nullptr, token);
    ASSERT_EQ(init.status, 200);
    for (const char *key : {"id", "uuid", "access_token", "refresh_token", "goal_entity", "goal_entity_uid"})
        EXPECT_TRUE(init.body["aiUser"].contains(key)) << key;
    // Months count from 0, so 2 is March, and the 12 tried below lies past December (11) and gets
    // 400.
    server.integrations().setReport(2, "# March");
    const Answer report = call(nam, "POST", o + "/ai-report/by-month?month=2", nullptr, token);
    ASSERT_EQ(report.status, 200);
    EXPECT_EQ(report.body["report"]["content"], "# March");
    EXPECT_EQ(call(nam, "POST", o + "/ai-report/by-month?month=12", nullptr, token).status, 400);
    // The token and month are the ones that just got 200, so the 503 can only come from this
    // switch.
    server.integrations().refuseReports(503);
    EXPECT_EQ(call(nam, "POST", o + "/ai-report/by-month?month=2", nullptr, token).status, 503);
    // Revoking affects tokens already handed out: the one that worked above now gets 401.
    server.integrations().revokeAiTokens();
    EXPECT_EQ(call(nam, "POST", o + "/ai-report/by-month?month=2", nullptr, token).status, 401);
}

// Walks two bots through their life: created by POST, linked from the messenger side, changed or
// deleted. They differ at the end: deleting removes the Telegram record but keeps the MAX one.
TEST(FakeIntegrations, BotRecordsFollowTheMessengerAndTheSwitches) {
    FakeSyncServer server;
    QNetworkAccessManager nam;
    const QString o = server.origin();
    // The uid is sent in lower case and comes back as U1; the calls below mix both spellings and
    // reach the same record.
    const Answer tg = call(nam, "POST", o + "/telegram/", Json{{"uid", "u1"}});
    ASSERT_EQ(tg.status, 200);
    EXPECT_TRUE(tg.body["telegram_id"].is_null());
    EXPECT_EQ(tg.body["uid"], "U1");
    server.integrations().linkTelegram("u1");
    // A second POST for a known uid answers with the existing record, now carrying the linked id,
    // and does not start afresh.
    EXPECT_EQ(call(nam, "POST", o + "/telegram/", Json{{"uid", "U1"}}).body["telegram_id"], "tg-1");
    EXPECT_EQ(call(nam, "PATCH", o + "/telegram/notificationSendDelegated", Json{{"user_uid", "U1"}, {"value", false}})
                      .status,
              200);
    EXPECT_FALSE((*server.integrations().telegramRecord("u1"))["send_delegated_notification"].get<bool>());
    // A switch change without a value is a bad request, not a default.
    EXPECT_EQ(call(nam, "PATCH", o + "/telegram/notificationSendDelegated", Json{{"user_uid", "U1"}}).status, 400);
    // The refusal covers a single change: the first DELETE gets 500, the same call repeated gets
    // 200.
    server.integrations().refuseBotChanges();
    EXPECT_EQ(call(nam, "DELETE", o + "/telegram/", Json{{"uid", "U1"}}).status, 500);
    EXPECT_EQ(call(nam, "DELETE", o + "/telegram/", Json{{"uid", "U1"}}).status, 200);
    EXPECT_FALSE(server.integrations().telegramRecord("u1"));
    // MAX: no record until one is created; a disconnect forgets the messenger id.
    const Answer none = call(nam, "GET", o + "/max/?uid=U2", nullptr);
    EXPECT_EQ(none.status, 200);
    // Either form of "no record" is accepted: an empty body, which parses as discarded, or an
    // empty JSON string.
    EXPECT_TRUE(none.body.is_discarded() || none.body == "");
    EXPECT_EQ(call(nam, "POST", o + "/max/", Json{{"uid", "U2"}}).body["token"], "link-U2");
    server.integrations().linkMax("U2");
    EXPECT_EQ(call(nam, "GET", o + "/max/?uid=U2", nullptr).body["max_id"], "max-1");
    EXPECT_EQ(call(nam, "DELETE", o + "/max/", Json{{"uid", "U2"}}).status, 200);
    // The status of the DELETE alone would not show this: the record is still returned, with
    // max_id back to null.
    EXPECT_TRUE(call(nam, "GET", o + "/max/?uid=U2", nullptr).body["max_id"].is_null());
}

} // namespace
} // namespace fake_integrations_test
