/*
 * Takes the files picked for a task or a card from choice to stored attachment. sendFiles first
 * shows placeholders in the pending list, then has prepareFile copy each file into a folder of its
 * own, reports the preparation through the UploadReply, stores the rows and finally announces the
 * result on the event buses before it syncs. A message keeps its uid through all these stages,
 * which is how pending entries are replaced and removed. _ownerRevision counts changes to an
 * owner's uploads so that a task or card read during such a change is read again. After a
 * suspension the emitter is asked whether the bloc is gone before members are used.
 */
#include "domain/bloc/upload/upload_bloc.h"

#include "core/async/worker_thread.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"
#include "platform/file_modes/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoroSignal>
#include <typeinfo>

namespace vel {

void UploadReply::complete(UploadOutcome outcome) {
    // The first outcome wins; later calls neither replace it nor emit the signal again.
    if (_value) return;
    // Stored before the signal, because a waiter resumed by it reads _value at once.
    _value = std::move(outcome);
    Q_EMIT completed();
}

QCoro::Task<UploadOutcome> UploadReply::wait() {
    // A reply that is already complete must not wait, as its signal has been emitted and will not
    // come again.
    if (!_value) co_await qCoro(this, &UploadReply::completed);
    co_return *_value;
}

QString attachmentFileName(const QString &path) {
    // Both separators count on every platform. With neither present both searches give -1 and the
    // whole path is the name; "a/b\c.png" gives "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1);
    // A path ending in a separator and the two dot names yield an empty result, which prepareFile
    // turns into a file error.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return {};
    if (name.contains(QChar(0))) return {};
    return name;
}

namespace {

// Copies each message into its own immutable object, so later changes to the caller's list don't
// reach the event's listeners.
MessageElements shared(const QList<MessageElement> &list) {
    MessageElements out;
    for (const MessageElement &m : list) out.push_back(std::make_shared<const MessageElement>(m));
    return out;
}

} // namespace

// Both events share sendFiles; exactly one of task and card is set, and sendFiles tells the two
// cases apart by it.
UploadBloc::UploadBloc(UploadBlocServices services) : Bloc(UploadState{}), _s(std::move(services)) {
    on<SendTaskImageEvent>([this](const SendTaskImageEvent &e, state::Emitter<UploadState> &emit) {
        return sendFiles(e.task, std::nullopt, e.paths, e.completer, emit);
    });
    on<SendCardImageEvent>([this](const SendCardImageEvent &e, state::Emitter<UploadState> &emit) {
        return sendFiles(std::nullopt, e.card, e.paths, e.completer, emit);
    });
}

// Computes the next state without emitting it. A message whose uid is already listed is replaced
// in place and any other is appended, so a prepared file takes over its placeholder's position.
UploadState UploadBloc::withPending(const QString &owner, const QList<MessageElement> &messages) const {
    UploadState next = state();
    QList<MessageElement> list = next.pendingMessages.value(owner);
    for (const MessageElement &m : messages) {
        auto it = std::find_if(list.begin(), list.end(), [&](const MessageElement &e) { return e.uid == m.uid; });
        if (it != list.end()) *it = m;
        else list << m;
    }
    next.pendingMessages.insert(owner, list);
    if (!next.owners.contains(owner)) next.owners << owner;
    next.inProgressOwnerUid = owner;
    next.errorMessage.reset();
    return next;
}

// The counterpart of withPending. Uids that aren't listed are ignored, so it can be called again
// for messages already removed.
UploadState UploadBloc::withoutPending(const QString &owner, const QStringList &uids,
                                       std::optional<QString> error) const {
    UploadState next = state();
    QList<MessageElement> list = next.pendingMessages.value(owner);
    list.removeIf([&](const MessageElement &m) { return uids.contains(m.uid); });
    // An owner with nothing pending disappears from both the map and the owner list, keeping the
    // two in step.
    if (list.isEmpty()) {
        next.pendingMessages.remove(owner);
        next.owners.removeAll(owner);
    } else {
        next.pendingMessages.insert(owner, list);
    }
    // Progress moves on only when the owner it points to has nothing left: with owners A and B and
    // B finished, it becomes A, and with none left it is cleared.
    if (next.inProgressOwnerUid == owner && list.isEmpty())
        next.inProgressOwnerUid = next.owners.isEmpty() ? std::nullopt : std::optional<QString>(next.owners.last());
    next.errorMessage = std::move(error);
    return next;
}

// Prepares one file and reports problems as a Failure in the result instead of throwing
// std::exception to the caller. The parameters are taken by value so that they stay valid in the
// coroutine frame across the suspensions.
QCoro::Task<UploadBloc::FilePreparation> UploadBloc::prepareFile(QString filesRoot, int i, QString path,
                                                                 MessageElement placeholder, QDateTime now,
                                                                 QDateTime nowUtc, std::shared_ptr<QStringList> trace) {
    trace->append(QStringLiteral("start %1").arg(i));
    FilePreparation result;
    QString name = attachmentFileName(path);
    const bool photo = !name.isEmpty() && canStripAttachmentExif(name);
    QString folder;
    // Names the step in progress, so the catch block can log where the preparation stopped.
    QString stage = QStringLiteral("source_length");
    try {
        const QFileInfo source(path);
        if (name.isEmpty() || !source.isFile() || !source.isReadable()) {
            result.failure = Failure::fileError;
        } else if (!photo && source.size() > kAttachmentSizeLimit) {
            // A photo is measured once its metadata is gone.
            logger().warning(QStringLiteral("attachment_prepare index=%1 stage=source_length size=%2 oversized")
                                     .arg(i)
                                     .arg(source.size()));
            result.failure = Failure::sizeExceeded;
        } else {
            stage = QStringLiteral("create_directory");
            // A fresh folder per file lets two picked files with the same name coexist. The same
            // uid becomes the message's fileUid.
            const QString fileUid = Uuids::randomUpper();
            folder = QDir(filesRoot).filePath(fileUid);
            if (!QDir().mkpath(folder)) throw std::runtime_error("folder not created");
            QString target = QDir(folder).filePath(name);
            // The target must stay inside its own folder.
            if (QFileInfo(target).absolutePath() != QFileInfo(folder).absoluteFilePath())
                throw std::runtime_error("name leaves its folder");
            if (photo) {
                stage = QStringLiteral("strip_exif");
                auto strip = removeExifMetadataInIsolate(target, path);
                // The helper returns the path it actually wrote, which may differ from the one
                // requested, so both the target and the name are taken from its answer.
                target = co_await std::move(strip);
                name = QFileInfo(target).fileName();
            } else {
                stage = QStringLiteral("copy");
                // The lambda captures copies of both paths because it runs on another thread.
                auto copy = async::onWorkerThread([path, target] { return copyFileOwnerOnly(path, target); });
                if (!co_await std::move(copy)) throw std::runtime_error("copy failed");
            }
            stage = QStringLiteral("result_length");
            // Measured on the finished copy, which is the first size check for a photo and a
            // second one for other files. A size equal to the limit still passes.
            const qint64 size = QFileInfo(target).size();
            if (size > kAttachmentSizeLimit) {
                logger().warning(QStringLiteral("attachment_prepare index=%1 stage=result_length size=%2 oversized")
                                         .arg(i)
                                         .arg(size));
                result.failure = Failure::sizeExceeded;
            } else {
                logger().debug(QStringLiteral("attachment_prepare index=%1 prepared size=%2").arg(i).arg(size));
                MessageElement m = std::move(placeholder);
                m.fileUid = fileUid;
                m.fileName = name;
                m.fileSize = size;
                m.path = target;
                // One second per position keeps the picking order when sorting by time: the files
                // at index 0, 1 and 2 get now, now + 1 s and now + 2 s. createdUtc is shifted the
                // same way.
                m.createTime = now.addSecs(i);
                result.file = Prepared{m, folder, nowUtc.addSecs(i)};
            }
        }
    } catch (const std::exception &e) {
        // Logs the exception's type but not its text.
        logger().error(QStringLiteral("attachment_prepare index=%1 stage=%2 failed type=%3")
                               .arg(i)
                               .arg(stage, QString::fromLatin1(typeid(e).name())));
        result.failure = Failure::fileError;
    }
    // Without a prepared file the folder is of no use, whether the cause was an exception or the
    // size limit. It stays empty when the source was turned down before a folder was chosen, and
    // then there is nothing to remove.
    if (!result.file && !folder.isEmpty() && !QDir(folder).removeRecursively())
        logger().warning(QStringLiteral("attachment_prepare index=%1 cleanup_failed").arg(i));
    trace->append(QStringLiteral("end %1").arg(i));
    co_return result;
}

// Runs the whole upload for one owner. Files that fail drop out one by one while the rest go on;
// only an exception outside the per-file handling ends the upload as a whole.
QCoro::Task<> UploadBloc::sendFiles(std::optional<TaskElement> task, std::optional<CardElement> card, QStringList paths,
                                    std::shared_ptr<UploadReply> reply, state::Emitter<UploadState> &emit) {
    const bool isCard = card.has_value();
    const QString owner = isCard ? card->uid : task->uid;
    const QString where = isCard ? QStringLiteral("Error in _sendCardImage [UploadBloc]")
                                 : QStringLiteral("Error in _sendTaskImage [UploadBloc]");
    QStringList uids;
    UploadOutcome outcome;
    try {
        const QString login = _s.user.readUserLogin().value_or(QString());
        // Without a login, or without the card service for a card, nothing is shown or stored, and
        // the sender gets a default outcome.
        if (login.isEmpty() || (isCard && !_s.cardProperties)) {
            if (reply) reply->complete({});
            co_return;
        }
        const auto user = _s.user.readUserData();
        const QString author = user && !user->name.isEmpty() ? user->name : login;
        // Both clocks are read once, so all files of this upload count their seconds from the same
        // moment.
        const QDateTime now = toWallClock(Clock::instance().now());
        const QDateTime nowUtc = Clock::instance().nowUtc();

        // Placeholders, at once.
        QList<MessageElement> placeholders;
        for (const QString &path : paths) {
            MessageElement m;
            m.isFile = true;
            // This uid stays with the message through preparation and becomes the uid of a card's
            // file row.
            m.uid = Uuids::randomUpper();
            m.parentUid = owner;
            m.emailCreator = login;
            m.createTime = now;
            m.dateModify = now;
            m.creatorName = author;
            // A name that attachmentFileName refuses still needs something to display, so the
            // placeholder falls back to Qt's file name.
            m.fileName = attachmentFileName(path).isEmpty() ? QFileInfo(path).fileName() : attachmentFileName(path);
            m.audioText = QString();
            m.downloaded = true;
            m.isLoaded = false;
            placeholders << m;
            uids << m.uid;
        }
        emit(withPending(owner, placeholders));
        // Raised along with the change of the pending list, so a read of this owner already under
        // way in another upload notices it and repeats.
        ++_ownerRevision[owner];
        if (isCard) {
            auto e = std::make_shared<CardImagesProcessingBusEvent>();
            e->cardUid = owner;
            e->pending = shared(placeholders);
            UploadEventBus::instance().fire(e);
        } else {
            auto e = std::make_shared<TaskImagesProcessingBusEvent>();
            e->taskUid = owner;
            e->pending = shared(placeholders);
            e->chosenCount = int(placeholders.size());
            UploadEventBus::instance().fire(e);
        }

        // Copy and check the files three at a time, in picking order; each result stays at its
        // file's place.
        QList<Prepared> prepared;
        QList<MessageElement> rejected;
        for (int first = 0; first < paths.size(); first += kPreparedTogether) {
            std::vector<QCoro::Task<FilePreparation>> group;
            // Seven files at three together run as 0 to 2, 3 to 5 and 6; the minimum keeps the
            // last group within the list.
            const int last = std::min<int>(int(paths.size()), first + kPreparedTogether);
            // Each QCoro task starts when it is called, so the group runs together although its
            // results are awaited one after another below.
            for (int i = first; i < last; ++i)
                group.push_back(prepareFile(_s.filesRoot, i, paths[i], placeholders[i], now, nowUtc, _trace));
            for (int i = first; i < last; ++i) {
                // Awaiting by index keeps `prepared` in picking order, whichever file finishes
                // first.
                FilePreparation result = co_await std::move(group[size_t(i - first)]);
                if (result.file) {
                    prepared << *result.file;
                    continue;
                }
                rejected << placeholders[i];
                const QString shown = placeholders[i].fileName.value_or(paths[i]);
                if (result.failure == Failure::sizeExceeded) {
                    outcome.hasOversizedFiles = true;
                    outcome.oversizedNames << shown;
                } else {
                    outcome.hasPreparationErrors = true;
                    outcome.failedNames << shown;
                }
            }
            // One check per group is enough: the loop above touches only locals, while the next
            // group reads members again.
            if (emit.isGone()) co_return;
        }
        // Refused files leave the pending list now, before any row is written, and listeners get
        // their placeholders to take back.
        if (!rejected.isEmpty()) {
            QStringList gone;
            for (const MessageElement &m : rejected) gone << m.uid;
            emit(withoutPending(owner, gone));
            ++_ownerRevision[owner];
            auto e = std::make_shared<UploadFilesRejectedBusEvent>();
            e->ownerUid = owner;
            e->isCard = isCard;
            e->rejected = shared(rejected);
            UploadEventBus::instance().fire(e);
        }
        logger().debug(QStringLiteral("attachment_upload %1 prepared=%2 rejected=%3")
                               .arg(isCard ? QStringLiteral("card") : QStringLiteral("task"))
                               .arg(prepared.size())
                               .arg(rejected.size()));
        // The sender's report covers the preparation; what happens to the rows shows in the
        // pending list and the state's error.
        if (reply) reply->complete(outcome);
        // With no file left there are no rows to write and no sync to ask for; the remaining
        // pending uids are cleared.
        if (prepared.isEmpty()) {
            emit(withoutPending(owner, uids));
            co_return;
        }
        QList<MessageElement> shown;
        for (const Prepared &p : prepared) shown << p.message;
        // The uids match the placeholders, so each entry is replaced where it stands, now with its
        // final name, size and path.
        emit(withPending(owner, shown));
        ++_ownerRevision[owner];

        // The rows: a file whose rows fail is left out (its copy removed), the others stay.
        QList<MessageElement> stored;
        QList<MessageElement> notStored;
        QStringList notStoredNames;
        for (const Prepared &p : prepared) {
            // Caught per file, so one failing insert doesn't stop the files after it.
            try {
                if (isCard) {
                    CardFile row;
                    row.uid = p.message.uid;
                    row.cardUid = owner;
                    row.fileUid = p.message.fileUid.value_or(QString());
                    row.creatorEmail = login;
                    row.createdDate = p.createdUtc;
                    row.fileName = p.message.fileName.value_or(QString());
                    row.fileSize = p.message.fileSize.value_or(0);
                    row.fileVersion = 1;
                    row.isLoaded = 0;
                    // Both rows or neither.
                    auto store = _s.cardProperties->addFilePair(FileModel{row.fileUid, 0}, row);
                    co_await std::move(store);
                    if (emit.isGone()) co_return;
                } else {
                    auto store = _s.rows.addTaskFile(owner, p.message, login);
                    co_await std::move(store);
                    if (emit.isGone()) co_return;
                }
                stored << p.message;
            } catch (const std::exception &e) {
                // The exception may arrive after a suspension too, so the same check comes before
                // anything else is done.
                if (emit.isGone()) co_return;
                logger().error(where, errorText(e));
                // The copy has no row referring to it, so its whole folder is removed.
                QDir(p.folder).removeRecursively();
                notStored << p.message;
                notStoredNames << p.message.fileName.value_or(QString());
            }
        }
        if (!notStored.isEmpty()) {
            auto e = std::make_shared<UploadFilesRejectedBusEvent>();
            e->ownerUid = owner;
            e->isCard = isCard;
            e->rejected = shared(notStored);
            UploadEventBus::instance().fire(e);
        }
        if (stored.isEmpty()) {
            // The state's error consists of the names of the files that could not be stored,
            // joined with commas.
            emit(withoutPending(owner, uids, notStoredNames.join(QStringLiteral(", "))));
            co_return;
        }

        std::optional<QString> error;
        if (!notStoredNames.isEmpty()) error = notStoredNames.join(QStringLiteral(", "));
        if (isCard) {
            std::optional<CardElement> fresh;
            int revision = 0;
            // Repeats the read while the owner's revision moved during it: 4 before and 5 after
            // discards the result and reads again, while 5 and 5 accepts it. This keeps an older
            // file count from being published after a newer change.
            do {
                revision = _ownerRevision.value(owner);
                auto read = _s.cardProperties->getCardByUid(owner);
                fresh = co_await std::move(read);
                if (emit.isGone()) co_return;
            } while (revision != _ownerRevision.value(owner));
            if (!fresh) throw StateError(QStringLiteral("Stored card unavailable after attachment insert"));
            // Starts from the card the event carried and refreshes only the file count; the other
            // fields stay as the sender had them.
            auto updated = std::make_shared<CardElement>(*card);
            updated->countFiles = fresh->countFiles;
            // The pending entries go before the uploaded event is fired, so a listener that reads
            // the state no longer finds them there beside the stored messages.
            emit(withoutPending(owner, uids, error));
            ++_ownerRevision[owner];
            auto e = std::make_shared<CardImagesUploadedBusEvent>();
            e->cardUid = owner;
            e->stored = shared(stored);
            e->card = updated;
            UploadEventBus::instance().fire(e);
            CardsEventBus::instance().fire(
                    std::make_shared<CardUpdatedFromPropertiesEvent>(updated, CardPropertiesUpdateType::attachments));
        } else {
            std::optional<TaskElement> fresh;
            int revision = 0;
            // The same repeat-until-unchanged read as for cards, on the task's revision.
            do {
                revision = _ownerRevision.value(owner);
                auto read = _s.taskProperties.getTask(owner, login);
                fresh = co_await std::move(read);
                if (emit.isGone()) co_return;
            } while (revision != _ownerRevision.value(owner));
            if (!fresh) throw StateError(QStringLiteral("Stored task unavailable after attachment insert"));
            auto updated = std::make_shared<TaskElement>(*task);
            // For a task the status is refreshed along with the file count, and the event carries
            // it separately as well.
            updated->countFiles = fresh->countFiles;
            updated->status = fresh->status;
            emit(withoutPending(owner, uids, error));
            ++_ownerRevision[owner];
            auto e = std::make_shared<TaskImagesUploadedBusEvent>();
            e->taskUid = owner;
            e->stored = shared(stored);
            e->task = updated;
            e->storedCount = int(stored.size());
            e->status = fresh->status;
            UploadEventBus::instance().fire(e);
            TasksEventBus::instance().fire(std::make_shared<TaskPropertiesUpdatedEvent>(updated));
            TasksEventBus::instance().fire(std::make_shared<TaskListUpdatedEvent>());
        }
        // Awaited inside the try block, so an exception from the sync also ends up in the state's
        // error, although the rows are stored by then.
        auto sync = _s.sync.sync(SyncRequest{true});
        co_await std::move(sync);
    } catch (const std::exception &e) {
        if (emit.isGone()) co_return;
        logger().error(where, errorText(e));
        // Clears whatever this upload still has pending; uids removed earlier make no difference,
        // and the other uploads of the owner keep their entries.
        emit(withoutPending(owner, uids, errorText(e)));
    }
    // Still open only when an exception came before the report above. The sender then learns of a
    // preparation error together with any names collected so far, and a reply already completed is
    // left alone.
    if (reply && !reply->isDone()) {
        outcome.hasPreparationErrors = true;
        reply->complete(outcome);
    }
}

} // namespace vel
