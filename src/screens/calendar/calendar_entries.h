#pragma once

// The entries the day and week views hand to their time grid, built from the view's task lists:
// keyed tasks, the all-day limit with its counter, the per-hour limit with compact bars and a
// hidden-count entry, and the translucent preview of a task being placed. Pure functions of their
// inputs, rebuilt whenever they are needed.

#include "domain/models/elements/task_element.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <optional>
#include <utility>
#include <vector>

namespace vel::calendar {

using TimeRange = std::pair<QDateTime, QDateTime>;

struct GridEntry {
    QDateTime start, end;
    QString id;
    QString subject;
    QString notes; // the key of the entry's task in the source's task map
    QColor color;
    bool allDay = false;
    bool operator==(const GridEntry &) const = default;
};

inline const QString kPreviewId = QStringLiteral("__mac_external_task_preview__");
inline const QString kAllDayLimitId = QStringLiteral("allDayLimit");

// The task's uid, "::" and the ISO text of its occurrence begin, or "base": tells the
// occurrences of one repeating task apart.
QString occurrenceKey(const TaskElement &task);
// The first task of a uid under the uid, later ones under the uid, "_" and a running count.
QList<std::pair<QString, TaskElement>> createTaskMap(const QList<TaskElement> &tasks);

// What a view knows about the task under an entry.
class EntrySource {
public:
    const std::vector<GridEntry> &entries() const { return _entries; }
    // The task of an entry (the preview's task for the preview entry; none for counters).
    std::optional<TaskElement> taskOf(const GridEntry &entry) const;
    std::optional<TaskElement> taskByKey(const QString &key) const;

protected:
    // Keys the tasks of both lists (the timed ones first) as createTaskMap does, keeping the
    // lists themselves (shared, not copied) and an index from each key to its task.
    void keyTasks(const QList<TaskElement> &tasks, const QList<TaskElement> &allDayTasks);
    qsizetype taskCount() const { return _timedTasks.size() + _allDayTasks.size(); }
    const TaskElement &taskAt(qsizetype i) const {
        return i < _timedTasks.size() ? _timedTasks[i] : _allDayTasks[i - _timedTasks.size()];
    }
    const QString &keyAt(qsizetype i) const { return _keys[size_t(i)]; }

    std::vector<GridEntry> _entries;
    std::optional<std::pair<TimeRange, TaskElement>> _preview;

private:
    QList<TaskElement> _timedTasks, _allDayTasks;
    std::vector<QString> _keys;
    QHash<QString, qsizetype> _index;
};

// The day view's entries. On the calendar page (no visible range): all-day tasks up to 10 with
// an "allDayLimit" counter, short tasks drawn 30 minutes, at most 7 bars an hour. In the planner
// (a visible range): entries clipped to the range, sorted, the preview added.
class DayEntrySource : public EntrySource {
public:
    DayEntrySource(const QList<TaskElement> &tasks, const QList<TaskElement> &allDayTasks, const QDateTime &day,
                   const std::optional<std::pair<TimeRange, TaskElement>> &preview,
                   const std::optional<TimeRange> &visibleRange, const std::optional<QString> &login);
};

// The week view's entries: ten whole-day places a day with a per-day overflow entry, and per
// hour two bars, three compact bars, or two compact bars and a "+N" counter.
class WeekEntrySource : public EntrySource {
public:
    WeekEntrySource(const QList<TaskElement> &tasks, const QList<TaskElement> &allDayTasks, const QDateTime &weekStart,
                    const std::optional<QString> &login);
    // The number a slot counter shows: slot size - 2, at most 9.
    static int limitLength(int slotSize) { return std::min(slotSize - 2, 9); }
};

// The whole hours [first, last) a time grid over these days shows: the working hours, grown to
// the earliest start and latest end of the ranges where they fall on the days, and to the hour
// of now when one of the days is today, so that no timed entry and no now-line lies off the grid.
std::pair<int, int> coveredHours(int workStartHour, int workEndHour, const std::vector<TimeRange> &ranges,
                                 const QList<QDate> &days, const std::optional<QDateTime> &now);
// The ranges of the timed entries (counters included, which stand where their first entry does).
std::vector<TimeRange> timedRanges(const std::vector<GridEntry> &entries);

// The time of day a task entry is drawn with: its cleaned name, upper-cased when asked.
QString entryTitle(const TaskElement &task);

} // namespace vel::calendar
