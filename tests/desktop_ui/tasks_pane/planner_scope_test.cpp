// What the tasks pane hands down: the planner toggle of the list headers and the channel on which
// a task dragged out of a list reaches a drop target outside it (a fake target here, where the
// planner and the calendar days will register).

#include "../task_list/task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "desktop_ui/tasks_pane/planner_scope.h"

#include <QKeyEvent>
#include <QSignalSpy>

namespace vel::test {
namespace planner_scope_test {
namespace {

using namespace vel::tasks_pane;

// A square of the window that takes dragged tasks.
class FakeTarget final : public QWidget, public ExternalDropTarget {
public:
    using QWidget::QWidget;
    // The area is in global coordinates and worked out anew on each call, so it still fits after
    // the window has moved. The drag positions and send() use global points too, which lets the
    // two be compared without mapping.
    QRect dropArea() const override { return QRect(mapToGlobal(QPoint(0, 0)), size()); }
    bool acceptsExternalDrag(const ExternalTaskDrag &) const override { return accepting; }
    // Keeps one uid per drop, so an empty list proves that nothing arrived and a double delivery
    // would show as two entries.
    void takeExternalDrop(const ExternalTaskDrag &d) override { taken << d.task.uid; }
    bool accepting = true;
    QStringList taken;
};

// Puts a today list of three tasks inside a pane and a target beside that pane, under the same
// page. The pane covers x from 0 to 599 and the target starts at 700, so a pointer over the target
// has really left the pane. The page is the parent of the target; the fixture only keeps a plain
// pointer to it.
struct DragOut : ::testing::Test {
    ScopedLanguage lang{QStringLiteral("en")};
    ScopedFakeTime time;
    KitWindow window;
    RecordingHolder holder;
    TaskMultiChoice choice;
    DesktopTaskListView *view = nullptr;
    DesktopTasksPane *pane = nullptr;
    FakeTarget *target = nullptr;
    DesktopTaskDragSource *source = nullptr;

    DragOut() {
        // The status queue is one instance shared by the whole process. It is reset here and again
        // in the destructor, so entries of one test never reach the next.
        TaskStatusQueue::instance().reset();
        auto state = makeState({{"A", "First"}, {"B", "Second"}, {"C", "Third"}});
        holder.setState(state);
        TaskListEnvironment env;
        env.login = kListMe;
        // These three callbacks answer with constants, so a drag in these tests runs none of the
        // application's own handlers for them.
        env.pressStatus = [] { return qint64(1); };
        env.completeSound = [] { return qint64(0); };
        env.canShow = [] { return qint64(1); };
        env.multiChoice = &choice;
        view = new DesktopTaskListView(holder, state->argument, env);
        pane = new DesktopTasksPane(view, nullptr, window.page);
        pane->setGeometry(0, 0, 600, 700);
        // The tests start from the today list because its tasks may leave the pane; with the
        // overdue list the same drag publishes nothing, as a test below shows.
        pane->setShownList(std::make_shared<const TaskArgument>(TaskType::today));
        target = new FakeTarget(window.page);
        target->setGeometry(700, 100, 200, 200);
        source = new DesktopTaskDragSource(view, holder);
        // Shown as the app shows them (made after the window was shown, they start hidden).
        view->show();
        pane->show();
        window.show();
        // Lets the pending show and layout events run, since dragOut() reads row rectangles that
        // are only meaningful once the view has its size.
        QApplication::processEvents();
    }
    ~DragOut() override { TaskStatusQueue::instance().reset(); }

    // Sends one mouse event straight to the viewport, even for points far outside it, much as Qt
    // keeps delivering moves to the widget that took the press. The button arguments follow Qt's
    // rule: a move names no button but reports the left one as held, and a release names the left
    // one but reports none as held.
    void send(QEvent::Type type, QPoint global) {
        QWidget *vp = view->viewport();
        QMouseEvent e(type, QPointF(vp->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // Presses on a row and drags it until the pointer is over the target.
    void dragOut(const char *uid) {
        // The row rectangle is in viewport coordinates and has to go through mapToGlobal() before
        // send() can use it.
        const QRect r = view->rowRectOf(QString::fromLatin1(uid));
        const QPoint from = view->viewport()->mapToGlobal(QPoint(r.center().x(), r.top() + 20));
        send(QEvent::MouseButtonPress, from);
        // The first move stays near the row and the second jumps to the centre of the target.
        // Dropping the first would leave a single jump, with no movement inside the list before
        // the pointer leaves it.
        send(QEvent::MouseMove, from + QPoint(0, 30));
        send(QEvent::MouseMove, target->dropArea().center());
    }
};

TEST_F(DragOut, ATaskReleasedOverATargetGoesToItAndNotIntoTheList) {
    pane->externalDrag()->addTarget(target);
    // A spy counts only what is emitted after it was made, so it has to exist before the drag
    // starts.
    QSignalSpy moves(pane->externalDrag(), &ExternalDragChannel::changed);
    dragOut("B");
    ASSERT_TRUE(view->isDragging());
    ASSERT_TRUE(source->externalActive());
    // Must hold before value() is dereferenced below; the assertion ends the test instead of
    // reading an empty value.
    ASSERT_TRUE(pane->externalDrag()->holdsDrag());
    // Used only up to the release, because the release empties the channel.
    const ExternalTaskDrag &d = *pane->externalDrag()->value();
    EXPECT_EQ(d.task.uid, QStringLiteral("B"));
    EXPECT_EQ(d.source, &holder);
    ASSERT_TRUE(d.position);
    // Leaves room for rounding between global and local points: one pixel off on both axes gives 1
    // + 1 = 2 and still passes.
    EXPECT_LE((*d.position - target->dropArea().center()).manhattanLength(), 2) << "every move travels on the channel";
    EXPECT_GE(moves.size(), 2);
    EXPECT_EQ(pane->externalDrag()->targetUnder(), target);
    send(QEvent::MouseButtonRelease, target->dropArea().center());
    // Compares the whole list, so the task must arrive exactly once.
    EXPECT_EQ(target->taken, QStringList{"B"});
    EXPECT_TRUE(holder.of<DragAndDropEvent>().isEmpty()) << "the list keeps its order";
    EXPECT_FALSE(pane->externalDrag()->holdsDrag());
    EXPECT_FALSE(view->isDragging());
}

// Runs four ways of giving up a drag on the same fixture. Each round starts a new drag, which also
// shows that the previous cancellation left the list able to drag again.
TEST_F(DragOut, EscapeTheToggleOrAnotherListAbandonTheDrag) {
    pane->externalDrag()->addTarget(target);
    struct Case {
        const char *what;
        std::function<void()> abandon;
    };
    const Case cases[] = {
            {"Escape",
             [this] {
                 // Goes to the focused widget, or to the page when nothing has focus, as
                 // sendEvent() needs a receiver.
                 QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                 QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.page, &esc);
             }},
            {"the planner toggled", [this] { pane->togglePlanner(); }},
            {"another list", [this] { pane->setShownList(std::make_shared<const TaskArgument>(TaskType::project)); }},
            {"another day", [this] { pane->setSelectedDay(QDate(2030, 1, 2)); }},
    };
    for (const Case &c : cases) {
        dragOut("A");
        ASSERT_TRUE(pane->externalDrag()->holdsDrag()) << c.what;
        c.abandon();
        EXPECT_FALSE(pane->externalDrag()->holdsDrag()) << c.what;
        EXPECT_FALSE(view->isDragging()) << c.what << ": the list's drag ends as cancelled";
        // The button is still down when the drag is abandoned, so a release always follows. Over
        // the target it must count neither as a drop there nor as a reorder in the list.
        send(QEvent::MouseButtonRelease, target->dropArea().center());
        EXPECT_TRUE(target->taken.isEmpty()) << c.what;
        EXPECT_TRUE(holder.of<DragAndDropEvent>().isEmpty()) << c.what;
        // One case switches to a project list; going back to today gives each round the same
        // starting list.
        pane->setShownList(std::make_shared<const TaskArgument>(TaskType::today));
    }
    // Escape without a drag out is left to others.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A new event starts out accepted. Clearing the flag first means that finding it set
    // afterwards would show that something consumed the key.
    esc.ignore();
    QApplication::sendEvent(target, &esc);
    EXPECT_FALSE(esc.isAccepted());
}

TEST_F(DragOut, WithoutDropsOutsideTheDragStaysInTheList) {
    pane->externalDrag()->addTarget(target);
    const std::pair<const char *, std::function<void()>> cases[] = {
            {"an overdue list",
             [this] { pane->setShownList(std::make_shared<const TaskArgument>(TaskType::overdue)); }},
            {"no input", [this] { pane->setInteractive(false); }},
            {"drags switched off", [this] { pane->setDragEnabled(false); }},
    };
    for (const auto &[what, setUp] : cases) {
        // The restriction is in force before the press, so this covers drags that begin under it,
        // not drags it interrupts.
        setUp();
        dragOut("C");
        EXPECT_TRUE(view->isDragging()) << what;
        EXPECT_FALSE(pane->externalDrag()->holdsDrag()) << what << ": nothing is published";
        send(QEvent::MouseButtonRelease, target->dropArea().center());
        EXPECT_TRUE(target->taken.isEmpty()) << what;
        // Restores all three settings whichever one was changed, so each round tests a single
        // restriction.
        pane->setShownList(std::make_shared<const TaskArgument>(TaskType::today));
        pane->setInteractive(true);
        pane->setDragEnabled(true);
    }
}

TEST(PlannerToggle, TakesNoRoomWithoutAPlannerAndFollowsTheScope) {
    ScopedLanguage lang{QStringLiteral("en")};
    QWidget loose;
    auto *alone = new DesktopDailyPlannerToggleButton(&loose);
    loose.show();
    EXPECT_FALSE(alone->isVisible()) << "no scope above it";

    auto *content = new QWidget;
    // The button exists before the pane does, so it cannot find its scope while it is being built;
    // it has to pick it up once its parent sits inside the pane.
    auto *button = new DesktopDailyPlannerToggleButton(content);
    DesktopTasksPane pane(content, nullptr);
    pane.resize(1200, 600);
    pane.show();
    EXPECT_FALSE(button->isVisible()) << "the planner is not available";
    // Made after the pane is shown, so the count of one below belongs to setPlannerAvailable()
    // alone.
    QSignalSpy changed(pane.scope(), &DesktopDailyPlannerScope::changed);
    pane.setPlannerAvailable(true);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(button->isVisible());
    // The tool tip names what a click will do, while the checked state tells how things are now:
    // checked goes with "Hide", and after the click the text turns to "Show".
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hide daily planner"));
    EXPECT_TRUE(button->isChecked()) << "expanded while the planner shows";
    // QIcon has no comparison of its own, so both states are rendered at 20 by 20 and compared as
    // images. This one has to be taken before the click.
    const QImage hideIcon = button->icon().pixmap(QSize(20, 20)).toImage();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(pane.plannerCollapsed());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show daily planner"));
    EXPECT_NE(button->icon().pixmap(QSize(20, 20)).toImage(), hideIcon) << "the icon shows which way it turns";
    pane.setInteractive(false);
    EXPECT_FALSE(button->isEnabled());
    // Equal values tell nobody.
    const auto before = changed.size();
    // Hands the scope its own current values. Had it emitted here, each needless set would wake
    // everyone listening to it.
    pane.scope()->setValues(pane.scope()->values());
    EXPECT_EQ(changed.size(), before);
}

} // namespace
} // namespace planner_scope_test
} // namespace vel::test
