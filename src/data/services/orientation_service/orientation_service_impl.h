/*
 * Declares the implementation, whose state is the landscape permission, the last applied
 * preference and a counter that outdates delayed steps.
 */
#pragma once

#include "data/services/orientation_service/orientation_service.h"

#include <optional>

namespace vel {

class OrientationServiceImpl final : public OrientationService {
public:
    // apply hands the preferred orientations to the platform.
    explicit OrientationServiceImpl(std::function<void(const QList<ScreenOrientation> &)> apply = {});

    void lockToPortrait(const OrientationContext &context) override;
    void forcePortraitOrientation(const OrientationContext &context) override;
    void allowAllOrientations() override;
    void setLandscapeAllowed(bool allowed) override;

    enum class Preference { portrait, portraitUp, all };
    static bool isTablet(const QSizeF &logicalSize);

private:
    void applyPreference(Preference preference);

    std::function<void(const QList<ScreenOrientation> &)> _apply;
    bool _landscapeAllowed = false;
    // Raised when a request replaces earlier ones; a pending nudge goes on only while the value it
    // captured is still current.
    quint64 _generation = 0;
    // Empty at the start and after the landscape permission changes, which lets any preference
    // through.
    std::optional<Preference> _lastApplied;
};

} // namespace vel
