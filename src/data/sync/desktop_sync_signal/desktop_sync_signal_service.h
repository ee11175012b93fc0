#pragma once

// Keeps a signed-in desktop client in step with changes made elsewhere: a sync when it starts
// (a full one right after sign-in), then a hub connection to the push server for the stored sync
// session, where each change signal asks the sync service for a sync. A dropped connection is
// reopened after 1, 2, 4, 8, 16 and then 30 s; every successful connection, a wake from sleep and
// the network's return bring a catch-up sync; a skipped or failed sync is tried again after
// 15 s, doubling up to 300 s, until one gets through. Runs on the main loop; delays come from the process
// timer source.

#include "signalr/hub_protocol.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace engine {
class BinaryMessenger;
}
namespace signalr {
class HubConnection;
}

namespace vel {

class ConnectivityService;
class SyncService;
class TimerHandle;
class UserStorage;

// The host's channel for power events; it calls "wake" after the computer resumes from sleep.
inline const QString kDesktopPowerChannel = QStringLiteral("velora/desktop_power");

// Whether the arguments of a hub call are a change signal: exactly one text argument that is
// "SendGetChanges_" and a lower-case GUID, or the JSON string literal of such a text.
bool isDesktopSyncSignal(const std::optional<signalr::Json> &arguments);
// The stored sync session in lower case when it is a GUID, otherwise none.
std::optional<QString> storedSyncSession(const UserStorage &storage);

struct DesktopSyncSignalDeps {
    std::optional<QUrl> pushOrigin; // none: never connects, still syncs
    UserStorage *userStorage = nullptr;
    SyncService *syncService = nullptr;
    ConnectivityService *connectivity = nullptr;  // optional
    engine::BinaryMessenger *messenger = nullptr; // optional: the host's power channel
};

class DesktopSyncSignalService {
public:
    explicit DesktopSyncSignalService(DesktopSyncSignalDeps deps);
    ~DesktopSyncSignalService();
    DesktopSyncSignalService(const DesktopSyncSignalService &) = delete;
    DesktopSyncSignalService &operator=(const DesktopSyncSignalService &) = delete;

    // Starts a run (nothing when one is active): resumes the account, syncs, connects.
    void start(bool firstFullSync = false);
    // Ends the run; the sync service's account is left as it is.
    void stop();
    // stop(), then suspends the account; completes when the running sync request has finished.
    QCoro::Task<> endAccount();
    // Re-checks the connection and asks for a catch-up sync (after the first full sync when it
    // is still running); nothing while stopped.
    void recover();
    // Aligns the connection with the stored session; nothing while stopped or during the first
    // full sync.
    void refreshSession();

    // The host's messenger, once it is known (the power channel's handler follows the run).
    void setMessenger(engine::BinaryMessenger *messenger);

    bool isRunning() const { return bool(_run); }
    // A hub connection exists (connecting or connected).
    bool hasConnection() const { return bool(_hub); }

private:
    struct RunToken {};
    using Run = std::shared_ptr<RunToken>;
    using Hub = std::shared_ptr<signalr::HubConnection>;

    QCoro::Task<> startSync(Run run, bool firstFullSync);
    QCoro::Task<> doSync(bool firstFullSync);
    QCoro::Task<> startHub(Hub hub);
    void onDisconnected(const signalr::HubConnection *hub);
    void scheduleCatchUp();
    void disconnectHub();
    void installPowerHandler();
    void removePowerHandler();
    void requestSync();
    void scheduleRetry();
    void resetRetry();

    DesktopSyncSignalDeps _deps;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
    QObject _context;
    Run _run;
    bool _firstFullSync = false;
    bool _recoverPending = false;
    std::optional<QString> _connectedSession;
    Hub _hub;
    int _reconnectDelay = 1;
    std::shared_ptr<TimerHandle> _reconnectTimer;
    std::shared_ptr<TimerHandle> _catchUpTimer;
    QMetaObject::Connection _connectivity;
    state::Subscription _syncEvents;
    int _retryDelay = 15;
    std::shared_ptr<TimerHandle> _retryTimer;
    bool _runFailed = false; // the run that is finishing failed: its end does not stop the retries
};

// The listener registered in the service locator, or null.
DesktopSyncSignalService *desktopSyncSignals();

} // namespace vel
