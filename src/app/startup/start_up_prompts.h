#pragma once

// The prompts that can appear over the home when the application starts or comes back: the
// return welcome (decided by the root shell), the update dialog and the request for a phone
// number. They never overlap: the phone prompt yields to any update activity and to the welcome,
// and a soft update found while the welcome is pending or shown waits until it is closed.

#include "domain/models/app_update/app_update.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace vel {
class ProfilePhonePromptService;
class PreferencesStore;
class SyncService;
} // namespace vel

namespace app {

enum class PhonePromptAction { addPhone, close, neverShow };

// Whether the program was started through a link that still waits to be opened.
bool hasPendingLaunchLink();

// The update check of this system: there is no remote configuration, so it always answers that
// the running version is the latest one.
class RemoteConfigService {
public:
    explicit RemoteConfigService(QString version) : _version(std::move(version)) {}
    QCoro::Task<vel::AppUpdateCheckResult> checkForUpdate(bool forceRefresh);

private:
    QString _version;
};

class StartupPrompts : public QObject {
    Q_OBJECT
public:
    static inline const QString kRemindLaterKey = QStringLiteral("appUpdateRemindLaterAt.key");

    struct Hooks {
        std::function<QCoro::Task<vel::AppUpdateCheckResult>(bool forceRefresh)> checkForUpdate;
        // Shows the update dialog and completes once it has closed; `later` and `update` record
        // the user's choice. Empty: there is no window to show it in.
        std::function<QCoro::Task<>(const vel::AppUpdateCheckResult &, std::function<void()> later,
                                    std::function<void()> update)>
                showUpdateDialog;
        // Shows the phone prompt; none when it was dismissed. Empty: no window.
        std::function<QCoro::Task<std::optional<PhonePromptAction>>()> showPhonePrompt;
        // Asks for the account's phone number and stores it; true when a number was saved.
        std::function<QCoro::Task<bool>()> addPhone;
        vel::ProfilePhonePromptService *phone = nullptr;
        vel::PreferencesStore *prefs = nullptr;
        std::function<QDateTime()> now; // local time; the clock when empty
        int promptIntervalMs = 60000;
    };

    explicit StartupPrompts(Hooks hooks, QObject *parent = nullptr);
    ~StartupPrompts() override;

    // The return welcome: pending from start until it is decided, then shown or not, then closed.
    void setWelcomePending();
    void welcomeDecided(bool visible);
    // The welcome was closed: runs the prompts that waited for it (not awaited).
    void welcomeClosed();

    // After the first frame: the update check, then (unless the welcome was closed meanwhile)
    // the phone prompt.
    QCoro::Task<> runStartupPrompts();
    QCoro::Task<> runPostWelcomePrompts();
    // Concurrent checks share one run; an error of the check reaches the caller.
    QCoro::Task<> checkAndShowAppUpdate(bool forceRefresh);
    // Every error is swallowed: the prompt simply does not appear.
    QCoro::Task<> checkAndShowPhonePrompt();
    // Back in the foreground: a forced update check, then the phone prompt.
    QCoro::Task<> onResumed();
    // The 60-second timer and the sync events that ask for the phone prompt again.
    void listenToPromptTriggers(vel::SyncService *sync);
    // The view went away: nothing more shows.
    void dispose();

    // Whether a soft update may be offered now (not postponed past now).
    bool softUpdateMayShow() const;
    // Stores the local midnight that begins tomorrow as the time before which no soft update shows.
    QCoro::Task<> postponeUntilTomorrow();

    bool welcomePending() const { return _welcomePending; }
    bool welcomeVisible() const { return _welcomeVisible; }
    bool softUpdateDeferred() const { return _softDeferred; }
    bool updateDialogOpen() const { return _updateDialogOpen; }
    bool updateCheckRunning() const { return _updateCheckRunning; }
    bool phonePromptRunning() const { return _phoneRunning; }
    QTimer &promptTimer() { return _timer; }

Q_SIGNALS:
    void welcomeDecisionMade();
    void updateCheckFinished();
    void startupPromptsFinished();

private:
    QCoro::Task<> singleUpdateCheck(bool forceRefresh);
    QDateTime now() const;
    bool blocked() const { return _updateDialogOpen || _updateCheckRunning || _welcomePending || _welcomeVisible; }

    Hooks _h;
    bool _disposed = false;
    bool _welcomePending = false;
    bool _welcomeVisible = false;
    bool _welcomeDismissed = false;
    bool _softDeferred = false;
    bool _updateDialogOpen = false;
    bool _updateCheckRunning = false;
    bool _phoneRunning = false;
    bool _startupRunning = false;
    QTimer _timer;
    state::Subscription _syncEvents;
};

} // namespace app
