#pragma once

// The application's lifecycle as the views see it, from Qt's application state: resumed when
// the window becomes active again, paused otherwise. "Resumed" is debounced: it is told only
// once the window has stayed active for a moment, and at most once per minimum gap, so that
// every focus return (a click on a notification, a glance at another window) does not start a
// sync of its own.

#include <QObject>
#include <QTimer>
#include <functional>

namespace app {

enum class LifecycleState { resumed, inactive, paused };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    struct Options {
        int settleMs = 1500;           // how long the window stays active before "resumed" is told
        qint64 minGapMs = 60000;       // the least time between two "resumed"
        std::function<qint64()> nowMs; // monotonic milliseconds; the steady clock when empty
    };
    explicit AppLifecycle(QObject *parent = nullptr) : AppLifecycle(Options{}, parent) {}
    AppLifecycle(Options options, QObject *parent = nullptr);

    // Follows QGuiApplication's application state.
    void watchApplication();
    // One change of Qt's application state.
    void onApplicationState(Qt::ApplicationState state);
    LifecycleState state() const { return _state; }
    // Tells a settled "resumed" now (the settle timer fired).
    void settle();
    bool settling() const { return _timer.isActive(); }

Q_SIGNALS:
    void stateChanged(app::LifecycleState state);
    // The debounced return to the foreground.
    void resumed();

private:
    qint64 now() const;
    Options _o;
    LifecycleState _state = LifecycleState::resumed;
    QTimer _timer;
    qint64 _lastResumed = -1;
};

} // namespace app
