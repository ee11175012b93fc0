#pragma once

// The one entry point through which the application asks for synchronisation with the server.
// Views, state holders and services call sync() after a local change, usually without awaiting
// it; the service serialises requests (one running, at most two waiting) and tells what a run did
// through its stream of SyncEvents. Everything runs on the main thread.

#include "data/services/sync_service/sync_events.h"
#include "state/subscription.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace vel {

struct MessageElement;

struct SyncRequest {
    bool isFullSync = false;                  // a full session rather than a small one
    bool isInit = false;                      // the first synchronisation after an account started
    std::optional<QString> diagnosticTraceId; // set by the background runner
};

// A boolean value views can watch (sync in progress, avatars loading).
class BoolNotifier {
public:
    bool value() const { return _value; }
    void setValue(bool value) {
        if (_value == value) return;
        _value = value;
        const auto listeners = _listeners;
        for (const auto &l : listeners) l.second(value);
        std::erase_if(_watchers, [](const Watcher &w) { return !*w.alive; });
        const auto watchers = _watchers;
        for (const auto &w : watchers)
            if (*w.alive) (*w.fn)(value);
    }
    // A listener for as long as the returned subscription lives; it may outlive the notifier.
    [[nodiscard]] state::Subscription watch(std::function<void(bool)> listener) {
        auto alive = std::make_shared<bool>(true);
        _watchers.push_back({alive, std::make_shared<std::function<void(bool)>>(std::move(listener))});
        return state::Subscription(alive);
    }
    // A listener stays until it is removed by its id, or for the notifier's life.
    int addListener(std::function<void(bool)> listener) {
        _listeners.emplace_back(++_lastId, std::move(listener));
        return _lastId;
    }
    void removeListener(int id) {
        std::erase_if(_listeners, [id](const auto &l) { return l.first == id; });
    }
    int listenerCount() const {
        return int(_listeners.size() +
                   std::count_if(_watchers.begin(), _watchers.end(), [](const Watcher &w) { return *w.alive; }));
    }

private:
    bool _value = false;
    int _lastId = 0;
    std::vector<std::pair<int, std::function<void(bool)>>> _listeners;
    struct Watcher {
        std::shared_ptr<bool> alive;
        std::shared_ptr<std::function<void(bool)>> fn;
    };
    std::vector<Watcher> _watchers;
};

class SyncService {
public:
    virtual ~SyncService() = default;

    // Creates a fresh event stream and resets both notifiers; call before anything that publishes.
    virtual void init() = 0;
    // Queues one request; completes when it has run, was dropped or was skipped. A run that ends
    // in an error fails the returned task.
    virtual QCoro::Task<> sync(SyncRequest request = {}) = 0;
    virtual bool isSyncing() const = 0;
    // Publishes at once a DataChangedEvent with these types and empty uid lists.
    virtual void notifyLocalChange(QSet<EntityType> entityTypes) = 0;
    // Downloads the file of a chat message into a folder of its own under the databases folder.
    virtual QCoro::Task<> downloadMessageFile(const MessageElement &message) = 0;
    // Stops the sync work of the account that signed out; requests of an ended account do nothing.
    virtual QCoro::Task<> suspendAccount() = 0;
    virtual void resumeAccount() = 0;
    virtual void dispose() = 0;

    // Listeners get the events published while they are subscribed, later on the main loop, in
    // order of publication.
    [[nodiscard]] virtual state::Subscription listenSyncEvents(std::function<void(const SyncEvents &)> listener) = 0;
    virtual BoolNotifier &isSyncingNotifier() = 0;
    virtual BoolNotifier &isAvatarsLoadingNotifier() = 0;
    // True once three runs in a row have failed; false again after a run that completes, and for
    // a new account. Where the sync state is shown, the user sees it. A service that does not
    // count its runs answers one that never turns true.
    virtual BoolNotifier &keepsFailingNotifier() {
        static BoolNotifier never;
        return never;
    }

    // Runs in a row that failed before the notifier turns true.
    static constexpr int kFailedRunsShown = 3;
};

} // namespace vel
