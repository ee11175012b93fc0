#pragma once

#include "state/bloc_observer.h"
#include "state/subscription.h"
#include "state/state_holder_base.h"
#include "state/type_name.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#ifdef emit
#error "state holders use emit() as a method: build with QT_NO_KEYWORDS"
#endif

namespace state {

// Holds one immutable state value and tells listeners when it changes. Listeners are called
// later on the main loop, in the order they subscribed, never from inside emit().
template <class State>
class StateHolder : public StateHolderBase {
public:
    explicit StateHolder(State initial) : _state(std::make_shared<const State>(std::move(initial))) {}
    ~StateHolder() override {
        *_lifetime = false;
        for (auto &l : _listeners) *l.alive = false;
    }

    const State &state() const { return *_state; }

    // Subscribes to later states (the current one is not replayed).
    [[nodiscard]] Subscription listen(std::function<void(const State &)> listener) {
        auto alive = std::make_shared<bool>(true);
        _listeners.push_back({alive, std::make_shared<std::function<void(const State &)>>(std::move(listener))});
        return Subscription(alive);
    }

    // Closes the holder: no more states, events or deliveries. Safe to call twice.
    virtual QCoro::Task<> close() {
        if (_closed) co_return;
        ensureAnnounced();
        _closed = true;
        onClosing();
        if (auto *o = BlocObserver::current()) o->onClose(*this);
        for (auto &l : _listeners) *l.alive = false;
        _listeners.clear();
    }

    QString holderName() const override {
        if (_holderName.isEmpty()) _holderName = demangledName(typeid(*this));
        return _holderName;
    }

protected:
    // True until this holder is destroyed. A coroutine of the holder takes a copy before it
    // awaits and checks it after (`if (!*alive) co_return;`): the holder may be gone by the time
    // the read, write or request it waited for ends.
    std::shared_ptr<const bool> lifetime() const { return _lifetime; }
    // Called once from close(), before the observer hears of it.
    virtual void onClosing() {}
    // Called after every change, with the states before and after.
    virtual void onChange(const State &current, const State &next) {}
    // Called when an event handler or an operation fails.
    virtual void onError(const QString &error) {}

    // The observer hears of a holder once its constructors have all run (so it sees the real
    // class name): on the next turn of the loop, or at its first use, whichever comes first.
    void announceCreation() {
        QMetaObject::invokeMethod(
                this, [this]() { ensureAnnounced(); }, Qt::QueuedConnection);
    }
    void ensureAnnounced() {
        if (_announced) return;
        _announced = true;
        if (auto *o = BlocObserver::current()) o->onCreate(*this);
    }

    // Replaces the state unless the holder is closed or the new state equals the current one.
    // Returns whether the state changed.
    bool changeState(State next, const Described *event = nullptr) {
        if (_closed) return false;
        ensureAnnounced();
        if (next == *_state) return false;
        // Observers get type names; a state's text is built only if one asks for it.
        if (auto *o = BlocObserver::current()) {
            const Described cur = Described::of(*_state);
            const Described nxt = Described::of(next);
            if (event) o->onTransition(*this, *event, cur, nxt);
            o->onChange(*this, cur, nxt);
        }
        onChange(*_state, next);
        _state = std::make_shared<const State>(std::move(next));
        deliver();
        return true;
    }

    void reportError(const QString &error, const QString &stackTrace = {}) {
        onError(error);
        if (auto *o = BlocObserver::current()) o->onError(*this, error, stackTrace);
    }

private:
    struct Listener {
        std::shared_ptr<bool> alive;
        std::shared_ptr<std::function<void(const State &)>> fn;
    };

    void deliver() {
        // Drop listeners whose subscription went away, then post one delivery of this state to a
        // snapshot of the rest: a listener added after this emit does not get it. The delivery
        // shares the state value instead of copying it.
        std::erase_if(_listeners, [](const Listener &l) { return !*l.alive; });
        if (_listeners.empty()) return;
        QMetaObject::invokeMethod(
                this,
                [snapshot = _listeners, value = _state]() {
                    for (const auto &l : snapshot)
                        if (*l.alive) (*l.fn)(*value);
                },
                Qt::QueuedConnection);
    }

    std::shared_ptr<const State> _state;
    std::vector<Listener> _listeners;
    std::shared_ptr<bool> _lifetime = std::make_shared<bool>(true);
    mutable QString _holderName;
    bool _announced = false;
};

// A method-driven state holder: its methods compute and emit new states.
template <class State>
class Cubit : public StateHolder<State> {
public:
    explicit Cubit(State initial) : StateHolder<State>(std::move(initial)) { this->announceCreation(); }

protected:
    void emit(State next) { this->changeState(std::move(next)); }
};

} // namespace state
