#pragma once

// A tap on a row's status icon. In quick mode (the setting pressStatus is 1) the status changes
// at once by a fixed rule per assignment; otherwise the status picker opens below the icon. The
// task node changes in memory first so the row reacts immediately; the change then goes to the
// list's holder, directly or through the 500 ms status queue, with an undo snack bar and the
// completion sound.

#include "core/helpers/task_element_traits.h"
#include "domain/bloc/task_list/task_list_bloc_event.h"
#include "domain/bloc/task_list/task_list_state.h"
#include "screens/widgets/kit/completer.h"
#include "state/bloc.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace vel {

// How the foundation's task buffer and export read the task element of the lists: its
// description is `description`.
template <>
struct TaskElementTraits<TaskElement> {
    static QString uid(const TaskElement &t) { return t.uid; }
    static QString name(const TaskElement &t) { return t.name; }
    static QString description(const TaskElement &t) { return t.description; }
    static bool isRepeated(const TaskElement &t) { return t.isRepeated; }
    static bool isOccurrence(const TaskElement &t) { return t.isOccurrence(); }
    static QString performerEmail(const TaskElement &t) { return t.performerEmail; }
    static QString projectUid(const TaskElement &t) { return t.projectUid; }
    static QString markerUidFor(const TaskElement &t, const QString &login) { return t.getMarkerUid(login); }
};

// The holder a task list view talks to (TaskListBloc in the app, a recording fake in tests).
using TaskListHolder = state::Bloc<TaskListEvent, TaskListStatePtr>;

// Plays the short completion sound; the app's adapter plays it through AudioPlayerService.
class CompletionSoundPlayer {
public:
    virtual ~CompletionSoundPlayer() = default;
    virtual void play() = 0;
};

// The completion sound of the audio player service.
class PlayerCompletionSound final : public CompletionSoundPlayer {
public:
    void play() override;
};

// The uid form locks and lookups compare: uids from outside may differ in case.
QString uidKey(const QString &uid);
// The node of a uid in a loaded list, whatever the case of the uid.
TaskRef findNode(const TaskListStatePtr &state, const QString &uid);

struct StatusTapContext {
    TaskListHolder *holder = nullptr;
    QString login;
    qint64 pressStatus = 0;   // 1: quick mode
    qint64 completeSound = 1; // 1: play the completion sound
    CompletionSoundPlayer *sound = nullptr;
    QPointer<QWidget> context; // where the snack bars and the picker open
    // Opens the status picker for the task and answers the chosen status (none: dismissed).
    std::function<QCoro::Task<std::optional<int>>(TaskElement)> pickStatus;
    // Right inset of the snack bars (left of the add button).
    std::optional<double> snackRightInset;
};

struct StatusChangeResult {
    QString uid;
    int status = 0;
    bool handled = false;
};

// The quick-mode rule: the new status and completion flag, or none when nothing changes.
struct QuickStatus {
    int status = 0;
    bool completed = false;
};
std::optional<QuickStatus> quickStatusFor(TaskAssignmentType type, int current);

// Whether a tap on this uid is being worked out (taps are ignored meanwhile).
bool statusChangeInProgress(const QString &uid);

// The whole tap: ignored in selection mode, while a change of the same task is being worked
// out, and for users who are neither customer nor performer.
QCoro::Task<> tapStatusIcon(StatusTapContext ctx, QString uid, bool selectionMode);

} // namespace vel
