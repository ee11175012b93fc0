/*
 * Stores and hands out the observer through one atomic pointer.
 */
#include "state/bloc_observer.h"

#include <atomic>

namespace state {

namespace {
// Null while none is installed, so callers check.
std::atomic<BlocObserver *> g_observer{nullptr};
}

BlocObserver *BlocObserver::current() { return g_observer.load(); }
void BlocObserver::setCurrent(BlocObserver *observer) { g_observer.store(observer); }

} // namespace state
