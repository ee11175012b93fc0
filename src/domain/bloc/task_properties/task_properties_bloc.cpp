#include "domain/bloc/task_properties/task_properties_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"

namespace vel {

namespace {

InitialTaskPropertiesState initialOf(const std::optional<TaskElement> &t) {
    if (!t) return {};
    return {t->isFocused, t->uid, t->status, t->isRepeated};
}

void fire(std::shared_ptr<const AppEvent> e) { TasksEventBus::instance().fire(std::move(e)); }

} // namespace

TaskPropertiesBloc::TaskPropertiesBloc(TaskPropertiesBlocServices services, std::optional<TaskElement> task,
                                       std::function<void()> onLocalPropertySaved)
    : Bloc(initialOf(task)), _s(services), _task(std::move(task)),
      _onLocalPropertySaved(std::move(onLocalPropertySaved)) {
    on<UpdateTaskPropertiesNameEvent>([this](const auto &e, Emit &emit) { return updateName(e, emit); });
    on<TaskPropertiesMarkdownCheckboxTapEvent>([this](const auto &e, Emit &emit) { return updateCheckbox(e, emit); });
    on<UpdateTaskPropertiesStatusEvent>([this](const auto &e, Emit &emit) { return updateStatus(e, emit); });
    on<UpdateTaskPropertiesProjectEvent>([this](const auto &e, Emit &emit) { return updateProject(e, emit); });
    on<UpdateTaskPropertiesTagsEvent>([this](const auto &e, Emit &emit) { return updateTags(e, emit); });
    on<UpdateTaskPropertiesMarkerEvent>([this](const auto &e, Emit &emit) { return updateMarker(e, emit); });
    on<ChangeTaskSharedUsersEvent>([this](const auto &e, Emit &emit) { return changeShared(e, emit); });
    on<DeleteTaskEvent>([this](const auto &e, Emit &emit) { return deleteTask(e, emit); });
    registerDiscussionHandlers();
}

void TaskPropertiesBloc::onClosing() { closeDiscussion(); }

QCoro::Task<> TaskPropertiesBloc::syncNow() {
    auto job = _s.sync.sync();
    co_await std::move(job);
}

QCoro::Task<> TaskPropertiesBloc::syncSavedProperty() {
    if (_onLocalPropertySaved) _onLocalPropertySaved();
    auto job = _s.sync.sync();
    co_await std::move(job);
}

void TaskPropertiesBloc::rollBack(Emit &emit, const std::function<bool(const TaskElement &)> &stillShown,
                                  const std::function<void(TaskElement &)> &restore) {
    if (!_task || !stillShown(*_task)) return; // a later change of this property is on screen now
    restore(*_task);
    emit(success(*_task));
}

QCoro::Task<> TaskPropertiesBloc::updateName(const UpdateTaskPropertiesNameEvent &e, Emit &emit) {
    try {
        if (!isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] name change refused: not the task's creator"));
            co_return;
        }
        const QString value = e.isName ? e.name.trimmed() : e.description;
        auto store = _s.taskProperties.updateTaskName(e.isName, e.uid, value);
        if (co_await std::move(store) == 0 || !_task) co_return;
        (e.isName ? _task->name : _task->description) = value;
        auto s = success(*_task);
        if (!e.isName) s.description = value;
        emit(std::move(s));
        if (e.isName) {
            auto plan = _s.planner.scheduleTaskNotifications();
            co_await std::move(plan);
        }
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskName [TaskPropertiesBloc]"), errorText(ex));
    }
}

QCoro::Task<> TaskPropertiesBloc::updateCheckbox(const TaskPropertiesMarkdownCheckboxTapEvent &e, Emit &emit) {
    if (!_task) co_return;
    const QString before = _task->description;
    if (!isCreator()) co_return;
    const QString description = MarkdownTextService::toggleCheckboxAt(before, e.offset, e.checked);
    bool stored = false;
    auto back = [&] {
        rollBack(
                emit, [&](const TaskElement &t) { return t.description == description; },
                [&](TaskElement &t) { t.description = before; });
    };
    try {
        _task->description = description;
        auto s = success(*_task);
        s.description = description;
        emit(std::move(s));
        auto store = _s.taskProperties.updateTaskName(false, _task->uid, description);
        if (co_await std::move(store) == 0) {
            back();
            co_return;
        }
        stored = true;
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskMarkdownCheckbox [TaskPropertiesBloc]"), errorText(ex));
        if (!stored) back();
    }
}

QCoro::Task<> TaskPropertiesBloc::updateStatus(const UpdateTaskPropertiesStatusEvent &e, Emit &emit) {
    bool succeeded = false;
    try {
        if (login().isEmpty() || !_task || (!isCreator() && !isPerformer())) {
            emit(TaskPropertiesStatusUpdateFailedState{++_serial});
            co_return;
        }
        auto store = _s.taskProperties.updateTaskStatus(e.canShow, e.status, e.uid);
        if (co_await std::move(store) == 0) {
            emit(TaskPropertiesStatusUpdateFailedState{++_serial});
            co_return;
        }
        _task->status = e.status;
        _task->canShow = e.canShow;
        auto s = success(*_task);
        s.status = e.status;
        emit(std::move(s));
        succeeded = true;
        fire(std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(*_task)));
        fire(std::make_shared<TaskListUpdatedEvent>());
        fire(std::make_shared<TaskStatusUpdatedAppEvent>(e.uid));
        fire(std::make_shared<MultipleTasksByUidUpdatedEvent>(QStringList{e.uid}));
        if (e.status == 1 || e.status == 7) {
            auto cancel = _s.planner.cancelNotification(e.uid);
            co_await std::move(cancel);
        } else {
            auto plan = _s.planner.scheduleTaskNotifications();
            co_await std::move(plan);
            auto daily = _s.planner.scheduleDailyNotifications();
            co_await std::move(daily);
        }
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Ошибка в _updateTaskStatus [TaskPropertiesBloc]"), errorText(ex));
        if (!succeeded) emit(TaskPropertiesStatusUpdateFailedState{++_serial});
    }
}

QCoro::Task<> TaskPropertiesBloc::updateProject(const UpdateTaskPropertiesProjectEvent &e, Emit &emit) {
    const QString newUid = e.project ? e.project->uid : QString();
    const QString oldUid = _task ? _task->projectUid : QString();
    const QString oldName = _task ? _task->projectName : QString();
    bool shown = false;
    try {
        if (_task) {
            _task->projectUid = newUid;
            _task->projectName = e.project ? e.project->name : QString();
            shown = true;
            auto s = success(*_task);
            s.project = e.project.value_or(ProjectElement{});
            emit(std::move(s));
        }
        auto store = _s.taskProperties.changeTaskProject(e.project ? e.project->uid : QString(), {e.uid});
        co_await std::move(store);
        shown = false; // stored: nothing to take back
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskProject [TaskPropertiesBloc]"), errorText(ex));
        if (shown)
            rollBack(
                    emit, [&](const TaskElement &t) { return t.projectUid == newUid; },
                    [&](TaskElement &t) {
                        t.projectUid = oldUid;
                        t.projectName = oldName;
                    });
    }
}

QCoro::Task<> TaskPropertiesBloc::updateTags(const UpdateTaskPropertiesTagsEvent &e, Emit &emit) {
    try {
        QStringList uids;
        QList<TagByTaskElement> refs;
        for (const TagElement &t : e.tags) {
            uids << t.uid;
            refs << TagByTaskElement{t.color, t.name, t.uid};
        }
        auto store = _s.taskProperties.changeTaskTags(uids.join(QStringLiteral("..")), {e.taskUid});
        co_await std::move(store);
        if (!_task) co_return;
        _task->tags = refs;
        auto s = success(*_task);
        s.tags = refs;
        emit(std::move(s));
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncSavedProperty();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskTags [TaskPropertiesBloc]"), errorText(ex));
    }
}

QCoro::Task<> TaskPropertiesBloc::updateMarker(const UpdateTaskPropertiesMarkerEvent &e, Emit &emit) {
    if (!_task) co_return;
    const TaskElement before = *_task;
    const bool creator = isCreator();
    const QString newUid = e.marker ? e.marker->uid : QString();
    bool shown = false;
    auto back = [&] {
        rollBack(
                emit, [&](const TaskElement &t) { return (creator ? t.markerUid : t.userMarkerUid) == newUid; },
                [&](TaskElement &t) {
                    if (creator) {
                        t.markerUid = before.markerUid;
                        t.colorName = before.colorName;
                        t.foregroundColor = before.foregroundColor;
                        t.backgroundColor = before.backgroundColor;
                        t.isUppercased = before.isUppercased;
                    } else {
                        t.userMarkerUid = before.userMarkerUid;
                        t.userColorName = before.userColorName;
                        t.userForegroundColor = before.userForegroundColor;
                        t.userBackgroundColor = before.userBackgroundColor;
                        t.userUppercased = before.userUppercased;
                    }
                });
    };
    try {
        const MarkerElement m = e.marker.value_or(MarkerElement{});
        if (creator) {
            _task->markerUid = m.uid;
            _task->colorName = m.name;
            _task->foregroundColor = m.foregroundColor;
            _task->backgroundColor = m.backgroundColor;
            _task->isUppercased = m.isUppercased;
        } else {
            _task->userMarkerUid = m.uid;
            _task->userColorName = m.name;
            _task->userForegroundColor = m.foregroundColor;
            _task->userBackgroundColor = m.backgroundColor;
            _task->userUppercased = m.isUppercased;
        }
        shown = true;
        emit(success(*_task));
        auto store = _s.taskProperties.updateTaskMarker(e.uids, m.uid, creator);
        if (co_await std::move(store) == 0) {
            back();
            co_return;
        }
        shown = false; // stored: nothing to take back
        fire(std::make_shared<TaskListUpdatedEvent>());
        _s.sync.notifyLocalChange({EntityType::tasks});
        if (_onLocalPropertySaved) _onLocalPropertySaved();
        auto sync = _s.sync.sync();
        async::detach(std::move(sync), QStringLiteral("sync after a marker change"));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _updateTaskMarker [TaskPropertiesBloc]"), errorText(ex));
        if (shown) back();
    }
}

QCoro::Task<> TaskPropertiesBloc::changeShared(const ChangeTaskSharedUsersEvent &e, Emit &emit) {
    try {
        if (!isCreator()) {
            logger().warning(QStringLiteral("[TaskPropertiesBloc] sharing change refused: not the task's creator"));
            co_return;
        }
        const QString joined = e.emails.join(QStringLiteral(".."));
        auto store = _s.tasks.changeTaskShared(joined, e.tasks);
        if (!co_await std::move(store) || !_task) co_return;
        _task->sharedEmails = joined;
        emit(success(*_task));
        fire(std::make_shared<TaskListUpdatedEvent>());
        auto sync = syncNow();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _changeTaskShared [TaskPropertiesBloc]"), errorText(ex));
    }
}

QCoro::Task<> TaskPropertiesBloc::deleteTask(const DeleteTaskEvent &e, Emit &emit) {
    if (!isCreator()) {
        logger().warning(QStringLiteral("[TaskPropertiesBloc] deletion refused: not the task's creator"));
        co_return;
    }
    auto store = _s.tasks.deleteTaskFromDatabase(e.uid);
    if (!co_await std::move(store) || !_task) co_return;
    emit(success(*_task));
    auto plan = _s.planner.scheduleTaskNotifications();
    co_await std::move(plan);
    auto daily = _s.planner.scheduleDailyNotifications();
    co_await std::move(daily);
    fire(std::make_shared<TaskListUpdatedEvent>());
    fire(std::make_shared<DeletedTaskUpdateEvent>(QStringList{e.uid}));
    auto sync = syncNow();
    co_await std::move(sync);
}

} // namespace vel
