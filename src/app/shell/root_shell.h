#pragma once

// The root view's part of the start path: the app-wide state holders the screens share (sign-in,
// links, notification taps, page state, the no-internet indicator), the choice between the home
// shell and onboarding, the return welcome, and the lifecycle that the home shell follows.

#include "app/shell/app_lifecycle.h"
#include "screens/home/app_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

class QTimer;

namespace vel {
class AuthBloc;
class NavigationBloc;
class DeepLinkBloc;
class NotificationBloc;
class NoInternetCubit;
class AccountReminders;
class AccountSignalListener;
class ProfilePhonePromptService;
} // namespace vel

namespace app {

class MyApp;
class StartupPrompts;
class RemoteConfigService;

class RootShell : public QObject {
    Q_OBJECT
public:
    // The services come from the locator; every one that is not registered stays absent.
    explicit RootShell(MyApp &root);
    ~RootShell() override;

    static RootShell *of(MyApp &root);

    vel::AppScope &scope() { return _scope; }
    vel::AuthBloc *auth() const { return _scope.auth; }
    AppLifecycle &lifecycle() { return *_lifecycle; }
    bool entered() const { return _entered; }
    QWidget *welcomeCover() const { return _cover; }
    // The start-up prompts of a signed-in user (absent before one entered).
    StartupPrompts *prompts() const { return _prompts; }

    // Pushes the first page: the home shell when the stored sign-in lets the user in, otherwise
    // onboarding; for a signed-in user the return welcome is decided on the way. When a locked
    // keyring hides a stored sign-in, a page says so until the keyring answers, then the home.
    void start();
    QCoro::Task<> close();

    // How often a locked keyring is asked again.
    static constexpr int kKeyringRetryMs = 3000;

private:
    void openFirstPage();
    void showKeyringLocked();
    // The page's button asks the keyring (its unlock prompt may come up); the watch only
    // looks whether it was unlocked elsewhere.
    void retryKeyring(bool mayPrompt = true);
    void showWelcome(bool show);
    void startPrompts();
    MyApp &_root;
    vel::AppScope _scope;
    std::unique_ptr<vel::AuthBloc> _authBloc;
    std::unique_ptr<vel::NavigationBloc> _navigation;
    std::unique_ptr<vel::DeepLinkBloc> _links;
    std::unique_ptr<vel::NotificationBloc> _notifications;
    std::unique_ptr<vel::NoInternetCubit> _noInternet;
    std::unique_ptr<vel::AccountReminders> _reminders;
    std::unique_ptr<vel::AccountSignalListener> _signalHooks;
    AppLifecycle *_lifecycle;
    std::unique_ptr<RemoteConfigService> _remoteConfig;
    std::unique_ptr<vel::ProfilePhonePromptService> _phonePrompt;
    StartupPrompts *_prompts = nullptr;
    QPointer<QWidget> _cover;
    bool _entered = false;
    bool _closed = false;
    QTimer *_keyringRetry = nullptr;
    bool _keyringRetrying = false;
};

// Creates the root shell for the root view and starts it (called once by the root wiring).
void wireRootShell(MyApp &root);

} // namespace app
