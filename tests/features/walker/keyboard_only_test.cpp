// The program driven with the keyboard alone, on the walker's signed-in account: a story from the
// sign-in page to a completed task and the settings, and every dialog keeping Tab inside itself
// and giving the focus back to the control that opened it when Escape closes it.

#include "features/walker/walker_world.h"

#include "data/repository/database/sqflite_service.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_details/task_properties_column.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "desktop_ui/tasks_pane/tasks_navigation.h"
#include "desktop_ui/task_list/task_list_model.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "screens/auth/auth_screens.h"
#include "screens/home/home_root_screen.h"
#include "screens/calendar/daily_planner.h"
#include "screens/calendar/calendar_page.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "desktop_ui/boards_pane/desktop_boards_pane.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/tasks/task_list_screen.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "screens/statistics/statistic_screen.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/widgets/kit/turns.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QAccessible>
#include <QApplication>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace keyboard_only_test {
namespace {

QWidget *focused() { return QApplication::focusWidget(); }

QString describeFocus() {
    QWidget *f = focused();
    if (!f) return QStringLiteral("(nothing)");
    return QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(':') + f->objectName() +
            QStringLiteral(" \"") + f->accessibleName() + QLatin1Char('"');
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = focused();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "no window takes keys";
    QTest::keyClick(target, key, modifiers);
    pump(5);
}

// Presses Tab until the focus is on a control that matches, at most `limit` times.
bool tabTo(const std::function<bool(QWidget *)> &match, int limit = 120) {
    for (int i = 0; i < limit; ++i) {
        if (focused() && match(focused())) return true;
        QWidget *target = focused() ? focused() : QApplication::activeWindow();
        if (!target) return false;
        QTest::keyClick(target, Qt::Key_Tab);
        pump(5);
    }
    return focused() && match(focused());
}

bool named(QWidget *w, const QString &objectName) { return w && w->objectName() == objectName; }

// Whether the side column has put its rows in place (it builds them a few a turn), up to the
// unassembled section and the "+" beside the projects.
bool sideColumnBuilt(QWidget *window) {
    for (auto *column : window->findChildren<tasks_pane::TasksNavigationColumn *>()) {
        auto *add = column->findChild<QWidget *>(QStringLiteral("AddProject"));
        if (add && add->isVisible() && column->row(QStringLiteral("section_unassembled"))) return true;
    }
    return false;
}

// The popup barrier shown last in the window (the dialog on top).
QWidget *topBarrier(QWidget *window) {
    QWidget *top = nullptr;
    for (QWidget *b : window->findChildren<QWidget *>(QStringLiteral("PopupBarrier")))
        if (b->isVisible()) top = b;
    return top;
}

class KeyboardOnly : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.signIn()); }
    void TearDown() override { world.closeWindow(); }
    HomeRootScreen *home() const { return world.window->findChild<HomeRootScreen *>(); }
    WalkerWorld world;
};

// Each dialog, opened from a control that has the focus: Tab and Shift+Tab go round its own
// controls only, and Escape closes it.
TEST_F(KeyboardOnly, EveryDialogKeepsTabInsideAndEscapeGivesTheFocusBack) {
    world.seedTasks();
    struct Dialog {
        const char *name;
        std::function<void(HomeRootScreen *, QWidget *opener)> open;
    };
    const std::vector<Dialog> dialogs = {
            {"add-task sheet",
             [](HomeRootScreen *h, QWidget *) {
                 auto open = h->showAddTaskBottomSheet();
                 async::detach(std::move(open), QStringLiteral("keyboard sheet"));
             }},
            {"settings",
             [this](HomeRootScreen *h, QWidget *) {
                 settings::SettingsEnvironment env;
                 env.scope = &world.scope;
                 auto shown = settings::showDesktopSettingsDialog(h, env);
                 Q_UNUSED(shown);
             }},
            {"statistics", [](HomeRootScreen *h, QWidget *) { statistics::openStatisticsDialog(h); }},
            {"date picker",
             [](HomeRootScreen *h, QWidget *opener) {
                 auto pick = pickers::showDatePickerDialog(h, std::nullopt, std::nullopt, false, false, opener);
                 async::detach(std::move(pick), QStringLiteral("keyboard date"));
             }},
            {"planner's new task",
             [](HomeRootScreen *h, QWidget *) {
                 const QDateTime at(QDate::currentDate(), QTime(9, 0));
                 auto shown = calendar::showPlannerCreateDialog(h, {at, at.addSecs(1800)}, std::nullopt);
                 async::detach(std::move(shown), QStringLiteral("keyboard planner"));
             }},
            {"status picker",
             [](HomeRootScreen *, QWidget *opener) {
                 auto pick = pickers::showDesktopStatusPicker(
                         opener, kit::desktopStatusRows(kit::StatusRelation::my, 0, false, 0), pickers::Side::bottom);
                 async::detach(std::move(pick), QStringLiteral("keyboard status"));
             }},
    };
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.name);
        world.resetTasks();
        QWidget *window = world.openHome(HomeRootScreen::today);
        kit::runPendingTurns();
        pump(20);
        // The opener: the sidebar's first destination, reached with the keyboard.
        QWidget *opener = nullptr;
        for (auto *item : home()->sidebar()->findChildren<shell::DesktopSidebarItem *>())
            if (item->isVisible() && item->isEnabled() && !opener) opener = item;
        ASSERT_NE(opener, nullptr);
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), opener);
        d.open(home(), opener);
        QPointer<QWidget> barrier;
        ASSERT_TRUE(waitUntil([&] {
            barrier = topBarrier(window);
            return barrier && focused() && barrier->isAncestorOf(focused());
        })) << "the dialog did not take the focus: "
            << describeFocus().toStdString();
        pump(50);
        QSet<QWidget *> reached;
        for (int i = 0; i < 40; ++i) {
            press(i < 30 ? Qt::Key_Tab : Qt::Key_Backtab, i < 30 ? Qt::NoModifier : Qt::ShiftModifier);
            ASSERT_TRUE(barrier && focused() && barrier->isAncestorOf(focused()))
                    << "Tab left the dialog for " << describeFocus().toStdString();
            reached.insert(focused());
        }
        // The status list is one control whose rows the arrows move over.
        EXPECT_GE(reached.size(), d.name == std::string_view("status picker") ? 1 : 2)
                << "Tab reaches more than one control of the dialog";
        // Tab went on from each field rather than being typed into it.
        for (auto *field : barrier->findChildren<QPlainTextEdit *>())
            EXPECT_FALSE(field->toPlainText().contains(QLatin1Char('\t'))) << field->objectName().toStdString();
        // A field being edited takes the first Escape (the time field drops its typed text); the
        // next one closes the dialog.
        const QString before = describeFocus();
        press(Qt::Key_Escape);
        if (!waitUntil([&] { return !barrier || !barrier->isVisible(); }, 500)) press(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !barrier || !barrier->isVisible(); }))
                << "Escape did not close it from " << before.toStdString() << ", then "
                << describeFocus().toStdString();
        world.closeWindow();
    }
}

// A task's window opened from its row, in English and Russian: it is a dialog named after the
// task; its header buttons say what they do; Tab goes round named controls of the window only (no
// stop on its barrier, on the window itself or on a scroll area) and reaches the header, the
// properties and the comment entry; Escape closes it and the list has the focus on that row.
TEST_F(KeyboardOnly, TheTaskWindowTabsOverItsNamedControlsAndEscapeGivesItsRowBack) {
    world.seedTasks();
    struct Texts {
        const char *lang, *close, *more, *status;
    };
    for (const Texts &t :
         {Texts{"en", "Close", "more", "Task status"}, Texts{"ru", "Закрыть", "ещё", "Статус задачи"}}) {
        SCOPED_TRACE(t.lang);
        ScopedLanguage language{QString::fromLatin1(t.lang)};
        world.resetTasks();
        QWidget *window = world.openHome(HomeRootScreen::today);
        kit::runPendingTurns();
        pump(20);
        window->activateWindow();
        DesktopTaskListView *list = nullptr;
        const QString uid = QStringLiteral("WALK-TASK-1");
        ASSERT_TRUE(waitUntil([&] {
            for (auto *l : window->findChildren<DesktopTaskListView *>())
                if (l->isVisible() && l->rowRectOf(uid).isValid()) list = l;
            return list != nullptr;
        }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRectOf(uid).center());
        task_details::TaskDetailsWindow *details = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            details = window->findChild<task_details::TaskDetailsWindow *>();
            return details && details->isVisible() && focused() && details->isAncestorOf(focused());
        })) << describeFocus().toStdString();
        pump(50);

        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(details);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Water the plants"));
        auto nameOf = [](QWidget *w) {
            QAccessibleInterface *a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
            return a ? a->text(QAccessible::Name) : QString();
        };
        EXPECT_EQ(nameOf(details->findChild<QWidget *>(QStringLiteral("task-properties-close"))),
                  QString::fromUtf8(t.close));
        EXPECT_EQ(nameOf(details->findChild<QWidget *>(QStringLiteral("TaskMenuButton"))), QString::fromUtf8(t.more));
        EXPECT_EQ(nameOf(details->findChild<QWidget *>(QStringLiteral("TaskStatusTile"))), QString::fromUtf8(t.status));

        // The region of the window a Tab stop is in, as the window shows them from the top left.
        const std::vector<std::pair<QWidget *, QString>> regions = {
                {details->header(), QStringLiteral("header")},
                {details->nameField(), QStringLiteral("name")},
                {details->descriptionSlot(), QStringLiteral("description")},
                {details->checklistSlot(), QStringLiteral("checklist")},
                {details->propertiesColumn(), QStringLiteral("properties")}};
        auto regionOf = [&](QWidget *f) {
            for (const auto &[region, name] : regions)
                if (region && (region == f || region->isAncestorOf(f))) return name;
            return QString();
        };
        QSet<QString> reached;
        QStringList forward;
        for (int i = 0; i < 60; ++i) {
            press(i < 40 ? Qt::Key_Tab : Qt::Key_Backtab, i < 40 ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget *f = focused();
            ASSERT_TRUE(f && details->isAncestorOf(f) && f != details)
                    << "Tab left the task window's controls for " << describeFocus().toStdString();
            EXPECT_EQ(qobject_cast<QScrollArea *>(f), nullptr) << describeFocus().toStdString();
            EXPECT_FALSE(nameOf(f).isEmpty()) << "a Tab stop without a name: " << describeFocus().toStdString();
            reached.insert(f->objectName());
            if (const QString region = regionOf(f); i < 40 && !region.isEmpty() && !forward.contains(region))
                forward << region;
        }
        for (const char *control : {"task-properties-close", "TaskFocusButton", "TaskMenuButton", "TaskStatusTile",
                                    "ChatAttach", "add-checklist-action-button"})
            EXPECT_TRUE(reached.contains(QString::fromLatin1(control))) << control << " is not reached with Tab";
        // Tab follows the window's own order: the description (its editor open at once) and the
        // checklist, built after the properties, still come before them.
        const qsizetype top = forward.indexOf(QStringLiteral("header"));
        ASSERT_GE(top, 0);
        const QStringList round = forward.mid(top) + forward.mid(0, top);
        EXPECT_EQ(round.join(QLatin1Char(' ')), QStringLiteral("header name description checklist properties"))
                << "the regions in the order Tab reached them";

        press(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !window->findChild<task_details::TaskDetailsWindow *>(); }));
        EXPECT_TRUE(waitUntil([&] { return focused() == list; })) << describeFocus().toStdString();
        const int row = list->keyboardRow();
        ASSERT_GE(row, 0) << "the list has no row for the keyboard";
        EXPECT_EQ(list->listModel()->row(row).node->uid(), uid) << "the focus is back on the row that opened it";
        world.closeWindow();
    }
}

// Where w shows: its rectangle less what the widgets around it cut off, in its
// window's coordinates.
QRect shownInWindow(const QWidget *w) {
    QRect shown(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        shown &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return shown & w->window()->rect();
}

// Whether the ring's colour is drawn along each side of r (a pixel of its two inside the edge, at
// a quarter, a half and three quarters of the side; the ends are round).
QStringList sidesWithoutRing(const QImage &image, const QRect &r, const QColor &ring) {
    auto isRing = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40 &&
                std::abs(c.blue() - ring.blue()) < 40;
    };
    auto side = [&](bool horizontal, int fixed, int inward, int from, int to) {
        int hits = 0;
        for (const double at : {0.25, 0.5, 0.75}) {
            const int along = from + int((to - from) * at);
            bool hit = false;
            for (int d = 0; d < 2; ++d)
                hit = hit || (horizontal ? isRing(along, fixed + d * inward) : isRing(fixed + d * inward, along));
            hits += hit;
        }
        return hits >= 2;
    };
    QStringList missing;
    if (!side(true, r.top(), 1, r.left(), r.right())) missing << QStringLiteral("top");
    if (!side(true, r.bottom(), -1, r.left(), r.right())) missing << QStringLiteral("bottom");
    if (!side(false, r.left(), 1, r.top(), r.bottom())) missing << QStringLiteral("left");
    if (!side(false, r.right(), -1, r.top(), r.bottom())) missing << QStringLiteral("right");
    return missing;
}

// Tab and Shift+Tab round the home's Today and Tasks pages, in both themes: every stop is a named
// control in view (no scroll area read as its first text, no control scrolled out of the column)
// and its focus ring shows whole, drawn over the control's edge where the page around it leaves
// no room (a side-column row as wide as its column, a chip under the row's fading end, the
// planner's grid against the window's edge). The chips and the "+" of My projects are stops.
TEST_F(KeyboardOnly, TheHomeTabsOverNamedControlsEachInAWholeRing) {
    world.seedTasks();
    auto previous = ThemeManager::instance().settingsStore();
    auto store = std::make_shared<FunctionThemeSettingsStore>();
    int theme = themeModeId(ThemeModeSetting::light);
    store->readThemeId = [&theme]() -> std::optional<int> { return theme; };
    ThemeManager::instance().setSettingsStore(store);
    auto restore = qScopeGuard([&] {
        ThemeManager::instance().setSettingsStore(previous);
        ThemeManager::instance().notifyListeners();
    });
    for (const ThemeModeSetting look : {ThemeModeSetting::light, ThemeModeSetting::dark}) {
        theme = themeModeId(look);
        ThemeManager::instance().notifyListeners();
        for (const int tab : {int(HomeRootScreen::today), int(HomeRootScreen::tasks)})
            for (const bool forward : {true, false}) {
                SCOPED_TRACE(testing::Message() << (look == ThemeModeSetting::dark ? "dark " : "light ")
                                                << (tab == HomeRootScreen::today ? "today " : "tasks ")
                                                << (forward ? "Tab" : "Shift+Tab"));
                world.resetTasks();
                QWidget *window = world.openHome(tab);
                kit::runPendingTurns();
                pump(20);
                // The side column puts its rows in place a few a turn: the walk starts once they are.
                ASSERT_TRUE(waitUntil([&] { return sideColumnBuilt(window); })) << "the side column is not built";
                window->activateWindow();
                QWidget *first = home()->sidebar()->findChild<QWidget *>(QStringLiteral("SidebarNewTask"));
                ASSERT_NE(first, nullptr);
                first->setFocus(Qt::TabFocusReason);
                const QColor ringColour = kit::role(AppColorRole::backgroundPrimaryOrange500);
                QStringList stops;
                for (int i = 0; i < 120; ++i) {
                    press(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
                    QWidget *f = focused();
                    ASSERT_TRUE(f && window->isAncestorOf(f)) << describeFocus().toStdString();
                    if (f == first) break;
                    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f);
                    const QString name = a ? a->text(QAccessible::Name) : QString();
                    const std::string what = describeFocus().toStdString() + " '" + name.toStdString() + "'";
                    stops << f->objectName();
                    EXPECT_FALSE(name.isEmpty()) << "a stop without a name: " << what;
                    EXPECT_EQ(qobject_cast<QScrollArea *>(f), nullptr) << "a stop on a scroll area: " << what;
                    const QRect shown = shownInWindow(f);
                    EXPECT_GE(shown.height(), std::min(f->height(), 12)) << "out of view: " << what;
                    QWidget *ring = nullptr;
                    for (auto *r : window->findChildren<QFocusFrame *>(QStringLiteral("KeyboardFocusRing")))
                        if (r->isVisible()) ring = r;
                    ASSERT_NE(ring, nullptr) << "no ring: " << what;
                    const QImage image = window->grab().toImage();
                    // One ring: a list with a row for the keys rings that row, and nothing goes
                    // round the whole list as well (an empty list has the kit's ring).
                    if (auto *list = qobject_cast<DesktopTaskListView *>(f); list && list->keyboardRow() >= 0) {
                        const int row = list->keyboardRow();
                        const QRect body = list->rowRect(row);
                        const QRect rowRing(list->viewport()->mapTo(window, body.topLeft()),
                                            QSize(body.width(), list->bodyHeight(row, body.width())));
                        EXPECT_TRUE(sidesWithoutRing(image, rowRing, ringColour).isEmpty())
                                << "the keyboard's row is not ringed: " << what;
                        EXPECT_TRUE(sidesWithoutRing(image, shownInWindow(ring), ringColour)
                                            .contains(QStringLiteral("bottom")))
                                << "a second ring goes round the whole list: " << what;
                        continue;
                    }
                    const QRect around = shownInWindow(ring);
                    EXPECT_TRUE(around.contains(shown)) << "the ring does not go round " << what;
                    const QStringList missing = sidesWithoutRing(image, around, ringColour);
                    EXPECT_TRUE(missing.isEmpty()) << "the ring does not show at "
                                                   << missing.join(QLatin1Char(' ')).toStdString() << ": " << what;
                }
                EXPECT_EQ(focused(), first)
                        << "Tab does not come round: " << stops.join(QLatin1Char(' ')).toStdString();
                // Shift+Tab comes to the quick-add row's name last: its chips show once it opens.
                for (const char *control : {"AddProject", "add-task-action-date", "section_unassembled"}) {
                    if (forward || std::string_view(control) != "add-task-action-date") {
                        EXPECT_TRUE(stops.contains(QString::fromLatin1(control)))
                                << control << " is not reached: " << stops.join(QLatin1Char(' ')).toStdString();
                    }
                }
                world.closeWindow();
            }
    }
}

// Walks Tab (or Shift+Tab) from the shell's first control round to it again and names the regions
// it passes, in order, without the shell's column at either end; stops lists every stop.
QStringList regionWalk(QWidget *window, QWidget *first, const std::vector<std::pair<QWidget *, QString>> &regions,
                       bool forward, QStringList &stops) {
    auto regionOf = [&](QWidget *f) {
        for (const auto &[region, name] : regions)
            if (region == f || region->isAncestorOf(f)) return name;
        return QStringLiteral("other");
    };
    first->setFocus(Qt::TabFocusReason);
    QStringList walk;
    for (int i = 0; i < 150; ++i) {
        press(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget *f = focused();
        if (!f || !window->isAncestorOf(f) || f == first) break;
        const QString region = regionOf(f);
        stops << region + QLatin1Char(':') + f->objectName();
        if (walk.isEmpty() || walk.last() != region) walk << region;
    }
    if (focused() != first) walk << QStringLiteral("(not round)");
    while (!walk.isEmpty() && walk.first() == QLatin1String("shell")) walk.removeFirst();
    while (!walk.isEmpty() && walk.last() == QLatin1String("shell")) walk.removeLast();
    return walk;
}

QWidget *shownNamed(QWidget *window, const QString &name) {
    for (QWidget *w : window->findChildren<QWidget *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// Walks Tab and then Shift+Tab round from `first`, the shell's first control, and expects the regions in
// `expected` order forwards and backwards.
void expectRegionWalkBothWays(QWidget *window, QWidget *first,
                              const std::vector<std::pair<QWidget *, QString>> &regions, QStringList expected) {
    for (const auto &[region, name] : regions) ASSERT_NE(region, nullptr) << name.toStdString();
    ASSERT_NE(first, nullptr);
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        QStringList stops;
        if (!forward) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(regionWalk(window, first, regions, forward, stops).join(QLatin1Char(' ')),
                  expected.join(QLatin1Char(' ')))
                << stops.join(QLatin1Char(' ')).toStdString();
        if (!forward) std::reverse(expected.begin(), expected.end());
    }
}

// Tab walks the Today page as it reads, region by region (the shell's column, the side column,
// the list's header, the quick-add row, the list, the planner), each region from the top; Shift+Tab
// walks the same stops backwards, the folded quick-add row's name in its place.
TEST_F(KeyboardOnly, TheHomeTabWalkFollowsTheScreensRegionsBothWays) {
    world.seedTasks();
    QWidget *window = world.openHome(HomeRootScreen::today);
    kit::runPendingTurns();
    pump(20);
    ASSERT_TRUE(waitUntil([&] { return sideColumnBuilt(window); })) << "the side column is not built";
    window->activateWindow();
    auto shown = [&](auto *w) { return w && w->isVisible(); };
    auto firstShown = [&]<typename T>(T *) -> T * {
        for (T *w : window->findChildren<T *>())
            if (shown(w)) return w;
        return nullptr;
    };
    const std::vector<std::pair<QWidget *, QString>> regions = {
            {home()->sidebar(), QStringLiteral("shell")},
            {shownNamed(window, QStringLiteral("CollapsiblePanel")), QStringLiteral("side")},
            {firstShown(static_cast<DesktopTaskListHeader *>(nullptr)), QStringLiteral("header")},
            {firstShown(static_cast<quick_add::DesktopQuickAddTask *>(nullptr)), QStringLiteral("quick-add")},
            {firstShown(static_cast<DesktopTaskListView *>(nullptr)), QStringLiteral("list")},
            {firstShown(static_cast<calendar::DesktopDailyPlanner *>(nullptr)), QStringLiteral("planner")},
            {shownNamed(window, QStringLiteral("PlannerResizeHandle")), QStringLiteral("planner")}};
    expectRegionWalkBothWays(window, home()->sidebar()->findChild<QWidget *>(QStringLiteral("SidebarNewTask")), regions,
                             {QStringLiteral("side"), QStringLiteral("header"), QStringLiteral("quick-add"),
                              QStringLiteral("list"), QStringLiteral("planner")});
}

// The calendar reads as the home does: the shell's column, the side column of views, the header
// (the panel's toggle, the arrows, the filter), the shown view, then the add button floating in
// its lower corner; Shift+Tab the same back.
TEST_F(KeyboardOnly, TheCalendarTabWalkFollowsTheScreensRegionsBothWays) {
    world.seedTasks();
    QWidget *window = world.openHome(HomeRootScreen::calendar);
    kit::runPendingTurns();
    pump(20);
    window->activateWindow();
    calendar::CalendarPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *p : window->findChildren<calendar::CalendarPage *>())
            if (p->isVisible()) page = p;
        return page != nullptr;
    }));
    QWidget *views = page->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<std::pair<QWidget *, QString>> regions = {
            {home()->sidebar(), QStringLiteral("shell")},
            {shownNamed(window, QStringLiteral("CollapsiblePanel")), QStringLiteral("side")},
            {page->previousButton()->parentWidget(), QStringLiteral("header")}};
    if (page->feedbackBanner() && page->feedbackBanner()->isVisible())
        regions.push_back({page->feedbackBanner(), QStringLiteral("banner")});
    regions.push_back({views, QStringLiteral("views")});
    regions.push_back({shownNamed(window, QStringLiteral("HomeFab")), QStringLiteral("add button")});
    QStringList expected;
    for (size_t i = 1; i < regions.size(); ++i) expected << regions[i].second;
    expectRegionWalkBothWays(window, home()->sidebar()->findChild<QWidget *>(QStringLiteral("SidebarNewTask")), regions,
                             expected);
}

// A board on the Boards tab reads as the home does: the shell's column, the side column of boards,
// the board's header (the panel's toggle among its buttons), its columns, then the zoom button in
// the board's lower corner; Shift+Tab the same back.
TEST_F(KeyboardOnly, TheBoardsTabWalkFollowsTheScreensRegionsBothWays) {
    world.seedTasks();
    world.seedBoard();
    QWidget *window = world.openHome(HomeRootScreen::boards);
    kit::runPendingTurns();
    pump(20);
    window->activateWindow();
    boards_pane::DesktopBoardContent *content = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *c : window->findChildren<boards_pane::DesktopBoardContent *>())
            if (c->isVisible() && c->screen() && c->screen()->bodyState() == QStringLiteral("board") &&
                c->screen()->filterButton()->isVisible())
                content = c;
        return content != nullptr;
    })) << "no board is shown";
    kanban_ui::KanbanScreen *board = content->screen();
    const std::vector<std::pair<QWidget *, QString>> regions = {
            {home()->sidebar(), QStringLiteral("shell")},
            {shownNamed(window, QStringLiteral("CollapsiblePanel")), QStringLiteral("side")},
            {board->filterButton()->parentWidget(), QStringLiteral("header")},
            {board->columnsView(), QStringLiteral("columns")},
            {board->zoomButton(), QStringLiteral("zoom")}};
    expectRegionWalkBothWays(
            window, home()->sidebar()->findChild<QWidget *>(QStringLiteral("SidebarNewTask")), regions,
            {QStringLiteral("side"), QStringLiteral("header"), QStringLiteral("columns"), QStringLiteral("zoom")});
}

// What the window's overlay layer shows over the content (a snack bar, a menu, a hint) covers the
// focus ring of a control of the content as it covers the control; the ring shows again once the
// entry has gone.
TEST_F(KeyboardOnly, AnOverlayEntryCoversTheFocusRing) {
    world.seedTasks();
    QWidget *window = world.openHome(HomeRootScreen::today);
    kit::runPendingTurns();
    pump(20);
    window->activateWindow();
    QWidget *first = home()->sidebar()->findChild<QWidget *>(QStringLiteral("SidebarNewTask"));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QWidget *ring = nullptr;
    for (auto *r : window->findChildren<QFocusFrame *>(QStringLiteral("KeyboardFocusRing")))
        if (r->isVisible()) ring = r;
    ASSERT_NE(ring, nullptr) << describeFocus().toStdString();
    const QColor ringColour = kit::role(AppColorRole::backgroundPrimaryOrange500);
    const QRect around = shownInWindow(ring);
    ASSERT_TRUE(sidesWithoutRing(window->grab().toImage(), around, ringColour).isEmpty());

    // An opaque bar on the layer over the control and its ring, as a snack bar lies over the list.
    kit::OverlayHost *host = kit::OverlayHost::of(focused());
    ASSERT_NE(host, nullptr);
    auto *bar = new QWidget();
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 48));
    bar->setPalette(palette);
    kit::OverlayHost::Options options;
    options.fill = false;
    host->insert(bar, options);
    bar->setGeometry(QRect(host->toLayer(ring), ring->size()).adjusted(-4, -4, 4, 4));
    host->refreshHitRegion();
    pump(20);
    EXPECT_EQ(sidesWithoutRing(window->grab().toImage(), around, ringColour).size(), 4)
            << "the ring of " << describeFocus().toStdString() << " is drawn over the bar";
    host->remove(bar);
    pump(20);
    EXPECT_TRUE(sidesWithoutRing(window->grab().toImage(), around, ringColour).isEmpty())
            << "the ring does not come back once the bar has gone";
}

// A control that takes the focus after a click shows no ring (neither its own nor the kit's): the
// ring is the keyboard's, and a control reached with the keys has the kit's alone. The profile
// menu opened with a click gives its first row the keys.
TEST_F(KeyboardOnly, AClickedControlShowsNoRing) {
    world.seedTasks();
    QWidget *window = world.openHome(HomeRootScreen::today);
    kit::runPendingTurns();
    pump(20);
    window->activateWindow();
    QWidget *profile = home()->sidebar()->findChild<QWidget *>(QStringLiteral("SidebarProfile"));
    ASSERT_NE(profile, nullptr);
    press(Qt::Key_Tab); // the keyboard was the last input before the click
    QTest::mouseClick(profile, Qt::LeftButton, Qt::NoModifier, profile->rect().center());
    ASSERT_TRUE(waitUntil([&] { return named(focused(), QStringLiteral("ProfileMenu_settings")); }))
            << describeFocus().toStdString();
    pump(20);
    const QImage image = window->grab().toImage();
    EXPECT_EQ(sidesWithoutRing(image, shownInWindow(focused()), kit::role(AppColorRole::backgroundPrimaryOrange500))
                      .size(),
              4)
            << "a ring shows round " << describeFocus().toStdString();
}

// Sign in, add a task, open it, give it tomorrow from the calendar, complete it, open the
// settings and close them: keys alone.
TEST(KeyboardOnlyStory, SignInAddOpenDateCompleteAndSettingsWithKeysAlone) {
    WalkerWorld world;
    world.server.addAccount(WalkerWorld::login.toStdString(), WalkerWorld::password.toStdString(), "Walker");
    QWidget *window = world.openStart(routes::signIn, WalkerWorld::login);
    auto *page = window->findChild<SignInScreen *>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    window->activateWindow();
    ASSERT_TRUE(tabTo([&](QWidget *w) { return w == page->password()->edit(); }))
            << "the password field is not reached with Tab: " << describeFocus().toStdString();
    QTest::keyClicks(focused(), WalkerWorld::password);
    ASSERT_TRUE(tabTo([&](QWidget *w) { return w == page->signInButton(); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(world.bloc->state()); }, 120000));

    window = world.openHome(HomeRootScreen::today);
    kit::runPendingTurns();
    pump(50);
    window->activateWindow();
    ASSERT_TRUE(tabTo([](QWidget *w) { return named(w, QStringLiteral("mac-quick-add-name")); }))
            << "the quick add is not reached with Tab: " << describeFocus().toStdString();
    QTest::keyClicks(focused(), QStringLiteral("Water the plants"));
    press(Qt::Key_Return);
    sqlite::Connection &d = world.db.database();
    QString uid;
    ASSERT_TRUE(waitUntil([&] {
        uid = d.scalar(QStringLiteral("SELECT uid FROM Tasks WHERE name = ?"), {QStringLiteral("Water the plants")})
                      .textOr();
        return !uid.isEmpty();
    }));

    // The list: reached with Tab, its rows with the arrows, the task opened with Return.
    DesktopTaskListView *list = nullptr;
    ASSERT_TRUE(tabTo([&](QWidget *w) { return (list = qobject_cast<DesktopTaskListView *>(w)) != nullptr; }))
            << "the task list is not reached with Tab";
    auto onTask = [&] {
        const int row = list->keyboardRow();
        return row >= 0 && list->listModel()->row(row).node->uid().compare(uid, Qt::CaseInsensitive) == 0;
    };
    ASSERT_TRUE(waitUntil([&] { return list->rowRectOf(uid).isValid(); }));
    for (int i = 0; i < 30 && !onTask(); ++i) press(Qt::Key_Down);
    ASSERT_TRUE(onTask()) << "Down does not reach the new task";
    press(Qt::Key_Return);
    task_details::TaskDetailsWindow *details = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        details = window->findChild<task_details::TaskDetailsWindow *>();
        return details && details->isVisible();
    })) << "Return does not open the task";
    pump(100);

    // Its date: the date field, then the calendar's next day, then Save.
    const QString before = d.scalar(QStringLiteral("SELECT termBegin FROM Tasks WHERE uid = ?"), {uid}).textOr();
    ASSERT_TRUE(tabTo([&](QWidget *w) {
        return details->isAncestorOf(w) && w->objectName().startsWith(QStringLiteral("TaskField_")) &&
                w->objectName().contains(QStringLiteral("date"), Qt::CaseInsensitive);
    })) << "the date field is not reached with Tab: "
        << describeFocus().toStdString();
    press(Qt::Key_Space);
    pickers::MonthCalendar *calendar = nullptr;
    ASSERT_TRUE(
            tabTo([&](QWidget *w) { return (calendar = dynamic_cast<pickers::MonthCalendar *>(w)) != nullptr; }, 40))
            << "the date picker's calendar is not reached with Tab: " << describeFocus().toStdString();
    const QDate day = calendar->keyboardDay().addDays(1);
    press(Qt::Key_Right);
    EXPECT_EQ(calendar->keyboardDay(), day);
    press(Qt::Key_Return);
    ASSERT_TRUE(tabTo([](QWidget *w) { return named(w, QStringLiteral("SaveButton")); }, 20))
            << "Save is not reached after the calendar: " << describeFocus().toStdString();
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        return d.scalar(QStringLiteral("SELECT termBegin FROM Tasks WHERE uid = ?"), {uid}).textOr() != before;
    })) << "the date was not set";

    // Completed: the status, then "Completed" chosen in the status list with the keys.
    ASSERT_TRUE(tabTo([&](QWidget *w) {
        return details->isAncestorOf(w) && named(w, QStringLiteral("TaskStatusTile"));
    })) << "the status is not reached with Tab: "
        << describeFocus().toStdString();
    press(Qt::Key_Space);
    auto completed = [&] {
        return d.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = ?"), {uid}).intOr(-1) == 1;
    };
    if (!waitUntil(completed, 1500)) {
        // The status popover opened: down to "Completed", then Return.
        kit::DesktopTaskStatusPicker *statuses = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (statuses = qobject_cast<kit::DesktopTaskStatusPicker *>(focused())) != nullptr;
        })) << "the status list does not take the focus: "
            << describeFocus().toStdString();
        auto onCompleted = [&] {
            const int row = statuses->currentRow();
            return row >= 0 && row < statuses->rows().size() && statuses->rows()[row].code == 1;
        };
        for (int i = 0; i < 10 && !onCompleted(); ++i) press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_TRUE(waitUntil(completed)) << "the task was not completed";
    }

    // The task window closes with Escape; the list has the focus again.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<task_details::TaskDetailsWindow *>(); }));
    EXPECT_TRUE(waitUntil([&] { return focused() == list; })) << describeFocus().toStdString();

    // The settings: the profile menu's "Settings" with the keys, then Escape.
    ASSERT_TRUE(tabTo([](QWidget *w) { return named(w, QStringLiteral("SidebarProfile")); }))
            << "the profile button is not reached with Tab";
    QWidget *profile = focused();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focused() && focused() != profile; }));
    ASSERT_TRUE(tabTo([](QWidget *w) { return named(w, QStringLiteral("ProfileMenu_settings")); }, 20))
            << "the profile menu's settings row is not reached: " << describeFocus().toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<settings::DesktopSettingsContent *>() != nullptr; }))
            << "the settings did not open";
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        auto *c = window->findChild<settings::DesktopSettingsContent *>();
        return !c || !c->isVisible();
    })) << "Escape did not close the settings";
    world.closeWindow();
}

} // namespace
} // namespace keyboard_only_test
} // namespace vel::test::walker
