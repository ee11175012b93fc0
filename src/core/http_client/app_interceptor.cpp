/*
 * Turns requests, responses and errors into log texts and passes them to the process logger or to
 * a worker's port. Both interceptors stamp the start time into the request's extras in onRequest,
 * and the response and error texts later subtract it from the clock. JSON bodies are masked member
 * by member before they are printed, and the finished text then goes through maskSecrets as a
 * whole.
 */
#include "core/http_client/app_interceptor.h"

#include "core/http_client/gzip.h"
#include "core/config/json_reader.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/secret_mask.h"

namespace vel {

// Works by recursion: a secret key has its entire value replaced, even an object or array, and
// other values are walked further. Scalars come back as they are, so a bare string outside any
// object is not masked here. For example {"a":[{"password":"x"}]} keeps its shape and only "x"
// changes.
nlohmann::ordered_json sanitizedRequestBody(const nlohmann::ordered_json &body) {
    if (body.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto &[key, value] : body.items()) {
            if (isSecretKey(QString::fromStdString(key))) out[key] = kMaskedSecret;
            else out[key] = sanitizedRequestBody(value);
        }
        return out;
    }
    if (body.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto &value : body) out.push_back(sanitizedRequestBody(value));
        return out;
    }
    return body;
}

namespace {

// The replace handler writes a substitute character for invalid UTF-8; the default handler would
// throw, and logging would then fail the request.
QString indentedJson(const nlohmann::ordered_json &value) {
    return QString::fromStdString(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Values are copied unmasked; masking is left to the maskSecrets pass over the joined text. Were a
// name listed twice, the later value would replace the earlier one.
QString headersJson(const HttpHeaders &headers) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto &[name, value] : headers.fields()) out[name.toStdString()] = value.toStdString();
    return indentedJson(out);
}

// The body part of a request text: gzip bytes holding a JSON object, or a map. A byte body that
// is not JSON is named by its size only; multipart forms add nothing.
QString requestBodyText(const HttpRequest &request) {
    if (const auto *bytes = std::get_if<QByteArray>(&request.body)) {
        std::optional<QByteArray> plain;
        try {
            // Broken or truncated gzip gives no value, and an answer past the inflate limits
            // throws; both end at the size line below.
            plain = looksGzipped(*bytes) ? gzipDecompress(*bytes) : std::optional(*bytes);
        } catch (const InflateLimitError &) {
            // Named by its size below.
        }
        if (plain) {
            const auto json = readJson(std::string_view(plain->constData(), size_t(plain->size())));
            if (json && json->is_object())
                return QStringLiteral("\nBODY: ") + indentedJson(sanitizedRequestBody(*json));
        }
        // This is the size as sent, so compressed for a gzip body. JSON that is not an object,
        // such as an array, also ends here.
        return QStringLiteral("\nBODY: [BYTES: %1]").arg(bytes->size());
    }
    if (const auto *map = std::get_if<nlohmann::ordered_json>(&request.body))
        return QStringLiteral("\nBODY: ") + indentedJson(sanitizedRequestBody(*map));
    return {};
}

// A request that was never stamped reports 0 ms. With a start of 1000 and a clock at 1250 the
// result is 250.
qint64 runningMs(const HttpRequest &request) {
    const QVariant start = request.extras.value(QString::fromLatin1(kExtraStartTime));
    if (!start.isValid()) return 0;
    return Clock::instance().currentMSecsSinceEpoch() - start.toLongLong();
}

void markStart(HttpRequest &request) {
    request.extras.insert(QString::fromLatin1(kExtraStartTime), Clock::instance().currentMSecsSinceEpoch());
}

} // namespace

QString requestLogText(const HttpRequest &request) {
    QString text = QStringLiteral("REQUEST") + QStringLiteral("\nURL: ") + request.url + QStringLiteral("\nHEADERS: ") +
            headersJson(request.headers) + QStringLiteral("\nREQUEST METHOD: ") + request.method;
    text += requestBodyText(request);
    return maskSecrets(text);
}

QString responseLogText(const HttpResponse &response) {
    // Stands in when the response carries no request, so that the URL and method print empty and
    // the running time prints as 0 instead of a null pointer being read.
    const HttpRequest empty;
    const HttpRequest &request = response.request ? *response.request : empty;
    QString text = QStringLiteral("RESPONSE") + QStringLiteral("\nURL: ") + request.url +
            QStringLiteral("\nSTATUS CODE: ") + QString::number(response.statusCode) + QStringLiteral("\nHEADERS: ") +
            response.headersText();
    // The type the caller asked for decides, before any parsing: a file download is not run
    // through the JSON reader just for the log.
    if (request.responseType == ResponseType::Bytes) {
        text += QStringLiteral("\nBODY: [FILE_BYTES]");
    } else if (auto json = response.json(); json && json->is_object()) {
        text += QStringLiteral("\nBODY: ") + indentedJson(sanitizedRequestBody(*json));
    }
    text += QStringLiteral("\nREQUEST METHOD: ") + request.method + QStringLiteral("\nREQUEST WAS RUNNING: ") +
            QString::number(runningMs(request)) + QStringLiteral(" ms");
    // Catches what the member-by-member pass does not cover, such as the URL and the headers.
    return maskSecrets(text);
}

QString errorLogText(const HttpRequestError &error, bool blankAfterMethod) {
    const HttpRequest empty;
    const HttpRequest &request = error.request() ? *error.request() : empty;
    QString text = QStringLiteral("==================== ERROR ====================\nERROR TYPE: ") +
            httpErrorKindName(error.httpKind()) + QStringLiteral("\nMESSAGE: ") + error.message() +
            QStringLiteral("\nREQUEST URL: ") + request.url + QStringLiteral("\nREQUEST METHOD: ") + request.method +
            (blankAfterMethod ? QStringLiteral(" \n") : QStringLiteral("\n")) +
            QStringLiteral("REQUEST WAS RUNNING: ") + QString::number(runningMs(request)) +
            QStringLiteral(" ms\n==================================================\n");
    return maskSecrets(text);
}

void AppInterceptor::onRequest(HttpRequest &request) {
    if (request.hasDiagnostic()) return;
    markStart(request);
    logger().debug(requestLogText(request));
}

void AppInterceptor::onResponse(HttpResponse &response) {
    // Without a request there is no telling whether diagnostics apply, so such a response is not
    // logged.
    if (!response.request || response.request->hasDiagnostic()) return;
    logger().debug(responseLogText(response));
}

QCoro::Task<std::optional<HttpResponse>> AppInterceptor::onError(HttpRequestError &error) {
    // Unlike a response, an error without a request is still logged; only a request known to run
    // under diagnostics keeps it out.
    if (!error.request() || !error.request()->hasDiagnostic()) logger().error(errorLogText(error, true));
    // No value means the error was not resolved, so the client asks the next interceptor.
    co_return std::nullopt;
}

void DioIsolateInterceptor::onRequest(HttpRequest &request) {
    // The stamp is set even when the port is empty. No diagnostics check is made here, unlike in
    // AppInterceptor.
    markStart(request);
    if (_port) _port(LogMessage{requestLogText(request)});
}

void DioIsolateInterceptor::onResponse(HttpResponse &response) {
    if (_port) _port(LogMessage{responseLogText(response)});
}

QCoro::Task<std::optional<HttpResponse>> DioIsolateInterceptor::onError(HttpRequestError &error) {
    if (_port) _port(LogMessage{errorLogText(error, false)});
    co_return std::nullopt;
}

void DioIsolateInterceptor::writeToLog(const LogMessage &message) { logger().debug(message.text); }

} // namespace vel
