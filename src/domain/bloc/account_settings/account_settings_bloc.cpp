#include "domain/bloc/account_settings/account_settings_bloc.h"

#include "core/async/abandoned.h"
#include "core/errors/errors.h"
#include "core/extensions/string_extension.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/utils/logger/logger.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/user_service/user_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/models/upload_photo_request/upload_photo_request.h"
#include "domain/stream/event_buses.h"

#include <QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QUuid>
#include <limits>

namespace vel {

namespace {
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

ErrorCurrentUserPropertiesState makeNoAccountState() {
    ErrorCurrentUserPropertiesState s;
    s.serial = std::numeric_limits<quint64>::max();
    return s;
}
} // namespace

std::optional<QString> emailOf(const AccountSettingsState &state) {
    if (const auto *l = std::get_if<LoadedCurrentUserPropertiesState>(&state)) return l->email;
    if (const auto *e = std::get_if<ErrorCurrentUserPropertiesState>(&state)) return e->email;
    return std::nullopt;
}

ChangePasswordStatus statusOf(const AccountSettingsState &state) {
    return std::visit([](const auto &s) { return s.changePasswordStatus; }, state);
}

const ErrorCurrentUserPropertiesState &AccountSettingsBloc::noAccountState() {
    static const ErrorCurrentUserPropertiesState s = makeNoAccountState();
    return s;
}

// One avatar request: what it remembered when it began, and its files.
struct AvatarRequest {
    quint64 number = 0;
    QString uid;
    std::optional<QString> login;
    std::optional<QString> session;
    QString chosen, temporary, backup, final;
    QList<QPair<QString, std::optional<QString>>> fields;
    bool hadPrevious = false;
    bool restoreInProgress = false;
};

AccountSettingsBloc::AccountSettingsBloc(Dependencies deps)
    : Bloc(InitialCurrentUserPropertiesState{}), _d(std::move(deps)) {
    if (!_d.prepareAvatarImage)
        _d.prepareAvatarImage = [](QString source, QString target) -> QCoro::Task<> {
            auto job = removeExifMetadataInIsolate(target, source);
            co_await std::move(job);
        };
    if (!_d.moveAvatarFile)
        _d.moveAvatarFile = [](QString source, QString target) -> QCoro::Task<> {
            if (QFile::exists(target) && !QFile::remove(target))
                throw PlatformError(QStringLiteral("The avatar file could not be replaced"));
            if (!QFile::rename(source, target))
                throw PlatformError(QStringLiteral("The avatar file could not be moved"));
            co_return;
        };
    on<LoadCurrentUserPropertiesEvent>(
            [this](const LoadCurrentUserPropertiesEvent &, Emit &emit) { return loadInfo(emit); });
    on<UpdateCurrentUserNameEvent>(
            [this](const UpdateCurrentUserNameEvent &e, Emit &emit) { return updateName(e.name, emit); });
    on<UpdateCurrentUserPhoneEvent>(
            [this](const UpdateCurrentUserPhoneEvent &e, Emit &emit) { return updatePhone(e.phone, emit); });
    on<UpdateCurrentUserPasswordEvent>([this](const UpdateCurrentUserPasswordEvent &e, Emit &emit) {
        return updatePassword(e.oldPassword, e.newPassword, emit);
    });
    on<DismissPasswordChangeResultEvent>([this](const DismissPasswordChangeResultEvent &, Emit &emit) -> QCoro::Task<> {
        const ChangePasswordStatus status = statusOf(state());
        if (status == ChangePasswordStatus::init || status == ChangePasswordStatus::loading) co_return;
        emit(withStatus(ChangePasswordStatus::init));
    });
    on<UpdateCurrentUserAvatarEvent>(
            [this](const UpdateCurrentUserAvatarEvent &e, Emit &emit) { return updateAvatar(e.file, emit); });
    if (_d.sync)
        _sub = _d.sync->listenSyncEvents([this](const SyncEvents &e) {
            if (const auto *changed = std::get_if<DataChangedEvent>(&e))
                if (changed->contains(EntityType::users)) add(LoadCurrentUserPropertiesEvent{});
        });
}

AccountSettingsBloc::~AccountSettingsBloc() = default;

QCoro::Task<> AccountSettingsBloc::close() {
    _sub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

QString AccountSettingsBloc::avatarPath(const QString &userUid) const {
    return _d.databasesFolder + QLatin1Char('/') + userUid + QStringLiteral(".png");
}

// The current state with another status; the initial state has none to change.
AccountSettingsState AccountSettingsBloc::withStatus(ChangePasswordStatus status) {
    return std::visit(
            [&](const auto &s) -> AccountSettingsState {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, InitialCurrentUserPropertiesState>) return s;
                else {
                    S copy = this->next(s);
                    copy.changePasswordStatus = status;
                    return copy;
                }
            },
            state());
}

QCoro::Task<> AccountSettingsBloc::loadInfo(Emit &emit) {
    const std::optional<QString> login = _d.userStorage->readUserLogin();
    if (!login) {
        emit(noAccountState());
        co_return;
    }
    const std::optional<EmployeeResponse> user = _d.userStorage->readUserData();
    auto phoneJob = _d.employees->getCurrentUserPhone();
    const std::optional<QString> phone = co_await std::move(phoneJob);
    if (emit.isGone()) co_return;
    if (_d.userStorage->readUserLogin() != login) co_return; // the account changed meanwhile
    const std::optional<QString> uid = _d.userStorage->readUserUid();
    const ChangePasswordStatus status = emailOf(state()) == login ? statusOf(state()) : ChangePasswordStatus::init;
    if (!user) {
        ErrorCurrentUserPropertiesState s;
        s.serial = ++_serial;
        s.email = login;
        s.changePasswordStatus = status;
        emit(std::move(s));
        co_return;
    }
    LoadedCurrentUserPropertiesState s;
    s.serial = ++_serial;
    s.changePasswordStatus = status;
    s.name = user->name;
    s.email = *login;
    s.phone = extractPhoneNumber(phone);
    s.userUid = uid;
    s.avatarUpdatedAt = QDateTime::currentDateTimeUtc();
    emit(std::move(s));
}

QCoro::Task<> AccountSettingsBloc::updatePhone(QString phone, Emit &emit) {
    const std::optional<QString> uid = _d.userStorage->readUserUid();
    if (!uid) co_return;
    auto update = _d.employees->updatePhoneCurrentUser(*uid, phone);
    co_await std::move(update);
    if (emit.isGone()) co_return;
    if (const auto *loaded = std::get_if<LoadedCurrentUserPropertiesState>(&state())) {
        auto s = next(*loaded);
        s.phone = phone;
        s.avatarUpdatedAt = QDateTime::currentDateTimeUtc();
        emit(std::move(s));
    }
    if (!_d.sync) co_return;
    auto sync = _d.sync->sync(SyncRequest{});
    co_await std::move(sync);
}

QCoro::Task<> AccountSettingsBloc::updateName(QString name, Emit &emit) {
    std::exception_ptr failure;
    try {
        const std::optional<EmployeeResponse> user = _d.userStorage->readUserData();
        const std::optional<QString> uid = _d.userStorage->readUserUid();
        if (!user || !uid) co_return;
        auto update = _d.employees->updateNameCurrentUser(*uid, name);
        co_await std::move(update);
        if (emit.isGone()) co_return;
        EmployeeResponse renamed = *user;
        renamed.name = name;
        auto store = _d.userStorage->writeUserData(renamed);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        BoardsEventBus::instance().fire<NameUpdatedEvent>();
        if (const auto *loaded = std::get_if<LoadedCurrentUserPropertiesState>(&state())) {
            auto s = next(*loaded);
            s.name = name;
            emit(std::move(s));
        }
        if (_d.sync) {
            auto sync = _d.sync->sync(SyncRequest{});
            co_await std::move(sync);
            if (emit.isGone()) co_return;
        }
        // The sync may have stored the server's older record: the new name wins.
        EmployeeResponse after = _d.userStorage->readUserData().value_or(*user);
        if (after.name != name) {
            after.name = name;
            auto again = _d.userStorage->writeUserData(after);
            co_await std::move(again);
        }
        co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    logger().error(QStringLiteral("Error with method _updateName()"), describe(failure));
}

QCoro::Task<> AccountSettingsBloc::updatePassword(QString oldPassword, QString newPassword, Emit &emit) {
    const auto *loaded = std::get_if<LoadedCurrentUserPropertiesState>(&state());
    if (!loaded || loaded->changePasswordStatus == ChangePasswordStatus::loading) co_return;
    const QString account = loaded->email;
    if (_d.userStorage->readUserLogin() != account) {
        emit(noAccountState());
        co_return;
    }
    auto loading = next(*loaded);
    loading.changePasswordStatus = ChangePasswordStatus::loading;
    emit(std::move(loading));

    auto finish = [&](ChangePasswordStatus result) {
        if (isClosed() || emailOf(state()) != account || statusOf(state()) != ChangePasswordStatus::loading) return;
        if (_d.userStorage->readUserLogin() == account) emit(withStatus(result));
        else emit(noAccountState());
    };

    std::optional<ChangeUserPasswordResponse> answer;
    try {
        if (!_d.userService) throw StateError(QStringLiteral("The account API is not available"));
        Json request{{"name", account.toStdString()},
                     {"old_password", oldPassword.toStdString()},
                     {"new_password", newPassword.toStdString()}};
        auto change = _d.userService->changePassword(std::move(request));
        answer = co_await std::move(change);
        if (emit.isGone()) co_return;
    } catch (const std::exception &e) {
        if (emit.isGone()) co_return;
        // Transport, time-out or an answer that does not decode: the outcome is not known.
        logger().warning(QStringLiteral("Password change: no answer (") + QString::fromUtf8(e.what()) +
                         QLatin1Char(')'));
    }
    if (!answer) {
        finish(ChangePasswordStatus::unconfirmed);
        co_return;
    }
    if (answer->errorCode != 0) {
        finish(answer->errorString == QLatin1String("ERROR_INVALID_NAME_OR_PASSWORD")
                       ? ChangePasswordStatus::incorrectCurrentPassword
                       : ChangePasswordStatus::unknownError);
        co_return;
    }
    if (_d.userStorage->readUserLogin() != account) {
        // Another account is signed in now: its password is not this one.
        finish(ChangePasswordStatus::success);
        co_return;
    }
    bool stored = false;
    try {
        auto write = _d.userStorage->writeUserPassword(newPassword);
        stored = co_await std::move(write);
        if (emit.isGone()) co_return;
    } catch (const std::exception &) {
        if (emit.isGone()) co_return;
        stored = false;
    }
    finish(stored ? ChangePasswordStatus::success : ChangePasswordStatus::localSaveFailed);
    if (!stored || isClosed() || _d.userStorage->readUserLogin() != account || !_d.sync) co_return;
    try {
        auto sync = _d.sync->sync(SyncRequest{});
        co_await std::move(sync);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Не удалось выполнить синхронизацию после смены пароля: ") +
                         QString::fromUtf8(e.what()));
    }
}

void AccountSettingsBloc::removeFile(const QString &path) const {
    if (!QFile::exists(path)) return;
    if (!QFile::remove(path))
        logger().error(QStringLiteral("Ошибка удаления временного аватара [AccountSettingsBloc]"), path);
}

QCoro::Task<> AccountSettingsBloc::updateAvatar(QString file, Emit &emit) {
    const std::optional<QString> uid = _d.userStorage->readUserUid();
    if (!uid || uid->isEmpty()) co_return;
    auto request = std::make_shared<AvatarRequest>();
    AvatarRequest &r = *request;
    r.number = ++_avatarSelection;
    r.uid = *uid;
    r.session = _d.userStorage->readSessionId();
    r.login = _d.userStorage->readUserLogin();
    const std::optional<QString> password = _d.userStorage->readUserPassword();
    UploadPhotoRequest upload;
    upload.sessionUid = r.session.value_or(QString());
    upload.login = r.login.value_or(QString());
    upload.password = password.value_or(QString());
    upload.photoLogin = r.login;
    upload.emailCreator = r.login;
    upload.photoUsn = QStringLiteral("0");
    upload.fileUid = QString();
    upload.photoUid = QString();
    upload.fileUsn = QString();
    const Json json = upload.toJson();
    for (auto it = json.begin(); it != json.end(); ++it)
        r.fields.push_back({QString::fromStdString(it.key()),
                            it->is_null() ? std::nullopt
                                          : std::optional<QString>(QString::fromStdString(it->get<std::string>()))});
    r.chosen = file;
    r.final = avatarPath(r.uid);
    r.temporary = _d.databasesFolder + QStringLiteral("/.") + r.uid + QLatin1Char('.') +
            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".avatar.png");
    r.backup = r.temporary + QStringLiteral(".backup");

    std::exception_ptr failure;
    try {
        auto prepare = _d.prepareAvatarImage(r.chosen, r.temporary);
        co_await std::move(prepare);
        if (emit.isGone()) co_return;
        auto isCurrent = [this, request] {
            return _avatarSelection == request->number && _d.userStorage->readUserUid() == request->uid &&
                    _d.userStorage->readUserLogin() == request->login &&
                    _d.userStorage->readSessionId() == request->session;
        };
        if (!isCurrent()) {
            logger().debug(QStringLiteral("[AccountSettingsBloc] Устаревшая подготовка аватара пропущена"));
            removeFile(r.temporary);
            co_return;
        }
        // Commits run one after another: wait for the one before, whatever became of it.
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        QFuture<void> before = _avatarCommitQueue;
        _avatarCommitQueue = turn->future();
        if (before.isValid() && !before.isFinished()) co_await before;
        if (emit.isGone()) co_return;
        try {
            if (!isCurrent()) {
                logger().debug(QStringLiteral("[AccountSettingsBloc] Устаревшее сохранение аватара пропущено"));
            } else {
                auto commit = commitAvatar(r, emit);
                co_await std::move(commit);
                if (emit.isGone()) co_return;
            }
        } catch (...) {
            turn->finish();
            throw;
        }
        turn->finish();
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        failure = std::current_exception();
    }
    removeFile(r.temporary);
    if (failure) {
        logger().error(QStringLiteral("Ошибка обработки аватара [AccountSettingsBloc]"), describe(failure));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountSettingsBloc::commitAvatar(AvatarRequest &r, Emit &emit) {
    auto isCurrent = [this, &r] {
        return _avatarSelection == r.number && _d.userStorage->readUserUid() == r.uid &&
                _d.userStorage->readUserLogin() == r.login && _d.userStorage->readSessionId() == r.session;
    };
    auto restorePrevious = [this, &r] {
        if (r.hadPrevious) {
            r.restoreInProgress = true;
            if (QFile::exists(r.final) && !QFile::remove(r.final))
                throw PlatformError(QStringLiteral("The avatar file could not be replaced"));
            if (!QFile::copy(r.backup, r.final))
                throw PlatformError(QStringLiteral("The previous avatar could not be restored"));
            r.restoreInProgress = false;
        } else if (QFile::exists(r.final)) {
            QFile::remove(r.final);
        }
    };
    r.hadPrevious = QFile::exists(r.final);
    if (r.hadPrevious) {
        QFile::remove(r.backup);
        if (!QFile::copy(r.final, r.backup))
            throw PlatformError(QStringLiteral("The previous avatar could not be kept"));
    }
    std::exception_ptr failure;
    try {
        if (isCurrent()) {
            bool moved = false;
            try {
                auto move = _d.moveAvatarFile(r.temporary, r.final);
                co_await std::move(move);
                if (emit.isGone()) co_return;
                moved = true;
            } catch (...) {
                failure = std::current_exception();
                try {
                    restorePrevious();
                } catch (const std::exception &e) {
                    if (emit.isGone()) co_return;
                    logger().error(QStringLiteral("Ошибка восстановления прежнего аватара [AccountSettingsBloc]"),
                                   QString::fromUtf8(e.what()));
                }
            }
            if (moved && !isCurrent()) {
                restorePrevious();
            } else if (moved) {
                if (_d.evictImage) _d.evictImage(r.final);
                if (!_d.userService) throw StateError(QStringLiteral("The upload client is not available"));
                auto send = _d.userService->sendFile(r.fields, r.chosen, SyncRunDiagnostics{});
                co_await std::move(send);
                if (emit.isGone()) co_return;
                if (isCurrent()) {
                    TasksEventBus::instance().fire<CurrentUserAvatarUpdatedEvent>(r.uid);
                    if (!isClosed() && !emit.isDone())
                        if (const auto *loaded = std::get_if<LoadedCurrentUserPropertiesState>(&state())) {
                            auto s = next(*loaded);
                            s.userUid = r.uid;
                            s.avatarUpdatedAt = QDateTime::currentDateTimeUtc();
                            emit(std::move(s));
                        }
                }
            }
        }
    } catch (...) {
        if (emit.isGone()) co_return;
        if (!failure) failure = std::current_exception();
    }
    if (emit.isGone()) co_return;
    if (!r.restoreInProgress) removeFile(r.backup);
    if (failure) std::rethrow_exception(failure);
}

} // namespace vel
