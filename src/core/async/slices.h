#pragma once

// A long walk over the calling thread's own data, on several cores while that thread waits.

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vel::async {

// How many slices a walk of `count` records takes: one below `perSlice` records each (a thread is
// not worth its start there), at most `most`.
inline size_t slicesFor(size_t count, size_t perSlice = 8192, size_t most = 4) {
    return std::clamp<size_t>(count / std::max<size_t>(perSlice, 1), 1, std::max<size_t>(most, 1));
}

// The threads that help with walks in slices: started once and kept, so that a walk does not
// wait for threads to be made (which, in a large process whose other threads fault pages in,
// takes milliseconds each). Apart from the global pool, whose jobs (frees, workers) may run long.
inline QThreadPool &slicePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, std::min(12, QThread::idealThreadCount() - 1)));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Calls fn(slice, from, to) for `slices` consecutive ranges that cover [0, count) in order, side by
// side: the first on the calling thread, the others on the slice pool's threads, or on the calling
// thread when it is done with its own before a helper is free. Returns when every one is done; the
// first exception thrown by one of them is rethrown then.
//
// Meant for walks of tens of thousands of records spread over memory (tasks, nodes, rows), which
// wait on memory more than they compute. The calling thread is held until the end, so `fn` may
// read (and, each slice its own records, write) what that thread owns, as long as no other thread
// changes it meanwhile; it must not touch anything bound to a thread (objects with signals,
// timers, the look).
template <class F>
void inSlices(size_t count, size_t slices, F &&fn) {
    slices = std::clamp<size_t>(slices, 1, std::max<size_t>(count, 1));
    const auto from = [&](size_t slice) { return count * slice / slices; };
    if (slices == 1) {
        fn(size_t(0), size_t(0), count);
        return;
    }
    // The slices after the first are claimed one by one, by the helpers and by the calling thread
    // once it is done with its own: no slice waits for a helper that is busy elsewhere.
    struct Walk {
        std::atomic<size_t> next{1};
        std::mutex lock;
        std::condition_variable finished;
        size_t done = 0;
        std::vector<std::exception_ptr> failures;
    };
    auto walk = std::make_shared<Walk>();
    walk->failures.resize(slices);
    const auto run = [&](size_t slice) {
        try {
            fn(slice, from(slice), from(slice + 1));
        } catch (...) {
            walk->failures[slice] = std::current_exception();
        }
        const std::lock_guard<std::mutex> held(walk->lock);
        if (++walk->done == slices) walk->finished.notify_all();
    };
    const auto claim = [&run, walk = walk.get(), slices]() {
        for (size_t slice = walk->next++; slice < slices; slice = walk->next++) run(slice);
    };
    // A helper that comes late finds nothing left to claim; it holds the walk's state, not the
    // caller's frame, until it sees that.
    std::function<void()> help = [walk, claim, slices]() {
        if (walk->next.load() < slices) claim();
    };
    for (size_t helper = 1; helper < slices; ++helper) slicePool().start(help);
    run(0);
    claim();
    std::unique_lock<std::mutex> held(walk->lock);
    walk->finished.wait(held, [&] { return walk->done == slices; });
    held.unlock();
    for (const std::exception_ptr &failure : walk->failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace vel::async
