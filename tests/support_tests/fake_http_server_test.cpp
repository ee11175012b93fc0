#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using vel::test::FakeHttpServer;
using vel::test::FakeReply;

namespace {
struct Result {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};
Result post(QNetworkAccessManager &nam, const QString &url, const QByteArray &body, bool gzip = false) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QByteArray payload = body;
    if (gzip) {
        req.setRawHeader("Content-Encoding", "gzip");
        payload = QByteArray::fromStdString(FakeHttpServer::gzip(body.toStdString()));
    }
    QNetworkReply *reply = nam.post(req, payload);
    vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
    Result r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    return r;
}
} // namespace

TEST(FakeHttpServer, RoutesByActionRecordsGunzippedBodiesAndScriptsReplies) {
    FakeHttpServer server;
    server.routeAction("ProcessAll",
                       [](const vel::test::FakeRequest &r) { return FakeReply::json("{\"echo\":" + r.body + "}"); });
    server.enqueue("ProcessAll", FakeReply{500, "busy", "text/plain"});
    QNetworkAccessManager nam;
    const QString url = server.url("/ver2/api.ashx?action=ProcessAll");

    auto first = post(nam, url, "{\"a\":1}", true);
    EXPECT_EQ(first.status, 500);
    auto second = post(nam, url, "{\"a\":2}", true);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "{\"echo\":{\"a\":2}}");
    auto unrouted = post(nam, server.url("/nothing"), "x");
    EXPECT_EQ(unrouted.status, 404);

    const auto recorded = server.requestsFor("ProcessAll");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(recorded[1].gzipped);
    EXPECT_EQ(recorded[1].body, "{\"a\":2}");
    EXPECT_EQ(recorded[1].path, "/ver2/api.ashx");
}

TEST(FakeHttpServer, GzippedAnswersAndDroppedConnections) {
    FakeHttpServer server;
    FakeReply zipped = FakeReply::json("{\"ok\":true}");
    zipped.gzip = true;
    server.enqueue("/z", zipped);
    // Every attempt is dropped: Qt may resend a request whose kept-alive connection closed.
    server.route("/drop", [](const vel::test::FakeRequest &) {
        FakeReply drop;
        drop.drop = true;
        return drop;
    });
    QNetworkAccessManager nam;
    auto z = post(nam, server.url("/z"), "");
    EXPECT_EQ(z.body, "{\"ok\":true}") << "Qt unpacks gzip answers by itself";
    auto d = post(nam, server.url("/drop"), "");
    EXPECT_NE(d.error, QNetworkReply::NoError);
}
