#pragma once

#include <QCoroTask>
#include <memory>

namespace vel {
class PreferencesStore;
}
namespace engine {
class BinaryMessenger;
}

namespace app {

// The composition root: opens the local database, binds the sync session of the signed-in
// account, queues the task-visibility pass, and registers the long-lived services in the
// locator. Runs once per process (a second call fails on the write-once preferences).
QCoro::Task<> initial();

// The services that speak to the host over its channels (recording, ...); after initial().
void registerHostServices(engine::BinaryMessenger *messenger);

// The process's preferences store, set once by initial().
std::shared_ptr<vel::PreferencesStore> prefs();

} // namespace app
