#pragma once

// The app-wide holders that turn outside requests into one-shot navigation commands for the home
// shell: links (DeepLinkBloc), notification taps (NotificationBloc) and the shell's own page
// state (NavigationBloc). Every emitted command is new, even when its content repeats the last
// one, so a second tap on the same notification is still seen.

#include "domain/models/elements/task_element.h"
#include "state/bloc.h"
#include "state/subscription.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

namespace vel {

class TasksService;
class BoardsService;
class UserStorage;
class DeepLinkService;

// ---- links --------------------------------------------------------------------------------

struct OpenStudyEvent {};
struct OpenTaskEvent {
    QString uid;
};
struct OpenBoardEvent {
    QString boardUid;
    QString cardUid;
};
struct OpenProjectEvent {
    QString projectUid;
    QString taskUid;
};
struct OpenCreateTaskEvent {
    int type = 1;
    std::optional<QString> name;
    std::optional<QString> uid;
};
struct OpenCreateVoiceTaskEvent {};
using DeepLinkBlocEvent = std::variant<OpenStudyEvent, OpenTaskEvent, OpenBoardEvent, OpenProjectEvent,
                                       OpenCreateTaskEvent, OpenCreateVoiceTaskEvent>;

// Every command carries a serial number of its own, so two equal commands are two states.
struct DeepLinkCommand {
    quint64 serial = 0;
    bool operator==(const DeepLinkCommand &o) const { return serial == o.serial; }
};
struct InitialDeepLinkState : DeepLinkCommand {};
struct OpenStudyState : DeepLinkCommand {};
struct OpenTaskState : DeepLinkCommand {
    TaskElement task;
};
struct OpenBoardState : DeepLinkCommand {
    QString boardUid, cardUid;
};
struct OpenProjectState : DeepLinkCommand {
    QString projectUid, taskUid;
};
struct OpenCreateTaskState : DeepLinkCommand {
    int type = 1;
    std::optional<QString> name, uid;
};
struct OpenCreateVoiceTaskState : DeepLinkCommand {};
using DeepLinkState = std::variant<InitialDeepLinkState, OpenStudyState, OpenTaskState, OpenBoardState,
                                   OpenProjectState, OpenCreateTaskState, OpenCreateVoiceTaskState>;

// A uid from outside (a link, a notification payload): uid-shaped, or "" where the link may name
// nothing. Anything else is refused before it reaches a query.
bool isLinkUid(const QString &uid, bool mayBeEmpty);

class DeepLinkBloc : public state::Bloc<DeepLinkBlocEvent, DeepLinkState> {
public:
    // With a link service, every action it publishes (the latest one at once) becomes one event.
    DeepLinkBloc(TasksService *tasks, BoardsService *boards, UserStorage *userStorage,
                 DeepLinkService *links = nullptr);
    QCoro::Task<> close() override;

private:
    template <class S>
    S next() {
        S s;
        s.serial = ++_serial;
        return s;
    }
    TasksService *_tasks;
    BoardsService *_boards;
    UserStorage *_userStorage;
    quint64 _serial = 0;
    state::Subscription _deepLinkSub;
};

// ---- notification taps ----------------------------------------------------------------------

enum class NotificationType { task, card, board, project, productivity, tomorrow };

struct OpenTaskByNotificationEvent {
    QString uid;
};
struct OpenCardByNotificationEvent {
    QString uid;
};
struct OpenBoardByNotificationEvent {
    QString uid;
};
struct OpenProjectByNotificationEvent {
    QString uid;
};
struct OpenProductivityPageEvent {};
struct OpenTomorrowPageEvent {};
struct OpenMainPageEvent {};
using NotificationEvent = std::variant<OpenTaskByNotificationEvent, OpenCardByNotificationEvent,
                                       OpenBoardByNotificationEvent, OpenProjectByNotificationEvent,
                                       OpenProductivityPageEvent, OpenTomorrowPageEvent, OpenMainPageEvent>;

struct InitialNotificationState : DeepLinkCommand {};
struct OpenMainPageState : DeepLinkCommand {};
struct OpenObjectByNotificationState : DeepLinkCommand {
    QString uid; // upper case; empty for the two page kinds
    NotificationType type = NotificationType::task;
};
using NotificationState = std::variant<InitialNotificationState, OpenMainPageState, OpenObjectByNotificationState>;

class NotificationBloc : public state::Bloc<NotificationEvent, NotificationState> {
public:
    NotificationBloc();
    std::optional<QString> lastOpenedUid() const { return _lastOpenedUid; }

private:
    void open(const QString &uid, NotificationType type, state::Emitter<NotificationState> &emit);
    std::optional<QString> _lastOpenedUid;
    quint64 _serial = 0;
};

// ---- the shell's page state ---------------------------------------------------------------

struct UpdateIndexEvent {
    int index = 0;
};
struct OpenTodayPage {
    QDateTime date;
};
// A chosen task as the writer saw it: a shared, immutable snapshot, so that choosing thousands
// of tasks copies none of them.
using ChosenTask = std::shared_ptr<const TaskElement>;
struct UpdateMultiChoiceEvent {
    bool isMultiChoice = false;
    QStringList selectedTasks; // uids of the chosen tasks
    std::optional<int> taskType;
    // The chosen tasks themselves when the writer has them (a list's selection); a uid of
    // selectedTasks without its task here stands for a task known by its uid alone.
    QList<ChosenTask> tasks;
};
struct UpdateDefaultCalendarDateEvent {};
struct UpdateDragLockEvent {
    bool isDragLocked = false;
};
using NavigationEvent = std::variant<UpdateIndexEvent, OpenTodayPage, UpdateMultiChoiceEvent,
                                     UpdateDefaultCalendarDateEvent, UpdateDragLockEvent>;

struct InitialNavigationState : DeepLinkCommand {
    bool isMultiChoice = false;
    QStringList selectedTasks;
    std::optional<int> taskType;
    int index = 0;
    std::optional<QDateTime> date;
    bool isDragLocked = false;
    QList<ChosenTask> tasks; // the chosen tasks the writer gave (see UpdateMultiChoiceEvent)
};
struct UpdateDefaultCalendarDateState : DeepLinkCommand {};
using NavigationState = std::variant<InitialNavigationState, UpdateDefaultCalendarDateState>;

class NavigationBloc : public state::Bloc<NavigationEvent, NavigationState> {
public:
    NavigationBloc();
    // The page index of the last InitialNavigationState (0 before any).
    int index() const { return _index; }

    // The multi-choice as last written, whatever state was emitted since (a calendar-date
    // command in between does not hide it). Updated as soon as the event is added.
    bool isMultiChoice() const { return _isMultiChoice; }
    const QStringList &selectedTasks() const { return _selectedTasks; }
    const QList<ChosenTask> &chosenTasks() const { return _tasks; }
    std::optional<int> multiChoiceTaskType() const { return _taskType; }
    bool isDragLocked() const { return _isDragLocked; }

private:
    InitialNavigationState page(int index, std::optional<QDateTime> date);
    bool _isMultiChoice = false;
    QStringList _selectedTasks;
    std::optional<int> _taskType;
    int _index = 0;
    quint64 _serial = 0;
    QList<ChosenTask> _tasks;
    bool _isDragLocked = false;
};

} // namespace vel
