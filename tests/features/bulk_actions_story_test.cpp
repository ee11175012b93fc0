// The selection bar of the Today list as the program wires it: two of my tasks chosen with
// Ctrl+A, then each of the bar's nine buttons. Every one opens its picker or dialog (the date
// picker whole, with its calendar and Save) or does its work, with the pickers' sources the app
// registers and nothing handed to the list by the test.

#include "features/walker/walker_world.h"

#include "core/helpers/task_buffer.h"
#include "core/locator/service_locator.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/tasks/task_db_fixture.h"
#include "desktop_ui/task_list/bulk_actions.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "screens/home/home_root_screen.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace vel::test {
namespace bulk_actions_story_test {

using walker::WalkerWorld;

// Searches all widgets of the process by object name, not just the test's own window, so a picker
// left open by one case would satisfy the next. Gives null while no widget of that name is
// visible, which lets a wait poll it.
QWidget *shown(const char *name) {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

class BulkActionsStory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.signIn());
        world.seedTasks();
    }
    // Covers a test that stops at a failed ASSERT, which skips the closeWindow at the end of the
    // loop.
    void TearDown() override { world.closeWindow(); }
    // Today with my two tasks of today, both chosen: the bar is up.
    DesktopTaskListView *chooseBoth() {
        // Has to run before the insert below, which adds the same uid WALK-TASK-2 again for each
        // button.
        world.resetTasks();
        const QString me = world.user->readUserLogin().value_or(WalkerWorld::login);
        // The zeros are no date pattern letters, so they pass into the text as they stand. The
        // byte arrays stay named locals because constData() points into them and must remain valid
        // until taskOf(row) has read the row.
        const QByteArray begin = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy 00:00:00")).toLatin1();
        const QByteArray end = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy 23:59:59")).toLatin1();
        TaskRow row{.uid = "WALK-TASK-2", .name = "Feed the cat", .customer = me, .performer = me};
        row.begin = row.customerBegin = begin.constData();
        row.end = row.customerEnd = end.constData();
        row.order = 2;
        const DbRow second = taskOf(row).toMap();
        world.db.database().execute(sql::insertSql(QStringLiteral("Tasks"), second), sql::rowParams(second));
        // The buffer is one shared instance. A copy status left in it would make the copy case
        // true before its button is clicked.
        TaskBufferOf<TaskElement>::instance().clearBuffer();
        world.openHome(HomeRootScreen::today);
        DesktopTaskListView *view = nullptr;
        waitUntil(
                [&] {
                    for (auto *v : world.window->findChildren<DesktopTaskListView *>())
                        if (v->isVisible() && v->listModel()->rowCount() >= 2) view = v;
                    return view != nullptr;
                },
                10000);
        // After a timeout the view is still null, and the caller's ASSERT_NE reports it.
        if (!view) return nullptr;
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        // The result of this wait is not looked at here; the caller's check of the count text
        // decides whether both tasks were chosen.
        waitUntil([&] { return view->selectionBar()->isVisible(); }, 5000);
        return view;
    }
    // A column name cannot be bound as an SQL parameter, so it is pasted into the text and should
    // be a literal from the test; the uid is bound.
    QString column(const char *uid, const char *name) {
        return world.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QLatin1String(name)),
                        {QString::fromLatin1(uid)})
                .textOr();
    }

    WalkerWorld world;
};

TEST_F(BulkActionsStory, EveryButtonOfTheSelectionBarOpensItsPickerOrDoesItsWork) {
    using A = DesktopTaskBulkAction;
    struct Case {
        A action;
        // Polled until true or timed out, so it may run many times and must change nothing.
        std::function<bool()> happened;
    };
    const std::vector<Case> cases = {
            {A::performer, [] { return shown("AssignPicker") != nullptr; }},
            {A::date,
             [] {
                 // Returning false just means another poll, so a picker that is still being laid
                 // out gets time to reach its full height.
                 QWidget *picker = shown("TermPicker");
                 if (!(picker && picker->height() > 200 && picker->findChild<QWidget *>("MonthCalendar") &&
                       picker->findChild<QWidget *>("MonthCalendar")->isVisible() &&
                       picker->findChild<QWidget *>("SaveButton") &&
                       picker->findChild<QWidget *>("SaveButton")->isVisible()))
                     return false;
                 // The month's last week (today among its days at the year's end) is not under the
                 // time field.
                 QWidget *calendar = picker->findChild<QWidget *>("MonthCalendar");
                 // Both positions are taken in global coordinates, so the two widgets need not
                 // share a parent. With the calendar at y 300 and 240 high, the time field must
                 // start at 540 or lower.
                 QWidget *time = picker->findChild<QWidget *>("StartTimeField");
                 return time && time->mapToGlobal(QPoint(0, 0)).y() >=
                         calendar->mapToGlobal(QPoint(0, calendar->height())).y();
             }},
            {A::color, [] { return shown("MarkerPicker") != nullptr; }},
            {A::tags, [] { return shown("TagPicker") != nullptr; }},
            {A::copy, [] { return TaskBufferOf<TaskElement>::instance().bufferStatus() == TaskBufferStatus::copy; }},
            {A::project, [] { return shown("ProjectPicker") != nullptr; }},
            {A::unread,
             [this] { return column("WALK-TASK-1", "isReaded") == "0" && column("WALK-TASK-2", "isReaded") == "0"; }},
            {A::share, [] { return shown("GrantAccessView") != nullptr; }},
            {A::remove, [] { return shown("DeleteDialog") != nullptr; }},
    };
    // A button added to the bar without a case here fails at once instead of going untested.
    ASSERT_EQ(desktopBulkBarActions().size(), qsizetype(cases.size()));
    for (const Case &c : cases) {
        SCOPED_TRACE(desktopBulkLabel(c.action).toStdString());
        DesktopTaskListView *view = chooseBoth();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->selectionBar()->countText(), QStringLiteral("Selected 2 tasks"));
        QAbstractButton *button = nullptr;
        for (QAbstractButton *b : view->selectionBar()->actionButtons())
            if (b->property("bulkAction").toInt() == int(c.action)) button = b;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        // EXPECT lets the remaining buttons run after one fails, while the ASSERTs above end the
        // whole test.
        EXPECT_TRUE(waitUntil(c.happened, 10000));
        world.closeWindow();
    }
}

} // namespace bulk_actions_story_test
} // namespace vel::test
