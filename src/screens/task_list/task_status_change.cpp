/*
 * Turns a click on a status icon into a change of the in-memory node, a message to the list's
 * holder, a sound and an offer to undo. tapStatusIcon finds the node, checks that the login is a
 * party to the task, locks the uid and runs one of two modes. quickMode finishes without waiting
 * and sends its own change, so its result has handled set. pickerMode waits for the user's choice
 * and leaves the sending to tapStatusIcon, which does it after the lock is released. Both modes
 * write to the node before anything is sent.
 */
#include "screens/task_list/task_status_change.h"

#include "core/async/async.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "domain/bloc/task_list/task_status_queue.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QSet>

namespace vel {

namespace {

// Keys (uidKey form) of the tasks whose tap is still running. One set serves the whole process, so
// a task shown in two lists is locked in both.
QSet<QString> &changing() {
    static QSet<QString> set;
    return set;
}

void send(TaskListHolder *holder, const QString &uid, int status, bool createRepeat, bool isUndo) {
    if (holder) holder->add(UpdateTaskStatusEvent{{}, uid, status, createRepeat, isUndo});
}

// Without a completed value isCompleted keeps what it had. notify comes last, so listeners see all
// the new fields together.
void setLocal(const TaskRef &node, int status, std::optional<bool> completed, bool canShow) {
    TaskElement &e = node->mutableElement();
    e.status = status;
    if (completed) e.isCompleted = *completed;
    e.canShow = canShow;
    node->notify();
}

// An exception from the player is logged and goes no further, so the status change around it still
// returns its result.
void playSound(const StatusTapContext &ctx) {
    if (ctx.completeSound != 1 || !ctx.sound) return;
    try {
        ctx.sound->play();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _showStatusDialog() [TaskStatusIcon]"),
                       QString::fromUtf8(e.what()));
    }
}

void showUndo(const StatusTapContext &ctx, const QString &messageKey, std::function<void()> undo) {
    if (!ctx.context) return;
    kit::CustomOverlaySnackbar::showDefaultWithAction(kit::loc(QStringLiteral("tl_undo")).toUpper(), ctx.context,
                                                      std::move(undo), ctx.snackRightInset, kit::loc(messageKey));
}

// Open tasks move forward in the first half; statuses 1 and 5 move back, or from 5 on to 1, in the
// second half, without sound or undo.
std::optional<StatusChangeResult> quickMode(const StatusTapContext &ctx, const TaskRef &node) {
    const TaskElement &e = node->element();
    // uid and the old status are copied before setLocal overwrites the node; the queue and the
    // undo need them afterwards.
    const QString uid = e.uid;
    const int old = e.status;
    auto *holder = ctx.holder;
    if (old != 1 && old != 5) {
        auto next = quickStatusFor(e.type, old);
        const int status = next ? next->status : old;
        setLocal(node, status, next ? std::optional<bool>(next->completed) : std::nullopt, true);
        const bool changed = status != old && (status == 1 || status == 5);
        if (changed) {
            if (e.isRepeated) {
                // A repeated task skips the queue and gets no undo. createRepeat is true for my
                // and byMe, false for toMe.
                const bool mine = e.type == TaskAssignmentType::my || e.type == TaskAssignmentType::byMe;
                send(holder, uid, status, mine && e.isRepeated, false);
            } else {
                TaskStatusQueue::instance().queueStatusUpdate(
                        uid, status, old, [holder](const QString &u, int s) { send(holder, u, s, false, false); },
                        [holder](const QString &u, int s) { send(holder, u, s, false, false); });
                QPointer<QWidget> guard = ctx.context;
                // The snack bar may outlive the list's nodes. If this one is gone, the undo still
                // sends the old status.
                std::weak_ptr<TaskNode> weak = node;
                showUndo(ctx, QStringLiteral("tl_task_completed"), [holder, uid, old, weak]() {
                    // The queued update is cancelled first, so it can't follow the undo. For a my
                    // task going 0 to 1, undo puts back status 0 with isCompleted false and sends
                    // 0 with isUndo set.
                    TaskStatusQueue::instance().cancelUpdate(uid);
                    if (auto n = weak.lock()) setLocal(n, old, old == 1, true);
                    send(holder, uid, old, false, true);
                });
            }
        }
        playSound(ctx);
        // An empty uid means the status stayed as it was.
        return StatusChangeResult{changed ? uid : QString(), status, true};
    }
    int status = 0;
    bool completed = false;
    if (old == 5 && e.type == TaskAssignmentType::byMe) {
        status = 1;
        completed = true;
    } else if (e.type == TaskAssignmentType::toMe || e.type == TaskAssignmentType::my ||
               e.type == TaskAssignmentType::byMe) {
        status = 0;
    } else {
        return std::nullopt;
    }
    setLocal(node, status, completed, true);
    TaskStatusQueue::instance().queueStatusUpdate(
            uid, status, old, [holder](const QString &u, int s) { send(holder, u, s, false, false); },
            [holder](const QString &u, int s) { send(holder, u, s, false, false); });
    return StatusChangeResult{uid, status, true};
}

// Takes its arguments by value because they are used again after the wait for the picker.
QCoro::Task<std::optional<StatusChangeResult>> pickerMode(StatusTapContext ctx, TaskRef node) {
    if (!ctx.pickStatus) co_return std::nullopt;
    const int old = node->element().status;
    auto job = ctx.pickStatus(node->element());
    const std::optional<int> chosen = co_await std::move(job);
    if (!chosen || *chosen == old) co_return std::nullopt;
    const QString uid = node->uid();
    const bool closing = rows::isClosingStatus(*chosen);
    // A closing status clears canShow; isCompleted is left alone. Choosing 7 from 0 gives canShow
    // false and the "canceled" message, since only 1 and 5 count as done.
    setLocal(node, *chosen, std::nullopt, !closing);
    if (ctx.context && closing && !node->element().isRepeated) {
        auto *holder = ctx.holder;
        std::weak_ptr<TaskNode> weak = node;
        const bool done = *chosen == 1 || *chosen == 5;
        showUndo(ctx, done ? QStringLiteral("tl_task_completed") : QStringLiteral("tl_task_canceled"),
                 [holder, uid, old, weak]() {
                     if (auto n = weak.lock()) setLocal(n, old, std::nullopt, true);
                     send(holder, uid, old, true, true);
                 });
    }
    if (closing) playSound(ctx);
    co_return StatusChangeResult{uid, *chosen, false};
}

} // namespace

void PlayerCompletionSound::play() {
    async::detach(AudioPlayerService::instance().playCompleteSound(), QStringLiteral("Completion sound"));
}

QString uidKey(const QString &uid) { return uid.toUpper(); }

// Gives a null node when the list isn't loaded or lacks the uid.
TaskRef findNode(const TaskListStatePtr &state, const QString &uid) {
    auto *loaded = asLoaded(state);
    if (!loaded) return {};
    const auto key = TaskListBloc::findFlatMapUid(loaded->flatMap, uid);
    return key ? loaded->flatMap.value(*key) : TaskRef();
}

std::optional<QuickStatus> quickStatusFor(TaskAssignmentType type, int current) {
    if (current == 1 || current == 5) {
        if (current == 5 && type == TaskAssignmentType::byMe) return QuickStatus{1, true};
        if (type == TaskAssignmentType::toMe || type == TaskAssignmentType::my || type == TaskAssignmentType::byMe)
            return QuickStatus{0, false};
        return std::nullopt;
    }
    switch (type) {
    case TaskAssignmentType::toMe: return QuickStatus{5, false};
    case TaskAssignmentType::my:
    case TaskAssignmentType::byMe: return QuickStatus{1, true};
    default: return std::nullopt;
    }
}

bool statusChangeInProgress(const QString &uid) { return changing().contains(uidKey(uid)); }

QCoro::Task<> tapStatusIcon(StatusTapContext ctx, QString uid, bool selectionMode) {
    if (selectionMode || !ctx.holder || statusChangeInProgress(uid)) co_return;
    TaskRef node = findNode(ctx.holder->state(), uid);
    if (!node) co_return;
    const TaskElement &e = node->element();
    // An empty login matches nobody, not even a task whose email is empty.
    const auto same = [&](const QString &email) {
        return !ctx.login.isEmpty() && email.compare(ctx.login, Qt::CaseInsensitive) == 0;
    };
    if (!same(e.customerEmail) && !same(e.performerEmail)) co_return;
    const QString key = uidKey(node->uid());
    changing().insert(key);
    std::optional<StatusChangeResult> result;
    try {
        if (ctx.pressStatus == 1) {
            result = quickMode(ctx, node);
        } else {
            auto job = pickerMode(ctx, node);
            result = co_await std::move(job);
        }
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Error with method _showStatusDialog() [TaskStatusIcon]"),
                       QString::fromUtf8(error.what()));
        result.reset();
    }
    changing().remove(key);
    if (result && !result->handled && ctx.context) send(ctx.holder, result->uid, result->status, true, false);
}

} // namespace vel
