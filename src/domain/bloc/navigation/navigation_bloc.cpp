/*
 * Turns requests from outside the shell into one-shot states for it. A handler checks the uid it
 * was given, looks up tasks and boards, and emits a state stamped with the next number of its own
 * holder's serial counter; a refused uid is logged and leaves the current state standing. Links
 * come in through a subscription that translates the service's actions into the holder's own
 * events, while notification taps and page changes arrive as events directly. The page holder also
 * keeps the multi-choice in members, so that a page change carries it along.
 */
#include "domain/bloc/navigation/navigation_bloc.h"

#include "core/errors/errors.h"
#include "core/helpers/safe_path.h"
#include "core/utils/logger/logger.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/contracts/integrations/deep_link_service.h"

namespace vel {

// The caller decides about emptiness and the shape test sees only non-empty text, so a malformed
// uid is refused even where an empty one is allowed.
bool isLinkUid(const QString &uid, bool mayBeEmpty) {
    if (uid.isEmpty()) return mayBeEmpty;
    return safe_path::isUidShaped(uid);
}

namespace {
// The log gets the kind of link but not the refused text itself, which came from outside.
void refuseLink(const char *what) {
    logger().warning(QStringLiteral("A link with a malformed %1 uid was ignored").arg(QLatin1String(what)));
}
} // namespace

DeepLinkBloc::DeepLinkBloc(TasksService *tasks, BoardsService *boards, UserStorage *userStorage, DeepLinkService *links)
    : Bloc(InitialDeepLinkState{}), _tasks(tasks), _boards(boards), _userStorage(userStorage) {
    using Emit = state::Emitter<DeepLinkState>;
    // Without a link service there is no subscription, and the holder works only on events added
    // to it directly.
    if (links) {
        _deepLinkSub = links->listen([this](const DeepLinkEventPtr &action) {
            // A null action, or one delivered after closing, is dropped before anything is queued.
            if (!action || isClosed()) return;
            // An action that matches none of the casts below is ignored without a log line, so a
            // new action type needs a branch here as well as an event and a handler.
            const DeepLinkEvent *a = action.get();
            if (dynamic_cast<const DeepLinkOpenStudy *>(a)) add(OpenStudyEvent{});
            else if (auto *t = dynamic_cast<const DeepLinkOpenTask *>(a)) add(OpenTaskEvent{t->taskUid});
            else if (auto *b = dynamic_cast<const DeepLinkOpenBoard *>(a)) add(OpenBoardEvent{b->boardUid, b->cardUid});
            else if (auto *p = dynamic_cast<const DeepLinkOpenProject *>(a))
                add(OpenProjectEvent{p->projectUid, p->taskUid});
            else if (auto *c = dynamic_cast<const DeepLinkCreateTask *>(a))
                add(OpenCreateTaskEvent{c->type, c->name, c->uid});
            else if (dynamic_cast<const DeepLinkCreateVoiceTask *>(a)) add(OpenCreateVoiceTaskEvent{});
        });
    }
    on<OpenStudyEvent>([this](const OpenStudyEvent &, Emit &emit) -> QCoro::Task<> {
        emit(next<OpenStudyState>());
        co_return;
    });
    on<OpenTaskEvent>([this](const OpenTaskEvent &e, Emit &emit) -> QCoro::Task<> {
        if (!isLinkUid(e.uid, false)) {
            refuseLink("task");
            co_return;
        }
        // The lookup needs the login as well as the uid. A missing storage counts as a missing
        // login, and either one throws even when there is no task service, because this test comes
        // first.
        const std::optional<QString> login = _userStorage ? _userStorage->readUserLogin() : std::nullopt;
        if (!login) throw StateError(QStringLiteral("No signed-in login for a task link"));
        if (!_tasks) co_return;
        // The event is read only up to this call; nothing after the suspension touches it. A task
        // that is not found ends the handler without a state.
        auto lookup = _tasks->getTaskByUid(e.uid, *login);
        const std::optional<TaskElement> task = co_await std::move(lookup);
        if (!task) co_return;
        auto s = next<OpenTaskState>();
        s.task = *task;
        emit(std::move(s));
    });
    on<OpenBoardEvent>([this](const OpenBoardEvent &event, Emit &emit) -> QCoro::Task<> {
        const OpenBoardEvent e = event; // the event is read again after the lookup
        if (!isLinkUid(e.boardUid, false) || !isLinkUid(e.cardUid, true)) {
            refuseLink("board");
            co_return;
        }
        if (!_boards) co_return;
        // The upper-cased uid serves the query alone. The result only shows that the board exists:
        // the command carries both uids as the link wrote them, and the card is not looked up.
        auto lookup = _boards->getBoardByUID(e.boardUid.toUpper());
        const auto board = co_await std::move(lookup);
        if (!board) co_return;
        auto s = next<OpenBoardState>();
        s.boardUid = e.boardUid;
        s.cardUid = e.cardUid;
        emit(std::move(s));
    });
    // Nothing is looked up here, so the command says only that the uids are well formed, not that
    // the project or the task exists.
    on<OpenProjectEvent>([this](const OpenProjectEvent &e, Emit &emit) -> QCoro::Task<> {
        if (!isLinkUid(e.projectUid, false) || !isLinkUid(e.taskUid, true)) {
            refuseLink("project");
            co_return;
        }
        auto s = next<OpenProjectState>();
        s.projectUid = e.projectUid;
        s.taskUid = e.taskUid;
        emit(std::move(s));
        co_return;
    });
    on<OpenCreateTaskEvent>([this](const OpenCreateTaskEvent &e, Emit &emit) -> QCoro::Task<> {
        // A project is named by its uid; a malformed one is dropped and the task goes without it.
        auto s = next<OpenCreateTaskState>();
        s.type = e.type;
        s.name = e.name;
        // An empty uid passes and stays an empty value, while a malformed one becomes no value.
        // The next line can thus tell a dropped uid from one that was never given, and logs only
        // the former.
        s.uid = e.uid && isLinkUid(*e.uid, true) ? e.uid : std::nullopt;
        if (e.uid && !s.uid) refuseLink("project");
        emit(std::move(s));
        co_return;
    });
    on<OpenCreateVoiceTaskEvent>([this](const OpenCreateVoiceTaskEvent &, Emit &emit) -> QCoro::Task<> {
        emit(next<OpenCreateVoiceTaskState>());
        co_return;
    });
}

QCoro::Task<> DeepLinkBloc::close() {
    // The subscription goes first, so that no link action adds an event while the base class is
    // closing.
    _deepLinkSub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

NotificationBloc::NotificationBloc() : Bloc(InitialNotificationState{}) {
    using Emit = state::Emitter<NotificationState>;
    on<OpenTaskByNotificationEvent>([this](const OpenTaskByNotificationEvent &e, Emit &emit) -> QCoro::Task<> {
        open(e.uid, NotificationType::task, emit);
        co_return;
    });
    on<OpenProjectByNotificationEvent>([this](const OpenProjectByNotificationEvent &e, Emit &emit) -> QCoro::Task<> {
        open(e.uid, NotificationType::project, emit);
        co_return;
    });
    on<OpenBoardByNotificationEvent>([this](const OpenBoardByNotificationEvent &e, Emit &emit) -> QCoro::Task<> {
        open(e.uid, NotificationType::board, emit);
        co_return;
    });
    on<OpenCardByNotificationEvent>([this](const OpenCardByNotificationEvent &e, Emit &emit) -> QCoro::Task<> {
        // The same card tap delivered twice in a row opens the card once.
        if (_lastOpenedUid && *_lastOpenedUid == e.uid) {
            // Forgetting the uid limits the skip to one tap: with three taps on card A the first
            // opens it, the second is swallowed here and the third opens it again.
            _lastOpenedUid.reset();
            co_return;
        }
        open(e.uid, NotificationType::card, emit);
        co_return;
    });
    // The productivity and tomorrow pages have no uid, and open() refuses an empty one, so these
    // two handlers build their state themselves.
    on<OpenProductivityPageEvent>([this](const OpenProductivityPageEvent &, Emit &emit) -> QCoro::Task<> {
        OpenObjectByNotificationState s;
        s.serial = ++_serial;
        s.type = NotificationType::productivity;
        emit(std::move(s));
        co_return;
    });
    on<OpenTomorrowPageEvent>([this](const OpenTomorrowPageEvent &, Emit &emit) -> QCoro::Task<> {
        OpenObjectByNotificationState s;
        s.serial = ++_serial;
        s.type = NotificationType::tomorrow;
        emit(std::move(s));
        co_return;
    });
    on<OpenMainPageEvent>([this](const OpenMainPageEvent &, Emit &emit) -> QCoro::Task<> {
        OpenMainPageState s;
        s.serial = ++_serial;
        emit(std::move(s));
        co_return;
    });
}

// Shared by the four kinds that name an object. A refused uid returns before any member changes,
// so it uses up no serial number and leaves the last opened uid alone.
void NotificationBloc::open(const QString &uid, NotificationType type, state::Emitter<NotificationState> &emit) {
    if (!isLinkUid(uid, false)) {
        logger().warning(QStringLiteral("A notification with a malformed uid was ignored"));
        return;
    }
    OpenObjectByNotificationState s;
    s.serial = ++_serial;
    s.uid = uid.toUpper();
    s.type = type;
    emit(std::move(s));
    // Kept as received, not in the upper case of the state, because the card handler compares it
    // with the raw uid of the next event.
    _lastOpenedUid = uid;
}

NavigationBloc::NavigationBloc() : Bloc(InitialNavigationState{}) {
    using Emit = state::Emitter<NavigationState>;
    on<UpdateIndexEvent>([this](const UpdateIndexEvent &e, Emit &emit) -> QCoro::Task<> {
        emit(page(e.index, std::nullopt));
        co_return;
    });
    on<OpenTodayPage>([this](const OpenTodayPage &e, Emit &emit) -> QCoro::Task<> {
        emit(page(0, e.date));
        co_return;
    });
    on<UpdateMultiChoiceEvent>([this](const UpdateMultiChoiceEvent &e, Emit &emit) -> QCoro::Task<> {
        // The choice is stored before the current state is looked at, so it survives even when
        // nothing is emitted: after a calendar-date command there is no index to repeat, and the
        // next page change brings the choice along.
        _isMultiChoice = e.isMultiChoice;
        _selectedTasks = e.selectedTasks;
        _taskType = e.taskType;
        _tasks = e.tasks;
        // Cleared here too, because page(), which also clears it, is not reached when the current
        // state is a calendar-date command.
        _isDragLocked = false;
        if (const auto *current = std::get_if<InitialNavigationState>(&state()))
            emit(page(current->index, std::nullopt));
        co_return;
    });
    on<UpdateDragLockEvent>([this](const UpdateDragLockEvent &e, Emit &emit) -> QCoro::Task<> {
        const auto *current = std::get_if<InitialNavigationState>(&state());
        if (!current) co_return;
        _isDragLocked = e.isDragLocked;
        // Copies the current state instead of calling page(), which would clear the lock just set.
        InitialNavigationState s = *current;
        s.serial = ++_serial;
        // The date of an earlier today request must not go out a second time with a mere lock
        // change.
        s.date.reset();
        s.isDragLocked = e.isDragLocked;
        emit(std::move(s));
        co_return;
    });
    on<UpdateDefaultCalendarDateEvent>([this](const UpdateDefaultCalendarDateEvent &, Emit &emit) -> QCoro::Task<> {
        UpdateDefaultCalendarDateState s;
        s.serial = ++_serial;
        emit(std::move(s));
        co_return;
    });
}

// Builds the page state from the remembered choice and records the index for index(). It also
// unlocks dragging: the member is reset and the new state keeps its default of false, so a lock
// lasts only until the next state built here. The date is passed in rather than remembered, so a
// later page change does not repeat it.
InitialNavigationState NavigationBloc::page(int index, std::optional<QDateTime> date) {
    InitialNavigationState s;
    s.serial = ++_serial;
    s.isMultiChoice = _isMultiChoice;
    s.selectedTasks = _selectedTasks;
    s.taskType = _taskType;
    s.tasks = _tasks;
    s.index = index;
    s.date = std::move(date);
    _index = index;
    _isDragLocked = false;
    return s;
}

} // namespace vel
