#pragma once

#include <QString>

namespace vel {

// How the foundation helpers read a task element of the task lists. The defaults read the
// element's members of these names; a task element type with other names specialises this.
template <class Task>
struct TaskElementTraits {
    static QString uid(const Task &t) { return t.uid; }
    static QString name(const Task &t) { return t.name; }
    // The description text (the task's comment field).
    static QString description(const Task &t) { return t.comment; }
    static bool isRepeated(const Task &t) { return t.isRepeated; }
    // A generated occurrence of a repeating task carries termBeginRepeat; the series' own task
    // does not.
    static bool isOccurrence(const Task &t) { return static_cast<bool>(t.termBeginRepeat); }
    static QString performerEmail(const Task &t) { return t.performerEmail; }
    static QString projectUid(const Task &t) { return t.projectUid; }
    // The colour marker the user with this login sees on the task.
    static QString markerUidFor(const Task &t, const QString &login) { return t.getMarkerUid(login); }
};

} // namespace vel
