/*
 * Defines what travels on the event buses, as four families with separate root classes: AppEvent
 * for both the tasks and cards buses, BoardBus, UploadBus and EducationEvent. A sender builds an
 * event and hands it to a bus's fire(), which shares one const object among the listeners.
 * listenTo() picks events by dynamic_cast, so the class itself is the message and deriving one
 * event from another widens who hears it. Delivery is queued, so an event must own its data or
 * share ownership of it, never point at the sender's locals.
 */
#pragma once

// The events of the application's buses. Events are immutable: fields are set at construction.
// Payload records of other areas (task, card and picker elements) are held by shared pointer, so
// the buses do not depend on those areas.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// Forward declarations are enough for the shared pointers below, since a shared_ptr keeps the
// deleter it got at creation. Code that creates or reads a record needs its full definition.
struct MarkerElement;
struct TagElement;
struct ProjectElement;
struct TaskElement;
struct TaskArgument;
struct TaskListWidgetTypeData;
struct CardElement;
struct Card;
struct MessageElement;

using MessageElements = std::vector<std::shared_ptr<const MessageElement>>;

// The virtual destructor makes the family polymorphic, which the dynamic_cast in
// EventBus::listenTo() requires. The tasks and cards buses share this root, so the compiler does
// not notice an event fired on the wrong one of the two.
class AppEvent {
public:
    virtual ~AppEvent() = default;
};

// ---- tasks bus -----------------------------------------------------------------------------

// Exactly one of the three is set.
struct EntityUpdatedEvent : AppEvent {
    // There is no constructor to fill these, and the virtual destructor rules out aggregate
    // initialisation. A sender creates the object, sets one pointer and passes it to fire(), after
    // which it is seen as const. Listeners test the pointers for null.
    std::shared_ptr<const MarkerElement> marker;
    std::shared_ptr<const TagElement> tag;
    std::shared_ptr<const ProjectElement> project;
};
struct CurrentUserAvatarUpdatedEvent : AppEvent {
    explicit CurrentUserAvatarUpdatedEvent(QString key) : userKey(std::move(key)) {}
    QString userKey;
};
// An event without fields only says that something happened; a listener has to fetch the current
// state itself.
struct CreateColorEvent : AppEvent {};
struct TaskCreatedEvent : AppEvent {};
struct CreateWidgetTypeUpdatedEvent : AppEvent {
    explicit CreateWidgetTypeUpdatedEvent(int t) : type(t) {}
    int type;
};
struct TaskListWidgetTypeUpdatedEvent : AppEvent {
    TaskListWidgetTypeUpdatedEvent(std::shared_ptr<const TaskListWidgetTypeData> d, bool fromSettings)
        : data(std::move(d)), chosenInSettings(fromSettings) {}
    // Shared and const: listeners see the same record and must copy it to change it.
    std::shared_ptr<const TaskListWidgetTypeData> data;
    bool chosenInSettings;
};
struct AppLanguageUpdatedEvent : AppEvent {};
enum class FirstCompletionPhase { started, confirmed };
struct FirstTaskCompletionEvent : AppEvent {
    explicit FirstTaskCompletionEvent(FirstCompletionPhase p) : phase(p) {}
    FirstCompletionPhase phase;
};
// The tasks and uid are taken by value and moved in, so a sender that no longer needs them can
// move them and avoid copying the vector.
struct TasksUpdatedFromProjectRemovedEvent : AppEvent {
    TasksUpdatedFromProjectRemovedEvent(std::vector<std::shared_ptr<const TaskElement>> t, QString uid)
        : tasks(std::move(t)), projectUid(std::move(uid)) {}
    std::vector<std::shared_ptr<const TaskElement>> tasks;
    QString projectUid;
};
// Unrelated by type to MultipleTasksByUidUpdatedEvent, which has its own deletedUids, so listening
// to one does not bring the other.
struct DeletedTaskUpdateEvent : AppEvent {
    explicit DeletedTaskUpdateEvent(QStringList uids) : deletedUids(std::move(uids)) {}
    QStringList deletedUids;
};
// One event carries a whole batch. Completing a repeated task, for example, sends the finished uid
// and that of the newly created occurrence in changedUids, with deletedUids empty.
struct MultipleTasksByUidUpdatedEvent : AppEvent {
    explicit MultipleTasksByUidUpdatedEvent(QStringList changed, QStringList deleted = {})
        : changedUids(std::move(changed)), deletedUids(std::move(deleted)) {}
    QStringList changedUids;
    QStringList deletedUids;
};
// A kind of MultipleTasksByUidUpdatedEvent: whoever listens to that hears this too.
struct TaskDatesUpdatedEvent : MultipleTasksByUidUpdatedEvent {
    using MultipleTasksByUidUpdatedEvent::MultipleTasksByUidUpdatedEvent;
};
// Not derived from the batch event above: a listener that follows tasks by uid has to subscribe to
// both to hear both.
struct TaskUpdatedEvent : AppEvent {
    explicit TaskUpdatedEvent(QString uid) : taskUid(std::move(uid)) {}
    QString taskUid;
};
struct TaskPropertiesUpdatedEvent : AppEvent {
    // Given only a task, the argument is null and both flags are false, so listeners must check
    // argument before using it.
    TaskPropertiesUpdatedEvent(std::shared_ptr<const TaskElement> t, std::shared_ptr<const TaskArgument> arg = {},
                               bool fromSync = false, bool attachments = false)
        : task(std::move(t)), argument(std::move(arg)), isFromSync(fromSync), attachmentsOnly(attachments) {}
    std::shared_ptr<const TaskElement> task;
    std::shared_ptr<const TaskArgument> argument;
    bool isFromSync;
    bool attachmentsOnly;
};
// The fresh rows that a synchronisation merge just put into an open list, all of one packet in
// one event (up to 250 tasks), so that screens showing one of them refresh it. Task list holders
// ignore it.
struct TasksUpdatedFromSyncEvent : AppEvent {
    explicit TasksUpdatedFromSyncEvent(QList<TaskElement> t) : tasks(std::move(t)) {}
    // QList shares its data implicitly, so a listener can copy the list without duplicating the
    // tasks until one side writes to it.
    QList<TaskElement> tasks;
};
struct TaskListFocusedChangedAppEvent : AppEvent {};
struct SubtaskDateModeChangedEvent : AppEvent {};
struct VoicePlaybackSpeedChangedEvent : AppEvent {};
struct CanShowTaskUpdatedEvent : AppEvent {};
struct MasterTaskCreatedEvent : AppEvent {};
struct ProjectPickerUpdatedEvent : AppEvent {};
struct ReorderAllTasksUpdatedEvent : AppEvent {};
struct OverdueInTodayUpdatedEvent : AppEvent {};
// Names the task but not its new status, so a listener that needs the status reads the task again.
// The completion service fires it together with the list and batch events.
struct TaskStatusUpdatedAppEvent : AppEvent {
    explicit TaskStatusUpdatedAppEvent(QString uid) : taskUid(std::move(uid)) {}
    QString taskUid;
};
struct CalendarWorkTimeChangedEvent : AppEvent {};
struct TaskListUpdatedEvent : AppEvent {};

// ---- cards bus -----------------------------------------------------------------------------

struct CardPropertiesDeletedEvent : AppEvent {
    explicit CardPropertiesDeletedEvent(QString uid) : cardUid(std::move(uid)) {}
    QString cardUid;
};
struct CardCoverDownloadedEvent : AppEvent {
    explicit CardCoverDownloadedEvent(QString uid) : cardUid(std::move(uid)) {}
    QString cardUid;
};
enum class CardPropertiesUpdateType { properties, location, attachments };
struct CardUpdatedFromPropertiesEvent : AppEvent {
    CardUpdatedFromPropertiesEvent(std::shared_ptr<const CardElement> c, CardPropertiesUpdateType t)
        : card(std::move(c)), type(t) {}
    std::shared_ptr<const CardElement> card;
    CardPropertiesUpdateType type;
};

// ---- boards bus ----------------------------------------------------------------------------

class BoardBus {
public:
    // A root of its own: board events and AppEvents cannot be fired on each other's buses, as that
    // would not compile.
    virtual ~BoardBus() = default;
};
struct CardCreatedEvent : BoardBus {
    std::shared_ptr<const Card> card;
    QString columnUid;
    QString boardUid;
    int position = 0; // 1 places the card first
    MessageElements attachments;
};
struct BoardSaveCoverEvent : BoardBus {
    BoardSaveCoverEvent(QString uid, bool isSaved) : boardUid(std::move(uid)), saved(isSaved) {}
    QString boardUid;
    bool saved;
};
struct BoardCreatedEvent : BoardBus {
    // Declared explicitly because the constructor below would otherwise suppress it, and
    // fire<BoardCreatedEvent>() without arguments needs it.
    BoardCreatedEvent() = default;
    explicit BoardCreatedEvent(QString uid) : boardUid(std::move(uid)) {}
    QString boardUid; // empty when the creator does not say which board
};
struct NameUpdatedEvent : BoardBus {};

// ---- upload bus ----------------------------------------------------------------------------

class UploadBus {
public:
    // Keeps upload events apart from the other families and makes them polymorphic for listenTo().
    virtual ~UploadBus() = default;
};
struct TaskImagesProcessingBusEvent : UploadBus {
    // Filled field by field before firing, like the other upload events, since none of them has a
    // constructor that takes values.
    QString taskUid;
    MessageElements pending;
    int chosenCount = 0;
};
struct TaskImagesUploadedBusEvent : UploadBus {
    QString taskUid;
    MessageElements stored;
    std::shared_ptr<const TaskElement> task;
    int storedCount = 0;
    int status = 0;
};
struct CardImagesProcessingBusEvent : UploadBus {
    QString cardUid;
    MessageElements pending;
};
struct CardImagesUploadedBusEvent : UploadBus {
    QString cardUid;
    MessageElements stored;
    std::shared_ptr<const CardElement> card;
};
struct UploadFilesRejectedBusEvent : UploadBus {
    // Does not say by itself what kind of owner it names; read it together with isCard.
    QString ownerUid;
    bool isCard = false;
    MessageElements rejected;
};

// ---- education bus -------------------------------------------------------------------------

class EducationEvent {
public:
    virtual ~EducationEvent() = default;
};
struct EducationProgressUpdatedEvent : EducationEvent {};

} // namespace vel
