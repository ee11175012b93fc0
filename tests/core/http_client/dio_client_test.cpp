/*
 * Drives DioClient against a loopback server and checks both ends of each exchange: what the
 * server recorded and what the caller, the log or the diagnostic report received. The tests cover
 * how addresses and bodies are built, which statuses are answers and which are errors, and what
 * the interceptors write with secrets masked. The Gzip tests leave the network out: they compare
 * gzipCompress and the piecewise GzipDeflater with each other and with zlib's own reading of the
 * stream. The fixture supplies the server, the configuration pointing at it and the log recorder.
 */
#include "core/http_client/app_interceptor.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "http_test_support.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

using namespace vel;
using namespace vel::test;
using json = nlohmann::ordered_json;

namespace {

// Returns bytes and not JSON, so the client sends them as they are; a JSON value posted under the
// default content type would be form-encoded instead.
QByteArray gzipJson(const json &value) { return gzipCompress(QByteArray::fromStdString(value.dump())); }

class DioClientTest : public testing::Test {
protected:
    FakeHttpServer server;
    FlushDeferredDeletes flush; // closes the clients' connections before the server stops
    // Initialised from server.origin(), so it must stay declared after the server. A client built
    // without a base address takes its own from here.
    ScopedConfig config{server.origin(), server.origin()};
    LogRecorder log;
};

TEST_F(DioClientTest, DefaultClientPostsGzipJsonToTheActionWithDefaultHeaders) {
    server.routeAction("ProcessAll", [](const FakeRequest &) { return FakeReply::json(R"({"error_code":0})"); });
    DioClient client;
    // ordered_json keeps keys in the order they are written, which the tests that compare body
    // text exactly rely on.
    const json body = {{"str_uid_session", "S1"}, {"list", json::array({1, 2})}};
    HttpResponse response = vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(body)));

    EXPECT_EQ(response.statusCode, 200);
    ASSERT_TRUE(response.json());
    EXPECT_EQ((*response.json())["error_code"], 0);
    const auto requests = server.requestsFor("ProcessAll");
    ASSERT_EQ(requests.size(), 1u);
    const FakeRequest &r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/ver2/api.ashx");
    EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("content-encoding"), "gzip");
    EXPECT_EQ(r.header("keep-alive"), "timeout=60, max=50");
    EXPECT_TRUE(r.gzipped);
    // The server records the body already unpacked and notes the compression in the gzipped flag,
    // so the text can be parsed directly.
    EXPECT_EQ(json::parse(r.body), body);
}

TEST_F(DioClientTest, EmptyHeaderSetSendsNoHeaderOfItsOwn) {
    // An empty header set is not the same as none given: it replaces the defaults, while a config
    // without headers keeps them.
    DioClient client({.baseUrl = server.origin() + QStringLiteral("/transcribe"), .headers = HttpHeaders{}});
    vel::test::waitFor(client.post(QStringLiteral("/x"), QByteArray("raw")));
    const auto requests = server.requestsFor("/transcribe/x");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("content-encoding"), "");
    EXPECT_EQ(requests[0].header("keep-alive"), "");
    // The transport may send a Connection header of its own, so only the keep-alive value is ruled
    // out.
    EXPECT_NE(requests[0].header("connection"), "keep-alive");
    EXPECT_EQ(requests[0].body, "raw");
}

TEST_F(DioClientTest, UrlsOfActionsPathsAndFullAddresses) {
    DioClient sync;
    // A bare name becomes the action parameter of the configured endpoint, while a full address is
    // taken unchanged.
    EXPECT_EQ(sync.resolveUrl(QStringLiteral("ProcessAll")),
              server.origin() + QStringLiteral("/ver2/api.ashx?action=ProcessAll"));
    EXPECT_EQ(sync.resolveUrl(QStringLiteral("https://push.example/pushing/settoken.ashx")),
              QStringLiteral("https://push.example/pushing/settoken.ashx"));
    // The base ends in a slash and the path begins with one; they are joined with a single slash
    // between them.
    DioClient max({.baseUrl = server.origin() + QStringLiteral("/max/"), .headers = HttpHeaders{}});
    EXPECT_EQ(max.resolveUrl(QStringLiteral("/notificationSendDelegated")),
              server.origin() + QStringLiteral("/max/notificationSendDelegated"));
    EXPECT_EQ(max.resolveUrl(QStringLiteral("/"), json{{"a", 1}, {"b", "x y"}}),
              server.origin() + QStringLiteral("/max/?a=1&b=x%20y"));
    // A null path still leaves an empty action parameter, so the query is added with & and not
    // with a second question mark.
    EXPECT_EQ(sync.resolveUrl(QString(), json{{"k", "v"}}),
              server.origin() + QStringLiteral("/ver2/api.ashx?action=&k=v"));
}

TEST_F(DioClientTest, FullUrlPostIgnoresTheBaseUrl) {
    // Nothing of this test listens at the base address, so the request can reach the server only
    // if the full address replaced it.
    DioClient client({.baseUrl = QStringLiteral("http://127.0.0.1:1/unused"),
                      .interceptor = std::make_shared<AppInterceptor>()});
    vel::test::waitFor(client.post(server.url(QStringLiteral("/pushing/settoken.ashx")), json{{"token", "t"}}));
    ASSERT_EQ(server.requestsFor("/pushing/settoken.ashx").size(), 1u);
}

TEST_F(DioClientTest, MaxIntegrationPatchGoesUnderItsBaseAsJson) {
    // The content type decides how a map body is written: as JSON here, where the number 2 stays a
    // number, but as form pairs under the default header.
    DioClient max({.baseUrl = server.origin() + QStringLiteral("/max"),
                   .headers = HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}});
    vel::test::waitFor(max.patch(QStringLiteral("/notificationSendDelegated"), json{{"chat", "c1"}, {"n", 2}}));
    const auto requests = server.requestsFor("/max/notificationSendDelegated");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"chat":"c1","n":2})");
}

TEST_F(DioClientTest, GetSendsQueryAndDeleteSendsBody) {
    DioClient telegram({.baseUrl = server.origin() + QStringLiteral("/telegram"), .headers = HttpHeaders{}});
    vel::test::waitFor(telegram.get(json{{"uid", "u1"}, {"n", 3}}));
    vel::test::waitFor(telegram.deleteRequest(json{{"uid", "u1"}}));
    // Calls without a path go to the base with a slash added, so both requests are found under
    // /telegram/.
    const auto requests = server.requestsFor("/telegram/");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query.find("uid")->second, "u1");
    EXPECT_EQ(requests[0].query.find("n")->second, "3");
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].body, R"({"uid":"u1"})");
    // The client was given no headers, so this content type is added for the JSON body itself.
    EXPECT_EQ(requests[1].header("content-type"), "application/json; charset=utf-8");
}

TEST_F(DioClientTest, MapBodyUnderFormContentTypeIsFormEncoded) {
    DioClient client;
    vel::test::waitFor(client.post(QStringLiteral("checkLogin"), json{{"email", "a+b@c.d"}, {"n", 1}}));
    const auto requests = server.requestsFor("checkLogin");
    ASSERT_EQ(requests.size(), 1u);
    // The plus sign has to become %2B, because a form decoder reads a bare plus as a space. The @
    // becomes %40 and the dot stays as it is.
    EXPECT_EQ(requests[0].body, "email=a%2Bb%40c.d&n=1");
}

TEST_F(DioClientTest, MultipartFormCarriesFieldsAndFile) {
    // The boundary differs between requests, so only the start of the header is compared: rfind
    // with position 0 matches at the beginning or not at all. The verdict travels back as the
    // body, where the test reads it.
    server.routeAction("uploadFile", [](const FakeRequest &r) {
        return FakeReply::json(r.header("content-type").rfind("multipart/form-data; boundary=", 0) == 0 ? "{}" : "bad",
                               200);
    });
    DioClient client;
    MultipartForm form;
    form.fields = {{QStringLiteral("uid"), QStringLiteral("f1")}};
    form.files = {{QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArray("hello")}};
    HttpResponse response = vel::test::waitFor(client.post(QStringLiteral("uploadFile"), form));
    EXPECT_EQ(response.text(), QStringLiteral("{}"));
    const FakeRequest r = server.requestsFor("uploadFile").at(0);
    EXPECT_EQ(r.header("content-encoding"), ""); // a form is not gzip
    EXPECT_EQ(r.formField("uid"), "f1");
    // The field and the file both count as parts, and the file is listed first although the form's
    // field was set before it.
    ASSERT_EQ(r.formParts.size(), 2u);
    EXPECT_EQ(r.formParts[0].name, "file");
    EXPECT_EQ(r.formParts[0].filename, "a.txt");
    EXPECT_EQ(r.formParts[0].contentType, "text/plain");
    EXPECT_EQ(r.formParts[0].content, "hello");
}

TEST_F(DioClientTest, GzipAnswersAreDecompressed) {
    FakeReply reply = FakeReply::json(R"({"big":"yes"})");
    reply.gzip = true;
    server.enqueue("ProcessAll", reply);
    DioClient client;
    HttpResponse response = vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object())));
    EXPECT_EQ(response.text(), QStringLiteral(R"({"big":"yes"})"));
}

TEST_F(DioClientTest, ServerErrorStatusIsAResponseLoggedAsResponse) {
    server.enqueue("ProcessAll", FakeReply::json(R"({"error_code":5})", 500));
    DioClient client({.interceptor = std::make_shared<AppInterceptor>()});
    HttpResponse response = vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object())));
    // A 500 comes back as an ordinary response, so callers must look at the status themselves; no
    // exception warns them.
    EXPECT_EQ(response.statusCode, 500);
    EXPECT_EQ(log.countContaining(QStringLiteral("RESPONSE\nURL: "), LogLevel::Debug), 1);
    EXPECT_EQ(log.countContaining(QStringLiteral("STATUS CODE: 500")), 1);
    EXPECT_EQ(log.countContaining(QStringLiteral("==================== ERROR")), 0);
    EXPECT_EQ(server.requestCount(), 1u); // an answer is never retried
}

TEST_F(DioClientTest, StatusOf600AndAboveIsABadResponseError) {
    // 600 is the first status treated as an error; the 500 of the test above is still a response.
    server.enqueue("ProcessAll", FakeReply::json("{}", 600));
    DioClient client({.interceptor = std::make_shared<AppInterceptor>()});
    try {
        vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object())));
        // FAIL() records the failure and returns from the test. It does not throw, so the catch
        // below cannot swallow it.
        FAIL() << "expected an error";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
        // The error keeps the response that caused it, so a handler can still read the status.
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->statusCode, 600);
    }
    EXPECT_EQ(log.countContaining(QStringLiteral("ERROR TYPE: badResponse"), LogLevel::Error), 1);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(DioClientTest, RequestLogMasksSecretsAtEveryDepth) {
    DioClient client({.interceptor = std::make_shared<AppInterceptor>()});
    // The body is posted compressed, so the log can show its keys only after unpacking it. Masking
    // goes by key: login is not a secret key, and its value stays readable.
    const json body = {{"login", "me@x.y"},
                       {"password", "hunter2"},
                       {"uid_session", "SESSION-1"},
                       {"nested", {{"new_password", "n3w"}, {"user_token", "TOK"}, {"keep", "visible"}}}};
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer abc.def"));
    vel::test::waitFor(
            client.post(QStringLiteral("changepassword&user_token=QT1"), gzipJson(body), {.options = options}));
    const QString text = log.all();
    EXPECT_TRUE(text.contains(QStringLiteral("REQUEST\nURL: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"password\": \"*****\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"uid_session\": \"*****\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"new_password\": \"*****\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"keep\": \"visible\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("me@x.y")));
    // Searches the whole log for the raw values, so a leak through the address or the
    // Authorization header is caught too. The search is case-sensitive, so TOK does not match the
    // key user_token.
    for (const char *secret : {"hunter2", "SESSION-1", "n3w", "TOK", "abc.def", "QT1"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
    // the server still gets the real values
    EXPECT_EQ(json::parse(server.requestsFor("changepassword").at(0).body)["password"], "hunter2");
}

TEST_F(DioClientTest, RequestLogTextHasTheFixedLayout) {
    HttpRequest r;
    r.method = QStringLiteral("POST");
    r.url = QStringLiteral("http://h/p");
    r.headers = HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    r.body = json{{"a", 1}};
    EXPECT_EQ(requestLogText(r),
              QStringLiteral("REQUEST\nURL: http://h/p\nHEADERS: {\n  \"Content-Type\": \"application/json\"\n}"
                             "\nREQUEST METHOD: POST\nBODY: {\n  \"a\": 1\n}"));
    auto request = std::make_shared<HttpRequest>(r);
    HttpRequestError error(HttpErrorKind::ConnectionError, QStringLiteral("refused"), request);
    // The flag changes one character of the layout: with true a space follows the method, with
    // false none does. The request was never sent, so its running time is 0 ms.
    EXPECT_TRUE(
            errorLogText(error, true).contains(QStringLiteral("\nREQUEST METHOD: POST \nREQUEST WAS RUNNING: 0 ms\n")));
    EXPECT_TRUE(
            errorLogText(error, false).contains(QStringLiteral("\nREQUEST METHOD: POST\nREQUEST WAS RUNNING: 0 ms\n")));
    EXPECT_TRUE(
            errorLogText(error, false)
                    .startsWith(QStringLiteral(
                            "==================== ERROR ====================\nERROR TYPE: connectionError\nMESSAGE: refused\n")));
}

TEST_F(DioClientTest, DiagnosedRequestsWriteNoLogText) {
    server.enqueue("ProcessAll", FakeReply::json("{}", 200));
    // Replies are taken in the order they are queued: the first post succeeds and the second ends
    // in an error, so both outcomes are checked for silence.
    server.enqueue("ProcessAll", FakeReply::json("{}", 600));
    DioClient client({.interceptor = std::make_shared<AppInterceptor>()});
    auto report = std::make_shared<RecordingReport>();
    vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json::object()), {.diagnostic = report}));
    EXPECT_THROW(vel::test::waitFor(
                         client.post(QStringLiteral("ProcessAll"), gzipJson(json::object()), {.diagnostic = report})),
                 HttpRequestError);
    EXPECT_EQ(log.countContaining(QStringLiteral("REQUEST")), 0);
    EXPECT_EQ(log.countContaining(QStringLiteral("RESPONSE")), 0);
    EXPECT_EQ(log.countContaining(QStringLiteral("ERROR")), 0);
    // The failed attempt is reported too, and the numbering runs on from 1 to 2 across the two
    // posts.
    ASSERT_EQ(report->attempts.size(), 2u);
    EXPECT_EQ(report->attempts[0].requestId, 1);
    EXPECT_EQ(report->attempts[1].requestId, 2);
}

TEST_F(DioClientTest, WorkerInterceptorSendsTextsThroughItsPort) {
    // The interceptor's callback writes here by reference, so the list is declared before the
    // interceptor and the client and outlives both.
    QStringList messages;
    auto interceptor = std::make_shared<DioIsolateInterceptor>([&](LogMessage m) { messages << m.text; });
    DioClient client({.interceptor = interceptor});
    vel::test::waitFor(client.post(QStringLiteral("ProcessAll"), gzipJson(json{{"password", "p1"}})));
    // One text for the request and one for the response, in that order; the password is masked
    // before the text reaches the callback.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("REQUEST\n")));
    EXPECT_FALSE(messages[0].contains(QStringLiteral("p1")));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("RESPONSE\n")));
    EXPECT_EQ(log.countContaining(QStringLiteral("REQUEST")), 0); // nothing logged directly
}

TEST_F(DioClientTest, ResponseLogOfBytesNamesThemOnly) {
    FakeReply reply;
    // Two control bytes and the 12 characters of password=xyz make the 14 bytes checked below. The
    // escape \x02 ends at the p, which is not a hex digit.
    reply.body = "\x01\x02password=xyz";
    reply.contentType = "application/octet-stream";
    server.enqueue("downloadfile", reply);
    DioClient client({.interceptor = std::make_shared<AppInterceptor>()});
    RequestOptions options;
    options.responseType = ResponseType::Bytes;
    HttpResponse response = vel::test::waitFor(
            client.post(QStringLiteral("downloadfile"), gzipJson(json::object()), {.options = options}));
    EXPECT_EQ(response.body.size(), 14);
    EXPECT_EQ(log.countContaining(QStringLiteral("BODY: [FILE_BYTES]")), 1);
}

TEST(Gzip, RoundTripAndRejectsBrokenStreams) {
    const QByteArray text = QByteArray("velora ").repeated(1000);
    const QByteArray packed = gzipCompress(text);
    EXPECT_TRUE(looksGzipped(packed));
    EXPECT_LT(packed.size(), text.size());
    EXPECT_EQ(gzipDecompress(packed), text);
    // Unpacked a second time by the test server's own routine, so an error shared by gzipCompress
    // and gzipDecompress would not go unnoticed.
    EXPECT_EQ(FakeHttpServer::gunzip(packed.toStdString()), text.toStdString());
    // Half a stream gives no value at all; the part that could be unpacked is not returned.
    EXPECT_FALSE(gzipDecompress(packed.left(packed.size() / 2)));
    EXPECT_FALSE(gzipDecompress(QByteArray("plain text")));
}

// One gzip member read by zlib itself: the text it holds, none unless it ends exactly where the
// data does with a trailer that matches the text.
std::optional<QByteArray> inflateOneMember(const QByteArray &packed) {
    // Zeroed so that zlib uses its default allocators and starts with no input; inflateInit2 reads
    // these fields.
    z_stream zs{};
    // 15 is the largest window, 32 KiB, and adding 16 makes zlib accept the gzip format alone and
    // check the trailer's checksum and length itself.
    if (inflateInit2(&zs, 16 + 15) != Z_OK) return std::nullopt;
    // zlib's input pointer is not const by default, though inflate does not write through it.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    zs.avail_in = static_cast<uInt>(packed.size());
    QByteArray out;
    char buf[65536];
    int ret = Z_OK;
    // Ends on truncated input too: once the data is used up and no progress is possible, inflate
    // returns Z_BUF_ERROR and not Z_OK.
    while (ret == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        ret = inflate(&zs, Z_NO_FLUSH);
        // avail_out is the room left over, so with 60000 bytes unused 5536 are appended.
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
    }
    // Input left after the end of the stream means trailing bytes or a second member, and both are
    // refused.
    const bool whole = ret == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!whole) return std::nullopt;
    return out;
}

// Text that compresses as a request does, and text that does not compress at all.
QByteArray requestLikeText(qsizetype size) {
    QByteArray text;
    // The first records hold task-0 with 0.33333333333333331 and task-7919 with 0.25: the keys
    // repeat and the values vary. The loop may overshoot by part of a record, which truncate cuts
    // off, so the text can end mid-record.
    for (int i = 0; text.size() < size; ++i)
        text += "{\"UID\":\"task-" + QByteArray::number(i * 7919 % 100003) +
                "\",\"OrderNew\":" + QByteArray::number(1.0 / (i + 3), 'g', 17) + "},";
    text.truncate(size);
    return text;
}
QByteArray noise(qsizetype size) {
    QByteArray text(size, '\0');
    // The seed is fixed, so each run gets the same bytes. It must not be zero, because these
    // shifts and xors turn zero into zero for ever.
    quint64 x = 0x9e3779b97f4a7c15ull;
    for (auto &c : text) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    return text;
}

// Whatever its length and however it is handed over, a text compressed piece by piece is one gzip
// stream of that text with its checksum and length: a text of up to one block the same bytes as
// gzipCompress makes of it, a longer one (compressed in blocks side by side) the same bytes for
// every way of handing it over and as small as one compressed whole, give or take a little.
TEST(Gzip, ATextCompressedInPiecesIsOneStreamOfTheText) {
    const qsizetype block = GzipDeflater::kBlockBytes;
    // The lengths sit on both sides of the block limit, where the output changes from the same
    // bytes as gzipCompress to blocks joined together.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
            {"empty", {}},
            {"one byte", "x"},
            {"just under a block", requestLikeText(block - 1)},
            {"exactly a block", requestLikeText(block)},
            {"just over a block", requestLikeText(block + 1)},
            {"several blocks", requestLikeText(5 * block + 12345)},
            {"incompressible", noise(3 * block + 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray &text = c.text;
        QByteArray first;
        for (const qsizetype step : {qsizetype(1) << 20, qsizetype(65536), qsizetype(4093), qsizetype(7)}) {
            // Leaves out only the seven-byte step, and only for texts longer than two blocks.
            if (step < 4093 && text.size() > 2 * block) continue; // (seven bytes at a time is slow)
            for (const int threads : {1, 4}) {
                GzipDeflater deflater(threads);
                // For the empty text this loop never runs, so finish() has to make a valid stream
                // without a single feed.
                for (qsizetype at = 0; at < text.size(); at += step)
                    ASSERT_TRUE(deflater.feed(text.constData() + at, std::min(step, text.size() - at)));
                const QByteArray packed = deflater.finish();
                // A gzip header takes at least 10 bytes and the trailer 8, so the reads from the
                // end below stay inside the data.
                ASSERT_GE(packed.size(), 18);
                EXPECT_TRUE(looksGzipped(packed));
                const std::optional<QByteArray> back = inflateOneMember(packed);
                ASSERT_TRUE(back) << step << " " << threads;
                EXPECT_TRUE(*back == text) << step << " " << threads;
                // Reads four bytes as a little-endian number, starting from the highest: 78 56 34
                // 12 gives 0x12345678.
                const auto le32 = [&](qsizetype at) {
                    quint32 v = 0;
                    for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(packed[at + i]);
                    return v;
                };
                // The last eight bytes of a gzip stream are the CRC-32 of the text and then its
                // length modulo 2^32.
                EXPECT_EQ(le32(packed.size() - 8),
                          quint32(crc32(0L, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size()))));
                EXPECT_EQ(le32(packed.size() - 4), quint32(text.size()));
                // The first combination of step and thread count sets the bytes that the later
                // ones must match. A packed stream is never null, so this assigns once per text.
                if (first.isNull()) first = packed;
                EXPECT_EQ(packed, first) << step << " " << threads;
                EXPECT_FALSE(deflater.feed("more", 4)) << "the stream is ended";
            }
        }
        const QByteArray whole = gzipCompress(text);
        // A longer text may cost 2 percent and 64 bytes more than one compressed whole: 1,000,000
        // bytes allow 1,020,064.
        if (text.size() <= block) EXPECT_EQ(first, whole);
        else EXPECT_LE(first.size(), whole.size() + whole.size() / 50 + 64);
    }
}

// A deflater let go midway (a request no longer wanted) stops its threads and frees its blocks
// without waiting for the text it will never get.
TEST(Gzip, ADeflaterLetGoMidwayEndsAtOnce) {
    const QByteArray text = requestLikeText(12 * GzipDeflater::kBlockBytes);
    // Let go with nothing fed, with one block full and a second just begun, and with twelve blocks
    // fed. finish() is never called, so the destructor at the end of each round has to stop the
    // threads.
    for (const qsizetype upTo : {qsizetype(0), GzipDeflater::kBlockBytes + 1, text.size()}) {
        GzipDeflater deflater(3);
        EXPECT_TRUE(deflater.feed(text.constData(), upTo));
    }
}

TEST(SanitizedRequestBody, MasksSecretKeysInNestedMapsAndLists) {
    // The second secret sits in an object inside a list, so the masking has to go through both.
    // The plain number and the null under a harmless key come out unchanged.
    const json body = {{"password", "a"}, {"list", json::array({json{{"str_uid_session", "s"}}, 1})}, {"n", nullptr}};
    EXPECT_EQ(sanitizedRequestBody(body),
              (json{{"password", "*****"},
                    {"list", json::array({json{{"str_uid_session", "*****"}}, 1})},
                    {"n", nullptr}}));
}

} // namespace
