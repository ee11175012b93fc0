#include "core/http_client/request_diagnostics.h"

#include "core/config/json_reader.h"
#include "core/utils/clock/clock.h"

#include <simdjson.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

namespace {

struct JsonShape {
    enum class Kind { NotJson, Object, Array, Null, Scalar };
    Kind kind = Kind::NotJson;
    std::optional<int> errorCode;
};

// Up to this size an answer is validated whole by a tape parser; its tape costs about ten times
// the body (and the fresh pages of a tape cost the loop milliseconds for a sync's answer of a
// thousand tasks), so a larger one is walked by the scanner below instead.
constexpr qsizetype kTapeParseLimit = 64 * 1024;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A repeated key takes its last value, as the JSON reader does.
void takeErrorCode(JsonShape &shape, simdjson::dom::element value) {
    int64_t signedCode = 0;
    uint64_t unsignedCode = 0;
    if (value.get_int64().get(signedCode) == simdjson::SUCCESS) shape.errorCode = int(signedCode);
    else if (value.get_uint64().get(unsignedCode) == simdjson::SUCCESS) shape.errorCode = int(unsignedCode);
    else shape.errorCode.reset();
}

JsonShape parsedShapeOf(std::string_view body) {
    JsonShape shape;
    simdjson::dom::parser parser;
    if (parser.allocate(body.size(), kMaxJsonDepth) != simdjson::SUCCESS) return shape;
    simdjson::dom::element root;
    if (parser.parse(body.data(), body.size(), true).get(root) != simdjson::SUCCESS) return shape;
    switch (root.type()) {
    case simdjson::dom::element_type::OBJECT: {
        shape.kind = JsonShape::Kind::Object;
        // The object is taken out of its result first: a loop over the result's own value would
        // read it after the result (a temporary) has gone.
        simdjson::dom::object object;
        if (root.get_object().get(object) != simdjson::SUCCESS) break;
        for (auto field : object)
            if (field.key == "error_code") takeErrorCode(shape, field.value);
        break;
    }
    case simdjson::dom::element_type::ARRAY: shape.kind = JsonShape::Kind::Array; break;
    case simdjson::dom::element_type::NULL_VALUE: shape.kind = JsonShape::Kind::Null; break;
    default: shape.kind = JsonShape::Kind::Scalar; break;
    }
    return shape;
}

// Where the string whose text starts at `k` ends (its closing quote), or the body's size for a
// string left open: a backslash takes the character after it with it. The text between two
// backslashes or up to the quote is skipped a block at a time (an answer is mostly strings).
size_t closingQuote(std::string_view s, size_t k) {
    const char *base = s.data();
    const size_t end = s.size();
    size_t quote = std::string_view::npos; // the first quote at or after k, once looked for
    while (k < end) {
        if (quote == std::string_view::npos || quote < k) {
            const void *q = std::memchr(base + k, '"', end - k);
            if (!q) return end;
            quote = size_t(static_cast<const char *>(q) - base);
        }
        const void *b = std::memchr(base + k, '\\', quote - k);
        if (!b) return quote;
        k = size_t(static_cast<const char *>(b) - base) + 2;
    }
    return end;
}

// One pass with no allocation over a large body: brackets matched within the depth bound,
// strings closed, nothing after the value; the top-level "error_code" read where it is an
// integer. Scalars inside are not checked letter by letter: enough for a label.
JsonShape scannedShapeOf(std::string_view s) {
    JsonShape shape;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && isSpace(s[i])) ++i;
    size_t end = n;
    while (end > i && isSpace(s[end - 1])) --end;
    if (i == end) return shape;
    const std::string_view whole = s.substr(i, end - i);
    if (whole.front() != '{' && whole.front() != '[') {
        if (whole == "null") shape.kind = JsonShape::Kind::Null;
        else if (whole == "true" || whole == "false" || whole.front() == '"' || whole.front() == '-' ||
                 (whole.front() >= '0' && whole.front() <= '9'))
            shape.kind = JsonShape::Kind::Scalar;
        return shape;
    }
    std::vector<char> open; // the brackets not yet closed
    open.reserve(64);
    std::optional<int> code;
    bool keyIsErrorCode = false; // the last top-level key read was "error_code"
    bool expectKey = false;      // a string at depth 1 of the top object is a key
    for (size_t k = 0; k < whole.size(); ++k) {
        const char c = whole[k];
        if (c == '"') {
            const size_t from = ++k;
            k = closingQuote(whole, k);
            if (k >= whole.size()) return shape; // an open string
            if (open.size() == 1 && open.back() == '{' && expectKey) {
                keyIsErrorCode = whole.substr(from, k - from) == "error_code";
                expectKey = false;
            }
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            if (open.size() >= kMaxJsonDepth) return shape;
            open.push_back(c);
            expectKey = c == '{' && open.size() == 1;
            break;
        case '}':
        case ']':
            if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return shape;
            open.pop_back();
            if (open.empty() && k + 1 != whole.size()) return shape; // text after the value
            break;
        case ',':
            if (open.size() == 1 && open.back() == '{') expectKey = true;
            break;
        case ':':
            if (open.size() == 1 && open.back() == '{' && keyIsErrorCode) {
                size_t v = k + 1;
                while (v < whole.size() && isSpace(whole[v])) ++v;
                size_t digits = v + (v < whole.size() && whole[v] == '-' ? 1 : 0);
                const size_t first = digits;
                while (digits < whole.size() && whole[digits] >= '0' && whole[digits] <= '9') ++digits;
                const bool integer = digits > first && digits < whole.size() &&
                        (whole[digits] == ',' || whole[digits] == '}' || isSpace(whole[digits]));
                if (integer) code = int(std::strtoll(std::string(whole.substr(v, digits - v)).c_str(), nullptr, 10));
                else code.reset();
                keyIsErrorCode = false;
            }
            break;
        default: break;
        }
    }
    if (!open.empty()) return shape;
    shape.kind = whole.front() == '{' ? JsonShape::Kind::Object : JsonShape::Kind::Array;
    if (shape.kind == JsonShape::Kind::Object) shape.errorCode = code;
    return shape;
}

// The kind of the body's top-level value and the integer under a top-level "error_code", without
// building a document of the whole answer. The depth bound is the JSON reader's, so a text it
// would refuse counts as text here too.
JsonShape jsonShapeOf(const QByteArray &body) {
    const std::string_view text(body.constData(), size_t(body.size()));
    return body.size() <= kTapeParseLimit ? parsedShapeOf(text) : scannedShapeOf(text);
}

} // namespace

HttpAnswerShape httpAnswerShapeOf(const HttpResponse *response) {
    if (!response) return {};
    const auto &known = response->shape;
    if (known && known->data == response->body.constData() && known->size == response->body.size()) return known->shape;
    return httpAnswerShapeOf(response->body, response->request ? response->request->responseType : ResponseType::Json);
}

HttpAnswerShape httpAnswerShapeOf(const QByteArray &body, ResponseType type) {
    HttpAnswerShape out;
    if (body.isEmpty()) {
        out.structure = QStringLiteral("Null");
        return out;
    }
    if (type == ResponseType::Bytes) {
        out.structure = QStringLiteral("other");
        return out;
    }
    const bool plain = type == ResponseType::Plain;
    const JsonShape shape = jsonShapeOf(body);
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
