#pragma once

// What a synchronisation did, as the sync service tells the rest of the application. Every event
// is an immutable value; the sync service is the only publisher.

#include "core/helpers/enums.h"
#include "domain/models/auth/verify_user/verify_user_response.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <variant>

namespace vel {

// A request passed the reachability probe and is being queued.
struct SyncStartedEvent {
    bool operator==(const SyncStartedEvent &) const = default;
};

// A run ended, successfully or not.
struct SyncFinishedEvent {
    bool operator==(const SyncFinishedEvent &) const = default;
};

// Data of these entity types changed; the lists name the tasks and cards added or changed, and
// those deleted. mainData alone with four empty lists is the general refresh closing every run.
struct DataChangedEvent {
    QSet<EntityType> entityTypes;
    QStringList taskUids;
    QStringList deletedTaskUids;
    QStringList cardUids;
    QStringList deletedCardUids;

    bool contains(EntityType type) const { return entityTypes.contains(type); }
    bool operator==(const DataChangedEvent &) const = default;
};

// The sync server was found reachable (true) or not (false).
struct InternetConnectionChangedEvent {
    bool isConnected = false;
    bool operator==(const InternetConnectionChangedEvent &) const = default;
};

// A run passed the reachability probe and then failed: the server refused or broke off an
// answer, or what it sent could not be applied. Published before that run's SyncFinishedEvent.
struct SyncFailedEvent {
    bool operator==(const SyncFailedEvent &) const = default;
};

// A session completed with all its follow-up steps; open screens reload their data.
struct UpdateStateMessageEvent {
    bool operator==(const UpdateStateMessageEvent &) const = default;
};

// The sync session expired and cannot be renewed: the user must sign in again.
struct AuthExpiredEvent {
    bool operator==(const AuthExpiredEvent &) const = default;
};

// The photos of these users or employees (keyed by user uid) were stored anew.
struct EmployeePhotoChangedEvent {
    QStringList uids;
    bool operator==(const EmployeePhotoChangedEvent &) const = default;
};

// A board cover was stored anew.
struct BoardPhotoChangedEvent {
    bool operator==(const BoardPhotoChangedEvent &) const = default;
};

// The server answered the request to add the employee with this e-mail; errorCode 0 is added.
struct AddEmployeeResultEvent {
    QString email;
    qint64 errorCode = 0;
    QString errorString;
    bool operator==(const AddEmployeeResultEvent &) const = default;
};

// The user has a pending invitation to an organisation.
struct InviteEvent {
    InviteInfo inviteInfo;
    bool operator==(const InviteEvent &other) const {
        return inviteInfo.emailDirector == other.inviteInfo.emailDirector &&
                inviteInfo.nameDirector == other.inviteInfo.nameDirector &&
                inviteInfo.uidInvite == other.inviteInfo.uidInvite;
    }
};

using SyncEvents = std::variant<SyncStartedEvent, SyncFinishedEvent, DataChangedEvent, InternetConnectionChangedEvent,
                                UpdateStateMessageEvent, AuthExpiredEvent, EmployeePhotoChangedEvent,
                                BoardPhotoChangedEvent, AddEmployeeResultEvent, InviteEvent, SyncFailedEvent>;

} // namespace vel
