#pragma once

// What a sync session reports to the sync service while it runs, one signal at a time; the
// service awaits each before the session goes on.

#include "domain/models/auth/verify_user/verify_user_response.h"
#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/process_all_response/process_all_response.h"
#include "domain/models/put_all_response/put_all_response.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

namespace vel {

// The session ran to its end.
struct OkSignal {};
// The session ended on a failure; message is the failure's text.
struct ErrorSignal {
    QString message;
    QString stackTrace;
};
// An answer's task part listed at least one object.
struct TaskChangedSignal {};
// The ProcessAll answer has been applied.
struct ProcessAllSignal {
    ResponseProcessAll response;
};
// The PutAll step is over; none when no answer came.
struct PutAllSignal {
    std::optional<PutAllResponse> response;
};
// The session changes have been applied.
struct GetSessionChangesSignal {
    GetSessionChangesResponse response;
};
// VerifyUser reported a pending invitation; the session stops.
struct InviteSignal {
    InviteInfo inviteInfo;
};
// VerifyUser answered that the server does not know the session (25); the session stops.
struct NoSessionIdSignal {};

// The photo files of these uids (User_photos and Users uids) were rewritten.
struct UpdateEmployeePhotoSignal {
    QStringList uids;
    bool operator==(const UpdateEmployeePhotoSignal &) const = default;
};
// Avatar downloads start (true) or end (false).
struct AvatarLoadingSignal {
    bool isLoading = false;
    bool operator==(const AvatarLoadingSignal &) const = default;
};
// At least one board cover file was created or deleted.
struct UpdateBoardPhotoSignal {
    bool operator==(const UpdateBoardPhotoSignal &) const = default;
};
// The server's answer to inviting a member.
struct AddEmployeeResultSignal {
    QString email;
    qint64 errorCode = 0;
    QString errorString;
    bool operator==(const AddEmployeeResultSignal &) const = default;
};

using SyncSignal = std::variant<UpdateEmployeePhotoSignal, AvatarLoadingSignal, UpdateBoardPhotoSignal,
                                AddEmployeeResultSignal, OkSignal, ErrorSignal, TaskChangedSignal, ProcessAllSignal,
                                PutAllSignal, GetSessionChangesSignal, InviteSignal, NoSessionIdSignal>;

// The signal's name, for logs and tests ("OkSignal", "ErrorSignal", ...).
QString syncSignalName(const SyncSignal &signal);

// The session's signal callback.
using SyncSignalCallback = std::function<QCoro::Task<>(SyncSignal)>;

} // namespace vel
