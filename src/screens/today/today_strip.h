#pragma once

// The calendar strip of the Today page: a painted month grid (Monday first) with a column of
// ISO week numbers, a dot under every day that has tasks of the user, and the month's title
// between a previous and a next button. A click on a day selects the day, on a week number the
// ISO week, a long press on the title the month; the selection goes into the shared CalendarDates. Pages run
// from January 2011 to January 2040. Markers are read in one query over 90 days either side of
// the focused day whenever the page turns.

#include "domain/bloc/today_calendar/calendar_dates.h"
#include "screens/widgets/accessibility/painted_nodes.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QDate>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QToolButton;

namespace vel {

// The title ("title"), each week number ("W:<row>") and each day ("D:yyyy-MM-dd") are
// accessible nodes whose press selects what a click (a hold, for the title) selects.
class TodayStrip : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    static constexpr int kMarkerDays = 90;
    static inline const QDate kFirstDay = QDate(2011, 1, 1);
    static inline const QDate kLastDay = QDate(2040, 1, 1);
    using MarkerLoader = std::function<QCoro::Task<QList<QDate>>(QDateTime from, QDateTime until)>;

    TodayStrip(CalendarDates &dates, MarkerLoader markers, QWidget *parent = nullptr);
    const CalendarDates &dates() const { return _dates; }
    ~TodayStrip() override;
    // The strip reads and writes dates it does not own: once their owner goes, the strip stops
    // its reads, hides and is deleted.
    void endWith(QObject *datesOwner);

    // Page turning (ignored beyond the limits).
    void previousPage();
    void nextPage();
    bool canGoBack() const;
    bool canGoForward() const;
    QToolButton *previousButton() const { return _prev; }
    QToolButton *nextButton() const { return _next; }

    // Run before every selection a click asks for; any answer but true cancels it (the home's
    // check that a typed quick-add draft may be left).
    std::function<QCoro::Task<bool>()> beforeSelect;
    // How long the title is held before the month is selected.
    static constexpr int kLongPressMs = 500;

    // Selections, as the clicks make them.
    void selectDay(const QDate &day);
    void selectWeekOfRow(int row);
    void selectMonth();

    // Geometry of the grid (widget coordinates), for tests and painting.
    QDate firstShownDay() const; // the Monday of the first row
    QRect dayRect(const QDate &day) const;
    QRect weekRect(int row) const;
    QRect titleRect() const;
    // The markers read last and the window they cover.
    const QSet<QDate> &markers() const { return _dates.markedDays; }
    QDate markerCentre() const { return _markerCentre; }
    int markerLoads() const { return _markerLoads; }
    // Reads the markers around the focused day again. A request while a read runs is merged
    // into one more read after it.
    void reloadMarkers();
    // What asks for new markers (tasks created, deleted or moved; a sync): kept while the strip
    // lives.
    void keepReloadTrigger(state::Subscription trigger) { _triggers.push_back(std::move(trigger)); }

    QSize sizeHint() const override { return QSize(288, 248); }

    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::Grouping; }
    QString widgetName() const override { return monthTitle(); }
    // "March 2026": the shown month as the title reads.
    QString monthTitle() const;
    // The day a dragged task would be dropped on: its cell gets an orange border.
    std::optional<QDate> dropHighlight;

Q_SIGNALS:
    // The selection changed by a click: the page loads the list of CalendarDates::taskArgument().
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QCoro::Task<> loadMarkers();
    // Runs select after beforeSelect agreed (at once without one).
    void guarded(std::function<void()> select);
    // A click on a day cell: selects it unless it is already the one day chosen.
    void clickDay(const QDate &day);
    void turnTo(const QDate &focused);
    void refreshButtons();
    QRect gridRect() const;
    bool dayInSelection(const QDate &day) const;
    // Tells a screen reader that the selected states changed.
    void selectionShown();

    CalendarDates &_dates;
    MarkerLoader _markerLoader;
    QToolButton *_prev;
    QToolButton *_next;
    QDate _markerCentre;
    int _markerLoads = 0;
    bool _markersLoading = false;
    bool _reloadRequested = false;
    std::vector<state::Subscription> _triggers;
    QTimer *_longPress;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
