#pragma once

// A suspension point that a test opens by hand: coroutines that await it stay suspended until
// open() (copies share one gate). Lets a test hold a job, a handler or a write in the middle of
// its work while it does something else.

#include <coroutine>
#include <memory>
#include <vector>

namespace vel::test {

class Gate {
public:
    bool await_ready() const noexcept { return _s->open; }
    void await_suspend(std::coroutine_handle<> h) { _s->waiters.push_back(h); }
    void await_resume() const noexcept {}
    void open() {
        _s->open = true;
        auto waiters = std::move(_s->waiters);
        for (auto h : waiters) h.resume();
    }
    int waiting() const { return int(_s->waiters.size()); }

private:
    struct Shared {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<Shared> _s = std::make_shared<Shared>();
};

} // namespace vel::test
