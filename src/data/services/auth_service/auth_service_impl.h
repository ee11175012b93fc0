#pragma once

#include "data/services/auth_service/auth_service.h"

#include <QVariantMap>
#include <functional>
#include <memory>

namespace vel {

class DioClient;
class UserStorage;
class UserService;

class AuthServiceImpl final : public AuthService {
public:
    // The platform's Yandex sign-in component: answers a map with "token" or "error", or none.
    using YandexSignIn = std::function<QCoro::Task<std::optional<QVariantMap>>()>;
    // Makes the separate protocol client that the account deletion uses.
    using UserServiceFactory = std::function<std::unique_ptr<UserService>()>;

    struct Dependencies {
        UserStorage *userStorage = nullptr;
        YandexSignIn yandexSignIn;             // none: the platform has no such component
        UserServiceFactory userServiceFactory; // none: a new UserServiceImpl
        std::unique_ptr<DioClient> client;     // none: its own client of the sync action endpoint
    };

    explicit AuthServiceImpl(Dependencies deps);
    ~AuthServiceImpl() override;

    void followCancelToken(std::function<std::shared_ptr<CancelToken>()> source) override;

    QCoro::Task<VerifyUserResponse> verifyUser(QString login, std::optional<QString> password,
                                               std::optional<QString> sessionId, SettingsService *settings,
                                               std::shared_ptr<SyncTimingLogger> timing,
                                               std::shared_ptr<DiagnosticReport> diagnostic) override;
    QCoro::Task<CreateSessionResponse> createSession(std::optional<QString> login, std::optional<QString> password,
                                                     std::optional<QString> userToken,
                                                     std::shared_ptr<DiagnosticReport> diagnostic,
                                                     std::shared_ptr<SyncTimingLogger> timing) override;
    QCoro::Task<CreateUserResponse> createUser(QString email, bool subscribe, QString fullLanguageName,
                                               QString password, QString phone, QString userName) override;
    QCoro::Task<CheckLoginResponse> checkUserEmail(QString login) override;
    QCoro::Task<> acceptInvite(QString inviteUid, bool accept) override;
    QCoro::Task<> deleteAccount() override;
    QCoro::Task<QString> yandexGetToken() override;
    bool hasYandexSignIn() const override { return bool(_yandexSignIn); }
    QCoro::Task<AuthBySocialResponse> authByYandex(QString fullLanguageName, QString yandexToken) override;

    // The invalid-state rule of the Yandex component's error text.
    static bool isYandexInvalidStateError(const std::optional<QString> &error);

private:
    UserStorage *_userStorage;
    YandexSignIn _yandexSignIn;
    UserServiceFactory _userServiceFactory;
    std::unique_ptr<DioClient> _client;
};

} // namespace vel
