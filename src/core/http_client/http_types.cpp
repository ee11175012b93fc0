#include "core/http_client/http_types.h"

#include "core/config/json_reader.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace vel {

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QString, QString>> fields) {
    for (const auto &f : fields) set(f.first, f.second);
}

void HttpHeaders::set(const QString &name, const QString &value) {
    for (auto &f : _fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) {
            f.second = value;
            return;
        }
    }
    _fields.append({name, value});
}

void HttpHeaders::remove(const QString &name) {
    _fields.removeIf([&](const auto &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QString &name) const {
    for (const auto &f : _fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString HttpHeaders::value(const QString &name) const {
    for (const auto &f : _fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return f.second;
    return {};
}

HttpHeaders HttpHeaders::mergedWith(const HttpHeaders &over) const {
    HttpHeaders out = *this;
    for (const auto &f : over._fields) out.set(f.first, f.second);
    return out;
}

namespace {
// Field names and file names in a part header: quotes and line breaks are percent-encoded.
QByteArray partHeaderText(const QString &text) {
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}
} // namespace

QPair<QByteArray, QByteArray> MultipartForm::encode() const {
    QByteArray b = boundary;
    if (b.isEmpty()) {
        b = "----velora-form-";
        b += QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        b += QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    }
    QByteArray out;
    const auto addFields = [&] {
        for (const auto &f : fields) {
            out += "--" + b + "\r\n";
            out += "Content-Disposition: form-data; name=\"" + partHeaderText(f.name) + "\"\r\n\r\n";
            out += f.value.toUtf8() + "\r\n";
        }
    };
    const auto addFiles = [&] {
        for (const auto &f : files) {
            out += "--" + b + "\r\n";
            out += "Content-Disposition: form-data; name=\"" + partHeaderText(f.name) + "\"; filename=\"" +
                    partHeaderText(f.fileName) + "\"\r\n";
            out += "Content-Type: " + f.contentType.toUtf8() + "\r\n\r\n";
            out += f.data + "\r\n";
        }
    };
    if (filesFirst) {
        addFiles();
        addFields();
    } else {
        addFields();
        addFiles();
    }
    out += "--" + b + "--\r\n";
    return {out, "multipart/form-data; boundary=" + b};
}

QString HttpRequest::host() const { return QUrl(url).host(); }

QString HttpRequest::path() const { return QUrl(url).path(); }

QString HttpRequest::action() const {
    return QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
}

std::optional<nlohmann::ordered_json> HttpResponse::json() const {
    if (request && request->responseType == ResponseType::Bytes) return std::nullopt;
    if (body.isEmpty()) return std::nullopt;
    // Bounded depth and linear in the number of keys: an answer of any server is read safely.
    return readJson(std::string_view(body.constData(), size_t(body.size())));
}

QString HttpResponse::headersText() const {
    QString out;
    for (const auto &f : headers.fields()) out += f.first.toLower() + QStringLiteral(": ") + f.second + u'\n';
    return out;
}

QString httpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorKind::SendTimeout: return QStringLiteral("sendTimeout");
    case HttpErrorKind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpErrorKind::BadCertificate: return QStringLiteral("badCertificate");
    case HttpErrorKind::BadResponse: return QStringLiteral("badResponse");
    case HttpErrorKind::Cancel: return QStringLiteral("cancel");
    case HttpErrorKind::ConnectionError: return QStringLiteral("connectionError");
    case HttpErrorKind::Unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

namespace {
NetworkError::Kind networkKind(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout: return NetworkError::Kind::ConnectTimeout;
    case HttpErrorKind::SendTimeout: return NetworkError::Kind::SendTimeout;
    case HttpErrorKind::ReceiveTimeout: return NetworkError::Kind::ReceiveTimeout;
    case HttpErrorKind::BadCertificate: return NetworkError::Kind::BadCertificate;
    case HttpErrorKind::Cancel: return NetworkError::Kind::Cancelled;
    case HttpErrorKind::ConnectionError: return NetworkError::Kind::ConnectionRefused;
    case HttpErrorKind::BadResponse:
    case HttpErrorKind::Unknown: return NetworkError::Kind::Unknown;
    }
    return NetworkError::Kind::Unknown;
}
} // namespace

HttpRequestError::HttpRequestError(HttpErrorKind kind, const QString &message, std::shared_ptr<HttpRequest> request,
                                   std::optional<HttpResponse> response, bool requestLeft)
    : NetworkError(networkKind(kind), message), _httpKind(kind), _request(std::move(request)),
      _response(std::move(response)), _requestLeft(requestLeft) {}

void CancelToken::cancel(const QString &reason) {
    if (_cancelled) return;
    _cancelled = true;
    _reason = reason;
    Q_EMIT cancelled();
}

HttpRequestError cancellationError(const std::shared_ptr<HttpRequest> &request, bool requestLeft) {
    QString message = QStringLiteral("The request was cancelled");
    if (request && request->cancelToken && !request->cancelToken->reason().isEmpty())
        message += QStringLiteral(": ") + request->cancelToken->reason();
    return HttpRequestError(HttpErrorKind::Cancel, message, request, std::nullopt, requestLeft);
}

} // namespace vel
