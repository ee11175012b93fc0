#pragma once

#include "data/services/local_notifications_service/background_services.h"

#include <QCoroTask>

namespace app {

// The composition root once per process: the normal start-up and every background entry share
// this one guard, so initial() never runs twice. A failed run leaves no memo (the next call
// tries again).
QCoro::Task<> initialOnce();

// The services of work that runs outside the normal start (a notification's task action, a
// push message), starting what the foreground has not started yet. Concurrent callers share
// one initialisation; a failure empties the memo and reaches the caller.
QCoro::Task<vel::BackgroundServices> resolveBackgroundServices();

} // namespace app
