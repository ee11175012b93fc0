/*
 * A move-only handle that shares one bool with the delivering side: cancelling sets it to false,
 * which each holder of the pointer can read.
 */
#pragma once

#include <memory>

namespace state {

// A listener's registration; cancelling it (or destroying the last copy) stops deliveries.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> alive) : _alive(std::move(alive)) {}
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept {
        // The registration held until now ends first; overwriting the pointer alone would leave
        // its flag true.
        cancel();
        _alive = std::move(other._alive);
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }
    void cancel() {
        if (_alive) *_alive = false;
        _alive.reset();
    }
    bool isActive() const { return _alive && *_alive; }

private:
    std::shared_ptr<bool> _alive;
};

} // namespace state
