/*
 * Declares the coroutine classes behind four service interfaces: two messenger integrations, an AI
 * assistant and message transcription. The Telegram, Max and transcription classes each own one
 * DioClient. The AI class holds two base addresses instead, and its private post helpers take the
 * url, body, headers and answer limit anew with each call. Arguments are passed by value because a
 * coroutine keeps its own copies across suspension, while a reference could dangle once the caller
 * moves on.
 */
#pragma once

#include "core/http_client/dio_client.h"
#include "data/services/integration_services/integration_services.h"

#include <memory>

namespace vel {

// The base addresses are configuration values (the diagnostics and integrations server and the
// web API server); by default they come from AppConfig.
class TelegramIntegrationServiceImpl final : public TelegramIntegrationService {
public:
    explicit TelegramIntegrationServiceImpl(QString integrationsOrigin = {});
    QCoro::Task<TelegramIntegrationModel> loadTelegramIntegration(QString userUid) override;
    QCoro::Task<> updateTelegramMessagesNotification(QString userUid, bool value) override;
    QCoro::Task<> updateTelegramAssignedTasksNotification(QString userUid, bool value) override;
    QCoro::Task<> disconnectTelegramIntegration(QString userUid) override;

private:
    QCoro::Task<> change(QString path, nlohmann::ordered_json body, bool remove);
    // Sole ownership: the client lives exactly as long as the service, and the unique_ptr makes
    // the class impossible to copy.
    std::unique_ptr<DioClient> _client;
};

class MaxIntegrationServiceImpl final : public MaxIntegrationService {
public:
    explicit MaxIntegrationServiceImpl(QString integrationsOrigin = {});
    QCoro::Task<MaxIntegrationModel> loadMaxIntegration(QString userUid) override;
    QCoro::Task<> updateMaxMessagesNotification(QString userUid, bool value) override;
    QCoro::Task<> updateMaxAssignedTasksNotification(QString userUid, bool value) override;
    QCoro::Task<> disconnectMaxIntegration(QString userUid) override;

private:
    std::unique_ptr<DioClient> _client;
};

class AiAssistantServiceImpl final : public AiAssistantService {
public:
    AiAssistantServiceImpl(QString integrationsOrigin = {}, QString webApiOrigin = {});
    // Each credential is optional, so an absent login, password or token stays distinct from an
    // empty string.
    QCoro::Task<GetTokensResponse> getTokens(std::optional<QString> login, std::optional<QString> password,
                                             std::optional<QString> userToken) override;
    QCoro::Task<InitializeUserResponse> initializeUser(QString accessToken) override;
    QCoro::Task<QString> getAiReport(QString accessToken, int month) override;

private:
    // Yields a JSON value, while postForAnswer yields the whole HttpResponse; both take the size
    // limit per call, so different requests can carry different limits.
    QCoro::Task<nlohmann::ordered_json> post(QString url, HttpBody body, HttpHeaders headers, qint64 maxAnswerBytes);
    QCoro::Task<HttpResponse> postForAnswer(QString url, HttpBody body, HttpHeaders headers, qint64 maxAnswerBytes);
    QString _integrations;
    QString _webApi;
};

class TrunscribeMessageServiceImpl final : public TrunscribeMessageService {
public:
    explicit TrunscribeMessageServiceImpl(QString integrationsOrigin = {});
    QCoro::Task<QString> transcribeMessage(MessageElement message) override;

    // A file name from outside made safe for a multipart header, and the content type of its
    // extension ("audio/<ext>" for a plain alphanumeric extension).
    static QPair<QString, QString> safeFilePart(const QString &path);

private:
    // Owned here alone; safeFilePart is static and so works without this client or an instance.
    std::unique_ptr<DioClient> _client;
};

} // namespace vel
