#include "core/http_client/request_diagnostics.h"

#include "core/config/json_reader.h"
#include "core/utils/clock/clock.h"

#include <simdjson.h>

namespace vel {

namespace {

// One validating pass over the body with a tape parser: the kind of its top-level value and the
// integer under a top-level "error_code", without building a document of the whole answer. The
// depth bound is the one of the JSON reader, so a text it would refuse counts as text here too.
struct JsonShape {
    enum class Kind { NotJson, Object, Array, Null, Scalar };
    Kind kind = Kind::NotJson;
    std::optional<int> errorCode;
};

JsonShape jsonShapeOf(const QByteArray &body) {
    JsonShape shape;
    simdjson::dom::parser parser;
    if (parser.allocate(size_t(body.size()), kMaxJsonDepth) != simdjson::SUCCESS) return shape;
    simdjson::dom::element root;
    if (parser.parse(body.constData(), size_t(body.size()), true).get(root) != simdjson::SUCCESS) return shape;
    switch (root.type()) {
    case simdjson::dom::element_type::OBJECT: {
        shape.kind = JsonShape::Kind::Object;
        // A repeated key takes its last value, as the JSON reader does.
        for (auto field : root.get_object().value_unsafe()) {
            if (field.key != "error_code") continue;
            int64_t signedCode = 0;
            uint64_t unsignedCode = 0;
            if (field.value.get_int64().get(signedCode) == simdjson::SUCCESS) shape.errorCode = int(signedCode);
            else if (field.value.get_uint64().get(unsignedCode) == simdjson::SUCCESS)
                shape.errorCode = int(unsignedCode);
            else shape.errorCode.reset();
        }
        break;
    }
    case simdjson::dom::element_type::ARRAY: shape.kind = JsonShape::Kind::Array; break;
    case simdjson::dom::element_type::NULL_VALUE: shape.kind = JsonShape::Kind::Null; break;
    default: shape.kind = JsonShape::Kind::Scalar; break;
    }
    return shape;
}

} // namespace

HttpAnswerShape httpAnswerShapeOf(const HttpResponse *response) {
    HttpAnswerShape out;
    if (!response) return out;
    if (response->body.isEmpty()) {
        out.structure = QStringLiteral("Null");
        return out;
    }
    if (response->request && response->request->responseType == ResponseType::Bytes) {
        out.structure = QStringLiteral("other");
        return out;
    }
    const bool plain = response->request && response->request->responseType == ResponseType::Plain;
    const JsonShape shape = jsonShapeOf(response->body);
    out.apiCode = shape.errorCode;
    if (plain) {
        out.structure = QStringLiteral("String");
        return out;
    }
    switch (shape.kind) {
    case JsonShape::Kind::Object: out.structure = QStringLiteral("Map"); break;
    case JsonShape::Kind::Array: out.structure = QStringLiteral("List"); break;
    case JsonShape::Kind::Null: out.structure = QStringLiteral("Null"); break;
    default: out.structure = QStringLiteral("String"); break;
    }
    return out;
}

std::optional<QString> httpResponseStructure(const HttpResponse *response) {
    return httpAnswerShapeOf(response).structure;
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

std::optional<int> httpApiCodeOf(const HttpResponse *response) { return httpAnswerShapeOf(response).apiCode; }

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
        const HttpAnswerShape shape = httpAnswerShapeOf(answer);
        const auto &structure = shape.structure;
        const auto &apiCode = shape.apiCode;
        const auto contentType = httpContentTypeOf(answer);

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
