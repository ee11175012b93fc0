#pragma once

// Motion of the kit: the durations and curves the views use, on QVariantAnimation, and the
// reduced-motion switch. With reduced motion every animation jumps to its end at once (its
// value callback sees the end value, then its finished callback runs), so tests and users who
// ask for less motion see the final state without waiting.

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>

namespace vel::kit {

namespace durations {
inline constexpr int glassMenuFadeIn = 100;   // menus and glass panels
inline constexpr int snackbarFade = 700;      // overlay messages
inline constexpr int chevronTurn = 200;       // dropdown chevron
inline constexpr int menuSurfaceShape = 200;  // menu surface shape change
inline constexpr int scrollButtonFade = 100;  // chat scroll button
inline constexpr int dropdownCheckFade = 500; // check mark of a dropdown row
inline constexpr int sidebarSlide = 200;      // desktop side panels and profile menu
} // namespace durations

// Whether the user asked for reduced motion. The default reads the desktop's preference when a
// reader is installed (setReducedMotionProvider), else answers false.
bool reducedMotion();
void setReducedMotionProvider(std::function<bool()> provider);

// Overrides the setting for the life of the object (tests, picture rendering).
class ScopedReducedMotion {
public:
    explicit ScopedReducedMotion(bool reduced);
    ~ScopedReducedMotion();

private:
    std::function<bool()> _previous;
};

// Animates a value from `from` to `to` over ms under curve, calling onValue for every frame and
// onFinished at the end. The animation belongs to owner and stops with it. Returns the running
// animation, or nullptr when motion is reduced (the callbacks then ran already).
QVariantAnimation *animate(QObject *owner, double from, double to, int ms, QEasingCurve curve,
                           std::function<void(double)> onValue, std::function<void()> onFinished = {});

} // namespace vel::kit
