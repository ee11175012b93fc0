#pragma once

// A sync service a test can watch and steer: it records every request, lets the test hold runs
// (they wait until released) or fail them, and publishes the events the test hands it. Header
// only, for test executables that link the services layer.

#include "data/services/sync_service/sync_service.h"
#include "core/async/async.h"
#include "state/broadcast_stream.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vel::test {

class FakeSyncService : public SyncService {
public:
    std::vector<SyncRequest> requests; // every sync() call, oldest first
    std::vector<QSet<EntityType>> localChanges;
    int suspendCount = 0;
    int resumeCount = 0;
    int initCount = 0;
    bool holdRuns = false;           // while true, sync() waits for release()
    std::optional<QString> failWith; // when set, the next runs fail with this text
    bool abandonRuns = false;        // when true, runs end as if the service went away

    void init() override {
        ++initCount;
        _syncing.setValue(false);
        _avatars.setValue(false);
    }

    QCoro::Task<> sync(SyncRequest request) override {
        requests.push_back(request);
        if (holdRuns) {
            auto gate = std::make_shared<bool>(false);
            _gates.push_back(gate);
            while (!*gate) co_await async::yieldToLoop();
        }
        if (abandonRuns) throw async::Abandoned{"sync service"};
        if (failWith) throw std::runtime_error(failWith->toStdString());
    }

    // Lets every held run go on.
    void release() {
        for (auto &g : _gates) *g = true;
        _gates.clear();
    }

    bool isSyncing() const override { return _syncing.value(); }
    void notifyLocalChange(QSet<EntityType> types) override {
        localChanges.push_back(types);
        publish(DataChangedEvent{types, {}, {}, {}, {}});
    }
    QCoro::Task<> downloadMessageFile(const MessageElement &) override { co_return; }
    QCoro::Task<> suspendAccount() override {
        ++suspendCount;
        co_return;
    }
    void resumeAccount() override { ++resumeCount; }
    void dispose() override {}

    state::Subscription listenSyncEvents(std::function<void(const SyncEvents &)> listener) override {
        return _stream.listen(std::move(listener));
    }
    BoolNotifier &isSyncingNotifier() override { return _syncing; }
    BoolNotifier &isAvatarsLoadingNotifier() override { return _avatars; }
    BoolNotifier &keepsFailingNotifier() override { return _failing; }

    // Publishes an event as the real service would: delivered later on the main loop.
    void publish(SyncEvents event) { _stream.add(std::move(event)); }

private:
    state::BroadcastStream<SyncEvents> _stream;
    BoolNotifier _syncing;
    BoolNotifier _avatars;
    BoolNotifier _failing;
    std::vector<std::shared_ptr<bool>> _gates;
};

} // namespace vel::test
