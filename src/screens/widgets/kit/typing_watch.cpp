#include "screens/widgets/kit/typing_watch.h"

#include "core/utils/clock/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QPointer>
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
        const qint64 since = TypingWatch::instance().msSinceLastKey();
        if (since >= quietMs) co_return;
        auto wait = TimerSource::instance().delay(quietMs - since);
        co_await std::move(wait);
    }
}

} // namespace vel::kit
