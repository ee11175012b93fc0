/*
 * Converts the task-list and count-filter enums to and from their names. Both directions read the
 * same table, where a value's position is its number, so a name reads back as the value it came
 * from.
 */
#include "domain/models/elements/task_type.h"

#include <array>

namespace vel {

namespace {

// Must keep the order of TaskType: "overdue" at position 2 names TaskType::overdue. The array size
// rejects surplus names, but a swapped or forgotten one still compiles.
constexpr std::array<const char *, kTaskTypeCount> kTaskTypeNames = {
        "today",  "progress", "overdue",       "unread",        "unassembled", "inFocus",    "readyToApprove",
        "none",   "project",  "marker",        "tag",           "toMe",        "byMe",       "employee",
        "shared", "date",     "month",         "monthCalendar", "week",        "fiveMonths", "paused",
        "year",   "tenYears", "tagsAndColors", "search"};

constexpr std::array<const char *, kTaskCountFilterTypeCount> kTaskCountFilterTypeNames = {"byMarkers", "byTags",
                                                                                           "byProjects"};

template <class E, std::size_t N>
std::optional<E> fromName(const std::array<const char *, N> &names, const QString &name) {
    // The match is exact and case-sensitive: "today" gives position 0, "Today" gives no value.
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace

QString taskTypeName(TaskType type) { return QString::fromLatin1(kTaskTypeNames[size_t(type)]); }
std::optional<TaskType> taskTypeFromName(const QString &name) { return fromName<TaskType>(kTaskTypeNames, name); }
std::optional<TaskType> taskTypeFromIndex(int index) {
    // Checked before the cast: 24 gives search, while -1 and 25 give no value.
    if (index < 0 || index >= kTaskTypeCount) return std::nullopt;
    return static_cast<TaskType>(index);
}

QString taskCountFilterTypeName(TaskCountFilterType type) {
    return QString::fromLatin1(kTaskCountFilterTypeNames[size_t(type)]);
}
std::optional<TaskCountFilterType> taskCountFilterTypeFromName(const QString &name) {
    return fromName<TaskCountFilterType>(kTaskCountFilterTypeNames, name);
}

} // namespace vel
