#pragma once

// Finds the photo of one employee for a round user picture: "<uid>.png" in the databases folder.
// While the sync service is still downloading employee photos, a missing photo counts as
// loading; otherwise it gives the default picture. A new photo stored by the sync service, the
// user's own new picture, or a change of the photos-loading flag looks again. An animated photo
// (GIF or WebP) is replaced in place by its first frame, so pictures never move; an unchanged
// file (same modification time) is not shown again.

#include "state/cubit.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

namespace vel {

class EmployeesService;
class SyncService;

struct BaseAvatarInitial {
    bool operator==(const BaseAvatarInitial &) const = default;
};
struct BaseAvatarLoading {
    bool operator==(const BaseAvatarLoading &) const = default;
};
struct BaseAvatarLoaded {
    std::optional<QString> file; // none: the default picture
    std::optional<QDateTime> lastModified;
    bool operator==(const BaseAvatarLoaded &) const = default;
};
using BaseAvatarState = std::variant<BaseAvatarInitial, BaseAvatarLoading, BaseAvatarLoaded>;

class BaseAvatarCubit : public state::Cubit<BaseAvatarState> {
public:
    BaseAvatarCubit(EmployeesService &employees, SyncService &sync, QString databasesFolder);
    ~BaseAvatarCubit() override;

    // Resolves the uid from the e-mail when the uid is empty, then looks for the photo.
    QCoro::Task<> initialize(QString uid, QString email);
    // Looks for the photo of that uid. A uid that is not uid-shaped never reaches the file
    // system: it gives the default picture.
    void fetchAvatar(const QString &uid);
    QString uid() const { return _uid; }

protected:
    void onClosing() override;

private:
    void look(int attempt = 0);
    void freezeAnimatedAvatar(const QString &path);
    bool mayPublish() const { return !isClosed() && _initialised; }

    EmployeesService &_employees;
    SyncService &_sync;
    QString _folder;
    QString _uid;
    std::optional<QDateTime> _shownModified; // of the file last shown
    bool _initialised = false;
    state::Subscription _loading;
    state::Subscription _events;
    state::Subscription _bus;
};

} // namespace vel
