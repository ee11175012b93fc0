/*
 * Drives four HTTP clients against a local fake server and checks both what they send and how they
 * take odd or refused answers. Each test registers routes, builds a client on the server's origin,
 * waits for the call and then reads the recorded requests. Those are looked up by position, so the
 * order of calls within a test matters, and their number shows whether a client repeated a
 * request.
 */
#include "data/services/integration_services/integration_services_impl.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vel;
using namespace vel::test;

namespace {

// The line breaks fall between JSON tokens, where they are plain whitespace.
const std::string kTelegramRecord = R"({"uid":"U1","telegram_id":null,"token":"t","start_notification_at":9,
"end_notification_at":18,"send_start_notification":true,"send_end_notification":false,"send_notification":true,
"send_delegated_notification":false,"send_task_messages_notification":true})";

TEST(IntegrationClients, TelegramPathsBodiesAndRefusedChanges) {
    FakeHttpServer server;
    // Loading and disconnecting share this path and differ by method, so the handler fails DELETE
    // alone.
    server.route("/telegram/", [](const FakeRequest &r) {
        return r.method == "DELETE" ? FakeReply::json("{}", 500) : FakeReply::json(kTelegramRecord);
    });
    server.route("/telegram/notificationSendDelegated", [](const FakeRequest &) { return FakeReply::json("{}", 403); });
    server.route("/telegram/notificationSendTaskMessages", [](const FakeRequest &) { return FakeReply::json("{}"); });
    TelegramIntegrationServiceImpl telegram(server.origin());

    const auto record = vel::test::waitFor(telegram.loadTelegramIntegration(QStringLiteral("U1")));
    EXPECT_EQ(record.startNotificationAt, 9);
    EXPECT_TRUE(record.sendTaskMessagesNotification);
    // An empty object is enough for a change to succeed; the answer need not hold a record.
    vel::test::waitFor(telegram.updateTelegramMessagesNotification(QStringLiteral("U1"), true));
    EXPECT_THROW(vel::test::waitFor(telegram.updateTelegramAssignedTasksNotification(QStringLiteral("U1"), false)),
                 HttpError);
    EXPECT_THROW(vel::test::waitFor(telegram.disconnectTelegramIntegration(QStringLiteral("U1"))), HttpError);

    const auto requests = server.requests();
    // One load, two changes and one disconnect: neither the 403 nor the 500 caused a second
    // attempt.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"uid":"U1"})");
    EXPECT_EQ(requests[1].method, "PATCH");
    EXPECT_EQ(requests[1].body, R"({"user_uid":"U1","value":true})");
    EXPECT_EQ(requests[3].method, "DELETE");
    EXPECT_EQ(requests[3].path, "/telegram/");
}

TEST(IntegrationClients, MaxLoadPostsOnAnEmptyAnswerAndChecksStatusAndUser) {
    FakeHttpServer server;
    // The empty GET answer makes the client go on to POST. The POST answer carries "u1" for the
    // requested "U1", so uids are compared without regard to case, and the absent notification
    // fields are read as false.
    server.route("/max/", [](const FakeRequest &r) {
        if (r.method == "GET") return FakeReply::json("");
        return FakeReply::json(R"({"uid":"u1","max_id":"m"})");
    });
    MaxIntegrationServiceImpl max(server.origin());
    const auto record = vel::test::waitFor(max.loadMaxIntegration(QStringLiteral("U1")));
    EXPECT_FALSE(record.sendDelegatedNotification);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query.find("uid")->second, "U1");
    EXPECT_EQ(requests[1].header("content-type"), "application/json");

    // The server still answers for "u1", so a record of another user is rejected.
    EXPECT_THROW(vel::test::waitFor(max.loadMaxIntegration(QStringLiteral("OTHER"))), FormatError);
    // The new handler takes the place of the first. Requests are cleared so that the final count
    // covers this call alone: one GET, since a 404 is an error and not the empty answer that leads
    // to a POST.
    server.route("/max/", [](const FakeRequest &) { return FakeReply::json("{}", 404); });
    server.clearRequests();
    // Caught by hand because the message is checked along with the type.
    try {
        vel::test::waitFor(max.loadMaxIntegration(QStringLiteral("U1")));
        FAIL();
    } catch (const HttpError &e) {
        EXPECT_STREQ(e.what(), "MAX integration HTTP 404");
    }
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(IntegrationClients, AiAssistantAcceptsOnly2xxAndSendsTheBareToken) {
    FakeHttpServer server;
    // The token arrives as the number 12 and is expected as the text "12".
    server.route("/api/v1/users/authbyuniversaltoken",
                 [](const FakeRequest &) { return FakeReply::json(R"({"access_token":12,"refresh_token":"r"})"); });
    // The handler compares the whole authorization header, so a token sent with a scheme word in
    // front would get the 401.
    server.route("/ai-report/by-month", [](const FakeRequest &r) {
        if (r.header("authorization") == "number") return FakeReply::json(R"({"report":{"content":5}})");
        if (r.header("authorization") == "cut") return FakeReply::json(R"({"report":{"content":"We)");
        if (r.header("authorization") != "tok") return FakeReply::json("{}", 401);
        return FakeReply::json(R"({"report":{"content":"Well done"}})");
    });
    AiAssistantServiceImpl ai(server.origin(), server.origin());
    // A password without a login or a token is refused before anything is sent, as the zero
    // request count shows.
    EXPECT_THROW(vel::test::waitFor(ai.getTokens(std::nullopt, QStringLiteral("p"), std::nullopt)), ArgumentError);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(vel::test::waitFor(ai.getTokens(QStringLiteral("l"), QStringLiteral("p"), QStringLiteral("ut")))
                      .accessToken,
              QStringLiteral("12"));
    // When login, password and user token are all given, the token wins and the other two are not
    // sent.
    EXPECT_EQ(server.requests()[0].body, R"({"user_token":"ut","type_device":"mobile","system":"ios"})");
    EXPECT_EQ(vel::test::waitFor(ai.getAiReport(QStringLiteral("tok"), 3)), QStringLiteral("Well done"));
    EXPECT_EQ(server.requests()[1].query.find("month")->second, "3");
    EXPECT_ANY_THROW(vel::test::waitFor(ai.getAiReport(QStringLiteral("bad"), 3)));
    // One token request and two report requests, the second of them answered with 401.
    EXPECT_EQ(server.requestCount(), 3u); // no retry of a refused request
    // The report's answer is read on a pool thread; what is wrong with it fails the call as before.
    EXPECT_THROW(vel::test::waitFor(ai.getAiReport(QStringLiteral("number"), 3)), FormatError);
    EXPECT_THROW(vel::test::waitFor(ai.getAiReport(QStringLiteral("cut"), 3)), FormatError);
}

TEST(IntegrationClients, TranscriptionSendsOneSanitisedAudioPart) {
    TempEnv env;
    FakeHttpServer server;
    server.route("/transcribe/", [](const FakeRequest &) {
        return FakeReply::json(R"({"results":[{"success":true,"text":"hello"}]})");
    });
    TrunscribeMessageServiceImpl transcribe(server.origin());
    MessageElement voice;
    // The quote would end the filename early in a multipart header, so it is expected to be
    // dropped: voice".FLAC is sent as voice.FLAC. The upper-case extension must still give
    // audio/flac.
    voice.path = env.path(QStringLiteral("voice\".FLAC"));
    {
        QFile f(*voice.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("fLaC");
    }
    EXPECT_EQ(vel::test::waitFor(transcribe.transcribeMessage(voice)), QStringLiteral("hello"));
    const auto parts = server.requests()[0].formParts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "audio");
    EXPECT_EQ(parts[0].filename, "voice.FLAC");
    EXPECT_EQ(parts[0].contentType, "audio/flac");
    EXPECT_EQ(parts[0].content, "fLaC");
    // An extension without a known audio type falls back to the generic binary type.
    EXPECT_EQ(TrunscribeMessageServiceImpl::safeFilePart(QStringLiteral("a.b/c.x-y")).second,
              QStringLiteral("application/octet-stream"));

    voice.path = env.path(QStringLiteral("missing.flac"));
    EXPECT_ANY_THROW(vel::test::waitFor(transcribe.transcribeMessage(voice)));
}

} // namespace
