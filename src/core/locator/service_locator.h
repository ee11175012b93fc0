#pragma once

#include "core/errors/errors.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <typeindex>
#include <unordered_map>

namespace vel {

// Holds the process's long-lived services by interface type. A type is registered once (a
// second registration throws); lazy registrations build their instance on first lookup.
class ServiceLocator {
public:
    template <class I>
    void registerSingleton(std::shared_ptr<I> instance) {
        std::lock_guard lock(_mutex);
        auto &slot = claim(typeid(I));
        slot.instance = std::static_pointer_cast<void>(std::move(instance));
    }

    template <class I>
    void registerLazySingleton(std::function<std::shared_ptr<I>()> factory) {
        std::lock_guard lock(_mutex);
        auto &slot = claim(typeid(I));
        slot.factory = [f = std::move(factory)]() { return std::static_pointer_cast<void>(f()); };
    }

    template <class I>
    std::shared_ptr<I> get() {
        std::unique_lock lock(_mutex);
        auto it = _slots.find(typeid(I));
        if (it == _slots.end())
            throw NotFoundError(QStringLiteral("Service not registered: ") + QString::fromLatin1(typeid(I).name()));
        Slot &slot = it->second;
        if (!slot.instance && slot.factory) {
            auto factory = std::move(slot.factory);
            slot.factory = nullptr;
            lock.unlock(); // the factory may look up other services
            auto made = factory();
            lock.lock();
            _slots[typeid(I)].instance = made;
            return std::static_pointer_cast<I>(made);
        }
        return std::static_pointer_cast<I>(slot.instance);
    }

    template <class I>
    bool isRegistered() const {
        std::lock_guard lock(_mutex);
        return _slots.count(typeid(I)) > 0;
    }

    // Drops every registration; for tests only. What was handed to onResetForTests runs first, so
    // that holders kept outside the locator go with the services they were made for.
    void resetForTests() {
        std::vector<std::function<void()>> drops;
        {
            std::lock_guard lock(_mutex);
            drops.swap(_onReset);
        }
        for (auto &drop : drops) drop();
        std::lock_guard lock(_mutex);
        _slots.clear();
    }
    void onResetForTests(std::function<void()> drop) {
        std::lock_guard lock(_mutex);
        _onReset.push_back(std::move(drop));
    }

private:
    struct Slot {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    Slot &claim(std::type_index type) {
        if (_slots.count(type))
            throw StateError(QStringLiteral("Service already registered: ") + QString::fromLatin1(type.name()));
        return _slots[type];
    }

    mutable std::mutex _mutex;
    std::unordered_map<std::type_index, Slot> _slots;
    std::vector<std::function<void()>> _onReset;
};

// The process-wide locator.
ServiceLocator &locator();

} // namespace vel
