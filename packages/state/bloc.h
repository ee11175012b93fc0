#pragma once

#include "core/async/abandoned.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <QPointer>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

namespace state {

// How a handler treats events that arrive while an earlier one is still being handled.
enum class Transformer {
    Concurrent,  // every event starts its handler at once; handlers interleave
    Sequential,  // one at a time, in arrival order
    Restartable, // a new event supersedes the running handler, whose later emits are dropped
    Droppable,   // events arriving while a handler runs are ignored
};

// Handed to an event handler: emits states on behalf of that one event.
template <class State>
class Emitter {
public:
    Emitter(const Emitter &) = delete;
    Emitter &operator=(const Emitter &) = delete;
    void operator()(State next) { emit(std::move(next)); }
    void emit(State next) {
        if (_done || !_sink) return;
        _sink(std::move(next));
    }
    // True once the handler's emits no longer count (superseded, or the holder closed).
    bool isDone() const { return _done || !_sink; }
    // True once the holder itself is destroyed. A handler checks it after every co_await before
    // it touches anything of its holder (members, state, other steps): a holder may go away
    // while a read or a write it awaits runs off the main loop. What the handler still holds
    // itself (its event, its locals, this emitter) stays valid.
    bool isGone() const { return !*_alive; }

private:
    template <class E, class S>
    friend class Bloc;
    Emitter(std::function<void(State)> sink, std::shared_ptr<const bool> alive)
        : _sink(std::move(sink)), _alive(std::move(alive)) {}
    void finish() {
        _done = true;
        _sink = nullptr;
    }
    std::function<void(State)> _sink;
    std::shared_ptr<const bool> _alive;
    bool _done = false;
};

namespace detail {
template <class T, class V>
struct IsAlternative : std::false_type {};
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
} // namespace detail

// An event-driven state holder. Events are values of Event: a std::variant of event types, or a
// shared pointer to an event base class. Handlers are registered per event type with on<E>().
template <class Event, class State>
class Bloc : public StateHolder<State> {
public:
    explicit Bloc(State initial) : StateHolder<State>(std::move(initial)) { this->announceCreation(); }
    ~Bloc() override {
        *_alive = false;
        for (auto &r : _registrations)
            for (auto &e : r->active) e->finish();
        if (_idle) _idle->fire();
    }

    // Queues an event to its handlers. Ignored once the holder is closed.
    void add(Event event) {
        if (this->isClosed()) return;
        this->ensureAnnounced();
        onEvent(event);
        if (auto *o = BlocObserver::current()) o->onEvent(*this, Described::of(event));
        for (auto &reg : _registrations) {
            if (!reg->matches(event)) continue;
            switch (reg->transformer) {
            case Transformer::Concurrent: start(reg.get(), event); break;
            case Transformer::Sequential:
                if (reg->running > 0) reg->queue.push_back(event);
                else start(reg.get(), event);
                break;
            case Transformer::Restartable:
                for (auto &e : reg->active) e->finish();
                start(reg.get(), event);
                break;
            case Transformer::Droppable:
                if (reg->running == 0) start(reg.get(), event);
                break;
            }
        }
    }

    QCoro::Task<> close() override {
        if (this->isClosed()) co_return;
        for (auto &r : _registrations) {
            r->queue.clear();
            for (auto &e : r->active) e->finish();
        }
        co_await StateHolder<State>::close();
    }

    // Handlers that are running (also while they are suspended).
    int runningHandlers() const {
        int n = 0;
        for (const auto &r : _registrations) n += r->running;
        return n;
    }
    // Completes once no handler runs any more (at once when none does). An owner that closes the
    // holder and then lets it go awaits this in between, so that handlers of a closed holder
    // finish their writes and announcements before the holder is destroyed.
    QCoro::Task<> idle() {
        if (runningHandlers() == 0) co_return;
        if (!_idle) _idle = std::make_shared<IdleSignal>();
        std::shared_ptr<IdleSignal> signal = _idle;
        typename IdleSignal::Awaiter wait{signal.get()};
        co_await wait;
    }

protected:
    using Handler = std::function<QCoro::Task<>(const Event &, Emitter<State> &)>;

    // Registers the handler of events of type E (an alternative of the variant, a class derived
    // from the pointed-to base, or Event itself for every event).
    template <class E, class F>
    void on(F handler, Transformer transformer = Transformer::Concurrent) {
        auto reg = std::make_unique<Registration>();
        reg->transformer = transformer;
        if constexpr (std::is_same_v<E, Event>) {
            reg->matches = [](const Event &) { return true; };
            reg->run = [h = std::move(handler)](const Event &e, Emitter<State> &emit) { return h(e, emit); };
        } else if constexpr (detail::IsAlternative<E, Event>::value) {
            reg->matches = [](const Event &e) { return std::holds_alternative<E>(e); };
            reg->run = [h = std::move(handler)](const Event &e, Emitter<State> &emit) {
                return h(std::get<E>(e), emit);
            };
        } else if constexpr (detail::IsSharedPtr<Event>::value) {
            reg->matches = [](const Event &e) { return dynamic_cast<const E *>(e.get()) != nullptr; };
            reg->run = [h = std::move(handler)](const Event &e, Emitter<State> &emit) {
                return h(*dynamic_cast<const E *>(e.get()), emit);
            };
        } else {
            static_assert(sizeof(E) == 0, "E is not an event type of this holder");
        }
        _registrations.push_back(std::move(reg));
    }

    virtual void onEvent(const Event &event) {}

private:
    // Wakes the coroutines waiting in idle().
    struct IdleSignal {
        std::vector<std::coroutine_handle<>> waiters;
        void fire() {
            auto ready = std::exchange(waiters, {});
            for (auto h : ready) h.resume();
        }
        struct Awaiter {
            IdleSignal *signal;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { signal->waiters.push_back(h); }
            void await_resume() const noexcept {}
        };
    };

    struct Registration {
        std::function<bool(const Event &)> matches;
        Handler run;
        Transformer transformer = Transformer::Concurrent;
        std::deque<Event> queue;
        int running = 0;
        std::vector<std::shared_ptr<Emitter<State>>> active;
    };

    void start(Registration *reg, Event event) {
        // The task runs eagerly up to its first suspension and then keeps itself alive.
        runHandler(reg, std::move(event));
    }

    QCoro::Task<> runHandler(Registration *reg, Event event) {
        QPointer<StateHolderBase> guard(this);
        // Refers to this frame's copy of the event, which outlives every emit of the handler.
        const Described described = Described::of(event);
        auto emitter = std::shared_ptr<Emitter<State>>(new Emitter<State>(
                [this, guard, &described](State next) {
                    if (guard) this->changeState(std::move(next), &described);
                },
                _alive));
        reg->active.push_back(emitter);
        ++reg->running;
        try {
            co_await reg->run(event, *emitter);
        } catch (const std::exception &e) {
            if (guard) this->reportError(QString::fromUtf8(e.what()));
        } catch (const vel::async::Abandoned &) {
            // What the handler waited for went away (the database with its account): the handler
            // ends there without a failure, and the holder's book-keeping below still runs.
        } catch (...) {
            if (guard) this->reportError(QStringLiteral("unknown error"));
        }
        if (!guard || emitter->isGone()) co_return; // the holder went away while the handler was suspended
        emitter->finish();
        std::erase(reg->active, emitter);
        --reg->running;
        if (reg->transformer == Transformer::Sequential && !reg->queue.empty() && !this->isClosed()) {
            Event next = std::move(reg->queue.front());
            reg->queue.pop_front();
            start(reg, std::move(next));
        }
        if (_idle && runningHandlers() == 0) {
            std::shared_ptr<IdleSignal> signal = _idle; // a waiter may let the holder go
            signal->fire();
        }
    }

    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::shared_ptr<IdleSignal> _idle;
    std::vector<std::unique_ptr<Registration>> _registrations;
};

} // namespace state
