#include "core/http_client/request_diagnostics.h"

#include "core/config/json_reader.h"
#include "core/utils/clock/clock.h"

#include <simdjson.h>

#include <cstdlib>
#include <cstring>
#include <limits>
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

// scannedShapeOf read piece by piece: the same states, kept between the pieces. Where the whole
// text looks ahead (the value after a top-level "error_code" key, the scalar that is the whole
// text, what follows the top value), the bytes are followed as they come instead.
struct ShapeScan {
    enum class Stage { Leading, Scalar, Container, Failed };
    Stage stage = Stage::Leading;
    qint64 fed = 0;
    // A scalar: its first character and, for a word, its first bytes (a longer one, or one with a
    // blank inside, is no word).
    char first = 0;
    std::string word;
    bool wordBroken = false;
    bool blankAfterWord = false;
    // A container.
    std::vector<char> open;
    bool inString = false;
    bool escaped = false;
    bool capturing = false; // the string is a top-level key
    std::string key;        // its first bytes
    bool keyIsErrorCode = false;
    bool expectKey = false;
    bool closed = false; // the top value has ended: only blanks may follow
    std::optional<int> code;
    // The value after a top-level "error_code" key, as it comes.
    enum class Value { None, Blanks, Sign, Digits };
    Value value = Value::None;
    bool negative = false;
    std::string digits; // without leading zeros
    bool digitsOverflow = false;

    static constexpr std::size_t kKeyBytes = 11; // one past "error_code"
    static constexpr std::size_t kDigits = 20;   // past strtoll's range

    void failNow() {
        stage = Stage::Failed;
        open = {};
    }
    void endValue(bool integer) {
        value = Value::None;
        if (!integer) {
            code.reset();
            return;
        }
        long long n = 0;
        if (digitsOverflow)
            n = negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        else
            n = std::strtoll(((negative ? "-" : "") + (digits.empty() ? std::string("0") : digits)).c_str(), nullptr,
                             10);
        code = int(n);
    }
    void valueByte(char c) {
        switch (value) {
        case Value::None: return;
        case Value::Blanks:
            if (isSpace(c)) return;
            if (c == '-') {
                negative = true;
                value = Value::Sign;
                return;
            }
            [[fallthrough]];
        case Value::Sign:
            if (c >= '0' && c <= '9') {
                value = Value::Digits;
                digitByte(c);
            } else {
                endValue(false);
            }
            return;
        case Value::Digits:
            if (c >= '0' && c <= '9') digitByte(c);
            else endValue(c == ',' || c == '}' || isSpace(c));
            return;
        }
    }
    void digitByte(char c) {
        if (digits.empty() && c == '0') return;
        if (digits.size() >= kDigits) digitsOverflow = true;
        else digits.push_back(c);
    }
    void feed(const char *data, std::size_t size);
    void containerByte(const char *data, std::size_t size, std::size_t &k);
    JsonShape shape() const;
};

void ShapeScan::feed(const char *data, std::size_t size) {
    fed += qint64(size);
    std::size_t k = 0;
    while (k < size && stage != Stage::Failed) {
        const char c = data[k];
        switch (stage) {
        case Stage::Leading:
            if (isSpace(c)) {
                ++k;
                break;
            }
            first = c;
            if (c == '{' || c == '[') {
                stage = Stage::Container;
                break; // read again as the container's first byte
            }
            stage = Stage::Scalar;
            break;
        case Stage::Scalar:
            // Only a word needs its bytes; any other scalar is labelled by its first character.
            if (wordBroken) {
                k = size;
                break;
            }
            if (isSpace(c)) {
                blankAfterWord = true;
            } else if (blankAfterWord || word.size() >= 5) {
                wordBroken = true;
            } else {
                word.push_back(c);
            }
            ++k;
            break;
        case Stage::Container: containerByte(data, size, k); break;
        case Stage::Failed: break;
        }
    }
}

void ShapeScan::containerByte(const char *data, std::size_t size, std::size_t &k) {
    if (closed) {
        for (; k < size; ++k)
            if (!isSpace(data[k])) {
                failNow(); // text after the value
                return;
            }
        return;
    }
    if (inString) {
        // (No value after "error_code" is followed inside a string: its quote ended it.)
        if (escaped) {
            escaped = false;
            if (capturing && key.size() < kKeyBytes) key.push_back(data[k]);
            ++k;
            return;
        }
        // The rest of the string up to its end or its next escape at once.
        const void *q = std::memchr(data + k, '"', size - k);
        const std::size_t quote = q ? std::size_t(static_cast<const char *>(q) - data) : size;
        const void *b = std::memchr(data + k, '\\', quote - k);
        const std::size_t j = b ? std::size_t(static_cast<const char *>(b) - data) : quote;
        if (capturing) key.append(data + k, std::min(kKeyBytes - std::min(kKeyBytes, key.size()), j - k));
        k = j;
        if (k == size) return;
        if (data[k] == '\\') {
            escaped = true;
            if (capturing && key.size() < kKeyBytes) key.push_back('\\');
            ++k;
            return;
        }
        // The closing quote.
        inString = false;
        if (capturing) {
            capturing = false;
            keyIsErrorCode = key == "error_code";
            expectKey = false;
        }
        ++k;
        return;
    }
    const char c = data[k++];
    valueByte(c);
    if (c == '"') {
        inString = true;
        if (open.size() == 1 && open.back() == '{' && expectKey) {
            capturing = true;
            key.clear();
        }
        return;
    }
    switch (c) {
    case '{':
    case '[':
        if (open.size() >= kMaxJsonDepth) {
            failNow();
            return;
        }
        open.push_back(c);
        expectKey = c == '{' && open.size() == 1;
        break;
    case '}':
    case ']':
        if (open.empty() || open.back() != (c == '}' ? '{' : '[')) {
            failNow();
            return;
        }
        open.pop_back();
        if (open.empty()) closed = true;
        break;
    case ',':
        if (open.size() == 1 && open.back() == '{') expectKey = true;
        break;
    case ':':
        if (open.size() == 1 && open.back() == '{' && keyIsErrorCode) {
            value = Value::Blanks;
            negative = false;
            digits.clear();
            digitsOverflow = false;
            keyIsErrorCode = false;
        }
        break;
    default: break;
    }
}

JsonShape ShapeScan::shape() const {
    JsonShape out;
    switch (stage) {
    case Stage::Leading:
    case Stage::Failed: return out;
    case Stage::Scalar: {
        const bool whole = !wordBroken;
        if (whole && word == "null") out.kind = JsonShape::Kind::Null;
        else if ((whole && (word == "true" || word == "false")) || first == '"' || first == '-' ||
                 (first >= '0' && first <= '9'))
            out.kind = JsonShape::Kind::Scalar;
        return out;
    }
    case Stage::Container:
        if (!closed || inString) return out;
        out.kind = first == '{' ? JsonShape::Kind::Object : JsonShape::Kind::Array;
        if (out.kind == JsonShape::Kind::Object) out.errorCode = code;
        return out;
    }
    return out;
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

namespace {

// The label of a body of `type`: nothing to read for an empty one or for bytes, else its shape
// (worked out only when asked for).
template <class Shape>
HttpAnswerShape labelOf(bool empty, ResponseType type, Shape &&shapeOf) {
    HttpAnswerShape out;
    if (empty) {
        out.structure = QStringLiteral("Null");
        return out;
    }
    if (type == ResponseType::Bytes) {
        out.structure = QStringLiteral("other");
        return out;
    }
    const bool plain = type == ResponseType::Plain;
    const JsonShape shape = shapeOf();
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

} // namespace

HttpAnswerShape httpAnswerShapeOf(const QByteArray &body, ResponseType type) {
    return labelOf(body.isEmpty(), type, [&] { return jsonShapeOf(body); });
}

HttpAnswerShape scannedAnswerShapeOf(const QByteArray &body, ResponseType type) {
    return labelOf(body.isEmpty(), type,
                   [&] { return scannedShapeOf(std::string_view(body.constData(), std::size_t(body.size()))); });
}

struct AnswerShapeScanner::State : ShapeScan {};

AnswerShapeScanner::AnswerShapeScanner() : _state(std::make_unique<State>()) {}
AnswerShapeScanner::~AnswerShapeScanner() = default;
AnswerShapeScanner::AnswerShapeScanner(AnswerShapeScanner &&) noexcept = default;
AnswerShapeScanner &AnswerShapeScanner::operator=(AnswerShapeScanner &&) noexcept = default;

void AnswerShapeScanner::feed(const char *data, std::size_t size) { _state->feed(data, size); }

qint64 AnswerShapeScanner::fed() const { return _state->fed; }

HttpAnswerShape AnswerShapeScanner::shape(ResponseType type) const {
    return labelOf(_state->fed == 0, type, [&] { return _state->shape(); });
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
