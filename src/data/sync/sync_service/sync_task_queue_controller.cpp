/*
 * Runs queued coroutine tasks one after another and lets callers await the outcome. enqueue()
 * appends an item, starts process() when no loop is running, and suspends on the item's completer.
 * process() takes items from the front and completes them, and the completer wakes its waiters
 * from zero timers, so a caller continues on a later turn of the event loop.
 */
#include "data/sync/sync_service/sync_task_queue_controller.h"

#include "core/async/async.h"

#include <QTimer>

namespace vel {

bool VoidCompleter::Awaiter::await_ready() const noexcept { return s->done; }
void VoidCompleter::Awaiter::await_suspend(std::coroutine_handle<> h) const { s->waiters.push_back(h); }

void VoidCompleter::complete(std::exception_ptr error) {
    if (_s->done) return;
    _s->done = true;
    _s->error = error;
    auto waiters = std::move(_s->waiters);
    for (auto h : waiters) QTimer::singleShot(0, [h] { h.resume(); });
}

QCoro::Task<> VoidCompleter::future() const {
    auto s = _s; // keeps the state alive while suspended
    Awaiter awaiter{s.get()};
    co_await awaiter;
    if (s->error) std::rethrow_exception(s->error);
}

QCoro::Task<> SyncTaskQueueController::enqueue(Task task) {
    // A running item has already left the deque and does not count. With A and B waiting, a new C
    // completes A unrun and leaves B, C.
    if (_items.size() >= 2) {
        // Keep only the newest waiting item; the older ones complete now, unrun.
        Item newest = std::move(_items.back());
        _items.pop_back();
        for (auto &dropped : _items) dropped.completer.complete();
        _items.clear();
        _items.push_back(std::move(newest));
    }
    Item item{VoidCompleter(), std::move(task)};
    VoidCompleter completer = item.completer;
    _items.push_back(std::move(item));
    changed();
    if (!_processing) async::detach(process(), QStringLiteral("SyncTaskQueueController.process"));
    auto future = completer.future();
    co_await std::move(future);
}

QCoro::Task<> SyncTaskQueueController::process() {
    // This copy of the flag outlives the controller, so the check after the task touches no member
    // of a destroyed queue.
    const std::shared_ptr<bool> alive = _alive;
    _processing = true;
    _idle.emplace();
    changed();
    while (!_items.empty()) {
        Item item = std::move(_items.front());
        _items.pop_front();
        changed();
        try {
            auto run = item.task();
            co_await std::move(run);
            item.completer.complete();
        } catch (...) {
            item.completer.complete(std::current_exception());
        }
        if (!*alive) co_return;
    }
    _processing = false;
    // The copy shares the completer's state, so it can still be completed once _idle is empty.
    VoidCompleter idle = *_idle;
    _idle.reset();
    idle.complete();
    changed();
}

void SyncTaskQueueController::completePendingTasks() {
    auto items = std::move(_items);
    _items.clear();
    for (auto &i : items) i.completer.complete();
    changed();
}

QCoro::Task<> SyncTaskQueueController::idle() const {
    if (!_idle) co_return;
    auto future = _idle->future();
    co_await std::move(future);
}

} // namespace vel
