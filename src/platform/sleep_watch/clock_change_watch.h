#pragma once

#include <QObject>

class QSocketNotifier;

namespace vel {

// Reports every discontinuous change of the wall clock (set by hand, by a time service after a
// long sleep, or a jump of the hardware clock): a timer on the real-time clock that the kernel
// cancels when the clock is set. A change of time zone moves no instant and is not reported.
class ClockChangeWatch : public QObject {
    Q_OBJECT
public:
    explicit ClockChangeWatch(QObject *parent = nullptr);
    ~ClockChangeWatch() override;
    // False where the system offers no such timer (the watch then never reports).
    bool isWatching() const { return _fd >= 0; }

Q_SIGNALS:
    void clockChanged();

private:
    bool arm();
    void onReadable();

    int _fd = -1;
    QSocketNotifier *_notifier = nullptr;
};

} // namespace vel
