/*
 * Turns task lists into the entries a time grid draws and finds the task behind an entry again.
 * Both sources start with keyTasks, so an entry made from a listed task can carry that task's key
 * in its notes and taskOf can look it up later. They then work out dates, stretch or clip them,
 * split timed entries from whole-day ones and, outside the planner, thin crowded hours through
 * hourSlots. Timed entries come before whole-day ones in both results. timedRanges and
 * coveredHours work from finished entries and ranges to tell which hours the grid has to show.
 */
#include "screens/calendar/calendar_entries.h"

#include "core/extensions/color_to_hex.h"
#include "core/extensions/string_extension.h"
#include "domain/bloc/calendar/calendar_periods.h"
#include "domain/models/calendar/calendar_utils.h"

#include <QHash>
#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>

namespace vel::calendar {

using calendar_periods::isWholeDay;
using calendar_periods::wallMs;

namespace calendar_entries_impl {

// Compares times of day, not dates, so a span of several days passes too; a caller that wants a
// single day checks the dates itself. The end must be 23:59:59 with no milliseconds.
bool timesAllDay(const QDateTime &b, const QDateTime &e) {
    return b.time() == QTime(0, 0) && e.time() == QTime(23, 59, 59);
}

// The key goes into both id and notes: id may later get a suffix that tells drawn variants apart,
// while notes stays the lookup key. A colour that can't be parsed becomes transparent.
GridEntry taskEntry(const QString &key, const TaskElement &t, const QDateTime &b, const QDateTime &e, bool allDay) {
    GridEntry g;
    g.start = b;
    g.end = e;
    g.id = key;
    g.notes = key;
    g.subject = t.name;
    g.color = HexColor::fromHexOr(t.getTaskActualBackgroundColor(), Qt::transparent);
    g.allDay = allDay;
    return g;
}

// Groups timed entries by the hour of their start, in time order, each sorted by start.
std::vector<std::vector<GridEntry>> hourSlots(std::vector<GridEntry> timed) {
    // The map's order gives the slots in time order without another sort. Entries at 9:10 and 9:50
    // share the key 9:00; the date is part of the key, so 9:00 of the next day is its own slot.
    std::map<qint64, std::vector<GridEntry>> slots;
    for (GridEntry &g : timed) {
        const QDateTime hour(g.start.date(), QTime(g.start.time().hour(), 0), g.start.timeSpec());
        slots[wallMs(hour)].push_back(std::move(g));
    }
    std::vector<std::vector<GridEntry>> out;
    for (auto &[k, list] : slots) {
        // Stable, so entries with the same start keep the order of the task list, which decides
        // who stays visible when the slot is over its limit.
        std::stable_sort(list.begin(), list.end(),
                         [](const GridEntry &a, const GridEntry &b) { return wallMs(a.start) < wallMs(b.start); });
        out.push_back(std::move(list));
    }
    return out;
}

// Changes the id alone; notes still leads to the task.
GridEntry compact(GridEntry g) {
    g.id += QStringLiteral("__compact");
    return g;
}

GridEntry counter(const GridEntry &first, int hidden) {
    GridEntry g = first;
    g.id = first.id + QStringLiteral("__count");
    g.subject = QStringLiteral("+%1").arg(hidden);
    g.color = Qt::transparent;
    return g;
}

} // namespace calendar_entries_impl

using namespace calendar_entries_impl;

QString occurrenceKey(const TaskElement &task) {
    return task.uid + QStringLiteral("::") +
            (task.termBeginRepeat ? task.termBeginRepeat->toString(Qt::ISODateWithMs) : QStringLiteral("base"));
}

// The count starts at 0 and is raised before use: uids a, a, b, a become a, a_1, b, a_2. keyTasks
// must number the same way.
QList<std::pair<QString, TaskElement>> createTaskMap(const QList<TaskElement> &tasks) {
    QHash<QString, int> counts;
    QList<std::pair<QString, TaskElement>> out;
    for (const TaskElement &t : tasks) {
        auto it = counts.find(t.uid);
        if (it == counts.end()) {
            counts.insert(t.uid, 0);
            out.push_back({t.uid, t});
        } else {
            ++*it;
            out.push_back({t.uid + QStringLiteral("_%1").arg(*it), t});
        }
    }
    return out;
}

std::optional<TaskElement> EntrySource::taskOf(const GridEntry &entry) const {
    // The preview is recognised by its id before notes is looked at, because its notes are empty,
    // as those of the all-day counters are.
    if (entry.id == kPreviewId) {
        if (_preview) return _preview->second;
        return std::nullopt;
    }
    if (entry.notes.isEmpty()) return std::nullopt;
    return taskByKey(entry.notes);
}

std::optional<TaskElement> EntrySource::taskByKey(const QString &key) const {
    auto it = _index.constFind(key);
    if (it == _index.cend()) return std::nullopt;
    return taskAt(*it);
}

void EntrySource::keyTasks(const QList<TaskElement> &tasks, const QList<TaskElement> &allDayTasks) {
    // Stored first, since taskCount and taskAt read these members. An index past the timed tasks
    // runs on into the whole-day ones.
    _timedTasks = tasks;
    _allDayTasks = allDayTasks;
    const qsizetype count = taskCount();
    _keys.clear();
    _keys.reserve(size_t(count));
    _index.clear();
    _index.reserve(count);
    QHash<QString, int> seen;
    seen.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString &uid = taskAt(i).uid;
        auto it = seen.find(uid);
        if (it == seen.end()) {
            seen.insert(uid, 0);
            _keys.push_back(uid);
        } else {
            _keys.push_back(uid + QStringLiteral("_%1").arg(++*it));
        }
        // A later task of the same key stands for it, as in a map filled in this order.
        _index.insert(_keys.back(), i);
    }
}

// Takes a day as 24 hours flat and cuts ranges to it. Hours 8 to 20 with an entry from 6:30 to
// 21:15 give 6 and 22: the start is rounded down, the end up.
std::pair<int, int> coveredHours(int workStartHour, int workEndHour, const std::vector<TimeRange> &ranges,
                                 const QList<QDate> &days, const std::optional<QDateTime> &now) {
    int first = std::clamp(workStartHour, 0, 24), last = std::clamp(workEndHour, 0, 24);
    if (last < first) std::swap(first, last);
    constexpr qint64 hourMs = 3600000;
    for (const QDate &day : days) {
        const qint64 dayStart = wallMs(QDateTime(day, QTime(0, 0), Qt::UTC)), dayEnd = dayStart + 24 * hourMs;
        for (const auto &[b, e] : ranges) {
            const qint64 a = std::max(wallMs(b), dayStart), z = std::min(wallMs(e), dayEnd);
            // Skips ranges that miss the day as well as empty ones, so an entry without length
            // doesn't widen the grid.
            if (a >= z) continue;
            first = std::min(first, int((a - dayStart) / hourMs));
            last = std::max(last, int((z - dayStart + hourMs - 1) / hourMs));
        }
        // The hour after now is included, so at 23:40 the last hour becomes 24 and never more.
        if (now && now->date() == day) {
            first = std::min(first, now->time().hour());
            last = std::max(last, now->time().hour() + 1);
        }
    }
    return {first, last};
}

// Whole-day entries are left out because one from midnight to the day's last second would stretch
// the grid to 24 hours.
std::vector<TimeRange> timedRanges(const std::vector<GridEntry> &entries) {
    std::vector<TimeRange> out;
    for (const GridEntry &g : entries)
        if (!g.allDay) out.emplace_back(g.start, g.end);
    return out;
}

QString entryTitle(const TaskElement &task) {
    const QString name = cleanedText(task.name);
    return task.isUppercased ? name.toUpper() : name;
}

DayEntrySource::DayEntrySource(const QList<TaskElement> &tasks, const QList<TaskElement> &allDayTasks,
                               const QDateTime &day, const std::optional<std::pair<TimeRange, TaskElement>> &preview,
                               const std::optional<TimeRange> &visibleRange, const std::optional<QString> &login) {
    // The presence of a visible range alone selects planner mode. Without it the preview is not
    // stored, and the code below finds none.
    const bool planner = visibleRange.has_value();
    if (planner) _preview = preview;
    keyTasks(tasks, allDayTasks);
    const qsizetype count = taskCount();
    // Each task's dates, worked out once.
    std::vector<TimeRange> dates;
    dates.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) dates.push_back(CalendarUtils::getTaskActualDate(taskAt(i), login));
    std::vector<GridEntry> entries;
    int allDayCount = 0;
    for (const auto &[b, e] : dates)
        if (timesAllDay(b, e) && b.date() == e.date()) ++allDayCount;
    // 13 single-day tasks give one "+3" entry, placed ahead of the whole-day tasks. It has no
    // notes, so it leads to no task.
    if (!planner && allDayCount > 10) {
        GridEntry c;
        c.id = kAllDayLimitId;
        c.subject = QStringLiteral("+%1").arg(allDayCount - 10);
        c.start = calendar_periods::startOfDay(day);
        c.end = c.start.addSecs(1);
        c.allDay = true;
        entries.push_back(c);
    }
    int remaining = 10;
    const QString previewKey = _preview ? occurrenceKey(_preview->second) : QString();
    for (qsizetype i = 0; i < count; ++i) {
        const QString &k = keyAt(i);
        const TaskElement &t = taskAt(i);
        // The task being placed is skipped at its saved time, or it would be drawn there and as
        // the preview. Comparing occurrence keys keeps other occurrences of a repeating task.
        if (_preview && occurrenceKey(t) == previewKey) continue;
        auto [b, e] = dates[size_t(i)];
        const bool allDay = isWholeDay(b, e);
        if (allDay) {
            if (remaining == 0) continue;
            --remaining;
        }
        // A task without length gets an hour in both modes. On the calendar page 10:00 to 10:10
        // becomes 10:00 to 10:30, while the planner keeps the real ten minutes.
        if (e == b) e = b.addSecs(3600);
        else if (!planner && b.secsTo(e) / 60 < 30) e = b.addSecs(1800);
        if (planner) {
            b = std::max(b, visibleRange->first);
            e = std::min(e, visibleRange->second);
            // Nothing is left after clipping when the task lies outside the visible hours.
            if (!(b < e)) continue;
        }
        entries.push_back(taskEntry(k, t, b, e, planner ? false : allDay));
    }
    if (planner && _preview) {
        QDateTime b = _preview->first.first, e = _preview->first.second;
        if (e == b) e = b.addSecs(3600);
        b = std::max(b, visibleRange->first);
        e = std::min(e, visibleRange->second);
        if (b < e) {
            GridEntry g = taskEntry(QString(), _preview->second, b, e, false);
            g.id = kPreviewId;
            g.notes.clear();
            entries.push_back(g);
        }
    }
    std::vector<GridEntry> timed, whole;
    for (GridEntry &g : entries) (g.allDay ? whole : timed).push_back(std::move(g));
    if (planner) {
        // Entries of one time fall back on their occurrence key: taken once per entry, since a
        // day of many tasks at the same hour would build it in every comparison.
        std::vector<QString> keys;
        keys.reserve(timed.size());
        for (const GridEntry &g : timed) {
            const auto task = taskOf(g);
            keys.push_back(task ? occurrenceKey(*task) : g.id);
        }
        std::vector<size_t> order(timed.size());
        std::iota(order.begin(), order.end(), size_t(0));
        // Sorts indices instead of entries, so that keys stays aligned with timed while the
        // comparison reads both.
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            const GridEntry &a = timed[x], &b = timed[y];
            if (a.start != b.start) return a.start < b.start;
            if (a.end != b.end) return a.end < b.end;
            return keys[x] < keys[y];
        });
        _entries.reserve(order.size() + whole.size());
        // Moving is possible from here on: the sort is finished and each index occurs once.
        for (size_t i : order) _entries.push_back(std::move(timed[i]));
    } else {
        // Nine entries starting in one hour become seven compact ones and a "+2" counter; seven
        // stay as they are.
        for (const auto &slot : hourSlots(std::move(timed))) {
            if (slot.size() <= 7) {
                _entries.insert(_entries.end(), slot.begin(), slot.end());
                continue;
            }
            for (size_t i = 0; i < 7; ++i) _entries.push_back(compact(slot[i]));
            _entries.push_back(counter(slot.front(), int(slot.size()) - 7));
        }
    }
    _entries.insert(_entries.end(), whole.begin(), whole.end());
}

WeekEntrySource::WeekEntrySource(const QList<TaskElement> &tasks, const QList<TaskElement> &allDayTasks,
                                 const QDateTime &weekStart, const std::optional<QString> &login) {
    // The keys createTaskMap gives the timed tasks and then the whole-day ones; no task is
    // copied: a full week holds thousands of tasks.
    keyTasks(tasks, allDayTasks);
    const qsizetype count = taskCount();
    const QDateTime monday = calendar_periods::startOfDay(weekStart);
    // The midnight of each of the seven days, for testing which days a whole-day task covers.
    qint64 dayKeys[7];
    for (int d = 0; d < 7; ++d) dayKeys[d] = wallMs(monday.addDays(d));
    int slots[7];
    std::fill(std::begin(slots), std::end(slots), 10);
    std::vector<GridEntry> timed, whole;
    for (qsizetype i = 0; i < count; ++i) {
        const QString &k = keyAt(i);
        const TaskElement &t = taskAt(i);
        auto [b, e] = CalendarUtils::getTaskActualDate(t, login);
        const bool allDay = timesAllDay(b, e);
        if (allDay) {
            bool keep = true;
            const qint64 bm = wallMs(b), em = wallMs(e);
            for (int d = 0; d < 7 && keep; ++d) {
                if (bm > dayKeys[d] || dayKeys[d] > em) continue;
                // Tested before the decrement, so the tenth task still fits and later ones push
                // the value below zero. Twelve one-day tasks on a day leave -2, which the loop at
                // the end shows as "+2".
                if (slots[d] <= 0) keep = false;
                --slots[d];
            }
            if (!keep) continue;
        }
        if (e == b) e = b.addSecs(3600);
        else if (b.secsTo(e) / 60 < 30) e = b.addSecs(1800);
        (allDay ? whole : timed).push_back(taskEntry(k, t, b, e, allDay));
    }
    // Six entries in an hour give two compact ones and "+4"; fourteen give "+9", the cap of
    // limitLength.
    for (const auto &slot : hourSlots(std::move(timed))) {
        if (slot.size() <= 2) {
            _entries.insert(_entries.end(), slot.begin(), slot.end());
        } else if (slot.size() == 3) {
            for (const auto &g : slot) _entries.push_back(compact(g));
        } else {
            _entries.push_back(compact(slot[0]));
            _entries.push_back(compact(slot[1]));
            _entries.push_back(counter(slot.front(), limitLength(int(slot.size()))));
        }
    }
    _entries.insert(_entries.end(), whole.begin(), whole.end());
    for (int i = 0; i < 7; ++i) {
        if (slots[i] >= 0) continue;
        const QDate d = monday.date().addDays(i);
        GridEntry g;
        // The date in the id keeps the counters of different days apart.
        g.id = QStringLiteral("allDayLimit_%1.%2.%3").arg(d.year()).arg(d.month()).arg(d.day());
        g.subject = QStringLiteral("+%1").arg(-slots[i]);
        g.start = monday.addDays(i);
        g.end = g.start.addSecs(1);
        g.allDay = true;
        _entries.push_back(g);
    }
}

} // namespace vel::calendar
