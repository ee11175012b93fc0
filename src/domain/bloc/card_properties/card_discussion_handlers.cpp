// The discussion handlers of the card window's holder: the paged history, text and voice
// messages, edits, check boxes, deletions, reactions, transcripts and the upload's entries.
// Every write needs the signed-in login and a role that may write on the card's board; edits,
// deletions and check boxes also need the message to be the user's own.
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/locator/service_locator.h"
#include "core/helpers/uuid_helper.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/integration_services/integration_services.h"
#include "domain/bloc/card_properties/card_cubits.h"
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "domain/stream/event_buses.h"

#include <QDir>
#include <QFileInfo>

namespace vel::card {

namespace {

// A user keeps at most this many reactions on one message; a further one replaces the oldest.
constexpr int kCardReactionsPerUser = 3;
// Stands in audioText while a transcription runs; getAudioText() then puts the text there or shows
// the earlier message again.
const QString kCardTranscribing = QStringLiteral("_loading");

// The upload events carry pointers; null entries are skipped and the rest copied, so the bloc
// events own their messages.
QList<MessageElement> cardEntries(const MessageElements &entries) {
    QList<MessageElement> out;
    for (const auto &m : entries)
        if (m) out.push_back(*m);
    return out;
}

void logCardError(const char *handler, const std::exception &e) {
    logger().error(QStringLiteral("Error in %1 [CardPropertiesBloc]").arg(QLatin1String(handler)), errorText(e));
}

// A copied voice file has its own folder named after its file uid; without rows it goes.
void removeCopiedFolder(const MessageElement &m) {
    if (!m.path || !m.fileUid || m.fileUid->isEmpty()) return;
    const QFileInfo file(*m.path);
    // The folder is removed only when its name equals the file uid. A voice file lying directly in
    // some other folder is left alone, since deleting its parent would take unrelated files along.
    if (file.absoluteDir().dirName() == *m.fileUid) QDir(file.absolutePath()).removeRecursively();
}

} // namespace

// Ties each event to its handler and then starts listening to the upload bus. Events are moved
// into the coroutines by value, because these go on using them after their first suspension.
// closeDiscussion() ends the bus subscription.
void CardPropertiesBloc::registerDiscussionHandlers() {
    on<LoadMessagesEvent>([this](const auto &, Emit &emit) { return loadMessages(emit); });
    on<SendTextMessageEvent>([this](auto e, Emit &emit) { return sendTextMessage(std::move(e), emit); });
    on<UpdateTextMessageEvent>([this](auto e, Emit &emit) {
        // Copied out before the move on the next line, which may leave e.message empty.
        const QString text = e.message.msg.value_or(QString());
        return editMessageText(std::move(e.message), text, emit, "_updateTextMessage");
    });
    on<CardPropertiesMarkdownCheckboxTapEvent>([this](auto e, Emit &emit) {
        // A ticked box is an ordinary edit: the markdown text gets its mark changed at the given
        // offset, then goes through the same role and ownership checks as typed text.
        const QString text =
                MarkdownTextService::toggleCheckboxAt(e.message.msg.value_or(QString()), e.offset, e.isChecked);
        return editMessageText(std::move(e.message), text, emit, "_cardMarkdownCheckboxTapEvent");
    });
    on<DeleteMessageCardEvent>([this](auto e, Emit &emit) { return deleteMessage(std::move(e), emit); });
    on<DeleteFileCardEvent>([this](auto e, Emit &emit) { return deleteFile(std::move(e), emit); });
    on<SendVoiceEvent>([this](auto e, Emit &emit) { return sendVoice(std::move(e), emit); });
    on<GetCardAudioTextEvent>([this](auto e, Emit &emit) { return getAudioText(std::move(e), emit); });
    on<UpdateCardAudioTextUnwrappedEvent>(
            [this](auto e, Emit &emit) { return updateAudioTextUnwrapped(std::move(e), emit); });
    // The two reaction events differ only when the user has already given this emoji: setting it
    // again changes nothing, toggling takes it back.
    on<SetEmojiDataEvent>([this](auto e, Emit &emit) { return changeEmoji(e.message, e.emoji, false, emit); });
    on<ToggleEmojiDataEvent>([this](auto e, Emit &emit) { return changeEmoji(e.message, e.emoji, true, emit); });
    on<ApplyCardImagesUploadingEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        auto s = updated();
        s.addedMessages = e.messages;
        emitState(emit, std::move(s));
        co_return;
    });
    on<ApplyCardImagesUploadedEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        // The count comes from the card sent with the upload. A bus event without a card was given
        // a copy of _card, which leaves the count as it stood when that event arrived.
        _card.countFiles = e.card.countFiles;
        auto s = updated();
        s.addedMessages = e.messages;
        emitState(emit, std::move(s));
        co_return;
    });
    on<ApplyCardImagesRejectedEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        applyRejected(e, emit);
        co_return;
    });
    // The bus is shared, so entries are matched by card uid first. Matching ones are queued with
    // add() instead of being applied here, because the state is emitted from event handlers, which
    // hold the Emit.
    _uploadSub = UploadEventBus::instance().listen([this](const std::shared_ptr<const UploadBus> &e) {
        const QString uid = _card.uid;
        if (const auto *p = dynamic_cast<const CardImagesProcessingBusEvent *>(e.get())) {
            if (p->cardUid == uid) add(ApplyCardImagesUploadingEvent{cardEntries(p->pending)});
        } else if (const auto *u = dynamic_cast<const CardImagesUploadedBusEvent *>(e.get())) {
            if (u->cardUid == uid)
                add(ApplyCardImagesUploadedEvent{cardEntries(u->stored), u->card ? *u->card : _card});
        } else if (const auto *r = dynamic_cast<const UploadFilesRejectedBusEvent *>(e.get())) {
            // Rejections can concern owners other than cards, so isCard is tested as well as the
            // uid.
            if (r->isCard && r->ownerUid == uid) add(ApplyCardImagesRejectedEvent{cardEntries(r->rejected)});
        }
    });
}

// A service handed in comes first. Otherwise it is looked up once and held in _locatedHistory,
// which keeps the returned reference valid for as long as this holder lives.
ChatHistoryService &CardPropertiesBloc::historyService() {
    if (_s.chatHistory) return *_s.chatHistory;
    if (!_locatedHistory) _locatedHistory = locator().get<ChatHistoryService>();
    return *_locatedHistory;
}

// Created on first use. Handlers that merely update the history test _chatHistory instead of
// calling this, so that sending or deleting does not create a history nobody has opened.
ChatHistoryCubit &CardPropertiesBloc::chatHistory() {
    if (!_chatHistory) {
        // The uid is passed as a callback, so it is read from _card at the moment the history asks
        // for it.
        _chatHistory = std::make_unique<ChatHistoryCubit>(
                true, [this] { return _card.uid; }, historyService());
        // Mirrors the history into the card: whatever upsert() or remove() changes there reaches
        // _card.messages through this listener.
        _chatHistorySub = _chatHistory->listen([this](const ChatHistoryState &s) { _card.messages = s.messages; });
    }
    return *_chatHistory;
}

// The subscriptions are cancelled before the history closes, so that a last state sent while
// closing no longer writes into _card.
void CardPropertiesBloc::closeDiscussion() {
    _uploadSub.cancel();
    _chatHistorySub.cancel();
    if (_chatHistory) {
        auto closing = _chatHistory->close(); // runs to its end at once
        Q_UNUSED(closing);
    }
}

// An empty result means that nobody is signed in, and the callers treat it as a refusal.
QString CardPropertiesBloc::login() const { return _s.user.readUserLogin().value_or(QString()).trimmed(); }

// Leaves its answer in _mayWrite. The send, edit, delete and reaction handlers run it again each
// time, so a role changed on the board counts from the next action. No login, an unknown board and
// a failed read all end as "may not write".
QCoro::Task<> CardPropertiesBloc::readRole() {
    const auto alive = lifetime();
    const QString me = login();
    // Collected in a local first, so _mayWrite keeps its former value while the board is being
    // read.
    bool may = false;
    if (!me.isEmpty()) {
        try {
            auto read = _s.boards.getBoardByUID(_card.boardUid);
            const std::optional<Board> board = co_await std::move(read);
            if (!*alive) co_return;
            may = board && CardReplaceCubit::roleOf(*board, me) != BoardUserRole::reader;
        } catch (const std::exception &e) {
            logCardError("_readBoardRole", e);
        }
    }
    // Also reached after a failed read, where the holder may have gone in the meantime.
    if (!*alive) co_return;
    _mayWrite = may;
}

// Decides by the author in the stored entry, not by the one in the message passed in, which comes
// from the view. An entry that is not found is not the user's own.
QCoro::Task<bool> CardPropertiesBloc::isOwnEntry(const MessageElement &message) {
    const QString me = login();
    // Without this test an empty login would match an entry stored without an author. It also
    // spares the two delete handlers a login check of their own.
    if (me.isEmpty()) co_return false;
    auto read = historyService().byIds({message.uid}, true, _card.uid);
    const QList<MessageElement> stored = co_await std::move(read);
    // Both uid and isFile must agree, so a text message cannot answer for a file entry. The
    // address is compared without regard to case.
    for (const MessageElement &m : stored)
        if (m.uid == message.uid && m.isFile == message.isFile)
            co_return m.emailCreator.compare(me, Qt::CaseInsensitive) == 0;
    co_return false;
}

// Replaces a message in both places that hold it, the card's list and the paged history. A message
// not in the loaded history is not inserted there, since it would appear apart from its page.
void CardPropertiesBloc::showMessage(const MessageElement &message) {
    for (MessageElement &m : _card.messages)
        if (m.uid == message.uid) m = message;
    if (_chatHistory && _chatHistory->contains(message.uid)) _chatHistory->upsert({message});
}

QCoro::Task<> CardPropertiesBloc::loadMessages(Emit &emit) {
    emitState(emit, LoadingMessagesState{});
    // The role is read before the history, so that _mayWrite is already settled when the messages
    // appear.
    auto role = readRole();
    co_await std::move(role);
    if (emit.isGone()) co_return;
    ChatHistoryCubit &history = chatHistory();
    auto load = history.loadInitial();
    co_await std::move(load);
    if (emit.isGone()) co_return;
    // Copied here too, so the card has the messages even if the load sent no state to the
    // listener.
    _card.messages = history.messages();
    emitState(emit, InitialCardPropertiesState{_card.messages});
}

// Stores the message first and shows it afterwards. The flag stored remains false for a missing
// login, a reader role, an exception or a store that returns 0, and all four end the same way:
// done(false), with the counter and the list untouched.
QCoro::Task<> CardPropertiesBloc::sendTextMessage(SendTextMessageEvent e, Emit &emit) {
    bool stored = false;
    const QString me = login();
    try {
        auto role = readRole();
        co_await std::move(role);
        if (emit.isGone()) co_return;
        // A user record without a name does not keep the user from writing (the login is the author).
        if (!me.isEmpty() && _mayWrite) {
            // The row carries UTC, while the message on screen gets Clock's now() further down.
            const QDateTime nowUtc = Clock::instance().nowUtc();
            CardMessage row;
            row.uid = e.message.uid;
            row.cardUid = _card.uid;
            row.quoteUid = e.message.quoteUid.value_or(QString());
            row.creatorEmail = me;
            row.message = e.message.msg.value_or(QString());
            row.createdDate = nowUtc;
            row.modifyDate = nowUtc;
            row.usn = row.messageUsn = row.isDeletedUsn = 0;
            auto store = _s.cardProperties.sendTextMessage(row);
            stored = co_await std::move(store) != 0;
            if (emit.isGone()) co_return;
        }
    } catch (const std::exception &ex) {
        // With the holder gone the callback is skipped too, as its owner may have gone as well.
        if (emit.isGone()) co_return;
        logCardError("_sendTextMessage", ex);
    }
    // Called once on either outcome and before any new state, so the sender learns the result
    // without waiting for the sync.
    if (e.done) e.done(stored);
    if (!stored) co_return;
    _card.countMessages += 1;
    const QDateTime now = Clock::instance().now();
    // The copy keeps the uid the row was stored under, so later edits and deletions find it. The
    // author is set to the login, whatever the view filled in.
    MessageElement shown = e.message.copyWith({.createTime = now, .dateModify = now, .parentUid = _card.uid});
    shown.emailCreator = me;
    if (shown.creatorName.trimmed().isEmpty()) shown.creatorName = me;
    auto s = updated();
    s.addedMessages = {shown};
    emitState(emit, std::move(s));
    if (_chatHistory) _chatHistory->upsert({shown});
    // Reported before the sync is awaited: the change is already stored locally and does not
    // depend on the network.
    report(CardPropertiesUpdateType::properties);
    auto sync = smallSync();
    co_await std::move(sync);
}

// The new text comes apart from the message, which still holds the old one. The handler name is
// for the log only; it is a bare pointer kept across suspensions, so callers must pass a string
// literal.
QCoro::Task<> CardPropertiesBloc::editMessageText(MessageElement message, QString text, Emit &emit,
                                                  const char *handler) {
    try {
        const QString me = login();
        auto role = readRole();
        co_await std::move(role);
        if (emit.isGone()) co_return;
        if (me.isEmpty() || !_mayWrite) co_return;
        auto own = isOwnEntry(message);
        // Having the right to write is not enough, as another member's message must stay as it is.
        // This reads the stored entry, so it comes after the cheaper login and role test.
        if (!co_await std::move(own)) {
            if (emit.isGone()) co_return;
            logger().warning(QStringLiteral("[CardPropertiesBloc] message edit refused: not the user's message"));
            co_return;
        }
        if (emit.isGone()) co_return;
        const QDateTime nowUtc = Clock::instance().nowUtc();
        CardMessage row;
        row.uid = message.uid;
        row.cardUid = _card.uid;
        row.quoteUid = message.quoteUid.value_or(QString());
        row.creatorEmail = me;
        row.message = text;
        // The creation time is kept and only the modification time moves, so an edited message
        // does not change its place in time.
        row.createdDate = message.createTime.toUTC();
        row.modifyDate = nowUtc;
        // The row goes with the reactions the message already has, so that an edit does not hand
        // over an empty set.
        row.emotions = message.emojiData;
        auto store = _s.cardProperties.updateTextMessage(row);
        // Shown only once stored: a refused edit or tick leaves the message as it was.
        if (co_await std::move(store) == 0) co_return;
        if (emit.isGone()) co_return;
        // Built from the message as it came, with just the text and the modification time
        // replaced.
        const MessageElement shown = message.copyWith({.dateModify = nowUtc, .msg = text});
        showMessage(shown);
        auto s = updated();
        s.updatedMessages = {shown};
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
        auto sync = smallSync();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logCardError(handler, ex);
    }
}

// A deleted text message keeps its place: it is shown again with the deleted flag set. A deleted
// file, handled below, leaves the list altogether.
QCoro::Task<> CardPropertiesBloc::deleteMessage(DeleteMessageCardEvent e, Emit &emit) {
    try {
        auto role = readRole();
        co_await std::move(role);
        if (emit.isGone()) co_return;
        auto own = isOwnEntry(e.message);
        // Both conditions are needed: a user whose role has dropped to reader can no longer delete
        // even their own message. A missing login already fails in isOwnEntry().
        if (!_mayWrite || !co_await std::move(own)) {
            if (emit.isGone()) co_return;
            logger().warning(QStringLiteral("[CardPropertiesBloc] message deletion refused: not the user's message"));
            co_return;
        }
        if (emit.isGone()) co_return;
        auto store = _s.cardProperties.deleteMessage(e.message);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        // Reached only if the store did not throw; after an exception the message stays on screen
        // unchanged.
        const MessageElement shown = e.message.copyWith({.deleted = true});
        showMessage(shown);
        auto s = updated();
        s.deletedMessage = shown;
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
        auto sync = smallSync();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logCardError("_deleteMessage", ex);
    }
}

QCoro::Task<> CardPropertiesBloc::deleteFile(DeleteFileCardEvent e, Emit &emit) {
    try {
        auto role = readRole();
        co_await std::move(role);
        if (emit.isGone()) co_return;
        auto own = isOwnEntry(e.message);
        if (!_mayWrite || !co_await std::move(own)) {
            if (emit.isGone()) co_return;
            logger().warning(QStringLiteral("[CardPropertiesBloc] file deletion refused: not the user's file"));
            co_return;
        }
        if (emit.isGone()) co_return;
        auto store = _s.cardProperties.deleteFile(e.message);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        // Done on the card's own list as well, because the history may not exist yet.
        _card.messages.removeIf([&](const MessageElement &m) { return m.uid == e.message.uid; });
        // The stored count can lag behind the list; from 0 it stays at 0 instead of going to -1.
        _card.countFiles = std::max<qint64>(0, _card.countFiles - 1);
        if (_chatHistory) _chatHistory->remove(e.message.uid);
        auto s = updated();
        // removedMessage makes the entry disappear, unlike deletedMessage, which carries an entry
        // that is still shown.
        s.removedMessage = e.message;
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
        // The file that was the cover takes the cover with it.
        if (e.message.fileUid && !e.message.fileUid->isEmpty() && _card.coverFileUid == *e.message.fileUid)
            add(ClearCardCoverEvent{});
        auto sync = smallSync();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logCardError("_deleteFile", ex);
    }
}

// The recording is already on disk when this runs. If the rows cannot be written, its copied
// folder is removed and the sender told; if they can, the entry is shown, reported and then
// synced.
QCoro::Task<> CardPropertiesBloc::sendVoice(SendVoiceEvent e, Emit &emit) {
    const QString me = login();
    // Changes go into this copy; e.message keeps the original path and file uid, which the
    // clean-up after a failure reads.
    MessageElement shown = e.message;
    bool stored = false;
    try {
        auto role = readRole();
        co_await std::move(role);
        if (emit.isGone()) co_return;
        // A message without a path gives an empty QFileInfo, whose isFile() is false, so it is
        // refused like a missing file.
        const QFileInfo file(e.message.path.value_or(QString()));
        if (!me.isEmpty() && _mayWrite && file.isFile()) {
            const QDateTime nowUtc = Clock::instance().nowUtc();
            CardFile row;
            row.uid = e.message.uid;
            row.cardUid = _card.uid;
            row.fileUid = e.message.fileUid.value_or(QString());
            // The two rows are linked by this uid, so one is made up when the message brings none.
            // The shown entry takes it over below.
            if (row.fileUid.isEmpty()) row.fileUid = Uuids::randomUpper();
            row.creatorEmail = me;
            row.createdDate = nowUtc;
            row.fileName = file.fileName();
            row.fileSize = file.size();
            row.fileVersion = 1;
            row.isLoaded = 0;
            row.quoteUid = e.message.quoteUid.value_or(QString());
            // Both rows or neither, before anything is shown or reported.
            auto store = _s.cardProperties.addFilePair(FileModel{row.fileUid, 0}, row);
            co_await std::move(store);
            if (emit.isGone()) co_return;
            // Set only after the pair has been written, so each earlier way out counts as not
            // stored.
            stored = true;
            shown.isFile = true;
            shown.fileUid = row.fileUid;
            shown.parentUid = _card.uid;
            shown.emailCreator = me;
            // A user with no stored name is named by the login, as on tasks.
            if (shown.creatorName.trimmed().isEmpty()) shown.creatorName = me;
            shown.createTime = nowUtc;
            shown.type = 0;
            shown.fileName = row.fileName;
            shown.fileSize = row.fileSize;
            shown.downloaded = true;
            shown.audioText = QString();
            shown.audioTextUnwrapped = true;
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logCardError("_sendVoiceMessage", ex);
        stored = false;
    }
    if (!stored) {
        // The files go before done(false) is called, so a sender who tries again does not meet the
        // old folder.
        removeCopiedFolder(e.message);
        if (e.done) e.done(false);
        co_return;
    }
    if (e.done) e.done(true);
    _card.countFiles += 1;
    auto s = updated();
    s.addedMessages = {shown};
    emitState(emit, std::move(s));
    // Goes to the history only if it is open; a history opened later loads its entries through its
    // service.
    if (_chatHistory) _chatHistory->upsert({shown});
    report(CardPropertiesUpdateType::properties);
    // Sent before the sync, so that whoever waits for the entry to be stored need not wait for the
    // network.
    emitState(emit, CardDiscussionPersistedState{});
    // Has its own try block because the voice message is already stored and shown: being offline
    // is logged as information and undoes nothing.
    try {
        auto sync = _s.sync.sync(SyncRequest{.isFullSync = true});
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().info(QStringLiteral("Sync skipped (offline or error)"));
    }
}

// The message passes through two states: first the loading mark, then either the text or, after an
// error, the message as it was. The result is saved last.
QCoro::Task<> CardPropertiesBloc::getAudioText(GetCardAudioTextEvent e, Emit &emit) {
    const MessageElement loading = e.message.copyWith({.audioText = kCardTranscribing, .audioTextUnwrapped = true});
    showMessage(loading);
    {
        auto s = updated();
        s.updatedMessages = {loading};
        emitState(emit, std::move(s));
    }
    QString text;
    try {
        TrunscribeMessageService *service = _s.transcribe;
        // Holds the located service until the coroutine ends; a raw pointer alone would not keep
        // it alive while the transcription is awaited.
        std::shared_ptr<TrunscribeMessageService> located;
        if (!service && locator().isRegistered<TrunscribeMessageService>()) {
            located = locator().get<TrunscribeMessageService>();
            service = located.get();
        }
        // Thrown inside the try block, so a missing service takes the same path as a failed
        // transcription and the loading mark is cleared.
        if (!service) throw StateError(QStringLiteral("No transcription service"));
        auto transcribe = service->transcribeMessage(e.message);
        text = co_await std::move(transcribe);
        if (emit.isGone()) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logCardError("_getCardAudioText", ex);
        // The spinner ends: the message shows again as it was.
        showMessage(e.message);
        auto s = updated();
        s.updatedMessages = {e.message};
        emitState(emit, std::move(s));
        co_return;
    }
    // Made from the loading copy, so the transcript stays unfolded when the text arrives.
    const MessageElement done = loading.copyWith({.audioText = text});
    showMessage(done);
    {
        auto s = updated();
        s.updatedMessages = {done};
        emitState(emit, std::move(s));
    }
    // The user already sees the text. If saving fails, it stays on screen for now and the error is
    // only logged.
    try {
        auto store = _s.cardProperties.updateCardAudioText(text, e.message.uid);
        co_await std::move(store);
    } catch (const std::exception &ex) {
        logCardError("_getCardAudioText", ex);
    }
}

// Folding is shown at once and saved afterwards. A failed save is logged and the view is not
// turned back.
QCoro::Task<> CardPropertiesBloc::updateAudioTextUnwrapped(UpdateCardAudioTextUnwrappedEvent e, Emit &emit) {
    const MessageElement shown = e.message.copyWith({.audioTextUnwrapped = e.unwrapped});
    showMessage(shown);
    auto s = updated();
    s.updatedMessages = {shown};
    emitState(emit, std::move(s));
    try {
        auto store = _s.cardProperties.updateCardAudioTextUnwrapped(e.unwrapped, e.message.uid);
        co_await std::move(store);
    } catch (const std::exception &ex) {
        logCardError("_updateCardAudioTextUnwrapped", ex);
    }
}

// Shows the changed reactions before they are stored and takes them back if storing fails. Since
// several taps can overlap, _shownReactions remembers per message which set was shown last.
QCoro::Task<> CardPropertiesBloc::changeEmoji(MessageElement message, QString emoji, bool toggle, Emit &emit) {
    const QString me = login();
    auto role = readRole();
    co_await std::move(role);
    if (emit.isGone()) co_return;
    if (me.isEmpty() || !_mayWrite) co_return;
    std::vector<EmojiElement> list = message.emojiData.emoticons;
    // Compares the login exactly, including case, and matches the author written by push_back
    // below.
    const auto isMine = [&](const EmojiElement &r) { return r.author == me; };
    const auto same =
            std::find_if(list.begin(), list.end(), [&](const EmojiElement &r) { return isMine(r) && r.emo == emoji; });
    if (same != list.end()) {
        if (!toggle) co_return; // setting a reaction the user already gave changes nothing
        // Removes every equal entry of this user, so a duplicate does not survive the toggle.
        std::erase_if(list, [&](const EmojiElement &r) { return isMine(r) && r.emo == emoji; });
    } else {
        // New reactions go to the end, so the first one found is the oldest. A user with A, B and
        // C who adds D keeps B, C and D; other users' reactions are neither counted nor moved.
        if (std::count_if(list.begin(), list.end(), isMine) >= kCardReactionsPerUser)
            list.erase(std::find_if(list.begin(), list.end(), isMine));
        list.push_back({emoji, me});
    }
    const EmojiData reactions{list};
    const MessageElement shown = message.copyWith({.emojiData = reactions});
    // Noted before the store is awaited, so that a second change made during the wait overwrites
    // it and the first can tell.
    _shownReactions.insert(message.uid, reactions);
    showMessage(shown);
    {
        auto s = updated();
        s.updatedMessages = {shown};
        emitState(emit, std::move(s));
    }
    qint64 stored = 0;
    try {
        auto store = _s.cardProperties.updateEmojiData(reactions, !message.isFile, message.uid);
        stored = co_await std::move(store);
        if (emit.isGone()) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logCardError(toggle ? "_toggleEmojiDataEvent" : "_setEmojiDataEvent", ex);
    }
    // If A is tapped and then B while A is still being stored, the map holds B's set when A
    // returns. The first call then neither removes that note nor rolls back, and leaves both to
    // the second.
    const bool stillShown = _shownReactions.value(message.uid) == reactions;
    if (stillShown) _shownReactions.remove(message.uid);
    if (stored == 0) {
        // Not stored: the reactions the database keeps come back, unless a later change of this
        // message's reactions is on screen by now.
        if (stillShown) {
            // Goes back to the message as it was when this call began, both in the lists and in
            // the state sent to the view.
            showMessage(message);
            auto s = updated();
            s.updatedMessages = {message};
            emitState(emit, std::move(s));
        }
        co_return;
    }
    // Reached only when the reactions were stored, so a refused change starts no sync.
    auto sync = smallSync();
    co_await std::move(sync);
}

// Takes back entries shown while their upload was being prepared. The file count is left alone,
// because it is raised by the uploaded event and not by the pending one.
void CardPropertiesBloc::applyRejected(const ApplyCardImagesRejectedEvent &e, Emit &emit) {
    for (const MessageElement &m : e.messages) {
        if (_chatHistory && _chatHistory->contains(m.uid)) _chatHistory->remove(m.uid);
        _card.messages.removeIf([&](const MessageElement &o) { return o.uid == m.uid; });
        // One state per message, since removedMessage holds a single entry; an empty list emits
        // nothing.
        auto s = updated();
        s.removedMessage = m;
        emitState(emit, std::move(s));
    }
}

} // namespace vel::card
