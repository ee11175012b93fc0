/*
 * Maps Qt's application state to three lifecycle states, emits stateChanged at once for each real
 * change, and starts a single-shot timer on a return to active. When it fires, settle() emits
 * resumed() if the state still holds and the minimum gap has passed.
 */
#include "app/shell/app_lifecycle.h"

#include <QGuiApplication>
#include <chrono>

namespace app {

AppLifecycle::AppLifecycle(Options options, QObject *parent) : QObject(parent), _o(std::move(options)) {
    _timer.setSingleShot(true);
    _timer.setInterval(_o.settleMs);
    connect(&_timer, &QTimer::timeout, this, &AppLifecycle::settle);
}

qint64 AppLifecycle::now() const {
    if (_o.nowMs) return _o.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

void AppLifecycle::watchApplication() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::onApplicationState);
}

void AppLifecycle::onApplicationState(Qt::ApplicationState state) {
    LifecycleState next = LifecycleState::paused;
    if (state == Qt::ApplicationActive) next = LifecycleState::resumed;
    else if (state == Qt::ApplicationInactive) next = LifecycleState::inactive;
    if (next == _state) return;
    const bool returning = next == LifecycleState::resumed;
    _state = next;
    Q_EMIT stateChanged(next);
    if (returning) _timer.start();
    else _timer.stop(); // left again before it settled: no "resumed"
}

void AppLifecycle::settle() {
    _timer.stop();
    if (_state != LifecycleState::resumed) return;
    const qint64 t = now();
    // -1 means none was told yet. With the default gap, a return settling 40 s after the last told
    // one is dropped without moving _lastResumed, so one at 61 s is told.
    if (_lastResumed >= 0 && t - _lastResumed < _o.minGapMs) return;
    _lastResumed = t;
    Q_EMIT resumed();
}

} // namespace app
