/*
 * Builds requests from the client's defaults and the caller's options, then drives them through
 * the interceptors and the transport. Each verb resolves its URL, fills an HttpRequest and hands
 * it to run, which calls onRequest on every link, sends, and then takes either the response path
 * or the error path. Posts additionally look for a cancellation token and can attach a diagnostic
 * context before they start.
 */
#include "core/http_client/dio_client.h"

#include "core/config/app_config.h"
#include "core/http_client/http_transport.h"
#include "core/http_client/retry_interceptor.h"

#include <QUrl>

namespace vel {

HttpHeaders DioClient::defaultHeaders() {
    return HttpHeaders{
            {QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")},
            {QStringLiteral("Content-Encoding"), QStringLiteral("gzip")},
            {QStringLiteral("Connection"), QStringLiteral("keep-alive")},
            {QStringLiteral("Keep-Alive"), QStringLiteral("timeout=60, max=50")},
    };
}

DioClient::DioClient() : DioClient(Config{}) {}

DioClient::DioClient(Config config)
    : _baseUrl(config.baseUrl ? *config.baseUrl : AppConfig::current().syncUrl),
      _headers(config.headers ? *config.headers : defaultHeaders()), _maxAnswerBytes(config.maxAnswerBytes),
      _transport(HttpTransport::create()) {
    // The order matters: run asks the links in turn, so the given interceptor sees an error before
    // the retry policy can resolve it.
    if (config.interceptor) _chain.push_back(std::move(config.interceptor));
    _chain.push_back(std::make_shared<DioRetryInterceptor>());
}

DioClient::~DioClient() = default;

QString DioClient::resolveUrl(const QString &path, const nlohmann::ordered_json &query) const {
    QString url;
    if (path.startsWith(QLatin1StringView("http:")) || path.startsWith(QLatin1StringView("https:"))) {
        url = path;
    } else {
        url = _baseUrl + path;
    }
    // Collapse runs of "/" after the scheme, before the query only.
    const qsizetype schemeEnd = url.indexOf(QLatin1StringView("://"));
    // Skipping the scheme's own "://" keeps it from being collapsed; without a scheme the whole
    // text is treated as path.
    const qsizetype from = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype queryStart = url.indexOf(u'?', from);
    if (queryStart < 0) queryStart = url.size();
    QString head = url.left(queryStart);
    // The query is set aside so that a "//" inside a parameter value survives.
    QString rest = url.mid(queryStart);
    // One replace pass is not enough for longer runs: "/api///login" first becomes "/api//login",
    // and the next pass gives "/api/login".
    QString tail = head.mid(from);
    while (tail.contains(QLatin1StringView("//"))) tail.replace(QLatin1StringView("//"), QLatin1StringView("/"));
    url = head.left(from) + tail + rest;

    if (query.is_object() && !query.empty()) {
        QString params;
        for (const auto &[key, value] : query.items()) {
            if (!params.isEmpty()) params += u'&';
            params += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key)));
            params += u'=';
            params += QString::fromLatin1(QUrl::toPercentEncoding(jsonValueText(value)));
        }
        // A path may bring its own query: "list?a=1" with b=2 ends in "?a=1&b=2", while "list"
        // gets "?b=2".
        url += (url.contains(u'?') ? u'&' : u'?') + params;
    }
    return url;
}

std::shared_ptr<HttpRequest> DioClient::makeRequest(const QString &method, const QString &url, HttpBody body,
                                                    const RequestOptions &options) const {
    auto request = std::make_shared<HttpRequest>();
    request->method = method;
    request->url = url;
    // The client's headers are the base, and the request's own are laid over them.
    request->headers = _headers.mergedWith(options.headers);
    request->body = std::move(body);
    request->extras = options.extras;
    // Unset options leave HttpRequest's own defaults standing, here and for the two time-outs
    // below.
    if (options.responseType) request->responseType = *options.responseType;
    request->validateStatus = options.validateStatus;
    if (options.sendTimeoutMs) request->sendTimeoutMs = *options.sendTimeoutMs;
    if (options.receiveTimeoutMs) request->receiveTimeoutMs = *options.receiveTimeoutMs;
    request->inflateLimits.maxBytes = options.maxAnswerBytes.value_or(_maxAnswerBytes);
    request->answerTooLarge = options.answerTooLarge;
    request->cancelToken = options.cancelToken;
    request->bodyFile = options.bodyFile;
    request->answerReader = options.answerReader;
    return request;
}

QCoro::Task<HttpResponse> DioClient::post(const QString &path, HttpBody body, PostOptions options) {
    auto request = makeRequest(QStringLiteral("POST"), resolveUrl(path), std::move(body), options.options);
    // The token named in the options wins, then the scope, then the fallback source. The scope
    // must be read before the first co_await, while the caller's scope is still current on this
    // thread.
    if (!request->cancelToken) request->cancelToken = CancelScope::current();
    if (!request->cancelToken && _fallbackToken) request->cancelToken = _fallbackToken();
    if (options.diagnostic) {
        request->diagnostic =
                std::make_shared<DioDiagnosticContext>(options.diagnostic, options.timingLogger, options.diagnosticTag);
        // The extras repeat the diagnostic state as plain values beside the context object, under
        // the same id the context reports.
        request->extras.insert(QString::fromLatin1(kExtraDiagnostic), true);
        request->extras.insert(QString::fromLatin1(kExtraDiagnosticRequestId), request->diagnostic->requestId());
    }
    co_return co_await run(std::move(request));
}

// Like patch and deleteRequest, this passes empty options and does not consult the scope or the
// fallback, so the request carries no cancellation token.
QCoro::Task<HttpResponse> DioClient::get(const nlohmann::ordered_json &query) {
    auto request = makeRequest(QStringLiteral("GET"), resolveUrl(QStringLiteral("/"), query), {}, RequestOptions());
    co_return co_await run(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::patch(const QString &path, const nlohmann::ordered_json &body) {
    auto request = makeRequest(QStringLiteral("PATCH"), resolveUrl(path), body, RequestOptions());
    co_return co_await run(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::deleteRequest(const nlohmann::ordered_json &body) {
    auto request = makeRequest(QStringLiteral("DELETE"), resolveUrl(QStringLiteral("/")), body, RequestOptions());
    co_return co_await run(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::run(std::shared_ptr<HttpRequest> request) {
    // Interceptors may outlive this client only as long as the request runs.
    auto chain = _chain;
    // With the chain and the transport held locally, nothing below reads a member of the client.
    auto transport = _transport;
    for (const auto &link : chain) link->onRequest(*request);

    std::optional<HttpResponse> response;
    std::optional<HttpRequestError> error;
    try {
        response = co_await transport->send(request);
    } catch (const HttpRequestError &e) {
        // The error is copied out because co_await is not allowed inside a catch handler, and the
        // links' onError must be awaited. Exceptions of other types leave run directly, without
        // reaching onError.
        error = e;
    }
    if (response) {
        for (const auto &link : chain) link->onResponse(*response);
        co_return std::move(*response);
    }
    // The first link that returns a response ends the walk, and later links are not asked. That
    // response goes straight to the caller without passing the onResponse loop above.
    for (const auto &link : chain) {
        std::optional<HttpResponse> resolved = co_await link->onError(*error);
        if (resolved) co_return std::move(*resolved);
    }
    // Reached when no link resolved the error; it is set here because send either returned a
    // response or threw.
    throw *error;
}

} // namespace vel
