// Dragging rows where the pointer leaves them: a release beyond the list's edge applies the cursor
// shown last, rows beside the pointer's height do not take the hint, the list stops scrolling
// once the drag has left it for the planner, and a sub-task of someone else's task dragged onto
// my first task goes above it.

#include "task_list_fixture.h"

#include "support/wait.h"

#include <QScrollBar>

namespace vel::test {
namespace {

std::vector<QPoint> steps(QPoint from, QPoint to, int count = 8) {
    std::vector<QPoint> out;
    for (int i = 1; i <= count; ++i) out.push_back(from + (to - from) * i / count);
    return out;
}

struct Drag {
    explicit Drag(ListHarness &h) : h(h) {}
    void press(QPoint p) { h.send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void moveTo(QPoint to) {
        for (QPoint p : steps(last, to)) h.send(QEvent::MouseMove, p, Qt::LeftButton);
        last = to;
    }
    void release() {
        h.send(QEvent::MouseButtonRelease, last, Qt::NoButton);
        QApplication::processEvents();
    }
    ListHarness &h;
    QPoint last;
};

TEST(TaskListDrag, ARowBesideThePointerTakesNoHintAndAReleaseBeyondTheEdgeAppliesTheLastCursor) {
    ListHarness h(makeState({{"A", "first", 0, kListMe, kListMe, 1},
                             {"B", "second", 0, kListMe, kListMe, 2},
                             {"C", "third", 0, kListMe, kListMe, 3}}));
    const QRect a = h.view->rowRectOf(QStringLiteral("A"));
    const QRect c = h.view->rowRectOf(QStringLiteral("C"));
    Drag d(h);
    d.last = QPoint(a.center().x(), a.top() + 20);
    d.press(d.last);
    d.moveTo(QPoint(d.last.x(), c.bottom() - 4));
    ASSERT_TRUE(h.view->isDragging());
    ASSERT_EQ(h.view->dragState().targetUid(), QStringLiteral("C"));
    ASSERT_TRUE(h.view->dragState().showBottomCursor());
    // Down under the rows, out beside the list, up to the first row's height and beyond the top.
    const int right = h.view->viewport()->width() + 40;
    d.moveTo(QPoint(d.last.x(), h.view->viewport()->height() - 10));
    d.moveTo(QPoint(right, d.last.y()));
    d.moveTo(QPoint(right, a.top() + 10));
    EXPECT_EQ(h.view->dragState().targetUid(), QStringLiteral("C"));
    d.moveTo(QPoint(right, -6));
    d.moveTo(QPoint(a.center().x(), -6));
    EXPECT_EQ(h.view->dragState().targetUid(), QStringLiteral("C"));
    d.release();
    const auto drops = h.holder.of<DragAndDropEvent>();
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].selectedItemUID, QStringLiteral("A"));
    EXPECT_EQ(drops[0].anchorItemUID, QStringLiteral("C"));
    EXPECT_EQ(drops[0].insertBeforeAnchor, false);
    EXPECT_EQ(drops[0].targetItemIndex, 4);
}

TEST(TaskListDrag, TheListScrollsAtItsEdgesUntilTheDragHasLeftIt) {
    std::vector<T> tasks;
    static std::vector<std::string> uids;
    uids.clear();
    for (int i = 0; i < 40; ++i) uids.push_back("T" + std::to_string(i));
    for (int i = 0; i < 40; ++i) tasks.push_back(T{uids[size_t(i)].c_str(), "task", 0, kListMe, kListMe, double(i)});
    struct Case {
        const char *what;
        bool leaves; // a drag source flags the pointer beside the list as gone
        bool scrolls;
    } cases[] = {{"a list without a planner", false, true}, {"a drag gone to the planner", true, false}};
    for (const Case &k : cases) {
        ListHarness h(makeState(tasks));
        DragAndDropState &state = h.view->dragState();
        QWidget *vp = h.view->viewport();
        if (k.leaves)
            state.desktopUpdateDrag = [&state, vp](QPointF global) {
                state.isOutsideList = !QRect(vp->mapToGlobal(QPoint(0, 0)), vp->size()).contains(global.toPoint());
            };
        const QRect r = h.view->rowRectOf(QStringLiteral("T2"));
        Drag d(h);
        d.last = QPoint(r.center().x(), r.top() + 20);
        d.press(d.last);
        d.moveTo(QPoint(d.last.x(), d.last.y() + 30));
        ASSERT_TRUE(h.view->isDragging()) << k.what;
        d.moveTo(QPoint(vp->width() + 30, vp->height() - 2)); // beside the list, at its lower edge
        EXPECT_EQ(h.view->autoScrollSpeedNow() > 0, k.scrolls) << k.what;
        const int before = h.view->verticalScrollBar()->value();
        h.view->autoScrollTick();
        EXPECT_EQ(h.view->verticalScrollBar()->value() > before, k.scrolls) << k.what;
        QTest::keyClick(h.view, Qt::Key_Escape);
        EXPECT_FALSE(h.view->isDragging());
    }
}

TEST(TaskListDrag, MySubTaskOfAForeignTaskDraggedOntoMyFirstTaskGoesAboveIt) {
    ListHarness h(makeState({{"M1", "mine", 0, kListMe, kListMe, 1}, {"M2", "mine too", 0, kListMe, kListMe, 2}},
                            {{"F", "boss's", 0, kListBoss, kListMe, 1, {{"S", "my part", 0, kListMe, kListMe, 1}}}},
                            {"F"}));
    const QRect s = h.view->rowRectOf(QStringLiteral("S"));
    const QRect m1 = h.view->rowRectOf(QStringLiteral("M1"));
    ASSERT_FALSE(s.isEmpty());
    Drag d(h);
    d.last = QPoint(s.left() + 120, s.top() + 20);
    d.press(d.last);
    d.moveTo(QPoint(d.last.x(), m1.top() + 20)); // moving down would show the cursor below it
    ASSERT_TRUE(h.view->isDragging());
    EXPECT_EQ(h.view->dragState().targetUid(), QStringLiteral("M1"));
    EXPECT_TRUE(h.view->dragState().showTopCursor());
    d.release();
    const auto drops = h.holder.of<DragAndDropEvent>();
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].selectedItemUID, QStringLiteral("S"));
    EXPECT_EQ(drops[0].targetItemUID, QString()); // out of the foreign parent, to the top level
    EXPECT_EQ(drops[0].anchorItemUID, QStringLiteral("M1"));
    EXPECT_EQ(drops[0].insertBeforeAnchor, true);
    EXPECT_EQ(drops[0].targetItemIndex, 0);
}

TEST(TaskListDrag, WithAPlannerBesideTheListThePreviewTravelsOnTheOverlayAndHangsBelowThePointerLeftOfIt) {
    ListHarness h(makeState({{"A", "first", 0, kListMe, kListMe, 1}, {"B", "second", 0, kListMe, kListMe, 2}}));
    h.view->setGeometry(320, 0, 800, 700); // beside a navigation column's place
    QApplication::processEvents();
    h.view->dragState().hasPlannerScope = true; // as the drag source under a planner scope says
    const QRect a = h.view->rowRectOf(QStringLiteral("A"));
    Drag d(h);
    d.last = QPoint(a.left() + 500, a.top() + 20);
    d.press(d.last);
    d.moveTo(QPoint(d.last.x(), d.last.y() + 30));
    ASSERT_TRUE(h.view->isDragging());
    auto *preview = h.window.findChild<QWidget *>(QStringLiteral("TaskDragPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->parentWidget(), h.window.layer);
    auto layerY = [&](QPoint p) { return h.window.host->toLayer(h.view->viewport(), p).y(); };
    // Over the list the grabbed point stays under the pointer (the card has 2 around it).
    EXPECT_EQ(preview->geometry().top() + 2, layerY(d.last) - 20);
    d.moveTo(QPoint(-60, d.last.y()));
    EXPECT_EQ(preview->geometry().top() + 2, layerY(d.last) + 24);
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Grabbed far from its start, the card carried over the column beside the list keeps its
    // status and name inside the window: its left edge is on the window, never beyond it.
    d.moveTo(QPoint(-20, d.last.y()));
    EXPECT_GE(preview->geometry().left(), 0);
    EXPECT_EQ(preview->geometry().width(), a.width() + 4);
    QTest::keyClick(h.view, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !h.window.findChild<QWidget *>(QStringLiteral("TaskDragPreview")); }));
}

} // namespace
} // namespace vel::test
