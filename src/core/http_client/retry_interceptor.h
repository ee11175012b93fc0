#pragma once

#include "core/http_client/http_interceptor.h"

#include <QList>

namespace vel {

// The last link of every client's chain. It times each attempt in the request's diagnostics, and
// retries requests that failed in transport (time-outs, connection errors, unknown failures) after
// a fixed delay: at most `maxRetries` times, counted in the extras "retryCount" (2 s before the
// first repeat, 5 s before the second). A repeat travels on a fresh transport without
// interceptors; one that fails in transport again is repeated here while repeats are left.
//
// A request is not retried when its extras hold "skipRetry" = true. A request that must not reach
// the server twice (extras "nonIdempotent" = true, a multipart upload, or one of the actions that
// create or change something on each call) is retried only when it failed before any of it left
// this machine; after a send or receive time-out or a dropped connection the server may already
// have carried it out.
class DioRetryInterceptor : public HttpInterceptor {
public:
    explicit DioRetryInterceptor(int maxRetries = 2, QList<qint64> delaysMs = {2000, 5000})
        : _maxRetries(maxRetries), _delaysMs(std::move(delaysMs)) {}

    void onRequest(HttpRequest &request) override;
    void onResponse(HttpResponse &response) override;
    QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError &error) override;

    static bool shouldRetry(const HttpRequestError &error);
    static bool isNonIdempotent(const HttpRequest &request);

private:
    QCoro::Task<HttpResponse> retry(std::shared_ptr<HttpRequest> request);

    int _maxRetries;
    QList<qint64> _delaysMs;
};

// Waits `ms` on the process timer source, or until `token` is cancelled; true when cancelled.
QCoro::Task<bool> waitOrCancelled(qint64 ms, std::shared_ptr<CancelToken> token);

} // namespace vel
