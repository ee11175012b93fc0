#pragma once

// Repeating tasks: the normalised series of a task and the date of its next occurrence.

#include "domain/models/elements/task_element.h"

#include <QDateTime>
#include <QStringList>

namespace vel {

// The outcome of completing a repeating task and storing its next occurrence.
enum class RepeatCompletionStatus { created, skippedDuplicate, sourceMissing, failed };
QString repeatCompletionStatusName(RepeatCompletionStatus status); // "RepeatCompletionStatus.<name>"

struct RepeatCompletionResult {
    RepeatCompletionStatus status = RepeatCompletionStatus::failed;
    bool operator==(const RepeatCompletionResult &) const = default;
};

namespace task_repeat {

// The series with every key valid for its type (missing or out-of-range values restored from
// the task's begin), all 21 keys set. `restored` receives the keys that changed, in order.
// `now` is the local wall-clock time (zone-free) that the interval limits count from.
RepeatInfo normalize(const TaskElement &task, const QDateTime &now, QStringList *restored = nullptr);

// The first occurrence after the series' current one that is not before the last second of
// yesterday (`now` gives today). Throws StateError when the series cannot advance.
QDateTime nextOccurrence(const TaskElement &task, const RepeatInfo &series, const QDateTime &now);

// The next occurrence as a new task (new upper-case uid, status 0, shifted terms, normalised
// series); nothing is stored.
TaskElement repeatTaskOf(const TaskElement &task, const QDateTime &now);

// A checklist with every item open again; items with blank text are dropped.
QString clearCheckListForRepeat(const QString &checkList);

// Moves `end` by the time from `from` to `to`, counted in local time (so the length of a term
// survives a change of daylight-saving time). All three are zone-free wall-clock values.
QDateTime shiftLikeLocal(const QDateTime &end, const QDateTime &from, const QDateTime &to);

} // namespace task_repeat
} // namespace vel
