#include "domain/bloc/upload/upload_bloc.h"

#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoroSignal>
#include <typeinfo>

namespace vel {

void UploadReply::complete(UploadOutcome outcome) {
    if (_value) return;
    _value = std::move(outcome);
    Q_EMIT completed();
}

QCoro::Task<UploadOutcome> UploadReply::wait() {
    if (!_value) co_await qCoro(this, &UploadReply::completed);
    co_return *_value;
}

QString attachmentFileName(const QString &path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return {};
    if (name.contains(QChar(0))) return {};
    return name;
}

namespace {

MessageElements shared(const QList<MessageElement> &list) {
    MessageElements out;
    for (const MessageElement &m : list) out.push_back(std::make_shared<const MessageElement>(m));
    return out;
}

enum class Failure { none, sizeExceeded, fileError };

} // namespace

UploadBloc::UploadBloc(UploadBlocServices services) : Bloc(UploadState{}), _s(std::move(services)) {
    on<SendTaskImageEvent>(
            [this](const SendTaskImageEvent &e, state::Emitter<UploadState> &emit) { return sendTaskImage(e, emit); });
}

UploadState UploadBloc::withPending(const QString &owner, const QList<MessageElement> &messages) const {
    UploadState next = state();
    QList<MessageElement> list = next.pendingMessages.value(owner);
    for (const MessageElement &m : messages) {
        auto it = std::find_if(list.begin(), list.end(), [&](const MessageElement &e) { return e.uid == m.uid; });
        if (it != list.end()) *it = m;
        else list << m;
    }
    next.pendingMessages.insert(owner, list);
    next.inProgressOwnerUid = owner;
    next.errorMessage.reset();
    return next;
}

UploadState UploadBloc::withoutPending(const QString &owner, const QStringList &uids,
                                       std::optional<QString> error) const {
    UploadState next = state();
    QList<MessageElement> list = next.pendingMessages.value(owner);
    list.removeIf([&](const MessageElement &m) { return uids.contains(m.uid); });
    if (list.isEmpty()) next.pendingMessages.remove(owner);
    else next.pendingMessages.insert(owner, list);
    if (next.inProgressOwnerUid == owner && list.isEmpty())
        next.inProgressOwnerUid =
                next.pendingMessages.isEmpty() ? std::nullopt : std::optional<QString>(next.pendingMessages.lastKey());
    next.errorMessage = std::move(error);
    return next;
}

QCoro::Task<> UploadBloc::sendTaskImage(const SendTaskImageEvent &event, state::Emitter<UploadState> &emit) {
    const auto reply = event.completer;
    const QString owner = event.task.uid;
    QStringList uids;
    UploadOutcome outcome;
    try {
        const QString login = _s.user.readUserLogin().value_or(QString());
        if (login.isEmpty()) {
            if (reply) reply->complete({});
            co_return;
        }
        const auto user = _s.user.readUserData();
        const QString author = user && !user->name.isEmpty() ? user->name : login;
        const QDateTime now = toWallClock(Clock::instance().now());

        // Placeholders, at once.
        QList<MessageElement> placeholders;
        for (const QString &path : event.paths) {
            MessageElement m;
            m.isFile = true;
            m.uid = Uuids::randomUpper();
            m.parentUid = owner;
            m.emailCreator = login;
            m.createTime = now;
            m.dateModify = now;
            m.creatorName = author;
            m.fileName = attachmentFileName(path).isEmpty() ? QFileInfo(path).fileName() : attachmentFileName(path);
            m.audioText = QString();
            m.downloaded = true;
            m.isLoaded = false;
            placeholders << m;
            uids << m.uid;
        }
        emit(withPending(owner, placeholders));
        ++_ownerRevision[owner];
        {
            auto e = std::make_shared<TaskImagesProcessingBusEvent>();
            e->taskUid = owner;
            e->pending = shared(placeholders);
            e->chosenCount = int(placeholders.size());
            UploadEventBus::instance().fire(e);
        }

        // Copy and check every file on its own.
        QList<Prepared> prepared;
        QList<MessageElement> rejected;
        for (int i = 0; i < event.paths.size(); ++i) {
            const QString &path = event.paths[i];
            const QString name = attachmentFileName(path);
            Failure failure = Failure::none;
            QString folder;
            QString stage = QStringLiteral("source_length");
            try {
                const QFileInfo source(path);
                if (name.isEmpty() || !source.isFile() || !source.isReadable()) {
                    failure = Failure::fileError;
                } else if (source.size() > kAttachmentSizeLimit) {
                    logger().warning(QStringLiteral("attachment_prepare index=%1 stage=source_length size=%2 oversized")
                                             .arg(i)
                                             .arg(source.size()));
                    failure = Failure::sizeExceeded;
                } else {
                    stage = QStringLiteral("create_directory");
                    const QString fileUid = Uuids::randomUpper();
                    folder = QDir(_s.filesRoot).filePath(fileUid);
                    if (!QDir().mkpath(folder)) throw std::runtime_error("folder not created");
                    const QString target = QDir(folder).filePath(name);
                    // The target must stay inside its own folder.
                    if (QFileInfo(target).absolutePath() != QFileInfo(folder).absoluteFilePath())
                        throw std::runtime_error("name leaves its folder");
                    stage = QStringLiteral("copy");
                    if (!QFile::copy(path, target)) throw std::runtime_error("copy failed");
                    stage = QStringLiteral("result_length");
                    const qint64 size = QFileInfo(target).size();
                    if (size > kAttachmentSizeLimit) {
                        logger().warning(
                                QStringLiteral("attachment_prepare index=%1 stage=result_length size=%2 oversized")
                                        .arg(i)
                                        .arg(size));
                        failure = Failure::sizeExceeded;
                    } else {
                        logger().debug(QStringLiteral("attachment_prepare index=%1 prepared size=%2").arg(i).arg(size));
                        MessageElement m = placeholders[i];
                        m.fileUid = fileUid;
                        m.fileName = name;
                        m.fileSize = size;
                        m.path = target;
                        m.createTime = now.addSecs(i);
                        prepared << Prepared{m, folder};
                    }
                }
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("attachment_prepare index=%1 stage=%2 failed type=%3")
                                       .arg(i)
                                       .arg(stage, QString::fromLatin1(typeid(e).name())));
                failure = Failure::fileError;
            }
            if (failure != Failure::none) {
                if (!folder.isEmpty() && !QDir(folder).removeRecursively())
                    logger().warning(QStringLiteral("attachment_prepare index=%1 cleanup_failed").arg(i));
                rejected << placeholders[i];
                const QString shown = placeholders[i].fileName.value_or(path);
                if (failure == Failure::sizeExceeded) {
                    outcome.hasOversizedFiles = true;
                    outcome.oversizedNames << shown;
                } else {
                    outcome.hasPreparationErrors = true;
                    outcome.failedNames << shown;
                }
            }
        }
        if (!rejected.isEmpty()) {
            QStringList gone;
            for (const MessageElement &m : rejected) gone << m.uid;
            emit(withoutPending(owner, gone));
            ++_ownerRevision[owner];
            auto e = std::make_shared<UploadFilesRejectedBusEvent>();
            e->ownerUid = owner;
            e->rejected = shared(rejected);
            UploadEventBus::instance().fire(e);
        }
        logger().debug(QStringLiteral("attachment_upload task prepared=%1 rejected=%2")
                               .arg(prepared.size())
                               .arg(rejected.size()));
        if (prepared.isEmpty()) {
            if (reply) reply->complete(outcome);
            emit(withoutPending(owner, uids));
            co_return;
        }
        QList<MessageElement> shown;
        for (const Prepared &p : prepared) shown << p.message;
        emit(withPending(owner, shown));
        ++_ownerRevision[owner];

        // The rows: a file whose rows fail is left out (its copy removed), the others stay.
        QList<MessageElement> stored;
        QList<MessageElement> notStored;
        for (const Prepared &p : prepared) {
            try {
                auto store = _s.rows.addTaskFile(owner, p.message);
                co_await std::move(store);
                stored << p.message;
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error in _sendTaskImage [UploadBloc]"), errorText(e));
                QDir(p.folder).removeRecursively();
                notStored << p.message;
                outcome.hasPreparationErrors = true;
                outcome.failedNames << p.message.fileName.value_or(QString());
            }
        }
        if (reply) reply->complete(outcome);
        if (!notStored.isEmpty()) {
            auto e = std::make_shared<UploadFilesRejectedBusEvent>();
            e->ownerUid = owner;
            e->rejected = shared(notStored);
            UploadEventBus::instance().fire(e);
        }
        if (stored.isEmpty()) {
            emit(withoutPending(owner, uids, outcome.failedNames.join(QStringLiteral(", "))));
            co_return;
        }

        std::optional<TaskElement> fresh;
        int revision = 0;
        do {
            revision = _ownerRevision.value(owner);
            auto read = _s.taskProperties.getTask(owner, login);
            fresh = co_await std::move(read);
        } while (revision != _ownerRevision.value(owner));
        if (!fresh) throw StateError(QStringLiteral("Stored task unavailable after attachment insert"));
        auto updated = std::make_shared<TaskElement>(event.task);
        updated->countFiles = fresh->countFiles;
        updated->status = fresh->status;

        std::optional<QString> error;
        if (!outcome.failedNames.isEmpty()) error = outcome.failedNames.join(QStringLiteral(", "));
        emit(withoutPending(owner, uids, error));
        ++_ownerRevision[owner];
        {
            auto e = std::make_shared<TaskImagesUploadedBusEvent>();
            e->taskUid = owner;
            e->stored = shared(stored);
            e->task = updated;
            e->storedCount = int(stored.size());
            e->status = fresh->status;
            UploadEventBus::instance().fire(e);
        }
        TasksEventBus::instance().fire(std::make_shared<TaskPropertiesUpdatedEvent>(updated));
        TasksEventBus::instance().fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = _s.sync.sync(SyncRequest{true});
        co_await std::move(sync);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in _sendTaskImage [UploadBloc]"), errorText(e));
        emit(withoutPending(owner, uids, errorText(e)));
    }
    if (reply && !reply->isDone()) {
        outcome.hasPreparationErrors = true;
        reply->complete(outcome);
    }
}

} // namespace vel
