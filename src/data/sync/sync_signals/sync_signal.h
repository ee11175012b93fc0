#pragma once

// What a sync session reports to the sync service while it runs, one signal at a time; the
// service awaits each before the session goes on.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <variant>

namespace vel {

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

using SyncSignal = std::variant<UpdateEmployeePhotoSignal, AvatarLoadingSignal, UpdateBoardPhotoSignal, AddEmployeeResultSignal>;

// The session's signal callback.
using SyncSignalCallback = std::function<QCoro::Task<>(SyncSignal)>;

} // namespace vel
