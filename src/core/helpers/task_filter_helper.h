#pragma once

#include "core/helpers/task_element_traits.h"
#include "core/utils/regex/ecma_regex.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace vel {

// The tasks of the calendar's visible range, and which of them the calendar draws: repeating
// tasks as the series' own task only or with every generated occurrence, and the scope filter
// that separates the user's own tasks from those of colleagues' shared projects.
template <class Task>
class TaskFilterHelper {
    using Traits = TaskElementTraits<Task>;

public:
    TaskFilterHelper() = default;
    TaskFilterHelper(QList<Task> tasks, bool showAllRepeatedTasks)
        : _tasks(std::move(tasks)), _showAllRepeatedTasks(showAllRepeatedTasks) {}

    const QList<Task> &tasks() const { return _tasks; }
    bool showAllRepeatedTasks() const { return _showAllRepeatedTasks; }

    TaskFilterHelper copyWith(std::optional<QList<Task>> tasks = std::nullopt,
                              std::optional<bool> showAllRepeatedTasks = std::nullopt) const {
        return TaskFilterHelper(tasks ? std::move(*tasks) : _tasks,
                                showAllRepeatedTasks.value_or(_showAllRepeatedTasks));
    }

    // Tasks that are not repeating (in order), then the repeating ones that are shown.
    QList<Task> filteredTasks() const { return filterTasks(_tasks); }

    QList<Task> filterTasks(const QList<Task> &tasks) const {
        QList<Task> out;
        for (const Task &t : tasks) {
            if (!Traits::isRepeated(t)) out.push_back(t);
        }
        out.append(filterRepeatedTasks(tasks));
        return out;
    }

    QList<Task> filterRepeatedTasks(const QList<Task> &tasks) const {
        QList<Task> out;
        for (const Task &t : tasks) {
            if (Traits::isRepeated(t) && (_showAllRepeatedTasks || !Traits::isOccurrence(t))) out.push_back(t);
        }
        return out;
    }

    // The test of the calendar's employee, shared-project and colour filters, built once for a
    // whole list.
    struct CalendarScope {
        QString me;
        QSet<QString> markers, projects, colleagues;
        QString login;
        bool showAllRepeatedTasks = false;

        bool keeps(const Task &t) const {
            if (me.isEmpty()) return false;
            const QString performer = ecma::trimmed(Traits::performerEmail(t)).toLower();
            const bool occurrence = Traits::isOccurrence(t);
            const bool own = performer == me && (!occurrence || showAllRepeatedTasks) &&
                    (markers.isEmpty() || markers.contains(Traits::markerUidFor(t, login).toLower()));
            const bool shared = !occurrence && projects.contains(Traits::projectUid(t).toLower()) &&
                    (colleagues.isEmpty() || colleagues.contains(performer));
            return own || shared;
        }
    };

    CalendarScope calendarScope(const QStringList &colleagueEmails, const QStringList &projectUids,
                                const QString &login, const QStringList &markerUids = {}) const {
        CalendarScope scope;
        scope.me = ecma::trimmed(login).toLower();
        scope.login = login;
        scope.showAllRepeatedTasks = _showAllRepeatedTasks;
        for (const QString &m : markerUids) scope.markers.insert(m.toLower());
        for (const QString &p : projectUids) scope.projects.insert(p.toLower());
        for (const QString &c : colleagueEmails) scope.colleagues.insert(ecma::trimmed(c).toLower());
        return scope;
    }

    // The tasks the calendar shows for its employee, shared-project and colour filters.
    QList<Task> filterForCalendar(const QStringList &colleagueEmails, const QStringList &projectUids,
                                  const QString &login, const QStringList &markerUids = {}) const {
        const CalendarScope scope = calendarScope(colleagueEmails, projectUids, login, markerUids);
        if (scope.me.isEmpty()) return {};
        // Most often every task is kept: then the list is handed on shared, without copying a task.
        qsizetype first = 0;
        while (first < _tasks.size() && scope.keeps(_tasks[first])) ++first;
        if (first == _tasks.size()) return _tasks;
        QList<Task> out;
        out.reserve(_tasks.size() - 1);
        for (qsizetype i = 0; i < first; ++i) out.push_back(_tasks[i]);
        for (qsizetype i = first + 1; i < _tasks.size(); ++i)
            if (scope.keeps(_tasks[i])) out.push_back(_tasks[i]);
        return out;
    }

private:
    QList<Task> _tasks;
    bool _showAllRepeatedTasks = false;
};

} // namespace vel
