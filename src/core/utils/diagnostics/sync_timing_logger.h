#pragma once

#include "core/utils/diagnostics/diagnostic_report.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vel {

struct SyncTimingSnapshot {
    Micros local{0};
    Micros network{0};
    std::vector<DiagnosticTimingStep> steps;
};

struct TimingStepOptions {
    std::optional<QString> label;
    std::optional<QString> group;
    std::optional<QString> table;
    std::optional<QString> sqlTemplate;
    QString countUnit = QStringLiteral("записей");
    bool isNetwork = false;
    bool isWaiting = false;
};

// Where the time of a synchronisation run goes. Named steps nest; time is split into local work
// (kept as each step's exclusive self time), network time (while a network step is open) and
// waiting time (counted nowhere). Every operation is guarded: the first internal failure
// switches the logger off for good, and the run never notices. Main thread only.
class SyncTimingLogger : public HttpTimingLogger {
public:
    // nowMicros: a monotonic stopwatch in microseconds (default: a steady clock); tests drive it.
    explicit SyncTimingLogger(std::function<qint64()> nowMicros = {});
    ~SyncTimingLogger() override = default;

    void startStep(const QString &name, const TimingStepOptions &options = {});
    void completeStep(const std::optional<QString> &name = std::nullopt, std::optional<int> count = std::nullopt,
                      std::optional<int> inputCount = std::nullopt);
    void stopStep(const std::optional<QString> &name = std::nullopt) { completeStep(name); }

    // The HTTP client's request diagnostics: one network step per attempt, a waiting step for
    // the pause before a retry.
    void startStep(const QString &name, StepKind kind) override {
        TimingStepOptions o;
        o.isNetwork = kind == StepKind::Network;
        o.isWaiting = kind == StepKind::Waiting;
        startStep(name, o);
    }
    void completeStep(const QString &name) override { completeStep(std::optional<QString>(name)); }
    void stopAllSteps();

    // Runs body as a network step of that name; the step is closed also when body throws.
    template <class T>
    QCoro::Task<T> time(QString name, QCoro::Task<T> body) {
        TimingStepOptions o;
        o.isNetwork = true;
        startStep(name, o);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(body);
                completeStep(name);
            } else {
                T value = co_await std::move(body);
                completeStep(name);
                co_return value;
            }
        } catch (...) {
            completeStep(name);
            throw;
        }
    }

    // Inclusive milliseconds of every step name containing text, in the order of first completion.
    std::vector<std::pair<QString, qint64>> getInfoByString(const QString &text) const;
    SyncTimingSnapshot finish();
    void finishInto(DiagnosticReport &report);
    QString toString() const;

    bool hasFailed() const { return _failed; }

private:
    struct Frame {
        QString name;
        QString key;
        qint64 start = 0;
        bool isNetwork = false;
        bool isWaiting = false;
    };
    qint64 now() const { return _now(); }
    void record(const std::function<void()> &action);
    void accountElapsed(qint64 now);
    void clearAll();

    std::function<qint64()> _now;
    std::vector<std::pair<QString, Micros>> _steps; // by name, in order of first completion
    std::map<QString, Micros> _selfTime;
    std::vector<std::pair<QString, DiagnosticTimingStep>> _records; // by key, in order of first start
    std::map<QString, qint64> _counts;
    std::map<QString, qint64> _inputCounts;
    std::vector<Frame> _frames;
    qint64 _lastAccounting = 0;
    bool _failed = false;
    Micros _local{0};
    Micros _network{0};
};

} // namespace vel
