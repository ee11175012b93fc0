// The calendar's month, year and ten-year views and the filter sheet with its selectors, with
// real widgets, a real database file and the fixed clock of the calendar fixture.

#include "../../domain/bloc/calendar/calendar_fixture.h"
#include "../support/kit_window.h"
#include "support/failing_settings.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "screens/widgets/kit/navigator.h"
#include "support/wait.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_filter_sheet.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/calendar/calendar_ten_year_view.h"
#include "screens/calendar/calendar_year_view.h"
#include "screens/calendar/data_grid.h"
#include "screens/widgets/base/base_controls.h"
#include <QScrollArea>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>

using namespace vel;
using namespace vel::calendar;
using namespace vel::test;

namespace calendar_grids_test {

// UTC on both the input and the expected side keeps the comparisons free of the machine's time
// zone; leaving out the time gives midnight, which several checks below rely on.
QDateTime on(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// The uid doubles as the name, so checks can tell tasks apart by one short string. kMe is both
// customer and performer, matching the login the views and sources get; order breaks ties between
// tasks with equal dates.
TaskElement span(const QString &uid, QDateTime b, QDateTime e, int order = 0) {
    TaskElement t;
    t.uid = uid;
    t.name = uid;
    t.customerEmail = kMe;
    t.performerEmail = kMe;
    t.termBegin = b;
    t.termEnd = e;
    t.orderNew = order;
    t.canShow = true;
    return t;
}

// Reads a setting as text whether it is held as a number or a string, so the number 1 and the
// string "1" compare alike. Any other alternative gives "?", which fails a comparison instead of
// throwing.
QString asText(const SettingValue &v) {
    if (const auto *i = std::get_if<qint64>(&v)) return QString::number(*i);
    if (const auto *t = std::get_if<QString>(&v)) return *t;
    return QStringLiteral("?");
}

void clickAt(QWidget *w, QPointF pos) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos.toPoint()); }

// ---- month ----------------------------------------------------------------------------------

TEST(CalendarMonthTest, PagesRunFromJanuary2020ToJanuary2050) {
    // Thirty years of twelve months plus January 2050 itself make 361 pages, numbered 0 to 360.
    // March 2021 is 12 + 2 = 14, and a date past the end, such as June 2051, is held at the last
    // page.
    EXPECT_EQ(month_layout::pageCount(), 361);
    EXPECT_EQ(month_layout::pageOf(QDate(2021, 3, 1)), 14);
    EXPECT_EQ(month_layout::pageOf(QDate(2050, 1, 1)), 360);
    EXPECT_EQ(month_layout::pageOf(QDate(2051, 6, 1)), 360);
    EXPECT_EQ(month_layout::monthOfPage(14), on(2021, 3, 1));
    // The range counts started 24-hour periods, not dates: 4 March 10:00 to 5 March 09:00 is 23
    // hours and gives 1, while ending at 11:00 makes 25 hours and gives 2, though both cross a
    // single midnight.
    EXPECT_EQ(month_layout::dayRange(on(2024, 3, 4, 10), on(2024, 3, 5, 9)), 1);
    EXPECT_EQ(month_layout::dayRange(on(2024, 3, 4, 10), on(2024, 3, 5, 11)), 2);
}

TEST(CalendarMonthTest, LanesCountersAndWeekSplits) {
    // With the grid starting on 26 February, row 1 holds 4 to 10 March and row 2 holds 11 to 17
    // March; the row numbers passed to rowBars below depend on this.
    const QList<QDateTime> days = calendar_dates::datesOfMonths(on(2024, 3, 1)); // starts Monday 26 February
    // All n tasks share the same hour, so they compete for lanes on one day and the number of
    // lanes is the sole limit.
    auto oneDay = [](int n) {
        QList<TaskElement> out;
        for (int i = 0; i < n; ++i) out << span(QStringLiteral("W%1").arg(i), on(2024, 3, 6, 9), on(2024, 3, 6, 10));
        return out;
    };
    // Wednesday 6 March lies in row 1.
    auto five = month_layout::rowBars(oneDay(5), days, 1, kMe);
    // Five tasks give four entries: three ordinary bars in lanes 0 to 2 and a counter in lane 3
    // for the other two.
    ASSERT_EQ(five.size(), 4);
    EXPECT_EQ(std::count_if(five.begin(), five.end(), [](const auto &b) { return b.hiddenCount == 0; }), 3);
    EXPECT_EQ(five[3].lane, 3);
    // The counter's hiddenCount leaves out one of the tasks it stands for, hence the + 1 to reach
    // the number on the label. The year view's summary counts differently: there hiddenCount is
    // the whole number.
    EXPECT_EQ(five[3].hiddenCount + 1, 2); // "+2"
    // Exactly four tasks need no counter, so lane 3 carries a real bar. Reserving that lane for
    // the counter in every case would break this.
    auto four = month_layout::rowBars(oneDay(4), days, 1, kMe);
    EXPECT_EQ(std::count_if(four.begin(), four.end(), [](const auto &b) { return b.hiddenCount == 0; }), 4);

    // Saturday 9 10:00 to Tuesday 12 15:00: two days in row 1, two in row 2.
    const QList<TaskElement> weekend{span(QStringLiteral("S"), on(2024, 3, 9, 10), on(2024, 3, 12, 15))};
    auto r1 = month_layout::rowBars(weekend, days, 1, kMe), r2 = month_layout::rowBars(weekend, days, 2, kMe);
    ASSERT_EQ(r1.size(), 1);
    ASSERT_EQ(r2.size(), 1);
    // Columns count from Monday as 0: Saturday is 5 and the bar covers Saturday and Sunday. The
    // rest of the task starts again at column 0 of the next row, for Monday and Tuesday.
    EXPECT_EQ(std::pair(r1[0].left, r1[0].span), std::pair(5, 2));
    EXPECT_EQ(std::pair(r2[0].left, r2[0].span), std::pair(0, 2));

    // The longer task takes lane 0 even when listed second.
    const QList<TaskElement> pair{span(QStringLiteral("one"), on(2024, 3, 11, 9), on(2024, 3, 11, 10)),
                                  span(QStringLiteral("three"), on(2024, 3, 11, 9), on(2024, 3, 13, 10))};
    auto r = month_layout::rowBars(pair, days, 2, kMe);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].task.uid, QStringLiteral("three"));
    EXPECT_EQ(r[0].lane, 0);
    EXPECT_EQ(r[1].lane, 1);
}

// The language is declared before the window, so it is set when the window is built and restored
// after the window is gone. Both are destroyed before the base fixture, so widgets parented to the
// window's page go before the fixture's own members.
class CalendarGridsTest : public CalendarFixture {
protected:
    ScopedLanguage lang{QStringLiteral("en")};
    KitWindow window;
};

TEST_F(CalendarGridsTest, AMonthDayTapOpensTheDayAtOneMinutePastOneAndAPressOffersTheWholeDay) {
    auto *v = new MonthView(window.page);
    v->setGeometry(0, 0, 900, 650);
    v->show();
    std::optional<QDateTime> opened, begin, end;
    std::optional<std::pair<QDateTime, int>> changed;
    MonthViewInputs in;
    in.today = QDate(2024, 3, 5);
    // The time part matters: a month date at exactly midnight is ignored by the view, so the one
    // second here is enough to make it follow the date to March 2024.
    in.monthDate = on(2024, 3, 5, 10, 0, 1);
    in.login = kMe;
    in.onDayTap = [&](QDateTime d) { opened = d; };
    in.onMonthChanged = [&](QDateTime d, int i) { changed = std::pair(d, i); };
    in.addTask = [&](QDateTime b, QDateTime e, std::optional<MarkerElement>) { begin = b, end = e; };
    v->setInputs(in);
    QApplication::processEvents();
    EXPECT_EQ(v->currentIndex(), month_layout::pageOf(QDate(2024, 3, 1)));
    const QRectF seventh = v->page()->dayRect(QDate(2024, 3, 7));
    ASSERT_FALSE(seventh.isEmpty());
    clickAt(v->page(), seventh.center() + QPointF(0, 30));
    ASSERT_TRUE(opened);
    // A tap hands over 01:01:00 of the day, not midnight.
    EXPECT_EQ(*opened, on(2024, 3, 7, 1, 1, 0));

    // Press and release are sent apart with the event loop running in between, so the press lasts
    // 600 ms and counts as a long press; mouseClick would give a tap again.
    QTest::mousePress(v->page(), Qt::LeftButton, Qt::NoModifier, (seventh.center() + QPointF(0, 30)).toPoint());
    QTest::qWait(600);
    QTest::mouseRelease(v->page(), Qt::LeftButton, Qt::NoModifier, (seventh.center() + QPointF(0, 30)).toPoint());
    ASSERT_TRUE(begin);
    EXPECT_EQ(*begin, on(2024, 3, 7));
    // The end is the last second of the same day, not midnight of the next, so the offered task
    // stays within one date.
    EXPECT_EQ(*end, on(2024, 3, 7, 23, 59, 59));

    // The arrows page by month and report it; a month date at 00:00:00 leaves the page alone.
    v->moveByMonths(1);
    ASSERT_TRUE(changed);
    // The reported month is its first day at 00:00:00, the very form that setInputs ignores.
    // Passing a reported month back in therefore does not move the page.
    EXPECT_EQ(changed->first, on(2024, 4, 1));
    in.monthDate = on(2024, 6, 1);
    v->setInputs(in);
    EXPECT_EQ(v->currentMonth(), on(2024, 4, 1));
    // The same June date with a time of day does move the page, which shows that the time, not the
    // month, made the difference. currentMonth still gives the first day at midnight.
    in.monthDate = on(2024, 6, 1, 14, 30, 15);
    v->setInputs(in);
    EXPECT_EQ(v->currentMonth(), on(2024, 6, 1));
}

// ---- year -----------------------------------------------------------------------------------

TEST(CalendarYearTest, LanesKeepTheirPlaceAcrossTheMonth) {
    // "long" ends at 23:59:59 on the 10th and "after" starts at midnight on the 11th, so they
    // touch without overlapping and can share level 0. "b" is listed before "a" but has the larger
    // order.
    const QList<TaskElement> tasks{span(QStringLiteral("long"), on(2024, 5, 3), on(2024, 5, 10, 23, 59, 59)),
                                   span(QStringLiteral("short"), on(2024, 5, 5), on(2024, 5, 6, 23, 59, 59)),
                                   span(QStringLiteral("after"), on(2024, 5, 11), on(2024, 5, 11, 23, 59, 59)),
                                   span(QStringLiteral("b"), on(2024, 5, 20, 9), on(2024, 5, 20, 10), 2),
                                   span(QStringLiteral("a"), on(2024, 5, 20, 9), on(2024, 5, 20, 10), 1)};
    QList<year_layout::Range> ranges;
    for (const auto &t : tasks) ranges << std::pair(t.termBegin, t.termEnd);
    const int offset = year_layout::monthOffset(2024, 5); // 1 May 2024 is a Wednesday
    EXPECT_EQ(offset, 2);
    // The index list puts "short" ahead of "long", yet "long" still gets level 0 because it starts
    // earlier. The order in which the indexes are passed must not decide the levels.
    const auto layout = year_layout::buildYearMonthTaskLayout(31, offset, 5, 2024, ranges, {1, 0, 2, 3, 4}, tasks);
    EXPECT_EQ(layout.levelByTask.value(0), 0);
    EXPECT_EQ(layout.levelByTask.value(1), 1);
    EXPECT_EQ(layout.levelByTask.value(2), 0);
    EXPECT_EQ(layout.levelByTask.value(4), 0); // equal dates: the smaller order first
    EXPECT_EQ(layout.levelByTask.value(3), 1);
    // Slots count from the Monday column, so a day lies at offset + day - 1: the 3rd is slot 2 + 2
    // = 4. "short" starts on the 5th, which leaves "long" alone here.
    EXPECT_EQ(layout.bySlot[offset + 2].size(), 1); // the 3rd
    // The number of levels is the highest level plus one; "short" and "b" both reach level 1.
    EXPECT_EQ(layout.requiredLevels(), 2);
    EXPECT_EQ(year_layout::monthOffset(2024, 1), 0);
    EXPECT_EQ(year_layout::daysInMonth(2024, 2), 29);
    // 2100 divides by 100 but not by 400, so it is no leap year, unlike 2024 above.
    EXPECT_EQ(year_layout::daysInMonth(2100, 2), 28);
}

TEST(CalendarYearTest, RowsStartAtTheSelectedMonthAndADayCarriesThreeBarsAndASummary) {
    // The start month is 6, so the twelve rows run from June 2025 to May 2026 and rows 7 to 11
    // belong to the following year.
    year_layout::YearSource source(2025, 6, QDate(2025, 6, 10), kMe);
    QList<TaskElement> tasks;
    for (int i = 0; i < 5; ++i)
        tasks << span(QStringLiteral("T%1").arg(i), on(2025, 7, 2, 9 + i), on(2025, 7, 2, 10 + i));
    // Five distinct tasks remain once the copy is dropped. Were the copy counted, the summary
    // below would hide 3 instead of 2.
    tasks << tasks.first(); // an equal copy counts once
    source.yearChanged(2025, tasks);
    // The tasks are handed over first and the rows are read after rebuild.
    source.rebuild();
    ASSERT_EQ(source.rows().size(), 12);
    EXPECT_EQ(std::pair(source.rows()[0].year, source.rows()[0].month), std::pair(2025, 6));
    EXPECT_EQ(std::pair(source.rows()[11].year, source.rows()[11].month), std::pair(2026, 5));
    const auto &july = source.rows()[1];
    // 1 July 2025 is a Tuesday, so the offset is 1 and the 2nd lies in column 2.
    const int col = year_layout::monthOffset(2025, 7) + 1;
    ASSERT_EQ(july.cells[col].day, 2);
    ASSERT_EQ(july.cells[col].entries.size(), 4);
    // A task index of -1 marks the summary entry, so code that walks the entries must test for it
    // before looking the task up. Its hiddenCount is the full number left out: 5 - 3 = 2.
    EXPECT_EQ(july.cells[col].entries[3].task, -1);
    EXPECT_EQ(july.cells[col].entries[3].hiddenCount, 2);
    // The summary takes a level of its own beside the three bars, so the row has to make room for
    // four.
    EXPECT_EQ(source.monthLevels()[1], 4);
    EXPECT_EQ(source.monthLevels()[0], 0);
    // A row has 38 cells, numbered 0 to 37. The latest possible start, a Sunday, puts the 31st in
    // column 6 + 30 = 36, so the last cell holds no day, which is shown as day 0.
    EXPECT_EQ(july.cells[37].day, 0);
}

TEST(CalendarYearTest, ColumnsFillTheWidthUntilTheirMinimumAndBusyMonthsGrow) {
    // The 38 day columns share the width less 40. For 960 that is about 24.2, so the minimum of 28
    // applies; for 1180 it is 1140 / 38 = 30.
    EXPECT_DOUBLE_EQ(year_layout::dayWidth(960, 1.0), 28);
    EXPECT_DOUBLE_EQ(year_layout::dayWidth(1180, 1.0), 30);
    const double base = year_layout::baseRowHeight(684, 1.0);
    EXPECT_NEAR(base, 54.67, 0.01);
    // Four levels need more than the base height, so the row grows to 120. A month without tasks
    // keeps the base height instead of shrinking.
    EXPECT_DOUBLE_EQ(year_layout::monthRowHeight(base, 4, 1.0), 120);
    EXPECT_DOUBLE_EQ(year_layout::monthRowHeight(base, 0, 1.0), base);
}

TEST_F(CalendarGridsTest, TheYearGridOpensTheTappedDayAndBarsTheFirstDayOfATimedTask) {
    auto *v = new CalendarYearView(nullptr, window.page);
    v->setGeometry(0, 0, 1000, 700);
    v->show();
    std::optional<QDateTime> opened;
    YearViewInputs in;
    in.year = 2025;
    in.startMonth = 6;
    in.today = QDate(2025, 6, 10);
    in.tasksQueryIndex = 3;
    in.login = kMe;
    in.tasks = {span(QStringLiteral("timed"), on(2025, 6, 12, 10), on(2025, 6, 13, 18))};
    in.onDayTap = [&](QDateTime d) { opened = d; };
    v->setInputs(in);
    // setInputs returns while the rows are still being built, so the grid and its cells are read
    // after the wait.
    EXPECT_TRUE(v->isBuilding());
    ASSERT_TRUE(waitUntil([&] { return !v->isBuilding(); }));
    DataGrid *g = v->grid();
    // The day columns are at their minimum: the grid scrolls sideways.
    EXPECT_DOUBLE_EQ(g->columns()[CalendarYearView::kFirstDayColumn].width,
                     std::max(28.0, (g->viewport()->width() - 40.0) / 38));
    // At the minimum width the day columns alone take 38 * 28 = 1064, more than the view's 1000.
    EXPECT_GT(g->horizontalScrollBar()->maximum(), 0);

    // 15 March lies in the row of March 2026 (rows after December belong to the next year).
    const int march = 9, col = CalendarYearView::kFirstDayColumn + year_layout::monthOffset(2026, 3) + 14;
    // Scrolling to the end makes the tap depend on the scroll offset being taken into account. The
    // cell's rectangle is read afterwards because it is used as a position in the viewport.
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    clickAt(g->viewport(), g->cellRect(march, col).center());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, on(2026, 3, 15));

    // A task starting at 10:00 is a bar in its first day's cell, and a tap on it names it.
    g->horizontalScrollBar()->setValue(0);
    // 1 June 2025 is a Sunday, offset 6, so the 12th is at 6 + 11 = 17 day columns from the first.
    const int first = CalendarYearView::kFirstDayColumn + year_layout::monthOffset(2025, 6) + 11;
    // Cleared so that the check below proves a tap on a bar does not open the day as well.
    opened.reset();
    const QRectF cell = g->cellRect(0, first);
    std::optional<QString> tapped;
    QObject::connect(g, &DataGrid::barTapped, [&](int, int, const QString &id) { tapped = id; });
    clickAt(g->viewport(), QPointF(cell.center().x(), cell.top() + 34));
    // The bar's id is "0", not the task's uid "timed", so a handler can't treat it as a uid.
    EXPECT_EQ(tapped, QStringLiteral("0"));
    EXPECT_FALSE(opened);

    // The same list again leaves the grid alone; a new year rebuilds even with an equal list.
    in.year = 2026;
    // The tasks are the same as before and the year alone differs; comparing the lists and nothing
    // else would skip this rebuild and keep the old rows.
    v->setInputs(in);
    EXPECT_TRUE(v->isBuilding());
    EXPECT_TRUE(waitUntil([&] { return !v->isBuilding(); })) << "the placeholder stays";
    EXPECT_EQ(v->source().year(), 2026);
}

// ---- ten years ------------------------------------------------------------------------------

TEST(CalendarTenYearTest, QuarterCellsLevelsAndFingerprint) {
    // A month is cut into four cells and the days per cell are rounded up: 28 / 4 = 7, but 29 days
    // need 8.
    EXPECT_EQ(ten_year_layout::daysPerCell(2021, 2), 7);
    EXPECT_EQ(ten_year_layout::daysPerCell(2024, 2), 8);
    // The days come in pairs, the first and last day of each quarter, so i / 2 is the expected
    // quarter.
    const int cells[] = {1, 7, 8, 14, 15, 21, 22, 28};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ten_year_layout::quarterOf(2021, 2, cells[i]), i / 2) << cells[i];

    ten_year_layout::TenYearSource source(kMe);
    // The first update reports a change even with no tasks, since nothing has been drawn yet; the
    // same input again reports none.
    EXPECT_TRUE(source.update(2025, {}));
    // The start year comes first, then one count for each of the ten rows. With no tasks, nothing
    // follows the last separator.
    EXPECT_EQ(source.fingerprint(), QStringLiteral("2025|0,0,0,0,0,0,0,0,0,0|"));
    EXPECT_FALSE(source.update(2025, {}));

    // A in March's cells 1-2, then B in cell 2, then C in cell 4.
    QList<TaskElement> tasks{span(QStringLiteral("A"), on(2025, 3, 2), on(2025, 3, 12)),
                             span(QStringLiteral("B"), on(2025, 3, 10), on(2025, 3, 11)),
                             span(QStringLiteral("C"), on(2025, 3, 28), on(2025, 3, 29))};
    // March has 31 days, so a cell holds 8: days 1-8 are cell 8, 9-16 cell 9, 17-24 cell 10 and
    // the rest cell 11, counting four cells a month from January. A thus covers cells 8 and 9.
    EXPECT_TRUE(source.update(2025, tasks));
    const auto &row = source.rows()[0];
    EXPECT_EQ(row.cells[8].front().level, 0);
    EXPECT_EQ(row.cells[9].back().level, 1);
    EXPECT_EQ(row.cells[11].front().level, 0);
    // The count is the largest number of tasks in one cell, here A and B in cell 9, not the three
    // tasks of the year.
    EXPECT_EQ(source.rowTaskCounts()[0], 2);
    // A new name changes what is drawn, so the grid refreshes.
    tasks[1].name = QStringLiteral("renamed");
    EXPECT_TRUE(source.update(2025, tasks));
    EXPECT_FALSE(source.update(2025, tasks));
}

TEST(CalendarTenYearTest, RowsAreTallEnoughForTheirHighestLevel) {
    // A and C hold level 0 in cells 1 and 3; B (cells 2-3) takes level 1; T (cells 1-2) finds
    // level 0 taken in cell 1 and level 1 in cell 2: level 2, though no cell holds three tasks.
    ten_year_layout::TenYearSource source(kMe);
    source.update(2025,
                  {span(QStringLiteral("A"), on(2025, 1, 1), on(2025, 1, 8)),
                   span(QStringLiteral("C"), on(2025, 1, 17), on(2025, 1, 24)),
                   span(QStringLiteral("B"), on(2025, 1, 9), on(2025, 1, 24)),
                   span(QStringLiteral("T"), on(2025, 1, 1), on(2025, 1, 16))});
    // No cell holds more than two tasks, yet level 2 is in use. A height taken from this count
    // would leave T without a line, so rowLines is the highest level plus one.
    EXPECT_EQ(source.rowTaskCounts()[0], 2);
    EXPECT_EQ(source.rows()[0].maxLevel, 2);
    EXPECT_EQ(source.rowLines(0), 3);
    EXPECT_DOUBLE_EQ(ten_year_layout::rowHeight(48, source.rowLines(0), 1.0), 16 + 72 + 8);
}

TEST_F(CalendarGridsTest, TheTenYearGridRefreshesOnlyWhenItsDrawingChanges) {
    auto *v = new CalendarTenYearView(nullptr, window.page);
    v->setGeometry(0, 0, 1100, 650);
    v->show();
    TenYearViewInputs in;
    in.startYear = 2020;
    in.tasksQueryIndex = 4;
    in.isLoading = true;
    in.login = kMe;
    v->setInputs(in);
    EXPECT_TRUE(v->placeholderShown());
    in.isLoading = false;
    in.tasks = {span(QStringLiteral("A"), on(2021, 12, 20), on(2022, 1, 10))};
    v->setInputs(in);
    // Data arriving ends the placeholder, and the refresh count of 1 shows that the loading step
    // was not itself a refresh.
    EXPECT_FALSE(v->placeholderShown());
    EXPECT_EQ(v->refreshCount(), 1);
    // Twelve months of four cells make 48 columns, plus one in front of them.
    EXPECT_EQ(v->grid()->columns().size(), 49);
    v->setInputs(in); // a new list object with the same tasks
    // Gives a refresh that was merely put off the chance to run, so that an unchanged count means
    // none was due.
    QTest::qWait(20);
    EXPECT_EQ(v->refreshCount(), 1);
    // Dates, name and levels stay as they were; completion alone has to count as a change in the
    // drawing.
    in.tasks[0].isCompleted = true;
    v->setInputs(in);
    EXPECT_TRUE(waitUntil([&] { return v->refreshCount() == 2; }));
    // December 2021's third and fourth cells, January 2022's first and second.
    EXPECT_EQ(v->source().rows()[1].cells[46].size(), 1);
    // A task across New Year is split over two rows: 20 December falls in cell 44 + 2 of the 2021
    // row, and 10 January, with 8 days to a cell, in cell 1 of the 2022 row.
    EXPECT_EQ(v->source().rows()[2].cells[1].size(), 1);
}

// ---- filter ---------------------------------------------------------------------------------

TEST(CalendarSelectorTest, DoneReturnsLowerCaseKeysInOrderAndTreesSurviveParentLoops) {
    ScopedLanguage lang{QStringLiteral("en")};
    QList<MarkerElement> colors{{.uid = QStringLiteral("RED"), .name = QStringLiteral("Red")},
                                {.uid = QStringLiteral("Blue"), .name = QStringLiteral("Blue")}};
    // The initial keys differ in case from the uids, and "gone" matches no colour. Such a key is
    // kept and returned until the selection is reset, so a save does not lose it silently.
    CalendarSelector s(CalendarSelector::Kind::colors, {.colors = colors},
                       {QStringLiteral("BLUE"), QStringLiteral("gone"), QStringLiteral("Red")});
    std::optional<QStringList> done;
    QObject::connect(&s, &CalendarSelector::done, [&](QStringList k) { done = k; });
    // The text is trimmed and compared without regard to case, so " re " finds "Red".
    s.search(QStringLiteral(" re "));
    EXPECT_EQ(s.shownKeys(), QStringList{QStringLiteral("red")});
    s.search(QStringLiteral("nothing"));
    EXPECT_TRUE(s.shownKeys().isEmpty());
    // Done is pressed while no row is shown: searching narrows the rows on view but leaves the
    // selection alone, so all three keys come back.
    s.doneButton()->click();
    EXPECT_EQ(done, (QStringList{QStringLiteral("blue"), QStringLiteral("gone"), QStringLiteral("red")}));
    s.search(QString());
    // Blue was already selected, so this click takes it out. The search is cleared first to bring
    // its row back.
    s.rowOf(QStringLiteral("blue"))->click();
    s.doneButton()->click();
    EXPECT_EQ(done, (QStringList{QStringLiteral("gone"), QStringLiteral("red")}));
    s.resetButton()->click();
    s.doneButton()->click();
    // Done after a reset still reports, with an empty list. That differs from an unset optional,
    // which would mean no answer came.
    EXPECT_EQ(done, QStringList{});

    CalendarSelector people(CalendarSelector::Kind::employees, {}, {QStringLiteral("  Ann@X.ru ")});
    EXPECT_EQ(people.selected(), QStringList{QStringLiteral("ann@x.ru")});

    auto project = [](const char *uid, std::optional<QString> parent) {
        ProjectElement p;
        p.uid = QLatin1String(uid);
        p.name = QLatin1String(uid);
        p.parentUid = std::move(parent);
        return p;
    };
    // A and B name each other as parent, C has a parent that isn't in the list, and D to H form a
    // chain below C. Parent and uid differ in case throughout, so they must be matched without
    // regard to it.
    const QList<ProjectElement> list{project("A", QStringLiteral("b")),       project("B", QStringLiteral("a")),
                                     project("C", QStringLiteral("missing")), project("D", QStringLiteral("C")),
                                     project("E", QStringLiteral("d")),       project("F", QStringLiteral("e")),
                                     project("G", QStringLiteral("f")),       project("H", QStringLiteral("g"))};
    QStringList rows;
    for (const auto &[depth, p] : CalendarSelector::projectRows(list))
        rows << QStringLiteral("%1%2").arg(p.uid).arg(depth);
    // C counts as a root because its parent is absent. A and B can't be reached from any root, so
    // they are appended after the tree, with the loop cut at A; otherwise they would vanish or the
    // walk would not end.
    EXPECT_EQ(rows.join(QLatin1Char(' ')), QStringLiteral("C0 D1 E2 F3 G4 H5 A0 B1"));
}

class CalendarFilterTest : public CalendarGridsTest {
protected:
    // The creator appears in the joined addresses but not in users, which lists just the given
    // members.
    ProjectElement shared(const char *uid, QStringList members) {
        ProjectElement p;
        p.uid = QLatin1String(uid);
        p.name = QLatin1String(uid);
        p.emailCreator = kMe;
        p.emails = (QStringList{kMe} + members).join(QStringLiteral(".."));
        for (const QString &m : members) p.users << Persons{.uid = m, .name = m, .email = m};
        return p;
    }
    CalendarFilterSheet *sheet(CalendarCubit &c, SettingsService &s) {
        const QList<MarkerElement> colors{{.uid = QStringLiteral("M1"),
                                           .name = QStringLiteral("Red"),
                                           .backgroundColor = QStringLiteral("#FF0000")},
                                          {.uid = QStringLiteral("M2"), .name = QStringLiteral("Blue")}};
        auto *f = new CalendarFilterSheet(c, colors, {}, &s, window.page);
        // Closing hides the sheet and leaves it alive under the window's page, so a test can still
        // ask it for isVisible after a save.
        f->onClosed = [f] { f->hide(); };
        f->setGeometry(0, 0, 440, 600);
        f->show();
        return f;
    }
};

TEST_F(CalendarFilterTest, SaveWritesTheChoiceInOrderAndResetKeepsShowCompleted) {
    FailingSettings settings(parts.settings);
    CalendarCubit &c = make(&settings);
    c.refreshSharedProjectFilter({shared("P1", {QStringLiteral("ann@x.ru"), QStringLiteral("bob@x.ru")}),
                                  shared("P2", {QStringLiteral("bob@x.ru")})});
    CalendarFilterSheet *f = sheet(c, settings);
    // With nothing stored, completed tasks are off and repeats are on.
    EXPECT_FALSE(f->showCompleted());
    EXPECT_TRUE(f->showRepeats());

    // Colours, two projects and two members chosen through the selectors.
    std::vector<QStringList> answers{{QStringLiteral("m2"), QStringLiteral("m1")},
                                     {QStringLiteral("p1"), QStringLiteral("p2")},
                                     {QStringLiteral("ann@x.ru"), QStringLiteral("bob@x.ru")}};
    // Stands in for the dialog: it takes ownership of the selector, deletes it, and hands out the
    // next prepared answer. There is one answer per call, so the three select calls must come in
    // the order of the list and no fourth may follow.
    f->setOpenSelector([&](CalendarSelector *s) -> QCoro::Task<std::optional<QStringList>> {
        delete s;
        QStringList a = answers.front();
        answers.erase(answers.begin());
        co_return a;
    });
    waitFor(f->selectColors());
    waitFor(f->selectProjects());
    waitFor(f->selectEmployees());
    ASSERT_TRUE(f->chip(QStringLiteral("employee-ann@x.ru")));
    // Removing P1 keeps Bob, who is also in P2, and drops Ann.
    QTest::mouseClick(f->chip(QStringLiteral("project-p1")), Qt::LeftButton);
    EXPECT_EQ(f->selectedEmployees(), QStringList{QStringLiteral("bob@x.ru")});
    f->setShowRepeats(false);
    f->saveButton()->click();
    f->saveButton()->click(); // a second press during the save does nothing
    // Either condition can hold before the last write is done, so settle follows before the stored
    // values are read.
    ASSERT_TRUE(waitUntil([&] { return !f->isVisible() || c.state().selectedSharedProjects.size() == 1; }));
    settle();
    EXPECT_EQ(parts.settings.getCalendarProjectFilter(kMe),
              (CalendarProjectFilter{{QStringLiteral("p2")}, {QStringLiteral("bob@x.ru")}}));
    // The stored values are inverted against the switches: repeats off is written as 1, and
    // further down "Show completed" on is written as 0.
    EXPECT_EQ(asText(parts.settings.getParameter(SettingsArgument::showRepeats)), QStringLiteral("1"));
    EXPECT_EQ(parts.settings.getCanShow(), std::nullopt); // untouched, not written

    // Reset with "Show completed" switched on keeps the stored value and empties the rest.
    CalendarFilterSheet *g = sheet(c, settings);
    g->setShowCompleted(true);
    g->resetButton()->click();
    settle();
    EXPECT_EQ(parts.settings.getCanShow(), std::nullopt);
    EXPECT_EQ(parts.settings.getCalendarProjectFilter(kMe), CalendarProjectFilter{});
    // Reset leaves the repeats as the first save set them; it does not switch them back on.
    EXPECT_FALSE(c.state().showAllRepeatedTasks);

    // Switching "Show completed" on and saving writes 0.
    CalendarFilterSheet *h = sheet(c, settings);
    h->setShowCompleted(true);
    waitFor(h->apply());
    EXPECT_EQ(parts.settings.getCanShow(), std::optional<qint64>(0));
    EXPECT_TRUE(sheet(c, settings)->showCompleted());
}

// Refuses the project filter by returning false, without throwing, so the sheet has to look at the
// result. Other settings pass through, which lets the test see that the save stops by itself.
class RefusingFilter final : public FailingSettings {
public:
    using FailingSettings::FailingSettings;
    bool refuse = true;
    QCoro::Task<bool> setCalendarProjectFilter(const QString &a, const QStringList &p, const QStringList &e) override {
        if (refuse) co_return false;
        co_return co_await FailingSettings::setCalendarProjectFilter(a, p, e);
    }
};

TEST_F(CalendarFilterTest, AFailedSaveSaysSoKeepsTheSheetAndCanBeRetried) {
    RefusingFilter settings(parts.settings);
    CalendarCubit &c = make(&settings);
    c.refreshSharedProjectFilter({shared("P1", {QStringLiteral("ann@x.ru")})});
    CalendarFilterSheet *f = sheet(c, settings);
    f->setOpenSelector([](CalendarSelector *s) -> QCoro::Task<std::optional<QStringList>> {
        delete s;
        co_return QStringList{QStringLiteral("p1")};
    });
    waitFor(f->selectProjects());
    f->setShowRepeats(false);
    waitFor(f->apply());
    EXPECT_FALSE(f->saving());
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->chip(QStringLiteral("project-p1")));
    // The switch was turned off before the save, but the cubit still shows repeats: the project
    // filter is written first, and its failure ends the save before the repeats are applied.
    EXPECT_TRUE(c.state().showAllRepeatedTasks) << "nothing further is applied";
    auto labels = window.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->text() == QStringLiteral("Could not save the filter. Please try again.");
    }));
    settings.refuse = false;
    // The retry uses the same sheet without choosing again, so the project and the switch must
    // both have survived the failure.
    waitFor(f->apply());
    settle();
    EXPECT_EQ(parts.settings.getCalendarProjectFilter(kMe).projects, QStringList{QStringLiteral("p1")});
    EXPECT_FALSE(c.state().showAllRepeatedTasks);
}


// Settings whose write of the repeats switch waits until it is let through.
class HeldRepeats final : public FailingSettings {
public:
    using FailingSettings::FailingSettings;
    Completer<bool> letThrough;
    QCoro::Task<> updateParameter(SettingsArgument a, SettingValue v, bool startSync = true) override {
        // Holds back this one setting; other parameters go straight on. The value is a by-value
        // parameter, so it lives in the coroutine's frame across the wait and can still be moved
        // afterwards.
        if (a == SettingsArgument::showRepeats) co_await letThrough;
        co_await FailingSettings::updateParameter(a, std::move(v), startSync);
    }
};

// The calendar's holder goes (its page closed) while the save writes: the write running ends,
// nothing further is applied (here "Show completed"), and the sheet closes as after any save.
TEST_F(CalendarFilterTest, ASaveWhoseCalendarGoesDuringAWriteStopsAfterIt) {
    HeldRepeats settings(parts.settings);
    CalendarCubit &c = make(&settings);
    CalendarFilterSheet *f = sheet(c, settings);
    f->setShowRepeats(false);
    f->setShowCompleted(true);
    // The task is kept and not awaited, because the save is to stop in the middle of the held
    // write.
    auto save = f->apply();
    // The cubit's state changes while the write is still held, which makes it a usable sign that
    // the save has got this far.
    ASSERT_TRUE(waitUntil([&] { return !c.state().showAllRepeatedTasks; })) << "the repeats are being written";
    // The holder must be gone before the write is let through; the other way round, the save could
    // carry on to "Show completed". c is not read again after the reset.
    waitFor(calendar->close());
    calendar.reset();
    settings.letThrough.complete(true);
    waitFor(std::move(save));
    settle();
    // The write already running is completed, not dropped, so the repeats are stored even though
    // the calendar has gone.
    EXPECT_EQ(asText(parts.settings.getParameter(SettingsArgument::showRepeats)), QStringLiteral("1"));
    EXPECT_EQ(parts.settings.getCanShow(), std::nullopt) << "nothing is applied after the holder went";
    EXPECT_FALSE(f->isVisible());
}

// In the narrowest window (800 wide) the sheet fits its dialog: nothing is cut at the right
// (Reset, the switches) and nothing scrolls sideways, in English and in Russian.
TEST_F(CalendarFilterTest, TheSheetFitsTheDialogOfTheNarrowestWindow) {
    CalendarCubit &c = make();
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
        // Set before the window is built so that its texts come in this language; each language
        // gets a window of its own.
        ScopedLanguage language(lang);
        KitWindow narrow(QSize(800, 720));
        // The dialog's task goes on while the dialog is open, so waiting for it here would block
        // the test; it is ended by the pop at the bottom of the loop.
        async::detach(showColorFilterDialog(narrow.page, c, &parts.settings), QStringLiteral("filter"));
        CalendarFilterSheet *f = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (f = narrow.findChild<CalendarFilterSheet *>()) && f->isVisible(); }));
        // Further rounds of events let the layout come to rest before sizes are measured.
        for (int i = 0; i < 10; ++i) pump();
        // Walks up from the sheet to the window, since whichever scroll area around the sheet is
        // too narrow would cut it or scroll sideways.
        for (QWidget *w = f->parentWidget(); w && w != &narrow; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w)) {
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << lang.toStdString();
                EXPECT_LE(f->width(), scroll->viewport()->width()) << lang.toStdString();
            }
        for (auto *inner : f->findChildren<QAbstractScrollArea *>()) {
            EXPECT_EQ(inner->horizontalScrollBar()->maximum(), 0) << lang.toStdString();
            if (QWidget *content = static_cast<QScrollArea *>(inner)->widget()) {
                EXPECT_LE(content->width(), inner->viewport()->width()) << lang.toStdString();
            }
        }
        for (auto *sw : f->findChildren<kit::BaseSwitch *>()) {
            // The switch may sit in nested widgets, so its corner is mapped into the sheet's
            // coordinates before it is compared with the sheet's width.
            const QRect r(sw->mapTo(f, QPoint()), sw->size());
            EXPECT_LE(r.right(), f->width() - 16) << lang.toStdString() << " the switches keep their margin";
        }
        for (QWidget *control : {static_cast<QWidget *>(f->resetButton()), static_cast<QWidget *>(f->saveButton())}) {
            const QRect r(control->mapTo(f, QPoint()), control->size());
            EXPECT_LE(r.right(), f->width()) << lang.toStdString();
        }
        // Closes the dialog while its window still exists, and the pump after it lets the detached
        // task run on before the window is destroyed.
        kit::Navigator::rootOf(f)->pop();
        pump();
    }
}

} // namespace calendar_grids_test
