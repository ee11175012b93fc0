#pragma once

// A painted time grid for one or more days: a header row of days, an all-day row whose lanes
// collapse into a "more" region, hour rows with their labels, entries laid side by side where
// they overlap, marked time regions and a now-line. It reports taps, long presses and its own
// entry drags with the date-time of the cell, answers hit tests and turns pointer positions into
// times of day. Scrolling is kept in fractional pixels so edge auto-scroll can move by parts of
// a pixel.

#include "core/theme/app_color_role.h"
#include "screens/calendar/calendar_entries.h"
#include "screens/widgets/accessibility/painted_nodes.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {
class TimerHandle;
}

namespace vel::calendar {

// The room the calendar page's grids leave below their last row: the window's round add button
// (60 high, 32 from the edges) covers the bottom-right corner.
inline constexpr int kAddButtonRoom = 60 + 32 + 8;

// Each entry shown is an accessible node ("E:<id>") whose press is a tap on it.
class TimeGrid : public QAbstractScrollArea, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    enum class Element { none, timeCell, entry, allDay, header };
    struct Hit {
        Element element = Element::none;
        std::optional<QDateTime> date; // the cell's date-time (a day at 00:00 off the hour rows)
        std::vector<GridEntry> entries;
        bool overflow = false; // the all-day row's "more" region
    };
    struct Region {
        QDateTime start, end;
        QColor color;
        QString text;
    };
    struct Config {
        QList<QDate> days;
        int startHour = 8;
        int endHour = 20;
        int pxPerHour = 48;
        int slotMinutes = 60;
        int headerHeight = 44;
        bool allDayRow = true;
        bool nowLine = false;
        bool ownDrag = true;     // drags entries by itself and reports where they were dropped
        bool weekNumber = false; // a week-number cell in the header's corner
        // The working day in minutes after midnight; the rows outside it are shaded (none: -1).
        int workStartMinutes = -1;
        int workEndMinutes = -1;
        // Room below the last hour row, so that it can be scrolled out from under the window's
        // add button.
        int bottomPadding = 0;
        QDate today;
        bool operator==(const Config &) const = default;
    };
    // Draws an entry's content in its rectangle; overflow: the "more" region with its count.
    using EntryPainter = std::function<void(QPainter &, const QRectF &, const GridEntry &, bool overflow, int count)>;

    static constexpr int kLabelWidth = 56;
    static constexpr int kLaneHeight = 24;
    static constexpr int kVisibleLanes = 3;
    // Overlapping timed entries narrower than this are not drawn one by one: the columns that
    // fit are, and the rest of the cluster is one "+N" block in the last column.
    static constexpr int kMinEntryWidth = 28;
    static constexpr int kLongPressMs = 500;

    explicit TimeGrid(QWidget *parent = nullptr);
    ~TimeGrid() override;

    void setConfig(const Config &config);
    const Config &config() const { return _config; }
    void setEntries(std::vector<GridEntry> entries);
    const std::vector<GridEntry> &entries() const { return _entries; }
    void setRegions(QList<Region> regions);
    const QList<Region> &regions() const { return _regions; }
    void setEntryPainter(EntryPainter painter) { _painter = std::move(painter); }
    // The text shown on hovering an entry (a compact bar names its task); none when empty.
    void setEntryToolTip(std::function<QString(const GridEntry &)> toolTip) { _toolTip = std::move(toolTip); }
    // The background is a colour role of the look in force, read on every paint, so a change
    // of the look shows at once.
    void setBackgroundRole(AppColorRole role);
    QColor background() const;

    // ---- geometry (viewport coordinates) ----
    QRect hoursArea() const;
    int topBand() const;
    double contentHeight() const;
    double offset() const { return _offset; }
    void setOffset(double offset);
    double maxOffset() const;
    // Scrolls so that the hour is at the top of the hour rows.
    void scrollToHour(double hour);
    QRectF dayColumn(int dayIndex) const;
    // The first laid-out rectangle of the entry with this id, or an empty one.
    QRectF entryRect(const QString &id) const;
    // The y (viewport) of a time of day on the hour rows.
    double yOfTime(const QTime &time, const QDate &day) const;

    // ---- hit tests and pointer positions ----
    Hit hitAt(QPoint viewportPos) const;
    // The time under a global position on the given day, measured from the grid's first line:
    // the start of the half hour under it (containingHalfHour) or the nearest half hour. None off
    // the hour rows or below the end line (on the end line too when containingHalfHour).
    std::optional<QDateTime> timeAt(QPoint global, const QDate &day, bool containingHalfHour,
                                    std::optional<double> pxPerHourOverride = std::nullopt) const;
    // Scrolls by up to 12 pixels while the position is within the edge zone of the hour rows.
    void scrollNearEdge(QPoint global);
    // The last pointer-down position (global), any pointer.
    std::optional<QPoint> lastPointer() const { return _lastPointer; }
    std::optional<QPoint> pressPointer() const { return _pressPointer; }
    // The entry being dragged by the grid itself, and its ghost's rectangle.
    const std::optional<GridEntry> &draggedEntry() const { return _drag; }
    QRectF dragGhost() const;
    void cancelOwnDrag();

    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    QWidget *nodeSurface() const override { return viewport(); }
    // The days it shows, as a screen reader reads them.
    QString widgetName() const override;

Q_SIGNALS:
    void tapped(const vel::calendar::TimeGrid::Hit &hit);
    void longPressed(const vel::calendar::TimeGrid::Hit &hit);
    void dragStarted(const vel::calendar::GridEntry &entry);
    void dragEnded(const vel::calendar::GridEntry &entry, const QDateTime &drop);
    void viewportChanged();
    void visibleDatesChanged(const QList<QDate> &dates);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void scrollContentsBy(int, int) override;
    bool viewportEvent(QEvent *) override;

private:
    struct Placed {
        GridEntry entry;
        QRectF rect; // content coordinates for timed entries (y from the first line), viewport for all-day
        bool allDay = false;
        int hidden = 0; // a cluster's "+N" block: how many of its entries it stands for
    };
    void relayout();
    // The entries shown one by one, each once, in the order they were placed.
    const std::vector<const GridEntry *> &shownEntries() const;
    mutable std::vector<const GridEntry *> _shown;
    mutable bool _shownValid = false;
    void syncScrollBar();
    int laneCount() const;
    int shownLanes() const;
    int dayIndexAt(double x) const;
    QDateTime cellTime(int dayIndex, double contentY) const;
    void paintHeader(QPainter &p);
    void paintAllDay(QPainter &p);
    void paintHours(QPainter &p);

    Config _config;
    std::vector<GridEntry> _entries;
    QList<Region> _regions;
    EntryPainter _painter;
    std::function<QString(const GridEntry &)> _toolTip;
    AppColorRole _backgroundRole = AppColorRole::calendarWorkspaceBackground;
    std::vector<Placed> _placed;
    std::vector<int> _hiddenPerDay;
    bool _allDayExpanded = false;
    double _offset = 0;
    bool _syncing = false;
    std::optional<QPoint> _lastPointer, _pressPointer;
    QPoint _pressLocal;
    std::optional<GridEntry> _pressEntry;
    std::optional<GridEntry> _drag;
    QPointF _dragPos;
    double _grabY = 0;
    bool _longPressFired = false;
    std::shared_ptr<TimerHandle> _longPress;
};

} // namespace vel::calendar
