/*
 * Reads the uid out of a task argument's variant value, and turns two enums into "Type.name" texts
 * by using the enumerator's number as an array index.
 */
#include "domain/models/elements/task_argument.h"

#include "domain/models/elements/priority_element.h"
#include "domain/models/elements/task_list_result.h"

namespace vel {

std::optional<QString> TaskArgument::entityUid() const {
    if (const auto *p = std::get_if<ProjectElement>(&currentValue)) return p->uid;
    if (const auto *t = std::get_if<TagElement>(&currentValue)) return t->uid;
    if (const auto *m = std::get_if<MarkerElement>(&currentValue)) return m->uid;
    return std::nullopt;
}

QString sortTaskTypeName(SortTaskType type) {
    static const char *names[] = {"name", "date", "createDate", "color"};
    return QStringLiteral("SortTaskType.") + QLatin1String(names[int(type)]);
}

QString priorityTypeName(PriorityType type) {
    // Must keep the order of PriorityType, because the value is the index: paused is 7 and gives
    // "PriorityType.paused".
    static const char *names[] = {"progress",  "overdue",    "unread", "unassembled",  "inFocus",
                                  "completed", "sharedToMe", "paused", "tagsAndColors"};
    return QStringLiteral("PriorityType.") + QLatin1String(names[int(type)]);
}

} // namespace vel
