#pragma once

// Tells the sync server which device push token belongs to the signed-in account and session,
// and withdraws a token at sign-out.

#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/sync_timing_logger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

class UserNotificationService {
public:
    virtual ~UserNotificationService() = default;

    // Registers this device's push token. Without a login nothing happens. With `diagnostic` the
    // caller's report and timing logger are filled and nothing is published here; otherwise the
    // attempt's own report is published when it holds a finding. A failure is recorded, then
    // passed on.
    virtual QCoro::Task<> registerPlatformToken(QString login, QString sessionId, DiagnosticSource source,
                                                std::shared_ptr<DiagnosticReport> diagnostic = {},
                                                std::shared_ptr<SyncTimingLogger> timingLogger = {},
                                                std::optional<QString> userUid = std::nullopt) = 0;
    // Sends the register request for a token (an empty token only records that none was obtained).
    virtual QCoro::Task<> pushingPlatformToken(std::shared_ptr<DiagnosticReport> report, QString login,
                                               bool alternativePush, QString sessionId,
                                               std::shared_ptr<SyncTimingLogger> timingLogger, QString pushToken) = 0;
    // Asks the server to forget a token.
    virtual QCoro::Task<> removingPlatformToken(QString pushToken) = 0;
};

} // namespace vel
