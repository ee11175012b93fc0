/*
 * Drives the fake HTTP server with a real QNetworkAccessManager, so both sides of the exchange go
 * through genuine HTTP. Each test first scripts the server with routes or queued replies, then
 * sends requests and spins the event loop until the reply finishes. It checks what the client
 * received and, in two of the tests, what the server recorded.
 */
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using vel::test::FakeHttpServer;
using vel::test::FakeReply;

namespace {
// A copy of what the tests read from a reply, so nothing refers to the QNetworkReply after it is
// released.
struct Result {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};
// Sends one POST and blocks until it finishes, turning the event loop meanwhile. With gzip set,
// the body is packed here and the header announces it, since Qt does not compress uploads by
// itself.
Result post(QNetworkAccessManager &nam, const QString &url, const QByteArray &body, bool gzip = false) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QByteArray payload = body;
    if (gzip) {
        req.setRawHeader("Content-Encoding", "gzip");
        payload = QByteArray::fromStdString(FakeHttpServer::gzip(body.toStdString()));
    }
    QNetworkReply *reply = nam.post(req, payload);
    // The wait's result is not looked at: after ten seconds the reply is read as it stands, and
    // the status is 0 if no response head arrived.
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
    // A queued reply goes before the route and is used up by one request: the first post gets this
    // 500, the second falls through to the handler and gets 200.
    server.enqueue("ProcessAll", FakeReply{500, "busy", "text/plain"});
    QNetworkAccessManager nam;
    const QString url = server.url("/ver2/api.ashx?action=ProcessAll");

    auto first = post(nam, url, "{\"a\":1}", true);
    EXPECT_EQ(first.status, 500);
    auto second = post(nam, url, "{\"a\":2}", true);
    EXPECT_EQ(second.status, 200);
    // The handler pasted its request body into the answer, so readable JSON here shows that it was
    // given the unpacked text, not the gzip bytes.
    EXPECT_EQ(second.body, "{\"echo\":{\"a\":2}}");
    auto unrouted = post(nam, server.url("/nothing"), "x");
    EXPECT_EQ(unrouted.status, 404);

    const auto recorded = server.requestsFor("ProcessAll");
    // Both posts count, including the one answered from the queue; the /nothing request carries no
    // such action. ASSERT stops the test before an index could run past the end.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(recorded[1].gzipped);
    EXPECT_EQ(recorded[1].body, "{\"a\":2}");
    // The recorded path leaves out the query string, although the action is taken from it.
    EXPECT_EQ(recorded[1].path, "/ver2/api.ashx");
}

TEST(FakeHttpServer, GzippedAnswersAndDroppedConnections) {
    FakeHttpServer server;
    FakeReply zipped = FakeReply::json("{\"ok\":true}");
    zipped.gzip = true;
    // Replies can be queued under a path as well as under an action name.
    server.enqueue("/z", zipped);
    // Every attempt is dropped: Qt may resend a request whose kept-alive connection closed.
    server.route("/drop", [](const vel::test::FakeRequest &) {
        FakeReply drop;
        drop.drop = true;
        return drop;
    });
    QNetworkAccessManager nam;
    auto z = post(nam, server.url("/z"), "");
    // Qt unpacks only while it negotiates the encoding itself; an Accept-Encoding header set in
    // post() would leave the body packed.
    EXPECT_EQ(z.body, "{\"ok\":true}") << "Qt unpacks gzip answers by itself";
    auto d = post(nam, server.url("/drop"), "");
    // Qt reports the close as an error, or, when it sees the close together with the head, as a
    // finished answer short of its promised length (the product's transport checks the length).
    EXPECT_TRUE(d.error != QNetworkReply::NoError || d.body.size() < (1 << 20)) << d.status;
}

// The sync client sends gzip JSON under the form content type; a body of any size (here more
// than 8 KiB unpacked) reaches the handler whole, and multipart forms are still split into parts.
TEST(FakeHttpServer, TakesLargeFormTypedBodiesAndMultipartForms) {
    FakeHttpServer server;
    server.routeAction("PutAll", [](const vel::test::FakeRequest &r) {
        return FakeReply::json("{\"size\":" + std::to_string(r.body.size()) + "}");
    });
    QNetworkAccessManager nam;
    // 9 characters before the text, 20000 of it and 2 after make 20011 bytes, so the expected
    // answer is {"size":20011}. Packed, the repeated letter shrinks to far less, so a size taken
    // before unpacking would not match.
    const std::string json = "{\"text\":\"" + std::string(20000, 'x') + "\"}";
    QNetworkRequest req{QUrl(server.url("/ver2/api.ashx?action=PutAll"))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    req.setRawHeader("Content-Encoding", "gzip");
    QNetworkReply *reply = nam.post(req, QByteArray::fromStdString(FakeHttpServer::gzip(json)));
    vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll().toStdString(), "{\"size\":" + std::to_string(json.size()) + "}");
    reply->deleteLater();
    ASSERT_EQ(server.requestsFor("PutAll").size(), 1u);
    EXPECT_EQ(server.requestsFor("PutAll")[0].body, json);

    // The boundary is b1, so each part opens with --b1 and the form closes with --b1--. The CRLF
    // before a boundary belongs to the delimiter, which is why the content below is exactly
    // "hello".
    const QByteArray form = "--b1\r\nContent-Disposition: form-data; name=\"file_uid\"\r\n\r\nF1\r\n"
                            "--b1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nhello\r\n--b1--\r\n";
    QNetworkRequest up{QUrl(server.url("/ver2/api.ashx?action=uploadFile"))};
    up.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=b1");
    QNetworkReply *sent = nam.post(up, form);
    // The status of this answer is not checked; the test is about what the server recorded.
    vel::test::waitUntil([&] { return sent->isFinished(); }, 10000);
    sent->deleteLater();
    ASSERT_EQ(server.requestsFor("uploadFile").size(), 1u);
    const auto upload = server.requestsFor("uploadFile")[0];
    EXPECT_EQ(upload.formField("file_uid"), "F1");
    // The file is expected at index 0 although file_uid comes first in the form, so the index does
    // not follow the order of sending.
    ASSERT_EQ(upload.formParts.size(), 2u);
    EXPECT_EQ(upload.formParts[0].name, "file");
    EXPECT_EQ(upload.formParts[0].filename, "a.txt");
    EXPECT_EQ(upload.formParts[0].contentType, "text/plain");
    EXPECT_EQ(upload.formParts[0].content, "hello");
}
