// The desktop task list driven like a user: clicks that open tasks, the status icon in quick and
// picker mode with undo, selection with Shift and Ctrl, Ctrl+A, the bulk bar's permissions, and
// dragging rows to reorder and re-parent them.

#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "task_list_fixture.h"

#include "core/helpers/clipboard_text.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/task_list/task_list_export_dialog.h"
#include "screens/home/app_scope.h"
#include "screens/task_list/task_row_pieces.h"
#include "domain/stream/event_buses.h"
#include "domain/stream/settings_events.h"
#include "desktop_ui/tasks/widgets/desktop_task_action_button.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/wait.h"
#include "screens/widgets/kit/motion.h"

#include <QVariantAnimation>

#include <deque>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QLabel>

namespace vel::test {
namespace {

// Drives the desktop task list with simulated mouse and key input and checks three things: the
// events its holder recorded, the rows and rectangles it shows, and the selection it shares with
// the shell. The list tests build a ListHarness from makeState, then act on it or give the holder
// a new state and process events so that the view takes it in. Animations are moved by hand with
// setCurrentTime and the status debounce by fake timers, while work spread over event loop turns
// is awaited with waitUntil. The drop rules, the export dialog and the row texts are tested
// without a list. Tests that set process-wide hooks put them back at their end.
kit::CustomOverlaySnackbar *snackbar(QWidget &window) {
    const auto all = window.findChildren<kit::CustomOverlaySnackbar *>();
    return all.isEmpty() ? nullptr : all.last();
}

TEST(TaskListView, ClickOnARowOpensTheTaskAndMarksItRead) {
    // The last field given for A marks it as unread; B leaves that field at its default, which is
    // read.
    ListHarness h(
            makeState({{"A", "Unread", 0, kListMe, kListMe, 1, {}, false}, {"B", "Read", 0, kListMe, kListMe, 2}}));
    h.clickRow("A");
    EXPECT_EQ(h.opened, QStringList{QStringLiteral("A")});
    ASSERT_EQ(h.holder.of<ReadTaskEvent>().size(), 1);
    EXPECT_EQ(h.holder.of<ReadTaskEvent>().first().uid, QStringLiteral("A"));
    h.clickRow("B"); // already read: opens, nothing to mark
    EXPECT_EQ(h.opened.size(), 2);
    // The holder keeps every event, so a count that stays at 1 proves that the second click added
    // none.
    EXPECT_EQ(h.holder.of<ReadTaskEvent>().size(), 1);
}

TEST(TaskListView, ChevronExpandsAndCollapsesSubTasks) {
    ListHarness h(makeState({{"P", "Parent", 0, kListMe, kListMe, 1, {{"C1", "Child"}}}}));
    // rowRectOf gives an empty rectangle for a task without a visible row, and the tests here use
    // that as "not shown".
    EXPECT_TRUE(h.view->rowRectOf(QStringLiteral("C1")).isEmpty());
    h.click(h.view->chevronRectOf(QStringLiteral("P")).center());
    ASSERT_EQ(h.holder.of<UnwrapTaskEvent>().size(), 1);
    EXPECT_FALSE(h.view->rowRectOf(QStringLiteral("C1")).isEmpty());
    EXPECT_GT(h.view->rowRectOf(QStringLiteral("C1")).left(),
              h.view->rowRectOf(QStringLiteral("P")).left()); // indented
    h.click(h.view->chevronRectOf(QStringLiteral("P")).center());
    EXPECT_EQ(h.holder.of<WrapTaskEvent>().size(), 1);
    // A click on the chevron must not count as a click on the row, which would open the task.
    EXPECT_TRUE(h.opened.isEmpty());
}

TEST(TaskListView, SubTaskAreasOpenAndCloseOverTwoHundredMillisecondsAndStayWhileADragNeedsThem) {
    ListHarness h(makeState({{"P", "Parent", 0, kListMe, kListMe, 1, {{"C1", "One"}, {"C2", "Two"}}},
                             {"Q", "Next", 0, kListMe, kListMe, 2}}));
    // Motion is allowed from here on, since with reduced motion an area opens at once and there is
    // no animation to step through.
    kit::ScopedReducedMotion motion{false};
    TaskListModel *model = h.view->listModel();
    const QString P = QStringLiteral("P");
    // The place of Q, the row below the area, serves as the measure of how far the area is open.
    const int closedTop = h.view->rowRectOf(QStringLiteral("Q")).top();

    h.click(h.view->chevronRectOf(P).center());
    QVariantAnimation *open = model->expansionAnimation(P);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->duration(), 200);
    // Setting the time by hand applies the value for that moment directly, so the test needs no
    // real waiting: 100 of 200 ms is an expansion of 0.5.
    open->setCurrentTime(100);
    const int halfTop = h.view->rowRectOf(QStringLiteral("Q")).top();
    EXPECT_NEAR(model->expansion(P), 0.5, 0.01);
    open->setCurrentTime(200);
    const int openTop = h.view->rowRectOf(QStringLiteral("Q")).top();
    EXPECT_GT(openTop, closedTop);
    // Half-way open, Q must have moved by half the height of the sub-tasks, give or take 2 px for
    // rounding. With an area of 90 px, it would stand 43 to 47 px below its closed place.
    EXPECT_NEAR(halfTop - closedTop, (openTop - closedTop) / 2, 2) << "the area opens from the top";
    EXPECT_DOUBLE_EQ(model->expansion(P), 1.0);

    // Collapsing keeps the rows until the area is closed.
    h.click(h.view->chevronRectOf(P).center());
    QVariantAnimation *close = model->expansionAnimation(P);
    ASSERT_NE(close, nullptr);
    // At 150 of 200 ms the area is still closing and C2 must keep its row. Taking the rows out at
    // the start would make the list jump instead of folding.
    close->setCurrentTime(150);
    EXPECT_GE(model->rowOf(QStringLiteral("C2")), 0);
    close->setCurrentTime(200);
    EXPECT_LT(model->rowOf(QStringLiteral("C2")), 0);
    EXPECT_EQ(h.view->rowRectOf(QStringLiteral("Q")).top(), closedTop);

    // An area that closes during a drag keeps its rows, at no height, until the drop.
    h.click(h.view->chevronRectOf(P).center());
    // Runs the opening to its end, so that the drag begins over a fully open area.
    model->expansionAnimation(P)->setCurrentTime(200);
    const QRect q = h.view->rowRectOf(QStringLiteral("Q"));
    h.send(QEvent::MouseButtonPress, QPoint(q.left() + 120, q.top() + 20), Qt::LeftButton);
    // The move of 14 px from the press point is enough to turn the press into a drag.
    h.send(QEvent::MouseMove, QPoint(q.left() + 120, q.top() + 34), Qt::LeftButton);
    ASSERT_TRUE(h.view->isDragging());
    // The fold is asked for through the holder, as a change from elsewhere would be, because a
    // click on the chevron would disturb the drag in progress.
    h.holder.add(WrapTaskEvent{{}, P});
    QApplication::processEvents();
    ASSERT_NE(model->expansionAnimation(P), nullptr);
    model->expansionAnimation(P)->setCurrentTime(200);
    EXPECT_GE(model->rowOf(QStringLiteral("C1")), 0);
    // The model still has the row, but it takes no room. The next two lines show that it goes when
    // the drag ends.
    EXPECT_TRUE(h.view->rowRectOf(QStringLiteral("C1")).isEmpty());
    QTest::keyClick(h.view, Qt::Key_Escape);
    EXPECT_LT(model->rowOf(QStringLiteral("C1")), 0);
}

TEST(TaskListView, ExpandedTasksNamedAnewOpenAndFoldAndAReloadNamingTheSameKeepsTheirRows) {
    const std::vector<T> tasks{{"P", "Parent", 0, kListMe, kListMe, 1, {{"C1", "One"}}},
                               {"Q", "Next", 0, kListMe, kListMe, 2, {{"C2", "Two"}}}};
    // The third argument of makeState names the expanded tasks: P starts open, Q closed.
    ListHarness h(makeState(tasks, {}, {QStringLiteral("P")}));
    kit::ScopedReducedMotion motion{false};
    TaskListModel *model = h.view->listModel();
    const QString P = QStringLiteral("P"), Q = QStringLiteral("Q");
    ASSERT_GE(model->rowOf(QStringLiteral("C1")), 0);
    ASSERT_LT(model->rowOf(QStringLiteral("C2")), 0);

    // The same list naming Q instead of P: Q's area opens and P's folds, in motion.
    h.holder.setState(asLoaded(h.holder.state())->copyWith({.unwrapedTasks = QStringList{Q}}));
    QApplication::processEvents();
    ASSERT_NE(model->expansionAnimation(Q), nullptr);
    ASSERT_NE(model->expansionAnimation(P), nullptr);
    // Both animations are run to their end by hand, because the rows of P leave only once its area
    // is fully closed.
    model->expansionAnimation(Q)->setCurrentTime(200);
    model->expansionAnimation(P)->setCurrentTime(200);
    EXPECT_GE(model->rowOf(QStringLiteral("C2")), 0);
    EXPECT_LT(model->rowOf(QStringLiteral("C1")), 0);

    // The list read again (new nodes, a new list of the same uids): Q stays open, nothing moves.
    h.holder.setState(makeState(tasks, {}, {Q}));
    QApplication::processEvents();
    // C2 has to stand directly below its parent.
    EXPECT_EQ(model->rowOf(QStringLiteral("C2")), model->rowOf(Q) + 1);
    EXPECT_LT(model->rowOf(QStringLiteral("C1")), 0);
    EXPECT_EQ(model->expansionAnimation(Q), nullptr);
    EXPECT_TRUE(model->isExpanded(Q));
    EXPECT_FALSE(model->isExpanded(P));

    // Read again naming no task: every area is closed.
    h.holder.setState(makeState(tasks));
    QApplication::processEvents();
    EXPECT_LT(model->rowOf(QStringLiteral("C2")), 0);
    EXPECT_FALSE(model->isExpanded(Q));
}

TEST(TaskListView, ASortedListKeepsEachSubTreeUnderItsTaskAndFollowsTheExpandedSetAfterIt) {
    const std::vector<T> tasks{{"P", "Parent", 0, kListMe, kListMe, 1, {{"C1", "One"}}},
                               {"Q", "Next", 0, kListMe, kListMe, 2, {{"C2", "Two"}}},
                               {"R", "Last", 0, kListMe, kListMe, 3}};
    ListHarness h(makeState(tasks, {}, {QStringLiteral("P")}));
    // With reduced motion, rows have their final places as soon as the state is taken in, so row
    // numbers can be compared directly.
    kit::ScopedReducedMotion motion{true};
    TaskListModel *model = h.view->listModel();
    auto rowOf = [&](const char *uid) { return model->rowOf(QString::fromLatin1(uid)); };
    // The holder's sort: the same nodes in the order given, shown in one new state.
    auto sortAs = [&](std::initializer_list<const char *> order) {
        QList<TaskRef> roots;
        double k = 0;
        for (const char *uid : order) {
            TaskRef n = h.node(uid);
            n->mutableElement().orderNew = k++;
            roots << n;
        }
        h.holder.setState(asLoaded(h.holder.state())->copyWith({.mySortedList = roots}));
        QApplication::processEvents();
    };
    // Replaces the whole set of expanded tasks, so a task that is not named gets folded.
    auto expand = [&](QStringList uids) {
        h.holder.setState(asLoaded(h.holder.state())->copyWith({.unwrapedTasks = uids}));
        QApplication::processEvents();
    };
    // P is the first task at this point, so its row number equals the number of rows above it.
    const int header = rowOf("P"); // the rows above the first task

    sortAs({"R", "Q", "P"});
    EXPECT_EQ(rowOf("R"), header);
    EXPECT_EQ(rowOf("Q"), header + 1);
    EXPECT_EQ(rowOf("P"), header + 2);
    // P is now the last root, at header + 2, and its open sub-task has to move along with it to
    // header + 3.
    EXPECT_EQ(rowOf("C1"), header + 3);
    EXPECT_LT(rowOf("C2"), 0);

    // Q opened and P folded after the sort, then sorted back: each area follows its own task.
    expand({QStringLiteral("Q")});
    // The rows have been sorted since Q last changed, so its sub-task must go in below its present
    // row and not below its former one.
    EXPECT_EQ(rowOf("C2"), rowOf("Q") + 1);
    EXPECT_LT(rowOf("C1"), 0);
    sortAs({"P", "Q", "R"});
    EXPECT_EQ(rowOf("C2"), rowOf("Q") + 1);
    // C2 stands between Q and R, which puts R two rows after Q.
    EXPECT_EQ(rowOf("R"), rowOf("Q") + 2);
    EXPECT_LT(rowOf("C1"), 0);
    expand({QStringLiteral("P"), QStringLiteral("Q")});
    EXPECT_EQ(rowOf("C1"), rowOf("P") + 1);
    EXPECT_EQ(rowOf("C2"), rowOf("Q") + 1);
    // Three roots and two open sub-tasks, after the rows above the first task.
    EXPECT_EQ(model->size(), header + 5);
}

namespace {

// A long list: the user's own roots m0… (every third with two sub-tasks c, d; every sixth of them
// expanded) and the boss's roots f0… (with `foreignChildren`, every fourth with a sub-task g;
// every eighth of them expanded). The uids live as long as the list.
struct LongList {
    // A T holds only a pointer to its uid. A deque does not move its elements when one is added at
    // the end, so pointers handed out earlier stay valid while the list grows.
    std::deque<QByteArray> uids;
    std::vector<T> mine, foreign;
    QStringList expanded;
};

// Whether a patched row is the row a whole build gives.
testing::AssertionResult sameRow(const TaskListRow &a, const TaskListRow &b) {
    if (a.kind != b.kind) return testing::AssertionFailure() << "kind";
    if (a.node != b.node) return testing::AssertionFailure() << "node";
    if (a.parent != b.parent) return testing::AssertionFailure() << "parent";
    if (a.level != b.level) return testing::AssertionFailure() << "level " << a.level << " / " << b.level;
    if (a.title != b.title) return testing::AssertionFailure() << "title";
    if (a.hideTitle != b.hideTitle) return testing::AssertionFailure() << "hideTitle";
    if (a.firstInSection != b.firstInSection) return testing::AssertionFailure() << "firstInSection";
    if (a.foreign != b.foreign) return testing::AssertionFailure() << "foreign";
    if (a.element != b.element) return testing::AssertionFailure() << "element " << a.element << " / " << b.element;
    if (a.shown != b.shown) return testing::AssertionFailure() << "shown";
    return testing::AssertionSuccess();
}

// Builds the input only; the caller passes mine, foreign and expanded on to makeState and has to
// keep the result alive as long as the T values are used. Numbers in the uids are the index of the
// root, so m12 has the sub-tasks c12 and d12.
std::unique_ptr<LongList> longList(int mineCount, int foreignCount, bool foreignChildren) {
    auto l = std::make_unique<LongList>();
    auto uid = [&](char prefix, int i) {
        l->uids.push_back(prefix + QByteArray::number(i));
        return l->uids.back().constData();
    };
    for (int i = 0; i < mineCount; ++i) {
        T t{uid('m', i)};
        t.order = i;
        if (i % 3 == 0) t.children = {{uid('c', i)}, {uid('d', i)}};
        // A multiple of six is also a multiple of three, so each expanded own root has two
        // sub-tasks and adds three rows in all.
        if (i % 6 == 0) l->expanded << QString::fromLatin1(t.uid);
        l->mine.push_back(t);
    }
    for (int i = 0; i < foreignCount; ++i) {
        T t{uid('f', i)};
        t.customer = kListBoss;
        t.order = i;
        if (foreignChildren && i % 4 == 0) t.children = {{uid('g', i)}};
        if (foreignChildren && i % 8 == 0) l->expanded << QString::fromLatin1(t.uid);
        l->foreign.push_back(t);
    }
    return l;
}

} // namespace

// A long list (its rows are laid out in pieces side by side) shows both sections, their trees and
// the rows' places as a short one does, and after a sort each row still knows where its task was.
TEST(TaskListView, ALongListShowsItsSectionsAndTreesInOrderBeforeAndAfterASort) {
    // Of 9000 own roots, 1500 are expanded with two sub-tasks each. The foreign roots get no
    // sub-tasks here, since the last argument is false.
    const auto list = longList(9000, 6000, false);
    ListHarness h(makeState(list->mine, list->foreign, list->expanded));
    kit::ScopedReducedMotion motion{true};
    TaskListModel *model = h.view->listModel();
    // The rows a walk of the state gives: a header, the foreign trees, a header, the user's own.
    auto expectRows = [&] {
        const auto *s = asLoaded(h.holder.state());
        const QSet<QString> open(s->unwrapedTasks.cbegin(), s->unwrapedTasks.cend());
        int row = 0, element = 0;
        auto section = [&](const QList<TaskRef> &roots, bool isForeign) {
            ASSERT_EQ(model->row(row).kind, TaskListRow::Kind::header) << row;
            // element numbers headers and roots in one run across both sections: the first header
            // is 0, the foreign roots are 1 to 6000, the second header is 6001. Sub-tasks do not
            // advance the count.
            ASSERT_EQ(model->row(row++).element, element++);
            for (qsizetype i = 0; i < roots.size(); ++i) {
                const TaskListRow &r = model->row(row++);
                ASSERT_EQ(r.node, roots[i]) << row;
                ASSERT_EQ(r.level, 1) << row;
                ASSERT_EQ(r.foreign, isForeign) << row;
                ASSERT_EQ(r.firstInSection, i == 0) << row;
                ASSERT_EQ(r.element, element++) << row;
                // A closed root adds no rows of its own, so the walk goes straight to the next
                // root.
                if (!open.contains(roots[i]->uid())) continue;
                for (const TaskRef &c : roots[i]->subElements()) {
                    const TaskListRow &child = model->row(row++);
                    ASSERT_EQ(child.node, c) << row;
                    ASSERT_EQ(child.parent, roots[i].get()) << row;
                    ASSERT_EQ(child.level, 2) << row;
                }
            }
        };
        section(s->foreignSortedList, true);
        section(s->mySortedList, false);
        // Without this check, extra rows after the last expected one would go unnoticed.
        EXPECT_EQ(row, model->size());
    };
    expectRows();
    // That is 18002 rows: two headers, 15000 roots and 3000 open sub-tasks.
    ASSERT_EQ(model->size(), 2 + 6000 + 9000 + 1500 * 2);

    // The holder's sort: the same nodes in the reverse order, each tree's children swapped.
    std::vector<const TaskNode *> before(size_t(model->size()));
    for (int i = 0; i < model->size(); ++i) before[size_t(i)] = model->row(i).node.get();
    QList<TaskRef> roots = asLoaded(h.holder.state())->mySortedList;
    std::reverse(roots.begin(), roots.end());
    for (const TaskRef &r : roots) std::reverse(r->mutableSubElements().begin(), r->mutableSubElements().end());
    h.holder.setState(asLoaded(h.holder.state())->copyWith({.mySortedList = roots}));
    QApplication::processEvents();
    expectRows();
    // previousRows gives, for each present row, the row the same task had before the change. The
    // last own root, m8999, has no sub-tasks and stood in row 18001. Reversed, it is the first one
    // below the second header, in row 6002, so from[6002] must be 18001.
    const std::vector<int> &from = model->previousRows();
    ASSERT_EQ(from.size(), size_t(model->size()));
    for (int i = 0; i < model->size(); ++i) {
        const TaskListRow &r = model->row(i);
        if (r.kind == TaskListRow::Kind::header) continue;
        // A sort brings in no new task, so every task row must have a former place. Headers have
        // no node and are skipped.
        ASSERT_GE(from[size_t(i)], 0) << i;
        ASSERT_EQ(before[size_t(from[size_t(i)])], r.node.get()) << i;
    }
    // Each task is found at its new row (the look-up by node is made anew for the new rows).
    for (int i = 0; i < model->size(); ++i)
        if (model->row(i).node) {
            ASSERT_EQ(model->rowOf(model->row(i).node->uid()), i) << i;
        }
}

// A change of a few roots of a long list (a task read in the unread list leaves it, a sync reloads
// a tree with a new sub-task, a task moves to the other section) gives the rows, their places and
// the look-ups by uid that a whole build of the same state gives, and each row still knows where
// its task was; a sub-task added in place is shown too, and a state with nothing changed keeps the
// rows.
TEST(TaskListView, AFewRootsChangedInALongListGiveTheRowsAWholeBuildGives) {
    // This gives 5127 rows: two headers, 1000 foreign roots with 125 open sub-tasks, and 3000 own
    // roots with 1000 open sub-tasks.
    const auto list = longList(3000, 1000, true);
    ListHarness h(makeState(list->mine, list->foreign, list->expanded));
    kit::ScopedReducedMotion motion{true};
    TaskListModel *model = h.view->listModel();
    // The signal tells whether the model changed its rows for a state at all, which equal rows
    // alone could not show.
    QSignalSpy rebuilt(model, &TaskListModel::rowsRebuilt);
    // Makes a tree of new nodes that the state has not seen, as a reload would deliver it, even
    // where the uid is already in use.
    auto tree = [](const char *root, std::vector<T> children) {
        T t{root};
        t.children = std::move(children);
        return TaskNode::fromElement(element(t));
    };
    // The cases run in turn on one harness, each starting from the state the one before left
    // behind. Adding, removing or reordering cases therefore shifts the positions that later ones
    // rely on.
    struct Case {
        const char *what;
        std::function<LoadedTaskByParameterState::Changes(const LoadedTaskByParameterState &)> change;
        bool rowsChange = true;
    };
    const Case cases[] = {
            {"an expanded root leaves",
             [](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList;
                 // Index 600 is m600. As a multiple of six it is expanded, so three rows leave at
                 // once: its own and those of c600 and d600. Its uid stays in the expanded set,
                 // which then names a task the list no longer has.
                 my.removeAt(600);
                 return LoadedTaskByParameterState::Changes{.mySortedList = my};
             }},
            {"an expanded root leaves and is closed",
             [](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList;
                 // Found by node and not by number: since m600 left, m1200 stands at index 1199.
                 my.removeAt(my.indexOf(s.flatMap.value(QStringLiteral("m1200"))));
                 QStringList open = s.unwrapedTasks;
                 open.removeAll(QStringLiteral("m1200"));
                 return LoadedTaskByParameterState::Changes{.mySortedList = my, .unwrapedTasks = open};
             }},
            {"a root leaves and its sub-tasks come as roots far from it",
             [&](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList, others = s.foreignSortedList;
                 my.removeAt(my.indexOf(s.flatMap.value(QStringLiteral("m1500"))));
                 // c1500 was just shown as a sub-task of m1500 and now comes as a root at the very
                 // top, d1500 at index 2000. A look-up by uid that dropped the old rows after
                 // entering the new ones would lose both.
                 my.insert(0, tree("c1500", {}));
                 my.insert(2000, tree("d1500", {}));
                 others.removeAt(700);
                 others.append(tree("f-last", {}));
                 return LoadedTaskByParameterState::Changes{.foreignSortedList = others, .mySortedList = my};
             }},
            {"a shown root closes",
             [](const LoadedTaskByParameterState &s) {
                 QStringList open = s.unwrapedTasks;
                 // m6 is near the top, so nearly all own rows move up by two although no root
                 // changed.
                 open.removeAll(QStringLiteral("m6"));
                 return LoadedTaskByParameterState::Changes{.unwrapedTasks = open};
             }},
            {"a closed root opens and an open one closes",
             [](const LoadedTaskByParameterState &s) {
                 QStringList open = s.unwrapedTasks;
                 open.removeAll(QStringLiteral("m18"));
                 // m3 has sub-tasks but starts closed, because 3 is not a multiple of six. Two
                 // rows come in above the place where the two of m18 go, so only the rows between
                 // them shift.
                 open << QStringLiteral("m3");
                 return LoadedTaskByParameterState::Changes{.unwrapedTasks = open};
             }},
            {"a tree comes again with a new sub-task",
             [&](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList;
                 my[my.indexOf(s.flatMap.value(QStringLiteral("m901")))] = tree("m901", {});
                 // Two neighbouring roots are replaced by new nodes with the same uids. m900 is
                 // expanded and goes from two sub-tasks to three, so the rows after it move down
                 // by one; m901 has none before or after.
                 my[my.indexOf(s.flatMap.value(QStringLiteral("m900")))] = tree("m900", {{"n1"}, {"n2"}, {"n3"}});
                 return LoadedTaskByParameterState::Changes{.mySortedList = my};
             }},
            {"a task moves to the other section",
             [](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList, others = s.foreignSortedList;
                 // By now index 1200 is m1201: c1500 was put in front, while m600 and m1200 are
                 // gone. One step takes it from the second section into the middle of the first.
                 others.insert(500, my.takeAt(1200));
                 return LoadedTaskByParameterState::Changes{.foreignSortedList = others, .mySortedList = my};
             }},
            {"the first roots leave and come",
             [&](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList, others = s.foreignSortedList;
                 // Both changes touch the row right after a header, so the mark for the first row
                 // of a section has to pass to another root in each section.
                 others.removeFirst();
                 my.prepend(tree("new-first", {{"nc"}}));
                 return LoadedTaskByParameterState::Changes{.foreignSortedList = others, .mySortedList = my};
             }},
            {"the last root leaves",
             [](const LoadedTaskByParameterState &s) {
                 QList<TaskRef> my = s.mySortedList;
                 // No row follows the removed one, so the change ends exactly at the end of the
                 // rows.
                 my.removeLast();
                 return LoadedTaskByParameterState::Changes{.mySortedList = my};
             }},
            {"a sub-task is added in place",
             [&](const LoadedTaskByParameterState &) {
                 // The root is the same node and the lists are unchanged, so comparing roots
                 // between the two states finds nothing. The model has to notice that the number
                 // of sub-tasks below an open root has grown.
                 h.node("m12")->mutableSubElements().push_back(tree("in-place", {})); // expanded
                 return LoadedTaskByParameterState::Changes{};
             }},
            {"nothing changes",
             [](const LoadedTaskByParameterState &) { return LoadedTaskByParameterState::Changes{}; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const TaskNode *> before(size_t(model->size()));
        // Noted before the change, to check afterwards where previousRows says each task came
        // from.
        for (int i = 0; i < model->size(); ++i) before[size_t(i)] = model->row(i).node.get();
        ASSERT_GE(model->rowOf(QStringLiteral("M7")), 0); // the look-up by uid is made
        const qsizetype rebuilds = rebuilt.count();
        h.holder.setState(asLoaded(h.holder.state())->copyWith(c.change(*asLoaded(h.holder.state()))));
        QApplication::processEvents();
        EXPECT_EQ(rebuilt.count() > rebuilds, c.rowsChange);
        // A second model that starts with this state has no earlier rows to reuse, so its result
        // serves as the reference for the patched one.
        TaskListModel whole(kListMe);
        whole.setState(h.holder.state());
        ASSERT_EQ(model->size(), whole.size());
        const std::vector<int> &from = model->previousRows();
        for (int i = 0; i < model->size(); ++i) {
            const TaskListRow &a = model->row(i), &b = whole.row(i);
            ASSERT_TRUE(sameRow(a, b)) << i;
            if (!a.node) continue;
            ASSERT_EQ(model->rowOf(a.node->uid().toLower()), i) << i;
            // Rows of nodes that were not shown before, such as n1, have a negative entry and no
            // former place to compare. If nothing was rebuilt, previousRows still belongs to an
            // earlier change and is left out.
            if (c.rowsChange && from[size_t(i)] >= 0) {
                ASSERT_EQ(before[size_t(from[size_t(i)])], a.node.get()) << i;
            }
        }
        // m600 left in the first case, and neither it nor its sub-tasks may be found again after
        // any later one. A stale entry in the look-up by uid would show here.
        for (const char *gone : {"m600", "c600", "d600"}) EXPECT_EQ(model->rowOf(QString::fromLatin1(gone)), -1);
    }
}

// A section that empties loses its header, one that fills gets it, and the rows stay as a whole
// build gives them.
TEST(TaskListView, ASectionThatEmptiesOrFillsByAPatchShowsItsHeaderAsAWholeBuild) {
    // The tasks keep pointers into these strings, so the container must not move them while it
    // grows.
    std::deque<QByteArray> uids;
    std::vector<T> mine;
    for (int i = 0; i < 300; ++i) {
        uids.push_back("m" + QByteArray::number(i));
        mine.push_back({uids.back().constData(), "Task", 0, kListMe, kListMe, double(i)});
    }
    ListHarness h(makeState(mine, {{"boss", "Boss's", 0, kListBoss, kListMe, 1}}));
    kit::ScopedReducedMotion motion{true};
    TaskListModel *model = h.view->listModel();
    // Compares the patched rows with those of a new model given the same state, and checks the
    // look-up by uid for each task.
    auto expectWhole = [&] {
        TaskListModel whole(kListMe);
        whole.setState(h.holder.state());
        ASSERT_EQ(model->size(), whole.size());
        for (int i = 0; i < model->size(); ++i) {
            const TaskListRow &a = model->row(i), &b = whole.row(i);
            ASSERT_TRUE(sameRow(a, b)) << i;
            if (a.node) {
                ASSERT_EQ(model->rowOf(a.node->uid()), i) << i;
            }
        }
    };
    ASSERT_GE(model->rowOf(QStringLiteral("m1")), 0);
    // Held here so that the very same node can be put back after the section was emptied.
    const TaskRef boss = h.node("boss");
    // An empty list is given explicitly. Leaving the field out, as the other calls do, would mean
    // that the section is unchanged.
    h.holder.setState(asLoaded(h.holder.state())->copyWith({.foreignSortedList = QList<TaskRef>()}));
    QApplication::processEvents();
    expectWhole();
    h.holder.setState(asLoaded(h.holder.state())->copyWith({.foreignSortedList = QList<TaskRef>{boss}}));
    QApplication::processEvents();
    expectWhole();
    EXPECT_EQ(model->row(0).kind, TaskListRow::Kind::header);
}

TEST(TaskListView, AStateWithTheSameRowsKeepsThemAndABulkChangeFoldsItsRowsAtOnce) {
    std::vector<T> tasks;
    static const char *uids[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    for (int i = 0; i < 12; ++i) tasks.push_back({uids[i], "Task", 0, kListMe, kListMe, double(i + 1)});
    ListHarness h(makeState(tasks));
    kit::ScopedReducedMotion motion{false};
    TaskListModel *model = h.view->listModel();
    // A reset would make the view drop and rebuild everything it knows about the rows, so the test
    // counts resets and expects none from here to the end.
    QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);

    // A new state of the same tree (a task changed, nothing moved): the rows stay as they are.
    h.holder.setState(asLoaded(h.holder.state())->copyWith({}));
    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    // The header is row 0 and A is row 1, which puts the twelfth task in row 12.
    EXPECT_EQ(model->rowOf(QStringLiteral("L")), 12);

    // Every task completed at once (a sync, a bulk action): a few rows fold away in motion, the
    // rest go at once instead of each animating.
    for (const char *uid : uids) {
        TaskElement e = h.node(uid)->element();
        e.status = 1;
        e.isCompleted = true;
        // update hands the node a changed copy of its element, and the model reacts to that
        // directly. No new state is given to the holder here.
        h.node(uid)->update(e);
    }
    int folded = 0;
    for (const char *uid : uids) folded += model->visibility(h.node(uid).get()) == 0.0;
    // Of the twelve completed rows, four are at exactly 0 straight away. The other eight have only
    // begun to fold, as no animation time has passed.
    EXPECT_EQ(folded, 4);
    EXPECT_EQ(resets.count(), 0);
}

TEST(TaskListView, QuickModeCompletesAtOnceSendsAfterTheDebounceAndUndoWithdraws) {
    ListHarness h(makeState({{"A", "In progress", 4, kListMe, kListMe, 1}, {"B", "Other", 0, kListMe, kListMe, 2}}),
                  /*pressStatus*/ 1, /*canShow*/ 0);
    h.clickStatus("A");
    EXPECT_EQ(h.node("A")->element().status, 1); // the row shows it at once
    EXPECT_TRUE(h.holder.of<UpdateTaskStatusEvent>().isEmpty());
    EXPECT_EQ(h.sound.played, 1);
    auto *snack = snackbar(h.window);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->config().title, QStringLiteral("Task completed"));
    EXPECT_EQ(snack->config().actionLabel, QStringLiteral("CANCEL"));
    // The row changed at the click, but the event waits for the debounce. The fake clock makes
    // that wait exact and instant.
    h.time.timers.advance(500);
    auto sent = h.holder.of<UpdateTaskStatusEvent>();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].uid, QStringLiteral("A"));
    EXPECT_EQ(sent[0].status, 1);
    EXPECT_FALSE(sent[0].isUndo);

    // The second task: undone before the queue fires, nothing but the undo is sent.
    h.holder.events.clear();
    h.clickStatus("B");
    snack = snackbar(h.window);
    ASSERT_NE(snack, nullptr);
    // A click in the middle of the snackbar already triggers its action, without aiming at the
    // label.
    QTest::mouseClick(snack->surface(), Qt::LeftButton, Qt::NoModifier, snack->surface()->rect().center());
    // Goes past the 500 ms at which the first change was sent. If the undo had not withdrawn the
    // waiting change, it would turn up here as a second event.
    h.time.timers.advance(600);
    sent = h.holder.of<UpdateTaskStatusEvent>();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].status, 0);
    EXPECT_TRUE(sent[0].isUndo);
    EXPECT_EQ(h.node("B")->element().status, 0);
}

TEST(TaskListView, QuickModeFollowsTheAssignmentRules) {
    struct Case {
        QString customer, performer;
        int from, to;
    } cases[] = {
            {kListBoss, kListMe, 0, 5}, // given to me: ready for approval
            {kListBoss, kListMe, 5, 0}, // and back
            {kListMe, kListBoss, 5, 1}, // given by me: accept the work
            {kListMe, kListMe, 1, 0},   // my own: reopen
    };
    // Each case gets a harness of its own, so no change still waiting in one debounce reaches the
    // next. The status is read from the node right after the click, before anything is sent.
    for (const Case &c : cases) {
        ListHarness h(makeState({{"A", "Task", c.from, c.customer, c.performer, 1}}), 1, 0);
        h.clickStatus("A");
        EXPECT_EQ(h.node("A")->element().status, c.to) << c.customer.toStdString() << " " << c.from;
    }
    // Neither customer nor performer: the tap is ignored.
    ListHarness h(makeState({}, {{"S", "Shared", 0, kListBoss, kListBoss, 1}}), 1, 0);
    h.clickStatus("S");
    EXPECT_EQ(h.node("S")->element().status, 0);
}

TEST(TaskListView, PickerModeChangesTheStatusAndUndoSendsThePreviousOne) {
    ListHarness h(makeState({{"A", "Task", 4, kListMe, kListMe, 1}}), /*pressStatus*/ 0, /*canShow*/ 0);
    // With pressStatus at 0, the same click opens the picker and changes nothing yet.
    h.clickStatus("A");
    auto *picker = h.window.findChild<kit::DesktopTaskStatusPicker *>();
    ASSERT_NE(picker, nullptr);
    int cancelRow = -1;
    for (int i = 0; i < picker->rows().size(); ++i)
        if (picker->rows()[i].code == 7) cancelRow = i;
    ASSERT_GE(cancelRow, 0);
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, picker->rowRect(cancelRow).center());
    QApplication::processEvents();
    EXPECT_EQ(h.node("A")->element().status, 7);
    // With the canShow setting at 0, a cancelled task is also marked as no longer to be shown.
    EXPECT_FALSE(h.node("A")->element().canShow);
    auto sent = h.holder.of<UpdateTaskStatusEvent>();
    // Unlike quick mode, the picker sends at once: the fake clock has not been moved.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].status, 7);
    EXPECT_TRUE(sent[0].createRepeat);
    auto *snack = snackbar(h.window);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->config().title, QStringLiteral("Task canceled"));
    QTest::mouseClick(snack->surface(), Qt::LeftButton, Qt::NoModifier, snack->surface()->rect().center());
    sent = h.holder.of<UpdateTaskStatusEvent>();
    ASSERT_EQ(sent.size(), 2);
    // The undo goes back to the status the task had before, 4, and not simply to 0. It is a second
    // event, since the first one was already sent.
    EXPECT_EQ(sent[1].status, 4);
    EXPECT_TRUE(sent[1].isUndo);
}

TEST(TaskListView, CtrlClickTogglesAndShiftClickSelectsARangeFromTheAnchor) {
    ListHarness h(makeState({{"A", "a", 0, kListMe, kListMe, 1},
                             {"B", "b", 0, kListMe, kListMe, 2},
                             {"C", "c", 0, kListMe, kListMe, 3},
                             {"D", "d", 0, kListMe, kListMe, 4}}));
    h.clickRow("B", Qt::ControlModifier);
    EXPECT_TRUE(h.view->selecting());
    EXPECT_TRUE(h.view->selectionBar()->isVisible());
    EXPECT_EQ(h.choice.value().listType, TaskType::date);
    // The range runs from the anchor, the row of the last Ctrl+click, to the clicked row and takes
    // in C between them.
    h.clickRow("D", Qt::ShiftModifier); // B..D
    QStringList uids;
    for (const TaskRef &t : h.view->selectedTasks()) uids << t->uid();
    EXPECT_EQ(uids, (QStringList{"B", "C", "D"}));
    // The new range replaces the old one, so C and D drop out. Although it was drawn upwards,
    // selectedTasks still answers in screen order.
    h.clickRow("A", Qt::ShiftModifier); // the anchor stays on B: A..B
    uids.clear();
    for (const TaskRef &t : h.view->selectedTasks()) uids << t->uid();
    EXPECT_EQ(uids, (QStringList{"A", "B"}));
    h.clickRow("B"); // while selecting a plain click toggles
    // B was chosen, so the click takes it out and leaves only A. In this mode the click must not
    // open the task either.
    EXPECT_EQ(h.view->selectedTasks().size(), 1);
    EXPECT_TRUE(h.opened.isEmpty());
    QTest::keyClick(h.view, Qt::Key_Escape);
    EXPECT_FALSE(h.view->selecting());
    EXPECT_FALSE(h.view->selectionBar()->isVisible());
}

TEST(TaskListView, CtrlASelectsTheOpenTasksInScreenOrder) {
    ListHarness h(makeState({{"A", "open", 0, kListMe, kListMe, 1},
                             {"B", "done", 1, kListMe, kListMe, 2},
                             {"C", "cancelled", 7, kListMe, kListMe, 3},
                             {"P", "parent", 4, kListMe, kListMe, 4, {{"P1", "child"}}}},
                            {{"R", "ready, given to me", 5, kListBoss, kListMe, 1}}));
    h.view->setFocus();
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    QStringList uids;
    for (const TaskRef &t : h.view->selectedTasks()) uids << t->uid();
    // B, C and R stay out because of their statuses 1, 7 and 5. That R comes from someone else is
    // not the reason: an open foreign task does get selected, as the test of the long selection
    // shows.
    EXPECT_EQ(uids, (QStringList{"A", "P"})); // collapsed parent: its child stays out
    EXPECT_EQ(h.view->selectionBar()->countText(), QStringLiteral("Selected 2 tasks"));
}

// The whole list after its first screen comes in at once: the opened tasks past the first
// screen show their sub-tasks without an opening motion each.
TEST(TaskListView, TheWholeListAfterItsFirstScreenShowsItsOpenTasksAtOnce) {
    kit::ScopedReducedMotion motion{false};
    auto first = makeState({{"A", "a", 0, kListMe, kListMe, 1}}, {}, {QStringLiteral("A")});
    // Marks the state as the first screen of a list that is still being read.
    first->partial = true;
    ListHarness h(first);
    auto whole = makeState({{"A", "a", 0, kListMe, kListMe, 1}, {"P", "p", 0, kListMe, kListMe, 2, {{"C", "c"}}}}, {},
                           {QStringLiteral("A"), QStringLiteral("P")});
    // Both states carry the same argument, so the second one is the same list read further and not
    // another list being opened.
    whole->argument = first->argument;
    h.holder.setState(whole);
    QApplication::processEvents();
    TaskListModel *model = h.view->listModel();
    // Motion is allowed in this test, so a missing animation means that the model chose to show
    // the area fully open.
    EXPECT_EQ(model->expansionAnimation(QStringLiteral("P")), nullptr);
    EXPECT_DOUBLE_EQ(model->expansion(QStringLiteral("P")), 1.0);
    EXPECT_FALSE(h.view->rowRectOf(QStringLiteral("C")).isEmpty());
}

// Ctrl+A while only the list's first screen is shown chooses the whole list once it is read.
TEST(TaskListView, CtrlAOnTheFirstScreenChoosesTheWholeListOnceRead) {
    auto first = makeState({{"A", "a", 0, kListMe, kListMe, 1}, {"B", "b", 0, kListMe, kListMe, 2}});
    first->partial = true;
    ListHarness h(first);
    h.view->setFocus();
    // At this moment only A and B exist, so C can be chosen only if the list remembers that
    // everything was asked for.
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    auto whole = makeState({{"A", "a", 0, kListMe, kListMe, 1},
                            {"B", "b", 0, kListMe, kListMe, 2},
                            {"C", "c", 0, kListMe, kListMe, 3}});
    whole->argument = first->argument;
    h.holder.setState(whole);
    QApplication::processEvents();
    QStringList uids;
    for (const TaskRef &t : h.view->selectedTasks()) uids << t->uid();
    EXPECT_EQ(uids, (QStringList{"A", "B", "C"}));
    // The bar's text may follow the selection a few event loop turns later, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return h.view->selectionBar()->countText() == QStringLiteral("Selected 3 tasks"); }));
}

TEST(TaskListView, TheBarOfALongSelectionCountsEveryChosenTaskAndTheirPermissions) {
    // Thousands of own tasks and, last, one given by someone else: the bar reads them over turns
    // of their own, and the foreign one still takes the own-only actions away.
    std::vector<std::string> uids;
    // All strings are made before the first pointer to one is taken below. A vector moves its
    // strings when it grows, and pointers to short ones would then be left dangling.
    for (int i = 0; i < 6000; ++i) uids.push_back("T" + std::to_string(i));
    std::vector<T> mine;
    for (int i = 0; i < 6000; ++i) mine.push_back({uids[size_t(i)].c_str(), "own", 0, kListMe, kListMe, double(i)});
    ListHarness h(makeState(mine, {{"F", "foreign", 0, kListBoss, kListMe, 1}}));
    DesktopTaskSelectionBar *bar = h.view->selectionBar();
    h.view->setFocus();
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    // reading() is true while the bar is still going through the chosen tasks. The count and the
    // buttons are final only after that, so both conditions are awaited: 6000 own tasks and F make
    // 6001.
    ASSERT_TRUE(waitUntil([&] { return !bar->reading() && bar->shownCount() == "Selected 6001 tasks"; }));
    QStringList enabled;
    for (QAbstractButton *b : bar->actionButtons())
        if (static_cast<kit::DesktopTaskActionButton *>(b)->hasAction()) enabled << b->toolTip();
    // A single foreign task among 6000 own ones decides this, so the bar may not stop at a sample
    // of the selection.
    EXPECT_EQ(enabled, (QStringList{"Date", "Copy", "Mark as unread"}));

    // A choice made while the bar reads is what it ends with.
    h.view->clearSelection();
    h.clickRow("T1", Qt::ControlModifier);
    h.clickRow("T2", Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !bar->reading(); }));
    EXPECT_EQ(bar->shownCount(), QStringLiteral("Selected 2 tasks"));
    enabled.clear();
    for (QAbstractButton *b : bar->actionButtons())
        if (static_cast<kit::DesktopTaskActionButton *>(b)->hasAction()) enabled << b->toolTip();
    // Both chosen tasks are the user's own and open, so every button must be active again.
    // Anything left over from the long selection would keep some of them off.
    EXPECT_EQ(enabled.size(), bar->actionButtons().size());
}

TEST(TaskListView, BulkActionsFollowThePermissionTable) {
    using A = DesktopTaskBulkAction;
    const TaskElement own = element({"O", "own"});
    const TaskElement note = element({"N", "note", 3});
    const TaskElement foreign = element({"F", "foreign", 0, kListBoss, kListMe});
    struct Row {
        QList<TaskElement> tasks;
        QList<A> allowed;
    } table[] = {
            {{own}, desktopBulkActions()},
            {{own, note},
             {A::date, A::color, A::tags, A::copy, A::project, A::unread, A::share, A::remove, A::read, A::cut,
              A::copyText}},
            {{own, foreign}, {A::date, A::copy, A::unread, A::read}},
            {{}, {}},
    };
    // Each action is compared in both directions: those in the table must be allowed and all
    // others refused. For an empty selection, that means nothing may run.
    for (const Row &r : table)
        for (A a : desktopBulkActions())
            EXPECT_EQ(canRunDesktopBulkAction(r.tasks, a, kListMe), r.allowed.contains(a))
                    << int(a) << " with " << r.tasks.size() << " tasks";

    // The bar enables its buttons by the same rule.
    ListHarness h(makeState({{"O", "own", 0, kListMe, kListMe, 1}}, {{"F", "foreign", 0, kListBoss, kListMe, 1}}));
    h.clickRow("O", Qt::ControlModifier);
    h.clickRow("F", Qt::ControlModifier);
    QStringList enabled;
    for (QAbstractButton *b : h.view->selectionBar()->actionButtons())
        if (static_cast<kit::DesktopTaskActionButton *>(b)->hasAction()) enabled << b->toolTip();
    EXPECT_EQ(enabled, (QStringList{"Date", "Copy", "Mark as unread"}));
}

TEST(TaskListView, DraggingARowDownReordersIt) {
    ListHarness h(makeState({{"A", "first", 0, kListMe, kListMe, 1},
                             {"B", "second", 0, kListMe, kListMe, 2},
                             {"C", "third", 0, kListMe, kListMe, 3}}));
    const QRect a = h.view->rowRectOf(QStringLiteral("A"));
    const QRect c = h.view->rowRectOf(QStringLiteral("C"));
    const QPoint from(a.center().x(), a.top() + 20);
    std::vector<QPoint> path;
    // Moves in steps of 10 px, as a hand would, down to the lowest part of C, where the drop falls
    // after it and not before it.
    for (int y = from.y() + 10; y <= c.bottom() - 4; y += 10) path.emplace_back(from.x(), y);
    h.drag(from, path);
    const auto drops = h.holder.of<DragAndDropEvent>();
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].selectedItemUID, QStringLiteral("A"));
    // An empty target means that the task stays at the top level and gets no new parent.
    EXPECT_EQ(drops[0].targetItemUID, QString());
    // The index is an order value and not a row number: C has order 3, and the place after it is 3
    // + 1.
    EXPECT_EQ(drops[0].targetItemIndex, 4); // after the last one
    EXPECT_EQ(drops[0].anchorItemUID, QStringLiteral("C"));
    EXPECT_EQ(drops[0].insertBeforeAnchor, false);
    EXPECT_FALSE(h.view->isDragging());
    EXPECT_TRUE(h.opened.isEmpty());
}

TEST(TaskListView, DraggingARowRightNestsItUnderTheRowAbove) {
    ListHarness h(makeState({{"A", "first", 0, kListMe, kListMe, 1}, {"B", "second", 0, kListMe, kListMe, 2}}));
    const QRect b = h.view->rowRectOf(QStringLiteral("B"));
    const QPoint from(b.left() + 120, b.top() + 20);
    // The pointer moves only sideways. A move of 50 px to the right changes the level of the row
    // and not its position.
    h.drag(from, {QPoint(from.x() + 10, from.y()), QPoint(from.x() + 20, from.y()), QPoint(from.x() + 50, from.y())});
    const auto drops = h.holder.of<DragAndDropEvent>();
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].selectedItemUID, QStringLiteral("B"));
    EXPECT_EQ(drops[0].targetItemUID, QStringLiteral("A"));
    // A has no sub-tasks yet, so the first one gets order 0, and there is no neighbour that could
    // serve as an anchor.
    EXPECT_EQ(drops[0].targetItemIndex, 0);
    EXPECT_FALSE(drops[0].anchorItemUID.has_value());
}

TEST(TaskListView, ADraggedParentHidesItsSubTreeAndEscapeCancels) {
    ListHarness h(makeState(
            {{"P", "parent", 0, kListMe, kListMe, 1, {{"C", "child"}}}, {"Q", "next", 0, kListMe, kListMe, 2}}, {},
            {"P"}));
    const QRect p = h.view->rowRectOf(QStringLiteral("P"));
    const QPoint from(p.left() + 120, p.top() + 20);
    h.send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    h.send(QEvent::MouseMove, QPoint(from.x(), from.y() + 12), Qt::LeftButton);
    ASSERT_TRUE(h.view->isDragging());
    EXPECT_TRUE(h.view->rowRectOf(QStringLiteral("C")).isEmpty()); // its own child cannot be hovered
    QTest::keyClick(h.view, Qt::Key_Escape);
    EXPECT_FALSE(h.view->isDragging());
    // The button comes up only after Escape. That late release must not complete the cancelled
    // drop or open the task.
    h.send(QEvent::MouseButtonRelease, from, Qt::NoButton);
    EXPECT_TRUE(h.holder.of<DragAndDropEvent>().isEmpty());
}

TEST(TaskListView, SelectMultipleOfTodayKeepsTheTodayListTypeAndUidsMatchInAnyCase) {
    ListHarness h(makeState({{"AB12", "a", 0, kListMe, kListMe, 1}}));
    startSelectMultiple(h.choice, *h.view->argument());
    EXPECT_EQ(h.choice.value().listType, TaskType::date);
    EXPECT_TRUE(h.view->selecting()); // still its own selection
    // Stands for a writer outside the list that spells the uid in lower case and holds its own
    // copy of the task.
    h.choice.update(true, TaskMultiChoice::snapshots({element({"ab12", "a"})}), TaskType::date);
    ASSERT_EQ(h.view->selectedTasks().size(), 1); // a lower-case uid from outside resolves
    EXPECT_TRUE(h.view->isSelected(QStringLiteral("ab12")));
    EXPECT_TRUE(h.view->isSelected(QStringLiteral("AB12"))); // the row's own spelling
    // Matching ignores case but takes the whole uid, so a mere beginning of it does not count.
    EXPECT_FALSE(h.view->isSelected(QStringLiteral("AB1")));
    EXPECT_TRUE(findNode(h.holder.state(), QStringLiteral("ab12")));
}

TEST(TaskListView, TheSelectionIsTheShellsMultiChoiceBothWays) {
    ListHarness h(makeState({{"A", "a", 0, kListMe, kListMe, 1}, {"B", "b", 0, kListMe, kListMe, 2}}));
    NavigationBloc &navigation = *h.choice.navigation();
    h.clickRow("A", Qt::ControlModifier);
    EXPECT_TRUE(navigation.isMultiChoice());
    EXPECT_EQ(navigation.selectedTasks(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(navigation.multiChoiceTaskType(), std::optional<int>(int(TaskType::date)));
    // The getters above answer right after the click, while the bloc's state is read only after
    // its events have been pumped.
    pump(5);
    const auto *page = std::get_if<InitialNavigationState>(&navigation.state());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isMultiChoice);

    // Another writer names a task by its uid alone, in another case: the list resolves it.
    navigation.add(UpdateMultiChoiceEvent{true, {QStringLiteral("b")}, int(TaskType::date)});
    ASSERT_TRUE(waitUntil([&] { return h.view->isSelected(QStringLiteral("B")); }));
    ASSERT_EQ(h.view->selectedTasks().size(), 1);
    // The event carried no task data, so the name proves that the list found its own node for the
    // uid.
    EXPECT_EQ(h.view->selectedTasks().first()->element().name, QStringLiteral("b"));
    EXPECT_TRUE(h.view->selectionBar()->isVisible());

    // The shell ends the multi-choice (a tab switch): the list's selection and bar go.
    navigation.add(UpdateMultiChoiceEvent{false, {}, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !h.view->selecting(); }));
    EXPECT_FALSE(h.view->selectionBar()->isVisible());
}

TEST(TaskListView, WithoutAChoiceOfItsOwnTheListWritesTheInstalledShellsNavigation) {
    NavigationBloc navigation;
    AppScope scope;
    scope.navigation = &navigation;
    // The current scope is shared by the whole process, so the former one is kept and put back at
    // the end.
    AppScope *before = AppScope::current();
    AppScope::setCurrent(&scope);
    {
        // The harness ends inside the inner block, while the scope and the navigation that its
        // list uses are still in place.
        ListHarness h(makeState({{"A", "a", 0, kListMe, kListMe, 1}}), 1, 1,
                      [](TaskListEnvironment &env) { env.multiChoice = nullptr; });
        EXPECT_EQ(h.view->multiChoice().navigation(), &navigation);
        h.clickRow("A", Qt::ControlModifier);
        EXPECT_TRUE(navigation.isMultiChoice());
        EXPECT_EQ(navigation.selectedTasks(), QStringList{QStringLiteral("A")});
    }
    AppScope::setCurrent(before);
}

// ---- The drop rules without a view ----

struct DropFixture {
    explicit DropFixture(std::shared_ptr<LoadedTaskByParameterState> s) : state(std::move(s)) {}
    // Sets the cursor flags as the hint would have left them at the drop, then runs the logic on
    // one level of siblings. The result is empty if the logic made no request at all, which is how
    // a refused drop shows. The request arrives through the callback before onAcceptDrag returns.
    std::optional<dnd::DropRequest> drop(const QList<TaskRef> &list, const QString &target, bool top, bool bottom,
                                         bool nested, const QString &dragged = QStringLiteral("X")) {
        drag.setShowTopCursor(top);
        drag.setShowBottomCursor(bottom);
        drag.setNested(nested);
        std::optional<dnd::DropRequest> got;
        dnd::DragAndDropLogic logic(
                list, [&](const dnd::DropRequest &r) { got = r; }, drag, kListMe, &state->flatMap);
        logic.onAcceptDrag(0, dragged, target);
        return got;
    }
    TaskRef node(const char *uid) { return state->flatMap.value(QString::fromLatin1(uid)); }
    // Keeps the nodes alive, and with them the flatMap that the logic uses through a pointer.
    std::shared_ptr<LoadedTaskByParameterState> state;
    DragAndDropState drag;
};

TEST(TaskListDrop, NewOrdersFollowTheCursorAndTheNeighbours) {
    DropFixture f(makeState({{"A", "a", 0, kListMe, kListMe, 5},
                             {"B", "b", 0, kListMe, kListMe, 2},
                             {"C", "c", 0, kListMe, kListMe, 3},
                             {"D", "d", 0, kListMe, kListMe, 3, {{"D1", "d1", 0, kListMe, kListMe, 7}}},
                             {"X", "dragged", 0, kListMe, kListMe, 9}},
                            {{"F", "foreign", 0, kListBoss, kListMe, 1}}));
    const QList<TaskRef> roots{f.node("A"), f.node("B"), f.node("C"), f.node("D")};
    // Top of the list, own first row: one less than the smallest order of the whole list.
    auto r = f.drop(roots, QStringLiteral("A"), true, false, false);
    ASSERT_TRUE(r);
    // The smallest own order is that of B, 2, so the new one is 2 - 1 = 1, although the target A
    // has order 5. F, whose order is 1, is not counted, or the result would be 0.
    EXPECT_EQ(r->targetItemIndex, 1);
    EXPECT_EQ(r->anchorItemUID, QStringLiteral("A"));
    EXPECT_EQ(r->insertBeforeAnchor, true);
    // Between two own tasks with the same order: the mean with the first lower one before them.
    r = f.drop(roots, QStringLiteral("D"), true, false, false);
    ASSERT_TRUE(r);
    // C and D both have order 3, which leaves no room between them. The search goes on up to B
    // with order 2, and the mean is (2 + 3) / 2 = 2.5.
    EXPECT_EQ(r->targetItemIndex, 2.5);
    // Nesting at the last row: the first sub-task; in the middle: the last one.
    r = f.drop(roots, QStringLiteral("D"), false, true, true);
    ASSERT_TRUE(r);
    // D is the last row of this level, so the task goes before D1: 7 - 1 = 6.
    EXPECT_EQ(r->targetItemIndex, 6);
    const QList<TaskRef> middle{f.node("A"), f.node("D"), f.node("C")};
    r = f.drop(middle, QStringLiteral("D"), false, true, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->targetItemUID, QStringLiteral("D"));
    // Here D is followed by C, so the task goes after D1: 7 + 1 = 8. The position of the target
    // alone makes the difference to the case above.
    EXPECT_EQ(r->targetItemIndex, 8);
    EXPECT_FALSE(r->anchorItemUID);
    // Between a foreign task and an own one: the own one's order plus or minus 1.
    const QList<TaskRef> mixed{f.node("F"), f.node("B")};
    r = f.drop(mixed, QStringLiteral("F"), false, true, false);
    ASSERT_TRUE(r);
    // Only the own neighbour counts: B has order 2 and the drop is before it, so 2 - 1 = 1.
    EXPECT_EQ(r->targetItemIndex, 1);
    // No cursor, or a target outside the level: nothing.
    EXPECT_FALSE(f.drop(roots, QStringLiteral("B"), false, false, false));
    EXPECT_FALSE(f.drop(roots, QStringLiteral("nope"), true, false, false));
}

TEST(TaskListDrop, ATaskIsNeverDroppedUnderItselfOrItsSubTasks) {
    DropFixture f(makeState({{"P", "parent", 0, kListMe, kListMe, 1, {{"C", "child", 0, kListMe, kListMe, 1}}},
                             {"Q", "other", 0, kListMe, kListMe, 2}},
                            {}, {"P"}));
    // The list passed to drop is the level the target stands on, here the sub-tasks of P.
    const QList<TaskRef> children{f.node("C")};
    EXPECT_FALSE(f.drop(children, QStringLiteral("c"), false, true, true, QStringLiteral("P"))); // into its child
    const QList<TaskRef> roots{f.node("P"), f.node("Q")};
    EXPECT_FALSE(f.drop(roots, QStringLiteral("P"), false, true, true, QStringLiteral("P"))); // into itself
    // The cursor flags are the same as in the refused drops, so only the target makes the
    // difference.
    EXPECT_TRUE(f.drop(roots, QStringLiteral("Q"), false, true, true, QStringLiteral("P")));  // elsewhere: fine
}

TEST(TaskListDrop, HintMovesOnlyPastItsThresholds) {
    DropFixture f(makeState({{"A", "a", 0, kListMe, kListMe, 1}, {"B", "b", 0, kListMe, kListMe, 2}}));
    dnd::HintContext c;
    c.tasks = {f.node("A"), f.node("B")};
    c.flatMap = &f.state->flatMap;
    f.drag.setTargetUid(QStringLiteral("A"));
    // The first call gives the starting point, and the positions in the next calls are chosen
    // relative to it.
    dnd::updateTargetDisplay(f.drag, c, QPointF(100, 100), QStringLiteral("X"), QStringLiteral("B"));
    dnd::updateTargetDisplay(f.drag, c, QPointF(115, 140), QStringLiteral("X"), QStringLiteral("B"));
    EXPECT_EQ(f.drag.targetUid(), QStringLiteral("A")); // 15 right, 40 down: nothing yet
    // This is 60 below the first point and not sideways at all, which is enough for the hint to
    // pass from A to B.
    dnd::updateTargetDisplay(f.drag, c, QPointF(100, 160), QStringLiteral("X"), QStringLiteral("B"));
    EXPECT_EQ(f.drag.targetUid(), QStringLiteral("B"));
    EXPECT_TRUE(f.drag.showBottomCursor());
    // For a move of 30 to the side, the limit lies between 74 and 75 down, and 75 is 2.5 times 30.
    // A slanting move below that is not taken as vertical.
    EXPECT_FALSE(dnd::isVerticalMovement(30, 74));
    EXPECT_TRUE(dnd::isVerticalMovement(30, 75));
    EXPECT_FALSE(dnd::isMovementSignificant(10, 24));
}

TEST(TaskListDrop, AutoScrollSpeedGrowsTowardsTheEdges) {
    // Negative speeds scroll up. The values fit a line from 4 to 20 over the 200 px next to an
    // edge: at 100 px that is 4 + 16 * 0.5 = 12, and at 199 px 4 + 16 * 0.005 = 4.08. Farther
    // inside, nothing scrolls.
    EXPECT_DOUBLE_EQ(dnd::autoScrollSpeed(100, 0, 1000), -12);
    EXPECT_DOUBLE_EQ(dnd::autoScrollSpeed(0, 0, 1000), -20);
    EXPECT_DOUBLE_EQ(dnd::autoScrollSpeed(500, 0, 1000), 0);
    EXPECT_DOUBLE_EQ(dnd::autoScrollSpeed(1000, 0, 1000), 20);
    EXPECT_NEAR(dnd::autoScrollSpeed(199, 0, 1000), -4, 0.1);
}

// ---- Export ----

TEST(TaskListExport, CopiesPlainTextOrMarkdownWithDescriptions) {
    KitWindow window;
    QString clipboard;
    // The writer keeps a reference to the local string, so it has to be taken out again before the
    // test ends.
    ClipboardText::setWriter([&](const QString &t) { clipboard = t; });
    TaskElement a = element({"A", "Buy milk"});
    a.description = QStringLiteral("two litres");
    const TaskElement b = element({"B", "Call Ann"});
    TaskListExportOptions o;
    o.sites = {QStringLiteral("https://ru.example"), QStringLiteral("https://example.com")};
    auto *dialog = new DesktopTaskListExportDialog({a, b}, o, window.page);
    dialog->show();
    const QString footer = QStringLiteral("\nFrom Velora: \nhttps://example.com");
    EXPECT_EQ(dialog->exportText(), QStringLiteral("\u2013 Buy milk\n\n\u2013 Call Ann\n\n") + footer);
    EXPECT_TRUE(dialog->preview()->text().contains(QStringLiteral("\u2013 Buy milk")));
    QTest::mouseClick(dialog->markdownSwitch(), Qt::LeftButton);
    QTest::mouseClick(dialog->descriptionSwitch(), Qt::LeftButton);
    // Task B has no description, so it gets no line for one even with the switch on. The text
    // follows both switches without the dialog being opened again.
    EXPECT_EQ(dialog->exportText(),
              QStringLiteral("- [ ] **Buy milk**\n  *two litres*\n- [ ] **Call Ann**\n\n") + footer);
    EXPECT_TRUE(dialog->preview()->text().contains(QStringLiteral("- [ ] **Call Ann**")));
    dialog->copy();
    EXPECT_EQ(clipboard, dialog->exportText());
    ClipboardText::setWriter(nullptr);
    // Share is offered only where there is a share sheet to hand the text to.
    EXPECT_FALSE(dialog->findChild<QWidget *>(QStringLiteral("ExportShare"))->isVisibleTo(dialog));
    o.share = [](QString) -> QCoro::Task<bool> { co_return false; };
    auto *withSheet = new DesktopTaskListExportDialog({a}, o, window.page);
    // isVisibleTo asks whether the button would be seen if the dialog were shown, so this second
    // dialog does not have to be shown at all.
    EXPECT_TRUE(withSheet->findChild<QWidget *>(QStringLiteral("ExportShare"))->isVisibleTo(withSheet));
}

// The program's export names itself in the interface language and ends with the configured site.
TEST(TaskListExport, TheProgramsOptionsFollowTheLanguageAndTheConfiguredSite) {
    // The hosts are given bare, and the options add the scheme. They are shared by the process and
    // therefore cleared at the end.
    setLegalSiteHosts(QStringLiteral("ru.example"), QStringLiteral("example.com"));
    ScopedLanguage russian(QStringLiteral("ru"));
    const TaskListExportOptions o = currentTaskListExportOptions();
    EXPECT_EQ(o.interfaceLanguage, QStringLiteral("ru"));
    EXPECT_EQ(o.sites.russian, QStringLiteral("https://ru.example"));
    EXPECT_EQ(o.sites.international, QStringLiteral("https://example.com"));
    KitWindow window;
    auto *dialog = new DesktopTaskListExportDialog({}, o, window.page);
    // Without tasks only the footer is left. Its wording follows the interface language, while the
    // address is the international one even in Russian.
    EXPECT_EQ(dialog->exportText(), QString::fromUtf8("\n\u041E\u0442 Velora: \nhttps://example.com"));
    setLegalSiteHosts({}, {});
}

TEST(TaskListView, TheFullNameSettingShowsLongNamesWholeAndIsFollowedLive) {
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "part " + std::to_string(i) + " of a name that goes on and on ";
    bool fully = false;
    ListHarness h(makeState({{"A", longName.c_str()}}), 1, 1,
                  [&](TaskListEnvironment &env) { env.taskNameFully = [&] { return fully; }; });
    const int cut = h.view->rowRectOf(QStringLiteral("A")).height();
    ASSERT_GT(cut, 0);

    // The variable still says false here, so the row can grow only because the list takes the
    // value from the event.
    TasksEventBus::instance().fire<TaskNameFullyChangedEvent>(true);
    ASSERT_TRUE(waitUntil([&] { return h.view->rowRectOf(QStringLiteral("A")).height() > cut; }));
    const int whole = h.view->rowRectOf(QStringLiteral("A")).height();
    TasksEventBus::instance().fire<TaskNameFullyChangedEvent>(false);
    ASSERT_TRUE(waitUntil([&] { return h.view->rowRectOf(QStringLiteral("A")).height() == cut; }));

    // A list opened while the setting is on starts with whole names.
    fully = true;
    ListHarness again(makeState({{"A", longName.c_str()}}), 1, 1,
                      [&](TaskListEnvironment &env) { env.taskNameFully = [&] { return fully; }; });
    EXPECT_EQ(again.view->rowRectOf(QStringLiteral("A")).height(), whole);
}

// ---- Row pieces ----

TEST(TaskRowPieces, TodayTitleEmptyMessagesAndChips) {
    const QDate today(2024, 3, 5);
    // The current day is passed in, so the titles do not depend on the day the test runs.
    EXPECT_EQ(rows::todayListTitle({today, std::nullopt, std::nullopt}, today), QStringLiteral("Today: 5 March, Tue"));
    EXPECT_EQ(rows::todayListTitle({QDate(2024, 3, 6), std::nullopt, std::nullopt}, today),
              QStringLiteral("6 March,Wed"));
    // By ISO counting, 29 December 2025 is the Monday of week 1 of 2026. The title must take the
    // year of the week and not that of the date.
    EXPECT_EQ(rows::todayListTitle({QDate(2025, 12, 29), 1, std::nullopt}, today), QStringLiteral("Week 1, 2026"));
    EXPECT_EQ(rows::todayListTitle({QDate(2024, 3, 1), std::nullopt, QDate(2024, 3, 1)}, today),
              QStringLiteral("March"));
    // The year is added only because it differs from the current one; the month of this year above
    // goes without it.
    EXPECT_EQ(rows::todayListTitle({QDate(2023, 3, 1), std::nullopt, QDate(2023, 3, 1)}, today),
              QStringLiteral("March 2023"));

    const auto tagsAndColors = rows::emptyMessage(TaskArgument(TaskType::tagsAndColors));
    EXPECT_TRUE(tagsAndColors.title.isEmpty());
    // The blanks around the name must not reach the sentence below.
    TaskListPerson ann{QStringLiteral("ann"), QStringLiteral("ann@x.ru"), QStringLiteral("  Ann  ")};
    EXPECT_EQ(rows::emptyMessage(TaskArgument(TaskType::toMe, ann)).description,
              QStringLiteral("Ann has not assigned you any tasks yet"));
    EXPECT_EQ(rows::emptyMessage(TaskArgument(TaskType::paused)).description,
              QStringLiteral("The selected list is populated with tasks automatically."));

    TaskElement t = element({"A", "x"});
    t.isOverdue = true;
    t.tags = {{QStringLiteral("#FFFFFF"), QStringLiteral("light"), QStringLiteral("1")},
              {QStringLiteral("#000000"), QStringLiteral("dark"), QStringLiteral("2")}};
    // The name has 25 letters, so the chip keeps the first 20, a to t, and adds an ellipsis.
    t.tags << TagByTaskElement{{}, QStringLiteral("abcdefghijklmnopqrstuvwxy"), QStringLiteral("3")};
    const auto chips = rows::tagChips(t);
    // The overdue chip comes first, followed by the three tags in their own order.
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0].text, QStringLiteral("Overdue"));
    EXPECT_EQ(chips[1].foreground, QColor(Qt::black));
    EXPECT_EQ(chips[2].foreground, QColor(Qt::white));
    EXPECT_FALSE(chips[2].border) << "a coloured tag has no outline";
    // A tag without a colour: its name shortened to 20 characters, clear, outlined in its text colour.
    EXPECT_EQ(chips[3].text, QStringLiteral("abcdefghijklmnopqrst…"));
    EXPECT_EQ(chips[3].background.alpha(), 0);
    EXPECT_EQ(chips[3].border, std::optional<QColor>(chips[3].foreground));
    // A light background gets the dark tint, and the dark one on the next line gets the light
    // tint.
    EXPECT_EQ(rows::contrastTint(QStringLiteral("#FFFFFF")), QColor(0xFF27282D));
    EXPECT_EQ(rows::contrastTint(QStringLiteral("#1A237E")), QColor(0xFFC5C6CF));
    t.sharedEmails = kListMe;
    // The only address the task is shared with is the user's own, so there is nobody else to point
    // out.
    EXPECT_FALSE(rows::shareIndicatorVisible(t, kListMe));
}

} // namespace
} // namespace vel::test
