#pragma once

// The main-loop probe of the benchmarks: a 2 ms timer that must keep ticking while the work runs.
// The longest stretch between two of its ticks (the work done before the first turn counts) is
// what a user feels as a frozen window; the CPU time the main thread spent in that stretch is
// given beside it, since on a busy machine the wall-clock hold also holds waiting for a core.
// The loop waits for events (it never spins) until the work says it is done.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace vel::bench {

inline qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Hold {
    double wallMs = 0;
    double cpuMs = 0;
    void add(const Hold &o) {
        wallMs = std::max(wallMs, o.wallMs);
        cpuMs = std::max(cpuMs, o.cpuMs);
    }
    void report(benchmark::State &st) const {
        st.counters["max_hold_ms"] = wallMs;
        st.counters["max_hold_cpu_ms"] = cpuMs;
    }
};

class MainLoopProbe {
public:
    MainLoopProbe() {
        _clock.start();
        _last = _clock.nsecsElapsed();
        _lastCpu = threadCpuNs();
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _timer.start();
    }
    void tick() {
        const qint64 t = _clock.nsecsElapsed(), c = threadCpuNs();
        // VELORA_BENCH_HOLDS=ms prints every hold at least that long, in the monotonic clock's
        // seconds, to match it against a profile (perf record -k CLOCK_MONOTONIC).
        static const int logAbove = qEnvironmentVariableIntValue("VELORA_BENCH_HOLDS");
        if (logAbove > 0 && t - _last >= qint64(logAbove) * 1000000) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double end = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
            std::fprintf(stderr, "hold %.6f %.6f %.1f ms\n", end - double(t - _last) / 1e9, end,
                         double(t - _last) / 1e6);
        }
        _worst = std::max(_worst, t - _last);
        _worstCpu = std::max(_worstCpu, c - _lastCpu);
        _last = t;
        _lastCpu = c;
    }
    Hold hold() {
        tick();
        return {double(_worst) / 1e6, double(_worstCpu) / 1e6};
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0, _lastCpu = 0, _worst = 0, _worstCpu = 0;
};

// Lets the loop block in its wait for events, as the program's own loop does when idle, until
// done() holds; a 5 ms timer wakes the wait to test done() when nothing else arrives. (The
// overload of processEvents with a time limit drops WaitForMoreEvents and spins.)
template <class Done>
void waitUntil(Done done) {
    QTimer wake;
    wake.start(5);
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs start() under the probe, then lets the loop wait for events until done() holds.
template <class Start, class Done>
Hold probe(Start start, Done done) {
    MainLoopProbe p;
    start();
    waitUntil(done);
    return p.hold();
}

// As the program does at its start (host/main.cpp): local-time conversions keep the zone file
// they read instead of looking at it again each time. Call before anything else starts.
inline void pinLocalZoneAsTheProgramDoes() {
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

// The process's peak resident memory so far (VmHWM), in MB.
inline double peakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

} // namespace vel::bench
