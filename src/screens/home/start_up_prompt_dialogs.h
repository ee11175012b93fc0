#pragma once

// The two dialogs the application raises by itself at start-up or on coming back: the request
// for a phone number and the update dialog.

#include "screens/widgets/kit/completer.h"

#include <QVariant>
#include <functional>

class QWidget;

namespace vel {

struct AppUpdateCheckResult;

// The phone prompt's answers, as the dialog's result (an int); an invalid result: dismissed.
enum class PhonePromptAnswer { addPhone = 0, close = 1, neverShow = 2 };

Completer<QVariant> showProfilePhonePromptDialog(QWidget *context);

// A soft update offers "Later" (also the close icon) and "Update"; a forced one can only update.
// `later` and `update` run before the dialog closes.
Completer<QVariant> showAppUpdateDialog(QWidget *context, const AppUpdateCheckResult &result,
                                        std::function<void()> later, std::function<void()> update);

} // namespace vel
