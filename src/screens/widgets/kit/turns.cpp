#include "screens/widgets/kit/turns.h"

#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>

namespace vel::kit {
namespace {

class TurnQueue final : public QObject {
public:
    static TurnQueue &instance() {
        static auto *queue = new TurnQueue(); // lives for the process, like the application
        return *queue;
    }

    void add(QObject *context, std::function<void()> step) {
        _steps.push_back({QPointer<QObject>(context), context != nullptr, std::move(step)});
        if (!_timer.isActive()) _timer.start();
    }

    void addFirst(QObject *context, std::function<void()> step) {
        _steps.push_front({QPointer<QObject>(context), context != nullptr, std::move(step)});
        if (!_timer.isActive()) _timer.start();
    }

    // The next step whose context is still there; false when none is left.
    bool runOne() {
        while (!_steps.empty()) {
            Step s = std::move(_steps.front());
            _steps.pop_front();
            if (s.hadContext && !s.context) continue;
            s.fn();
            return true;
        }
        return false;
    }

    void runAll() {
        _timer.stop();
        while (runOne()) {}
    }

    int pending() const { return int(_steps.size()); }

private:
    TurnQueue() {
        // A timer, not a queued call: what the last step asked for (its paint, input that came
        // meanwhile) goes first, and the other timers that fell due during the step (an
        // animation's frame) before the next step.
        _timer.setSingleShot(true);
        _timer.setInterval(2);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] {
            if (!stepJustDone()) {
                runOne();
                noteStepDone();
            }
            if (!_steps.empty() && !_timer.isActive()) _timer.start();
        });
    }

    struct Step {
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> fn;
    };
    std::deque<Step> _steps;
    QTimer _timer;
};

// When the last step ended, on a monotonic clock.
QElapsedTimer &lastStep() {
    static QElapsedTimer clock;
    return clock;
}

} // namespace

void noteStepDone() { lastStep().start(); }

// Under a millisecond ago: no turn of the loop (a paint, input, the other posted calls) came between.
bool stepJustDone() { return lastStep().isValid() && lastStep().nsecsElapsed() < 1000000; }

void inTurnOfItsOwn(QObject *context, std::function<void()> step) {
    TurnQueue::instance().add(context, std::move(step));
}

void inTurnBeforeOthers(QObject *context, std::function<void()> step) {
    TurnQueue::instance().addFirst(context, std::move(step));
}

void runPendingTurns() { TurnQueue::instance().runAll(); }

int pendingTurns() { return TurnQueue::instance().pending(); }

} // namespace vel::kit
