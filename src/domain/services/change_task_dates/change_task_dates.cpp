/*
 * Applies a new term to tasks in a fixed order: settle whether sub-tasks move, update the dates,
 * announce the change, then save a remembered answer. Each await may let the user sign out or
 * switch account, so the session is compared with the one at the start before going on. The
 * services, storage and prompt are held by reference and must outlive the coroutine.
 */
#include "domain/services/change_task_dates/change_task_dates.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_buses.h"

namespace vel {

QCoro::Task<bool> changeTaskDates(QDateTime begin, QDateTime end, TaskPropertiesService &properties, QStringList uids,
                                  SettingsService &settings, UserStorage &users, SubtaskDatePrompt &prompt) {
    const QString login = users.readUserLogin().value_or(QString());
    // Equal begin and end pass; only an end before the begin is refused.
    if (login.isEmpty() || uids.isEmpty() || end < begin) co_return false;
    const std::optional<QString> session = users.readSessionId();
    auto sameSession = [&] {
        return users.readUserLogin().value_or(QString()) == login && users.readSessionId() == session;
    };

    SubtaskDateMode mode = settings.get<SubtaskDateMode>(SettingsArgument::subtaskDateMode);
    bool remember = false;
    // The question comes up only if some descendant can be edited. Otherwise mode stays `ask`,
    // which is not `move`, so the update below leaves sub-tasks out.
    if (mode == SubtaskDateMode::ask) {
        auto probe = properties.hasEditableDateDescendants(uids, login);
        if (co_await std::move(probe)) {
            // With no window to ask in, the whole change is dropped rather than guessing an
            // answer.
            if (!prompt.canAsk() || !sameSession()) co_return false;
            const bool noDeadline = toWallClock(begin) == emptyTaskBegin() && toWallClock(end) == emptyTaskEnd();
            auto question = prompt.askSubtaskDates(begin, end, noDeadline);
            const SubtaskDateAnswer answer = co_await std::move(question);
            mode = answer.moveSubtasks ? SubtaskDateMode::move : SubtaskDateMode::keep;
            remember = answer.rememberChoice;
        }
    }
    if (!sameSession()) co_return false;
    auto update = properties.updateTaskDates(mode == SubtaskDateMode::move, uids, begin, end, login);
    const QStringList changed = co_await std::move(update);
    // The dates may already be written at this point; a changed session suppresses the event and
    // makes the result false, but undoes nothing.
    if (!sameSession()) co_return false;
    if (!changed.isEmpty()) TasksEventBus::instance().fire<TaskDatesUpdatedEvent>(changed, QStringList{});
    // Saved after the event, so a failed save neither holds back the announcement nor turns a
    // successful date change into false.
    if (remember) {
        try {
            auto save = settings.updateParameter(SettingsArgument::subtaskDateMode, mode, true);
            co_await std::move(save);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Saving subtask date mode failed"), errorText(e));
            if (prompt.canAsk() && sameSession()) prompt.showChoiceNotSaved();
        }
    }
    co_return !changed.isEmpty() && sameSession();
}

} // namespace vel
