#pragma once

#include <QCoroTask>

namespace app {

// One background sync for a change signal that arrived while the program was in the background:
// the background services are brought up, the sync runs under a fresh trace id, the task-list
// tile is refreshed, and every stage goes to the background-sync run log. Fails only when the
// services or the sync failed. The push handler takes it as its change-signal action.
QCoro::Task<> runBackgroundSync();

} // namespace app
