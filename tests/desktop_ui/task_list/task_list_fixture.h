/*
 * Nested T rows become elements, then trees of nodes, and makeState indexes those by uid into one
 * loaded state. ListHarness gives that state to its holder before it builds the view, then sends
 * input to the view's viewport. What the view does in answer is read back from the holder's
 * events, the opened uids, the sound counter or the selection. The environment points into the
 * harness itself, so the harness must outlive its view. TaskStatusQueue is shared between
 * harnesses, hence the reset at both ends of a harness's life.
 */
#pragma once

// A desktop task list over a recording holder: the list state is built in memory from a short
// table of tasks, the holder records every event the view sends (and applies expansion the way
// the real holder does), and the view lives in a window with an overlay layer, driven by real
// mouse and key events on the offscreen platform.

#include "../../screens/support/kit_window.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "domain/bloc/task_list/task_status_queue.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace vel::test {

inline const QString kListMe = QStringLiteral("me@x.ru");
inline const QString kListBoss = QStringLiteral("boss@x.ru");

class RecordingHolder final : public TaskListHolder {
public:
    RecordingHolder() : TaskListHolder(std::make_shared<TaskListBlocInitialState>()) {}
    void setState(TaskListStatePtr s) { changeState(std::move(s)); }

    // Picks the events of one type out of the mixed record, in the order they were sent. E must be
    // one of the types TaskListEvent can hold, or std::get_if does not compile.
    template <class E>
    QList<E> of() const {
        QList<E> out;
        for (const auto &e : events)
            if (auto *x = std::get_if<E>(&e)) out << *x;
        return out;
    }
    std::vector<TaskListEvent> events;

protected:
    // The event is stored before the state is looked at, so it is recorded even when no list is
    // loaded. Only wrap and unwrap change the state here; a drop is recorded but moves no row.
    void onEvent(const TaskListEvent &e) override {
        events.push_back(e);
        auto *s = asLoaded(state());
        if (!s) return;
        if (auto *w = std::get_if<WrapTaskEvent>(&e)) {
            s->wrap(w->uid);
            s->notify();
        } else if (auto *u = std::get_if<UnwrapTaskEvent>(&e)) {
            s->unwrap(u->uid);
            s->notify();
        }
    }
};

// Tests fill this by position, as in {"A", "first", 0, kListMe, kListMe, 1}, so a new field
// belongs at the end. The char pointers are not owned and must stay valid until makeState has
// copied them into strings.
struct T {
    const char *uid;
    const char *name = "Task";
    int status = 0;
    QString customer = kListMe;
    QString performer = kListMe;
    double order = 0;
    std::vector<T> children = {};
    bool read = true;
    int messages = 0;
    const char *description = "";
    const char *project = "";
    const char *marker = "";
};

inline TaskElement element(const T &t, const QString &parent = {}) {
    TaskElement e;
    e.uid = QString::fromLatin1(t.uid);
    e.parentUid = parent;
    e.name = QString::fromUtf8(t.name);
    e.status = t.status;
    e.isCompleted = t.status == 1 || t.status == 7;
    e.customerEmail = t.customer;
    e.performerEmail = t.performer;
    e.orderNew = t.order;
    e.isRead = t.read;
    e.countMessages = t.messages;
    e.description = QString::fromUtf8(t.description);
    e.projectUid = QString::fromLatin1(t.project);
    e.markerUid = QString::fromLatin1(t.marker);
    e.canShow = true;
    e.termBegin = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    e.termEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59));
    e.customerTermBegin = e.termBegin;
    e.customerTermEnd = e.termEnd;
    // Worked out from kListMe's side, and only after the emails above are set.
    e.type = assignmentTypeFor(kListMe, e.performerEmail, e.customerEmail, e.sharedEmails);
    // Passing the uid down links the levels: S nested in F gets "F" as its parentUid, while a
    // top-level row keeps an empty one.
    for (const T &c : t.children) e.subElements << element(c, e.uid);
    return e;
}

inline void collect(const TaskRef &n, TaskMap &map) {
    map.insert(n->uid(), n);
    for (const TaskRef &c : n->subElements()) collect(c, map);
}

inline std::shared_ptr<LoadedTaskByParameterState> makeState(const std::vector<T> &mine,
                                                             const std::vector<T> &foreign = {},
                                                             QStringList expanded = {},
                                                             TaskType type = TaskType::date) {
    TaskMap map;
    QList<TaskRef> my, others;
    for (const T &t : mine) my << TaskNode::fromElement(element(t));
    for (const T &t : foreign) others << TaskNode::fromElement(element(t));
    for (const TaskRef &n : my + others) collect(n, map);
    auto argument = std::make_shared<const TaskArgument>(type, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // The count covers nested tasks too: M1, M2 and F with its child S give two own rows, one
    // foreign row and a count of 4.
    return std::make_shared<LoadedTaskByParameterState>(argument, map, my, others, int(map.size()), expanded);
}

class RecordingSound final : public CompletionSoundPlayer {
public:
    int played = 0;
    void play() override { ++played; }
};

// A list view in a window, with fixed settings and its own selection.
struct ListHarness {
    explicit ListHarness(std::shared_ptr<LoadedTaskByParameterState> state, qint64 pressStatus = 1, qint64 canShow = 1,
                         std::function<void(TaskListEnvironment &)> adjust = {}) {
        TaskStatusQueue::instance().reset();
        holder.setState(state);
        TaskListEnvironment env;
        env.login = kListMe;
        // Read at each call, so a test can change press or canShowValue after the view is built.
        env.pressStatus = [this]() { return press; };
        env.completeSound = []() { return 1; };
        env.canShow = [this]() { return canShowValue; };
        env.sound = &sound;
        env.multiChoice = &choice;
        env.openTask = [this](const TaskRef &t) { opened << t->uid(); };
        // Runs after the defaults, so it can replace any of them, and before the view receives the
        // environment.
        if (adjust) adjust(env);
        press = pressStatus;
        canShowValue = canShow;
        view = new DesktopTaskListView(holder, state->argument, env, window.page);
        view->setGeometry(0, 0, 800, 700);
        view->show();
        QApplication::processEvents();
    }
    ~ListHarness() {
        // The pointer leaves the window, so no view shown later starts hovered where it rests.
        QCursor::setPos(QPoint(4000, 4000));
        QApplication::processEvents();
        // Deleted by hand because the members go in reverse order: left to the window, the view
        // would outlive the holder, sound and choice it uses.
        delete view;
        TaskStatusQueue::instance().reset();
    }

    QPoint toWindow(QPoint viewportPoint) const { return view->viewport()->mapTo(&window, viewportPoint); }
    void click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(view->viewport(), b, m, p);
        QApplication::processEvents();
    }
    void clickRow(const char *uid, Qt::KeyboardModifiers m = Qt::NoModifier) {
        const QRect r = view->rowRectOf(QString::fromLatin1(uid));
        click(QPoint(r.center().x(), r.top() + 20), m);
    }
    void clickStatus(const char *uid) { click(view->statusRectOf(QString::fromLatin1(uid)).center()); }
    // Here buttons means those still held after the event, so a release passes Qt::NoButton. A
    // move names no button as its cause, as Qt expects. The call returns once the view has handled
    // the event.
    void send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(view->viewport()->mapToGlobal(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    // A pointer drag from `from` along the points given, released at the last one.
    void drag(QPoint from, const std::vector<QPoint> &path) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (QPoint p : path) send(QEvent::MouseMove, p, Qt::LeftButton);
        // The path needs at least one point, since the release takes its place from the last.
        send(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
        QApplication::processEvents();
    }
    TaskRef node(const char *uid) const { return findNode(holder.state(), QString::fromLatin1(uid)); }

    // Declared first, so it is in place before the window and holder are built and goes after
    // them.
    ScopedFakeTime time;
    KitWindow window;
    RecordingHolder holder;
    RecordingSound sound;
    TaskMultiChoice choice;
    DesktopTaskListView *view = nullptr;
    QStringList opened;
    qint64 press = 1;
    qint64 canShowValue = 1;
};

} // namespace vel::test
