#pragma once

// The kit's modal openers. Pickers and property panels open as dialogs centred over the whole
// window; confirmations, messages and errors open as alerts half the window wide. Every opener
// first removes the keyboard focus; a caller that must confirm the closing passes onWillPop.
// Each returns the value the surface was closed with (invalid when dismissed).

#include "desktop_ui/modals/desktop_dialogs.h"

#include <QCoroTask>
#include <QVariant>

class QPushButton;

namespace vel::kit {

// ---- sheets and property dialogs ------------------------------------------------------------

struct PropertyPickerOptions {
    std::function<QWidget *(QWidget *parent)> desktopDialogBuilder; // a whole dialog of its own
    QString desktopTitle;
    bool expanded = false;
    bool shrinkWrap = false;
    WillPop onWillPop;
};
Completer<QVariant> showPropertyPickerModal(QWidget *context, ContentFactory content,
                                            PropertyPickerOptions options = {});

struct PropertiesOptions {
    bool desktopFitContent = false;
    std::optional<QSizeF> desktopSize;
    WillPop onWillPop;
};
Completer<QVariant> showPropertiesModal(QWidget *context, ContentFactory content, PropertiesOptions options = {});

// The wide dialog of a task's details: 1040 wide (less on a narrower window), as tall as the
// window less 64.
Completer<QVariant> showTaskPropertiesModal(QWidget *context, ContentFactory content);

// A sheet rising from the bottom edge, with the top corners rounded.
struct SheetOptions {
    std::optional<QColor> backgroundColor;
    double borderRadius = 8;
    WillPop onWillPop;
};
Completer<QVariant> showBaseModalBottomSheet(QWidget *context, ContentFactory content, SheetOptions options = {});

class Navigator;
// Closes the popups on top of the navigator before it navigates elsewhere: true when the way is
// clear; false when a guarded popup refused, a popup did not close, or the navigator went away.
QCoro::Task<bool> dismissPopupRoutesForNavigation(Navigator *navigator);

// ---- alerts ---------------------------------------------------------------------------------

Completer<QVariant> showPlatformAlertDialog(QWidget *context,
                                            std::function<QWidget *(QWidget *parent, double width)> content,
                                            bool barrierDismissible = true, std::optional<QColor> barrierColor = {});

struct DeleteDialogOptions {
    QString leftButtonTitle;
    QString leftIconAsset;
    std::function<void()> onLeftTap;
    std::function<void()> onRightTap;
    QString rightButtonTitle;
    QString rightIconAsset;
    std::optional<QColor> rightTextColor;
    bool showCancelIcon = true;
};
// A confirmation with two buttons; a given action replaces the closing (the action closes the
// dialog itself, for example with closeRoute).
Completer<QVariant> showDeleteDialog(QWidget *context, const QString &message, const QString &title,
                                     DeleteDialogOptions options = {});
// A question with a plain button that keeps things as they are (closes with false) and an
// accented filled button that goes on (closes with true); a click beside it or Escape closes it
// without a value.
Completer<QVariant> showConfirmDialog(QWidget *context, const QString &title, const QString &message,
                                      const QString &keepLabel, const QString &confirmLabel);
// A message with an OK button.
Completer<QVariant> showBaseAlertDialog(QWidget *context, const QString &message);
// Any content in the standard card.
Completer<QVariant> showCustomAlertDialog(QWidget *context, ContentFactory content, bool barrierDismissible = true);

struct ErrorDialogOptions {
    QString buttonPrimaryText;
    std::function<void()> onButtonPrimaryTap;
    std::function<void(QWidget *dialog)> onDialogBuilt;
};
// A titled error: false after the closing button, invalid after the barrier or Escape.
Completer<QVariant> showErrorDialog(QWidget *context, const QString &closeButtonLabel, const QString &message,
                                    const QString &title, ErrorDialogOptions options = {});

} // namespace vel::kit
