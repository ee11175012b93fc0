#include "core/utils/diagnostics/diagnostic_poster.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace vel {

namespace {

class QtDiagnosticPoster final : public DiagnosticPoster {
public:
    QCoro::Task<int> postJson(QString url, QByteArray body, std::shared_ptr<DiagnosticCancelHandle> cancel) override {
        if (cancel && cancel->isCancelled()) throw DiagnosticTransportError(QStringLiteral("cancel"));
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QPointer<QNetworkReply> reply = _nam.post(request, body);
        bool cancelled = false;
        QMetaObject::Connection link;
        if (cancel)
            link = QObject::connect(cancel.get(), &DiagnosticCancelHandle::cancelled, reply, [&cancelled, reply] {
                cancelled = true;
                if (reply) reply->abort();
            });
        co_await qCoro(reply.data()).waitForFinished();
        QObject::disconnect(link);
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        reply->readAll();
        reply->deleteLater();
        if (cancelled || error == QNetworkReply::OperationCanceledError) throw DiagnosticTransportError(QStringLiteral("cancel"));
        if (status.isValid()) co_return status.toInt();
        switch (error) {
        case QNetworkReply::TimeoutError: throw DiagnosticTransportError(QStringLiteral("connectionTimeout"));
        case QNetworkReply::SslHandshakeFailedError: throw DiagnosticTransportError(QStringLiteral("badCertificate"));
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError: throw DiagnosticTransportError(QStringLiteral("connectionError"));
        default: throw DiagnosticTransportError(QStringLiteral("unknown"));
        }
    }

private:
    QNetworkAccessManager _nam;
};

} // namespace

std::shared_ptr<DiagnosticPoster> DiagnosticPoster::createDefault() { return std::make_shared<QtDiagnosticPoster>(); }

} // namespace vel
