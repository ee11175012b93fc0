#pragma once

// Closing a holder while one of its database reads is still out. HeldReads keeps the database
// thread waiting at the connection's gate, so every read stays out until release(). PoisonedHolder
// builds a holder in storage of its own and fills it with a pattern once it is destroyed: a
// coroutine of the holder that resumes afterwards and touches a member either crashes on the
// pattern (a reference or pointer member) or leaves a mark that untouched() reports, in every
// build, sanitizers or not.

#include "sqlite/sqlite_connection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace vel::test {

class HeldReads {
public:
    explicit HeldReads(sqlite::Connection &connection) : _lock(connection.gate()) {}
    void release() {
        if (_lock.owns_lock()) _lock.unlock();
    }

private:
    std::unique_lock<std::recursive_mutex> _lock;
};

template <class T>
class PoisonedHolder {
public:
    static constexpr unsigned char kPattern = 0xA5;
    PoisonedHolder() = default;
    PoisonedHolder(const PoisonedHolder &) = delete;
    PoisonedHolder &operator=(const PoisonedHolder &) = delete;
    ~PoisonedHolder() { destroy(); }

    template <class... Args>
    T &make(Args &&...args) {
        _holder = new (_block->bytes) T(std::forward<Args>(args)...);
        return *_holder;
    }
    T *get() const { return _holder; }
    // Runs the destructor and fills the holder's bytes with the pattern.
    void destroy() {
        if (!_holder) return;
        _holder->~T();
        _holder = nullptr;
        std::memset(_block->bytes, kPattern, sizeof(T));
        _destroyed = true;
    }
    // True when nothing wrote to the holder's bytes after destroy().
    bool untouched() const {
        const unsigned char *p = _block->bytes;
        return _destroyed && std::all_of(p, p + sizeof(T), [](unsigned char c) { return c == kPattern; });
    }

    // The offset of the first byte written after destroy(), or -1.
    long touchedAt() const {
        const unsigned char *p = _block->bytes;
        const auto *hit = std::find_if(p, p + sizeof(T), [](unsigned char c) { return c != kPattern; });
        return hit == p + sizeof(T) ? -1 : long(hit - p);
    }

private:
    struct Storage {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    std::unique_ptr<Storage> _block = std::make_unique<Storage>();
    T *_holder = nullptr;
    bool _destroyed = false;
};

} // namespace vel::test
