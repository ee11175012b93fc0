#pragma once

// Keys typed anywhere in the program, and a wait for the typing to stop.
//
// A dialog, sheet or hint that the program opens by itself (a milestone, a prompt at start-up, a
// draft offered again) waits here until nobody has pressed a key for a moment, so that it never
// opens under the typing and never takes keys that were meant for a field. The watch sees every
// key press and input-method commit of the application; time comes from the process clock and the
// waits from the process timer source, so tests drive it without sleeping.

#include <QCoroTask>
#include <QObject>

namespace vel::kit {

class TypingWatch final : public QObject {
public:
    // How long without a key counts as "the typing stopped" for a dialog.
    static constexpr qint64 kQuietMs = 1500;

    // The watch of the running application (it starts watching on first use).
    static TypingWatch &instance();

    // Milliseconds since the last key (a very large number before the first one).
    qint64 msSinceLastKey() const;
    bool isTyping(qint64 quietMs = kQuietMs) const { return msSinceLastKey() < quietMs; }
    // Counts as a key now (a key that reached the program some other way).
    void noteKey();
    // Keys seen so far.
    quint64 keyCount() const { return _keys; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TypingWatch();
    qint64 _lastKeyMs = 0;
    bool _sawKey = false;
    quint64 _keys = 0;
};

// Completes once nobody has typed for `quietMs` (at once when nobody is typing).
QCoro::Task<> waitUntilTypingStops(qint64 quietMs = TypingWatch::kQuietMs);

} // namespace vel::kit
