/*
 * Animates a number through callbacks, or jumps straight to its end when the one shared provider
 * function, which a scope object can swap for its lifetime, asks for less motion.
 */
#include "screens/widgets/kit/motion.h"

namespace vel::kit {
namespace {
std::function<bool()> &provider() {
    static std::function<bool()> p;
    return p;
}
} // namespace

bool reducedMotion() { return provider() ? provider()() : false; }

void setReducedMotionProvider(std::function<bool()> p) { provider() = std::move(p); }

// Keeps a copy of the provider in force and puts it back on destruction, so nested overrides must
// end in reverse order, as objects on the stack do.
ScopedReducedMotion::ScopedReducedMotion(bool reduced) : _previous(provider()) {
    provider() = [reduced] { return reduced; };
}

ScopedReducedMotion::~ScopedReducedMotion() { provider() = std::move(_previous); }

QVariantAnimation *animate(QObject *owner, double from, double to, int ms, QEasingCurve curve,
                           std::function<void(double)> onValue, std::function<void()> onFinished) {
    if (reducedMotion() || ms <= 0) {
        if (onValue) onValue(to);
        if (onFinished) onFinished();
        return nullptr;
    }
    auto *a = new QVariantAnimation(owner);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    if (onValue)
        QObject::connect(a, &QVariantAnimation::valueChanged, a,
                         [onValue](const QVariant &v) { onValue(v.toDouble()); });
    if (onFinished) QObject::connect(a, &QVariantAnimation::finished, a, [onFinished] { onFinished(); });
    // The animation deletes itself once stopped, so a caller that keeps the returned pointer
    // should hold it in a QPointer.
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

} // namespace vel::kit
