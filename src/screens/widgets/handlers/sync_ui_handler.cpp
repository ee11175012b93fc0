/*
 * Turns sync events into two visible reactions, the offline indicator and the invitation dialog,
 * with handle as the single point where live and queued events are sorted. Callbacks and the
 * dialog coroutine can outlive a subscription or the handler itself, so each keeps a weak pointer
 * to a shared counter plus the count it began with, and stops when either no longer holds.
 */
#include "screens/widgets/handlers/sync_ui_handler.h"

#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "screens/widgets/kit/post_frame.h"

namespace vel {

SyncUiHandler::SyncUiHandler(SyncService &syncService, NoInternetCubit &noInternet, InviteDialogOpener openInviteDialog)
    : _sync(syncService), _noInternet(noInternet), _openInvite(std::move(openInviteDialog)) {}

SyncUiHandler::~SyncUiHandler() { dispose(); }

void SyncUiHandler::initialize(QWidget *screen) {
    if (_initialized) return;
    _initialized = true;
    _screen = screen;
    const std::weak_ptr<int> alive = _generation;
    const int generation = *_generation;
    _subscription = _sync.listenSyncEvents([this, alive, generation](const SyncEvents &event) {
        auto a = alive.lock();
        if (!a || *a != generation || !mounted()) return;
        if (_ready) handle(event);
        else _pending.push_back(event);
    });
    kit::addPostFrameCallback(screen, [this, alive, generation]() {
        auto a = alive.lock();
        if (!a || *a != generation || !mounted()) return;
        _ready = true;
        // The queue is moved out first because handle can reach showOnce, which itself reads and
        // erases from _pending.
        auto events = std::move(_pending);
        _pending.clear();
        for (const auto &e : events) handle(e);
    });
}

void SyncUiHandler::dispose() {
    _subscription.cancel();
    // Callbacks from before this point compare with the old number and return, even if initialize
    // is called again at once.
    ++*_generation;
    _initialized = false;
    _ready = false;
    _dialogShown = false;
    _failingSince.reset();
    _pending.clear();
    _screen.clear();
}

void SyncUiHandler::handle(const SyncEvents &event) {
    if (!mounted()) return;
    if (const auto *c = std::get_if<InternetConnectionChangedEvent>(&event)) {
        if (!c->isConnected) _noInternet.showBanner();
        else if (!_failingSince) _noInternet.hideBanner(false);
    } else if (std::holds_alternative<SyncFailedEvent>(event)) {
        const QDateTime now = Clock::instance().now();
        if (!_failingSince) _failingSince = now;
        // No timer runs; the span is checked only when a run fails. Failures at 0, 40 and 65
        // seconds raise the icon at the third.
        if (_failingSince->secsTo(now) >= kFailuresShownAfterSeconds) _noInternet.showBanner();
    } else if (std::holds_alternative<UpdateStateMessageEvent>(event)) {
        _failingSince.reset();
        _noInternet.hideBanner(false);
    } else if (const auto *i = std::get_if<InviteEvent>(&event)) {
        auto task = showOnce(i->inviteInfo);
        Q_UNUSED(task);
    }
}

// The invitation is taken by value so that it lives in the coroutine while the dialog is open,
// after the event is gone.
QCoro::Task<> SyncUiHandler::showOnce(InviteInfo invite) {
    if (_dialogShown || !mounted() || !_openInvite) co_return;
    _dialogShown = true;
    const std::weak_ptr<int> alive = _generation;
    const int generation = *_generation;
    try {
        auto dialog = _openInvite(_screen, invite);
        co_await std::move(dialog);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("The invitation dialog failed"), QString::fromUtf8(e.what()));
    }
    // The handler may have been destroyed during the wait, so members are touched only after this
    // check; after a dispose the flag is already reset.
    auto a = alive.lock();
    if (!a || *a != generation || !mounted()) co_return;
    _dialogShown = false;
    if (!_pending.empty()) {
        SyncEvents next = _pending.front();
        _pending.erase(_pending.begin());
        handle(next);
    }
}

} // namespace vel
