#include "domain/cubit/base_avatar/base_avatar_cubit.h"

#include "core/async/abandoned.h"
#include "core/helpers/safe_path.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"

#include <QFileInfo>
#include <QPointer>

namespace vel {

BaseAvatarCubit::BaseAvatarCubit(EmployeesService &employees, SyncService &sync, QString databasesFolder)
    : state::Cubit<BaseAvatarState>(BaseAvatarInitial{}), _employees(employees), _sync(sync),
      _folder(std::move(databasesFolder)) {
    QPointer<BaseAvatarCubit> self(this);
    _events = _sync.listenSyncEvents([self](const SyncEvents &event) {
        if (!self || self->_uid.isEmpty()) return;
        if (const auto *photos = std::get_if<EmployeePhotoChangedEvent>(&event)) {
            if (photos->uids.contains(self->_uid, Qt::CaseInsensitive)) self->look();
        } else if (std::holds_alternative<SyncFinishedEvent>(event) &&
                   std::holds_alternative<BaseAvatarLoading>(self->state())) {
            self->look();
        }
    });
}

BaseAvatarCubit::~BaseAvatarCubit() = default;

QCoro::Task<> BaseAvatarCubit::initialize(QString uid, QString email) {
    if (uid.isEmpty() && !email.isEmpty()) {
        QPointer<BaseAvatarCubit> self(this);
        emit(BaseAvatarLoading{});
        auto lookup = _employees.getOrganizationMemberByEmail(email);
        Persons person;
        try {
            person = co_await std::move(lookup);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            // An unknown colleague keeps the default picture.
        }
        if (!self) co_return;
        uid = person.uid;
    }
    fetchAvatar(uid);
}

void BaseAvatarCubit::fetchAvatar(const QString &uid) {
    _uid = uid;
    look();
}

void BaseAvatarCubit::look() {
    if (!safe_path::isUidShaped(_uid)) {
        emit(BaseAvatarLoaded{});
        return;
    }
    const auto path = safe_path::join(_folder, _uid + QStringLiteral(".png"), safe_path::Kind::Name);
    const QFileInfo info(path.value_or(QString()));
    if (path && info.isFile()) {
        // An empty file is a photo that never arrived whole: the default picture.
        if (info.size() > 0) emit(BaseAvatarLoaded{*path, info.lastModified()});
        else emit(BaseAvatarLoaded{});
        return;
    }
    if (_sync.isAvatarsLoadingNotifier().value()) emit(BaseAvatarLoading{});
    else emit(BaseAvatarLoaded{});
}

} // namespace vel
