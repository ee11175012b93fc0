/*
 * Checks the small value and notifier types behind a task row and the calendar: when a change is
 * announced, to whom, and how uids are looked up. The notifier tests count callbacks after each
 * setter call. The snapshot tests build an old and a new snapshot and ask the new one whether
 * dependents on given fields must wake. The uid tests look keys up in other letter cases while
 * keys come and go. Within a test the steps build on each other, so moving one changes the counts
 * expected after it.
 */
#include "domain/bloc/task_list/drag_and_drop_state.h"
#include "domain/bloc/task_list/task_node.h"
#include "domain/bloc/task_list/task_update_controller.h"
#include "domain/bloc/today_calendar/calendar_dates.h"
#include "domain/bloc/today_calendar/calendar_dates_provider.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(DragAndDropState, OnePulsePerNewDropPosition) {
    DragAndDropState s;
    int pulses = 0, notes = 0;
    s.haptic = [&] { ++pulses; };
    s.addListener([&] { ++notes; });
    s.setTargetUid(QStringLiteral("A"));
    // Zeroed here so that the count below covers the cursor setters alone, whatever choosing the
    // target announced.
    notes = 0;
    s.setShowTopCursor(true);
    // Repeating the same value is silent: one pulse and one notification for the two calls.
    s.setShowTopCursor(true);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(notes, 1);
    // Hiding a cursor notifies listeners but gives no pulse, so the two counters part here.
    s.setShowTopCursor(false);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(notes, 2);
    s.setShowBottomCursor(true); // same row, other side
    EXPECT_EQ(pulses, 2);
    s.setTargetUid(QStringLiteral("B"));
    s.setShowBottomCursor(true); // new row, same side
    EXPECT_EQ(pulses, 3);
    // Row B with the bottom cursor has already had pulse 3. Passing through a null target makes
    // the same position count as new, which gives pulse 4.
    s.setTargetUid(QString());
    s.setTargetUid(QStringLiteral("B"));
    s.setShowBottomCursor(true); // the hint memory was forgotten
    EXPECT_EQ(pulses, 4);
    DragAndDropState other;
    EXPECT_TRUE(DragAndDropState::providerShouldNotify(other, s));
    // The two states differ in the dragging flag alone, and that difference does not wake the
    // provider's dependents.
    other.setIsDragging(true);
    EXPECT_FALSE(DragAndDropState::providerShouldNotify(DragAndDropState(), other));
}

TEST(TaskUpdateController, DependentsWakeOnlyForTheirField) {
    TaskElement t;
    t.name = QStringLiteral("a");
    t.performerEmail = QStringLiteral("p@x.ru");
    t.notifyDetails = {{QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC), true},
                       {QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC), false}};
    // Both ints are 0 and serve only through their addresses, which tell one tag list from
    // another.
    int tagsList = 0, otherTags = 0;
    // The baseline for every comparison below: the newer snapshot is the receiver and this one the
    // argument.
    const auto old = TaskUpdateController::fromTask(t, {nullptr, &tagsList});
    TaskElement renamed = t;
    renamed.name = QStringLiteral("b");
    const auto next = TaskUpdateController::fromTask(renamed, {nullptr, &tagsList});
    // The name did change, but a dependent registered for other fields stays asleep.
    EXPECT_FALSE(next.updateShouldNotifyDependent(old, {TaskField::isRead, TaskField::performerEmail}));
    EXPECT_TRUE(next.updateShouldNotifyDependent(old, {TaskField::name}));
    // A replaced tag list wakes tag dependents even with equal content.
    EXPECT_TRUE(TaskUpdateController::fromTask(t, {nullptr, &otherTags})
                        .updateShouldNotifyDependent(old, {TaskField::tags}));
    // Reminders: same order sleeps, another order wakes.
    EXPECT_FALSE(TaskUpdateController::fromTask(t, {nullptr, &tagsList})
                         .updateShouldNotifyDependent(old, {TaskField::notifyDetails}));
    // The same two reminders in reverse order, so the comparison goes position by position and not
    // by content as a set.
    TaskElement swapped = t;
    std::swap(swapped.notifyDetails[0], swapped.notifyDetails[1]);
    EXPECT_TRUE(TaskUpdateController::fromTask(swapped, {nullptr, &tagsList})
                        .updateShouldNotifyDependent(old, {TaskField::notifyDetails}));
    // Fields outside the snapshot never wake anyone.
    TaskElement collapsed = t;
    collapsed.collapsed = true;
    collapsed.prevStatus = 7;
    EXPECT_FALSE(TaskUpdateController::fromTask(collapsed, {nullptr, &tagsList}).updateShouldNotify(old));
    // Pins the number of aspects, so adding or removing one has to be matched here.
    EXPECT_EQ(TaskUpdateController::aspects().size(), 50);
}

TEST(CalendarDates, TaskArgumentOfTheSelection) {
    // A Monday that opens ISO week 11 of 2024. The 15:00 shows below that the week's range starts
    // at midnight and does not inherit the time of day.
    const QDateTime monday(QDate(2024, 3, 11), QTime(15, 0), Qt::UTC);
    CalendarDates dates(monday);
    int notes = 0;
    dates.addListener([&] { ++notes; });
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::date);
    // Plain fields are assigned without notifying; only the setter at the end of the test raises
    // the count from 0 to 1.
    dates.selectedWeek = 11;
    const TaskArgument week = dates.taskArgument();
    // Must stop the test on a mismatch, since std::get throws when the variant holds another
    // alternative.
    ASSERT_EQ(week.taskType, TaskType::week);
    const auto &range = std::get<WeekRange>(week.currentValue);
    EXPECT_EQ(range.termBegin, QDateTime(QDate(2024, 3, 11), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(range.termEnd, QDateTime(QDate(2024, 3, 17), QTime(23, 59, 59), Qt::UTC));
    // The week is still 11 here, so both selections compete.
    dates.selectedMonth = monday;
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::month); // the month wins
    dates.markedDays = {QDate(2024, 3, 12)};
    EXPECT_EQ(notes, 0);
    dates.setCalendarFormat(CalendarFormat::week);
    EXPECT_EQ(notes, 1);
}

TEST(CalendarDatesProvider, DependantsWakeOnlyForTheirAspect) {
    using P = CalendarDatesProvider;
    using A = CalendarDatesAspect;
    // The calendar year of this date is 2024 while its ISO week belongs to 2025, which makes the
    // year rules below give different answers.
    const QDateTime monday(QDate(2024, 12, 30), QTime(0, 0), Qt::UTC); // week 1 of 2025
    CalendarDates dates(monday);
    dates.selectedWeek = 1;
    dates.setSelectedYear(2025);
    dates.selectedMonth = monday;
    // The creators expose the week and the month by their own rules.
    EXPECT_EQ(P::from(dates, P::WeekExposure::always, true, false).selectedWeek, 1);
    // The selected year is 2025 but the selected date lies in 2024, so the week is withheld. Once
    // the year is set to 2024 below, the same call exposes week 1.
    EXPECT_FALSE(P::from(dates, P::WeekExposure::whileYearOfSelectedDate, true, false).selectedWeek);
    EXPECT_FALSE(P::from(dates, P::WeekExposure::whileYearOfFocusedDay, false, false).selectedMonth);
    dates.setSelectedYear(2024);
    EXPECT_EQ(P::from(dates, P::WeekExposure::whileYearOfSelectedDate, true, false).selectedWeek, 1);

    // A snapshot keeps its own values: changing the format on the shared object afterwards leaves
    // this one with the old format.
    const P before = P::from(dates, P::WeekExposure::always, true, false);
    dates.setCalendarFormat(CalendarFormat::week);
    const P after = P::from(dates, P::WeekExposure::always, true, false);
    EXPECT_FALSE(after.updateShouldNotifyDependent(before, {A::focusedDay}));
    // One changed aspect among those listed is enough to wake the dependent.
    EXPECT_TRUE(after.updateShouldNotifyDependent(before, {A::focusedDay, A::calendarFormat}));
    EXPECT_TRUE(after.updateShouldNotify(before));
    // A new query or another shared object alone tells nobody; the drag flag wakes its dependants.
    CalendarDates other(monday);
    // Starts as a copy of the newer snapshot, so only the pointer and the query replaced next can
    // differ.
    P swapped = after;
    swapped.sharedData = &other;
    swapped.getUniqueTerms = [](QDateTime, QDateTime, QString) -> QCoro::Task<QList<QDate>> { co_return {}; };
    EXPECT_FALSE(swapped.updateShouldNotify(after));
    P dragging = after;
    dragging.isDragStarted = true;
    EXPECT_TRUE(dragging.updateShouldNotifyDependent(after, {A::isDragStarted}));
    EXPECT_FALSE(dragging.updateShouldNotifyDependent(after, {A::selectedDate, A::selectedWeek, A::selectedMonth}));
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
    // The exact key wins even though "ab" was inserted earlier.
    EXPECT_EQ(map.findKey(QStringLiteral("AB")), QStringLiteral("AB"));
    // No key is spelled "aB", so insertion order decides between the two candidates.
    EXPECT_EQ(map.findKey(QStringLiteral("aB")), QStringLiteral("ab"));
    EXPECT_EQ(map.findKey(QStringLiteral("cd")), std::nullopt);
    // Copied after lookups have run on the original, so the changes that follow also show that the
    // copy's lookups do not follow the original's.
    const TaskMap before = map;
    map.remove(QStringLiteral("ab"));
    map.insert(QStringLiteral("cd"), node("cd"));
    EXPECT_EQ(map.findKey(QStringLiteral("aB")), QStringLiteral("AB"));
    EXPECT_EQ(map.findKey(QStringLiteral("CD")), QStringLiteral("cd"));
    EXPECT_EQ(before.findKey(QStringLiteral("aB")), QStringLiteral("ab"));
    EXPECT_EQ(before.findKey(QStringLiteral("CD")), std::nullopt);
}

// Keys in one ASCII letter case are found by their two forms; a key in mixed case (or beyond
// ASCII) switches the map to its upper-case index, and removing it switches back.
TEST(TaskMap, FindsKeysAcrossMixedAndSingleCaseKeys) {
    auto node = [](const QString &uid) {
        TaskElement e;
        e.uid = uid;
        return std::make_shared<TaskNode>(e);
    };
    TaskMap map;
    map.insert(QStringLiteral("0a1b-c2"), node(QStringLiteral("0a1b-c2")));
    // A uid without letters is the same in upper and lower case, so its two forms coincide.
    map.insert(QStringLiteral("12-34"), node(QStringLiteral("12-34")));
    EXPECT_EQ(map.findKey(QStringLiteral("0A1B-C2")), QStringLiteral("0a1b-c2"));
    // The query is in mixed case although every stored key is in a single case; it must still
    // match.
    EXPECT_EQ(map.findKey(QStringLiteral("0A1b-C2")), QStringLiteral("0a1b-c2"));
    EXPECT_EQ(map.findKey(QStringLiteral("12-34")), QStringLiteral("12-34"));
    EXPECT_EQ(map.findKey(QStringLiteral("0a1b-c3")), std::nullopt);
    // A mixed key read in the other case, then a key beyond ASCII.
    map.insert(QStringLiteral("Mixed-Key"), node(QStringLiteral("Mixed-Key")));
    EXPECT_EQ(map.findKey(QStringLiteral("MIXED-KEY")), QStringLiteral("Mixed-Key"));
    EXPECT_EQ(map.findKey(QStringLiteral("mixed-key")), QStringLiteral("Mixed-Key"));
    // Single-case keys must stay reachable while a mixed-case key is present.
    EXPECT_EQ(map.findKey(QStringLiteral("0A1B-C2")), QStringLiteral("0a1b-c2"));
    map.remove(QStringLiteral("Mixed-Key"));
    EXPECT_EQ(map.findKey(QStringLiteral("mixed-key")), std::nullopt);
    // Matching this key needs Unicode case mapping, as ASCII folding would leave "ä" and "Ä"
    // different.
    map.insert(QStringLiteral("äb"), node(QStringLiteral("äb")));
    EXPECT_EQ(map.findKey(QStringLiteral("ÄB")), QStringLiteral("äb"));
    EXPECT_EQ(map.findKey(QStringLiteral("0A1B-C2")), QStringLiteral("0a1b-c2"));
    map.remove(QStringLiteral("äb"));
    EXPECT_EQ(map.findKey(QStringLiteral("ÄB")), std::nullopt);
    // Both single-case forms of one uid: the one put in first, whichever it is.
    map.insert(QStringLiteral("EF"), node(QStringLiteral("EF")));
    map.insert(QStringLiteral("ef"), node(QStringLiteral("ef")));
    EXPECT_EQ(map.findKey(QStringLiteral("eF")), QStringLiteral("EF"));
    // Removing and inserting again moves "EF" behind "ef", so the same query now answers "ef". A
    // replaced key does not get its old place back.
    map.remove(QStringLiteral("EF"));
    map.insert(QStringLiteral("EF"), node(QStringLiteral("EF")));
    EXPECT_EQ(map.findKey(QStringLiteral("eF")), QStringLiteral("ef"));
}

TEST(CaselessUidSet, MatchesInAnyLetterCase) {
    // Covers a mixed-case uid, one beyond ASCII and one without letters.
    const QStringList uids{QStringLiteral("0a1b-C2"), QStringLiteral("ÄB"), QStringLiteral("12-34")};
    const CaselessUidSet set(uids.cbegin(), uids.cend());
    struct Case {
        const char *uid;
        bool in;
    };
    // "ab" must miss although "ÄB" is a member: letter case is ignored, accents are not. The
    // literals are read as UTF-8, because "ä" takes two bytes there.
    for (const Case &c : {Case{"0A1B-C2", true}, Case{"0a1b-c2", true}, Case{"0A1b-c2", true}, Case{"0a1b-c3", false},
                          Case{"äb", true}, Case{"Äb", true}, Case{"ab", false}, Case{"12-34", true}, Case{"", false}})
        EXPECT_EQ(set.contains(QString::fromUtf8(c.uid)), c.in) << c.uid;
    // A default-constructed set holds nothing, so even a uid found in the filled set above is
    // missing.
    EXPECT_FALSE(CaselessUidSet().contains(QStringLiteral("12-34")));
}
