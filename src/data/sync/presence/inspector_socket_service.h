#pragma once

// Presence: which board or card each colleague has open, and telling them where this user is.
// One WebSocket to the presence endpoint of the diagnostics and integrations server; it never
// reconnects by itself (the next connect() after a sync or a return to the foreground does).

#include "state/subscription.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// One user's presence; uids are trimmed and upper-cased.
struct InspectorUserPresence {
    QString userUid;
    bool isOnline = false;
    QString boardUid;
    QString cardBoardUid;
    QString cardUid;

    struct Changes {
        std::optional<QString> boardUid;
        std::optional<QString> cardBoardUid;
        std::optional<QString> cardUid;
        std::optional<bool> isOnline;
    };
    InspectorUserPresence copyWith(const Changes &c) const {
        InspectorUserPresence p = *this;
        if (c.boardUid) p.boardUid = *c.boardUid;
        if (c.cardBoardUid) p.cardBoardUid = *c.cardBoardUid;
        if (c.cardUid) p.cardUid = *c.cardUid;
        if (c.isOnline) p.isOnline = *c.isOnline;
        return p;
    }
    bool operator==(const InspectorUserPresence &) const = default;
};

// Everybody's presence, by user uid.
struct InspectorPresenceSnapshot {
    QMap<QString, InspectorUserPresence> users;
    bool operator==(const InspectorPresenceSnapshot &) const = default;
};

class InspectorSocketService {
public:
    virtual ~InspectorSocketService() = default;

    // Opens the connection unless one is open; joins a connect already in progress.
    virtual QCoro::Task<> connect() = 0;
    // Closes the connection and forgets the location.
    virtual QCoro::Task<> disconnect() = 0;
    // The user is on this board (the empty text: on none).
    virtual void showBoard(const QString &boardUid) = 0;
    // The user has this card of this board open.
    virtual void showCard(const QString &boardUid, const QString &cardUid) = 0;
    virtual void clearLocation() = 0;

    virtual InspectorPresenceSnapshot presence() const = 0;
    // Later snapshots only, on the main loop.
    [[nodiscard]] virtual state::Subscription
    listenPresence(std::function<void(const InspectorPresenceSnapshot &)> listener) = 0;
};

} // namespace vel
