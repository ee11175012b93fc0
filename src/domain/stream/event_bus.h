#pragma once

// Process-wide broadcast buses. fire() returns at once; every listener subscribed at that moment
// gets the event later on the main loop, in subscription order and in firing order. Nothing is
// kept: an event nobody listens to is lost, and a late subscriber never sees earlier events.

#include "core/utils/logger/logger.h"
#include "state/subscription.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace vel {

// A listener's registration on a bus; cancelling it (or destroying it) stops deliveries.
using BusSubscription = state::Subscription;

template <class Base>
class EventBus {
public:
    using EventPtr = std::shared_ptr<const Base>;
    using Listener = std::function<void(const EventPtr &)>;

    explicit EventBus(const char *name) : _name(name) {}

    // Queues the event for every current listener. After dispose() this logs and does nothing.
    void fire(EventPtr event) {
        if (_disposed) {
            logger().warning(QStringLiteral("%1: event fired after dispose was dropped").arg(QLatin1String(_name)));
            return;
        }
        std::erase_if(_listeners, [](const Entry &e) { return !*e.alive; });
        if (_listeners.empty() || !event) return;
        QObject *context = QCoreApplication::instance();
        if (!context) return;
        QMetaObject::invokeMethod(
                context,
                [snapshot = _listeners, event = std::move(event)]() {
                    for (const auto &e : snapshot)
                        if (*e.alive) (*e.fn)(event);
                },
                Qt::QueuedConnection);
    }
    template <class E, class... Args>
    void fire(Args &&...args) {
        fire(std::make_shared<const E>(std::forward<Args>(args)...));
    }

    // Every event of the bus.
    [[nodiscard]] BusSubscription listen(Listener listener) {
        auto alive = std::make_shared<bool>(true);
        _listeners.push_back({alive, std::make_shared<Listener>(std::move(listener))});
        return BusSubscription(alive);
    }
    // Only events of class E (or derived from it).
    template <class E>
    [[nodiscard]] BusSubscription listenTo(std::function<void(const E &)> listener) {
        return listen([l = std::move(listener)](const EventPtr &e) {
            if (auto *typed = dynamic_cast<const E *>(e.get())) l(*typed);
        });
    }

    // Closes the bus for good: pending deliveries still happen, new events are dropped.
    void dispose() { _disposed = true; }
    bool isDisposed() const { return _disposed; }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        std::shared_ptr<Listener> fn;
    };
    const char *_name;
    bool _disposed = false;
    std::vector<Entry> _listeners;
};

} // namespace vel
