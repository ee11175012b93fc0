/*
 * Supplies the default HTTP poster of the diagnostics: createDefault hands out an object that
 * wraps one JSON body in a request, awaits the transport and answers the bare status code. For the
 * time of the call a cancel handle is bridged to the request's own cancel token, and an
 * HttpRequestError comes out as a DiagnosticTransportError.
 */
#include "core/utils/diagnostics/diagnostic_poster.h"

#include "core/http_client/http_transport.h"

namespace vel {

namespace {

// Posts through the HTTP client's transport with the client's default settings: no base
// address, no interceptors (so no retries and no request diagnostics), TLS verification on.
class TransportDiagnosticPoster final : public DiagnosticPoster {
public:
    QCoro::Task<int> postJson(QString url, QByteArray body, std::shared_ptr<DiagnosticCancelHandle> cancel) override {
        auto request = std::make_shared<HttpRequest>();
        request->method = QStringLiteral("POST");
        request->url = url;
        request->headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
        request->body = std::move(body);
        request->responseType = ResponseType::Plain;
        request->validateStatus = [](int) { return true; }; // every status is an answer
        request->cancelToken = CancelToken::create();
        QMetaObject::Connection link;
        if (cancel) {
            // A handle cancelled beforehand has already emitted its signal and will not emit it
            // again, so its state is carried over by hand before the connection is made.
            if (cancel->isCancelled()) request->cancelToken->cancel(cancel->reason());
            auto token = request->cancelToken;
            link = QObject::connect(cancel.get(), &DiagnosticCancelHandle::cancelled, token.get(),
                                    [token, raw = cancel.get()] { token->cancel(raw->reason()); });
        }
        try {
            const HttpResponse response = co_await _transport->send(request);
            // Unhooking drops the lambda and the token it holds, so a handle that outlives the
            // request no longer reaches it.
            QObject::disconnect(link);
            co_return response.statusCode;
        } catch (const HttpRequestError &e) {
            QObject::disconnect(link);
            throw DiagnosticTransportError(httpErrorKindName(e.httpKind()));
        }
    }

private:
    std::shared_ptr<HttpTransport> _transport = HttpTransport::create();
};

} // namespace

std::shared_ptr<DiagnosticPoster> DiagnosticPoster::createDefault() {
    return std::make_shared<TransportDiagnosticPoster>();
}

} // namespace vel
