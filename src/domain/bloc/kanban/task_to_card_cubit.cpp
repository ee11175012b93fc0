/*
 * Builds a card from a task in three stages: read the task, its messages and the new order; copy
 * the local files while collecting rows; then store all rows with one call. Reads are followed by
 * an account check, since the user may change while the coroutine is suspended. Folders made on
 * the way are remembered, so a failure can remove them before the failed state is emitted. The
 * sync at the end stands apart and cannot undo a stored card.
 */
#include "domain/bloc/kanban/task_to_card_cubit.h"

#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/constants/constants.h"
#include "core/utils/logger/logger.h"
#include "data/services/service_helpers/card_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace vel {

TaskToCardCubit::TaskToCardCubit(TaskToCardServices services)
    : Cubit(TaskToCardInitialState{}), _s(std::move(services)) {}

// The uids are taken by value because the coroutine can outlive the caller's arguments. With
// nobody signed in, or when the task is not found, it ends without emitting a state.
QCoro::Task<> TaskToCardCubit::convertToCard(QString boardUid, QString taskUid) {
    const auto login = _s.user.readUserLogin();
    if (!login) co_return;
    // Declared outside the try block so that the handler can still reach it.
    QStringList copiedFolders;
    // Every step belongs to the account the conversion began for: once another account (or
    // nobody) is signed in, nothing more is read, copied or stored for it.
    const auto requireSameAccount = [&] {
        // Throwing, rather than returning, leads into the handler below, which removes the copies
        // and reports the failure.
        if (_s.user.readUserLogin() != login)
            throw StateError(QStringLiteral("the account changed while a task became a card"));
    };
    try {
        auto readTask = _s.tasks.getTask(taskUid, *login);
        const std::optional<TaskElement> task = co_await std::move(readTask);
        if (!task) co_return;
        requireSameAccount();
        auto readMessages = _s.taskProperties.getMessages(task->countFiles, task->countMessages, task->uid);
        QList<MessageElement> entries = co_await std::move(readMessages);
        // Oldest first; entries with equal times keep the sequence in which they were read.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const MessageElement &a, const MessageElement &b) { return a.createTime < b.createTime; });
        requireSameAccount();
        auto readOrder = _s.kanban.getOrderForNewCard(boardUid, QString());
        const double order = co_await std::move(readOrder);
        // The last check here: nothing below suspends until the rows are handed to the store.
        requireSameAccount();

        // One reading of the clock, so the created and moved dates are exactly equal.
        const QDateTime now = Clock::instance().nowUtc();
        CardPropertiesService::NewCardRows rows;
        rows.keepOrder = true;
        // The store itself checks that the database still belongs to this account.
        rows.madeFor = *login;
        Card &card = rows.card;
        card.uid = Uuids::randomUpper();
        card.board = boardUid;
        card.name = task->name;
        card.comment = task->description;
        card.createdDate = card.dateMove = now;
        // The card gets the empty limits as its term; the task's own dates are not carried over.
        card.termBegin = minEmptyTaskDate();
        card.termEnd = maxEmptyTaskDate();
        card.orderNew = order;
        card.coverColor = task->backgroundColor;
        card.checkList = task->checkListString;
        card.creatorEmail = *login;

        for (const auto &entry : entries) {
            if (entry.deleted.value_or(false)) continue; // a deleted message is not copied
            if (!entry.isFile) {
                CardMessage m;
                m.uid = Uuids::randomUpper();
                m.cardUid = card.uid;
                m.quoteUid = QString();
                // The copy belongs to the account that converts the task, while the dates below
                // stay those of the original message.
                m.creatorEmail = *login;
                m.message = entry.msg.value_or(QString());
                m.createdDate = m.modifyDate = entry.createTime;
                m.usn = m.messageUsn = m.isDeletedUsn = 0;
                rows.messages << m;
                continue;
            }
            const QString source = entry.path.value_or(QString());
            if (source.isEmpty() || !QFileInfo(source).isFile()) continue; // never downloaded
            const QString fileName = QFileInfo(source).fileName();
            // Each copy gets a fresh uid for its path, so two files with the same name do not
            // collide.
            const QString fileUid = Uuids::randomUpper();
            const auto target =
                    safe_path::join(_s.databasesFolder, fileUid, safe_path::Kind::Uid, fileName, safe_path::Kind::Name);
            if (!target) continue; // a name no local path may carry
            const QString folder = QFileInfo(*target).absolutePath();
            if (!QDir().mkpath(folder)) throw GeneralError(QStringLiteral("cannot create a file folder"));
            // Noted before the copy starts, so the folder is also removed when QFile::copy fails.
            copiedFolders << folder;
            if (!QFile::copy(source, *target)) throw GeneralError(QStringLiteral("cannot copy a task file"));
            // Two rows describe one copy: this one names the file itself, and the CardFile below
            // ties it to the card through the same fileUid, under a uid of its own.
            rows.files << FileModel{fileUid, 0};
            CardFile f;
            f.uid = Uuids::randomUpper();
            f.cardUid = card.uid;
            f.fileUid = fileUid;
            f.creatorEmail = *login;
            f.createdDate = entry.createTime;
            f.fileName = fileName;
            // Measured on the copy, not on the source.
            f.fileSize = QFileInfo(*target).size();
            f.fileVersion = 1;
            f.isLoaded = 0;
            rows.cardFiles << f;
        }
        // Comes after all copying, so the stored rows never name a file that is still to be
        // copied.
        auto store = _s.cardProperties.addCardWithRows(rows);
        co_await std::move(store);

        CardElement element = CardRows::toElement(card);
        element.creatorName.clear();
        // The raised serial makes this state differ from the previous one even if the card were
        // equal.
        emit(ConvertedToCardState{element, ++_serial});
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method convertToCard() [TaskToCardCubit]"), errorText(e));
        // Each folder was made for a single copied file, so removing it whole leaves the task's
        // own files alone.
        for (const auto &folder : copiedFolders) QDir(folder).removeRecursively();
        emit(TaskToCardFailedState{++_serial});
        // Without this return a failed conversion would go on to the sync.
        co_return;
    }
    // The card is stored and announced by now. A failed sync is therefore only logged: sharing the
    // handler above would delete the files of a valid card.
    try {
        auto sync = _s.sync.sync(SyncRequest{true});
        co_await std::move(sync);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[TaskToCardCubit] sync after the conversion failed: ") + errorText(e));
    }
}

} // namespace vel
