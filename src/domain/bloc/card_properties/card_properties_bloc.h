#pragma once

// The holder of one open card window: it keeps the card, writes every edit of its title,
// description, performer, checklist, term, budget, column, board and colour cover through the
// card services, reports each change on the cards bus for the open board, and reloads the card
// after a sync (closing the window when the card is gone). Overlapping cover requests are
// numbered so that only the latest takes effect. It also holds the card's discussion: the paged
// history, text and voice messages, edits, check boxes, deletions, reactions and transcripts.
//
// The card family of events and states lives in its own namespace beside the task family.

#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "domain/cubit/chat_history/chat_history_cubit.h"
#include "domain/stream/app_events.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/stream/event_bus.h"
#include "state/bloc.h"

#include <QHash>
#include <variant>

namespace vel {
class TrunscribeMessageService;
}

namespace vel::card {

struct UpdateCardPropertiesNameEvent {
    QString text;
    bool isName = true; // else the description
};
struct UpdateCardPropertiesPerformerEvent {
    QString email, uid, name; // all empty: no performer
};
struct DeleteCardEvent {
    CardElement card;
};
struct UpdateCardChecklistEvent {
    QString checkList;
};
struct SetCardColorEvent {
    QString color;
    quint64 coverRequest = 0; // set by add()
};
struct ClearCardCoverEvent {
    quint64 coverRequest = 0;
};
// A picked picture as the cover: its average colour ("#RRGGBB"), the picked file and its size in
// pixels. The picture is copied without its metadata into the card's files.
struct SetCardCoverEvent {
    QString color;
    QString file;
    double height = 0;
    double width = 0;
    quint64 coverRequest = 0;
};
// A picture of the card's discussion as the cover (handled one at a time, in arrival order).
struct SetMessageAsCoverEvent {
    MessageElement message;
    quint64 coverRequest = 0; // set by add()
};
struct SetCardBoardEvent {
    Stage stage; // the target column on another board
};
struct SetCardStageEvent {
    QString stageUid;
};
struct SetCardBudgetEvent {
    qint64 budget = 0;
};
struct SetCardTermEvent {
    QDateTime termBegin, termEnd;
};
struct RestoreCardEvent {};
struct UpdateCardAfterSyncEvent {
    QString uid;
    bool coverChanged = false;
};

// ---- the discussion ----
struct LoadMessagesEvent {};
// `done` hears whether the message was stored (the input puts a refused text back).
struct SendTextMessageEvent {
    MessageElement message;
    std::function<void(bool)> done;
};
struct UpdateTextMessageEvent {
    MessageElement message; // with the new text
};
struct CardPropertiesMarkdownCheckboxTapEvent {
    int offset = 0;
    bool isChecked = false;
    MessageElement message;
};
struct DeleteMessageCardEvent {
    MessageElement message;
};
struct DeleteFileCardEvent {
    MessageElement message;
};
// A recorded voice message: its file lies at `message.path`, in its own folder under the files root.
struct SendVoiceEvent {
    MessageElement message;
    std::function<void(bool)> done;
};
struct GetCardAudioTextEvent {
    MessageElement message;
};
struct UpdateCardAudioTextUnwrappedEvent {
    MessageElement message;
    bool unwrapped = false;
};
struct SetEmojiDataEvent {
    MessageElement message;
    QString emoji;
};
struct ToggleEmojiDataEvent {
    MessageElement message;
    QString emoji;
};
struct ApplyCardImagesUploadingEvent {
    QList<MessageElement> messages;
};
struct ApplyCardImagesUploadedEvent {
    QList<MessageElement> messages;
    CardElement card;
};
struct ApplyCardImagesRejectedEvent {
    QList<MessageElement> messages;
};

using CardPropertiesEvent =
        std::variant<UpdateCardPropertiesNameEvent, UpdateCardPropertiesPerformerEvent, DeleteCardEvent,
                     UpdateCardChecklistEvent, SetCardColorEvent, ClearCardCoverEvent, SetCardBoardEvent,
                     SetCardStageEvent, SetCardBudgetEvent, SetCardTermEvent, RestoreCardEvent,
                     UpdateCardAfterSyncEvent, LoadMessagesEvent, SendTextMessageEvent, UpdateTextMessageEvent,
                     CardPropertiesMarkdownCheckboxTapEvent, DeleteMessageCardEvent, DeleteFileCardEvent,
                     SendVoiceEvent, GetCardAudioTextEvent, UpdateCardAudioTextUnwrappedEvent, SetEmojiDataEvent,
                     ToggleEmojiDataEvent, ApplyCardImagesUploadingEvent, ApplyCardImagesUploadedEvent,
                     ApplyCardImagesRejectedEvent, SetCardCoverEvent, SetMessageAsCoverEvent>;

// Every state is new to the listeners (`serial`).
struct InitialCardPropertiesState {
    QList<MessageElement> messages; // the first page of the discussion once loaded
    quint64 serial = 0;
    bool operator==(const InitialCardPropertiesState &o) const { return serial == o.serial; }
};
struct LoadingMessagesState {
    quint64 serial = 0;
    bool operator==(const LoadingMessagesState &o) const { return serial == o.serial; }
};
// A new file message (voice) is in the database.
struct CardDiscussionPersistedState {
    quint64 serial = 0;
    bool operator==(const CardDiscussionPersistedState &o) const { return serial == o.serial; }
};
struct SuccessCardPropertiesUpdateState {
    CardElement card;
    std::optional<QString> coverFile, name, comment, coverColor, performerName, performerUid, coverFileUid;
    std::optional<qint64> cost;
    bool coverChanged = false;
    // The discussion's change: entries to add, entries whose content changed, one marked deleted,
    // one taken out.
    QList<MessageElement> addedMessages, updatedMessages;
    std::optional<MessageElement> deletedMessage, removedMessage;
    quint64 serial = 0;
    bool operator==(const SuccessCardPropertiesUpdateState &o) const { return serial == o.serial; }
};
struct SuccessCardPropertiesSyncUpdateState {
    CardElement card;
    bool coverChanged = false;
    quint64 serial = 0;
    bool operator==(const SuccessCardPropertiesSyncUpdateState &o) const { return serial == o.serial; }
};
struct SuccessMoveCardPropertiesState {
    CardElement card;
    quint64 serial = 0;
    bool operator==(const SuccessMoveCardPropertiesState &o) const { return serial == o.serial; }
};
struct SuccessDeleteCardPropertiesState {
    quint64 serial = 0;
    bool operator==(const SuccessDeleteCardPropertiesState &o) const { return serial == o.serial; }
};
struct NeedCloseCardPropertiesState {
    quint64 serial = 0;
    bool operator==(const NeedCloseCardPropertiesState &o) const { return serial == o.serial; }
};
using CardPropertiesState =
        std::variant<InitialCardPropertiesState, SuccessCardPropertiesUpdateState, SuccessCardPropertiesSyncUpdateState,
                     SuccessMoveCardPropertiesState, SuccessDeleteCardPropertiesState, NeedCloseCardPropertiesState,
                     LoadingMessagesState, CardDiscussionPersistedState>;

struct CardPropertiesServices {
    BoardsService &boards;
    CardPropertiesService &cardProperties;
    KanbanService &kanban;
    SyncService &sync;
    UserStorage &user;
    TaskNotificationPlanner &reminders;
    EmployeesService *employees = nullptr;          // the organisation, for the performers offered
    ChatHistoryService *chatHistory = nullptr;      // else the one registered in the locator
    TrunscribeMessageService *transcribe = nullptr; // else the one registered in the locator
    std::function<void()> onFailure;                // a write failed (shown where the user still looks)
    QString databasesFolder;                        // where a picture cover is copied ("<file uid>/<name>")
    // Copies a picture without its metadata (source, target); the written path, empty on failure.
    std::function<QCoro::Task<QString>(QString source, QString target)> preparePicture;
};

class CardPropertiesBloc : public state::Bloc<CardPropertiesEvent, CardPropertiesState> {
public:
    CardPropertiesBloc(CardPropertiesServices services, CardElement card);
    // Numbers the cover requests before they are handled.
    void add(CardPropertiesEvent event);
    const CardElement &card() const { return _card; }
    // How many cover requests were added so far: a picker that waited for the user checks that
    // no other cover change came meanwhile.
    quint64 coverRequestCount() const { return _coverRequestCounter; }
    // The card's paged discussion, made on first use; its pages become the card's messages.
    ChatHistoryCubit &chatHistory();
    // Whether the signed-in user may write in the discussion: false for a board reader, and
    // until the board was read (by LoadMessagesEvent).
    bool mayWrite() const { return _mayWrite; }
    // The people offered as performer: the board's assignees, the user first, the current
    // performer marked; empty without sign-in data or a board.
    QCoro::Task<QList<Persons>> getUsersForAssign();

protected:
    void onClosing() override;
    void onError(const QString &) override { failed(); }

private:
    using Emit = state::Emitter<CardPropertiesState>;
    template <class S>
    void emitState(Emit &emit, S s) {
        s.serial = ++_serial;
        emit(std::move(s));
    }
    SuccessCardPropertiesUpdateState updated() const {
        SuccessCardPropertiesUpdateState s;
        s.card = _card;
        return s;
    }
    void report(CardPropertiesUpdateType type);
    void failed() const {
        if (_s.onFailure) _s.onFailure();
    }
    QCoro::Task<> smallSync();
    void requestSync();
    void markChanged();
    QCoro::Task<> updateName(UpdateCardPropertiesNameEvent e, Emit &emit);
    QCoro::Task<> updatePerformer(UpdateCardPropertiesPerformerEvent e, Emit &emit);
    QCoro::Task<> deleteCard(DeleteCardEvent e, Emit &emit);
    QCoro::Task<> updateChecklist(UpdateCardChecklistEvent e, Emit &emit);
    QCoro::Task<> setColor(SetCardColorEvent e, Emit &emit);
    QCoro::Task<> clearCover(ClearCardCoverEvent e, Emit &emit);
    QCoro::Task<> setPictureCover(SetCardCoverEvent e, Emit &emit);
    QCoro::Task<> setMessageAsCover(SetMessageAsCoverEvent e, Emit &emit);
    void syncCover();
    QCoro::Task<> setStage(SetCardStageEvent e, Emit &emit);
    QCoro::Task<> setBoard(SetCardBoardEvent e, Emit &emit);
    QCoro::Task<> setBudget(SetCardBudgetEvent e, Emit &emit);
    QCoro::Task<> setTerm(SetCardTermEvent e, Emit &emit);
    QCoro::Task<> restore(Emit &emit);
    QCoro::Task<> reload(UpdateCardAfterSyncEvent e, Emit &emit);
    // The discussion (card_discussion_handlers.cpp).
    void registerDiscussionHandlers();
    void closeDiscussion();
    ChatHistoryService &historyService();
    QString login() const;
    bool hasNamedUser() const;
    QCoro::Task<bool> isOwnEntry(const MessageElement &message);
    void showMessage(const MessageElement &message);
    QCoro::Task<> readRole();
    QCoro::Task<> loadMessages(Emit &emit);
    QCoro::Task<> sendTextMessage(SendTextMessageEvent e, Emit &emit);
    QCoro::Task<> editMessageText(MessageElement message, QString text, Emit &emit, const char *handler);
    QCoro::Task<> deleteMessage(DeleteMessageCardEvent e, Emit &emit);
    QCoro::Task<> deleteFile(DeleteFileCardEvent e, Emit &emit);
    QCoro::Task<> sendVoice(SendVoiceEvent e, Emit &emit);
    QCoro::Task<> getAudioText(GetCardAudioTextEvent e, Emit &emit);
    QCoro::Task<> updateAudioTextUnwrapped(UpdateCardAudioTextUnwrappedEvent e, Emit &emit);
    QCoro::Task<> changeEmoji(MessageElement message, QString emoji, bool toggle, Emit &emit);
    void applyRejected(const ApplyCardImagesRejectedEvent &e, Emit &emit);

    CardPropertiesServices _s;
    CardElement _card;
    quint64 _serial = 0;
    quint64 _coverRequestCounter = 0;
    quint64 _latestDirectCoverRequest = 0; // the last colour, clear or picked-picture request
    state::Subscription _syncSub;
    BusSubscription _cardSub;
    BusSubscription _uploadSub;
    std::unique_ptr<ChatHistoryCubit> _chatHistory;
    std::shared_ptr<ChatHistoryService> _locatedHistory;
    state::Subscription _chatHistorySub;
    bool _mayWrite = false;
    QHash<QString, EmojiData> _shownReactions; // the reactions on screen while their write runs
};

} // namespace vel::card
