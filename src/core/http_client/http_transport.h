#pragma once

#include "core/http_client/http_types.h"

#include <QCoroTask>
#include <memory>

class QNetworkAccessManager;

namespace vel {

// Sends one request over its own QNetworkAccessManager, without interceptors: the request's
// time-outs (connect, send, receive, each restarting with progress, and the whole request within
// their sum), its cancellation token, status validation (every status below 600 is a response
// unless the request says otherwise) and gzip decompression of answers as they arrive, within the
// request's inflate limits (past them the request fails as a bad response). Small pieces are
// inflated on the calling thread, larger ones on a worker, one at a time and in order; while the
// worker is a read buffer behind, the rest waits in the reply. A large answer of a request with
// diagnostics is labelled for them on a worker too (HttpResponse::shape). A redirect is an
// answer: it is never followed, so nothing is sent to the host it names.
// TLS certificates are validated against the system's trust store; no error is ignored.
// Cookies are neither stored nor sent. Time-outs run on the process timer source.
//
// A request whose extras hold kExtraKeepCompressed = true gets the answer as the server sent it
// (gzip bytes when the server compressed it): nothing is inflated on the calling thread, so a
// caller with a large answer can inflate it on a worker (gzipDecompress, within its limits).
inline constexpr const char *kExtraKeepCompressed = "velKeepCompressed";

class HttpTransport : public std::enable_shared_from_this<HttpTransport> {
public:
    static std::shared_ptr<HttpTransport> create();
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // Completes with the response, or throws HttpRequestError.
    QCoro::Task<HttpResponse> send(std::shared_ptr<HttpRequest> request);

private:
    HttpTransport();
    std::unique_ptr<QNetworkAccessManager> _nam;
};

// The wire form of a request body and the Content-Type it calls for (empty: leave as set).
// A map is form-encoded when the request's Content-Type is "application/x-www-form-urlencoded",
// else written as JSON.
struct EncodedBody {
    QByteArray bytes;
    QByteArray contentType;
};
EncodedBody encodeBody(const HttpRequest &request);

// "a=1&b=text" from a flat JSON map (nested values are written as JSON text).
QByteArray formEncode(const nlohmann::ordered_json &map);
// The text a query or form carries for one JSON value.
QString jsonValueText(const nlohmann::ordered_json &value);

} // namespace vel
