/*
 * Keeps one current cancellation token per thread and swaps it in and out around pieces of work.
 */
#include "core/http_client/cancel_scope.h"

namespace vel {

namespace {
thread_local std::shared_ptr<CancelToken> t_current;
} // namespace

std::shared_ptr<CancelToken> CancelScope::current() { return t_current; }

void CancelScope::set(std::shared_ptr<CancelToken> token) { t_current = std::move(token); }

CancelScope::Enter::Enter(std::shared_ptr<CancelToken> token) : _previous(std::exchange(t_current, std::move(token))) {}

CancelScope::Enter::~Enter() { t_current = std::move(_previous); }

void CancelScope::Captured::resume(std::coroutine_handle<> handle) const {
    // The token stays current only until the coroutine suspends again or ends; then the destructor
    // restores the resuming code's scope.
    Enter enter(token);
    handle.resume();
}

} // namespace vel
