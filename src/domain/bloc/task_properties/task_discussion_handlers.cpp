// The discussion handlers of the task-properties holder: history, messages, files, voice
// messages, uploads, reactions and transcripts of the open task.
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/locator/service_locator.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/stream/event_buses.h"

#include <QDir>
#include <QFileInfo>

namespace vel {

namespace {

// A user keeps at most this many reactions on one message; a further one replaces the oldest.
constexpr int kReactionsPerUser = 3;
// Marker put in a message's audioText while its transcription runs. getAudioText replaces it with
// the text, or shows the original message again on failure.
const QString kTranscribing = QStringLiteral("_loading");

void fireTaskBus(std::shared_ptr<const AppEvent> e) { TasksEventBus::instance().fire(std::move(e)); }

// Null entries are skipped. The rest are copied, so the event added to the holder does not depend
// on the bus event's lifetime.
QList<MessageElement> toList(const MessageElements &entries) {
    QList<MessageElement> out;
    for (const auto &m : entries)
        if (m) out.push_back(*m);
    return out;
}

// The handler name is passed in so that a shared helper can log under the event it serves;
// editMessageText does this for two events.
void logError(const char *handler, const std::exception &e) {
    logger().error(QStringLiteral("Error in %1 [TaskPropertiesBloc]").arg(QLatin1String(handler)), errorText(e));
}

} // namespace

// Wires the events to their handlers, so it has to run before any of these events is added.
void TaskPropertiesBloc::registerDiscussionHandlers() {
    on<LoadMessagesByTaskUidEvent>([this](const auto &, Emit &emit) { return loadMessages(emit); });
    on<SendTextMessageEvent>([this](const auto &e, Emit &emit) { return sendTextMessage(e, emit); });
    on<UpdateTextMessageEvent>([this](const auto &e, Emit &emit) { return updateTextMessage(e, emit); });
    on<TaskMarkdownMessageCheckboxTapEvent>([this](const auto &e, Emit &emit) { return messageCheckboxTap(e, emit); });
    on<DeleteMessageEvent>([this](const auto &e, Emit &emit) { return deleteMessage(e, emit); });
    on<DeleteFileEvent>([this](const auto &e, Emit &emit) { return deleteFile(e, emit); });
    on<SendVoiceEvent>([this](const auto &e, Emit &emit) { return sendVoice(e, emit); });
    // applyUploading is a plain function; the co_return turns the lambda into a coroutine with the
    // Task return type that the other handlers have.
    on<ApplyTaskImagesUploadingEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        applyUploading(e, emit);
        co_return;
    });
    on<ApplyTaskImagesUploadedEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        applyUploaded(e, emit);
        co_return;
    });
    on<ApplyTaskImagesRejectedEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        applyRejected(e, emit);
        co_return;
    });
    // Setting and toggling share one method; the flag decides what happens when the user already
    // gave that reaction.
    on<SetEmojiDataEvent>([this](const auto &e, Emit &emit) { return changeEmoji(e.message, e.emoji, false, emit); });
    on<ToggleEmojiDataEvent>([this](const auto &e, Emit &emit) { return changeEmoji(e.message, e.emoji, true, emit); });
    on<GetTaskAudioTextEvent>([this](const auto &e, Emit &emit) { return getAudioText(e, emit); });
    // The Emit goes unused: this change is stored without a new state.
    on<UpdateTaskAudioTextUnwrappedEvent>([this](const auto &e, Emit &) { return updateAudioTextUnwrapped(e); });
    // Comes last so that the events added from the upload bus already have their handlers.
    listenToUploads();
}

// An injected service wins. Otherwise the located one is kept in a member, which keeps the
// returned reference valid and avoids a second lookup.
ChatHistoryService &TaskPropertiesBloc::historyService() {
    if (_s.chatHistory) return *_s.chatHistory;
    if (!_locatedHistory) _locatedHistory = locator().get<ChatHistoryService>();
    return *_locatedHistory;
}

// Creates the history on first use. Other methods test _chatHistory directly, so they update a
// history that exists but do not create one.
ChatHistoryCubit &TaskPropertiesBloc::chatHistory() {
    if (!_chatHistory) {
        // The uid is read through a callback, so the cubit sees the task that is open at the time
        // of the call, or an empty uid when there is none.
        _chatHistory = std::make_unique<ChatHistoryCubit>(
                false, [this] { return _task ? _task->uid : QString(); }, historyService());
        // Mirrors the history's state into the open task, so _task->messages follows the cubit's
        // list.
        _chatHistorySub = _chatHistory->listen([this](const ChatHistoryState &s) {
            if (_task) _task->messages = s.messages;
        });
    }
    return *_chatHistory;
}

// Both subscriptions end before the history closes, because their callbacks use this object and
// should not run during the closing.
void TaskPropertiesBloc::closeDiscussion() {
    _uploadSub.cancel();
    _chatHistorySub.cancel();
    if (_chatHistory) {
        auto closing = _chatHistory->close(); // runs to its end at once
        Q_UNUSED(closing);
    }
}

// Turns upload bus events into events of this holder, so the state changes run in handlers that
// have an Emit. The bus is shared, so events for other tasks are dropped by uid.
void TaskPropertiesBloc::listenToUploads() {
    _uploadSub = UploadEventBus::instance().listen([this](const std::shared_ptr<const UploadBus> &e) {
        if (!_task) return;
        const QString uid = _task->uid;
        if (const auto *p = dynamic_cast<const TaskImagesProcessingBusEvent *>(e.get())) {
            if (p->taskUid == uid) add(ApplyTaskImagesUploadingEvent{toList(p->pending), p->chosenCount});
        } else if (const auto *u = dynamic_cast<const TaskImagesUploadedBusEvent *>(e.get())) {
            if (u->taskUid != uid) return;
            // The event's own task is taken when it has one. Otherwise the new values are built
            // from the open task: 3 files and a storedCount of 2 give 5. applyUploaded later
            // assigns this total and adds nothing to it.
            TaskElement changed = *_task;
            if (u->task) {
                changed = *u->task;
            } else {
                changed.countFiles += u->storedCount;
                changed.status = u->status;
            }
            add(ApplyTaskImagesUploadedEvent{toList(u->stored), std::move(changed), u->storedCount});
        } else if (const auto *r = dynamic_cast<const UploadFilesRejectedBusEvent *>(e.get())) {
            // The event also serves cards, so a matching owner uid is not enough: isCard must be
            // false as well.
            if (r->ownerUid == uid && !r->isCard) add(ApplyTaskImagesRejectedEvent{toList(r->rejected)});
        }
    });
}

// Gives the status the open task gets when an entry is sent: 9 if the event's task has 5 or 8,
// isCreator() holds and someone else is the performer. Otherwise it gives nothing and the status
// stays; status 5 with the user as performer is such a case.
std::optional<int> TaskPropertiesBloc::revisedStatus(const TaskElement &eventTask) const {
    const bool waitsOrRejected = eventTask.status == 5 || eventTask.status == 8;
    if (waitsOrRejected && _task && isCreator() && _task->performerEmail != login()) return 9;
    return std::nullopt;
}

// Updates a message that the loaded history holds. One that is not loaded is left out, since
// upsert would insert it; handlers that send new entries call upsert directly for that reason.
void TaskPropertiesBloc::upsertShown(const MessageElement &message) {
    if (_chatHistory && _chatHistory->contains(message.uid)) _chatHistory->upsert({message});
}

// Asks the store who wrote the entry and does not use emailCreator of the message passed in, so
// edits and deletions depend on the stored author. An entry that is not found counts as someone
// else's.
QCoro::Task<bool> TaskPropertiesBloc::isOwnEntry(const MessageElement &message) {
    if (!_task) co_return false;
    const QString me = login();
    auto read = historyService().byIds({message.uid}, false, _task->uid);
    const QList<MessageElement> stored = co_await std::move(read);
    // isFile is compared too, so a file and a text message are not taken for each other. The
    // empty-login test stops a row without an author from matching when no user is logged in.
    for (const MessageElement &m : stored)
        if (m.uid == message.uid && m.isFile == message.isFile) co_return m.emailCreator == me && !me.isEmpty();
    co_return false;
}

// On success this ends in an InitialTaskPropertiesState; LoadingMessagesState goes out before it
// only when the history is read.
QCoro::Task<> TaskPropertiesBloc::loadMessages(Emit &emit) {
    try {
        QList<MessageElement> list;
        // A task without messages and files does not touch the database.
        if (!_task || _task->countMessages != 0 || _task->countFiles != 0) {
            emit(LoadingMessagesState{});
            ChatHistoryCubit &history = chatHistory();
            auto load = history.loadInitial();
            co_await std::move(load);
            // The handler may have lost its right to emit during the wait. The check stands before
            // members are used again, and the handlers below repeat it before they go on.
            if (emit.isGone()) co_return;
            list = history.messages();
        }
        // The state is filled from the open task, or left at its defaults when none is open. The
        // message list stays empty when the read was skipped.
        InitialTaskPropertiesState s = _task
                ? InitialTaskPropertiesState{_task->isFocused, _task->uid, _task->status, _task->isRepeated, {}}
                : InitialTaskPropertiesState{};
        s.messages = std::move(list);
        emit(std::move(s));
    } catch (const std::exception &e) {
        logError("_loadMessagesByTaskUid", e);
    }
}

// Stores the message first, reports through done, then shows it. Two try blocks keep these apart:
// an error while showing or syncing is logged but does not turn a stored message into a failed
// one.
QCoro::Task<> TaskPropertiesBloc::sendTextMessage(const SendTextMessageEvent &e, Emit &emit) {
    // Stays false for an empty login, an exception or a service result of 0.
    bool stored = false;
    try {
        const QString me = login();
        if (!me.isEmpty()) {
            // The row takes its times from nowUtc(), while the copy shown on screen takes now().
            const QDateTime nowUtc = Clock::instance().nowUtc();
            TaskMessage row;
            row.uid = e.message.uid;
            row.taskUid = e.task.uid;
            row.quoteUid = e.message.quoteUid.value_or(QString());
            row.creatorEmail = me;
            row.message = e.message.msg.value_or(QString());
            row.createdDate = nowUtc;
            row.modifyDate = nowUtc;
            auto store = _s.taskProperties.sendTextMessage(row, e.task);
            stored = co_await std::move(store) != 0;
            if (emit.isGone()) co_return;
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logError("_sendTextMessage", ex);
    }
    // Called before the _task test, so the sender learns the result even if no task is open any
    // more.
    if (e.done) e.done(stored);
    if (!stored || !_task) co_return;
    try {
        const std::optional<int> status = revisedStatus(e.task);
        const QString me = login();
        _task->countMessages += 1;
        if (status) _task->status = *status;
        const QDateTime now = Clock::instance().now();
        MessageElement shown = e.message.copyWith({.createTime = now, .dateModify = now});
        // The logged-in user is set as the author, whatever the event's message carried.
        shown.emailCreator = me;
        auto s = success(*_task);
        s.status = _task->status;
        s.messages = QList<MessageElement>{shown};
        emit(std::move(s));
        if (_chatHistory) _chatHistory->upsert({shown});
        // The bus gets a copy of the task, so later changes to _task do not reach listeners that
        // keep the event.
        fireTaskBus(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        fireTaskBus(std::make_shared<TaskListUpdatedEvent>());
        // Sync comes last: the message is already stored and on screen, so an exception here is
        // only logged.
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logError("_sendTextMessage", ex);
    }
}

// Writes the new text if the entry belongs to the user. False covers an empty login, no open task,
// someone else's message and a store result of 0. Both parameters are references used after a
// wait, so the caller must keep them alive.
QCoro::Task<bool> TaskPropertiesBloc::storeMessageText(const MessageElement &message, const QString &text) {
    // There is no Emit to ask here, so this flag, kept in the frame, tells whether the object
    // still exists after a wait. It must be read before any member is used.
    const auto alive = lifetime();
    const QString me = login();
    if (me.isEmpty() || !_task) co_return false;
    auto own = isOwnEntry(message);
    if (!co_await std::move(own)) {
        if (!*alive) co_return {};
        logger().warning(
                QStringLiteral("[TaskPropertiesBloc] message edit refused: not the user's message of the task"));
        co_return false;
    }
    if (!*alive) co_return {};
    TaskMessage row;
    row.uid = message.uid;
    row.taskUid = _task->uid;
    row.quoteUid = message.quoteUid.value_or(QString());
    row.creatorEmail = me;
    row.message = text;
    // The creation time is kept and converted to UTC; only the modify date is new.
    row.createdDate = message.createTime.toUTC();
    row.modifyDate = Clock::instance().nowUtc();
    // The reactions travel with the row, so a text edit carries them along instead of sending an
    // empty set.
    row.emotions = message.emojiData;
    auto store = _s.taskProperties.updateTextMessage(row);
    co_return co_await std::move(store) != 0;
}

QCoro::Task<> TaskPropertiesBloc::updateTextMessage(const UpdateTextMessageEvent &e, Emit &emit) {
    // The text lives in this frame: the edit waits for the database thread and reads it after.
    const QString text = e.message.msg.value_or(QString());
    auto edit = editMessageText(e.message, text, emit, "_updateTextMessage");
    co_await std::move(edit);
}

// A tap is a text edit: the checkbox at the offset is changed in the Markdown source, and the
// result takes the same path as a typed edit.
QCoro::Task<> TaskPropertiesBloc::messageCheckboxTap(const TaskMarkdownMessageCheckboxTapEvent &e, Emit &emit) {
    if (login().isEmpty() || !_task) co_return;
    const QString text = MarkdownTextService::toggleCheckboxAt(e.message.msg.value_or(QString()), e.offset, e.checked);
    auto edit = editMessageText(e.message, text, emit, "_taskMarkdownCheckboxTapEvent");
    co_await std::move(edit);
}

// Common path of typed edits and checkbox taps: store, show, then sync. The handler name serves
// only the log.
QCoro::Task<> TaskPropertiesBloc::editMessageText(const MessageElement &message, const QString &text, Emit &emit,
                                                  const char *handler) {
    try {
        auto store = storeMessageText(message, text);
        const auto storeResult = co_await std::move(store);
        // Asked before storeResult is looked at, because storeMessageText also returns false when
        // the object is gone.
        if (emit.isGone()) co_return;
        if (!storeResult || !_task) co_return;
        const MessageElement shown = message.copyWith({.dateModify = Clock::instance().now(), .msg = text});
        auto s = success(*_task);
        s.messages = QList<MessageElement>{shown};
        emit(std::move(s));
        upsertShown(shown);
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logError(handler, ex);
    }
}

// Checks authorship, deletes in the store and only then touches the count and the screen, so an
// exception from the store leaves both as they were.
QCoro::Task<> TaskPropertiesBloc::deleteMessage(const DeleteMessageEvent &e, Emit &emit) {
    try {
        auto own = isOwnEntry(e.message);
        if (!co_await std::move(own)) {
            if (emit.isGone()) co_return;
            logger().warning(QStringLiteral("[TaskPropertiesBloc] message deletion refused: not the user's message"));
            co_return;
        }
        if (emit.isGone()) co_return;
        auto store = _s.taskProperties.deleteMessage(e.message);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        if (!_task) co_return;
        // The floor of 0 covers a count that lags behind: 3 becomes 2, while 0 stays 0 and does
        // not become -1.
        _task->countMessages = std::max(0, _task->countMessages - 1);
        // A deleted message remains in the history with its deleted flag set, whereas deleteFile
        // takes the entry out.
        const MessageElement shown = e.message.copyWith({.deleted = true});
        auto s = success(*_task);
        s.deletedMessage = shown;
        emit(std::move(s));
        upsertShown(shown);
        fireTaskBus(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logError("_deleteMessage", ex);
    }
}

// Runs like deleteMessage, but lowers countFiles and reports the entry as removedMessage.
QCoro::Task<> TaskPropertiesBloc::deleteFile(const DeleteFileEvent &e, Emit &emit) {
    try {
        auto own = isOwnEntry(e.message);
        if (!co_await std::move(own)) {
            if (emit.isGone()) co_return;
            logger().warning(QStringLiteral("[TaskPropertiesBloc] file deletion refused: not the user's file"));
            co_return;
        }
        if (emit.isGone()) co_return;
        auto store = _s.taskProperties.deleteFile(e.message);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        if (!_task) co_return;
        _task->countFiles = std::max(0, _task->countFiles - 1);
        auto s = success(*_task);
        s.removedMessage = e.message;
        emit(std::move(s));
        if (_chatHistory) _chatHistory->remove(e.message.uid);
        fireTaskBus(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logError("_deleteFile", ex);
    }
}

// Stores the voice file, then shows its entry. done is called once on either path, on failure
// after the clean-up, and not at all if the emitter is gone by then.
QCoro::Task<> TaskPropertiesBloc::sendVoice(const SendVoiceEvent &e, Emit &emit) {
    bool stored = false;
    try {
        if (!login().isEmpty()) {
            // Both rows or neither: a voice file never lies in the store without its message.
            auto store = _s.taskProperties.addDiscussionFile(e.file, e.taskFile, e.task);
            co_await std::move(store);
            if (emit.isGone()) co_return;
            // Reached only when the store did not throw; an empty login skips it and ends in the
            // failure branch.
            stored = true;
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logError("_sendVoiceMessage", ex);
    }
    if (!stored) {
        // The copy in the files root has no rows: it goes.
        if (e.message.path && e.message.fileUid && !e.message.fileUid->isEmpty()) {
            const QFileInfo file(*e.message.path);
            // The folder is removed whole, so its name must equal the file uid. With uid f1, a
            // file in files/f1/ takes the folder f1 with it, while one lying directly in files/ is
            // left alone.
            if (file.absoluteDir().dirName() == *e.message.fileUid) QDir(file.absolutePath()).removeRecursively();
        }
        if (e.done) e.done(false);
        co_return;
    }
    if (e.done) e.done(true);
    try {
        const std::optional<int> status = revisedStatus(e.task);
        if (!_task) co_return;
        _task->countFiles += 1;
        if (status) _task->status = *status;
        const QDateTime now = Clock::instance().now();
        const MessageElement shown = e.message.copyWith({.createTime = now, .dateModify = now, .isLoaded = false});
        auto s = success(*_task);
        s.status = _task->status;
        s.messages = QList<MessageElement>{shown};
        emit(std::move(s));
        if (_chatHistory) _chatHistory->upsert({shown});
        fireTaskBus(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        fireTaskBus(std::make_shared<TaskListUpdatedEvent>());
        // Asks for a full sync, where the text handlers call syncNow().
        auto sync = _s.sync.sync(SyncRequest{.isFullSync = true});
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logError("_sendVoiceMessage", ex);
    }
}

// Shows the pending files without raising countFiles; the count changes when applyUploaded brings
// the total.
void TaskPropertiesBloc::applyUploading(const ApplyTaskImagesUploadingEvent &e, Emit &emit) {
    if (!_task) return;
    auto s = success(*_task);
    s.status = _task->status;
    s.messages = e.messages;
    emit(std::move(s));
    // The thread shows them whether or not it was open when the state went out.
    if (_chatHistory) _chatHistory->upsert(e.messages);
}

// Only the file count and the status are taken from the event's task, so other fields of the open
// task that changed meanwhile are kept.
void TaskPropertiesBloc::applyUploaded(const ApplyTaskImagesUploadedEvent &e, Emit &emit) {
    if (!_task) return;
    _task->countFiles = e.task.countFiles;
    _task->status = e.task.status;
    auto s = success(*_task);
    s.status = _task->status;
    s.messages = e.messages;
    emit(std::move(s));
    // The thread shows them whether or not it was open when the state went out.
    if (_chatHistory) _chatHistory->upsert(e.messages);
}

// Takes rejected files off the screen. The counts stay, as applyUploading did not raise them.
// removedMessage holds one message, so each rejected file gets its own state.
void TaskPropertiesBloc::applyRejected(const ApplyTaskImagesRejectedEvent &e, Emit &emit) {
    for (const MessageElement &m : e.messages) {
        if (!_task) return;
        if (_chatHistory && _chatHistory->contains(m.uid)) _chatHistory->remove(m.uid);
        // Done in addition to the removal from the history, because the task's own list may hold
        // the message when no history exists or the history lacks it.
        _task->messages.removeIf([&](const MessageElement &o) { return o.uid == m.uid; });
        auto s = success(*_task);
        s.removedMessage = m;
        emit(std::move(s));
    }
}

// Shows the new reactions at once, stores them afterwards and puts the old ones back if that
// fails. It edits a copy of the list, so message keeps the reactions to return to.
QCoro::Task<> TaskPropertiesBloc::changeEmoji(const MessageElement &message, const QString &emoji, bool toggle,
                                              Emit &emit) {
    const QString me = login();
    if (me.isEmpty() || !_task) co_return;
    std::vector<EmojiElement> list = message.emojiData.emoticons;
    const auto isMine = [&](const EmojiElement &r) { return r.author == me; };
    // A reaction is the same only if both author and emoji match; the same emoji from another user
    // is left alone.
    const auto same =
            std::find_if(list.begin(), list.end(), [&](const EmojiElement &r) { return isMine(r) && r.emo == emoji; });
    if (same != list.end()) {
        if (!toggle) co_return; // setting a reaction the user already gave changes nothing
        list.erase(same);
    } else {
        // New reactions go to the end, so the user's first entry is the oldest. With a, b, c from
        // this user, adding d gives b, c, d. Reactions of others do not count towards the limit.
        if (std::count_if(list.begin(), list.end(), isMine) >= kReactionsPerUser)
            list.erase(std::find_if(list.begin(), list.end(), isMine));
        list.push_back({emoji, me});
    }
    const EmojiData reactions{list};
    const MessageElement shown = message.copyWith({.emojiData = reactions});
    // Remembers what this change put on screen, so that after the wait it can tell whether a later
    // change replaced it.
    _shownReactions.insert(message.uid, reactions);
    {
        auto s = success(*_task);
        s.emojiMessage = shown;
        emit(std::move(s));
        upsertShown(shown);
    }
    int stored = 0;
    try {
        // The second argument is the reverse of isFile, so a text message goes in as true and a
        // file as false.
        auto store = _s.taskProperties.updateEmojiData(reactions, !message.isFile, message.uid);
        stored = co_await std::move(store);
        if (emit.isGone()) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logError(toggle ? "_toggleEmojiDataEvent" : "_setEmojiDataEvent", ex);
    }
    // Say one change shows x, and a second shows x and y while the first still waits. The first
    // then finds x and y under the uid, so it leaves the record and the screen to the second.
    const bool stillShown = _shownReactions.value(message.uid) == reactions;
    if (stillShown) _shownReactions.remove(message.uid);
    if (stored == 0) {
        // Not stored: the screen goes back to the reactions the database keeps, unless a later
        // change of this message's reactions is on screen by now.
        if (stillShown && _task) {
            auto s = success(*_task);
            s.emojiMessage = message;
            emit(std::move(s));
            upsertShown(message);
        }
        co_return;
    }
    try {
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logError(toggle ? "_toggleEmojiDataEvent" : "_setEmojiDataEvent", ex);
    }
}

// Shows the marker, asks the service for the text, shows that and then stores it. The marker goes
// out in a state only and is not written to the history.
QCoro::Task<> TaskPropertiesBloc::getAudioText(const GetTaskAudioTextEvent &e, Emit &emit) {
    if (!_task) co_return;
    const MessageElement loading = e.message.copyWith({.audioText = kTranscribing, .audioTextUnwrapped = true});
    {
        auto s = success(*_task);
        s.messages = QList<MessageElement>{loading};
        emit(std::move(s));
    }
    QString text;
    try {
        // An injected service comes first, then the locator's. located holds the shared pointer
        // while the transcription is awaited; the raw pointer alone would not keep the service
        // alive.
        TrunscribeMessageService *service = _s.transcribe;
        std::shared_ptr<TrunscribeMessageService> located;
        if (!service && locator().isRegistered<TrunscribeMessageService>()) {
            located = locator().get<TrunscribeMessageService>();
            service = located.get();
        }
        // Thrown inside the try, so a missing service takes the same way out as a failed
        // transcription.
        if (!service) throw StateError(QStringLiteral("No transcription service"));
        auto transcribe = service->transcribeMessage(e.message);
        text = co_await std::move(transcribe);
        if (emit.isGone()) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logError("_getTaskAudioText", ex);
        // The loading marker ends: the message shows again as it was.
        if (_task) {
            auto s = success(*_task);
            s.messages = QList<MessageElement>{e.message};
            emit(std::move(s));
        }
        co_return;
    }
    if (!_task) co_return;
    // Built from loading, so audioTextUnwrapped stays true while the text replaces the marker.
    const MessageElement done = loading.copyWith({.audioText = text});
    {
        auto s = success(*_task);
        s.messages = QList<MessageElement>{done};
        emit(std::move(s));
        upsertShown(done);
    }
    // The text is already shown; if storing it throws, that is logged and the screen keeps the
    // text.
    try {
        auto store = _s.taskProperties.updateTaskAudioText(text, e.message.uid);
        co_await std::move(store);
    } catch (const std::exception &ex) {
        logError("_getTaskAudioText", ex);
    }
}

// Stores the flag and nothing else: no state goes out and no sync is asked for.
QCoro::Task<> TaskPropertiesBloc::updateAudioTextUnwrapped(const UpdateTaskAudioTextUnwrappedEvent &e) {
    if (!_task) co_return;
    try {
        auto store = _s.taskProperties.updateTaskAudioTextUnwrapped(e.unwrapped, e.message.uid);
        co_await std::move(store);
    } catch (const std::exception &ex) {
        logError("_updateTaskAudioTextUnwrapped", ex);
    }
}

} // namespace vel
