#pragma once

// The pieces every call of the sync server's action endpoint shares: the gzip JSON body, the
// User-Agent, the prepare and decode timing steps, and the rule that a failure is recorded under
// the prepare tag only when nothing more precise was recorded during the call.

#include "core/http_client/http_types.h"
#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "data/services/user_service/user_service.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>

namespace vel::action {

// The request as UTF-8 JSON, gzip-compressed.
QByteArray gzipJson(const Json &request);
// kClientSystemName, "_", the application version, "(", the build number, ")".
QString userAgent();
// The text of a failure (an application error's message, else what()).
QString errorText(std::exception_ptr error);
QString errorText(const std::exception &error);

// The findings a report holds now (0 without a report).
size_t findingCount(const SyncRunDiagnostics &diag);
// Records the failure under `site` unless the report holds more findings than `before`.
void recordUnlessRecorded(const SyncRunDiagnostics &diag, size_t before, std::exception_ptr error, const QString &site);

void startStep(const SyncRunDiagnostics &diag, const QString &name, const QString &label, const QString &group);
void completeStep(const SyncRunDiagnostics &diag, const QString &name);

// A finding for an answer whose "error_code" is not 0.
void recordRejected(const SyncRunDiagnostics &diag, const QString &site, const HttpResponse &response, qint64 code,
                    DiagnosticProblem problem = DiagnosticProblem::apiRejected);

// Decodes the answer under the decode tag: times it as "Разбор ответа" (group "convert"), records
// a decode failure (work responseDecode, with the answer) and passes it on.
template <class R>
R decodeResponse(const HttpResponse &response, const std::function<R(const HttpResponse &)> &decoder,
                 const SyncRunDiagnostics &diag, const QString &tag,
                 const QString &label = QStringLiteral("Разбор ответа")) {
    startStep(diag, tag, label, QStringLiteral("convert"));
    try {
        R record = decoder(response);
        completeStep(diag, tag);
        return record;
    } catch (...) {
        auto error = std::current_exception();
        if (diag.report) {
            RecordErrorOptions o;
            o.work = DiagnosticWork::responseDecode;
            o.response = diagnosticResponseInfo(response);
            diag.report->recordError(error, tag, o);
        }
        completeStep(diag, tag);
        throw;
    }
}

// The answer's JSON object decoded by a record's fromJson; a body that is not JSON fails.
// A refusal (a non-zero "error_code") need not carry the fields of a success ("user exists"
// comes with "login": null): it is returned as the refusal it is, with its code and text.
template <class R>
R decodeJson(const HttpResponse &response) {
    auto json = response.json();
    if (!json)
        throw DecodeError(QString::fromLatin1(R::recordName), QStringLiteral("a JSON object"),
                          QStringLiteral("the answer is not JSON"));
    if constexpr (requires(R r) {
                      r.errorCode = 1;
                      r.errorString = QString();
                  }) {
        const auto code = json->find("error_code");
        if (code != json->end() && code->is_number_integer() && code->template get<qint64>() != 0) {
            try {
                return R::fromJson(*json);
            } catch (const DecodeError &) {
                R refused{};
                refused.errorCode = decltype(refused.errorCode)(code->template get<qint64>());
                const auto text = json->find("error_string");
                if (text != json->end() && text->is_string())
                    refused.errorString = QString::fromStdString(text->template get<std::string>());
                return refused;
            }
        }
    }
    return R::fromJson(*json);
}

} // namespace vel::action
