#pragma once

#include "core/errors/error_text.h"
#include "core/utils/diagnostics/diagnostic_poster.h"
#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/error_inspector.h"

#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>

namespace vel {

// The entry to the diagnostics server: error reports are posted at once; diagnostic reports are
// published (detail lines to the local log, readable text to the outbox).
class InspectorService {
public:
    // Posts the report's readable text to the error-report address. Never fails; callers do not
    // wait for it. Errors about answers with the status 519 are dropped without a trace.
    static QCoro::Task<> logError(ErrorInspector inspector);

    // Hands a finished report to the outbox through the registered DiagnosticDelivery; false
    // when it could not be stored.
    static QCoro::Task<bool> logDiagnosticReport(std::shared_ptr<DiagnosticReport> report);

    // Writes the local detail lines to the log in the background (chunks of at most 32 lines or
    // 8192 characters, one event-loop turn apart) and waits at most one second for the outbox.
    static QCoro::Task<> publishDiagnosticReport(std::shared_ptr<DiagnosticReport> report, QString tag);
    static QCoro::Task<> writeDiagnosticDetails(std::shared_ptr<DiagnosticReport> report, QString tag);

    // The poster of error reports (created on first use).
    static std::shared_ptr<DiagnosticPoster> poster();
    static void setPosterForTests(std::shared_ptr<DiagnosticPoster> poster);
};

// Builds an error report for a caught error and sends it without waiting. A missing stack trace
// is reported as the text "null".
void inspectorCatcher(const QString &description, std::exception_ptr error,
                      std::optional<QString> stackTrace = std::nullopt);
void inspectorCatcher(const QString &description, const QString &errorText,
                      std::optional<QString> stackTrace = std::nullopt);

} // namespace vel
