#pragma once

// Optimistic status changes wait here 500 ms before they are stored, so quick taps on one task
// collapse into one stored change and "Cancel" can withdraw a change before anything is stored.
// One instance for the process; timers come from the injectable TimerSource.

#include "core/utils/clock/clock.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace vel {

class TaskStatusQueue {
public:
    static constexpr qint64 kDebounceMs = 500;
    using Action = std::function<void(const QString &uid, int status)>;

    static TaskStatusQueue &instance();

    void queueStatusUpdate(const QString &taskUid, int newStatus, int previousStatus, Action onUpdate,
                           Action onRollback);
    // Withdraws a pending change; true when one was pending (it will never run).
    bool cancelUpdate(const QString &taskUid);
    void confirmUpdate(const QString &taskUid);
    bool isPending(const QString &taskUid) const { return _pendingUpdates.contains(taskUid); }
    // True once for a uid whose last change was withdrawn before it ran (nothing was stored).
    bool takeWithdrawn(const QString &taskUid) { return _withdrawn.remove(taskUid); }
    // Drops every pending change (tests, sign-out).
    void reset();

private:
    struct TaskStatusUpdate {
        QString taskUid;
        int newStatus = 0;
        int previousStatus = 0;
        Action onUpdate;
        Action onRollback;
    };
    void executeUpdate(const QString &taskUid);
    void rollbackUpdate(const TaskStatusUpdate &update);

    QHash<QString, TaskStatusUpdate> _pendingUpdates;
    QHash<QString, std::shared_ptr<TimerHandle>> _timers;
    QSet<QString> _optimisticUpdates;
    QSet<QString> _withdrawn;
};

} // namespace vel
