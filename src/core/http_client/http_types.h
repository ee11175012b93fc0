#pragma once

// The values that travel through the HTTP client: requests with their per-request extras,
// bodies, responses, the request error and the cancellation token.

#include "core/errors/errors.h"
#include "core/http_client/gzip.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace vel {

class DioDiagnosticContext;

// Keys of the per-request extras.
inline constexpr const char *kExtraStartTime = "startTime";      // ms since epoch
inline constexpr const char *kExtraDiagnostic = "velDiagnostic"; // see HttpRequest::diagnostic
inline constexpr const char *kExtraDiagnosticRequestId = "velDiagnosticRequestId";
inline constexpr const char *kExtraRetryCount = "retryCount";
inline constexpr const char *kExtraSkipRetry = "skipRetry";
// True for a request that must not reach the server twice (it creates or changes something on
// every call). Such a request is retried only when it never left this machine.
inline constexpr const char *kExtraNonIdempotent = "nonIdempotent";

// Header fields in the order they were set. Names compare without regard to case.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> fields);

    void set(const QString &name, const QString &value); // replaces a field of the same name
    void remove(const QString &name);
    bool contains(const QString &name) const;
    QString value(const QString &name) const;
    bool isEmpty() const { return _fields.isEmpty(); }
    const QList<QPair<QString, QString>> &fields() const { return _fields; }
    // This header set with every field of `over` set on top.
    HttpHeaders mergedWith(const HttpHeaders &over) const;

private:
    QList<QPair<QString, QString>> _fields;
};

// A multipart form: text fields, then file parts, in the order added.
struct MultipartForm {
    struct Field {
        QString name;
        QString value;
    };
    struct File {
        QString name;
        QString fileName;
        QString contentType = QStringLiteral("application/octet-stream");
        QByteArray data;
    };
    QList<Field> fields;
    QList<File> files;
    QByteArray boundary;     // chosen when the form is encoded, unless set
    bool filesFirst = false; // the file parts before the text fields (the upload action's order)

    // The wire bytes and the Content-Type value naming the boundary.
    QPair<QByteArray, QByteArray> encode() const;
};

// Request body: nothing, raw bytes (such as gzip-compressed JSON), a map (sent as a form when the
// Content-Type says so, else as JSON), or a multipart form.
using HttpBody = std::variant<std::monostate, QByteArray, nlohmann::ordered_json, MultipartForm>;

enum class ResponseType { Json, Plain, Bytes };

// The largest answer of each kind, in answer bytes (plain, or inflated from gzip). An answer past
// its kind's limit ends the request with a BadResponse error before more of it is held.
struct AnswerLimit {
    // The sync actions: a first download of a large account.
    static constexpr qint64 kSync = InflateLimits::kDefaultMaxBytes;
    // ProcessAll: every table of an account at once (the first download of 100 000 tasks with
    // their discussions' records is well under this).
    static constexpr qint64 kProcessAll = qint64(384) << 20;
    // PutAll: the server's verdict on what was sent, a few fields per record.
    static constexpr qint64 kPutAll = qint64(64) << 20;
    // getsessionchanges: what other devices changed since the last session.
    static constexpr qint64 kSessionChanges = qint64(32) << 20;
    // The small sync actions (session check, awards, the organisation's members and roles).
    static constexpr qint64 kSmallAction = qint64(1) << 20;
    // A message's file of the sync server's download action.
    static constexpr qint64 kFile = qint64(256) << 20;
    // A photo or a board cover of the same action.
    static constexpr qint64 kPhoto = qint64(16) << 20;
    // Account, sign-in and integration records: a few small objects.
    static constexpr qint64 kRecords = qint64(8) << 20;
    // An AI report: one month's text as a JSON string. Its escapes make the answer longer than the
    // text: a line break takes two bytes, a letter written as \uXXXX six.
    static constexpr qint64 kAiReport = qint64(4) << 20;
};

// Reads an answer's text while the answer arrives (inflated when it came compressed), so that
// reading it overlaps with receiving and inflating it: the pieces in order, then the end. It runs
// on a worker thread of its own, one call at a time. A failure it throws ends its reading, never
// the request: the caller finds it beside the answer (HttpResponse::read).
class AnswerReader {
public:
    virtual ~AnswerReader() = default;
    virtual void feed(const char *data, std::size_t size) = 0;
    // Every byte of the answer was fed.
    virtual void finish() = 0;
};

// One request as it goes through the interceptors and the transport. The interceptors of one
// request and its retry share one instance, so the extras they write are seen by all.
struct HttpRequest {
    QString method = QStringLiteral("GET");
    QString url;
    HttpHeaders headers;
    HttpBody body;
    QVariantMap extras;
    // The request diagnostics of a sync or account run (extras "velDiagnostic"), or none.
    std::shared_ptr<DioDiagnosticContext> diagnostic;
    qint64 connectTimeoutMs = 60'000; // 0: no limit
    qint64 sendTimeoutMs = 120'000;
    qint64 receiveTimeoutMs = 180'000;
    // The connect, send and receive limits restart with progress; the whole request, answer
    // included, ends within their sum. While the answer comes in, progress is at least
    // kAnswerProgressBytes: an answer that trickles in more slowly than that per receive limit
    // has stalled and ends when the limit runs out.
    InflateLimits inflateLimits; // how large the answer may be, plain or inflated
    // The failure's text for an answer past inflateLimits.maxBytes; empty: a text naming the limit.
    QString answerTooLarge;
    // When set, the answer's body (inflated when it came compressed) is written to this file as
    // it arrives instead of being held: the response's body stays empty. A request that fails
    // leaves no file there; each attempt starts the file afresh.
    QString bodyFile;
    ResponseType responseType = ResponseType::Json;
    std::function<bool(int)> validateStatus; // unset: every status below 600 is a response
    std::shared_ptr<class CancelToken> cancelToken;
    // Makes the reader of one attempt's answer (each attempt gets its own). It reads an answer
    // with a status from 200 to 299 that is held (no bodyFile) and large enough to be worth it;
    // any other answer is only held, and the response then carries no read.
    std::function<std::shared_ptr<AnswerReader>()> answerReader;

    bool hasDiagnostic() const { return diagnostic != nullptr; }
    QString host() const;
    QString path() const;
    QString action() const; // the "action" query value, or empty
};

// How many answer bytes restart the receive limit (see HttpRequest::receiveTimeoutMs).
inline constexpr qint64 kAnswerProgressBytes = 16 << 10;

// What diagnostics label an answer with (see httpAnswerShapeOf).
struct HttpAnswerShape {
    std::optional<QString> structure;
    std::optional<int> apiCode;
};

struct HttpResponse {
    int statusCode = 0;
    QString statusMessage;
    HttpHeaders headers;
    QByteArray body; // decompressed
    // The request's body file and how many bytes were written to it (see HttpRequest::bodyFile).
    QString bodyFile;
    qint64 bodyFileBytes = 0;
    std::shared_ptr<HttpRequest> request;
    // The body's label for the diagnostics when it was worked out off the loop (a large answer).
    // It stands for the bytes it was worked out from only: a body made anew is labelled again.
    struct Shape {
        HttpAnswerShape shape;
        const char *data = nullptr;
        qsizetype size = 0;
    };
    std::shared_ptr<const Shape> shape;
    // The reading of the body by the request's answer reader, when one read it: the reader fed
    // every byte and finished, or what it threw. It stands for the bytes it read only, as the
    // label does.
    struct Read {
        std::shared_ptr<AnswerReader> reader;
        std::exception_ptr failure;
        const char *data = nullptr;
        qsizetype size = 0;
        bool standsFor(const QByteArray &body) const { return data == body.constData() && size == body.size(); }
    };
    std::shared_ptr<const Read> read;

    QString header(const QString &name) const { return headers.value(name); }
    // The body as a JSON value when the request asked for JSON and the body is JSON; else none.
    std::optional<nlohmann::ordered_json> json() const;
    QString text() const { return QString::fromUtf8(body); }
    // The headers as "name: value" lines, names lower-cased.
    QString headersText() const;
};

enum class HttpErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancel,
    ConnectionError,
    Unknown
};

// The identifier of a kind as the error log shows it ("connectionTimeout", "cancel", ...).
QString httpErrorKindName(HttpErrorKind kind);

// A request that ended without a usable response: transport failure, time-out, cancellation, a
// rejected certificate, or a status the request's validation refuses (600 and above by default).
class HttpRequestError : public NetworkError {
public:
    HttpRequestError(HttpErrorKind kind, const QString &message, std::shared_ptr<HttpRequest> request,
                     std::optional<HttpResponse> response = std::nullopt, bool requestLeft = true);

    HttpErrorKind httpKind() const noexcept { return _httpKind; }
    const std::shared_ptr<HttpRequest> &request() const noexcept { return _request; }
    const std::optional<HttpResponse> &response() const noexcept { return _response; }
    // False when nothing of the request had been handed to the network when it failed (still
    // connecting), so the server cannot have seen it.
    bool requestLeft() const noexcept { return _requestLeft; }

private:
    HttpErrorKind _httpKind;
    std::shared_ptr<HttpRequest> _request;
    std::optional<HttpResponse> _response;
    bool _requestLeft;
};

// Cancels the requests that carry it (and a retry wait). Once cancelled it stays cancelled.
class CancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }
    void cancel(const QString &reason = {});
    bool isCancelled() const { return _cancelled; }
    QString reason() const { return _reason; }

Q_SIGNALS:
    void cancelled();

private:
    bool _cancelled = false;
    QString _reason;
};

// The cancellation error for a request (kind cancel).
HttpRequestError cancellationError(const std::shared_ptr<HttpRequest> &request, bool requestLeft);

} // namespace vel
