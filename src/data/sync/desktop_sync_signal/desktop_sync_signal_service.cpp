/*
 * Runs syncs for as long as a run token is held in _run, and keeps at most one current hub in
 * _hub. Hub signals, power and network events and three single-shot timers (retry, reconnect,
 * catch-up) all end in requestSync or refreshSession. Callbacks that may arrive late compare their
 * token or hub with the current one, and coroutines check _life after a suspension before touching
 * members. During a first full sync no hub is opened; startSync opens it afterwards.
 */
#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"

#include "core/config/json_reader.h"
#include "core/async/async.h"
#include "core/http_client/connectivity_service.h"
#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "engine/method_channel.h"
#include "signalr/hub_connection.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

namespace vel {

namespace {

const QString kSignalPrefix = QStringLiteral("SendGetChanges_");
const QString kReceiveMessage = QStringLiteral("ReceiveMessage");
constexpr qint64 kStartTimeoutMs = 30000;
constexpr qint64 kHubHttpTimeoutMs = 15000;
constexpr int kMaxReconnectDelaySeconds = 30;
// A sync that was skipped (server unreachable) or failed is tried again after 15 s, then 30, 60,
// 120 and at most every 300 s, until one gets through: edits made offline need no further edit.
constexpr int kFirstRetryDelaySeconds = 15;
constexpr int kMaxRetryDelaySeconds = 300;

// Accepts lower case only, so callers with other input lower it first. The length check matters
// because "$" also matches before a final line break, which would let 37 characters through.
bool isGuid(const QString &text) {
    static const QRegularExpression guid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return text.size() == 36 && guid.match(text).hasMatch();
}

bool isSignalText(const QString &text) {
    return text.startsWith(kSignalPrefix) && isGuid(text.mid(kSignalPrefix.size()));
}

// Gives the valueless start() a result, so that startHub can tell a finished start from an empty
// answer of async::within.
QCoro::Task<bool> startedOnce(std::shared_ptr<signalr::HubConnection> hub) {
    auto starting = hub->start();
    co_await std::move(starting);
    co_return true;
}

// The hub is taken by value: the coroutine keeps it alive until its stop has ended, even when the
// service has let go of it.
QCoro::Task<> stopQuietly(std::shared_ptr<signalr::HubConnection> hub) {
    try {
        auto stopping = hub->stop();
        co_await std::move(stopping);
    } catch (...) {}
}

} // namespace

bool isDesktopSyncSignal(const std::optional<signalr::Json> &arguments) {
    if (!arguments || !arguments->is_array() || arguments->size() != 1) return false;
    const signalr::Json &argument = arguments->at(0);
    if (!argument.is_string()) return false;
    const QString text = QString::fromStdString(argument.get<std::string>());
    // A text with the bare prefix is judged as it stands. One that begins with a quotation mark
    // misses this branch and is decoded once as JSON, so a doubly encoded signal is refused.
    if (text.startsWith(kSignalPrefix)) return isSignalText(text);
    const signalr::Json decoded = readJsonOrDiscarded(argument.get_ref<const std::string &>());
    if (!decoded.is_string()) return false;
    return isSignalText(QString::fromStdString(decoded.get<std::string>()));
}

std::optional<QString> storedSyncSession(const UserStorage &storage) {
    const std::optional<QString> stored = storage.readSessionId();
    if (!stored) return std::nullopt;
    const QString lower = stored->toLower();
    if (!isGuid(lower)) return std::nullopt;
    return lower;
}

DesktopSyncSignalService::DesktopSyncSignalService(DesktopSyncSignalDeps deps) : _deps(std::move(deps)) {}

DesktopSyncSignalService::~DesktopSyncSignalService() { stop(); }

void DesktopSyncSignalService::start(bool firstFullSync) {
    if (_run) return;
    // Every run has its own token. Handlers hold it weakly, so one left from before a stop() and a
    // new start() finds a different _run and does nothing.
    const Run run = std::make_shared<RunToken>();
    _run = run;
    _firstFullSync = firstFullSync;
    _recoverPending = false;
    _deps.syncService->resumeAccount();
    installPowerHandler();
    if (_deps.connectivity) {
        std::weak_ptr<RunToken> weak = run;
        _connectivity = QObject::connect(_deps.connectivity, &ConnectivityService::connectivityChanged, &_context,
                                         [this, weak](const QList<ConnectionKind> &kinds) {
                                             if (weak.expired() || weak.lock() != _run) return;
                                             const bool any = std::any_of(kinds.begin(), kinds.end(), [](auto k) {
                                                 return k != ConnectionKind::None;
                                             });
                                             if (any) recover();
                                         });
    }
    {
        std::weak_ptr<RunToken> weak = run;
        _syncEvents = _deps.syncService->listenSyncEvents([this, weak](const SyncEvents &e) {
            if (weak.expired() || weak.lock() != _run) return;
            if (const auto *c = std::get_if<InternetConnectionChangedEvent>(&e); c && !c->isConnected) {
                scheduleRetry();
            } else if (std::holds_alternative<SyncFailedEvent>(e)) {
                _runFailed = true;
                scheduleRetry();
            } else if (std::holds_alternative<SyncFinishedEvent>(e)) {
                // Every run ends so, failed or not; only one that got through ends the retries.
                if (!std::exchange(_runFailed, false)) resetRetry();
            }
        });
    }
    async::detach(startSync(run, firstFullSync), QStringLiteral("Desktop sync start"));
    if (!firstFullSync) refreshSession();
}

// While a retry is pending further calls change nothing, so a failure that is both thrown and
// reported as an event doubles the delay once. From 15 the waits run 30, 60, 120, 240, and then
// 480 is cut to 300.
void DesktopSyncSignalService::scheduleRetry() {
    if (!_run || (_retryTimer && _retryTimer->isActive())) return;
    const int delay = _retryDelay;
    _retryDelay = std::min(_retryDelay * 2, kMaxRetryDelaySeconds);
    _retryTimer = TimerSource::instance().singleShot(qint64(delay) * 1000, [this] {
        _retryTimer.reset();
        if (_run) requestSync();
    });
}

void DesktopSyncSignalService::resetRetry() {
    _retryDelay = kFirstRetryDelaySeconds;
    if (_retryTimer) {
        _retryTimer->cancel();
        _retryTimer.reset();
    }
}

QCoro::Task<> DesktopSyncSignalService::startSync(Run run, bool firstFullSync) {
    std::weak_ptr<int> life = _life;
    auto first = doSync(firstFullSync);
    co_await std::move(first);
    // The life check comes first, as the members may be gone after the wait. The token check then
    // drops a run that was stopped or replaced meanwhile.
    if (life.expired() || run != _run || !firstFullSync) co_return;
    _firstFullSync = false;
    refreshSession();
    // However many recover() calls came during the full sync, one catch-up answers them.
    if (std::exchange(_recoverPending, false)) scheduleCatchUp();
}

QCoro::Task<> DesktopSyncSignalService::doSync(bool firstFullSync) {
    SyncRequest request;
    request.isFullSync = firstFullSync;
    request.isInit = firstFullSync;
    std::weak_ptr<int> life = _life;
    try {
        auto syncing = _deps.syncService->sync(request);
        co_await std::move(syncing);
    } catch (...) {
        // The sync service reports its own failures; the run is tried again later.
        if (!life.expired()) scheduleRetry();
    }
}

void DesktopSyncSignalService::requestSync() { async::detach(doSync(false), QStringLiteral("Desktop sync")); }

void DesktopSyncSignalService::refreshSession() {
    if (!_run || _firstFullSync || !_deps.pushOrigin) return;
    const std::optional<QString> stored = storedSyncSession(*_deps.userStorage);
    // A changed session drops the old hub and its reconnect timer, so the check below does not
    // hold the new session back. With no stored session the service just stays disconnected.
    if (stored != _connectedSession) {
        disconnectHub();
        _connectedSession = stored;
    }
    if (!stored || _hub || (_reconnectTimer && _reconnectTimer->isActive())) return;

    QUrl url = *_deps.pushOrigin;
    url.setPath(QStringLiteral("/synchub"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("session_id"), *stored);
    url.setQuery(query);
    signalr::HubConnectionOptions options;
    options.url = url;
    options.httpTimeoutMs = kHubHttpTimeoutMs;
    auto hub = std::make_shared<signalr::HubConnection>(options);
    // The handlers compare this address and never follow it. Capturing the shared pointer would
    // let the hub own itself through its own handler.
    const signalr::HubConnection *raw = hub.get();
    const QString session = *stored;
    hub->on(kReceiveMessage, [this, raw, session](const signalr::Json &arguments) {
        // The session is read again for each message, so a signal for a session no longer stored
        // asks for no sync.
        if (raw != _hub.get() || storedSyncSession(*_deps.userStorage) != session) return;
        if (isDesktopSyncSignal(arguments)) requestSync();
    });
    std::weak_ptr<int> life = _life;
    hub->onClosed([this, raw, life](const std::optional<QString> &) {
        if (!life.expired()) onDisconnected(raw);
    });
    // Set before the start, because startHub and onDisconnected both ignore a hub that is not the
    // current one.
    _hub = hub;
    async::detach(startHub(hub), QStringLiteral("Hub connection start"));
}

QCoro::Task<> DesktopSyncSignalService::startHub(Hub hub) {
    std::weak_ptr<int> life = _life;
    bool started = false;
    try {
        auto starting = async::within(startedOnce(hub), kStartTimeoutMs);
        started = (co_await std::move(starting)).value_or(false);
    } catch (...) {
        started = false;
    }
    if (life.expired()) co_return;
    if (!started) {
        // Comes before the stop: it empties _hub and sets the reconnect timer, so a closing report
        // caused by the stop no longer matches and cannot set a second one.
        onDisconnected(hub.get());
        auto stopping = stopQuietly(hub);
        co_await std::move(stopping);
        co_return;
    }
    if (hub != _hub) co_return;
    _reconnectDelay = 1;
    // Fetches changes whose signals were missed while no connection was open.
    scheduleCatchUp();
}

void DesktopSyncSignalService::onDisconnected(const signalr::HubConnection *hub) {
    if (!hub || hub != _hub.get()) return;
    Hub old = std::exchange(_hub, nullptr);
    old->off(kReceiveMessage);
    // The connection may be the one reporting this: it is released on a later turn of the loop.
    QTimer::singleShot(0, &_context, [old] {});
    _reconnectTimer = TimerSource::instance().singleShot(qint64(_reconnectDelay) * 1000, [this] {
        _reconnectTimer.reset();
        refreshSession();
    });
    // Doubled for the next attempt after this one is set: 16 becomes 32 and is cut to 30. A
    // successful start returns it to 1.
    _reconnectDelay = std::clamp(_reconnectDelay * 2, 1, kMaxReconnectDelaySeconds);
}

// The zero delay merges requests made close together, such as a wake and a network return, into
// one sync.
void DesktopSyncSignalService::scheduleCatchUp() {
    if (_catchUpTimer && _catchUpTimer->isActive()) return;
    _catchUpTimer = TimerSource::instance().singleShot(0, [this] {
        _catchUpTimer.reset();
        if (_run) requestSync();
    });
}

void DesktopSyncSignalService::recover() {
    if (!_run) return;
    if (_firstFullSync) {
        _recoverPending = true;
        return;
    }
    // refreshSession() does nothing while a reconnect is pending, so the wait is dropped to
    // connect at once.
    if (_reconnectTimer) {
        _reconnectTimer->cancel();
        _reconnectTimer.reset();
    }
    // Must precede the catch-up: on a changed session it calls disconnectHub(), which cancels a
    // catch-up already set.
    refreshSession();
    scheduleCatchUp();
}

void DesktopSyncSignalService::disconnectHub() {
    for (auto *timer : {&_reconnectTimer, &_catchUpTimer})
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    _reconnectDelay = 1;
    // _hub is emptied before the stop, so the old hub's closing report is not taken for a lost
    // connection.
    if (Hub old = std::exchange(_hub, nullptr)) {
        old->off(kReceiveMessage);
        async::detach(stopQuietly(old), QStringLiteral("Hub connection stop"));
    }
}

void DesktopSyncSignalService::stop() {
    // Cleared first, so callbacks still under way see a stopped service. A sync already running is
    // not waited for.
    _run.reset();
    _syncEvents.cancel();
    resetRetry();
    _connectedSession.reset();
    disconnectHub();
    if (_connectivity) QObject::disconnect(_connectivity);
    _connectivity = {};
    removePowerHandler();
}

QCoro::Task<> DesktopSyncSignalService::endAccount() {
    // Stopping first ensures that no timer or signal of this service asks for a sync while the
    // account is being suspended.
    stop();
    auto suspending = _deps.syncService->suspendAccount();
    co_await std::move(suspending);
}

void DesktopSyncSignalService::setMessenger(engine::BinaryMessenger *messenger) {
    // Takes the handler off the previous messenger, which must therefore still be valid here if
    // one was set.
    removePowerHandler();
    _deps.messenger = messenger;
    if (_run) installPowerHandler();
}

void DesktopSyncSignalService::installPowerHandler() {
    if (!_deps.messenger) return;
    // Callers set _run beforehand; without it the weak token would be expired and every wake
    // ignored.
    std::weak_ptr<RunToken> weak = _run;
    engine::MethodChannel(_deps.messenger, kDesktopPowerChannel)
            .setMethodCallHandler(
                    [this, weak](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
                        if (call.method == "wake" && !weak.expired() && weak.lock() == _run) recover();
                        // Every call is answered, including unknown methods and wakes for an ended
                        // run.
                        result->success();
                    });
}

void DesktopSyncSignalService::removePowerHandler() {
    if (_deps.messenger) engine::MethodChannel(_deps.messenger, kDesktopPowerChannel).setMethodCallHandler({});
}

DesktopSyncSignalService *desktopSyncSignals() {
    if (!locator().isRegistered<DesktopSyncSignalService>()) return nullptr;
    return locator().get<DesktopSyncSignalService>().get();
}

} // namespace vel
