/*
 * Declares the interfaces through which the application reaches its outside integrations: two
 * messengers' notification settings, the AI assistant and voice transcription. Each operation is a
 * coroutine, and failures arrive as exceptions from the awaited task. For the assistant,
 * getTokens() comes first, because the other two calls need an access token.
 */
#pragma once

#include "domain/models/elements/elements.h"
#include "domain/models/telegram_integration_model/telegram_integration_model.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vel {

// The chat-bot integration in the Telegram messenger.
class TelegramIntegrationService {
public:
    virtual ~TelegramIntegrationService() = default;
    virtual QCoro::Task<TelegramIntegrationModel> loadTelegramIntegration(QString userUid) = 0;
    virtual QCoro::Task<> updateTelegramMessagesNotification(QString userUid, bool value) = 0;
    virtual QCoro::Task<> updateTelegramAssignedTasksNotification(QString userUid, bool value) = 0;
    virtual QCoro::Task<> disconnectTelegramIntegration(QString userUid) = 0;
};

// The chat-bot integration in the MAX messenger.
class MaxIntegrationService {
public:
    virtual ~MaxIntegrationService() = default;
    virtual QCoro::Task<MaxIntegrationModel> loadMaxIntegration(QString userUid) = 0;
    virtual QCoro::Task<> updateMaxMessagesNotification(QString userUid, bool value) = 0;
    virtual QCoro::Task<> updateMaxAssignedTasksNotification(QString userUid, bool value) = 0;
    virtual QCoro::Task<> disconnectMaxIntegration(QString userUid) = 0;
};

struct GetTokensResponse {
    QString accessToken;
};
// Empty on purpose of its use: the call checks the server's answer and hands none of it on.
struct InitializeUserResponse {};

// Sign-in for AI tokens, the AI user and the monthly AI report.
class AiAssistantService {
public:
    virtual ~AiAssistantService() = default;
    // A given userToken wins and the other two are ignored; without it both login and password
    // must be present.
    virtual QCoro::Task<GetTokensResponse> getTokens(std::optional<QString> login, std::optional<QString> password,
                                                     std::optional<QString> userToken) = 0;
    virtual QCoro::Task<InitializeUserResponse> initializeUser(QString accessToken) = 0;
    virtual QCoro::Task<QString> getAiReport(QString accessToken, int month) = 0;
};

// Transcription of a voice message.
class TrunscribeMessageService {
public:
    virtual ~TrunscribeMessageService() = default;
    // The message's path must name an existing, readable local file.
    virtual QCoro::Task<QString> transcribeMessage(MessageElement message) = 0;
};

} // namespace vel
