// The hover toolbar of task rows driven with the pointer: where it shows, which of its buttons
// the task allows, and a property edit that keeps the row busy until its picker closes. And the
// row's context menu: its entries, hints, badge, colours and Ctrl keys.

#include "task_list_fixture.h"

#include "desktop_ui/tasks/widgets/desktop_task_action_button.h"
#include "core/helpers/task_buffer.h"
#include "core/l10n/app_localizations.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/task_list/task_row_menu.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/task_list/task_row_painter.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTreeWidget>
#include <QWheelEvent>

namespace vel::test {
namespace {

using pickers::DesktopTaskProperty;

// Keeps the order of bar->buttons(), so a comparison with a list checks the order of the buttons
// as well as their presence. With enabledOnly set, a button whose hasAction() is false is left
// out; the cast is unchecked, so each button of the bar has to be a DesktopTaskActionButton.
QStringList tooltips(const DesktopTaskRowToolbar *bar, bool enabledOnly) {
    QStringList out;
    for (QAbstractButton *b : bar->buttons())
        if (!enabledOnly || static_cast<kit::DesktopTaskActionButton *>(b)->hasAction()) out << b->toolTip();
    return out;
}

// Aims 20 px in from the row's left edge, at half its height, away from the toolbar at the right.
// The row must already be laid out and in view, since its rectangle is used as it is. Pending
// events run before returning, so callers can check the toolbar straight away.
void hover(ListHarness &h, const char *uid) {
    // Two moves, so the pointer moves even when it rests there from an earlier test.
    const QRect r = h.view->rowRectOf(QString::fromLatin1(uid));
    QTest::mouseMove(h.view->viewport(), QPoint(r.left() + 21, r.center().y()));
    QTest::mouseMove(h.view->viewport(), QPoint(r.left() + 20, r.center().y()));
    QApplication::processEvents();
}

TEST(TaskRowToolbar, HoverShowsItTopRightOfTheRowWithTheButtonsTheTaskAllows) {
    ListHarness h(makeState({{"A", "own", 0, kListMe, kListMe, 1},
                             {"B", "given to me", 0, kListBoss, kListMe, 2, {}, true, 3, "notes"}}));
    DesktopTaskRowToolbar *bar = h.view->rowToolbar();
    EXPECT_FALSE(bar->isVisible());

    hover(h, "A");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->uid(), QStringLiteral("A"));
    const QRect a = h.view->rowRectOf(QStringLiteral("A"));
    EXPECT_EQ(bar->geometry().top(), a.top() + 12);
    // QRect::right() is left + width - 1, so the + 1 on both sides turns it into the real edge. A
    // row at 0 that is 900 wide has right() 899 and its edge at 900, which puts the toolbar's edge
    // at 888.
    EXPECT_EQ(bar->geometry().right() + 1, a.right() + 1 - 12) << "no messages: 12 from the right edge";
    EXPECT_EQ(tooltips(bar, false),
              (QStringList{"Performer", "Date", "Repeat", "Notifications", "Project", "Tags", "Color", "Add subtask",
                           "more"}));
    // Own task without dates: no repeat; no sub-task form in this list.
    EXPECT_EQ(tooltips(bar, true),
              (QStringList{"Performer", "Date", "Notifications", "Project", "Tags", "Color", "more"}));

    // A colleague's task with messages and a description: further from the edge, fewer rights.
    hover(h, "B");
    EXPECT_EQ(bar->uid(), QStringLiteral("B"));
    const QRect b = h.view->rowRectOf(QStringLiteral("B"));
    EXPECT_EQ(bar->geometry().top(), b.top() + 12);
    // Only a bound: with indicators in the row the toolbar has to end at least 32 + 20 = 52 from
    // the edge, and how much further depends on how wide they are.
    EXPECT_LE(bar->geometry().right() + 1, b.right() + 1 - (32 + 20));
    EXPECT_EQ(tooltips(bar, true), (QStringList{"Performer", "Date", "Color", "more"}));

    // No toolbar while a selection is active; it returns when the selection ends.
    h.clickRow("A", Qt::ControlModifier);
    // The Ctrl+click starts a selection with A in it. The Escape that follows goes to the view and
    // ends the selection, and the new hover is what brings the toolbar back for the check.
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(h.view, Qt::Key_Escape);
    hover(h, "A");
    EXPECT_TRUE(bar->isVisible());

    // Nor while a row is dragged.
    const QPoint grab(a.left() + 200, a.top() + 20);
    // The drag is built from single events: a press, then a move 14 px down with the button still
    // held. The assertion on isDragging() comes first, so a hidden toolbar is known to go with a
    // real drag.
    h.send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    h.send(QEvent::MouseMove, grab + QPoint(0, 14), Qt::LeftButton);
    ASSERT_TRUE(h.view->isDragging());
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(h.view, Qt::Key_Escape);
    // Escape has cancelled the drag by now; the release ends the press, so the simulated button is
    // not left down at the end of the test.
    h.send(QEvent::MouseButtonRelease, grab, Qt::NoButton);
}

TEST(TaskRowToolbar, TheToolbarLeavesTheRowsIndicatorsInSightAndScrollsItsButtonsWhenNarrow) {
    // A task with a reminder, a checklist "1/3", messages and a description.
    TaskElement e = element(T{"R", "Call the plumber about the kitchen tap", 0, kListMe, kListMe, 1, {}, true, 2, "x"});
    // T does not carry reminders or checklist counts, so they are set on the finished element. The
    // node and the loaded state are then built by hand instead of through makeState().
    e.notifyDetails = {NotifyElement{}};
    e.checkListAll = 3;
    e.checkListCompleted = 1;
    TaskMap map;
    const TaskRef node = TaskNode::fromElement(e);
    map.insert(node->uid(), node);
    auto argument = std::make_shared<const TaskArgument>(TaskType::date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    ListHarness h(std::make_shared<LoadedTaskByParameterState>(argument, map, QList<TaskRef>{node}, QList<TaskRef>{}, 1,
                                                               QStringList{}));
    DesktopTaskRowToolbar *bar = h.view->rowToolbar();
    // The order of the widths matters: the view stays at 420 after the loop, and the wheel part
    // below needs that narrow toolbar.
    for (const int width : {900, 420}) {
        SCOPED_TRACE(width);
        h.view->setGeometry(0, 0, width, 400);
        QApplication::processEvents();
        hover(h, "R");
        ASSERT_TRUE(bar->isVisible());
        const QRect body = h.view->rowRectOf(QStringLiteral("R"));
        // Asks the painter itself where the indicators go, so the expected place follows the
        // painting code. The input holds a plain pointer to the element, which node keeps alive.
        rows::RowPaintInput in;
        in.task = &node->element();
        in.login = kListMe;
        const QRect marks = rows::TaskRowPainter::indicatorsRect(body, in);
        ASSERT_FALSE(marks.isEmpty());
        EXPECT_FALSE(bar->geometry().intersects(marks)) << "the bell and the checklist stay in sight";
        // The toolbar is anchored to the indicators, not to the row's edge, at either width. With
        // marks starting at 300 its real right edge is 292, which leaves a gap of 8.
        EXPECT_EQ(bar->geometry().right() + 1, marks.left() - 8);
    }
    // Too narrow for its nine buttons: the wheel brings the last ones into view.
    ASSERT_LT(bar->width(), bar->sizeHint().width());
    QAbstractButton *more = bar->buttons().last();
    // The right edge of the last button in the toolbar's own coordinates. A value above the
    // toolbar's width means that the button is at least partly cut off before the scroll.
    EXPECT_GT(more->mapTo(bar, QPoint(more->width(), 0)).x(), bar->width());
    // The pixel delta is empty and the angle delta is -600, five usual notches of 120. A vertical
    // turn has to move the row of buttons sideways, and it is large so that it reaches the end.
    QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -600), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_GT(bar->scrollOffset(), 0);
    // At the end of the scroll the last button stops 4 short of the toolbar's edge: in a toolbar
    // 200 wide its right edge is at 196. An offset that ran on past the end would give a smaller
    // number here.
    EXPECT_EQ(more->mapTo(bar, QPoint(more->width(), 0)).x(), bar->width() - 4);
}

// A writer on which only setProject() succeeds; the other setters return false and record nothing.
// Tests hand its address to the environment, so it is declared before the harness and outlives it.
class ProjectWriter final : public pickers::TaskPropertyWriter {
public:
    QCoro::Task<bool> setTerm(QString, pickers::TermResult) override { co_return false; }
    QCoro::Task<bool> setRepeat(QString, pickers::RepeatMap) override { co_return false; }
    QCoro::Task<bool> setReminders(QString, NotifyDetails) override { co_return false; }
    // Records the edit as "task=project", for example "A=P1". A missing project leaves the right
    // side blank, as in "A=", so clearing a project can still be told from not writing at all.
    QCoro::Task<bool> setProject(QString uid, std::optional<ProjectElement> p) override {
        written << uid + QLatin1Char('=') + (p ? p->uid : QString());
        co_return true;
    }
    QCoro::Task<bool> setTags(QString, QList<TagElement>) override { co_return false; }
    QCoro::Task<bool> setMarker(QString, std::optional<MarkerElement>) override { co_return false; }
    QCoro::Task<bool> setPerformer(QString, std::optional<Persons>) override { co_return false; }
    // One entry for each setProject() call, in call order. A repeated write shows up as a second
    // entry and fails a comparison with a single one.
    QStringList written;
};

TEST(TaskRowToolbar, APropertyEditKeepsTheRowBusyUntilItsPickerCloses) {
    ProjectWriter writer;
    // The environment is filled in while the harness is still being constructed, so readTask
    // cannot capture the harness itself. It captures this pointer by reference and reads it when
    // called; the pointer is set right after construction, and readTask must not run before that.
    ListHarness *self = nullptr;
    ListHarness h(makeState({{"A", "own", 0, kListMe, kListMe, 1}, {"B", "other", 0, kListMe, kListMe, 2}}), 1, 1,
                  [&](TaskListEnvironment &env) {
                      env.propertyWriter = &writer;
                      env.bulk.sources.readTask = [&self](QString uid) -> QCoro::Task<std::optional<TaskElement>> {
                          // The temporary byte array lives until the end of this statement, long
                          // enough for the lookup. An unknown uid gives a null node, which becomes
                          // an empty optional on the next line.
                          TaskRef n = self->node(uid.toLatin1().constData());
                          co_return n ? std::optional(n->element()) : std::nullopt;
                      };
                      env.bulk.sources.projects = []() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
                          ProjectElement p{.uid = QStringLiteral("P1"), .name = QStringLiteral("Alpha")};
                          co_return QMap<int, QList<ProjectElement>>{{1, {p}}};
                      };
                  });
    self = &h;
    DesktopTaskRowToolbar *bar = h.view->rowToolbar();
    hover(h, "A");
    // The count is checked before the fixed index below. In the toolbar's order Performer is 0,
    // Date 1, Repeat 2, Notifications 3 and Project 4; the tooltip check catches a change of that
    // order before the wrong button is clicked.
    ASSERT_EQ(bar->buttons().size(), 9);
    QAbstractButton *project = bar->buttons().at(4);
    ASSERT_EQ(project->toolTip(), QStringLiteral("Project"));
    QTest::mouseClick(project, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.window.findChild<QWidget *>(QStringLiteral("ProjectPicker")); }));

    EXPECT_TRUE(h.view->isRowBusy(QStringLiteral("A")));
    for (QAbstractButton *b : bar->buttons()) EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    // And it looks so: every button but the one whose picker is open is dimmed.
    auto *more = qobject_cast<kit::DesktopTaskActionButton *>(bar->buttons().back());
    ASSERT_NE(more, nullptr);
    // The last button stands for the dimmed ones, as it is not the one whose picker is open.
    // Disabled state and look are checked apart, because a button can be disabled and still be
    // drawn at full strength.
    EXPECT_LT(more->iconTint().alphaF(), 0.5);
    // A right-click on the busy row opens no menu; the toolbar stays on it when the pointer leaves.
    const QRect a = h.view->rowRectOf(QStringLiteral("A"));
    h.click(QPoint(a.left() + 20, a.center().y()), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(h.window.findChild<QWidget *>(QStringLiteral("DesktopDropdown")), nullptr);
    hover(h, "B");
    EXPECT_EQ(bar->uid(), QStringLiteral("A"));

    auto *list = h.window.findChild<QTreeWidget *>(QStringLiteral("PickerList"));
    ASSERT_NE(list, nullptr);
    // MatchRecursive is needed to find an entry nested under another one; without it only
    // top-level items are searched.
    const auto items = list->findItems(QStringLiteral("Alpha"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty());
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the tree widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(items.first()).center());
    ASSERT_TRUE(waitUntil([&] { return !h.view->isRowBusy(QStringLiteral("A")); }));
    // Read only after the row is free again, since the write belongs to the edit that keeps it
    // busy. Exactly one entry is expected, with the uid of the row and that of the chosen project.
    EXPECT_EQ(writer.written, QStringList{QStringLiteral("A=P1")});
    EXPECT_TRUE(waitUntil([&] { return !h.window.findChild<QWidget *>(QStringLiteral("ProjectPicker")); }));
    EXPECT_FALSE(h.window.findChild<QWidget *>(QStringLiteral("desktop_selector")));
    // Free again: the toolbar follows the pointer to the row under it.
    hover(h, "B");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->uid(), QStringLiteral("B"));
    for (QAbstractButton *b : bar->buttons()) {
        // Buttons without an action are passed over: they are not expected to become enabled when
        // the edit ends.
        if (static_cast<kit::DesktopTaskActionButton *>(b)->hasAction()) {
            EXPECT_TRUE(b->isEnabled());
        }
    }
}

TEST(TaskRowToolbar, TheDatePickerOfARowStaysInsideA720PixelWindowAndItsSaveCanBeReached) {
    std::vector<T> tasks;
    static const char *uids[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int i = 0; i < 8; ++i) tasks.push_back(T{uids[i], "Pay rent", 0, kListMe, kListMe, double(i + 1)});
    ProjectWriter writer;
    ListHarness *self = nullptr;
    ListHarness h(makeState(tasks), 1, 1, [&](TaskListEnvironment &env) {
        // The picker is closed with Escape in this test, so nothing is expected from the writer
        // and its record is not looked at.
        env.propertyWriter = &writer;
        env.bulk.sources.readTask = [&self](QString uid) -> QCoro::Task<std::optional<TaskElement>> {
            TaskRef n = self->node(uid.toLatin1().constData());
            co_return n ? std::optional(n->element()) : std::nullopt;
        };
    });
    self = &h;
    // The expected sides below depend on this size, so a fixture with another window stops the
    // test here instead of failing later on placement.
    ASSERT_EQ(h.window.size(), QSize(1280, 720));
    // The window less 8 on each side: for 1280 by 720 that is 1264 by 704, starting at (8, 8).
    const QRect area = h.window.rect().adjusted(8, 8, -8, -8);
    struct Case {
        const char *uid;
        kit::DesktopSelectorSide side; // below the first row, above the last
    };
    for (const Case &c : {Case{"A", kit::DesktopSelectorSide::bottom}, Case{"H", kit::DesktopSelectorSide::top}}) {
        SCOPED_TRACE(c.uid);
        hover(h, c.uid);
        DesktopTaskRowToolbar *bar = h.view->rowToolbar();
        ASSERT_TRUE(bar->isVisible());
        QAbstractButton *date = bar->buttons().at(1);
        ASSERT_EQ(date->toolTip(), QStringLiteral("Date"));
        QTest::mouseClick(date, Qt::LeftButton);
        kit::BaseDesktopSelector *selector = nullptr;
        // The pointer is looked up again on each poll, as the selector appears some time after the
        // click. A result with a child rectangle means that the placement has been worked out;
        // side and geometry are read only after that.
        ASSERT_TRUE(waitUntil([&] {
            selector = h.window.findChild<kit::BaseDesktopSelector *>();
            return selector && selector->isVisible() && !selector->result().child.isEmpty();
        }));
        pump(5);
        EXPECT_EQ(selector->side(), c.side);
        // Moves the content's geometry from the selector's coordinates into the window's, where
        // the free area is given. Content at (10, 20) in a selector at (100, 50) becomes (110,
        // 70).
        const QRect bubble = selector->content()->geometry().translated(selector->mapTo(&h.window, QPoint()));
        EXPECT_TRUE(area.contains(bubble)) << "the bubble lies inside the window's free area";
        // Taller than the room beside the row, the picker scrolls: its Save can be brought into view.
        auto *scroll = qobject_cast<QScrollArea *>(selector->content());
        ASSERT_NE(scroll, nullptr);
        QWidget *save = scroll->findChild<QWidget *>(QStringLiteral("SaveButton"));
        ASSERT_NE(save, nullptr);
        scroll->ensureWidgetVisible(save);
        pump(5);
        // Being scrolled out of sight does not change a widget's own rectangle, so the mapped
        // position shows whether Save really ended up inside the bubble.
        const QRect saveRect(save->mapTo(&h.window, QPoint()), save->size());
        EXPECT_TRUE(bubble.contains(saveRect));
        // The key goes to the focused widget, which may be inside the picker, and to the window
        // when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &h.window, Qt::Key_Escape);
        // Both waits have to pass before the next case. A selector still open would be found again
        // by the next lookup, and a row still busy would hold the toolbar and keep it from moving
        // to the last row.
        ASSERT_TRUE(waitUntil([&] { return !h.window.findChild<kit::BaseDesktopSelector *>(); }));
        ASSERT_TRUE(waitUntil([&] { return !h.view->isRowBusy(QString::fromLatin1(c.uid)); }));
    }
}

// The open row menu: its rows by id, and the widget that takes its keys.
struct OpenRowMenu {
    // Only the window is kept; the menu is looked up on each call, so one object serves several
    // menus opened one after another.
    KitWindow &window;
    QWidget *menu() const { return window.findChild<QWidget *>(QStringLiteral("ModalDesktopDropdown")); }
    // Strips the prefix from the object names, so "RowMenu_copy" becomes "copy". The list is empty
    // when no menu is open.
    QStringList ids() const {
        QStringList out;
        if (QWidget *m = menu())
            for (auto *item : m->findChildren<kit::DesktopDropdownItem *>())
                out << item->objectName().mid(QStringLiteral("RowMenu_").size());
        return out;
    }
    // Null both when no menu is open and when the open one has no such entry, so check presence
    // before using the result.
    kit::DesktopDropdownItem *row(const char *id) const {
        QWidget *m = menu();
        return m ? m->findChild<kit::DesktopDropdownItem *>(QStringLiteral("RowMenu_") + QLatin1String(id)) : nullptr;
    }
    // Sends the key with Ctrl held to the menu's parent widget, and not to the menu. A menu must
    // be open, since its parent is taken without a check.
    void key(Qt::Key k) const {
        QTest::keyClick(menu()->parentWidget(), k, Qt::ControlModifier);
        QApplication::processEvents();
    }
};

TEST(TaskRowMenu, RightClickOpensItWithHintsBadgeColoursAndCtrlKeys) {
    ScopedLanguage lang{QStringLiteral("en")};
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    buffer.clearBuffer();
    // The buffer is one instance shared by the whole process, so it is emptied before the test and
    // again on the way out, even when an assertion returns early. The guard is declared before the
    // harness and therefore runs after the harness is gone.
    const auto clear = qScopeGuard([&buffer] { buffer.clearBuffer(); });
    ListHarness h(makeState({{"A", "own", 0, kListMe, kListMe, 1}, {"B", "other", 0, kListMe, kListMe, 2}}));
    OpenRowMenu m{h.window};
    // Returns whether a menu appeared in time. It does not tell an old menu from a new one, so the
    // previous menu has to be gone before the next call.
    auto rightClick = [&](const char *uid) {
        const QRect r = h.view->rowRectOf(QString::fromLatin1(uid));
        h.click(QPoint(r.left() + 300, r.top() + 20), Qt::NoModifier, Qt::RightButton);
        return waitUntil([&] { return m.menu() != nullptr; });
    };

    ASSERT_TRUE(rightClick("A"));
    EXPECT_EQ(m.ids(), (QStringList{"assign", "fastDate", "selectDate", "copy", "addSubtask", "unread", "top",
                                    "bottom", "delete"}))
            << "an empty buffer offers no paste";
    // Plain entries in the theme's secondary colour, the delete entry in red.
    for (const QString &id : m.ids()) {
        const auto &o = m.row(id.toLatin1().constData())->options();
        // The colour is optional and is dereferenced just below, so an entry without one has to
        // stop the test here.
        ASSERT_TRUE(o.labelColor) << id.toStdString();
        EXPECT_EQ(*o.labelColor, id == QStringLiteral("delete")
                                         ? kit::role(AppColorRole::textSecondaryRed500, Qt::red)
                                         : kit::secondaryColor())
                << id.toStdString();
    }
    auto *hint = m.row("copy")->findChild<QLabel *>(QStringLiteral("MenuShortcut"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(m.row("copy")->findChild<QLabel *>(QStringLiteral("MenuBadge")), nullptr);
    // Ctrl+V without a paste entry does nothing; Ctrl+C copies the task and closes the menu.
    m.key(Qt::Key_V);
    EXPECT_NE(m.menu(), nullptr);
    m.key(Qt::Key_C);
    ASSERT_TRUE(waitUntil([&] { return m.menu() == nullptr; }));
    ASSERT_EQ(buffer.getTasksInBuffer().size(), 1);
    EXPECT_EQ(buffer.getTasksInBuffer().first().uid, QStringLiteral("A"));
    // The copy works on row A and may still hold it after the menu has closed; the next part
    // starts once the row is free.
    EXPECT_TRUE(waitUntil([&] { return !h.view->isRowBusy(QStringLiteral("A")); }));

    // Under another task the copy can be pasted: the entry shows the buffer's count and Ctrl+V.
    ASSERT_TRUE(rightClick("B"));
    ASSERT_TRUE(m.ids().contains(QStringLiteral("paste")));
    auto *badge = m.row("paste")->findChild<QLabel *>(QStringLiteral("MenuBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    EXPECT_EQ(m.row("paste")->findChild<QLabel *>(QStringLiteral("MenuShortcut"))->text(), QStringLiteral("Ctrl+V"));
    m.key(Qt::Key_V);
    ASSERT_TRUE(waitUntil([&] { return m.menu() == nullptr; }));
    // The paste is checked through the event that reaches the holder: one event, whose parent is
    // the task the menu was opened on, not the one copied.
    const auto pasted = h.holder.of<PasteSubTaskCopyEvent>();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(pasted.first().parent.uid, QStringLiteral("B"));
}

// An entry's close callback closes its own menu once: called again after another route opened
// on top, it leaves that route alone.
TEST(TaskRowMenu, AClosedMenusCallbackDoesNotCloseTheRouteAboveIt) {
    KitWindow window;
    kit::Navigator *nav = kit::Navigator::rootOf(window.page);
    ASSERT_NE(nav, nullptr);
    std::function<void()> keep;
    TaskRowMenuAction a;
    a.id = QStringLiteral("twice");
    a.title = QStringLiteral("Twice");
    // Closes the menu first and then stores a copy of the same callback, so keep is a callback
    // that has already done its work. It lives in the test and outlasts the menu.
    a.onSelected = [&keep](std::function<void()> close) {
        close();
        keep = close;
    };
    // The job is kept but not awaited; the test follows the menu through its widgets instead.
    auto job = showDesktopTaskRowMenu(window.page, {a}, window.page->mapToGlobal(QPoint(300, 200)));
    auto *item = window.findChild<kit::DesktopDropdownItem *>(QStringLiteral("RowMenu_twice"));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
    // The first menu must be fully gone before the second opens. Otherwise the late call to keep()
    // could close its own menu, and the test would prove nothing about the route above.
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<QWidget *>(QStringLiteral("RowMenu_twice")); }));
    auto other = kit::DesktopDropdown::show(window.page, [](QWidget *parent, std::function<void(QVariant)>) {
        kit::DesktopDropdownItem::Options o;
        o.label = QStringLiteral("Other");
        auto *w = new kit::DesktopDropdownItem(o, parent);
        w->setObjectName(QStringLiteral("OtherRow"));
        return std::vector<QWidget *>{w};
    });
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget *>(QStringLiteral("OtherRow")) != nullptr; }));
    ASSERT_TRUE(keep);
    keep();
    // Gives a wrongly requested close the chance to take effect before the check.
    QApplication::processEvents();
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("OtherRow")), nullptr) << "the second menu stays";
    // Escape still closing the second menu shows that it was a live route up to here, and not just
    // a widget left behind.
    window.key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window.findChild<QWidget *>(QStringLiteral("OtherRow")); }));
}

// A right-click inside a selection opens the twelve bulk actions 360 wide at the pointer: with a
// colleague's task among the chosen ones only Date, Copy and the read marks can be chosen, the
// others are dimmed; Delete is red. Copy fills the buffer with the chosen tasks and ends the
// selection. A right-click outside the selection ends it and opens the row's own menu.
TEST(TaskRowMenu, TheSelectionMenuOffersTheBulkActionsTheChosenTasksAllow) {
    ScopedLanguage lang{QStringLiteral("en")};
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    buffer.clearBuffer();
    const auto clear = qScopeGuard([&buffer] { buffer.clearBuffer(); });
    // F comes from a colleague and is put in the second list, so the selection spans both lists. B
    // stays unselected for the right-click outside the selection at the end.
    ListHarness h(makeState({{"A", "own", 0, kListMe, kListMe, 1}, {"B", "own too", 0, kListMe, kListMe, 2}},
                            {{"F", "theirs", 0, kListBoss, kListMe, 3}}));
    h.clickRow("A", Qt::ControlModifier);
    h.clickRow("F", Qt::ControlModifier);
    ASSERT_EQ(h.view->selectedTasks().size(), 2);
    // Looked up on each call: the overlay is missing until the menu opens, and callers check
    // visibility as well as presence.
    auto overlay = [&] { return h.window.findChild<QWidget *>(QStringLiteral("MenuOverlayView")); };
    const QRect a = h.view->rowRectOf(QStringLiteral("A"));
    h.click(QPoint(a.left() + 300, a.top() + 20), Qt::NoModifier, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return overlay() && overlay()->isVisible(); }));
    QStringList enabled, all;
    kit::DesktopDropdownItem *remove = nullptr;
    // One pass collects the labels in order, the subset that can be chosen, and the Delete entry.
    // An entry that cannot be chosen must be drawn at exactly half opacity.
    for (auto *item : overlay()->findChildren<kit::DesktopDropdownItem *>()) {
        all << item->label();
        if (item->isEnabledRow()) enabled << item->label();
        else EXPECT_EQ(item->opacityFactor(), 0.5) << item->label().toStdString();
        if (item->label() == QStringLiteral("Delete")) remove = item;
    }
    EXPECT_EQ(all, (QStringList{"Assign", "Date", "Color", "Tags", "Copy", "Project", "Mark as unread", "Grant access",
                                "Delete", "Mark as read", "Cut", "Copy text"}));
    EXPECT_EQ(enabled, (QStringList{"Date", "Copy", "Mark as unread", "Mark as read"}));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->options().labelColor, kit::role(AppColorRole::textSecondaryRed500, Qt::red));
    kit::DesktopDropdown *menu = overlay()->findChild<kit::DesktopDropdown *>();
    ASSERT_NE(menu, nullptr);
    // The widget's width includes its margins, so they are taken off first: 380 with margins of 10
    // and 10 gives 360. One pixel either way is accepted.
    EXPECT_NEAR(menu->width() - menu->margins().left() - menu->margins().right(), 360, 1);
    for (auto *item : overlay()->findChildren<kit::DesktopDropdownItem *>())
        if (item->label() == QStringLiteral("Copy")) {
            QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
            // Stops right after the click, as it may close the menu and the remaining pointers in
            // the list may no longer be valid.
            break;
        }
    ASSERT_TRUE(waitUntil([&] { return !h.view->selecting(); }));
    QStringList copied;
    for (const TaskElement &t : buffer.getTasksInBuffer()) copied << t.uid;
    // Sorted because the test cares which tasks were copied, not in which order the buffer holds
    // them.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"A", "F"}));

    // Outside the selection: the selection ends and the row menu of that task opens.
    h.clickRow("A", Qt::ControlModifier);
    ASSERT_TRUE(h.view->selecting());
    const QRect b = h.view->rowRectOf(QStringLiteral("B"));
    h.click(QPoint(b.left() + 300, b.top() + 20), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(waitUntil([&] { return h.window.findChild<QWidget *>(QStringLiteral("RowMenu_copy")) != nullptr; }));
    EXPECT_FALSE(h.view->selecting());
    // Closes the row menu, so the harness is not torn down with a menu still open.
    h.window.key(Qt::Key_Escape);
}

} // namespace
} // namespace vel::test
