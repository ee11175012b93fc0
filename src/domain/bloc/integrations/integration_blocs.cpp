/*
 * Holds the state logic behind two messenger integrations, each turning page events into service
 * requests for the signed-in user. Both look up the stored user id before a request, report a
 * missing id as an error state, and load the record again whenever a sync finishes. The Telegram
 * half keeps its own states for loading, loaded and error, and opens its bot link from the token
 * of the last loaded record. The MAX half keeps one state that carries the last known record
 * through loading and failure, and works its events off strictly in order.
 */
#include "domain/bloc/integrations/integration_blocs.h"

#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"
#include "data/services/integration_services/integration_services.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <QUrl>
#include <QUrlQuery>

namespace vel {

namespace {

// Tells the page (while a handler is set and the holder lives) that the link did not open.
std::function<void()> notOpenedTold(const std::shared_ptr<LinkNotOpened> &handler, const QString &link) {
    // The link is copied and the handler held weakly, so an opener may keep this callback longer
    // than the bloc lives. Whether a handler is set is checked when the callback runs, so one
    // assigned or cleared in the meantime counts.
    return [weak = std::weak_ptr<LinkNotOpened>(handler), link] {
        if (const auto h = weak.lock(); h && *h) (*h)(link);
    };
}

const QString kNoUid = QStringLiteral("User UID is empty");

// Folds three cases into "no user": no storage, no stored id, and a stored but empty id. Callers
// then need a single test before they send a request.
std::optional<QString> storedUid(UserStorage *users) {
    std::optional<QString> uid = users ? users->readUserUid() : std::nullopt;
    if (!uid || uid->isEmpty()) return std::nullopt;
    return uid;
}

TelegramIntegrationLoadedState loadedFrom(const TelegramIntegrationModel &m) {
    // An empty Telegram id still means that an account is linked.
    return {m.telegramId.has_value(), m.token, m.sendDelegatedNotification, m.sendTaskMessagesNotification};
}

// Lets a null service end up where a failed request does: the calls sit inside try blocks,
// directly or through the change callback, so callers need no null check of their own.
template <class T>
T *require(T *service, const char *what) {
    if (!service)
        throw StateError(QStringLiteral("The %1 integration service is not available").arg(QLatin1String(what)));
    return service;
}
} // namespace

// ---- Telegram -------------------------------------------------------------------------------

QString TelegramIntegrationBloc::startLink(const QString &botStartLink, const QString &token) {
    // An empty result means that there is no usable link. An empty or malformed address and any
    // scheme other than http or https give it.
    QUrl url(botStartLink);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return {};
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("start"));
    // The token is percent-encoded before it goes into the query, because QUrlQuery would leave a
    // plus sign as it is and many servers read that as a space. With the token a+b, a link ending
    // in ?start=old becomes one ending in ?start=a%2Bb; other query items stay.
    q.addQueryItem(QStringLiteral("start"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

// Each of the three pointers may be null: without sync there is no automatic reload, without a
// service requests end in an error state, and without storage no user id is found.
TelegramIntegrationBloc::TelegramIntegrationBloc(SyncService *sync, TelegramIntegrationService *service,
                                                 UserStorage *userStorage, QString botStartLink, LinkOpener openLink)
    : Bloc(TelegramIntegrationInitialState{}), _service(service), _userStorage(userStorage),
      _botStartLink(std::move(botStartLink)), _openLink(std::move(openLink)) {
    using Emit = state::Emitter<TelegramIntegrationState>;
    on<TelegramIntegrationLoadEvent>([this](const TelegramIntegrationLoadEvent &, Emit &emit) -> QCoro::Task<> {
        emit(TelegramIntegrationInProgressState{});
        const std::optional<QString> uid = userUid();
        if (!uid) {
            emit(TelegramIntegrationErrorState{kNoUid});
            co_return;
        }
        QString failure;
        try {
            auto load = require(_service, "Telegram")->loadTelegramIntegration(*uid);
            const TelegramIntegrationModel model = co_await std::move(load);
            emit(loadedFrom(model));
            co_return;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Reached only after an exception, since the successful path has already returned.
        emit(TelegramIntegrationErrorState{failure});
    });
    on<TelegramIntegrationConnectEvent>([this](const TelegramIntegrationConnectEvent &, Emit &) -> QCoro::Task<> {
        const auto *loaded = std::get_if<TelegramIntegrationLoadedState>(&state());
        // The token exists only in the loaded state, so a connect that arrives during loading or
        // after an error is ignored.
        if (!loaded) co_return;
        const QString link = startLink(_botStartLink, loaded->token);
        if (link.isEmpty()) {
            logger().warning(QStringLiteral("The Telegram bot link is not configured"));
            co_return;
        }
        if (_openLink) _openLink(link, notOpenedTold(_linkNotOpened, link));
    });
    // A refused disconnect or switch change shows as an error, and the record is loaded again so
    // that the page shows the server's values instead of the user's unconfirmed choice.
    on<TelegramIntegrationDisconnectEvent>([this](const TelegramIntegrationDisconnectEvent &,
                                                  Emit &emit) -> QCoro::Task<> {
        // A successful disconnect reloads as well, because the linked flag and the token in the
        // state come from the record.
        auto change = changeThenReload(
                emit, [this](QString uid) { return require(_service, "Telegram")->disconnectTelegramIntegration(uid); },
                true);
        co_await std::move(change);
    });
    on<UpdateTelegramAssignedTasksNotificationEvent>(
            [this](const UpdateTelegramAssignedTasksNotificationEvent &event, Emit &emit) -> QCoro::Task<> {
                const bool value = event.value;
                // A switch change that succeeds emits nothing, so this bloc's state keeps the
                // earlier value until the next load.
                auto change = changeThenReload(
                        emit,
                        [this, value](QString uid) {
                            return require(_service, "Telegram")->updateTelegramAssignedTasksNotification(uid, value);
                        },
                        false);
                co_await std::move(change);
            });
    on<UpdateTelegramMessagesNotificationEvent>(
            [this](const UpdateTelegramMessagesNotificationEvent &event, Emit &emit) -> QCoro::Task<> {
                const bool value = event.value;
                auto change = changeThenReload(
                        emit,
                        [this, value](QString uid) {
                            return require(_service, "Telegram")->updateTelegramMessagesNotification(uid, value);
                        },
                        false);
                co_await std::move(change);
            });
    if (sync)
        _syncSub = sync->listenSyncEvents([this](const SyncEvents &e) {
            if (std::holds_alternative<SyncFinishedEvent>(e)) add(TelegramIntegrationLoadEvent{});
        });
}

TelegramIntegrationBloc::~TelegramIntegrationBloc() = default;

std::optional<QString> TelegramIntegrationBloc::userUid() const { return storedUid(_userStorage); }

// Runs one change for the stored user, then decides whether to load the record. The change is a
// callback so that the user id check, the error state and the reload are written once for all
// three events.
QCoro::Task<> TelegramIntegrationBloc::changeThenReload(state::Emitter<TelegramIntegrationState> &emit,
                                                        std::function<QCoro::Task<>(QString)> change,
                                                        bool reloadOnSuccess) {
    const std::optional<QString> uid = userUid();
    if (!uid) {
        emit(TelegramIntegrationErrorState{kNoUid});
        co_return;
    }
    bool failed = false;
    try {
        auto job = change(*uid);
        co_await std::move(job);
        // The emitter may have gone while the request was running; nothing may be emitted through
        // it then, so the reload is dropped too.
        if (emit.isGone()) co_return;
    } catch (const std::exception &e) {
        if (emit.isGone()) co_return;
        logger().warning(QStringLiteral("Telegram integration change failed: ") + QString::fromUtf8(e.what()));
        emit(TelegramIntegrationErrorState{QString::fromUtf8(e.what())});
        failed = true;
    }
    // A failed change always goes on to the reload. A successful one does so only for disconnect,
    // so a switch that was accepted stops here.
    if (!failed && !reloadOnSuccess) co_return;
    QString loadFailure;
    try {
        auto load = require(_service, "Telegram")->loadTelegramIntegration(*uid);
        const TelegramIntegrationModel model = co_await std::move(load);
        emit(loadedFrom(model));
        co_return;
    } catch (const std::exception &e) {
        loadFailure = QString::fromUtf8(e.what());
    }
    emit(TelegramIntegrationErrorState{loadFailure});
}

QCoro::Task<> TelegramIntegrationBloc::close() {
    // Cancelled before the base class closes, so that a sync finishing meanwhile cannot add a load
    // event to a closing bloc.
    _syncSub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

// ---- MAX --------------------------------------------------------------------------------------

MaxIntegrationBloc::MaxIntegrationBloc(MaxIntegrationService *service, SyncService *sync, UserStorage *userStorage,
                                       QString webOrigin, QString botPath, LinkOpener openLink)
    : Bloc(MaxIntegrationState{}), _service(service), _userStorage(userStorage), _webOrigin(std::move(webOrigin)),
      _botPath(std::move(botPath)), _openLink(std::move(openLink)) {
    // One event at a time, in arrival order: the loading flag of one never mixes with another's.
    on<MaxIntegrationEvent>([this](const MaxIntegrationEvent &event,
                                   state::Emitter<MaxIntegrationState> &emit) { return handle(event, emit); },
                            state::Transformer::Sequential);
    if (sync)
        _syncSub = sync->listenSyncEvents([this](const SyncEvents &e) {
            if (std::holds_alternative<SyncFinishedEvent>(e)) add(MaxIntegrationLoadEvent{});
        });
}

MaxIntegrationBloc::~MaxIntegrationBloc() = default;

// The event is taken by value because the coroutine outlives the caller's reference; the pointers
// from get_if below point into this copy and stay valid across each co_await.
QCoro::Task<> MaxIntegrationBloc::handle(MaxIntegrationEvent event, state::Emitter<MaxIntegrationState> &emit) {
    // Remembered before the first emit, so the page keeps the known record while loading and gets
    // it back if the request fails.
    const std::optional<MaxIntegrationModel> current = state().integration;
    emit(MaxIntegrationState{current, true, false});
    const std::optional<QString> uid = storedUid(_userStorage);
    if (!uid) {
        emit(MaxIntegrationState{current, false, true});
        co_return;
    }
    bool failed = false;
    try {
        MaxIntegrationService *service = require(_service, "MAX");
        if (const auto *connect = std::get_if<MaxIntegrationConnectEvent>(&event)) {
            // Without a loaded record there is no link to build, and the throw below turns that
            // into the failed state.
            const std::optional<QString> link =
                    current ? current->connectionUri(_webOrigin, _botPath) : std::optional<QString>();
            if (!link) throw StateError(QStringLiteral("MAX connection token is missing"));
            // Without a context or an opener no link is opened, but the record is still loaded
            // below.
            if (connect->context && _openLink) _openLink(*link, notOpenedTold(_linkNotOpened, *link));
        } else if (std::holds_alternative<MaxIntegrationDisconnectEvent>(event)) {
            auto call = service->disconnectMaxIntegration(*uid);
            co_await std::move(call);
        } else if (const auto *tasks = std::get_if<UpdateMaxAssignedTasksNotificationEvent>(&event)) {
            auto call = service->updateMaxAssignedTasksNotification(*uid, tasks->value);
            co_await std::move(call);
        } else if (const auto *messages = std::get_if<UpdateMaxMessagesNotificationEvent>(&event)) {
            auto call = service->updateMaxMessagesNotification(*uid, messages->value);
            co_await std::move(call);
        }
        // A load event matches no branch above and comes straight here; the other events arrive
        // once their own step has succeeded. The state therefore always takes its values from the
        // service, never from the event.
        auto load = service->loadMaxIntegration(*uid);
        MaxIntegrationModel loaded = co_await std::move(load);
        emit(MaxIntegrationState{std::move(loaded), false, false});
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("MAX integration request failed: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    // This also covers a change that was accepted but whose load failed: if a switch goes from off
    // to on and the load then throws, the state shows off with the failure flag until a later load
    // succeeds.
    if (failed) emit(MaxIntegrationState{current, false, true});
}

QCoro::Task<> MaxIntegrationBloc::close() {
    _syncSub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

} // namespace vel
