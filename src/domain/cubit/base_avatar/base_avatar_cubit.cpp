#include "domain/cubit/base_avatar/base_avatar_cubit.h"

#include "core/async/abandoned.h"
#include "core/errors/type_name.h"
#include "core/helpers/safe_path.h"
#include "core/utils/images/avatar_file.h"
#include "core/utils/logger/logger.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cstdlib>
#include <typeinfo>

namespace vel {

namespace {
// A photo that keeps vanishing between the look and the show is given up after a few tries.
constexpr int kLookAttempts = 3;

} // namespace

BaseAvatarCubit::BaseAvatarCubit(EmployeesService &employees, SyncService &sync, QString databasesFolder)
    : state::Cubit<BaseAvatarState>(BaseAvatarInitial{}), _employees(employees), _sync(sync),
      _folder(std::move(databasesFolder)) {
    QPointer<BaseAvatarCubit> self(this);
    _events = _sync.listenSyncEvents([self](const SyncEvents &event) {
        if (!self || !self->_initialised) return;
        if (const auto *photos = std::get_if<EmployeePhotoChangedEvent>(&event)) {
            if (photos->uids.contains(self->_uid, Qt::CaseInsensitive)) self->look();
        } else if (std::holds_alternative<SyncFinishedEvent>(event) &&
                   std::holds_alternative<BaseAvatarLoading>(self->state())) {
            self->look();
        }
    });
    _bus = TasksEventBus::instance().listenTo<CurrentUserAvatarUpdatedEvent>(
            [self](const CurrentUserAvatarUpdatedEvent &e) {
                if (self && !self->_uid.isEmpty() && e.userKey.compare(self->_uid, Qt::CaseInsensitive) == 0)
                    self->fetchAvatar(e.userKey);
            });
    _loading = _sync.isAvatarsLoadingNotifier().watch([self](bool) {
        if (self) self->fetchAvatar(self->_uid);
    });
}

BaseAvatarCubit::~BaseAvatarCubit() = default;

void BaseAvatarCubit::onClosing() {
    _loading = {};
    _events = {};
    _bus = {};
}

QCoro::Task<> BaseAvatarCubit::initialize(QString uid, QString email) {
    QPointer<BaseAvatarCubit> self(this);
    if (uid.isEmpty() && !email.isEmpty()) {
        auto lookup = _employees.getOrganizationMemberByEmail(email);
        Persons person;
        try {
            person = co_await std::move(lookup);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            // An unknown colleague keeps the default picture.
        }
        if (!self || isClosed()) co_return;
        uid = person.uid;
    }
    _uid = uid;
    if (isClosed()) co_return;
    _initialised = true;
    look();
}

void BaseAvatarCubit::fetchAvatar(const QString &uid) {
    if (!mayPublish()) return;
    if (uid != _uid) {
        _uid = uid;
        _shownModified.reset();
    }
    look();
}

void BaseAvatarCubit::look(int attempt) {
    if (!mayPublish()) return;
    // A uid that is not uid-shaped (an empty one included) never reaches the file system.
    if (!safe_path::isUidShaped(_uid)) {
        emit(BaseAvatarLoaded{});
        return;
    }
    try {
        const auto path = safe_path::join(_folder, _uid + QStringLiteral(".png"), safe_path::Kind::Name);
        if (!path) throw std::runtime_error("avatar path refused");
        const QFileInfo info(*path);
        if (info.isFile()) {
            // An empty file is a photo that never arrived whole: the default picture.
            if (info.size() == 0) {
                _shownModified.reset();
                emit(BaseAvatarLoaded{});
                return;
            }
            if (_shownModified && *_shownModified == info.lastModified()) return; // nothing changed
            if (looksLikeGifOrWebpFile(*path)) freezeAnimatedAvatar(*path);
            if (!mayPublish()) return;
            const QFileInfo after(*path);
            if (after.isFile() && after.size() > 0) {
                _shownModified = after.lastModified();
                emit(BaseAvatarLoaded{*path, *_shownModified});
            } else if (attempt + 1 < kLookAttempts) {
                look(attempt + 1); // it went away meanwhile: look again
            } else {
                _shownModified.reset();
                emit(BaseAvatarLoaded{});
            }
            return;
        }
        _shownModified.reset();
        const bool loading = _sync.isAvatarsLoadingNotifier().value();
        logger().debug(QStringLiteral("Локального аватара нет: isLoading=") +
                       (loading ? QStringLiteral("true") : QStringLiteral("false")));
        if (loading) emit(BaseAvatarLoading{});
        else emit(BaseAvatarLoaded{});
    } catch (const std::exception &e) {
        if (!mayPublish()) return;
        logger().debug(QStringLiteral("Не удалось прочитать локальный аватар: ") + typeName(e));
        emit(BaseAvatarLoaded{});
    }
}

// Replaces an animated photo by its first frame as PNG, unless the file changed meanwhile: a
// photo the sync stored after it was read is never overwritten with a stale frame.
void BaseAvatarCubit::freezeAnimatedAvatar(const QString &path) {
    const QString uid = _uid;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("avatar not readable");
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) return;
    const std::optional<QByteArray> png = firstFrameAsPng(bytes);
    if (!png) return; // one frame, or nothing decodable: the file stays as it is
    QPointer<BaseAvatarCubit> self(this);
    writeAvatarFile(path, *png, [self, uid, path, bytes] {
        if (!self || self->isClosed() || self->_uid != uid) return false;
        QFile now(path);
        return now.open(QIODevice::ReadOnly) && now.readAll() == bytes;
    });
}

} // namespace vel
