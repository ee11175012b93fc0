/*
 * Holds back a status change per task until its timer fires, then runs the caller's update action,
 * and the rollback action if that throws. The pending changes and the timers are keyed by uid and
 * are put in and taken out together, so a task has at most one of each. No lock guards them: calls
 * must come from the thread on which the timers fire.
 */
#include "domain/bloc/task_list/task_status_queue.h"

#include "core/utils/logger/logger.h"

#include <exception>

namespace vel {

// The instance lives until the process exits, so the pointer captured by the timer callbacks
// outlasts them.
TaskStatusQueue &TaskStatusQueue::instance() {
    static TaskStatusQueue queue;
    return queue;
}

void TaskStatusQueue::queueStatusUpdate(const QString &uid, int newStatus, int previousStatus, Action onUpdate,
                                        Action onRollback) {
    if (_pendingUpdates.contains(uid))
        logger().warning(
                QStringLiteral(
                        "[TaskStatusQueue] replace pending status update taskUid=%1 source=unknown previousStatus=%2 newStatus=%3")
                        .arg(uid)
                        .arg(previousStatus)
                        .arg(newStatus));
    // The old timer must go before the new one starts, or it would run the new change early.
    // Changes at 0 and 300 ms lead to one run at about 800 ms, with the actions and previousStatus
    // of the second call.
    if (auto t = _timers.take(uid)) t->cancel();
    // A new change ends the withdrawn mark of an earlier one.
    _withdrawn.remove(uid);
    _pendingUpdates.insert(
            uid, TaskStatusUpdate{uid, newStatus, previousStatus, std::move(onUpdate), std::move(onRollback)});
    _timers.insert(uid, TimerSource::instance().singleShot(kDebounceMs, [this, uid] { executeUpdate(uid); }));
    logger().info(
            QStringLiteral(
                    "[TaskStatusQueue] queued status update taskUid=%1 source=unknown previousStatus=%2 newStatus=%3")
                    .arg(uid)
                    .arg(previousStatus)
                    .arg(newStatus));
}

void TaskStatusQueue::executeUpdate(const QString &uid) {
    _timers.remove(uid);
    auto it = _pendingUpdates.find(uid);
    if (it == _pendingUpdates.end()) return;
    const TaskStatusUpdate update = *it;
    // Taken out before the action runs, so the action may queue another change for the same uid
    // without it being erased afterwards.
    _pendingUpdates.erase(it);
    try {
        update.onUpdate(uid, update.newStatus);
        logger().info(
                QStringLiteral("[TaskStatusQueue] executed status update taskUid=%1 previousStatus=%2 newStatus=%3")
                        .arg(uid)
                        .arg(update.previousStatus)
                        .arg(update.newStatus));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error executing status update for task %1").arg(uid),
                       QString::fromUtf8(e.what()));
        // Only an exception leads here; a failure that the action reports later, after returning,
        // does not.
        rollbackUpdate(update);
    }
}

// A rollback that throws is logged and not tried again.
void TaskStatusQueue::rollbackUpdate(const TaskStatusUpdate &update) {
    try {
        update.onRollback(update.taskUid, update.previousStatus);
        logger().info(
                QStringLiteral("[TaskStatusQueue] rolled back status update taskUid=%1 newStatus=%2 previousStatus=%3")
                        .arg(update.taskUid)
                        .arg(update.newStatus)
                        .arg(update.previousStatus));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error rolling back status update for task %1").arg(update.taskUid),
                       QString::fromUtf8(e.what()));
    }
}

bool TaskStatusQueue::cancelUpdate(const QString &uid) {
    if (auto t = _timers.take(uid)) t->cancel();
    const bool wasPending = _pendingUpdates.remove(uid) > 0;
    // A change that already ran leaves no mark, and the caller gets false.
    if (wasPending) _withdrawn.insert(uid);
    _optimisticUpdates.remove(uid);
    logger().info(QStringLiteral("[TaskStatusQueue] cancelled status update taskUid=%1").arg(uid));
    return wasPending;
}

void TaskStatusQueue::confirmUpdate(const QString &uid) {
    _optimisticUpdates.remove(uid);
    logger().info(QStringLiteral("[TaskStatusQueue] confirmed status update taskUid=%1").arg(uid));
}

// Neither action is called for the dropped changes, and they are not marked as withdrawn.
void TaskStatusQueue::reset() {
    for (auto &t : _timers) t->cancel();
    _timers.clear();
    _pendingUpdates.clear();
    _optimisticUpdates.clear();
    _withdrawn.clear();
}

} // namespace vel
