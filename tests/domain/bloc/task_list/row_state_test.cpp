#include "domain/bloc/task_list/drag_and_drop_state.h"
#include "domain/bloc/task_list/task_node.h"
#include "domain/bloc/task_list/task_update_controller.h"
#include "domain/bloc/today_calendar/calendar_dates.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(DragAndDropState, OnePulsePerNewDropPosition) {
    DragAndDropState s;
    int pulses = 0, notes = 0;
    s.haptic = [&] { ++pulses; };
    s.addListener([&] { ++notes; });
    s.setTargetUid(QStringLiteral("A"));
    notes = 0;
    s.setShowTopCursor(true);
    s.setShowTopCursor(true);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(notes, 1);
    s.setShowTopCursor(false);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(notes, 2);
    s.setShowBottomCursor(true); // same row, other side
    EXPECT_EQ(pulses, 2);
    s.setTargetUid(QStringLiteral("B"));
    s.setShowBottomCursor(true); // new row, same side
    EXPECT_EQ(pulses, 3);
    s.setTargetUid(QString());
    s.setTargetUid(QStringLiteral("B"));
    s.setShowBottomCursor(true); // the hint memory was forgotten
    EXPECT_EQ(pulses, 4);
    DragAndDropState other;
    EXPECT_TRUE(DragAndDropState::providerShouldNotify(other, s));
    other.setIsDragging(true);
    EXPECT_FALSE(DragAndDropState::providerShouldNotify(DragAndDropState(), other));
}

TEST(TaskUpdateController, DependentsWakeOnlyForTheirField) {
    TaskElement t;
    t.name = QStringLiteral("a");
    t.performerEmail = QStringLiteral("p@x.ru");
    t.notifyDetails = {{QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC), true},
                       {QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC), false}};
    int tagsList = 0, otherTags = 0;
    const auto old = TaskUpdateController::fromTask(t, {nullptr, &tagsList});
    TaskElement renamed = t;
    renamed.name = QStringLiteral("b");
    const auto next = TaskUpdateController::fromTask(renamed, {nullptr, &tagsList});
    EXPECT_FALSE(next.updateShouldNotifyDependent(old, {TaskField::isRead, TaskField::performerEmail}));
    EXPECT_TRUE(next.updateShouldNotifyDependent(old, {TaskField::name}));
    // A replaced tag list wakes tag dependents even with equal content.
    EXPECT_TRUE(TaskUpdateController::fromTask(t, {nullptr, &otherTags})
                        .updateShouldNotifyDependent(old, {TaskField::tags}));
    // Reminders: same order sleeps, another order wakes.
    EXPECT_FALSE(TaskUpdateController::fromTask(t, {nullptr, &tagsList})
                         .updateShouldNotifyDependent(old, {TaskField::notifyDetails}));
    TaskElement swapped = t;
    std::swap(swapped.notifyDetails[0], swapped.notifyDetails[1]);
    EXPECT_TRUE(TaskUpdateController::fromTask(swapped, {nullptr, &tagsList})
                        .updateShouldNotifyDependent(old, {TaskField::notifyDetails}));
    // Fields outside the snapshot never wake anyone.
    TaskElement collapsed = t;
    collapsed.collapsed = true;
    collapsed.prevStatus = 7;
    EXPECT_FALSE(TaskUpdateController::fromTask(collapsed, {nullptr, &tagsList}).updateShouldNotify(old));
    EXPECT_EQ(TaskUpdateController::aspects().size(), 50);
}

TEST(CalendarDates, TaskArgumentOfTheSelection) {
    const QDateTime monday(QDate(2024, 3, 11), QTime(15, 0), Qt::UTC);
    CalendarDates dates(monday);
    int notes = 0;
    dates.addListener([&] { ++notes; });
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::date);
    dates.selectedWeek = 11;
    const TaskArgument week = dates.taskArgument();
    ASSERT_EQ(week.taskType, TaskType::week);
    const auto &range = std::get<WeekRange>(week.currentValue);
    EXPECT_EQ(range.termBegin, QDateTime(QDate(2024, 3, 11), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(range.termEnd, QDateTime(QDate(2024, 3, 17), QTime(23, 59, 59), Qt::UTC));
    dates.selectedMonth = monday;
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::month); // the month wins
    dates.markedDays = {QDate(2024, 3, 12)};
    EXPECT_EQ(notes, 0);
    dates.setCalendarFormat(CalendarFormat::week);
    EXPECT_EQ(notes, 1);
}

// Uids match case-insensitively: the exact key first, otherwise the first key in insertion order
// whose upper case matches; the index follows additions and removals, and copies stay apart.
TEST(TaskMap, FindsKeysCaseInsensitivelyInInsertionOrder) {
    auto node = [](const char *uid) {
        TaskElement e;
        e.uid = QString::fromLatin1(uid);
        return std::make_shared<TaskNode>(e);
    };
    TaskMap map;
    map.insert(QStringLiteral("ab"), node("ab"));
    map.insert(QStringLiteral("AB"), node("AB"));
    EXPECT_EQ(map.findKey(QStringLiteral("AB")), QStringLiteral("AB"));
    EXPECT_EQ(map.findKey(QStringLiteral("aB")), QStringLiteral("ab"));
    EXPECT_EQ(map.findKey(QStringLiteral("cd")), std::nullopt);
    const TaskMap before = map;
    map.remove(QStringLiteral("ab"));
    map.insert(QStringLiteral("cd"), node("cd"));
    EXPECT_EQ(map.findKey(QStringLiteral("aB")), QStringLiteral("AB"));
    EXPECT_EQ(map.findKey(QStringLiteral("CD")), QStringLiteral("cd"));
    EXPECT_EQ(before.findKey(QStringLiteral("aB")), QStringLiteral("ab"));
    EXPECT_EQ(before.findKey(QStringLiteral("CD")), std::nullopt);
}
