/*
 * Declares the push token service together with the dependencies that can be replaced in it. Each
 * dependency may be left empty, and the default constructor leaves all of them so; the constructor
 * and the methods then fall back as noted beside the fields.
 */
#pragma once

#include "data/services/user_notification_service/user_notification_service.h"

#include <functional>

namespace vel {

// Forward-declared only, which is why the special members below are defined in the source file.
class DioClient;

class UserNotificationServiceImpl final : public UserNotificationService {
public:
    struct Dependencies {
        std::unique_ptr<DioClient> client;                                // none: the application's client
        std::function<bool()> usesAlternativePush;                        // none: false
        std::function<QCoro::Task<std::optional<QString>>()> tokenSource; // none: no push service here
        Dependencies();
        // Declaring the move constructor removes copying, so a Dependencies value has to be moved
        // into the service.
        Dependencies(Dependencies &&) noexcept;
        ~Dependencies();
    };
    UserNotificationServiceImpl();
    explicit UserNotificationServiceImpl(Dependencies deps);
    ~UserNotificationServiceImpl() override;

    QCoro::Task<> registerPlatformToken(QString login, QString sessionId, DiagnosticSource source,
                                        std::shared_ptr<DiagnosticReport> diagnostic = {},
                                        std::shared_ptr<SyncTimingLogger> timingLogger = {},
                                        std::optional<QString> userUid = std::nullopt) override;
    QCoro::Task<> pushingPlatformToken(std::shared_ptr<DiagnosticReport> report, QString login, bool alternativePush,
                                       QString sessionId, std::shared_ptr<SyncTimingLogger> timingLogger,
                                       QString pushToken) override;
    QCoro::Task<> removingPlatformToken(QString pushToken) override;

    // The tag under which the reports of registrations are published.
    static constexpr const char *kReportTag = "PUSH_DIAGNOSTIC";

private:
    // Must be awaited while this object lives, because the coroutine reads _tokenSource through
    // it.
    QCoro::Task<std::optional<QString>> askToken();

    std::unique_ptr<DioClient> _client;
    // May be empty, and calling an empty std::function throws, so it is tested before each call.
    std::function<bool()> _usesAlternativePush;
    std::function<QCoro::Task<std::optional<QString>>()> _tokenSource;
};

} // namespace vel
