#pragma once

#include "core/http_client/http_types.h"

#include <QCoroTask>
#include <optional>

namespace vel {

// One link of a client's interceptor chain. Requests and responses pass through the links in
// chain order; so do errors, where a link may also end the request with a response of its own.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequest &request) {}
    virtual void onResponse(HttpResponse &response) {}
    // Returns a response to resolve the request with it (no later link sees the error), or none to
    // pass the error on; a link may replace `error` with another one before passing it on.
    virtual QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError &error) { co_return std::nullopt; }
};

} // namespace vel
