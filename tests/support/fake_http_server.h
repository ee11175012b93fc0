#pragma once

// A loopback HTTP server for tests, on its own thread. It gunzips request bodies, routes by path
// and by the "action" query value, records every request, and answers with scripted replies:
// status, headers, body (optionally gzipped), a delay, or a dropped connection.

#include <QString>
#include <deque>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::test {

struct FakeRequest {
    std::string method;
    std::string path;
    std::string action; // value of the "action" query parameter
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> headers; // names lower-cased
    std::string rawBody;                             // as received, when request bodies are kept
    std::string body;                                // gunzipped when the request was gzip-encoded
    bool gzipped = false;
    // Parts of a multipart form body (its raw bytes are not kept in body then), sorted by name.
    struct FormPart {
        std::string name;
        std::string content;
        std::string filename;
        std::string contentType;
    };
    std::vector<FormPart> formParts;

    std::string header(const std::string &name) const;
    // The content of the first form part with this name, or empty.
    std::string formField(const std::string &name) const;
};

struct FakeReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::map<std::string, std::string> headers;
    bool gzip = false; // compress the body and say so in Content-Encoding
    // With gzip, the body already compressed by the handler (a long answer is compressed while it
    // is written): sent as it is in place of the body. An alteration sees the body it stands for.
    std::string gzipped;
    int delayMs = 0;   // wait before answering
    bool drop = false; // close the connection without a complete answer
    // Promise the whole body, send only this many bytes of it, then close the connection.
    std::optional<size_t> cutAfter;
    // Once this many bytes of the body are out, call `midway` on the server's thread before the
    // rest follows (it may block, holding the answer half sent).
    size_t midwayAt = 0;
    std::function<void()> midway;
    // Sent chunked and without end (a hostile server): the body again and again, a piece each
    // millisecond, until the client hangs up; with trickleMs, one byte every trickleMs instead.
    // `sent` (when given) counts the bytes written.
    bool endless = false;
    int trickleMs = 0;
    std::shared_ptr<std::atomic<long long>> sent;

    static FakeReply json(std::string body, int status = 200) {
        FakeReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeReply(const FakeRequest &)>;

    // Listens on 127.0.0.1 at the port, or at a free one when port is 0.
    // keepAliveSeconds: how long an idle client connection is kept; stopping waits for it.
    explicit FakeHttpServer(int port = 0, int keepAliveSeconds = 5);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    int port() const { return _port; }
    QString origin() const; // http://127.0.0.1:<port>
    QString url(const QString &pathAndQuery) const { return origin() + pathAndQuery; }

    // A handler for every request to a path (any method). Later calls replace earlier ones.
    void route(const std::string &path, Handler handler);
    // A handler for requests whose "action" query value equals action (compared case-sensitively).
    void routeAction(const std::string &action, Handler handler);
    // Scripted replies, used once each in order before the route's handler (key: path or action).
    void enqueue(const std::string &pathOrAction, FakeReply reply);
    // The next `times` scripted replies of the key come after its handler ran (a server that did
    // the work and then failed to answer), not in place of it.
    void handleBeforeScripted(const std::string &pathOrAction, int times = 1);
    // The next `times` replies of the key (its handler's or scripted) pass through `alter` on the
    // server's thread before they are sent: a body damaged on its way, for instance.
    void alterNext(const std::string &pathOrAction, std::function<void(FakeReply &)> alter, int times = 1);
    // Forgets the scripted replies and alterations not used yet.
    void clearScripted();
    // The reply for anything unrouted (404 by default).
    void setFallback(Handler handler);

    std::vector<FakeRequest> requests() const;
    std::size_t requestCount() const;
    std::vector<FakeRequest> requestsFor(const std::string &pathOrAction) const;
    // How many requests of that path or action arrived (no copies of their bodies).
    std::size_t requestCountFor(const std::string &pathOrAction) const;
    void clearRequests();
    // Without bodies the requests are recorded with their method, path and action only (a
    // benchmark's long run sends hundreds of megabytes that nobody reads again).
    void keepRequestBodies(bool keep);

    static std::string gzip(const std::string &data);
    static std::string gunzip(const std::string &data);

    // What gzip() makes of a text given chunk by chunk, each chunk compressed as it comes.
    class GzipWriter {
    public:
        GzipWriter();
        ~GzipWriter();
        GzipWriter(const GzipWriter &) = delete;
        GzipWriter &operator=(const GzipWriter &) = delete;
        void add(std::string_view chunk);
        // A chunk whose check sum is already known (crcOf, worked out on another thread).
        void add(std::string_view chunk, unsigned long chunkCrc);
        static unsigned long crcOf(std::string_view chunk);
        std::string finish();

    private:
        struct State;
        std::unique_ptr<State> _state;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _port = 0;
};

} // namespace vel::test
