// The list under a dialog: while a dialog or another route covers it, keys reach nothing, the
// selection bar and the rows' selection frames are hidden and no row shows its hover toolbar;
// everything returns unchanged when the dialog closes.

#include "task_list_fixture.h"

#include "desktop_ui/tasks/widgets/desktop_task_action_button.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>

namespace vel::test {
namespace {

QStringList scopeChosenUids(const ListHarness &h) {
    QStringList uids;
    for (const TaskRef &t : h.view->selectedTasks()) uids << t->uid();
    return uids;
}

QImage listImage(const ListHarness &h) { return h.view->viewport()->grab().toImage(); }

void hoverRow(ListHarness &h, const char *uid) {
    const QRect r = h.view->rowRectOf(QString::fromLatin1(uid));
    QTest::mouseMove(h.view->viewport(), QPoint(r.left() + 21, r.center().y()));
    QTest::mouseMove(h.view->viewport(), QPoint(r.left() + 20, r.center().y()));
    QApplication::processEvents();
}

kit::PopupRoute *coverDialog() {
    return new kit::PopupRoute(
            [](QWidget *parent) {
                auto *w = new QLabel(QStringLiteral("dialog"), parent);
                w->setObjectName(QStringLiteral("PlainDialog"));
                return w;
            },
            kit::PopupRoute::centered());
}

TEST(TaskListScope, ABulkActionsDialogCoversTheSelectionAndGivesItBackUnchanged) {
    ListHarness h(makeState({{"A", "a", 0, kListMe, kListMe, 1},
                             {"B", "b", 0, kListMe, kListMe, 2},
                             {"C", "c", 0, kListMe, kListMe, 3}}));
    const QImage plain = listImage(h);
    h.clickRow("A", Qt::ControlModifier);
    h.clickRow("B", Qt::ControlModifier);
    ASSERT_TRUE(h.view->selectionBar()->isVisible());
    const QImage framed = listImage(h);
    ASSERT_NE(framed, plain) << "selected rows show their frame";

    // The bar's delete asks for a confirmation in a dialog over the list.
    QAbstractButton *remove = nullptr;
    for (QAbstractButton *b : h.view->selectionBar()->actionButtons())
        if (b->toolTip() == QStringLiteral("Delete")) remove = b;
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.window.findChild<QWidget *>(QStringLiteral("DeleteDialog")); }));

    EXPECT_FALSE(h.view->isActive());
    EXPECT_FALSE(h.view->selecting());
    EXPECT_FALSE(h.view->selectionBar()->isVisible());
    EXPECT_EQ(listImage(h), plain) << "no selection frame under the dialog";
    // Keys sent to the list do nothing: no select-all, no end of the selection, no paste.
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(h.view, Qt::Key_Escape);
    QTest::keyClick(h.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(h.choice.value().active);
    EXPECT_EQ(scopeChosenUids(h), (QStringList{"A", "B"}));

    // Cancelled: the selection, its bar and its frames come back as they were, with the focus.
    auto *cancel = h.window.findChild<QWidget *>(QStringLiteral("DeleteDialogLeft"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.view->isActive(); }));
    EXPECT_TRUE(h.view->selectionBar()->isVisible());
    EXPECT_EQ(scopeChosenUids(h), (QStringList{"A", "B"}));
    EXPECT_EQ(listImage(h), framed);
    EXPECT_TRUE(h.holder.of<DeleteMultiChoiceTasksEvent>().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return h.view->hasFocus(); }));
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(scopeChosenUids(h), (QStringList{"A", "B", "C"}));
}

TEST(TaskListScope, NoHoverToolbarUnderADialogAndTheListAnswersAgainAfterIt) {
    ListHarness h(makeState({{"A", "a", 0, kListMe, kListMe, 1}, {"B", "b", 0, kListMe, kListMe, 2}}));
    hoverRow(h, "A");
    ASSERT_TRUE(h.view->rowToolbar()->isVisible());

    h.window.navigator->push(coverDialog());
    QApplication::processEvents();
    EXPECT_FALSE(h.view->isActive());
    EXPECT_FALSE(h.view->rowToolbar()->isVisible());
    hoverRow(h, "B"); // moves that still reach the list show nothing
    EXPECT_FALSE(h.view->rowToolbar()->isVisible());
    h.view->setFocus();
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(h.choice.value().active);

    h.window.navigator->pop();
    QApplication::processEvents();
    EXPECT_TRUE(h.view->isActive());
    hoverRow(h, "B");
    EXPECT_TRUE(h.view->rowToolbar()->isVisible());
    QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(scopeChosenUids(h), (QStringList{"A", "B"}));
}

TEST(TaskListScope, AListInATabsNavigatorIsCoveredByTheWindowsDialogsAndByTheTabsOwn) {
    // The list in a tab's own navigator, itself a page of the root navigator.
    auto state = makeState({{"A", "a", 0, kListMe, kListMe, 1}});
    ScopedFakeTime time;
    RecordingHolder holder; // outlives the window and the list in it
    holder.setState(state);
    TaskMultiChoice choice;
    KitWindow window;
    auto *tabStack = new QStackedWidget(window.page);
    tabStack->setGeometry(0, 0, 800, 700);
    kit::Navigator tab(tabStack);
    DesktopTaskListView *view = nullptr;
    tab.push(new kit::PageRoute(QStringLiteral("/list"), [&](QWidget *parent) {
        TaskListEnvironment env;
        env.login = kListMe;
        env.multiChoice = &choice;
        view = new DesktopTaskListView(holder, state->argument, env, parent);
        return view;
    }));
    tabStack->show();
    QApplication::processEvents();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isActive());

    window.navigator->push(coverDialog());
    QApplication::processEvents();
    EXPECT_FALSE(view->isActive());
    window.navigator->pop();
    QApplication::processEvents();
    EXPECT_TRUE(view->isActive());

    // A dialog of the tab's own navigator covers its pages too.
    tab.push(coverDialog());
    QApplication::processEvents();
    EXPECT_FALSE(view->isActive());
    tab.pop();
    QApplication::processEvents();
    EXPECT_TRUE(view->isActive());
}

TEST(TaskListScope, TheSelectionBarIsAsWideAsItsButtonsFromTheFirstClick) {
    ListHarness h(makeState({{"A", "a", 0, kListMe, kListMe, 1}, {"B", "b", 0, kListMe, kListMe, 2}}));
    h.clickRow("A", Qt::ControlModifier); // the bar's buttons come in as the selection allows them
    DesktopTaskSelectionBar *bar = h.view->selectionBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), bar->sizeHint().width());
    EXPECT_EQ(bar->geometry().right(), h.view->width() - 24 - 1);
    for (QAbstractButton *b : bar->actionButtons()) EXPECT_TRUE(bar->rect().contains(b->geometry()));
}

// The bar's pickers open above the button that asked for them; the project picker offers
// "Reset" when a chosen task has a project, and the colour picker when a chosen task has a
// colour though the colours differ; a reset takes the project or the colour off every task.
TEST(TaskListScope, TheBarsPickersOpenAtTheirButtonAndResetTakesTheValueOff) {
    auto env = [](TaskListEnvironment &e) {
        e.bulk.sources.projects = []() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
            ProjectElement p;
            p.uid = QStringLiteral("P1");
            p.name = QStringLiteral("Launch");
            co_return QMap<int, QList<ProjectElement>>{{1, {p}}};
        };
        e.bulk.sources.markers = []() -> QCoro::Task<QList<MarkerElement>> {
            MarkerElement a, b;
            a.uid = QStringLiteral("M1");
            a.name = QStringLiteral("Red");
            b.uid = QStringLiteral("M2");
            b.name = QStringLiteral("Blue");
            co_return QList<MarkerElement>{a, b};
        };
    };
    T a{"A", "a", 0, kListMe, kListMe, 1};
    a.project = "P1";
    a.marker = "M1";
    T b{"B", "b", 0, kListMe, kListMe, 2};
    b.marker = "M2";
    ListHarness h(makeState({a, b}), 1, 1, env);
    h.clickRow("A", Qt::ControlModifier);
    h.clickRow("B", Qt::ControlModifier);
    ASSERT_TRUE(h.view->selectionBar()->isVisible());
    auto button = [&](const QString &tip) -> QAbstractButton * {
        for (QAbstractButton *x : h.view->selectionBar()->actionButtons())
            if (x->toolTip() == tip) return x;
        return nullptr;
    };
    struct Case {
        QString tip;
        const char *picker;
    };
    for (const Case &c :
         {Case{QStringLiteral("Project"), "ProjectPicker"}, Case{QStringLiteral("Color"), "MarkerPicker"}}) {
        SCOPED_TRACE(c.tip.toStdString());
        QAbstractButton *pressed = button(c.tip);
        ASSERT_NE(pressed, nullptr);
        const QRect at(pressed->mapTo(&h.window, QPoint(0, 0)), pressed->size());
        QTest::mouseClick(pressed, Qt::LeftButton);
        QWidget *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            picker = h.window.findChild<QWidget *>(QString::fromLatin1(c.picker));
            return picker && picker->isVisible();
        }));
        QWidget *surface = picker->window() == &h.window ? picker : picker->window();
        const QRect shown(surface->mapTo(&h.window, QPoint(0, 0)), surface->size());
        EXPECT_LE(shown.bottom(), at.top()) << "above its button";
        EXPECT_GT(shown.right(), at.left()) << "not at the window's left edge";
        auto *reset = picker->findChild<QAbstractButton *>(QStringLiteral("ResetButton"));
        ASSERT_NE(reset, nullptr);
        ASSERT_TRUE(reset->isVisible());
        QTest::mouseClick(reset, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !h.window.findChild<QWidget *>(QString::fromLatin1(c.picker)); }));
        ASSERT_TRUE(waitUntil([&] { return h.view->isActive(); }));
        // A successful run ends the selection: choose the two again for the next case.
        if (!h.view->selecting()) {
            h.clickRow("A", Qt::ControlModifier);
            h.clickRow("B", Qt::ControlModifier);
        }
    }
    const auto projects = h.holder.of<ChangeTasksProjectEvent>();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_FALSE(projects.front().project.has_value());
    EXPECT_EQ(projects.front().tasks.size(), 2);
    const auto colours = h.holder.of<ChangeTasksColorEvent>();
    ASSERT_EQ(colours.size(), 1);
    EXPECT_FALSE(colours.front().marker.has_value());
}

// A list that shows takes the keyboard: Ctrl+A selects before any click into it. A Delete the
// selection does not allow (a colleague's task among them) is dimmed like the other refused
// actions, not drawn ready in red.
TEST(TaskListScope, CtrlASelectsWithoutAClickAndARefusedDeleteIsDimmed) {
    ListHarness h(makeState(
            {{"A", "a", 0, kListMe, kListMe, 1}, {"B", "b", 0, QStringLiteral("boss@example.com"), kListMe, 2}}));
    ASSERT_TRUE(waitUntil([&] { return h.view->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(scopeChosenUids(h), (QStringList{"A", "B"}));
    ASSERT_TRUE(waitUntil([&] { return h.view->selectionBar()->isVisible(); }));
    kit::DesktopTaskActionButton *remove = nullptr, *date = nullptr;
    for (QAbstractButton *b : h.view->selectionBar()->actionButtons()) {
        if (b->toolTip() == QStringLiteral("Delete")) remove = qobject_cast<kit::DesktopTaskActionButton *>(b);
        if (b->toolTip() == QStringLiteral("Date")) date = qobject_cast<kit::DesktopTaskActionButton *>(b);
    }
    ASSERT_TRUE(remove && date);
    EXPECT_LT(remove->iconTint().alphaF(), 0.5);
    EXPECT_GT(remove->iconTint().red(), remove->iconTint().blue()) << "still red, only dimmed";
    EXPECT_GT(date->iconTint().alphaF(), 0.9);
}

} // namespace
} // namespace vel::test
