#pragma once

// Repeating tasks: the normalised series of a task and the date of its next occurrence.

#include "domain/models/elements/task_element.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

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

// The first occurrence after the series' current one that lies after the last second of
// yesterday (`now` gives today). Throws StateError when the series cannot advance.
QDateTime nextOccurrence(const TaskElement &task, const RepeatInfo &series, const QDateTime &now);

// The next occurrence as a new task (new upper-case uid, status 0, shifted terms, normalised
// series); nothing is stored. It begins at the time of day of the task's begin, or at
// `seriesTime` when given: the series' own time, for a task whose begin was moved over the
// hour the clocks skip.
TaskElement repeatTaskOf(const TaskElement &task, const QDateTime &now, std::optional<QTime> seriesTime = {});

// Whether `begin` is the series' time of day `seriesTime` on its date moved forward over the hour
// the clocks skip that night (false when that time exists on that date).
bool movedOverGap(const QDateTime &begin, const QTime &seriesTime);

// A checklist with every item open again; items with blank text are dropped.
QString clearCheckListForRepeat(const QString &checkList);

// The wall-clock readings of the local zone (declared beside the task's dates).
using vel::existingWallTime;
using vel::localInstant;

// Moves `end` by the time from `from` to `to`, counted in local time (so the length of a term
// survives a change of daylight-saving time, also when a date lies in the gap). All three are
// zone-free wall-clock values; the result is invalid only when one of them is.
QDateTime shiftLikeLocal(const QDateTime &end, const QDateTime &from, const QDateTime &to);

} // namespace task_repeat
} // namespace vel
