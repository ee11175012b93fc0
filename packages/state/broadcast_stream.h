#pragma once

// A broadcast stream of plain values: add() returns at once, and every listener present at that
// moment gets the value later on the main loop, in order. Nothing is kept for later listeners.

#include "state/subscription.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <vector>

namespace state {

template <class T>
class BroadcastStream {
public:
    using Listener = std::function<void(const T &)>;

    void add(T value) {
        std::erase_if(_listeners, [](const Entry &e) { return !*e.alive; });
        QObject *context = QCoreApplication::instance();
        if (_listeners.empty() || !context) return;
        QMetaObject::invokeMethod(
                context,
                [snapshot = _listeners, value = std::move(value)] {
                    for (const Entry &e : snapshot)
                        if (*e.alive) (*e.fn)(value);
                },
                Qt::QueuedConnection);
    }

    [[nodiscard]] Subscription listen(Listener listener) {
        auto alive = std::make_shared<bool>(true);
        _listeners.push_back({alive, std::make_shared<Listener>(std::move(listener))});
        return Subscription(alive);
    }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        std::shared_ptr<Listener> fn;
    };
    std::vector<Entry> _listeners;
};

} // namespace state
