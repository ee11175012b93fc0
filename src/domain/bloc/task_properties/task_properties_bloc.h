#pragma once

// The holder behind one open task: it keeps the task, stores every edit through the task data
// services, tells the open lists and asks for a sync.
//
// Changes shown before they are stored (project, colour marker, a check box of the description)
// are taken back when the store fails, so the screen never shows a value the database lacks.
// Edits that need a right check it here, whatever view sent them: the name, the description,
// deletion and sharing belong to the task's creator; the status to its creator or performer.
//
// It also keeps the task's discussion (the paged history) and stores what the user writes there:
// messages, their edits and deletions, files, voice messages, reactions and transcripts. Only the
// author of a message edits or deletes it; a reaction shown before it is stored is taken back
// when the store fails, and a failed transcription ends its loading marker.

#include "core/utils/clock/clock.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/chat_history_service/chat_history_service.h"
#include "data/services/integration_services/integration_services.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/cubit/chat_history/chat_history_cubit.h"
#include "domain/stream/event_bus.h"
#include "state/bloc.h"

#include <functional>
#include <optional>
#include <variant>

namespace vel {

struct UpdateTaskPropertiesNameEvent {
    QString uid;
    QString name;
    QString description;
    bool isName = true; // else the description changed
};
struct TaskPropertiesMarkdownCheckboxTapEvent {
    int offset = 0;
    bool checked = false;
};
struct UpdateTaskPropertiesStatusEvent {
    QString uid;
    bool canShow = true;
    int status = 0;
    QString source;
};
struct UpdateTaskPropertiesProjectEvent {
    QString uid;
    std::optional<ProjectElement> project;
};
struct UpdateTaskPropertiesTagsEvent {
    QString taskUid;
    QList<TagElement> tags;
};
struct UpdateTaskPropertiesMarkerEvent {
    QStringList uids;
    std::optional<MarkerElement> marker;
};
struct ChangeTaskSharedUsersEvent {
    QList<TaskElement> tasks;
    QStringList emails;
};
struct DeleteTaskEvent {
    QString uid;
};

// ---- The discussion of the task ----
struct LoadMessagesByTaskUidEvent {};
struct SendTextMessageEvent {
    MessageElement message;
    TaskElement task;
};
// The message carries its new text.
struct UpdateTextMessageEvent {
    MessageElement message;
    TaskElement task;
};
struct TaskMarkdownMessageCheckboxTapEvent {
    int offset = 0;
    bool checked = false;
    MessageElement message;
};
struct DeleteMessageEvent {
    MessageElement message;
};
struct DeleteFileEvent {
    MessageElement message;
};
struct SendVoiceEvent {
    FileModel file;
    MessageElement message;
    TaskFile taskFile;
    TaskElement task;
};
struct ApplyTaskImagesUploadingEvent {
    QList<MessageElement> messages;
    int count = 0;
};
struct ApplyTaskImagesUploadedEvent {
    QList<MessageElement> messages;
    TaskElement task;
    int count = 0;
};
struct ApplyTaskImagesRejectedEvent {
    QList<MessageElement> messages;
};
struct SetEmojiDataEvent {
    MessageElement message;
    QString emoji;
};
struct ToggleEmojiDataEvent {
    MessageElement message;
    QString emoji;
};
struct GetTaskAudioTextEvent {
    MessageElement message;
};
struct UpdateTaskAudioTextUnwrappedEvent {
    MessageElement message;
    bool unwrapped = false;
};

using TaskPropertiesEvent =
        std::variant<UpdateTaskPropertiesNameEvent, TaskPropertiesMarkdownCheckboxTapEvent,
                     UpdateTaskPropertiesStatusEvent, UpdateTaskPropertiesProjectEvent, UpdateTaskPropertiesTagsEvent,
                     UpdateTaskPropertiesMarkerEvent, ChangeTaskSharedUsersEvent, DeleteTaskEvent,
                     LoadMessagesByTaskUidEvent, SendTextMessageEvent, UpdateTextMessageEvent,
                     TaskMarkdownMessageCheckboxTapEvent, DeleteMessageEvent, DeleteFileEvent, SendVoiceEvent,
                     ApplyTaskImagesUploadingEvent, ApplyTaskImagesUploadedEvent, ApplyTaskImagesRejectedEvent,
                     SetEmojiDataEvent, ToggleEmojiDataEvent, GetTaskAudioTextEvent, UpdateTaskAudioTextUnwrappedEvent>;

struct InitialTaskPropertiesState {
    std::optional<bool> isFocused;
    std::optional<QString> uid;
    std::optional<int> status;
    std::optional<bool> isRepeated;
    QList<MessageElement> messages;
    bool operator==(const InitialTaskPropertiesState &) const = default;
};
// The discussion is loading.
struct LoadingMessagesState {
    bool operator==(const LoadingMessagesState &) const = default;
};
// A local change: the task as changed and the value of the property concerned. Every emission
// reaches the listeners (`serial`), also a change back to an earlier value.
struct SuccessTaskPropertiesUpdateState {
    TaskElement task;
    std::optional<QString> description;
    std::optional<int> status;
    std::optional<ProjectElement> project;
    std::optional<QList<TagByTaskElement>> tags;
    // The discussion: entries to insert or replace (by uid), entries whose reactions changed, a
    // message marked deleted, an entry to take away.
    std::optional<QList<MessageElement>> messages;
    std::optional<MessageElement> emojiMessage;
    std::optional<MessageElement> deletedMessage;
    std::optional<MessageElement> removedMessage;
    quint64 serial = 0;
    bool operator==(const SuccessTaskPropertiesUpdateState &o) const { return serial == o.serial; }
};
struct TaskPropertiesStatusUpdateFailedState {
    quint64 serial = 0;
    bool operator==(const TaskPropertiesStatusUpdateFailedState &o) const { return serial == o.serial; }
};
using TaskPropertiesState = std::variant<InitialTaskPropertiesState, LoadingMessagesState,
                                         SuccessTaskPropertiesUpdateState, TaskPropertiesStatusUpdateFailedState>;

struct TaskPropertiesBlocServices {
    AchievmentService &achievements;
    SyncService &sync;
    TasksService &tasks;
    TaskPropertiesService &taskProperties;
    TaskNotificationPlanner &planner;
    UserStorage &user;
    // The discussion's pages (the locator's when not given) and the voice transcripts.
    ChatHistoryService *chatHistory = nullptr;
    TrunscribeMessageService *transcribe = nullptr;
};

class TaskPropertiesBloc : public state::Bloc<TaskPropertiesEvent, TaskPropertiesState> {
public:
    TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                       std::function<void()> onLocalPropertySaved = {});

    const std::optional<TaskElement> &task() const { return _task; }
    // The task's discussion, made on first use.
    ChatHistoryCubit &chatHistory();
    // Events sent after the holder was closed are dropped.
    void add(TaskPropertiesEvent event) {
        if (!isClosed()) Bloc::add(std::move(event));
    }

protected:
    void onClosing() override;

private:
    using Emit = state::Emitter<TaskPropertiesState>;
    void registerDiscussionHandlers();
    void closeDiscussion();
    ChatHistoryService &historyService();
    // Puts a changed entry into the history when it is loaded there.
    void upsertShown(const MessageElement &message);
    QCoro::Task<> updateName(const UpdateTaskPropertiesNameEvent &e, Emit &emit);
    QCoro::Task<> updateCheckbox(const TaskPropertiesMarkdownCheckboxTapEvent &e, Emit &emit);
    QCoro::Task<> updateStatus(const UpdateTaskPropertiesStatusEvent &e, Emit &emit);
    QCoro::Task<> updateProject(const UpdateTaskPropertiesProjectEvent &e, Emit &emit);
    QCoro::Task<> updateTags(const UpdateTaskPropertiesTagsEvent &e, Emit &emit);
    QCoro::Task<> updateMarker(const UpdateTaskPropertiesMarkerEvent &e, Emit &emit);
    QCoro::Task<> changeShared(const ChangeTaskSharedUsersEvent &e, Emit &emit);
    QCoro::Task<> deleteTask(const DeleteTaskEvent &e, Emit &emit);
    QCoro::Task<> loadMessages(Emit &emit);
    QCoro::Task<> sendTextMessage(const SendTextMessageEvent &e, Emit &emit);
    QCoro::Task<> updateTextMessage(const UpdateTextMessageEvent &e, Emit &emit);
    QCoro::Task<> messageCheckboxTap(const TaskMarkdownMessageCheckboxTapEvent &e, Emit &emit);
    QCoro::Task<> deleteMessage(const DeleteMessageEvent &e, Emit &emit);
    QCoro::Task<> deleteFile(const DeleteFileEvent &e, Emit &emit);
    QCoro::Task<> sendVoice(const SendVoiceEvent &e, Emit &emit);
    void applyUploading(const ApplyTaskImagesUploadingEvent &e, Emit &emit);
    void applyUploaded(const ApplyTaskImagesUploadedEvent &e, Emit &emit);
    void applyRejected(const ApplyTaskImagesRejectedEvent &e, Emit &emit);
    QCoro::Task<> changeEmoji(const MessageElement &message, const QString &emoji, bool toggle, Emit &emit);
    QCoro::Task<> getAudioText(const GetTaskAudioTextEvent &e, Emit &emit);
    QCoro::Task<> updateAudioTextUnwrapped(const UpdateTaskAudioTextUnwrappedEvent &e);
    void listenToUploads();
    // Stores and shows an edited text of the user's own message, then syncs.
    QCoro::Task<> editMessageText(const MessageElement &message, const QString &text, Emit &emit, const char *handler);
    // Stores an edited text of the user's own message of this task; whether it was stored.
    QCoro::Task<bool> storeMessageText(const MessageElement &message, const QString &text);
    // Whether the stored entry with this uid belongs to the held task and was written by the user.
    QCoro::Task<bool> isOwnEntry(const MessageElement &message);
    // The status a new message or file gives the task: a creator who is not its performer answering
    // a task that waits for approval or was rejected sends it back for revision.
    std::optional<int> revisedStatus(const TaskElement &eventTask) const;
    QCoro::Task<> syncSavedProperty();
    QCoro::Task<> syncNow();
    SuccessTaskPropertiesUpdateState success(TaskElement task) {
        SuccessTaskPropertiesUpdateState s;
        s.task = std::move(task);
        s.serial = ++_serial;
        return s;
    }
    QString login() const { return _s.user.readUserLogin().value_or(QString()); }
    bool isCreator() const { return _task && !login().isEmpty() && _task->customerEmail == login(); }
    bool isPerformer() const { return _task && !login().isEmpty() && _task->performerEmail == login(); }
    // Puts back the value a failed store did not keep: `restore` writes the old fields when the
    // held task still shows the new ones (`stillShown`), and the holder shows the result.
    void rollBack(Emit &emit, const std::function<bool(const TaskElement &)> &stillShown,
                  const std::function<void(TaskElement &)> &restore);

    TaskPropertiesBlocServices _s;
    std::optional<TaskElement> _task;
    std::function<void()> _onLocalPropertySaved;
    quint64 _serial = 0;
    std::shared_ptr<ChatHistoryService> _locatedHistory;
    std::unique_ptr<ChatHistoryCubit> _chatHistory;
    // The reactions last shown for a message while their store runs, by message uid.
    QHash<QString, EmojiData> _shownReactions;
    state::Subscription _chatHistorySub;
    BusSubscription _uploadSub;
};

} // namespace vel
