/*
 * Supplies the steps that calls to the sync server share: packing a request, naming the client,
 * turning failures into text, and writing findings and timing steps. The report and the timing
 * logger may each be absent, and the helpers check for that themselves. A caller takes
 * findingCount before its work and hands that number to recordUnlessRecorded if the work fails.
 */
#include "data/services/user_service/action_call.h"

#include "core/http_client/gzip.h"
#include "core/utils/diagnostics/error_inspector.h"

namespace vel::action {

QByteArray gzipJson(const Json &request) {
    const std::string text = request.dump();
    return gzipCompress(QByteArray(text.data(), qsizetype(text.size())));
}

QString userAgent() {
    std::optional<PackageInfo> info;
    const auto &platform = DiagnosticPlatform::current();
    // The provider may be unset. With version 2.1 and build 40 the result ends in "_2.1(40)";
    // without package information it ends in "_()".
    if (platform.packageInfo) info = platform.packageInfo();
    const QString version = info ? info->version : QString();
    const QString build = info ? info->buildNumber : QString();
    return QString::fromLatin1(kClientSystemName) + QLatin1Char('_') + version + QLatin1Char('(') + build +
            QLatin1Char(')');
}

QString errorText(const std::exception &error) {
    if (auto app = dynamic_cast<const AppError *>(&error)) return app->message();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error) {
    try {
        // Rethrowing is the way to reach the exception's type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

size_t findingCount(const SyncRunDiagnostics &diag) { return diag.report ? diag.report->findings.size() : 0; }

void recordUnlessRecorded(const SyncRunDiagnostics &diag, size_t before, std::exception_ptr error,
                          const QString &site) {
    // With before = 2, a report now holding 3 findings is left alone, while one still holding 2
    // gets this failure.
    if (!diag.report || diag.report->findings.size() > before) return;
    diag.report->recordError(error, site);
}

void startStep(const SyncRunDiagnostics &diag, const QString &name, const QString &label, const QString &group) {
    if (!diag.timing) return;
    TimingStepOptions o;
    o.label = label;
    o.group = group;
    diag.timing->startStep(name, o);
}

void completeStep(const SyncRunDiagnostics &diag, const QString &name) {
    if (diag.timing) diag.timing->completeStep(std::optional<QString>(name));
}

void recordRejected(const SyncRunDiagnostics &diag, const QString &site, const HttpResponse &response, qint64 code,
                    DiagnosticProblem problem) {
    if (!diag.report) return;
    auto report = diag.report;
    report->observe([&] {
        DiagnosticFinding f;
        f.site = site;
        f.problem = problem;
        f.consequence = DiagnosticConsequence::rejectedByServer;
        f.httpStatus = response.statusCode;
        f.apiCode = int(code);
        f.work = DiagnosticWork::responseDecode;
        if (response.request) {
            f.path = response.request->path();
            bool ok = false;
            const int id = response.request->extras.value(QString::fromLatin1(kExtraDiagnosticRequestId)).toInt(&ok);
            // Set only when the stored value converts to a number, so a missing id is not reported
            // as request 0.
            if (ok) f.httpRequestId = id;
        }
        report->findings.push_back(f);
    });
}

} // namespace vel::action
