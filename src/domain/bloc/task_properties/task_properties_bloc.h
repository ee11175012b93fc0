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

#include <QDateTime>

#include <functional>
#include <optional>
#include <variant>

namespace vel {

class SettingsService;
class SubtaskDatePrompt;

struct UpdateTaskPropertiesFocusEvent {
    QString uid;
    bool focused = false;
};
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
// No person: the signed-in user performs the task.
struct UpdateTaskPropertiesPerformerEvent {
    QString uid;
    std::optional<Persons> person;
    std::optional<TaskAssignmentType> assignmentType;
};
// A missing begin or end means no date on that side.
struct UpdateTaskPropertiesDateEvent {
    TaskElement task;
    std::optional<QDateTime> begin;
    std::optional<QDateTime> end;
};
struct UpdateTaskPropertiesNotifyDetailsEvent {
    QString uid;
    NotifyDetails reminders;
};
struct UpdateTaskRepeatEvent {
    QString uid;
    RepeatInfo series;
};
// Handled one at a time, in arrival order.
struct UpdateTaskChecklistEvent {
    QString checkList;
    QString uid;
};
// The task a notification named, once a sync has brought it.
struct LoadTaskFromNotification {
    QString uid;
};
// Reads the task again; a newer one supersedes the running one. `localRefresh`: this screen's
// own change came back, so the name, description and sub-tasks it shows stay.
struct UpdateTaskAfterSyncEvent {
    QString uid;
    bool localRefresh = false;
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
    // Told whether the message was stored (the input puts a failed text back).
    std::function<void(bool)> done;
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
// The voice file lies in its own folder under the files root; when its rows cannot be stored
// the folder is removed and `done` is told false.
struct SendVoiceEvent {
    FileModel file;
    MessageElement message;
    TaskFile taskFile;
    TaskElement task;
    std::function<void(bool)> done;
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
        std::variant<UpdateTaskPropertiesFocusEvent, UpdateTaskPropertiesPerformerEvent, UpdateTaskPropertiesDateEvent,
                     UpdateTaskPropertiesNotifyDetailsEvent, UpdateTaskRepeatEvent, UpdateTaskChecklistEvent,
                     LoadTaskFromNotification, UpdateTaskAfterSyncEvent, UpdateTaskPropertiesNameEvent,
                     TaskPropertiesMarkdownCheckboxTapEvent, UpdateTaskPropertiesStatusEvent,
                     UpdateTaskPropertiesProjectEvent, UpdateTaskPropertiesTagsEvent, UpdateTaskPropertiesMarkerEvent,
                     ChangeTaskSharedUsersEvent, DeleteTaskEvent, LoadMessagesByTaskUidEvent, SendTextMessageEvent,
                     UpdateTextMessageEvent, TaskMarkdownMessageCheckboxTapEvent, DeleteMessageEvent, DeleteFileEvent,
                     SendVoiceEvent, ApplyTaskImagesUploadingEvent, ApplyTaskImagesUploadedEvent,
                     ApplyTaskImagesRejectedEvent, SetEmojiDataEvent, ToggleEmojiDataEvent, GetTaskAudioTextEvent,
                     UpdateTaskAudioTextUnwrappedEvent>;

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
    std::optional<bool> isFocused;
    std::optional<QString> description;
    std::optional<int> status;
    std::optional<Persons> performer;
    std::optional<ProjectElement> project;
    std::optional<QList<TagByTaskElement>> tags;
    std::optional<RepeatInfo> repeatInfo;
    std::optional<bool> isRepeated;
    std::optional<TaskAssignmentType> assignmentType;
    std::optional<NotifyDetails> notifyDetails;
    // The discussion: entries to insert or replace (by uid), entries whose reactions changed, a
    // message marked deleted, an entry to take away.
    std::optional<QList<MessageElement>> messages;
    std::optional<MessageElement> emojiMessage;
    std::optional<MessageElement> deletedMessage;
    std::optional<MessageElement> removedMessage;
    quint64 serial = 0;
    bool operator==(const SuccessTaskPropertiesUpdateState &o) const { return serial == o.serial; }
};
// The task as read again from the database (after a sync or a local refresh), with the
// discussion as loaded. Views that keep a copy of a field reset it from here.
struct SuccessTaskPropertiesSyncUpdateState {
    TaskElement task;
    QList<MessageElement> messages;
    quint64 serial = 0;
    bool operator==(const SuccessTaskPropertiesSyncUpdateState &o) const { return serial == o.serial; }
};
// The task is gone from the local database: the screen closes.
struct NeedCloseTaskPropertiesState {
    bool operator==(const NeedCloseTaskPropertiesState &) const = default;
};
struct TaskPropertiesStatusUpdateFailedState {
    quint64 serial = 0;
    bool operator==(const TaskPropertiesStatusUpdateFailedState &o) const { return serial == o.serial; }
};
using TaskPropertiesState = std::variant<InitialTaskPropertiesState, LoadingMessagesState,
                                         SuccessTaskPropertiesUpdateState, SuccessTaskPropertiesSyncUpdateState,
                                         NeedCloseTaskPropertiesState, TaskPropertiesStatusUpdateFailedState>;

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
    // Date changes (the sub-task date setting) and the window that asks whether sub-tasks move
    // along; without a settings service dates are not changed, without a prompt nobody is asked.
    SettingsService *settings = nullptr;
    std::function<std::shared_ptr<SubtaskDatePrompt>()> subtaskPrompt;
};

struct TaskPropertiesBlocOptions {
    // A notification named this task before it was stored: it loads after the next sync.
    QString notificationUid;
    std::function<void()> onLocalPropertySaved;
    // A deletion could not be stored (told even after the holder was closed).
    std::function<void()> onDeleteFailed;
};

class TaskPropertiesBloc : public state::Bloc<TaskPropertiesEvent, TaskPropertiesState> {
public:
    TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                       std::function<void()> onLocalPropertySaved = {});
    TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                       TaskPropertiesBlocOptions options);
    ~TaskPropertiesBloc() override;

    const std::optional<TaskElement> &task() const { return _task; }
    // The task's discussion, made on first use.
    ChatHistoryCubit &chatHistory();
    // Events sent after the holder was closed are dropped.
    void add(TaskPropertiesEvent event) {
        if (isClosed()) return;
        if (std::holds_alternative<UpdateTaskChecklistEvent>(event)) ++_queuedChecklists;
        Bloc::add(std::move(event));
    }
    // Whether a handler is still running (a store or its sync).
    bool busy() const { return _busy > 0; }
    // Lets the queued checklist saves finish, closes, then waits for the handlers still running,
    // so a window may hand its holder here and go: its last writes are never cut off.
    static QCoro::Task<> finishAndClose(std::shared_ptr<TaskPropertiesBloc> holder);
    // The checklist text saved last and still held against older re-reads (tests).
    const std::optional<QString> &pendingChecklist() const { return _pendingChecklist; }
    bool checklistSyncDue() const { return _checklistSyncDue; }
    // How many holders exist now (a window's holder outlives it until its last write ended).
    static int instances();

protected:
    void onClosing() override;

private:
    using Emit = state::Emitter<TaskPropertiesState>;
    // Registers a handler whose runs are counted in `_busy`.
    template <class E, class F>
    void handle(F fn, state::Transformer transformer = state::Transformer::Concurrent);
    void subscribe();
    QCoro::Task<> updateFocus(const UpdateTaskPropertiesFocusEvent &e, Emit &emit);
    QCoro::Task<> updatePerformer(const UpdateTaskPropertiesPerformerEvent &e, Emit &emit);
    QCoro::Task<> updateDate(const UpdateTaskPropertiesDateEvent &e, Emit &emit);
    QCoro::Task<> updateNotifyDetails(const UpdateTaskPropertiesNotifyDetailsEvent &e, Emit &emit);
    QCoro::Task<> updateRepeat(const UpdateTaskRepeatEvent &e, Emit &emit);
    QCoro::Task<> updateChecklist(const UpdateTaskChecklistEvent &e, Emit &emit);
    QCoro::Task<> loadFromNotification(const LoadTaskFromNotification &e, Emit &emit);
    QCoro::Task<> updateAfterSync(const UpdateTaskAfterSyncEvent &e, Emit &emit);
    void fireChecklistSync();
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
    static TaskElement mergeTaskRuntimeState(TaskElement fresh, const TaskElement &previous);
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
    std::function<void()> _onDeleteFailed;
    quint64 _serial = 0;
    std::shared_ptr<ChatHistoryService> _locatedHistory;
    std::unique_ptr<ChatHistoryCubit> _chatHistory;
    // The reactions last shown for a message while their store runs, by message uid.
    QHash<QString, EmojiData> _shownReactions;
    state::Subscription _chatHistorySub;
    BusSubscription _uploadSub;
    state::Subscription _syncSubscription;
    BusSubscription _localTasksSubscription;
    QString _notificationUid;
    std::optional<QString> _pendingChecklist;
    QDateTime _pendingChecklistUntil;
    std::shared_ptr<TimerHandle> _checklistTimer;
    bool _checklistSyncDue = false;
    int _busy = 0;
    int _queuedChecklists = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
