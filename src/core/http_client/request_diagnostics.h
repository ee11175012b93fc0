#pragma once

// Request diagnostics: what a sync or account run learns about each of its HTTP attempts. The
// diagnostics layer provides the run's report and timing logger through the two interfaces here.

#include "core/http_client/http_types.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

inline constexpr const char *kDefaultDiagnosticTag = "DioRetryInterceptor.httpAttempt";
inline constexpr const char *kRetryWaitStep = "DioRetryInterceptor.retryWait";

// One HTTP attempt as the report lists it.
struct HttpAttemptRecord {
    int requestId = 0;
    int attempt = 0; // 1 for the first attempt
    QString method;
    QString host;
    QString path;
    qint64 durationMs = 0;
    std::optional<int> status;           // none when no answer came
    std::optional<QString> responseType; // "Null", "Map", "List", "String", "other"; none without response
    std::optional<QString> contentType;  // see httpContentTypeOf
    std::optional<int> apiCode;          // see httpApiCodeOf
};

// An attempt answered with a status above 399 (problem httpRejected, consequence
// requestNotCompleted, work request).
struct HttpRejectionRecord {
    QString site;
    int status = 0;
    std::optional<int> apiCode;
    QString endpoint; // URL path
    QString method;
    std::optional<QString> responseType;
    int requestId = 0;
    std::optional<QString> contentType;
};

// An attempt that failed (work request, consequence requestNotCompleted).
struct HttpFailureRecord {
    QString site;
    int requestId = 0;
    std::optional<QString> responseType;
    std::optional<HttpResponse> response;
};

// What request diagnostics use of a run's diagnostic report.
class HttpDiagnosticReport {
public:
    virtual ~HttpDiagnosticReport() = default;
    // Advances the report's HTTP request counter and answers the new value (first: 1).
    virtual int nextHttpRequestId() = 0;
    virtual void addHttpAttempt(const HttpAttemptRecord &attempt) = 0;
    virtual void addHttpRejection(const HttpRejectionRecord &rejection) = 0;
    // Classifies and records a failed attempt (the report's recordError).
    virtual void recordHttpFailure(const HttpRequestError &error, const HttpFailureRecord &failure) = 0;
    virtual void markHttpRecovered(int requestId) = 0;
    // Runs a step; an exception thrown by it is swallowed and only marks the report as having
    // had an internal failure.
    virtual void observe(const std::function<void()> &step) = 0;
};

// What request diagnostics use of a run's timing logger. Never throws.
class HttpTimingLogger {
public:
    enum class StepKind { Network, Waiting };
    virtual ~HttpTimingLogger() = default;
    virtual void startStep(const QString &name, StepKind kind) = 0;
    virtual void completeStep(const QString &name) = 0;
};

// What diagnostics label an answer with, read in one pass without a document of the body: its
// structure and its API code (see the two functions below). A response that carries its label
// (worked out on a worker for a large body) is not read again.
HttpAnswerShape httpAnswerShapeOf(const HttpResponse *response);
// The same for a body that a request of `type` was answered with.
HttpAnswerShape httpAnswerShapeOf(const QByteArray &body, ResponseType type);

// The label of a body worked out piece by piece while the body arrives, for a large answer: fed
// every byte of a body in order, in pieces of any size, it gives what one pass over the whole body
// gives (scannedAnswerShapeOf), which is what httpAnswerShapeOf gives a body past 64 KB (a
// smaller body is read whole for its label). Holds a few bytes of state, never the body.
class AnswerShapeScanner {
public:
    AnswerShapeScanner();
    ~AnswerShapeScanner();
    AnswerShapeScanner(AnswerShapeScanner &&) noexcept;
    AnswerShapeScanner &operator=(AnswerShapeScanner &&) noexcept;

    void feed(const char *data, std::size_t size);
    // The label of what was fed, for an answer to a request of `type`.
    HttpAnswerShape shape(ResponseType type) const;
    // How many bytes were fed.
    qint64 fed() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};
// The label of one pass over the whole body, whatever its size (see AnswerShapeScanner).
HttpAnswerShape scannedAnswerShapeOf(const QByteArray &body, ResponseType type);

// The structure of a response body: none without a response, "Null" for an empty body, "Map" or
// "List" for a JSON object or array, "String" for text, "other" for bytes.
std::optional<QString> httpResponseStructure(const HttpResponse *response);
// The media type of a response: none without one or without "content-type"; else the type before
// ";" (trimmed, lower-cased) when it is one of the known kinds, otherwise "other".
std::optional<QString> httpContentTypeOf(const HttpResponse *response);
// The integer under "error_code" of a JSON object body, or none.
std::optional<int> httpApiCodeOf(const HttpResponse *response);

// The diagnostics of one request: times each attempt as a step, lists it in the report, and turns
// failures and rejections into findings. A request that succeeds after more than one attempt is
// marked recovered. Lives in the request (HttpRequest::diagnostic) for as long as the request.
class DioDiagnosticContext {
public:
    // Takes the report's next request id. The caller keeps `report` alive while the request runs.
    DioDiagnosticContext(std::shared_ptr<HttpDiagnosticReport> report, std::shared_ptr<HttpTimingLogger> timingLogger,
                         QString diagnosticTag = QString::fromLatin1(kDefaultDiagnosticTag));

    void start();
    void finish(const HttpRequest &request, const HttpResponse *response, const HttpRequestError *error);

    int requestId() const { return _requestId; }
    int attemptCount() const { return _attempts; }
    const QString &diagnosticTag() const { return _tag; }
    HttpTimingLogger *timingLogger() const { return _timing.get(); }

private:
    // Weak: the report keeps responses, whose requests hold this context. The run that owns the
    // report keeps it alive while its requests run; a request that outlives it reports nothing.
    std::weak_ptr<HttpDiagnosticReport> _report;
    std::shared_ptr<HttpTimingLogger> _timing;
    QString _tag;
    int _requestId = 0;
    int _attempts = 0;
    bool _running = false;
    qint64 _startedAtMs = 0;
};

} // namespace vel
