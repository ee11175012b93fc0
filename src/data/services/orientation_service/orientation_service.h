#pragma once

#include <QList>
#include <QSizeF>
#include <functional>

namespace vel {

enum class ScreenOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };

// What the service needs to know of the view that calls it.
struct OrientationContext {
    QSizeF logicalSize;
    bool landscape = false;
};

// The preferred screen orientations of the views. On the desktop the platform may ignore the
// request; the service records and forwards it.
class OrientationService {
public:
    virtual ~OrientationService() = default;
    virtual void lockToPortrait(const OrientationContext &context) = 0;
    virtual void forcePortraitOrientation(const OrientationContext &context) = 0;
    virtual void allowAllOrientations() = 0;
    virtual void setLandscapeAllowed(bool allowed) = 0;
};

} // namespace vel
