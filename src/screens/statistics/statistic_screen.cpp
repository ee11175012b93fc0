/*
 * Shows the task statistics as a screen or in a desktop dialog. StatisticScreen builds its widgets
 * once; after that, render() hands every StatisticState to the counters, both charts and the heat
 * map, while retranslate() sets the texts. Choosing a period only asks the cubit to change it, and
 * the new selection comes back through the state. The bodies keep the data they were given,
 * because they lay out or paint again on a resize or a change of look without a new state. The
 * dialog wraps the same screen in a page stack of its own, and openStatisticsDialog() lets one
 * dialog be open at a time.
 */
#include "screens/statistics/statistic_screen.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "core/utils/clock/clock.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/statistic_service/statistic_service.h"
#include "data/services/sync_service/sync_service.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/cubit/statistics/statistic_cubit.h"
#include "screens/settings/settings_controls.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/kit/state_binding.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::statistics {

namespace statistic_screen_local {

// The day comes from the application's Clock, so the totals for today and the first row of the
// week grid follow the same clock.
QDate today() { return Clock::instance().now().date(); }

QColor roleOr(AppColorRole r, QColor fallback) { return kit::role(r, fallback); }
QColor grey500() { return roleOr(AppColorRole::textGrey500, kit::hintColor()); }

QLabel *makeLabel(const QString &text, double px, int weight, QColor color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

// A rounded card on the surface colour.
// The period switch's track: 36 high, corners of 6, the two tabs 2 inside it.
class PeriodSwitchBar : public QWidget {
public:
    explicit PeriodSwitchBar(QWidget *parent) : QWidget(parent) { setFixedHeight(36); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, roleOr(AppColorRole::attachmentBackground, kit::pageColor()));
    }
};

// Paints nothing outside the rounded rectangle, so the corners show what lies behind the card: the
// holder has its own fill turned off, and the scroll viewport's background comes through.
class StatCard : public QWidget {
public:
    explicit StatCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, roleOr(AppColorRole::surfaceBackground, kit::surfaceColor()));
    }
};

const char *counterKey(StatisticCouterType t) {
    switch (t) {
    case StatisticCouterType::created: return "stat_created";
    case StatisticCouterType::completed: return "stat_completed";
    case StatisticCouterType::completedAssignedToMe: return "stat_assigned_to_me";
    case StatisticCouterType::completedAssignedByMe: return "stat_assigned_by_me";
    }
    return "";
}
const char *counterIcon(StatisticCouterType t) {
    switch (t) {
    case StatisticCouterType::created: return "assets/icons/plus_task.svg";
    case StatisticCouterType::completed: return "assets/icons/tasks.svg";
    case StatisticCouterType::completedAssignedToMe: return "assets/icons/inbox.svg";
    case StatisticCouterType::completedAssignedByMe: return "assets/icons/outbox.svg";
    }
    return "";
}

// The loading layer of the heat map: the selected surface at 72 % with a 220 px shimmer.
class HeatmapLoadingLayer : public QWidget {
public:
    explicit HeatmapLoadingLayer(QWidget *parent) : QWidget(parent) {
        _shimmer = new kit::ShimmerSkeleton(100, 220, roleOr(AppColorRole::hoverBackground, kit::surfaceColor()), {}, 8,
                                            this);
    }

protected:
    // The shimmer stops at 220 px: on a layer 300 high the lowest 80 px show only the tint. The
    // width of 100 given in the constructor lasts only until the first resize.
    void resizeEvent(QResizeEvent *) override { _shimmer->setGeometry(0, 0, width(), std::min(220, height())); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(),
                   kit::withOpacity(roleOr(AppColorRole::selectedSurfaceBackground, kit::surfaceColor()), 0.72));
    }

private:
    kit::ShimmerSkeleton *_shimmer;
};

} // namespace statistic_screen_local
using namespace statistic_screen_local;

// ---- CountCard ----------------------------------------------------------------------------------

CountCard::CountCard(StatisticCouterType type, QWidget *parent) : QWidget(parent), _type(type) {
    // The enum's number is part of the object name, so renumbering the counter types also renames
    // the cards.
    setObjectName(QStringLiteral("StatisticCountCard%1").arg(int(type)));
    // paintEvent() uses fixed offsets: the count takes 12 to 42 and the label 44 to 64, which
    // leaves 12 px below in a height of 76. Change these numbers together.
    setMinimumHeight(76);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CountCard::setCount(int count) {
    _count = QString::number(count); // plain decimal, no grouping
    update();
}

// Looked up on every call and not stored, so a repaint after a language change shows the new text
// without a retranslate step.
QString CountCard::label() const { return kit::loc(QString::fromLatin1(counterKey(_type))); }

void CountCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, roleOr(AppColorRole::pageBackground, kit::pageColor()));
    const int iconSize = 24;
    const QRectF icon(width() - 16 - iconSize, (height() - iconSize) / 2.0, iconSize, iconSize);
    settings::paintSettingsIcon(p, icon, QString::fromLatin1(counterIcon(_type)), QSize(iconSize, iconSize),
                                roleOr(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
    // The text starts 16 px from the left and ends 8 px before the icon. In a card 200 wide the
    // icon begins at 160, so 136 px are left, and longer text is elided.
    const double textWidth = icon.left() - 16 - 8;
    p.setPen(kit::textColor());
    p.setFont(kit::kitFont(24, 600));
    p.drawText(QRectF(16, 12, textWidth, 30), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_count, Qt::ElideRight, int(textWidth)));
    p.setPen(grey500());
    p.setFont(kit::kitFont(14));
    p.drawText(QRectF(16, 44, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label(), Qt::ElideRight, int(textWidth)));
}

// ---- heat map -------------------------------------------------------------------------------------

HeatmapGrid::HeatmapGrid(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("HeatmapGrid")); }

// Keeps the pointer and does not copy the data, so the owner must keep the object alive and call
// this again after changing it; null empties the grid. The widget gets a fixed size from the data,
// which is what the surrounding scroll area scrolls.
void HeatmapGrid::setData(const StatisticHeatmapViewData *data, double cell) {
    _data = data;
    _cell = cell;
    // The tooltip belongs to a cell of the old data, whose place and numbers may no longer match.
    _tip.clear();
    const int columns = data ? int(data->columnLabels.size()) : 0;
    const int rows = data ? int(data->rowLabels.size()) : 0;
    const double w = columns * cell + kHeatmapGap * std::max(0, columns - 1);
    // A band of 20 for the column labels and a gap of 8 come before the cells: 7 rows of 24 px
    // cells give 28 + 168 + 24 = 220.
    const double h = 20 + 8 + rows * cell + kHeatmapGap * std::max(0, rows - 1);
    setFixedSize(int(std::ceil(w)), int(std::ceil(h)));
    update();
}

QRectF HeatmapGrid::cellRect(int row, int column) const {
    // The 28 is the label band and gap counted in setData(). HeatmapBody::relayout() uses the same
    // offset for the row labels, so all three must agree. Painting and the search for the pressed
    // cell both go through this method.
    return QRectF(column * (_cell + kHeatmapGap), 28 + row * (_cell + kHeatmapGap), _cell, _cell);
}

AppColorRole HeatmapGrid::cellRole(int row, int column) const {
    if (!_data) return AppColorRole::heatmapEmptyCell;
    // value() yields a default for an index outside the list, so a row or column that does not
    // exist counts as 0 and comes out as an empty cell.
    return heatmapCellRole(_data->maximum(), _data->values.value(row).value(column));
}

void HeatmapGrid::paintEvent(QPaintEvent *) {
    // The loops below index labels and values directly, which needs the full shape that
    // isDrawable() checks.
    if (!_data || !_data->isDrawable()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Taken once before the loops, because maximum() walks the whole grid.
    const int maximum = _data->maximum();
    p.setPen(grey500());
    for (int c = 0; c < _data->columnLabels.size(); ++c) {
        QFont f = kit::kitFont(12);
        const QString text = _data->columnLabels[c];
        // Scaled down to fit one line in the cell's width.
        const double advance = QFontMetricsF(f).horizontalAdvance(text);
        // A text 30 px wide in a cell of 24 gets int(12 * 24 / 30) = 9 px. The floor of 6 comes
        // before fitting, so a very long text may still be wider than its cell.
        if (advance > _cell && advance > 0) f.setPixelSize(std::max(6, int(12 * _cell / advance)));
        p.setFont(f);
        p.drawText(QRectF(c * (_cell + kHeatmapGap), 0, _cell, 20), Qt::AlignCenter, text);
    }
    for (int r = 0; r < _data->rowLabels.size(); ++r)
        for (int c = 0; c < _data->columnLabels.size(); ++c) {
            QPainterPath path;
            path.addRoundedRect(cellRect(r, c), 6, 6);
            p.fillPath(path, kit::role(heatmapCellRole(maximum, _data->values[r][c]), kit::surfaceColor()));
        }
    // Drawn after the cells so that the bubble lies on top of them.
    if (!_tip.isEmpty()) {
        p.setFont(kit::kitFont(12, 500));
        const QRectF textBox = p.fontMetrics().boundingRect(QRect(0, 0, 200, 200), Qt::AlignLeft, _tip.trimmed());
        // The 16 and 12 are the padding of 8 at each side and 6 above and below, taken off again
        // by adjusted() when the text is drawn.
        QRectF bubble(0, 0, textBox.width() + 16, textBox.height() + 12);
        bubble.moveCenter(QPointF(_tipCell.center().x(), 0));
        bubble.moveBottom(_tipCell.top() - 4);
        // A cell near the top has no room above it, so the bubble goes below the cell instead. The
        // sides are checked afterwards, the right one last, so it decides for a bubble wider than
        // the grid.
        if (bubble.top() < 0) bubble.moveTop(_tipCell.bottom() + 4);
        if (bubble.left() < 0) bubble.moveLeft(0);
        if (bubble.right() > width()) bubble.moveRight(width());
        QPainterPath path;
        path.addRoundedRect(bubble, 8, 8);
        p.fillPath(path, roleOr(AppColorRole::backgroundInk, QColor(0x26, 0x2B, 0x2F)));
        p.setPen(roleOr(AppColorRole::textWhite, Qt::white));
        p.drawText(bubble.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignVCenter, _tip.trimmed());
    }
}

void HeatmapGrid::mousePressEvent(QMouseEvent *e) {
    _pressAt = e->position().toPoint();
    // Each press takes a new number, and a timer acts only while its number is still the current
    // one. That way a release or a newer press cancels a waiting timer without a timer object to
    // stop.
    const int serial = ++_pressSerial;
    QPointer<HeatmapGrid> self(this);
    // A long press (250 ms) explains the cell's count for 2 s.
    QTimer::singleShot(250, this, [self, serial] {
        // The data may have been replaced or cleared during the 250 ms, so it is checked, and the
        // cell is looked up, only when the timer fires. A press in the gap between cells matches
        // no rectangle and shows nothing.
        if (!self || self->_pressSerial != serial || !self->_data) return;
        for (int r = 0; r < self->_data->rowLabels.size(); ++r)
            for (int c = 0; c < self->_data->columnLabels.size(); ++c)
                if (self->cellRect(r, c).contains(self->_pressAt)) {
                    self->_tip = heatmapTooltipText(self->_data->breakdowns[r][c]);
                    self->_tipCell = self->cellRect(r, c);
                    self->update();
                    QTimer::singleShot(2000, self, [self, serial] {
                        if (self && self->_pressSerial == serial) {
                            self->_tip.clear();
                            self->update();
                        }
                    });
                    return;
                }
    });
}

// Once the tooltip is up, the number must stay as it is: raising it here would also disable the
// timer that removes the tooltip after 2 s.
void HeatmapGrid::mouseReleaseEvent(QMouseEvent *) {
    // Released before the long press: no tooltip.
    if (_tip.isEmpty()) ++_pressSerial;
}

HeatmapBody::HeatmapBody(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HeatmapBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    _title = makeLabel(kit::loc(QStringLiteral("stat_heatmap_title")), 16, 600, kit::textColor(), this);
    column->addWidget(_title);
    _noData = makeLabel(kit::loc(QStringLiteral("stat_no_data")), 14, 400, grey500(), this);
    _noData->setObjectName(QStringLiteral("HeatmapNoData"));
    _noData->setAlignment(Qt::AlignCenter);
    _noData->setMinimumHeight(60);
    column->addWidget(_noData);
    _gridRow = new QWidget(this);
    auto *row = new QHBoxLayout(_gridRow);
    row->setContentsMargins(0, 0, 0, 0);
    // heatmapGeometry() counts this spacing as the one gap between the row labels and the grid, so
    // the two must stay equal for the columns to fit the width.
    row->setSpacing(int(kHeatmapGap));
    // The row labels sit outside the scroll area, so they stay in place while the columns scroll
    // sideways.
    _labels = new QWidget(_gridRow);
    _labels->setFixedWidth(int(kHeatmapLabelColumn));
    row->addWidget(_labels, 0, Qt::AlignTop);
    _scroll = new QScrollArea(_gridRow);
    _scroll->setObjectName(QStringLiteral("HeatmapScroll"));
    _scroll->setAccessibleName(kit::loc(QStringLiteral("stat_heatmap_title")));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, because setWidget() takes ownership of it.
    _grid = new HeatmapGrid();
    _scroll->setWidget(_grid);
    _grid->setAutoFillBackground(false); // setWidget turned on a light default fill
    row->addWidget(_scroll, 1);
    column->addWidget(_gridRow);
    // A child of the row but not part of its layout, so that it can cover both the labels and the
    // grid; relayout() sets its geometry by hand.
    _overlay = new HeatmapLoadingLayer(_gridRow);
    _overlay->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Its height follows the title's and its row labels are made in the look in force.
    kit::onLookChange(this, [this] { relayout(); });
}

void HeatmapBody::setData(StatisticPeriod period, bool loading, QList<StatisticChartPoint> points,
                          StatisticWeekHeatmapData week, QDate day) {
    // The finished grid is kept instead of the points, so a resize only has to compute sizes
    // again. The grid widget points at this member, which is why relayout() has to follow at once.
    _data = buildStatisticHeatmapViewData(points, period, week, day);
    _loading = loading;
    relayout();
}

// isHidden() reports the widget's own flag, so the answer is right even while the body or its
// window is not shown yet; isVisible() would be false then.
bool HeatmapBody::showsNoData() const { return !_noData->isHidden(); }
bool HeatmapBody::showsLoading() const { return !_overlay->isHidden(); }

void HeatmapBody::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // relayout() sets the height, which can cause another resize event. The sizes depend on the
    // width and the data and not on the height, so the next pass arrives at the same height and
    // the chain ends.
    relayout();
}

void HeatmapBody::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) {
        _title->setText(kit::loc(QStringLiteral("stat_heatmap_title")));
        _noData->setText(kit::loc(QStringLiteral("stat_no_data")));
    }
}

// Brings every size in line with the width and the data. It runs after new data, a resize or a
// change of look, and makes the row labels anew each time, so their number, font and colour are
// current.
void HeatmapBody::relayout() {
    const bool drawable = _data.isDrawable();
    _noData->setVisible(!drawable);
    _gridRow->setVisible(drawable);
    // Labels of the rows.
    for (QLabel *l : _labels->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) delete l;
    if (!drawable) {
        _overlay->hide();
        // The null takes the pointer to the undrawable data away from the grid, so a pending long
        // press finds nothing to index.
        _grid->setData(nullptr, 0);
        // 60 is the minimum height of the "no data" label, and 44 is the margins of 16 above and
        // below plus the spacing of 12.
        setFixedHeight(_title->sizeHint().height() + 60 + 44);
        return;
    }
    const int columns = int(_data.columnLabels.size());
    // The 32 are the body's two side margins. The label column is not taken off here, since
    // heatmapGeometry() does that: a body 378 wide passes 346, which gives 7 columns cells of 40.
    const double available = std::max(0, width() - 32);
    _geometry = heatmapGeometry(available, columns);
    _grid->setData(&_data, _geometry.cell);
    const int rows = int(_data.rowLabels.size());
    for (int r = 0; r < rows; ++r) {
        auto *l = makeLabel(_data.rowLabels[r], 12, 400, grey500(), _labels);
        // The same offset and step as HeatmapGrid::cellRect(), which keeps each label level with
        // its row. For cells of 24, the third label (r = 2) starts at 28 + 56 = 84.
        const double y = 28 + r * (_geometry.cell + kHeatmapGap);
        l->setGeometry(0, int(y), int(kHeatmapLabelColumn), int(std::max(12.0, _geometry.cell)));
        QFont f = l->font();
        const double advance = QFontMetricsF(f).horizontalAdvance(l->text());
        if (advance > kHeatmapLabelColumn) f.setPixelSize(std::max(6, int(12 * kHeatmapLabelColumn / advance)));
        l->setFont(f);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        l->show();
    }
    const int gridHeight = _grid->height();
    // Room for the bar is added only for the scrolling layout; without it the bar would take its
    // height from the grid's last row. Geometry with 12 columns or fewer fits the width and needs
    // no bar.
    const int scrollBar = _geometry.scrolls ? _scroll->horizontalScrollBar()->sizeHint().height() : 0;
    _scroll->setHorizontalScrollBarPolicy(_geometry.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    _scroll->setFixedHeight(gridHeight + scrollBar);
    _labels->setFixedHeight(gridHeight);
    _gridRow->setFixedHeight(gridHeight + scrollBar);
    _overlay->setGeometry(0, 0, std::max(0, width() - 32), gridHeight + scrollBar);
    _overlay->setVisible(_loading);
    _overlay->raise();
    // The same margins, title and spacing as in the layout, added up by hand because the body has
    // a fixed height. A change to the layout's margins or spacing has to be repeated here and in
    // the branch without data.
    setFixedHeight(16 + _title->sizeHint().height() + 12 + gridHeight + scrollBar + 16);
}

// ---- charts -----------------------------------------------------------------------------------------

namespace statistic_screen_local {
QColor lineColor(PerformanceType t) {
    return t == PerformanceType::create ? roleOr(AppColorRole::detailTangerine, QColor(0xFF, 0x9F, 0x43))
                                        : roleOr(AppColorRole::detailPrimaryOrange500, kit::primaryColor());
}
QColor gridColor() { return roleOr(AppColorRole::disabledControlBackground, kit::hintColor()); }
void drawDashed(QPainter &p, QPointF a, QPointF b, double dash, double space) {
    for (const QLineF &l : dashedSegments(a, b, dash, space)) p.drawLine(l);
}
// With the canvas fixed at 230, the plot is 230 - 8 - 36 = 186 high. The bottom labels use 28 of
// the 36 below it: a gap of 8 and a box of 20.
constexpr double kLeftAxis = 40, kRightAxis = 34, kBottomAxis = 36, kTopInset = 8;
} // namespace statistic_screen_local
using namespace statistic_screen_local;

ChartCanvas::ChartCanvas(PerformanceType type, QWidget *parent) : QWidget(parent), _type(type) {
    setObjectName(QStringLiteral("ChartCanvas"));
    setFixedHeight(230);
    // Without tracking, move events come only while a button is held; with it, hovering is enough
    // to pick a point.
    setMouseTracking(true);
}

void ChartCanvas::setData(StatisticPeriod period, bool loading, QList<StatisticChartPoint> points) {
    _period = period;
    _loading = loading;
    _points = std::move(points);
    // Kept for spot(), which divides by it; chartTop() gives at least 1, even without points.
    _top = chartTop(_points);
    // A shorter list can leave the touched index past its end, and paintEvent() uses that index
    // with a check for negative values only.
    if (_touched >= _points.size()) _touched = -1;
    update();
}

QRectF ChartCanvas::plotRect() const {
    // The axis strips are constant, so a very narrow widget would give a negative width; it is
    // held at 0.
    return QRectF(kLeftAxis, kTopInset, std::max(0.0, width() - kLeftAxis - kRightAxis),
                  std::max(0.0, height() - kTopInset - kBottomAxis));
}

QPointF ChartCanvas::spot(int index) const {
    const QRectF r = plotRect();
    const int n = int(_points.size());
    // Points are spread evenly by their position in the list, not by date, from the left edge to
    // the right one; a single point sits in the middle, which also avoids dividing by 0. On a plot
    // 600 wide, index 3 of 7 lies 300 from the left.
    const double x = n > 1 ? r.left() + r.width() * index / (n - 1) : r.center().x();
    // y grows downwards, so the height is taken off the bottom: a count of 3 under a top of 4 in a
    // plot 186 high lies 139.5 above the base line.
    const double y = r.bottom() - r.height() * (_points.value(index).count / _top);
    return {x, y};
}

QStringList ChartCanvas::leftLabels() const { return chartLeftLabels(_top); }

QStringList ChartCanvas::bottomLabels() const {
    QStringList l;
    // There is one entry per point, empty where no label is due, so that an index here still names
    // the point of the same index when painting.
    for (int i = 0; i < _points.size(); ++i)
        l << (shouldShowStatisticBottomTitle(int(_points.size()), i, _period)
                      ? statisticChartBottomTitle(_points, i, _period)
                      : QString());
    return l;
}

QString ChartCanvas::tooltipText() const {
    // A day with a count of 0 can still be touched and gets its marker line, but no bubble.
    if (_touched < 0 || _touched >= _points.size() || _points[_touched].count <= 0) return {};
    return chartTooltipText(_points[_touched].breakdown, _type);
}

void ChartCanvas::touch(QPointF at) {
    int best = -1;
    double bestDistance = 1e9;
    for (int i = 0; i < _points.size(); ++i) {
        // Only the horizontal distance counts, so the pointer may be at any height. The nearest
        // point wins if it is at most 10 px away, and of two equally near ones the earlier.
        const double d = std::abs(spot(i).x() - at.x());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    const int touched = bestDistance <= 10 ? best : -1;
    // Mouse moves come often, so a repaint is asked for only when the touched point changes.
    if (touched != _touched) {
        _touched = touched;
        update();
    }
}

void ChartCanvas::mousePressEvent(QMouseEvent *e) { touch(e->position()); }
void ChartCanvas::mouseMoveEvent(QMouseEvent *e) { touch(e->position()); }
void ChartCanvas::leaveEvent(QEvent *) {
    _touched = -1;
    update();
}

void ChartCanvas::paintEvent(QPaintEvent *) {
    // The code below uses spot(0) and index n - 1, so it needs at least one point. Everything is
    // painted in layers from here on: grid, frame, labels, area, curve, dots, then the touched
    // point and the loading cover.
    if (_points.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = plotRect();
    const QColor line = lineColor(_type);
    // Grid: a horizontal line every T / 2, a vertical one per day, dashed 3 on 3.
    p.setPen(QPen(gridColor(), 1));
    for (int k = 0; k <= 2; ++k) {
        const double y = r.bottom() - r.height() * k / 2.0;
        drawDashed(p, QPointF(r.left(), y), QPointF(r.right(), y), 3, 3);
    }
    for (int i = 0; i < _points.size(); ++i)
        drawDashed(p, QPointF(spot(i).x(), r.top()), QPointF(spot(i).x(), r.bottom()), 3, 3);
    // The frame: top, right and left dashed, the bottom solid.
    drawDashed(p, r.topLeft(), r.topRight(), 3, 3);
    drawDashed(p, r.topRight(), r.bottomRight(), 3, 3);
    drawDashed(p, r.topLeft(), r.bottomLeft(), 3, 3);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    // Left labels (0, T / 2, T cut to whole numbers); the right axis keeps its space empty.
    p.setFont(kit::kitFont(12));
    p.setPen(roleOr(AppColorRole::textGrey400, kit::hintColor()));
    const QStringList left = leftLabels();
    for (int k = 0; k <= 2; ++k) {
        const double y = r.bottom() - r.height() * k / 2.0;
        p.drawText(QRectF(0, y - 8, kLeftAxis - 8, 16), Qt::AlignRight | Qt::AlignVCenter, left[k]);
    }
    // Bottom labels in boxes of 24 (week) or 20 (month), kept inside the chart.
    p.setPen(grey500());
    const double box = _period == StatisticPeriod::week ? 24 : 20;
    const QStringList bottom = bottomLabels();
    for (int i = 0; i < bottom.size(); ++i) {
        if (bottom[i].isEmpty()) continue;
        double x = spot(i).x() - box / 2;
        // The outermost points sit on the plot's edges, so half of a label box reaches beyond
        // them; the clamp keeps the box inside the widget.
        x = std::clamp(x, 0.0, std::max(0.0, width() - box));
        const QFontMetricsF fm(p.font());
        // A text wider than the box widens it equally on both sides: 30 px of text in a box of 24
        // starts 3 px further left and stays centred.
        const double w = std::max(box, fm.horizontalAdvance(bottom[i]));
        p.drawText(QRectF(x - (w - box) / 2, r.bottom() + 8, w, 20), Qt::AlignCenter, bottom[i]);
    }
    // The curve: smoothness 0.3, control points kept between their neighbours (no overshoot).
    QPainterPath curve;
    curve.moveTo(spot(0));
    const int n = int(_points.size());
    for (int i = 0; i + 1 < n; ++i) {
        // The first and last segments have no neighbour on one side, so the end point stands in
        // for it. With a single point the loop does not run, and the curve stays without a line.
        const QPointF p0 = spot(std::max(0, i - 1)), p1 = spot(i), p2 = spot(i + 1), p3 = spot(std::min(n - 1, i + 2));
        QPointF c1 = p1 + (p2 - p0) * 0.3 / 2, c2 = p2 - (p3 - p1) * 0.3 / 2;
        const double lo = std::min(p1.y(), p2.y()), hi = std::max(p1.y(), p2.y());
        // For counts of 0, 0 and 5, the rise towards the third point would pull c2 of the first
        // segment below the base line; the clamp puts it back on the line, so the curve never
        // shows a negative count.
        c1.setY(std::clamp(c1.y(), lo, hi));
        c2.setY(std::clamp(c2.y(), lo, hi));
        curve.cubicTo(c1, c2, p2);
    }
    // A copy is closed down to the base line for the fill, because stroking a closed path would
    // also draw its sides and its bottom.
    QPainterPath area = curve;
    area.lineTo(spot(n - 1).x(), r.bottom());
    area.lineTo(spot(0).x(), r.bottom());
    area.closeSubpath();
    QLinearGradient fill(0, r.top(), 0, r.bottom());
    fill.setColorAt(0, kit::withOpacity(line, 0.22));
    fill.setColorAt(1, kit::withOpacity(line, 0.04));
    p.fillPath(area, fill);
    p.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    const QColor surface = roleOr(AppColorRole::surfaceBackground, kit::surfaceColor());
    p.setPen(QPen(line, 1.5));
    p.setBrush(surface);
    for (int i = 0; i < n; ++i)
        if (_points[i].count > 0) p.drawEllipse(spot(i), 3.5, 3.5);
    if (_touched >= 0) {
        const QPointF s = spot(_touched);
        p.setPen(QPen(roleOr(AppColorRole::detailPrimaryOrange300, line), 1));
        drawDashed(p, QPointF(s.x(), r.top()), QPointF(s.x(), r.bottom()), 4, 4);
        p.setPen(QPen(line, 2));
        p.setBrush(surface);
        p.drawEllipse(s, 5, 5);
        const QString tip = tooltipText().trimmed();
        if (!tip.isEmpty()) {
            p.setFont(kit::kitFont(12, 500));
            const QRectF tb =
                    p.fontMetrics().boundingRect(QRect(0, 0, 164, 200), Qt::AlignCenter | Qt::TextWordWrap, tip);
            // The text is wrapped at 164, which with 8 px of padding on each side makes the limit
            // of 180.
            QRectF bubble(0, 0, std::min(180.0, tb.width() + 16), tb.height() + 12);
            // Puts the bubble's lower edge 10 px above the point. If that reaches past the top it
            // moves 10 px below the point instead, and the last check keeps it from leaving the
            // canvas at the bottom.
            bubble.moveCenter(QPointF(s.x(), s.y() - bubble.height() / 2 - 10));
            if (bubble.left() < 0) bubble.moveLeft(0);
            if (bubble.right() > width()) bubble.moveRight(width());
            if (bubble.top() < 0) bubble.moveTop(s.y() + 10);
            if (bubble.bottom() > height()) bubble.moveBottom(height());
            QPainterPath path;
            path.addRoundedRect(bubble, 8, 8);
            p.fillPath(path, roleOr(AppColorRole::detailInk, QColor(0x26, 0x2B, 0x2F)));
            p.setPen(roleOr(AppColorRole::textWhite, Qt::white));
            p.drawText(bubble.adjusted(8, 6, -8, -6), Qt::AlignCenter | Qt::TextWordWrap, tip);
        }
    }
    if (_loading) {
        // The loading placeholder covers the whole area.
        p.setPen(Qt::NoPen);
        p.setBrush(roleOr(AppColorRole::hoverBackground, kit::surfaceColor()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
}

PerformanceBody::PerformanceBody(PerformanceType type, QWidget *parent) : QWidget(parent), _type(type) {
    setObjectName(type == PerformanceType::create ? QStringLiteral("CreatedChart") : QStringLiteral("CompletedChart"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(new settings::SettingsIcon(
            type == PerformanceType::create ? QStringLiteral("assets/icons/plus_task.svg")
                                            : QStringLiteral("assets/icons/tasks.svg"),
            QSize(20, 20),
            type == PerformanceType::create ? AppColorRole::detailTangerine : AppColorRole::detailPrimaryOrange500,
            this));
    _title = makeLabel(QString(), 16, 600, kit::textColor(), this);
    head->addWidget(_title, 1);
    column->addLayout(head);
    _summary = new QWidget(this);
    auto *sum = new QHBoxLayout(_summary);
    sum->setContentsMargins(0, 0, 0, 0);
    sum->setSpacing(16);
    _todayLabel = makeLabel(QString(), 14, 400, grey500(), _summary);
    _periodLabel = makeLabel(QString(), 14, 400, grey500(), _summary);
    sum->addWidget(_todayLabel);
    sum->addWidget(_periodLabel);
    sum->addStretch(1);
    column->addWidget(_summary);
    // Takes the place of the summary while loading; setData() shows exactly one of the two rows.
    _summaryLoading = new QWidget(this);
    auto *bars = new QHBoxLayout(_summaryLoading);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(16);
    const QColor shimmerBase = kit::withOpacity(roleOr(AppColorRole::surfaceBackground, kit::surfaceColor()), 0.78);
    bars->addWidget(new kit::ShimmerSkeleton(88, 16, shimmerBase, {}, 4, _summaryLoading));
    bars->addWidget(new kit::ShimmerSkeleton(96, 16, shimmerBase, {}, 4, _summaryLoading));
    bars->addStretch(1);
    column->addWidget(_summaryLoading);
    _summaryLoading->hide();
    _noData = makeLabel(QString(), 14, 400, grey500(), this);
    _noData->setAlignment(Qt::AlignCenter);
    // As high as the canvas, so the card keeps its height when one replaces the other.
    _noData->setFixedHeight(230);
    column->addWidget(_noData);
    _canvas = new ChartCanvas(type, this);
    column->addWidget(_canvas);
    retranslate();
    // Puts the visibility of the summary, the label and the canvas in a consistent state before
    // the first real data arrives.
    setData(StatisticPeriod::week, false, {}, today());
}

void PerformanceBody::setData(StatisticPeriod period, bool loading, QList<StatisticChartPoint> points, QDate day) {
    _period = period;
    _loading = loading;
    _points = std::move(points);
    _today = day;
    // The canvas gets its own copy, and the points also stay here because retranslate() adds up
    // the totals from them.
    _canvas->setData(period, loading, _points);
    _noData->setVisible(_points.isEmpty());
    _canvas->setVisible(!_points.isEmpty());
    _summary->setVisible(!loading);
    _summaryLoading->setVisible(loading);
    // Must come last: the summary texts are built from the period, points and day stored above.
    retranslate();
}

QString PerformanceBody::summaryText() const { return _todayLabel->text() + QLatin1Char('|') + _periodLabel->text(); }
bool PerformanceBody::showsNoData() const { return !_noData->isHidden(); }

// Serves both new data and a language change, since each summary line mixes translated words with
// totals; it therefore reads nothing but stored fields.
void PerformanceBody::retranslate() {
    _title->setText(kit::loc(_type == PerformanceType::create ? QStringLiteral("stat_tasks_created")
                                                              : QStringLiteral("stat_tasks_completed")));
    _noData->setText(kit::loc(QStringLiteral("stat_no_data")));
    const QString tasks = kit::loc(QStringLiteral("stat_tasks_suffix"));
    _todayLabel->setText(kit::loc(QStringLiteral("stat_today_prefix")) + QString::number(todayTotal(_points, _today)) +
                         tasks);
    _periodLabel->setText(
            kit::loc(_period == StatisticPeriod::week ? QStringLiteral("stat_week") : QStringLiteral("stat_month")) +
            QStringLiteral(": ") + QString::number(periodTotal(_points)) + tasks);
}

void PerformanceBody::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retranslate();
}

// ---- the screen ---------------------------------------------------------------------------------------

std::unique_ptr<StatisticCubit> makeStatisticCubit() {
    ServiceLocator &l = locator();
    // Settings and statistics are both required, and without either there is no cubit. Sync is
    // optional and is passed on as null when it is not registered.
    if (!l.isRegistered<SettingsService>() || !l.isRegistered<StatisticService>()) return nullptr;
    SyncService *sync = l.isRegistered<SyncService>() ? l.get<SyncService>().get() : nullptr;
    return std::make_unique<StatisticCubit>(*l.get<SettingsService>(), *l.get<StatisticService>(), sync);
}

// A cubit passed in takes precedence; a null one is replaced from the service locator, which may
// give null as well. The code below therefore checks _cubit before each use. All widgets must
// exist before the first retranslate() and render().
StatisticScreen::StatisticScreen(Inputs inputs, std::unique_ptr<StatisticCubit> cubit, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)), _cubit(cubit ? std::move(cubit) : makeStatisticCubit()) {
    setObjectName(QStringLiteral("StatisticScreen"));
    setAutoFillBackground(true);
    auto fill = [](QWidget *w, const QColor &c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
    };
    fill(this, roleOr(AppColorRole::pageBackground, kit::pageColor()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The dialog gets a header with a close button, and the plain screen a bar with an optional
    // back button. _headerTitle is made only for the bar, which is why retranslate() tests it.
    if (_inputs.inDesktopDialog) {
        auto *header = new DesktopTaskListHeader(this);
        header->setAutoFillBackground(true);
        fill(header, roleOr(AppColorRole::desktopSectionBackground, kit::surfaceColor()));
        auto *close = new kit::IconButton(QStringLiteral("assets/icons/close.svg"), 24, QSize(40, 40), header);
        close->setObjectName(QStringLiteral("StatisticCloseButton"));
        close->setTintRole(AppColorRole::iconGrey500);
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(kit::loc(QStringLiteral("kit_close")));
        connect(close, &QAbstractButton::clicked, this, [this] {
            if (_inputs.onClose) _inputs.onClose();
        });
        header->trailing()->addWidget(close);
        _header = header;
    } else {
        auto *bar = new QWidget(this);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 8);
        if (_inputs.onBack) {
            // The callback is copied into the button's handler, so calling it does not read
            // _inputs of a screen that going back may remove.
            std::function<void()> onBack = _inputs.onBack;
            auto *back = new kit::CustomLeadingBackButton([onBack]() -> QCoro::Task<> {
                onBack();
                co_return;
            });
            back->setParent(bar);
            back->setObjectName(QStringLiteral("StatisticBackButton"));
            row->addWidget(back);
        }
        _headerTitle = makeLabel(QString(), 20, 600, kit::textColor(), bar);
        row->addWidget(_headerTitle, 1);
        bar->setFixedHeight(56);
        _header = bar;
    }
    column->addWidget(_header);
    // A palette stores a plain colour and not its role, so the fills have to be set again for
    // every new look.
    kit::onLookChange(this, [this, fill] {
        fill(this, roleOr(AppColorRole::pageBackground, kit::pageColor()));
        if (_inputs.inDesktopDialog) fill(_header, roleOr(AppColorRole::desktopSectionBackground, kit::surfaceColor()));
    });

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("StatisticScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body fills its own background: a scrolled viewport left without one kept traces of
    // the card's rounded corners along its sides.
    // The fill comes from the style sheet: the window's style sheet replaces a palette set on the
    // viewport, which then showed the light default in the dark looks.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#StatisticScroll { background: %1; border: none; }"
                                         "QWidget#qt_scrollarea_viewport { background: %1; }")
                                  .arg(css(roleOr(AppColorRole::pageBackground, kit::pageColor()))));
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget();
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *card = new StatCard(holder);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(16, 16, 16, 16);
    inside->setSpacing(12);
    _cardTitle = makeLabel(QString(), 18, 600, kit::textColor(), card);
    inside->addWidget(_cardTitle);
    // The four counters, two rows of two with 8 px gaps.
    auto *counters = new QWidget(card);
    counters->setObjectName(QStringLiteral("OverviewBody"));
    auto *grid = new QVBoxLayout(counters);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // The cards are stored in this order, and card() uses the enum's value as the index. The order
    // here must therefore match the numbering of StatisticCouterType, or counts would land on the
    // wrong cards.
    const StatisticCouterType order[2][2] = {
            {StatisticCouterType::created, StatisticCouterType::completed},
            {StatisticCouterType::completedAssignedToMe, StatisticCouterType::completedAssignedByMe}};
    for (const auto &pair : order) {
        auto *row = new QHBoxLayout();
        row->setSpacing(8);
        for (StatisticCouterType t : pair) {
            auto *c = new CountCard(t, counters);
            _cards.push_back(c);
            row->addWidget(c, 1);
        }
        grid->addLayout(row);
    }
    inside->addWidget(counters);
    // The period switch.
    auto *tabs = new PeriodSwitchBar(card);
    tabs->setObjectName(QStringLiteral("StatisticPeriodSwitch"));
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(2, 2, 2, 2);
    tabRow->setSpacing(0);
    QPointer<StatisticScreen> self(this);
    auto choose = [self](StatisticPeriod period) {
        // The handler holds a guarded pointer, so a call after the screen is gone does nothing,
        // and so does a call on a screen without a cubit.
        if (!self || !self->_cubit) return;
        auto job = self->_cubit->changePeriod(period);
        // The job runs on by itself and nothing is selected here; render() sets the tabs from the
        // state that follows.
        async::detach(std::move(job), QStringLiteral("Statistics period"));
    };
    _week = new kit::CustomTabBarWidget(
            QString(), true, [choose] { choose(StatisticPeriod::week); }, tabs);
    _week->setObjectName(QStringLiteral("StatisticWeekTab"));
    _month = new kit::CustomTabBarWidget(
            QString(), false, [choose] { choose(StatisticPeriod::month); }, tabs);
    _month->setObjectName(QStringLiteral("StatisticMonthTab"));
    tabRow->addWidget(_week, 1);
    tabRow->addWidget(_month, 1);
    inside->addWidget(tabs);
    _created = new PerformanceBody(PerformanceType::create, card);
    _completed = new PerformanceBody(PerformanceType::completion, card);
    _heatmap = new HeatmapBody(card);
    inside->addWidget(_created);
    inside->addWidget(_completed);
    inside->addWidget(_heatmap);
    outer->addWidget(card);
    outer->addStretch(1);
    scroll->setWidget(holder);
    // setWidget turns the body's own fill on, with the default light palette: the viewport's fill
    // shows through instead.
    holder->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The titles and tabs above were created with empty texts, which are filled in here for the
    // first time.
    retranslate();
    if (_cubit) {
        // The current state is shown at once, so the screen does not have to wait for the next
        // change to have content.
        render(_cubit->state());
        kit::rebuildOnState<StatisticState>(*_cubit, this, [this](const StatisticState &s) { render(s); });
    } else {
        StatisticState none;
        // With no cubit, no later state would end the loading look, so it is turned off by hand.
        none.isLoading = false;
        render(none);
    }
}

StatisticScreen::~StatisticScreen() {
    if (_cubit) {
        // Closing may take longer than the screen lives. The cubit is moved into the coroutine's
        // parameter, so the coroutine owns it and destroys it only after close() has finished.
        auto close = [](std::unique_ptr<StatisticCubit> c) -> QCoro::Task<> {
            auto job = c->close();
            co_await std::move(job);
        };
        async::detach(close(std::move(_cubit)), QStringLiteral("Statistics close"));
    }
}

CountCard *StatisticScreen::card(StatisticCouterType type) const { return _cards[std::size_t(type)]; }

void StatisticScreen::render(const StatisticState &s) {
    card(StatisticCouterType::created)->setCount(s.createdByMe);
    card(StatisticCouterType::completed)->setCount(s.completedByMe);
    card(StatisticCouterType::completedAssignedToMe)->setCount(s.completedAssignedToMe);
    card(StatisticCouterType::completedAssignedByMe)->setCount(s.completedAssignedByMe);
    _week->setSelected(s.selectedPeriod == StatisticPeriod::week);
    // Anything but the week selects the month tab, so exactly one of the two is selected.
    _month->setSelected(s.selectedPeriod != StatisticPeriod::week);
    // Read once, so that both charts and the heat map agree on the day even when midnight passes
    // during the update.
    const QDate day = today();
    _created->setData(s.selectedPeriod, s.isLoading, s.createChartPoints, day);
    _completed->setData(s.selectedPeriod, s.isLoading, s.chartPoints, day);
    // Takes the same points as the completed chart. They fill the month grid; for the week the
    // heat map takes its counts from the week data, but it still needs points to show anything.
    _heatmap->setData(s.selectedPeriod, s.isLoading, s.chartPoints, s.weekHeatmapData, day);
}

void StatisticScreen::retranslate() {
    const QString title = kit::loc(QStringLiteral("stat_title"));
    // The cast succeeds only for the dialog's header; the plain bar takes its title through
    // _headerTitle. The charts and the heat map are left out because they handle the language
    // change themselves.
    if (auto *h = qobject_cast<DesktopTaskListHeader *>(_header)) h->setTitle(title);
    if (_headerTitle) _headerTitle->setText(title);
    _cardTitle->setText(kit::loc(QStringLiteral("stat_task_statistics")));
    _week->setText(kit::loc(QStringLiteral("stat_week")));
    _month->setText(kit::loc(QStringLiteral("stat_month")));
}

void StatisticScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retranslate();
}

// ---- the dialog ----------------------------------------------------------------------------------------

namespace statistic_dialog_impl {

// The dialog's content: a page stack of its own whose pages are all the embedded statistics
// screen. Escape closes a page pushed above the first one before it closes the dialog: every
// such page is one local history entry of the dialog's route.
class StatisticsContent : public QWidget {
public:
    StatisticsContent(std::function<void()> onShown, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DesktopStatisticsContent"));
        setAccessibleName(kit::loc(QStringLiteral("stat_title")));
        setFocusPolicy(Qt::StrongFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto *stack = new QStackedWidget(this);
        stack->setObjectName(QStringLiteral("StatisticsNestedStack"));
        column->addWidget(stack);
        _nested = new kit::Navigator(stack, this);
        _nested->setObjectName(QStringLiteral("StatisticsNavigator"));
        _nested->push(makePage());
        // Connected after the first push on purpose: the content is not in its route yet, and the
        // Show event makes the first sync instead.
        connect(_nested, &kit::Navigator::changed, this, [this] { syncEscapeEntries(); });
        // Reported once, when the dialog has appeared and is the topmost page.
        QPointer<StatisticsContent> self(this);
        kit::addPostFrameCallback(this, [self, onShown] {
            if (!self) return;
            kit::Route *route = kit::Route::of(self);
            // Without a route there is nothing that could lie on top, so that case counts as
            // shown. If another page already covers the dialog, onShown is not called.
            if (onShown && (!route || route->isCurrent())) onShown();
            self->setFocus();
        });
    }

    kit::Navigator *nested() const { return _nested; }

    // A statistics page for the nested stack.
    kit::Route *makePage() {
        QPointer<StatisticsContent> self(this);
        return new kit::PageRoute(QStringLiteral("/statistics"), [self](QWidget *parent) -> QWidget * {
            StatisticScreen::Inputs inputs;
            inputs.inDesktopDialog = true;
            inputs.onClose = [self] {
                if (self) self->close();
            };
            // The null cubit makes each page create its own from the service locator, so pages in
            // the stack do not share a selected period through this call.
            return new StatisticScreen(inputs, nullptr, parent);
        });
    }

    // Closes the dialog.
    void close() { kit::closeRoute(this, QVariant()); }

protected:
    bool event(QEvent *e) override {
        // The first entries are made once the content sits in its route.
        if (e->type() == QEvent::Show) syncEscapeEntries();
        // The event still goes to QWidget, which has to handle the Show event and every other one
        // as usual.
        return QWidget::event(e);
    }

private:
    void syncEscapeEntries() { _escapeEntries.sync(this, _nested); }

    kit::Navigator *_nested = nullptr;
    kit::NestedEscapeEntries _escapeEntries;
};

} // namespace statistic_dialog_impl

Completer<QVariant> showDesktopStatisticsDialog(QWidget *context, std::function<void()> onShown) {
    return kit::showDesktopPropertiesDialog(
            context,
            [onShown](QWidget *parent) -> QWidget * {
                return new statistic_dialog_impl::StatisticsContent(onShown, parent);
            },
            false, QSizeF(760, 680), QMargins(24, 24, 24, 24));
}

kit::Navigator *statisticsDialogStack(QWidget *content) {
    // The class has no Q_OBJECT macro, so qobject_cast cannot be used for it. Null or any other
    // widget gives null.
    auto *c = dynamic_cast<statistic_dialog_impl::StatisticsContent *>(content);
    return c ? c->nested() : nullptr;
}

void openStatisticsDialog(QWidget *context) {
    // Shared by all callers: while a dialog is open, further calls return without doing anything,
    // whichever widget they come from.
    static bool open = false;
    if (open || !context) return;
    open = true;
    // The lambda captures nothing, and the context comes in as a parameter, which the coroutine
    // keeps in its own frame; the lambda object itself is gone once this function returns.
    auto run = [](QPointer<QWidget> ctx) -> QCoro::Task<> {
        auto shown = showDesktopStatisticsDialog(ctx);
        co_await shown;
        // Reached only after the dialog's result has arrived, which is what allows the next one to
        // open.
        open = false;
    };
    async::detach(run(QPointer<QWidget>(context)), QStringLiteral("Statistics dialog"));
}

} // namespace vel::statistics
