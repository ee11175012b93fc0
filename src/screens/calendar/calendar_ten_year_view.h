#pragma once

// Ten years as rows of the painted data grid, each month split into four quarter-month cells
// (48 a row) under a stacked header of month names. Every task is a bar in each cell it covers,
// keeping one level for the whole year row, with its name running along the bar. A tap on a bar
// opens the task; a long press on a cell offers a new task for that month.

#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_element.h"
#include "state/subscription.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vel {
class CalendarCubit;
class CalendarYearCubit;
} // namespace vel

namespace vel::calendar {

class DataGrid;

namespace ten_year_layout {

inline constexpr int kCells = 48;
int daysPerCell(int year, int month);
// The 0-based quarter (0..3) of a day of a month.
int quarterOf(int year, int month, int day);

struct Entry {
    int task = -1;
    int level = 0;
};
struct Row {
    int year = 0;
    QList<QList<Entry>> cells; // 48, month by month
    int maxLevel = -1;
};

class TenYearSource {
public:
    explicit TenYearSource(std::optional<QString> login) : _login(std::move(login)) {}
    // Rebuilds the rows; true when what the grid draws changed (the fingerprint differs).
    bool update(int startYear, QList<TaskElement> tasks);
    // Whether these are the inputs of the last update (then nothing needs rebuilding).
    bool sameInputs(int startYear, const QList<TaskElement> &tasks) const {
        return startYear == _startYear && tasks == _tasks;
    }
    const QList<Row> &rows() const { return _rows; }
    const QList<int> &rowTaskCounts() const { return _counts; }
    // What a row's height is sized for: the most tasks in one cell, and never less than its
    // highest level + 1.
    int rowLines(int row) const;
    const QString &fingerprint() const { return _fingerprint; }
    const QList<TaskElement> &tasks() const { return _tasks; }
    const std::pair<QDateTime, QDateTime> &range(int task) const { return _ranges[task]; }
    int startYear() const { return _startYear; }
    static QString computeFingerprint(int startYear, const QList<int> &counts, const QList<TaskElement> &tasks);

private:
    std::optional<QString> _login;
    int _startYear = 0;
    QList<TaskElement> _tasks;
    QList<std::pair<QDateTime, QDateTime>> _ranges;
    QList<Row> _rows;
    QList<int> _counts;
    QString _fingerprint;
};

double cellWidth(double gridWidth, double zoom);
double minRowHeight(double gridHeight, double zoom);
double rowHeight(double minHeight, int lines, double zoom);

} // namespace ten_year_layout

struct TenYearViewInputs {
    int startYear = 0;
    QList<TaskElement> tasks;
    int tasksQueryIndex = 0;
    bool isLoading = false;
    std::optional<QString> login;
    std::function<void(QDateTime begin, QDateTime end, std::optional<MarkerElement>)> addTask;
    CalendarCubit *calendar = nullptr;
};

class CalendarTenYearView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarTenYearView(CalendarYearCubit *zoom, QWidget *parent = nullptr);
    ~CalendarTenYearView() override;
    void setInputs(TenYearViewInputs inputs);
    DataGrid *grid() const { return _grid; }
    const ten_year_layout::TenYearSource &source() const { return _source; }
    bool placeholderShown() const { return _reloadPending || _in.isLoading; }
    // How many times the grid took new rows (a refresh the fingerprint allowed).
    int refreshCount() const { return _refreshes; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void relayout();
    void reload();
    void paintCell(QPainter &p, const QRectF &cell, int row, int column) const;
    std::optional<QString> barAt(int row, int column, QPointF at, QSizeF size) const;

    TenYearViewInputs _in;
    bool _hasInputs = false;
    CalendarYearCubit *_zoomHolder;
    DataGrid *_grid;
    ten_year_layout::TenYearSource _source;
    double _zoom = 1.0;
    bool _reloadPending = false;
    int _refreshes = 0;
    int _deferred = 0;
    bool _relayingOut = false;
    QSize _laidOutFor;
    state::Subscription _zoomSub;
};

} // namespace vel::calendar
