#pragma once

// Three small modal notices shared by several screens: no internet connection, the one-time
// explanation of assigning a task to a colleague, and a missing permission of the system with a
// way to its settings, with the camera check that shows it.

#include "screens/widgets/kit/completer.h"

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace vel::kit {

// Completes when the notice is closed.
Completer<QVariant> showErrorHandlerDialog(QWidget *context);

// Half the window wide; the barrier does not close it, only "Got it" does (no result).
Completer<QVariant> showAssignTaskTutorialDialog(QWidget *context);

// What the system says of a permission.
enum class PermissionStatus { granted, limited, denied, permanentlyDenied, restricted };

// The system's permission service. The desktop build answers from the desktop session; a
// platform without such permissions answers granted.
class PermissionService {
public:
    virtual ~PermissionService() = default;
    virtual QCoro::Task<PermissionStatus> cameraStatus() = 0;
    virtual QCoro::Task<PermissionStatus> requestCamera() = 0;
    virtual void openAppSettings() = 0;
};

// Linux desktops grant the camera to every program of the session.
class DesktopPermissionService final : public PermissionService {
public:
    QCoro::Task<PermissionStatus> cameraStatus() override { co_return PermissionStatus::granted; }
    QCoro::Task<PermissionStatus> requestCamera() override { co_return PermissionStatus::granted; }
    void openAppSettings() override {}
};

struct PermissionDialogOptions {
    std::function<void(QWidget *dialog)> onDialogBuilt;
    std::function<void()> onOpenSettings; // none: the service opens the application's settings
    bool showSettings = true;              // false: "Not now" only, where no settings page can help
};
// "Not now" closes it; "Settings" closes it and then opens the settings. The barrier closes it.
Completer<QVariant> showPermissionDisabledDialog(QWidget *context, const QString &message, const QString &title,
                                                 PermissionService &service, PermissionDialogOptions options = {});

// True when the camera may be used: granted or limited, at once or after asking. Otherwise the
// notice shows (unless canShowDialog answers false or the context went away) and the answer is
// false.
QCoro::Task<bool> checkPermission(QWidget *context, PermissionService &service,
                                  std::function<std::optional<bool>()> canShowDialog = {},
                                  std::function<void(QWidget *)> onDialogBuilt = {});

} // namespace vel::kit
