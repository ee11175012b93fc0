/*
 * Turns the views' requests into a list of preferred orientations and hands it to a callback,
 * skipping a request equal to the last one applied. A generation counter lets delayed steps notice
 * that a newer request has replaced them, and while landscape is allowed lockToPortrait does
 * nothing.
 */
#include "data/services/orientation_service/orientation_service_impl.h"

#include "core/utils/clock/clock.h"

#include <cmath>

namespace vel {

OrientationServiceImpl::OrientationServiceImpl(std::function<void(const QList<ScreenOrientation> &)> apply)
    : _apply(std::move(apply)) {}

bool OrientationServiceImpl::isTablet(const QSizeF &s) {
    // Compares the diagonal in logical units: 800 by 600 gives 1000 and is no tablet, 1280 by 800
    // gives about 1509 and is one.
    return std::sqrt(s.width() * s.width() + s.height() * s.height()) > 1100;
}

void OrientationServiceImpl::applyPreference(Preference preference) {
    if (_lastApplied == preference) return;
    _lastApplied = preference;
    QList<ScreenOrientation> orientations;
    switch (preference) {
    case Preference::portrait: orientations = {ScreenOrientation::portraitUp, ScreenOrientation::portraitDown}; break;
    case Preference::portraitUp: orientations = {ScreenOrientation::portraitUp}; break;
    case Preference::all:
        orientations = {ScreenOrientation::portraitUp, ScreenOrientation::portraitDown,
                        ScreenOrientation::landscapeLeft, ScreenOrientation::landscapeRight};
        break;
    }
    if (_apply) _apply(orientations);
}

void OrientationServiceImpl::lockToPortrait(const OrientationContext &context) {
    if (_landscapeAllowed) return;
    if (isTablet(context.logicalSize)) return;
    ++_generation;
    applyPreference(Preference::portrait);
}

void OrientationServiceImpl::forcePortraitOrientation(const OrientationContext &context) {
    _landscapeAllowed = false;
    // Raised before the tablet test, so even a call that applies nothing cancels an older nudge.
    const quint64 generation = ++_generation;
    if (isTablet(context.logicalSize)) return;
    applyPreference(Preference::portrait);
    if (!context.landscape) return;
    // Nudge a view that is in landscape: up only, then both portraits again, unless something
    // else changed the orientation wishes in between.
    auto current = [this, generation] { return _generation == generation && !_landscapeAllowed; };
    TimerSource::instance().singleShot(100, [this, current] {
        if (!current()) return;
        // portraitUp differs from the portrait applied before it, so it passes the repeat check,
        // and so does the return to portrait afterwards.
        applyPreference(Preference::portraitUp);
        TimerSource::instance().singleShot(100, [this, current] {
            if (current()) applyPreference(Preference::portrait);
        });
    });
}

void OrientationServiceImpl::allowAllOrientations() {
    ++_generation;
    applyPreference(Preference::all);
}

void OrientationServiceImpl::setLandscapeAllowed(bool allowed) {
    if (allowed == _landscapeAllowed) return;
    _landscapeAllowed = allowed;
    ++_generation;
    // Forgetting the last preference lets the next request reach the callback even if it is the
    // same one. Nothing is applied here.
    _lastApplied.reset();
}

} // namespace vel
