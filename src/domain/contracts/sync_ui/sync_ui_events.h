#pragma once

// The events of the sync engine that need the user's eyes, and the stream the engine publishes
// them on. The engine sends InternetConnectionChangedEvent(true) when a run starts online and
// (false) when it skips a run because the server is unreachable, and InviteEvent when a director
// invites the user to an organisation. Every other event reaches the views as OtherSyncEvent.

#include "state/subscription.h"

#include <QString>
#include <functional>
#include <variant>

namespace vel {

struct InternetConnectionChangedEvent {
    bool isConnected = false;
    bool operator==(const InternetConnectionChangedEvent &) const = default;
};

struct InviteInfo {
    QString directorEmail;
    QString directorName;
    QString inviteUid;
    bool operator==(const InviteInfo &) const = default;
};

struct InviteEvent {
    InviteInfo invite;
    bool operator==(const InviteEvent &) const = default;
};

struct OtherSyncEvent {
    QString name;
    bool operator==(const OtherSyncEvent &) const = default;
};

using SyncUiEvent = std::variant<InternetConnectionChangedEvent, InviteEvent, OtherSyncEvent>;

// Where the sync engine's events come from: deliveries are queued on the main loop, in order.
class SyncUiEventSource {
public:
    virtual ~SyncUiEventSource() = default;
    [[nodiscard]] virtual state::Subscription listenSyncEvents(std::function<void(const SyncUiEvent &)> listener) = 0;
};

} // namespace vel
