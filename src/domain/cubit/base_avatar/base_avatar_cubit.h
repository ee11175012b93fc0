#pragma once

// Finds the photo of one employee for a round user picture: "<uid>.png" in the databases folder.
// While the sync service is still downloading employee photos, a missing photo counts as
// loading; otherwise it gives the default picture. A new photo stored by the sync service, or
// the end of a sync session while loading, looks again.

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

private:
    void look();
    EmployeesService &_employees;
    SyncService &_sync;
    QString _folder;
    QString _uid;
    state::Subscription _events;
};

} // namespace vel
