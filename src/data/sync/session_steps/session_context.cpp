#include "data/sync/session_steps/session_context.h"

#include "core/errors/errors.h"
#include "core/http_client/http_types.h"
#include "core/utils/diagnostics/monitoring_logger.h"
#include "data/services/user_service/action_call.h"

namespace vel {

QCoro::Task<> SessionStepContext::send(SyncSignal s) const {
    if (!signal) co_return;
    auto call = signal(std::move(s));
    co_await std::move(call);
}

void SessionStepContext::monitorError(const QString &title, const QString &details, const QString &errorKind) const {
    if (!monitoring) return;
    auto task = monitoring->logError(title, details, QString(), errorKind);
    Q_UNUSED(task);
}

void SessionStepContext::record(std::exception_ptr error, const QString &site,
                                DiagnosticConsequence consequence) const {
    if (!diag.report) return;
    RecordErrorOptions o;
    o.consequence = consequence;
    diag.report->recordError(error, site, o);
}

bool isTransportFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void logTransportException(const SessionStepContext &ctx, std::exception_ptr error, const QString &step) {
    if (ctx.logger) ctx.logger->logError();
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        const auto &r = e.response();
        throw GeneralError(QStringLiteral("DioException [%1] in ").arg(httpErrorKindName(e.httpKind())) + step +
                           QStringLiteral(" [SyncIsolateHelper] - Status: ") +
                           (r ? QString::number(r->statusCode) : QStringLiteral("null")) + QLatin1Char(' ') +
                           (r ? r->statusMessage : QStringLiteral("null")) + QStringLiteral(", StackTrace: "));
    }
    std::rethrow_exception(error); // not a transport failure: it passes on as it is
}

bool isSkippableTransportFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        return e.httpKind() == HttpErrorKind::ConnectionTimeout || e.httpKind() == HttpErrorKind::ConnectionError ||
                e.httpKind() == HttpErrorKind::Unknown;
    } catch (...) {
        return false;
    }
}

} // namespace vel
