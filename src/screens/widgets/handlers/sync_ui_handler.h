#pragma once

// The home screen's reactions to the sync engine: the no-internet icon follows the server's
// reachability, and an invitation to an organisation opens the invitation dialog. Events that
// arrive before the screen's first frame wait for it; a second dialog never stacks on the first
// (an invitation that arrives while one is open is dropped).
//
// Runs that reach the server and fail raise the icon too, once they have failed for a minute
// without a run getting through in between (one refused answer that the next retry mends shows
// nothing); while they keep failing, a run that passes the reachability probe does not lower it,
// and the next run that completes does.

#include "data/services/sync_service/sync_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vel {

class NoInternetCubit;

class SyncUiHandler {
public:
    // How long runs fail before the icon shows.
    static constexpr qint64 kFailuresShownAfterSeconds = 60;

    // Opens the invitation dialog over the screen and completes when it closed.
    using InviteDialogOpener = std::function<QCoro::Task<>(QWidget *screen, const InviteInfo &invite)>;

    SyncUiHandler(SyncService &syncService, NoInternetCubit &noInternet, InviteDialogOpener openInviteDialog);
    ~SyncUiHandler();

    // Subscribes to the events; reactions happen while screen exists. A second call does nothing.
    void initialize(QWidget *screen);
    // Ends the subscription and forgets everything; a later initialize starts afresh.
    void dispose();

    bool isReady() const { return _ready; }
    bool isDialogShown() const { return _dialogShown; }
    int pendingCount() const { return int(_pending.size()); }

private:
    void handle(const SyncEvents &event);
    QCoro::Task<> showOnce(InviteInfo invite);
    bool mounted() const { return !_screen.isNull(); }

    SyncService &_sync;
    NoInternetCubit &_noInternet;
    InviteDialogOpener _openInvite;
    state::Subscription _subscription;
    QPointer<QWidget> _screen;
    bool _initialized = false;
    std::vector<SyncEvents> _pending;
    bool _ready = false;
    bool _dialogShown = false;
    std::optional<QDateTime> _failingSince; // the first failed run since the last complete one
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

} // namespace vel
