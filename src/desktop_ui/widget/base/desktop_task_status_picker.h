#pragma once

// The statuses the signed-in user may set on a task, in the order the status popover lists them.

#include <QString>
#include <QVector>

namespace vel::kit {

// How the task relates to the signed-in user.
enum class StatusRelation { my, byMe, toMe, shared, notMy };

struct StatusRow {
    int code = 0;
    bool enabled = true;
    bool selected = false;
    bool operator==(const StatusRow &) const = default;
};

// Whether a status is left out for the task: seriesType is the repeat map's "seriesType" (0 or
// absent: not repeating).
bool taskStatusHidden(StatusRelation relation, int seriesType, int status);

// The rows of the picker: order 0, 4, 6, 8, 5, 7, 1, 3, 9 less the hidden ones; the note row is
// disabled when the task is a repetition ("isRepeated").
QVector<StatusRow> desktopStatusRows(StatusRelation relation, int seriesType, bool isRepeated, int currentStatus);

} // namespace vel::kit
