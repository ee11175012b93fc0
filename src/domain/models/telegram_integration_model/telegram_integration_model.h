#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// The user's Telegram integration as the integrations server reports it.
struct TelegramIntegrationModel {
    QString uid;
    std::optional<QString> telegramId; // absent while no Telegram account is linked
    QString token;                     // links a Telegram account to this account: a secret
    qint64 startNotificationAt = 0;
    qint64 endNotificationAt = 0;
    bool sendStartNotification = false;
    bool sendEndNotification = false;
    bool sendNotification = false;
    bool sendDelegatedNotification = false;
    bool sendTaskMessagesNotification = false;

    // Every key must be there with its JSON type ("telegram_id" may be null).
    static TelegramIntegrationModel fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const; // the token masked
    bool operator==(const TelegramIntegrationModel &) const = default;
};

size_t qHash(const TelegramIntegrationModel &m, size_t seed = 0);

// The user's integration with the MAX messenger.
struct MaxIntegrationModel {
    QString uid;
    std::optional<QString> maxId;
    std::optional<QString> token;
    bool sendDelegatedNotification = false;
    bool sendTaskMessagesNotification = false;

    static MaxIntegrationModel fromJson(const nlohmann::ordered_json &json);
    bool isActive() const { return maxId && !maxId->isEmpty(); }
    // The web link that opens the bot with the token as its "start" parameter; the messenger's
    // web origin and the bot's path are configuration values. None without a token.
    std::optional<QString> connectionUri(const QString &webOrigin, const QString &botPath) const;
    bool operator==(const MaxIntegrationModel &) const = default;
};

} // namespace vel
