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

    // The tasks the calendar shows for its employee, shared-project and colour filters.
    QList<Task> filterForCalendar(const QStringList &colleagueEmails, const QStringList &projectUids,
                                  const QString &login, const QStringList &markerUids = {}) const {
        const QString me = ecma::trimmed(login).toLower();
        if (me.isEmpty()) return {};
        QSet<QString> markers;
        for (const QString &m : markerUids) markers.insert(m.toLower());
        QSet<QString> projects;
        for (const QString &p : projectUids) projects.insert(p.toLower());
        QSet<QString> colleagues;
        for (const QString &c : colleagueEmails) colleagues.insert(ecma::trimmed(c).toLower());

        QList<Task> out;
        for (const Task &t : _tasks) {
            const QString performer = ecma::trimmed(Traits::performerEmail(t)).toLower();
            const bool occurrence = Traits::isOccurrence(t);
            const bool own = performer == me && (!occurrence || _showAllRepeatedTasks) &&
                    (markers.isEmpty() || markers.contains(Traits::markerUidFor(t, login).toLower()));
            const bool shared = !occurrence && projects.contains(Traits::projectUid(t).toLower()) &&
                    (colleagues.isEmpty() || colleagues.contains(performer));
            if (own || shared) out.push_back(t);
        }
        return out;
    }

private:
    QList<Task> _tasks;
    bool _showAllRepeatedTasks = false;
};

} // namespace vel
