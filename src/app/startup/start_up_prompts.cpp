/*
 * Decides when the update dialog and the phone prompt may appear, and in what order. The start-up
 * run waits for the welcome decision, checks for an update, then tries the phone prompt; closing
 * the welcome starts a second run that waits for the first and picks up a deferred soft update.
 * Timer ticks, sync events and a resume enter through the same two check methods. Flags shared by
 * these runs keep the prompts apart, and after a wait the code looks at a QPointer before touching
 * members, since the object may be gone.
 */
#include "app/startup/start_up_prompts.h"

#include "core/async/async.h"
#include "core/async/signal_wait.h"
#include "core/helpers/enums.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/contracts/integrations/deep_link_service.h"
#include "domain/services/profile_phone_prompt_service/profile_phone_prompt_service.h"
#include "platform/preferences/preferences_store.h"

#include <QCoroSignal>
#include <QPointer>

namespace app {

using vel::AppUpdateCheckResult;
using vel::AppUpdateType;

bool hasPendingLaunchLink() { return vel::DeepLinkService::instance().hasPendingLaunchAction(); }

QCoro::Task<AppUpdateCheckResult> RemoteConfigService::checkForUpdate(bool) {
    // With type none, singleUpdateCheck stops before any dialog; the refresh flag makes no
    // difference here.
    co_return AppUpdateCheckResult{AppUpdateType::none, _version, _version, _version};
}

StartupPrompts::StartupPrompts(Hooks hooks, QObject *parent) : QObject(parent), _h(std::move(hooks)) {
    // Only the interval is set here; the ticks begin with listenToPromptTriggers.
    _timer.setInterval(_h.promptIntervalMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        auto check = checkAndShowPhonePrompt();
        vel::async::detach(std::move(check), QStringLiteral("Phone prompt"));
    });
}

StartupPrompts::~StartupPrompts() { dispose(); }

void StartupPrompts::dispose() {
    // Set before the signals below, because a run they wake tells from this flag that it must end;
    // its QPointer is not yet null while the destructor is running.
    _disposed = true;
    _timer.stop();
    _syncEvents.cancel();
    // The runs waiting for one of these go on now, see the prompts are over and end, instead of
    // staying suspended for ever.
    Q_EMIT welcomeDecisionMade();
    Q_EMIT updateCheckFinished();
    Q_EMIT startupPromptsFinished();
}

QDateTime StartupPrompts::now() const { return _h.now ? _h.now() : vel::Clock::instance().now(); }

// Has to come before runStartupPrompts, which waits for the decision only if this flag is already
// set.
void StartupPrompts::setWelcomePending() { _welcomePending = true; }

void StartupPrompts::welcomeDecided(bool visible) {
    // Both flags change before the signal, so the run it wakes sees the outcome and not the
    // pending state.
    _welcomePending = false;
    _welcomeVisible = visible;
    Q_EMIT welcomeDecisionMade();
}

void StartupPrompts::welcomeClosed() {
    // Closing a welcome that is not shown does nothing, so a repeated close cannot start a second
    // run.
    if (!_welcomeVisible) return;
    _welcomeVisible = false;
    _welcomeDismissed = true;
    auto run = runPostWelcomePrompts();
    vel::async::detach(std::move(run), QStringLiteral("Post-welcome prompts"));
}

QCoro::Task<> StartupPrompts::runStartupPrompts() {
    QPointer<StartupPrompts> self(this);
    // Set before the first wait, so that a welcome closed at any point of this run makes the
    // post-welcome run queue behind it.
    _startupRunning = true;
    if (_welcomePending) {
        auto decided = vel::async::nextSignal(this, &StartupPrompts::welcomeDecisionMade);
        co_await std::move(decided);
    }
    if (!self) co_return;
    std::exception_ptr error;
    if (!_disposed) {
        try {
            auto update = checkAndShowAppUpdate(false);
            co_await std::move(update);
            // Once the welcome was closed, the phone prompt belongs to runPostWelcomePrompts,
            // which is waiting for this run to finish.
            if (self && !_disposed && !_welcomeDismissed) {
                auto phone = checkAndShowPhonePrompt();
                co_await std::move(phone);
            }
        } catch (...) {
            // Kept until the flag is cleared and the signal sent; thrown at once, it would leave
            // the post-welcome run waiting for a signal that never comes.
            error = std::current_exception();
        }
    }
    if (!self) co_return;
    _startupRunning = false;
    Q_EMIT startupPromptsFinished();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<> StartupPrompts::runPostWelcomePrompts() {
    QPointer<StartupPrompts> self(this);
    if (_startupRunning) {
        auto finished = vel::async::nextSignal(this, &StartupPrompts::startupPromptsFinished);
        co_await std::move(finished);
    }
    if (!self || _disposed) co_return;
    // The result of the first check was not kept, so a deferred soft update is looked up again.
    // The flag is cleared first, and the new check may set it anew.
    if (_softDeferred) {
        _softDeferred = false;
        auto update = checkAndShowAppUpdate(false);
        co_await std::move(update);
        if (!self || _disposed) co_return;
    }
    auto phone = checkAndShowPhonePrompt();
    co_await std::move(phone);
}

QCoro::Task<> StartupPrompts::checkAndShowAppUpdate(bool forceRefresh) {
    if (_disposed) co_return;
    QPointer<StartupPrompts> self(this);
    // A run lasts until its dialog has closed, so a caller that joins here also waits for that,
    // then returns without a check of its own.
    if (_updateCheckRunning) {
        auto finished = vel::async::nextSignal(this, &StartupPrompts::updateCheckFinished);
        co_await std::move(finished);
        co_return;
    }
    if (_updateDialogOpen) co_return;
    _updateCheckRunning = true;
    std::exception_ptr error;
    try {
        auto check = singleUpdateCheck(forceRefresh);
        co_await std::move(check);
    } catch (...) {
        // Held back so that the flag is reset and the waiting callers wake first; a flag left set
        // would block the phone prompt from then on.
        error = std::current_exception();
    }
    if (!self) co_return;
    _updateCheckRunning = false;
    Q_EMIT updateCheckFinished();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<> StartupPrompts::singleUpdateCheck(bool forceRefresh) {
    if (!_h.checkForUpdate) co_return;
    QPointer<StartupPrompts> self(this);
    auto check = _h.checkForUpdate(forceRefresh);
    const AppUpdateCheckResult result = co_await std::move(check);
    if (!self || _disposed || result.type == AppUpdateType::none || _updateDialogOpen) co_return;
    const bool soft = result.type == AppUpdateType::soft;
    if (soft) {
        // Tested before the welcome, so a postponed update is not marked as deferred. Updates of
        // other types skip both tests and may show over the welcome.
        if (!softUpdateMayShow()) co_return;
        if (_welcomePending || _welcomeVisible) {
            _softDeferred = true;
            co_return;
        }
    }
    if (!_h.showUpdateDialog) co_return;
    _updateDialogOpen = true;
    // Shared by the two callbacks and this run, which reads it after the dialog has closed.
    auto chosen = std::make_shared<bool>(false);
    auto later = [this, self, chosen] {
        *chosen = true;
        if (!self) return;
        auto postpone = postponeUntilTomorrow();
        vel::async::detach(std::move(postpone), QStringLiteral("Update later"));
    };
    auto update = [chosen] { *chosen = true; };
    std::exception_ptr error;
    try {
        auto dialog = _h.showUpdateDialog(result, later, update);
        co_await std::move(dialog);
        // A soft update dialog closed without a choice counts as "later".
        if (self && soft && !*chosen) {
            auto postpone = postponeUntilTomorrow();
            co_await std::move(postpone);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    _updateDialogOpen = false;
    if (error) std::rethrow_exception(error);
}

// Leans towards showing: no store, a failed read, no stored value or an unreadable one all give
// true.
bool StartupPrompts::softUpdateMayShow() const {
    if (!_h.prefs) return true;
    std::optional<QString> stored;
    try {
        stored = _h.prefs->getString(kRemindLaterKey);
    } catch (...) {
        return true;
    }
    if (!stored) return true;
    QDateTime at = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(*stored, Qt::ISODate);
    if (!at.isValid()) return true;
    // The stored moment itself is allowed: with midnight stored, 23:59 before it gives false and
    // 00:00 gives true.
    return !(now() < at);
}

QCoro::Task<> StartupPrompts::postponeUntilTomorrow() {
    if (!_h.prefs) co_return;
    // Postponed on Monday at 15:30, this gives Tuesday 00:00, so the pause lasts at most until the
    // day changes. The text carries no offset and is read back as local time.
    const QDateTime midnight(now().toLocalTime().date().addDays(1), QTime(0, 0));
    auto write = _h.prefs->setString(kRemindLaterKey, midnight.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    co_await std::move(write);
}

QCoro::Task<> StartupPrompts::checkAndShowPhonePrompt() {
    // Nothing suspends between this test and setting _phoneRunning, so a tick and a sync event
    // cannot both open the prompt.
    if (_disposed || !_h.phone || _phoneRunning || blocked()) co_return;
    QPointer<StartupPrompts> self(this);
    _phoneRunning = true;
    try {
        auto ask = _h.phone->canShow(now());
        const bool can = co_await std::move(ask);
        // Asked again because an update check may have started while canShow was awaited.
        if (self && !_disposed && can && !blocked() && _h.showPhonePrompt) {
            auto dialog = _h.showPhonePrompt();
            const std::optional<PhonePromptAction> action = co_await std::move(dialog);
            if (self) {
                if (action == PhonePromptAction::addPhone) {
                    // The prompt stops only once a number is there; without one it asks again
                    // later, as after a close.
                    bool saved = false;
                    if (_h.addPhone) {
                        auto add = _h.addPhone();
                        saved = co_await std::move(add);
                    }
                    if (self && saved) {
                        auto never = _h.phone->neverShowForCurrentUser();
                        co_await std::move(never);
                    } else if (self) {
                        auto later = _h.phone->postponeForCurrentUser(now());
                        co_await std::move(later);
                    }
                } else if (action == PhonePromptAction::neverShow) {
                    auto never = _h.phone->neverShowForCurrentUser();
                    co_await std::move(never);
                } else {
                    // Reached for a close and for no answer at all, since an empty optional equals
                    // neither action.
                    auto later = _h.phone->postponeForCurrentUser(now());
                    co_await std::move(later);
                }
            }
        }
    } catch (const std::exception &e) {
        vel::logger().warning(QStringLiteral("Phone prompt: ") + QString::fromUtf8(e.what()));
    }
    if (self) _phoneRunning = false;
}

QCoro::Task<> StartupPrompts::onResumed() {
    QPointer<StartupPrompts> self(this);
    try {
        // Forced, unlike the start-up check. If it fails, this resume shows no phone prompt
        // either.
        auto update = checkAndShowAppUpdate(true);
        co_await std::move(update);
    } catch (const std::exception &e) {
        vel::logger().error(QStringLiteral("Update check failed on resume"), QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self) co_return;
    auto phone = checkAndShowPhonePrompt();
    co_await std::move(phone);
}

void StartupPrompts::listenToPromptTriggers(vel::SyncService *sync) {
    // Starts even without a sync service, so the timer alone can still bring the prompt.
    _timer.start();
    if (!sync) return;
    QPointer<StartupPrompts> self(this);
    _syncEvents = sync->listenSyncEvents([self](const vel::SyncEvents &event) {
        bool ask = std::holds_alternative<vel::SyncFinishedEvent>(event);
        // Of the data changes, only those touching users or mainData ask again; a finished sync
        // does so whatever it brought.
        if (const auto *changed = std::get_if<vel::DataChangedEvent>(&event))
            ask = changed->contains(vel::EntityType::users) || changed->contains(vel::EntityType::mainData);
        if (!ask || !self) return;
        // After the next frame, when the view is still there.
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            auto check = self->checkAndShowPhonePrompt();
            vel::async::detach(std::move(check), QStringLiteral("Phone prompt"));
        });
    });
}

} // namespace app
