#pragma once

// What the settings screens reach: the app-wide scope (holders and services), the home shell's
// profile and feedback holders, and the shell's log-out command. Handed through, never owned.

#include <functional>

namespace vel {

struct AppScope;
class AccountSettingsBloc;
class FeedbackBannerCubit;

namespace settings {

struct SettingsEnvironment {
    AppScope *scope = nullptr;
    AccountSettingsBloc *account = nullptr;
    FeedbackBannerCubit *feedbackBanner = nullptr;
    // The shell's log-out: the unsaved quick-add question, then the confirmation.
    std::function<void()> onLogout;
};

} // namespace settings
} // namespace vel
