#pragma once

// Binding views to state holders. A view either rebuilds from every state its holder emits
// (rebuildOnState) or reacts once to each new state (reactToState: navigation, snack bars).
// The subscription lives as long as the owning widget; a holder that closes first simply stops.

#include "state/cubit.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vel::kit {

namespace detail {
class SubscriptionKeeper final : public QObject {
public:
    explicit SubscriptionKeeper(QObject *owner, state::Subscription sub) : QObject(owner), _sub(std::move(sub)) {}

private:
    state::Subscription _sub;
};
} // namespace detail

// Calls rebuild with the holder's current state at once, then with every later state.
template <class State>
void rebuildOnState(state::StateHolder<State> &holder, QObject *owner, std::function<void(const State &)> rebuild) {
    rebuild(holder.state());
    auto fn = std::make_shared<std::function<void(const State &)>>(std::move(rebuild));
    new detail::SubscriptionKeeper(owner, holder.listen([fn](const State &s) { (*fn)(s); }));
}

// Calls react once for each later state for which when(previous, next) holds (always, without a
// test). The current state is not replayed.
template <class State>
void reactToState(state::StateHolder<State> &holder, QObject *owner, std::function<void(const State &)> react,
                  std::function<bool(const State &, const State &)> when = {}) {
    auto previous = std::make_shared<State>(holder.state());
    auto fn = std::make_shared<std::function<void(const State &)>>(std::move(react));
    new detail::SubscriptionKeeper(owner, holder.listen([previous, fn, when](const State &s) {
        const bool go = !when || when(*previous, s);
        *previous = s;
        if (go) (*fn)(s);
    }));
}

} // namespace vel::kit
