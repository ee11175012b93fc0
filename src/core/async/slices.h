#pragma once

// A long walk over the calling thread's own data, on several cores while that thread waits.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vel::async {

// How many slices a walk of `count` records takes: one below `perSlice` records each (a thread is
// not worth its start there), at most `most`.
inline size_t slicesFor(size_t count, size_t perSlice = 8192, size_t most = 4) {
    return std::clamp<size_t>(count / std::max<size_t>(perSlice, 1), 1, std::max<size_t>(most, 1));
}

// Calls fn(slice, from, to) for `slices` consecutive ranges that cover [0, count) in order, side by
// side: the first on the calling thread, each other on a thread of its own. Returns when every one
// is done; the first exception thrown by one of them is rethrown then.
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
    std::vector<std::exception_ptr> failures(slices);
    const auto run = [&](size_t slice) {
        try {
            fn(slice, from(slice), from(slice + 1));
        } catch (...) {
            failures[slice] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(slices - 1);
    size_t started = 1;
    try {
        for (; started < slices; ++started) helpers.emplace_back(run, started);
    } catch (const std::system_error &) {
        // No thread to be had: the slices left run here.
    }
    run(0);
    for (size_t slice = started; slice < slices; ++slice) run(slice);
    for (std::thread &t : helpers) t.join();
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace vel::async
