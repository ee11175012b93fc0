#pragma once

// The sync service's request queue: one request runs, at most two wait. When a third would wait,
// only the newest waiting one stays; the others complete at once without running, exactly as if
// they had run. Main thread only.

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// A one-shot completion of nothing (or a failure) that coroutines can await. Waiters are
// resumed on a later turn of the event loop, never inside complete().
class VoidCompleter {
public:
    bool isCompleted() const { return _s->done; }
    void complete(std::exception_ptr error = nullptr);
    QCoro::Task<> future() const;

    struct State {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        State *s;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h) const;
        void await_resume() const noexcept {}
    };

private:
    std::shared_ptr<State> _s = std::make_shared<State>();
};

class SyncTaskQueueController {
public:
    using Task = std::function<QCoro::Task<>()>;

    explicit SyncTaskQueueController(std::function<void()> onChanged = {}) : _onChanged(std::move(onChanged)) {}
    // Waiting items complete unrun when the queue goes; a task still running completes its waiter,
    // and the queue's loop ends there.
    ~SyncTaskQueueController() {
        *_alive = false;
        for (auto &i : _items) i.completer.complete();
    }
    SyncTaskQueueController(const SyncTaskQueueController &) = delete;
    SyncTaskQueueController &operator=(const SyncTaskQueueController &) = delete;

    // Queues the task; the returned future completes when it ran (failing with its failure), or
    // when it was dropped or completed unrun.
    QCoro::Task<> enqueue(Task task);
    // Completes every waiting item without running it; a running task is not touched.
    void completePendingTasks();

    bool isProcessing() const { return _processing; }
    int pendingCount() const { return int(_items.size()); }
    // Completes when the queue stops processing (at once when idle).
    QCoro::Task<> idle() const;

private:
    struct Item {
        VoidCompleter completer;
        Task task;
    };
    QCoro::Task<> process();
    void changed() {
        if (_onChanged) _onChanged();
    }

    std::deque<Item> _items;
    bool _processing = false;
    std::optional<VoidCompleter> _idle;
    std::function<void()> _onChanged;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
