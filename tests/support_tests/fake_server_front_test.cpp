// The fake server's one port: the reachability probe, the sync actions passed through, the hub's
// change signal to exactly the sessions with news, and the presence socket's sign-in and relay.

#include "support/fake_server_front.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace fake_server_front_test {
namespace {

using vel::test::FakeServerFront;
using vel::test::FakeSyncServer;
using Json = FakeSyncServer::Json;

// Each test runs one FakeServerFront over a fresh FakeSyncServer and drives it as outside clients
// would, through real HTTP requests and web sockets. The helpers below cover a single HTTP
// exchange and a hub connection that goes through negotiation, socket and handshake in that order.
// Sessions come from the sync server and are then presented to the front, so both objects must
// know the same accounts. Nothing arrives unless events are processed, which is why the checks
// follow a wait on a condition.
struct Reply {
    int status = 0;
    QByteArray body;
};
// A null body sends a GET and a non-null one a POST, even when it is empty. If the reply carries
// no HTTP status, the invalid attribute converts to 0, so status 0 means no HTTP answer came.
Reply send(QNetworkAccessManager &nam, const QString &url, const QByteArray *body) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = body ? nam.post(req, *body) : nam.get(req);
    vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
    Reply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return r;
}

// A hub client by hand: negotiation, socket, handshake; collects the records it gets.
struct HubClient {
    QWebSocket socket;
    std::vector<Json> records;
    bool open(QNetworkAccessManager &nam, FakeServerFront &front, const std::string &session) {
        // Empty but not null, so that send() makes the negotiation a POST.
        const QByteArray none;
        const Reply n = send(nam, front.origin() + "/synchub/negotiate?negotiateVersion=1&session_id=" +
                                          QString::fromStdString(session), &none);
        if (n.status != 200) {
            ADD_FAILURE() << "negotiation " << n.status;
            return false;
        }
        const Json answer = Json::parse(n.body.toStdString());
        // The socket goes to the same host and port as the negotiation, with only the scheme
        // changed. It must carry the connectionToken just received as "id", next to the session.
        QUrl url(front.origin().replace("http://", "ws://") + "/synchub");
        QUrlQuery q;
        q.addQueryItem("session_id", QString::fromStdString(session));
        q.addQueryItem("id", QString::fromStdString(answer["connectionToken"].get<std::string>()));
        url.setQuery(q);
        // Connected before open(), so no early message is missed. The lambda keeps this, so the
        // client has to stay where it is while the socket lives.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            // Records end with 0x1e and one message may hold several. "{}" plus 0x1e splits into
            // "{}" and an empty part, which has to be skipped because parsing it would throw.
            for (const auto &part : t.split(QChar(0x1e), Qt::SkipEmptyParts))
                records.push_back(Json::parse(part.toStdString()));
        });
        socket.open(url);
        if (!vel::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
            ADD_FAILURE() << "socket " << socket.errorString().toStdString();
            return false;
        }
        socket.sendTextMessage(QStringLiteral("{\"protocol\":\"json\",\"version\":1}\x1e"));
        return vel::test::waitUntil([&] { return !records.empty(); }); // the handshake answer
    }
    // The handshake answer stays in records too. It has no "target", so the default empty string
    // keeps it out of the count.
    int signals() const {
        int n = 0;
        for (const auto &r : records) n += r.value("target", std::string()) == "ReceiveMessage" ? 1 : 0;
        return n;
    }
};

TEST(FakeServerFront, ServesTheProbeTheActionsAndTheHubOnOnePort) {
    FakeSyncServer server;
    FakeServerFront front(server);
    const std::string one = server.addAccount("a@example.com", "pw");
    // A second session of the same account, so one edit concerns two connected clients.
    const std::string two = server.openSession("a@example.com");
    QNetworkAccessManager nam;
    EXPECT_EQ(send(nam, front.origin() + "/", nullptr).status, 200) << "the reachability probe";
    const QByteArray check = R"({"login":"a@example.com"})";
    const Reply action = send(nam, front.syncUrl() + "checkLogin", &check);
    EXPECT_EQ(action.status, 200);
    EXPECT_NE(action.body.indexOf("yes"), -1) << action.body.constData();

    HubClient first, second;
    ASSERT_TRUE(first.open(nam, front, QString::fromStdString(one).toLower().toStdString()));
    ASSERT_TRUE(second.open(nam, front, QString::fromStdString(two).toLower().toStdString()));
    // Another device's two edits: one signal for each session, with a GUID of the form the
    // application accepts.
    server.edit("a@example.com", "tasks", Json{{"UID", "0B8C7D1E-0000-4A2B-9C3D-000000000001"}, {"Name", "x"}});
    server.edit("a@example.com", "tasks", Json{{"UID", "0B8C7D1E-0000-4A2B-9C3D-000000000002"}, {"Name", "y"}});
    ASSERT_TRUE(vel::test::waitUntil([&] { return first.signals() == 1 && second.signals() == 1; }));
    // The wait above ends as soon as both counts are 1. This extra time lets a late second signal
    // arrive, which the checks below would then catch.
    vel::test::pump(50);
    EXPECT_EQ(first.signals(), 1);
    // A reference into the vector: read it before waiting again, as another record could
    // reallocate the storage.
    const Json &signal = first.records.back();
    const std::string text = signal["arguments"][0].get<std::string>();
    EXPECT_EQ(text.rfind("SendGetChanges_", 0), 0u) << text;
    // 15 characters of "SendGetChanges_" and 36 of the GUID make 51, and substr(15) is therefore
    // the session alone.
    EXPECT_EQ(text.size(), 51u) << text;
    EXPECT_EQ(text.substr(15), QString::fromStdString(one).toLower().toStdString());
    // One for each of the two sessions, which also covers the second client, not counted again
    // after the pause.
    EXPECT_EQ(front.signalsSent(), 2);
}

TEST(FakeServerFront, PresenceTakesALiveSessionAndRelaysLocationsWithinTheOrganisation) {
    FakeSyncServer server;
    FakeServerFront front(server);
    const std::string one = server.addAccount("a@example.com", "pw");
    const std::string two = server.openSession("a@example.com");
    // Builds the sign-in message. The user's uid travels in "message", and "employee" is JSON held
    // as text, not a nested object.
    auto auth = [](const std::string &uid, const std::string &token) {
        return QString::fromStdString(Json{{"type", "auth"},
                                           {"message", uid},
                                           {"data", "a@example.com"},
                                           {"organization", "a@example.com"},
                                           {"token", token},
                                           {"employee", "{}"}}
                                              .dump());
    };
    QWebSocket stranger, me, colleague;
    std::vector<Json> heard;
    // Only this socket is listened to, so heard is exactly what the first signed-in user is told.
    QObject::connect(&me, &QWebSocket::textMessageReceived,
                     [&](const QString &t) { heard.push_back(Json::parse(t.toStdString())); });
    for (QWebSocket *s : {&stranger, &me, &colleague}) {
        s->open(QUrl(front.presenceUrl()));
        ASSERT_TRUE(vel::test::waitUntil([&] { return s->state() == QAbstractSocket::ConnectedState; }));
    }
    stranger.sendTextMessage(auth("U0", "not-a-session"));
    // The close code is read only after the disconnection, when the closing handshake has set it.
    ASSERT_TRUE(vel::test::waitUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(stranger.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    me.sendTextMessage(auth("U1", one));
    // The first user must be signed in before the colleague is, or the colleague's "userOnline"
    // could go out with nobody to hear it. A count of 1 also shows that the refused socket is not
    // included.
    ASSERT_TRUE(vel::test::waitUntil([&] { return front.presenceClients() == 1; }));
    colleague.sendTextMessage(auth("U2", two));
    // Sent right behind the sign-in without a wait, since one socket delivers in order. It claims
    // to be U9, but the relayed record must name U2, the uid this socket signed in with.
    colleague.sendTextMessage(QStringLiteral(R"({"type":"boardOnline","uid_user":"U9","uid_board":"B1"})"));
    ASSERT_TRUE(vel::test::waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[0], (Json{{"type", "userOnline"}, {"uid_user", "U2"}, {"online", true}}));
    EXPECT_EQ(heard[1], (Json{{"type", "boardOnline"}, {"uid_user", "U2"}, {"uid_board", "B1"}, {"online", true}}))
            << "a client speaks only for itself";
    // Closing the socket is enough to be reported offline; no farewell message is sent.
    colleague.close();
    ASSERT_TRUE(vel::test::waitUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard[2], (Json{{"type", "userOnline"}, {"uid_user", "U2"}, {"online", false}}));
}

} // namespace
} // namespace fake_server_front_test
