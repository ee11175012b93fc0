#pragma once

// Work to run once the current frame is drawn: after the pending paint and layout events of
// this turn of the loop. Callbacks whose context object went away are skipped.

#include <QObject>
#include <functional>

namespace vel::kit {

void addPostFrameCallback(QObject *context, std::function<void()> callback);
// Runs every callback registered so far (tests that drive frames by hand).
void flushPostFrameCallbacks();
int pendingPostFrameCallbacks();

} // namespace vel::kit
