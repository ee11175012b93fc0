#pragma once

// Twelve months as rows of the painted data grid, one column per weekday-aligned day ("c0" to
// "c37") beside a frozen month label. Each month's tasks are bars stacked in lanes (a task keeps
// its lane across the month); a day carries three bars and "+N" for the rest. The rows start at
// the month of the selected date. Sizes scale with the zoom, which animates over 300 ms and keeps
// the scroll position at the same fraction. A tap on a day opens it in the day view.

#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_element.h"
#include "state/subscription.h"

#include <QDateTime>
#include <QHash>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace vel {
class CalendarCubit;
class CalendarYearCubit;
} // namespace vel

namespace vel::calendar {

class DataGrid;

namespace year_layout {

inline constexpr int kDayColumns = 38;
int daysInMonth(int year, int month);
// Weekday of the 1st counted from Monday (0) to Sunday (6).
int monthOffset(int year, int month);

struct YearTaskPlacement {
    int task = -1; // index into the source's tasks
    int level = 0;
};
struct YearMonthTaskLayout {
    QList<QList<YearTaskPlacement>> bySlot; // 38 columns, in placement order
    QHash<int, int> levelByTask;
    int requiredLevels() const;
};
using Range = std::pair<QDateTime, QDateTime>;
// The greedy lanes of one month's tasks (indices into ranges), longest first.
YearMonthTaskLayout buildYearMonthTaskLayout(int daysInMonth, int offset, int month, int year,
                                             const QList<Range> &ranges, const QList<int> &monthTasks,
                                             const QList<TaskElement> &tasks);

struct Entry {
    int task = -1; // -1: a summary of hiddenCount tasks
    int level = 0;
    int hiddenCount = 0;
};
struct DayCell {
    int day = 0; // 0: no day of this month in the column
    QList<Entry> entries;
};
struct MonthRow {
    int year = 0, month = 0;
    QList<DayCell> cells; // 38
};

// The rows of the year grid and the caches behind them.
class YearSource {
public:
    YearSource(int year, int startMonth, const QDate &today, std::optional<QString> login);
    void yearChanged(int year, QList<TaskElement> tasks);
    void rebuild();
    void updateToday(const QDate &today) { _today = today; }

    int year() const { return _year; }
    int startMonth() const { return _startMonth; }
    const QDate &today() const { return _today; }
    const QList<MonthRow> &rows() const { return _rows; }
    const QList<int> &monthLevels() const { return _levels; }
    const QList<TaskElement> &tasks() const { return _tasks; }
    const Range &range(int task) const { return _ranges[task]; }

private:
    int _year;
    int _startMonth;
    QDate _today;
    std::optional<QString> _login;
    QList<TaskElement> _tasks; // equal copies once
    QList<Range> _ranges;
    QList<QList<int>> _dayTasks; // per day of the twelve-month window
    QList<MonthRow> _rows;
    QList<int> _levels;
};

// Day column width and month row height of the grid at a zoom.
double dayWidth(double gridWidth, double zoom);
double baseRowHeight(double gridHeight, double zoom);
double monthRowHeight(double base, int levels, double zoom);

} // namespace year_layout

struct YearViewInputs {
    int year = 0;
    int startMonth = 1;
    QDate today;
    QList<TaskElement> tasks;
    int tasksQueryIndex = 0;
    std::optional<QString> login;
    std::function<void(QDateTime)> onDayTap;
    std::function<void(QDateTime begin, QDateTime end, std::optional<MarkerElement>)> addTask;
    CalendarCubit *calendar = nullptr;
};

class CalendarYearView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarYearView(CalendarYearCubit *zoom, QWidget *parent = nullptr);
    ~CalendarYearView() override;
    void setInputs(YearViewInputs inputs);
    const YearViewInputs &inputs() const { return _in; }
    DataGrid *grid() const { return _grid; }
    const year_layout::YearSource &source() const { return *_source; }
    bool isBuilding() const { return _building; }
    double zoom() const { return _zoom; }
    // The first column of the days ("c0"), after the three hidden columns and the month label.
    static constexpr int kFirstDayColumn = 4;
    void animateZoom(double factor);
    void setZoomImmediately(double factor);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void relayout();
    void scheduleUpdate(bool placeholder);
    void setBuilding(bool building);
    void paintCell(QPainter &p, const QRectF &cell, int row, int column) const;
    std::optional<QString> barAt(int row, int column, QPointF at, QSizeF size) const;
    void onCellTap(int row, int column);
    void onLongPress(int row, int column);

    YearViewInputs _in;
    bool _hasInputs = false;
    CalendarYearCubit *_zoomHolder;
    DataGrid *_grid = nullptr;
    std::unique_ptr<year_layout::YearSource> _source;
    QVariantAnimation *_zoomAnimation;
    double _zoom = 1.0;
    bool _building = true;
    int _generation = 0;
    int _zoomToken = 0;
    double _savedV = 0, _savedH = 0;
    bool _restoreAfterZoom = false;
    bool _relayingOut = false;
    QSize _laidOutFor;
    state::Subscription _zoomSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    // A bar's label runs over the cells of its days; each cell draws it clipped. The label is laid
    // out once per layout (row and task), not once per cell and frame.
    mutable QHash<quint64, QStaticText> _labels;
};

// The placeholder shown while the year or ten-year rows are built.
void paintYearShimmer(QPainter &p, const QRectF &area);

} // namespace vel::calendar
