#pragma once

// The signed-in user's own profile: name, e-mail (the login), phone and user uid, and changes of
// the name, phone, password and avatar picture. Name and phone are written locally and then
// synchronised; the password goes to the account API; the avatar is uploaded at once. The home
// shell creates one holder when it starts and loads it at once.

#include "state/bloc.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace vel {

class EmployeesService;
class SyncService;
class UserService;
class UserStorage;
struct AvatarRequest;

enum class ChangePasswordStatus {
    init,                     // nothing to show
    loading,                  // the request runs
    success,                  // changed and stored on this device
    incorrectCurrentPassword, // the server refused the old password
    unconfirmed,              // no answer: the new password may or may not be in force
    localSaveFailed,          // the server took it, this device failed to store it
    unknownError,             // the server refused for another reason
};

// States compare by identity: every emitted state is new (its serial tells it apart), except
// the one shared error state without e-mail, which is emitted only once in a row.
struct AccountStateIdentity {
    quint64 serial = 0;
    bool operator==(const AccountStateIdentity &o) const { return serial == o.serial; }
};
struct InitialCurrentUserPropertiesState : AccountStateIdentity {
    ChangePasswordStatus changePasswordStatus = ChangePasswordStatus::init;
};
struct LoadedCurrentUserPropertiesState : AccountStateIdentity {
    ChangePasswordStatus changePasswordStatus = ChangePasswordStatus::init;
    QString name;
    QString email; // the login the state was loaded for
    QString phone; // without the time-zone note
    std::optional<QString> userUid;
    QDateTime avatarUpdatedAt; // a change tells the avatar views to reload the picture
};
struct ErrorCurrentUserPropertiesState : AccountStateIdentity {
    ChangePasswordStatus changePasswordStatus = ChangePasswordStatus::init;
    std::optional<QString> email;
};
using AccountSettingsState = std::variant<InitialCurrentUserPropertiesState, LoadedCurrentUserPropertiesState,
                                          ErrorCurrentUserPropertiesState>;

std::optional<QString> emailOf(const AccountSettingsState &state);
ChangePasswordStatus statusOf(const AccountSettingsState &state);

struct LoadCurrentUserPropertiesEvent {};
struct UpdateCurrentUserNameEvent {
    QString name;
};
struct UpdateCurrentUserPhoneEvent {
    QString phone; // as entered
};
struct UpdateCurrentUserPasswordEvent {
    QString oldPassword;
    QString newPassword;
};
struct DismissPasswordChangeResultEvent {};
struct UpdateCurrentUserAvatarEvent {
    QString file; // the picture the user chose
};
using AccountSettingsEvent =
        std::variant<LoadCurrentUserPropertiesEvent, UpdateCurrentUserNameEvent, UpdateCurrentUserPhoneEvent,
                     UpdateCurrentUserPasswordEvent, DismissPasswordChangeResultEvent, UpdateCurrentUserAvatarEvent>;

class AccountSettingsBloc : public state::Bloc<AccountSettingsEvent, AccountSettingsState> {
public:
    // File steps of the avatar: the re-encoding of the chosen picture to a PNG without
    // metadata (source, target; on a worker thread), and the move of the prepared file.
    using FileStep = std::function<QCoro::Task<>(QString source, QString target)>;
    struct Dependencies {
        EmployeesService *employees = nullptr;
        SyncService *sync = nullptr;
        UserService *userService = nullptr; // the account API and upload client
        UserStorage *userStorage = nullptr;
        QString databasesFolder;     // where "<user uid>.png" lives
        FileStep prepareAvatarImage; // empty: re-encode through the image helper on a worker thread
        FileStep moveAvatarFile;     // empty: rename
        std::function<void(const QString &path)> evictImage; // drops a file from the views' image cache
    };

    explicit AccountSettingsBloc(Dependencies deps);
    ~AccountSettingsBloc() override;
    QCoro::Task<> close() override;

    // The one error state without e-mail and with status init.
    static const ErrorCurrentUserPropertiesState &noAccountState();
    // The signed-in user's avatar file.
    QString avatarPath(const QString &userUid) const;

private:
    using Emit = state::Emitter<AccountSettingsState>;
    QCoro::Task<> loadInfo(Emit &emit);
    QCoro::Task<> updatePhone(QString phone, Emit &emit);
    QCoro::Task<> updateName(QString name, Emit &emit);
    QCoro::Task<> updatePassword(QString oldPassword, QString newPassword, Emit &emit);
    QCoro::Task<> updateAvatar(QString file, Emit &emit);
    QCoro::Task<> commitAvatar(AvatarRequest &request, Emit &emit);
    void removeFile(const QString &path) const;
    AccountSettingsState withStatus(ChangePasswordStatus status);
    template <class S>
    S next(const S &from) {
        S s = from;
        s.serial = ++_serial;
        return s;
    }

    Dependencies _d;
    state::Subscription _sub;
    quint64 _serial = 0;
    quint64 _avatarSelection = 0;
    // The chain of avatar commits: each waits for the one before it, failed or not.
    QFuture<void> _avatarCommitQueue;
};

} // namespace vel
