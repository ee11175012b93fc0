#include "core/http_client/request_diagnostics.h"

#include "core/utils/clock/clock.h"

namespace vel {

std::optional<QString> httpResponseStructure(const HttpResponse *response) {
    if (!response) return std::nullopt;
    if (response->body.isEmpty()) return QStringLiteral("Null");
    if (response->request && response->request->responseType == ResponseType::Bytes) return QStringLiteral("other");
    if (response->request && response->request->responseType == ResponseType::Plain) return QStringLiteral("String");
    if (auto json = response->json()) {
        if (json->is_object()) return QStringLiteral("Map");
        if (json->is_array()) return QStringLiteral("List");
        if (json->is_null()) return QStringLiteral("Null");
    }
    return QStringLiteral("String");
}

std::optional<QString> httpContentTypeOf(const HttpResponse *response) {
    if (!response || !response->headers.contains(QStringLiteral("content-type"))) return std::nullopt;
    QString type = response->header(QStringLiteral("content-type")).section(u';', 0, 0).trimmed().toLower();
    static const QStringList known = {
            QStringLiteral("application/json"), QStringLiteral("text/html"),
            QStringLiteral("text/plain"),       QStringLiteral("application/octet-stream"),
            QStringLiteral("application/gzip"), QStringLiteral("image/png"),
            QStringLiteral("image/jpeg"),
    };
    return known.contains(type) ? type : QStringLiteral("other");
}

std::optional<int> httpApiCodeOf(const HttpResponse *response) {
    if (!response) return std::nullopt;
    auto json = response->json();
    if (!json || !json->is_object()) return std::nullopt;
    auto it = json->find("error_code");
    if (it == json->end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

DioDiagnosticContext::DioDiagnosticContext(std::shared_ptr<HttpDiagnosticReport> report,
                                           std::shared_ptr<HttpTimingLogger> timingLogger, QString diagnosticTag)
    : _report(std::move(report)), _timing(std::move(timingLogger)),
      _tag(diagnosticTag.isEmpty() ? QString::fromLatin1(kDefaultDiagnosticTag) : std::move(diagnosticTag)) {
    if (auto r = _report.lock()) _requestId = r->nextHttpRequestId();
}

void DioDiagnosticContext::start() {
    auto report = _report.lock();
    if (!report) return;
    report->observe([this]() {
        ++_attempts;
        _running = true;
        _startedAtMs = Clock::instance().currentMSecsSinceEpoch();
        if (_timing) _timing->startStep(_tag, HttpTimingLogger::StepKind::Network);
    });
}

void DioDiagnosticContext::finish(const HttpRequest &request, const HttpResponse *response,
                                  const HttpRequestError *error) {
    auto report = _report.lock();
    if (!report) return;
    report->observe([&]() {
        if (!_running) return; // each attempt is finished once
        _running = false;
        const qint64 duration = Clock::instance().currentMSecsSinceEpoch() - _startedAtMs;
        if (_timing) _timing->completeStep(_tag);

        const HttpResponse *answer = response;
        if (!answer && error && error->response()) answer = &*error->response();
        const std::optional<int> status = answer ? std::optional<int>(answer->statusCode) : std::nullopt;
        const auto structure = httpResponseStructure(answer);
        const auto contentType = httpContentTypeOf(answer);
        const auto apiCode = httpApiCodeOf(answer);

        report->addHttpAttempt(HttpAttemptRecord{_requestId, _attempts, request.method, request.host(), request.path(),
                                                 duration, status, structure, contentType, apiCode});
        if (error) {
            report->recordHttpFailure(*error,
                                      HttpFailureRecord{_tag, _requestId, structure,
                                                        answer ? std::optional<HttpResponse>(*answer) : std::nullopt});
        } else if (status && *status > 399) {
            report->addHttpRejection(HttpRejectionRecord{_tag, *status, apiCode, request.path(), request.method,
                                                         structure, _requestId, contentType});
        } else if (status && *status >= 200 && *status <= 299 && _attempts > 1) {
            report->markHttpRecovered(_requestId);
        }
    });
}

} // namespace vel
