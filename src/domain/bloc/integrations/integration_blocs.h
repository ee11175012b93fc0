#pragma once

// The holders behind the messenger integration pages: whether the account is linked to the
// maker's bot in Telegram or MAX, linking (the bot's start link opened with the linking token),
// unlinking, and the two notification switches. Each page creates its holder, loads at once and
// again on returning to the foreground, and closes it with itself; a finished sync reloads it.

#include "domain/models/telegram_integration_model/telegram_integration_model.h"
#include "state/bloc.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <variant>

namespace vel {

class SyncService;
class UserStorage;
class TelegramIntegrationService;
class MaxIntegrationService;

// Opens a link in the desktop's browser (or the messenger registered for it); notOpened runs when
// it could not be handed over (no browser, the opener failed).
using LinkOpener = std::function<void(const QString &url, std::function<void()> notOpened)>;
// Told the bot link that could not be opened, so that the page can offer it to copy.
using LinkNotOpened = std::function<void(const QString &url)>;

// ---- Telegram -------------------------------------------------------------------------------

struct TelegramIntegrationLoadEvent {};
struct TelegramIntegrationConnectEvent {
    QPointer<QObject> context; // the page the link is opened from
};
struct TelegramIntegrationDisconnectEvent {};
struct UpdateTelegramAssignedTasksNotificationEvent {
    bool value = false;
};
struct UpdateTelegramMessagesNotificationEvent {
    bool value = false;
};
using TelegramIntegrationEvent =
        std::variant<TelegramIntegrationLoadEvent, TelegramIntegrationConnectEvent, TelegramIntegrationDisconnectEvent,
                     UpdateTelegramAssignedTasksNotificationEvent, UpdateTelegramMessagesNotificationEvent>;

struct TelegramIntegrationInitialState {
    bool operator==(const TelegramIntegrationInitialState &) const = default;
};
struct TelegramIntegrationInProgressState {
    bool operator==(const TelegramIntegrationInProgressState &) const = default;
};
struct TelegramIntegrationLoadedState {
    bool isConnected = false;
    QString token; // links the account: never logged
    bool sendDelegatedNotification = false;
    bool sendTaskMessagesNotification = false;
    bool operator==(const TelegramIntegrationLoadedState &) const = default;
};
struct TelegramIntegrationErrorState {
    QString message;
    bool operator==(const TelegramIntegrationErrorState &) const = default;
};
using TelegramIntegrationState = std::variant<TelegramIntegrationInitialState, TelegramIntegrationInProgressState,
                                              TelegramIntegrationLoadedState, TelegramIntegrationErrorState>;

class TelegramIntegrationBloc : public state::Bloc<TelegramIntegrationEvent, TelegramIntegrationState> {
public:
    // botStartLink: the start link of the maker's assistant bot (configuration); the token goes
    // into its "start" query parameter.
    TelegramIntegrationBloc(SyncService *sync, TelegramIntegrationService *service, UserStorage *userStorage,
                            QString botStartLink, LinkOpener openLink);
    ~TelegramIntegrationBloc() override;
    QCoro::Task<> close() override;

    // The bot's start link carrying the token; empty when the configured link is not http(s).
    static QString startLink(const QString &botStartLink, const QString &token);
    void setLinkNotOpened(LinkNotOpened handler) { *_linkNotOpened = std::move(handler); }

private:
    std::optional<QString> userUid() const;
    QCoro::Task<> changeThenReload(state::Emitter<TelegramIntegrationState> &emit,
                                   std::function<QCoro::Task<>(QString)> change, bool reloadOnSuccess);
    TelegramIntegrationService *_service;
    UserStorage *_userStorage;
    QString _botStartLink;
    LinkOpener _openLink;
    std::shared_ptr<LinkNotOpened> _linkNotOpened = std::make_shared<LinkNotOpened>();
    state::Subscription _syncSub;
};

// ---- MAX --------------------------------------------------------------------------------------

struct MaxIntegrationLoadEvent {};
struct MaxIntegrationConnectEvent {
    QPointer<QObject> context; // the page; the link opens only while it is still there
};
struct MaxIntegrationDisconnectEvent {};
struct UpdateMaxAssignedTasksNotificationEvent {
    bool value = false;
};
struct UpdateMaxMessagesNotificationEvent {
    bool value = false;
};
using MaxIntegrationEvent =
        std::variant<MaxIntegrationLoadEvent, MaxIntegrationConnectEvent, MaxIntegrationDisconnectEvent,
                     UpdateMaxAssignedTasksNotificationEvent, UpdateMaxMessagesNotificationEvent>;

struct MaxIntegrationState {
    std::optional<MaxIntegrationModel> integration;
    bool isLoading = false;
    bool hasError = false;
    bool operator==(const MaxIntegrationState &) const = default;
};

class MaxIntegrationBloc : public state::Bloc<MaxIntegrationEvent, MaxIntegrationState> {
public:
    // webOrigin and botPath make the bot's start link (configuration values).
    MaxIntegrationBloc(MaxIntegrationService *service, SyncService *sync, UserStorage *userStorage, QString webOrigin,
                       QString botPath, LinkOpener openLink);
    ~MaxIntegrationBloc() override;
    QCoro::Task<> close() override;
    void setLinkNotOpened(LinkNotOpened handler) { *_linkNotOpened = std::move(handler); }

private:
    QCoro::Task<> handle(MaxIntegrationEvent event, state::Emitter<MaxIntegrationState> &emit);
    MaxIntegrationService *_service;
    UserStorage *_userStorage;
    QString _webOrigin;
    QString _botPath;
    LinkOpener _openLink;
    std::shared_ptr<LinkNotOpened> _linkNotOpened = std::make_shared<LinkNotOpened>();
    state::Subscription _syncSub;
};

} // namespace vel
