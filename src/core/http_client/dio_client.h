#pragma once

#include "core/http_client/cancel_scope.h"
#include "core/http_client/http_interceptor.h"
#include "core/http_client/request_diagnostics.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace vel {

class HttpTransport;

// Per-request choices of a caller. Headers are set on top of the client's headers.
struct RequestOptions {
    HttpHeaders headers;
    QVariantMap extras; // e.g. "skipRetry", "nonIdempotent"
    std::optional<ResponseType> responseType;
    std::function<bool(int)> validateStatus;
    std::optional<qint64> sendTimeoutMs;
    std::optional<qint64> receiveTimeoutMs;
    // The largest answer taken (AnswerLimit); none: the client's own.
    std::optional<qint64> maxAnswerBytes;
    // What an answer past that limit fails with; empty: the limit's own text.
    QString answerTooLarge;
    // The file the answer's body is written to as it arrives (HttpRequest::bodyFile); empty: held.
    QString bodyFile;
    // Cancelling it fails the request (and any retry wait) with a cancellation error.
    std::shared_ptr<CancelToken> cancelToken;
    // Reads a large answer while it arrives (HttpRequest::answerReader).
    std::function<std::shared_ptr<AnswerReader>()> answerReader;
};

// Request diagnostics and options of one post.
struct PostOptions {
    std::shared_ptr<HttpDiagnosticReport> diagnostic; // when set, the post runs under request diagnostics
    QString diagnosticTag = QString::fromLatin1(kDefaultDiagnosticTag);
    RequestOptions options;
    std::shared_ptr<HttpTimingLogger> timingLogger;
};

// The application's HTTP client: one per service that talks to a server, never shared. It fixes
// the time-outs (connect 60 s, send 120 s, receive 180 s), the default headers and the status
// handling (every status below 600 is a response that the caller inspects; only transport
// failures, time-outs, cancellations and statuses of 600 and above throw HttpRequestError), and
// runs every request through its interceptor chain: the given logging interceptor, then the retry
// policy (DioRetryInterceptor).
class DioClient {
public:
    struct Config {
        // Base URL; none: the sync server's action URL from AppConfig.
        std::optional<QString> baseUrl;
        // Headers of every request; none: the default headers. An empty set sends none.
        std::optional<HttpHeaders> headers;
        std::shared_ptr<HttpInterceptor> interceptor;
        // The largest answer of this client's requests (AnswerLimit); a request may name another.
        qint64 maxAnswerBytes = AnswerLimit::kSync;
    };

    DioClient();
    explicit DioClient(Config config);
    ~DioClient();
    DioClient(const DioClient &) = delete;
    DioClient &operator=(const DioClient &) = delete;

    // The headers a client gets when it is given none.
    static HttpHeaders defaultHeaders();

    // POST of `path` (an action name, a path or a full URL) with `body` (gzip bytes, a map or a
    // multipart form).
    QCoro::Task<HttpResponse> post(const QString &path, HttpBody body, PostOptions options);
    // No default arguments on coroutines: GCC 12 destroys a defaulted argument of a call inside
    // a co_await expression twice. These overloads make the defaults in plain functions.
    QCoro::Task<HttpResponse> post(const QString &path, HttpBody body) {
        return post(path, std::move(body), PostOptions{});
    }
    // GET of "/" with the map as query parameters.
    QCoro::Task<HttpResponse> get(const nlohmann::ordered_json &query);
    // PATCH of `path` with the map as body.
    QCoro::Task<HttpResponse> patch(const QString &path, const nlohmann::ordered_json &body);
    // DELETE of "/" with the map as body.
    QCoro::Task<HttpResponse> deleteRequest(const nlohmann::ordered_json &body);

    // Runs `body` with `token` as the cancellation scope of the work inside it: every post started
    // by that work (on any client, at any depth of awaited calls, until the body's task completes)
    // carries the token unless its own options name one; posts that other work starts meanwhile do
    // not. Scopes nest; the innermost wins. Cancelling the token fails those posts (in flight or
    // waiting for a retry) with a cancellation error. See CancelScope for how the scope follows the
    // work across awaits.
    template <class T>
    static QCoro::Task<T> withCancelToken(std::shared_ptr<CancelToken> token, std::function<QCoro::Task<T>()> body) {
        auto outer = CancelScope::current();
        std::optional<QCoro::Task<T>> task;
        {
            CancelScope::Enter enter(std::move(token));
            task.emplace(body()); // runs up to its first suspension inside the scope
        }
        try {
            T result = co_await std::move(*task);
            CancelScope::set(std::move(outer));
            co_return result;
        } catch (...) {
            CancelScope::set(std::move(outer));
            throw;
        }
    }
    static QCoro::Task<> withCancelToken(std::shared_ptr<CancelToken> token, std::function<QCoro::Task<>()> body) {
        auto outer = CancelScope::current();
        std::optional<QCoro::Task<>> task;
        {
            CancelScope::Enter enter(std::move(token));
            task.emplace(body());
        }
        try {
            co_await std::move(*task);
        } catch (...) {
            CancelScope::set(std::move(outer));
            throw;
        }
        CancelScope::set(std::move(outer));
    }
    // The token of the innermost scope of the work running now, or none.
    static std::shared_ptr<CancelToken> scopeToken() { return CancelScope::current(); }

    // Where this client's posts that name no token and start outside any scope take one from:
    // the owner of the client knows which work is under way even where an await lost the scope
    // (a database or worker wait resumes outside it). Empty: no such source.
    void setFallbackCancelToken(std::function<std::shared_ptr<CancelToken>()> source) {
        _fallbackToken = std::move(source);
    }

    // The URL of a request path: a full http(s) URL as it is, else the base URL followed directly
    // by the path (runs of "/" in the path part collapse), then the query parameters.
    QString resolveUrl(const QString &path, const nlohmann::ordered_json &query = nlohmann::ordered_json()) const;

    const QString &baseUrl() const { return _baseUrl; }
    const HttpHeaders &headers() const { return _headers; }

private:
    std::shared_ptr<HttpRequest> makeRequest(const QString &method, const QString &url, HttpBody body,
                                             const RequestOptions &options) const;
    QCoro::Task<HttpResponse> run(std::shared_ptr<HttpRequest> request);

    QString _baseUrl;
    HttpHeaders _headers;
    qint64 _maxAnswerBytes = AnswerLimit::kSync;
    std::vector<std::shared_ptr<HttpInterceptor>> _chain;
    std::shared_ptr<HttpTransport> _transport;
    std::function<std::shared_ptr<CancelToken>()> _fallbackToken;
};

} // namespace vel
