#pragma once

#include "core/http_client/http_interceptor.h"

#include <functional>

namespace vel {

// A copy of a JSON value in which every secret member (password, old_password, new_password,
// uid_session, str_uid_session, tokens, authorization, ...) has the value "*****", at any depth.
nlohmann::ordered_json sanitizedRequestBody(const nlohmann::ordered_json &body);

// The log texts of a request, its response and its error. Secrets are masked in all of them.
QString requestLogText(const HttpRequest &request);
QString responseLogText(const HttpResponse &response);
// `blankAfterMethod`: the main-loop log writes a blank after the method, the worker log none.
QString errorLogText(const HttpRequestError &error, bool blankAfterMethod);

// Writes the request, response and error texts of every request to the process logger (request
// and response at debug level, errors at error level). Requests under request diagnostics are
// not logged: their run writes its own report.
class AppInterceptor : public HttpInterceptor {
public:
    void onRequest(HttpRequest &request) override;
    void onResponse(HttpResponse &response) override;
    QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError &error) override;
};

// One log entry built inside a worker and sent to the worker's owner.
struct LogMessage {
    QString text;
};

// The logging interceptor of a worker thread: builds the same texts as AppInterceptor and hands
// each one to `port` (which forwards it to the owner's thread) instead of logging it.
class DioIsolateInterceptor : public HttpInterceptor {
public:
    using Port = std::function<void(LogMessage)>;
    explicit DioIsolateInterceptor(Port port) : _port(std::move(port)) {}
    void onRequest(HttpRequest &request) override;
    void onResponse(HttpResponse &response) override;
    QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError &error) override;

    // What the owner does with each message: writes it to the log at debug level.
    static void writeToLog(const LogMessage &message);

private:
    Port _port;
};

} // namespace vel
