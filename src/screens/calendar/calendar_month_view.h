#pragma once

// One month as six Monday-to-Sunday weeks with the month's tasks as bars across the days they
// cover: at most four lanes a week, the fourth turning into "+K" where more tasks meet. Pages
// run from January 2020 to January 2050 and change by the page's arrows. A tap on a day opens
// the day view, a long press offers a new task for the whole day, a tap on a bar opens the task.

#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_element.h"
#include "screens/widgets/accessibility/painted_nodes.h"

#include <QDateTime>
#include <QScrollArea>
#include <functional>
#include <optional>

class QTimer;

namespace vel {
class CalendarCubit;
class ShowcasesBloc;
} // namespace vel

namespace vel::calendar {

namespace month_layout {
int pageCount();
// The page of a month (clamped to the first and last page).
int pageOf(const QDate &date);
// Day 1 of the page's month at 00:00 (wall clock).
QDateTime monthOfPage(int page);
// Whole days a task covers: 1 on one date, else the truncated days between begin and end + 1.
int dayRange(const QDateTime &begin, const QDateTime &end);

struct MonthTask {
    TaskElement task;
    int left = 0; // first column, 0 Monday
    int span = 1;
    int lane = 0;
    int hiddenCount = 0; // a counter "+hiddenCount+1" instead of a bar
};
// The bars of week row r of a month's 42 days.
QList<MonthTask> rowBars(const QList<TaskElement> &tasks, const QList<QDateTime> &days, int row,
                         const std::optional<QString> &login);
} // namespace month_layout

struct MonthViewInputs {
    QDate today;
    QDateTime monthDate;
    QList<TaskElement> tasks;
    std::optional<QString> login;
    std::function<void(QDateTime, int)> onMonthChanged;
    std::function<void(QDateTime)> onDayTap;
    std::function<void(QDateTime begin, QDateTime end, std::optional<MarkerElement>)> addTask;
    CalendarCubit *calendar = nullptr;
    // The month-day hint: the 5th of the page's month carries its target while it is due, and a
    // press on a day ends a hint that shows.
    bool hintDue = false;
    ShowcasesBloc *showcases = nullptr;
};

class MonthPageBuilder;

class MonthView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 105;
    explicit MonthView(QWidget *parent = nullptr);
    ~MonthView() override;
    void setInputs(MonthViewInputs inputs);
    const MonthViewInputs &inputs() const { return _in; }
    int currentIndex() const { return _index; }
    QDateTime currentMonth() const { return month_layout::monthOfPage(_index); }
    void moveByMonths(int n);
    void jumpToPage(int page);
    MonthPageBuilder *page() const { return _page; }

private:
    friend class MonthPageBuilder;
    void openDay(const QDateTime &day);
    void longPressDay(const QDateTime &day);

    MonthViewInputs _in;
    MonthPageBuilder *_page;
    int _index = 0;
};

// The painted page of one month (inside the view's scroll area). Each day cell is an accessible
// node ("D:yyyy-MM-dd") holding the task bars that start on it ("<day>/B:<uid>", "<day>/more").
class MonthPageBuilder : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    explicit MonthPageBuilder(MonthView *view);
    void rebuild();
    const QList<QDateTime> &days() const { return _days; }
    const QList<month_layout::MonthTask> &bars(int row) const { return _bars[row]; }
    QRectF dayRect(const QDate &date) const;
    QRectF barRect(int row, const month_layout::MonthTask &bar) const;
    double cellWidth() const;
    // The box over the hint day's cell the month-day hint points at (hidden while not due).
    QWidget *hintTarget() const { return _hintTarget; }

    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    QString nodeParent(const QString &key) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::Grouping; }
    QString widgetName() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    struct Hit {
        int row = -1;
        const month_layout::MonthTask *bar = nullptr;
        std::optional<QDateTime> day;
    };
    Hit hitAt(QPointF pos) const;
    // The day of a node key (its index in _days), -1 for none; and the bar a child key names.
    int dayOfNode(const QString &key) const;
    const month_layout::MonthTask *barOfNode(const QString &key, int *row = nullptr) const;
    QList<const month_layout::MonthTask *> barsOfDay(int day) const;
    double gridTop() const { return 46; }
    void placeHintTarget();
    void stopHint();

    MonthView *_view;
    QList<QDateTime> _days;
    QList<month_layout::MonthTask> _bars[6];
    std::optional<QPointF> _press;
    bool _longPressed = false;
    QTimer *_longPress;
    QWidget *_hintTarget;
};

} // namespace vel::calendar
