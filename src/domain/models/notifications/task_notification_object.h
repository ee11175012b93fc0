#pragma once

#include <QDateTime>
#include <QString>

namespace vel {

// A reminder candidate handed to the reminder planner (a task or a card start term).
struct TaskNotificationObject {
    QString key;     // the planner's map key and reminder uid ("card:<uid>" for cards)
    QString taskUid; // empty for cards
    QString cardUid; // empty for tasks
    QString name;
    QDateTime start; // local wall-clock time
    int status = 0;
    bool canComplete = false;
    bool isTaskTerm = false;
    bool operator==(const TaskNotificationObject &) const = default;
};

} // namespace vel
