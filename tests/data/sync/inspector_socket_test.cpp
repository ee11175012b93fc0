// The presence socket against a loopback presence server: what authenticates it (the user token,
// else the sync session id), the location frames, joining and cancelled connects, the
// frames that update the snapshot, and a lost connection.

#include "data/sync/presence/inspector_socket_service_impl.h"

#include "support/fake_clock.h"
#include "support/fake_presence_server.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vel::test {
namespace {

using Json = nlohmann::ordered_json;

// Upper case on purpose: the snapshot keys its users by trimmed, upper-case uid ("marker" is
// stored as "MARKER"), so the tests can look this constant up as it stands.
const QString kUid = QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666");
const QString kInspectorSession = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");

// Fixture for one signed-in user with a loopback server. The order of the fields matters: members
// are destroyed in reverse, so the service goes before the identity, the organization and the
// server that it reaches by pointer, by captured reference or over the socket.
class InspectorSocketTest : public ::testing::Test {
protected:
    // Runs again by hand inside the table test below, so every value a case may change has to be
    // set here, the organization included; a value left out would leak from one case into the
    // next.
    void SetUp() override {
        identity.signIn(QStringLiteral("me@example.com"), kUid, QStringLiteral("Me"));
        identity.token = QStringLiteral("user-token-1");
        identity.session = kInspectorSession;
        organization = QStringLiteral("director@example.com");
        service = makeService();
        subscription = service->listenPresence([this](const InspectorPresenceSnapshot &s) { published.push_back(s); });
    }
    // The service gets a pointer to the identity and a lambda that reads the organization when it
    // is called. A test can therefore change either one after this call and before connect().
    std::unique_ptr<InspectorSocketServiceImpl> makeService() {
        InspectorSocketDeps d;
        d.userStorage = &identity;
        d.endpoint = server.url();
        d.organizationEmail = [this] { return organization; };
        return std::make_unique<InspectorSocketServiceImpl>(d);
    }
    // The server keeps closed clients in its list, so the newest is at the back. The failed wait
    // does not stop the test by itself: the null result lets the caller assert before it uses the
    // client.
    std::shared_ptr<FakePresenceServer::Client> onlyClient() {
        EXPECT_TRUE(waitUntil([&] { return server.openCount() == 1; }));
        return server.clients().empty() ? nullptr : server.clients().back();
    }
    static Json frame(const QString &text) { return Json::parse(text.toStdString()); }

    // Declared first, so the fake time is in place before the service is built and stays until
    // after it is destroyed.
    ScopedFakeTime time;
    FakePresenceServer server;
    FakeUserStorage identity;
    std::optional<QString> organization = QStringLiteral("director@example.com");
    std::unique_ptr<InspectorSocketServiceImpl> service;
    state::Subscription subscription;
    std::vector<InspectorPresenceSnapshot> published;
};

TEST_F(InspectorSocketTest, AuthenticatesWithTheUserTokenAndNeverSendsTheSyncSession) {
    waitFor(service->connect());
    auto client = onlyClient();
    ASSERT_TRUE(client);
    // connect() can finish before the server has read the first frame, so the frame is waited for
    // and not read directly.
    ASSERT_TRUE(waitUntil([&] { return client->frames.size() == 1; }));
    const Json auth = frame(client->frames.front());
    std::vector<std::string> keys;
    for (auto it = auth.begin(); it != auth.end(); ++it) keys.push_back(it.key());
    // Json is the ordered variant, which keeps the keys as they came over the wire. This compares
    // their order as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "message", "data", "organization", "token", "employee"}));
    EXPECT_EQ(auth["type"], "auth");
    EXPECT_EQ(auth["message"], kUid.toStdString());
    EXPECT_EQ(auth["data"], "me@example.com");
    EXPECT_EQ(auth["organization"], "director@example.com");
    EXPECT_EQ(auth["token"], "user-token-1");
    ASSERT_TRUE(auth["employee"].is_string()) << "the user record travels as JSON text";
    // The record is a JSON string inside the JSON frame, so it needs a second parse.
    EXPECT_EQ(Json::parse(auth["employee"].get<std::string>())["name"], "Me");
    // Case is ignored because uids change case on their way through the service; an upper-cased
    // copy of the session id would count as sent too.
    for (const QString &f : client->frames) EXPECT_FALSE(f.contains(kInspectorSession, Qt::CaseInsensitive));
}

TEST_F(InspectorSocketTest, APasswordAccountWithoutAUserTokenAuthenticatesWithItsSessionId) {
    // A password sign-in stores no user token: the session id is the account's credential here.
    identity.token.reset();
    waitFor(service->connect());
    auto client = onlyClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitUntil([&] { return client->frames.size() == 1; }));
    EXPECT_EQ(frame(client->frames.front())["token"], kInspectorSession.toStdString());
    EXPECT_TRUE(service->isConnected());

    // Never to a plain-text endpoint elsewhere: there nothing is sent at all.
    InspectorSocketDeps d;
    // The identity still has no user token here, so the session id is the only credential this
    // second service could send.
    d.userStorage = &identity;
    d.endpoint = QUrl(QStringLiteral("ws://presence.example.invalid/"));
    d.organizationEmail = [this] { return organization; };
    InspectorSocketServiceImpl elsewhere(d);
    waitFor(elsewhere.connect());
    EXPECT_FALSE(elsewhere.isConnected());
}

TEST_F(InspectorSocketTest, WithoutAnyOfItsIdentityValuesNothingConnects) {
    struct Case {
        const char *name;
        std::function<void(FakeUserStorage &, std::optional<QString> &)> change;
    };
    // Token and session are removed together, since either one is enough to authenticate. The
    // blank case shows that a value made of spaces counts as missing.
    const std::vector<Case> cases = {
            {"no user token and no session", [](FakeUserStorage &u, auto &) {
                 u.token.reset();
                 u.session.reset();
             }},
            {"blank user token and session", [](FakeUserStorage &u, auto &) {
                 u.token = QStringLiteral("  ");
                 u.session = QStringLiteral(" ");
             }},
            {"no uid", [](FakeUserStorage &u, auto &) { u.uid.reset(); }},
            {"no login", [](FakeUserStorage &u, auto &) { u.login = QString(); }},
            {"no user record", [](FakeUserStorage &u, auto &) { u.data.reset(); }},
            {"no organisation", [](FakeUserStorage &, auto &org) { org.reset(); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh service and a complete identity for each case, so that only the change on the
        // next line can be what prevents the connection.
        SetUp();
        k.change(identity, organization);
        waitFor(service->connect());
        // Gives a socket opened by mistake time to reach the server; an empty client list checked
        // at once would prove nothing.
        pump(20);
        EXPECT_TRUE(server.clients().empty());
        EXPECT_FALSE(service->isConnected());
    }
}

TEST_F(InspectorSocketTest, TheLocationGoesOutAfterAuthOnceAndAgainAfterANewConnection) {
    // The spaces and lower case show two treatments of one value: the snapshot holds "BOARD-1",
    // while the frame further down carries " board-1 " as it was passed in.
    service->showBoard(QStringLiteral(" board-1 "));
    // The own presence changes at once, before any connection.
    ASSERT_TRUE(service->presence().users.contains(kUid));
    EXPECT_EQ(service->presence().users[kUid].boardUid, QStringLiteral("BOARD-1"));
    EXPECT_TRUE(service->presence().users[kUid].isOnline);

    auto first = service->connect();
    auto second = service->connect(); // joins the first
    waitFor(std::move(first));
    waitFor(std::move(second));
    auto client = onlyClient();
    ASSERT_TRUE(waitUntil([&] { return client->frames.size() == 2; }));
    EXPECT_EQ(server.clients().size(), 1u) << "one socket for two connects";
    EXPECT_EQ(frame(client->frames[0])["type"], "auth");
    EXPECT_EQ(frame(client->frames[1]),
              Json({{"type", "boardOnline"}, {"uid_user", kUid.toStdString()}, {"uid_board", " board-1 "}}));
    service->showBoard(QStringLiteral(" board-1 "));
    service->showCard(QStringLiteral("board-1"), QStringLiteral("card-9"));
    // Three frames are auth, boardOnline and cardOnline. A repeated boardOnline would make four,
    // and the pump after this leaves time for it to arrive.
    ASSERT_TRUE(waitUntil([&] { return client->frames.size() == 3; }));
    pump(20);
    EXPECT_EQ(client->frames.size(), 3u) << "the same board twice sends one frame";
    EXPECT_EQ(frame(client->frames[2])["uid_card"], "card-9");
    const InspectorUserPresence own = service->presence().users[kUid];
    EXPECT_EQ(own.cardBoardUid, QStringLiteral("BOARD-1"));
    EXPECT_EQ(own.cardUid, QStringLiteral("CARD-9"));

    // The server goes away; the next connection sends the location again.
    server.closeAll();
    // The service has to notice the loss first; otherwise the next connect() could still find the
    // old connection.
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    waitFor(service->connect());
    // Two frames on the new socket: auth and the latest location only. The earlier board is not
    // replayed, because the card replaced it.
    ASSERT_TRUE(waitUntil([&] { return server.clients().size() == 2 && server.clients()[1]->frames.size() == 2; }));
    EXPECT_EQ(frame(server.clients()[1]->frames[1])["type"], "cardOnline");

    // disconnect() forgets the location.
    waitFor(service->disconnect());
    waitFor(service->connect());
    // Auth alone is expected on the third socket, as there is no location left to send.
    ASSERT_TRUE(waitUntil([&] { return server.clients().size() == 3 && server.clients()[2]->frames.size() == 1; }));
    pump(20);
    EXPECT_EQ(server.clients()[2]->frames.size(), 1u);
}

TEST_F(InspectorSocketTest, ADisconnectWhileOpeningClosesTheNewSocketWithoutAFrame) {
    service->showBoard(QStringLiteral("b"));
    auto connecting = service->connect();
    // Called before the connect is awaited, so it meets a socket that is still opening.
    auto disconnecting = service->disconnect();
    waitFor(std::move(disconnecting));
    waitFor(std::move(connecting));
    // The server does see one client: the opening completes and the socket is then closed with
    // 1000, the normal closure code. Neither auth nor the board set above is sent on it.
    ASSERT_TRUE(waitUntil([&] { return server.clients().size() == 1 && server.clients()[0]->closeCode.has_value(); }));
    EXPECT_EQ(*server.clients()[0]->closeCode, 1000);
    EXPECT_TRUE(server.clients()[0]->frames.isEmpty());
    EXPECT_FALSE(service->isConnected());
}

TEST_F(InspectorSocketTest, ReceivedFramesUpdateThePresenceOfThatUser) {
    waitFor(service->connect());
    onlyClient();
    const QString other = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    struct Step {
        const char *frame;
        std::optional<InspectorUserPresence> expected; // none: the user is not in the snapshot
    };
    // Every expectation uses the upper-case uid although the frames carry it in lower case, once
    // with spaces around it.
    auto p = [&](bool online, const char *board, const char *cardBoard, const char *card) {
        return InspectorUserPresence{other, online, QString::fromLatin1(board), QString::fromLatin1(cardBoard),
                                     QString::fromLatin1(card)};
    };
    // The steps build on each other, so their order matters. A missing "online" means true. With
    // "online" false, cardOnline keeps the board and empties the card: after b2, the frame for b3
    // and c3 leaves board "B3", no card and the user online. Only userOnline with false removes
    // the user.
    const std::vector<Step> steps = {
            {R"({"type":"boardOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","uid_board":"b1","online":false})",
             p(false, "", "", "")},
            {R"({"type":"boardOnline","uid_user":"  aaaaaaaa-0000-4000-8000-000000000001 ","uid_board":" b1 "})",
             p(true, "B1", "", "")},
            {R"({"type":"cardOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","uid_board":"b1","uid_card":"c1"})",
             p(true, "B1", "B1", "C1")},
            // The same board again keeps the open card; another board empties it.
            {R"({"type":"boardOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","uid_board":"b1"})",
             p(true, "B1", "B1", "C1")},
            {R"({"type":"cardOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","uid_board":"b2","uid_card":""})",
             p(true, "B2", "", "")},
            {R"({"type":"cardOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","uid_board":"b3","uid_card":"c3","online":false})",
             p(true, "B3", "", "")},
            // Ignored: "online" not a boolean, missing fields, other kinds, no object, no JSON.
            {R"({"type":"userOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","online":"false"})",
             p(true, "B3", "", "")},
            {R"({"type":"boardOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001"})", p(true, "B3", "", "")},
            {R"({"type":"taskOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","uid_board":"x"})",
             p(true, "B3", "", "")},
            {R"({"type":"boardOnline","uid_user":"  ","uid_board":"x"})", p(true, "B3", "", "")},
            {R"([1,2])", p(true, "B3", "", "")},
            {R"(not json)", p(true, "B3", "", "")},
            {R"({"type":"userOnline","uid_user":"aaaaaaaa-0000-4000-8000-000000000001","online":false})", std::nullopt},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.frame);
        server.send(QString::fromUtf8(s.frame));
        // A marker frame after each step shows the step has been read.
        server.send(QStringLiteral(R"({"type":"userOnline","uid_user":"marker","online":true})"));
        // Frames are handled in the order sent, so once the marker shows up the step before it has
        // been applied or ignored. Without it, an ignored frame could not be told from one still
        // on its way.
        ASSERT_TRUE(waitUntil([&] { return service->presence().users.contains(QStringLiteral("MARKER")); }));
        if (s.expected) {
            ASSERT_TRUE(service->presence().users.contains(other));
            EXPECT_EQ(service->presence().users[other], *s.expected);
        } else {
            EXPECT_FALSE(service->presence().users.contains(other));
        }
        // Takes the marker out again, or the next step's wait would succeed at once on the old
        // one.
        server.send(QStringLiteral(R"({"type":"userOnline","uid_user":"marker","online":false})"));
        ASSERT_TRUE(waitUntil([&] { return !service->presence().users.contains(QStringLiteral("MARKER")); }));
    }
}

TEST_F(InspectorSocketTest, ALostConnectionPublishesOneEmptySnapshot) {
    waitFor(service->connect());
    onlyClient();
    // No board was shown in this test, so u1 is what fills the snapshot and the loss has something
    // to empty.
    server.send(QStringLiteral(R"({"type":"userOnline","uid_user":"u1","online":true})"));
    ASSERT_TRUE(waitUntil([&] { return !service->presence().users.isEmpty(); }));
    // Lets pending publications arrive before the list is cleared, so that the count below covers
    // the loss alone.
    pump(10);
    published.clear();
    server.dropAll();
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    // The wait ends as soon as the service is disconnected; the pump gives a second, unwanted
    // snapshot time to appear.
    pump(20);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published.front().users.isEmpty());

    // Already empty: a second loss publishes nothing.
    waitFor(service->connect());
    onlyClient();
    published.clear();
    server.dropAll();
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    pump(20);
    EXPECT_TRUE(published.empty());
}

} // namespace
} // namespace vel::test
