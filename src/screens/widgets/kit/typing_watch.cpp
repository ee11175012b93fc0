#include "screens/widgets/kit/typing_watch.h"

#include "core/utils/clock/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QPointer>
#include <algorithm>
#include <limits>

namespace vel::kit {

TypingWatch::TypingWatch() : QObject(QCoreApplication::instance()) {
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
}

TypingWatch &TypingWatch::instance() {
    // Owned by the application object, so it goes with it; a new application gets a new watch.
    static QPointer<TypingWatch> watch;
    if (!watch) watch = new TypingWatch();
    return *watch;
}

qint64 TypingWatch::msSinceLastKey() const {
    if (!_sawKey) return std::numeric_limits<qint64>::max() / 2;
    return Clock::instance().currentMSecsSinceEpoch() - _lastKeyMs;
}

void TypingWatch::noteKey() {
    _sawKey = true;
    ++_keys;
    _lastKeyMs = Clock::instance().currentMSecsSinceEpoch();
}

bool TypingWatch::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: noteKey(); break;
    case QEvent::InputMethod:
        if (!static_cast<QInputMethodEvent *>(event)->commitString().isEmpty()) noteKey();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> waitUntilTypingStops(qint64 quietMs) {
    for (;;) {
        TypingWatch &watch = TypingWatch::instance();
        const qint64 since = watch.msSinceLastKey();
        if (since >= quietMs) co_return;
        const quint64 keys = watch.keyCount();
        auto wait = TimerSource::instance().delay(quietMs - std::max<qint64>(since, 0));
        co_await std::move(wait);
        // No key during the wait: the typing has stopped (also when the clock stood still).
        if (TypingWatch::instance().keyCount() == keys) co_return;
    }
}

} // namespace vel::kit
