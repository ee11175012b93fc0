/*
 * Measures where time goes with a stack of open steps and a microsecond clock. Before a start or a
 * completion changes the stack, it books the time since the last booking, so each stretch is
 * judged by the steps open during it. Inclusive time collects by step name; self time, counts and
 * step details collect by key. finish() closes what is still open, hands out the totals as a
 * snapshot and begins a new measurement, and finishInto() adds that snapshot to a report.
 */
#include "core/utils/diagnostics/sync_timing_logger.h"

#include <algorithm>
#include <chrono>

namespace vel {

SyncTimingLogger::SyncTimingLogger(std::function<qint64()> nowMicros) : _now(std::move(nowMicros)) {
    if (!_now) {
        const auto origin = std::chrono::steady_clock::now();
        _now = [origin] {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin)
                    .count();
        };
    }
    // Guarded like the other operations, since a supplied clock may throw.
    record([this] { _lastAccounting = now(); });
}

// Leaves _failed and _lastAccounting alone: a failure outlasts the reset, and finish() sets a new
// booking time itself.
void SyncTimingLogger::clearAll() {
    _frames.clear();
    _steps.clear();
    _selfTime.clear();
    _records.clear();
    _counts.clear();
    _inputCounts.clear();
    _local = Micros(0);
    _network = Micros(0);
}

// An action that throws may have updated only part of the state, so all results are dropped
// instead of being reported half done.
void SyncTimingLogger::record(const std::function<void()> &action) {
    if (_failed) return;
    try {
        action();
    } catch (...) {
        _failed = true;
        clearAll();
    }
}

// Books the time since the last call to the innermost step. If A opens at 0, B inside it at 3000,
// B closes at 5000 and A at 9000, then A has 7000 of self time, B 2000, and _local is 9000.
void SyncTimingLogger::accountElapsed(qint64 t) {
    const Micros delta(t - _lastAccounting);
    _lastAccounting = t;
    if (_frames.empty()) return;
    // The whole stack is searched, not just its top: a waiting step anywhere outweighs a network
    // step, which outweighs local work.
    if (std::any_of(_frames.begin(), _frames.end(), [](const Frame &f) { return f.isWaiting; })) return;
    if (std::any_of(_frames.begin(), _frames.end(), [](const Frame &f) { return f.isNetwork; })) {
        _network += delta;
        return;
    }
    _local += delta;
    _selfTime[_frames.back().key] += delta;
}

void SyncTimingLogger::startStep(const QString &name, const TimingStepOptions &o) {
    record([&] {
        const qint64 t = now();
        accountElapsed(t);
        // The same step on two tables stays apart: "load" on "users" gets the key "load:users".
        const QString key = o.table ? name + QLatin1Char(':') + *o.table : name;
        DiagnosticTimingStep step;
        step.name = name;
        step.label = o.label.value_or(name);
        step.group = o.group.value_or(QStringLiteral("local"));
        step.table = o.table;
        step.sqlTemplate = o.sqlTemplate;
        step.countUnit = o.countUnit;
        auto it = std::find_if(_records.begin(), _records.end(), [&](const auto &r) { return r.first == key; });
        // A restarted key takes the new details but keeps its old place, while its self time and
        // counts go on adding up.
        if (it != _records.end()) it->second = step;
        else _records.emplace_back(key, step);
        _frames.push_back({name, key, t, o.isNetwork, o.isWaiting});
    });
}

void SyncTimingLogger::completeStep(const std::optional<QString> &name, std::optional<int> count,
                                    std::optional<int> inputCount) {
    record([&] {
        if (_frames.empty()) return;
        int target = -1;
        for (int i = int(_frames.size()) - 1; i >= 0; --i) {
            // The innermost match wins; without a name that is the top of the stack. An unknown
            // name changes nothing.
            if (!name || _frames[size_t(i)].name == *name) {
                target = i;
                break;
            }
        }
        if (target < 0) return;
        const qint64 t = now();
        accountElapsed(t);
        // Steps still open inside the target are closed with it, at the same time t.
        while (int(_frames.size()) > target) {
            const Frame f = _frames.back();
            _frames.pop_back();
            // True only for the target itself: with three frames and target 1, the sizes after
            // each pop are 2 and 1, so the counts go to the second.
            if (int(_frames.size()) == target) {
                if (count) _counts[f.key] += *count;
                if (inputCount) _inputCounts[f.key] += *inputCount;
            }
            auto it = std::find_if(_steps.begin(), _steps.end(), [&](const auto &s) { return s.first == f.name; });
            if (it != _steps.end()) it->second += Micros(t - f.start);
            else _steps.emplace_back(f.name, Micros(t - f.start));
        }
    });
}

// Each pass closes exactly the top frame, as its name is found there first.
void SyncTimingLogger::stopAllSteps() {
    while (!_failed && !_frames.empty()) completeStep(_frames.back().name);
}

std::vector<std::pair<QString, qint64>> SyncTimingLogger::getInfoByString(const QString &text) const {
    std::vector<std::pair<QString, qint64>> out;
    for (const auto &[name, d] : _steps)
        if (name.contains(text)) out.emplace_back(name, d.count() / 1000);
    return out;
}

SyncTimingSnapshot SyncTimingLogger::finish() {
    stopAllSteps();
    SyncTimingSnapshot snap;
    snap.local = _local;
    snap.network = _network;
    for (const auto &[key, rec] : _records) {
        DiagnosticTimingStep step = rec;
        const auto self = _selfTime.find(key);
        step.elapsed = self != _selfTime.end() ? self->second : Micros(0);
        const auto c = _counts.find(key);
        // A step that was never given a count reports none, which differs from a count of 0.
        step.count = c != _counts.end() ? std::optional<int>(int(c->second)) : std::nullopt;
        const auto ic = _inputCounts.find(key);
        step.inputCount = ic != _inputCounts.end() ? std::optional<int>(int(ic->second)) : std::nullopt;
        snap.steps.push_back(std::move(step));
    }
    clearAll();
    // Time spent between two measurements must not be booked to the next one.
    record([this] { _lastAccounting = now(); });
    return snap;
}

void SyncTimingLogger::finishInto(DiagnosticReport &report) {
    report.observe([&] {
        SyncTimingSnapshot snap = finish();
        // Checked after finish(), which can itself be what fails.
        if (_failed) {
            report.incomplete = true;
            return;
        }
        report.localElapsed = report.localElapsed.value_or(Micros(0)) + snap.local;
        report.networkElapsed = report.networkElapsed.value_or(Micros(0)) + snap.network;
        for (auto &s : snap.steps) report.timingSteps.push_back(std::move(s));
    });
}

QString SyncTimingLogger::toString() const {
    QStringList steps;
    for (const auto &[name, d] : _steps)
        steps << name + QStringLiteral(": ") + QString::number(d.count() / 1000) + QStringLiteral("ms");
    return QStringLiteral("SyncTimingLogger(local=") + QString::number(_local.count() / 1000) +
            QStringLiteral("ms, network=") + QString::number(_network.count() / 1000) + QStringLiteral("ms, steps={") +
            steps.join(QStringLiteral(", ")) + QStringLiteral("})");
}

} // namespace vel
