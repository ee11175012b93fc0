#pragma once

// Letting go of a large value away from the loop.

#include <QThreadPool>
#include <memory>
#include <utility>

namespace vel::async {

// Drops `value` on a pool thread: the records of a large answer or request (thousands of tasks)
// take milliseconds to free, which the loop would be held for. Only a value that nothing on the
// loop touches any more is handed over; what it shares with copies kept elsewhere (implicitly
// shared lists and texts) loses one reference there, and is freed where its last one goes.
template <class T>
void releaseOnWorker(T value) {
    auto held = std::make_shared<T>(std::move(value));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace vel::async
