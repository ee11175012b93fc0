#pragma once

// The statistics of the signed-in user's own tasks for the last 7 or 30 days: four counters, the
// Week/Month switch, a chart of created and one of completed tasks per day, and the heat map of
// when tasks were completed. Everything comes from the screen's StatisticCubit. Also the desktop
// statistics dialog that shows the screen.

#include "domain/models/statistic/statistic_models.h"
#include "screens/statistics/statistic_chart_helpers.h"
#include "screens/widgets/kit/completer.h"

#include <QDate>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vel {
class StatisticCubit;
struct StatisticState;
namespace kit {
class CustomTabBarWidget;
class Navigator;
}
} // namespace vel

namespace vel::statistics {

// One counter card: the number, the label under it and the icon at the right edge.
enum class StatisticCouterType { created, completed, completedAssignedToMe, completedAssignedByMe };

class CountCard : public QWidget {
    Q_OBJECT
public:
    CountCard(StatisticCouterType type, QWidget *parent = nullptr);
    void setCount(int count);
    QString countText() const { return _count; }
    QString label() const;
    QSize sizeHint() const override { return {200, 76}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    StatisticCouterType _type;
    QString _count = QStringLiteral("0");
};

class HeatmapGrid;

// The heat map card: "No data", or the labelled grid (scrolling sideways beyond 12 columns)
// under a loading layer while the figures are computed.
class HeatmapBody : public QWidget {
    Q_OBJECT
public:
    explicit HeatmapBody(QWidget *parent = nullptr);
    void setData(StatisticPeriod period, bool loading, QList<StatisticChartPoint> points, StatisticWeekHeatmapData week,
                 QDate today);
    const StatisticHeatmapViewData &viewData() const { return _data; }
    bool showsNoData() const;
    bool showsLoading() const;
    HeatmapGeometry geometryNow() const { return _geometry; }
    QScrollArea *scrollArea() const { return _scroll; }
    HeatmapGrid *grid() const { return _grid; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void relayout();
    StatisticHeatmapViewData _data;
    bool _loading = false;
    HeatmapGeometry _geometry;
    QLabel *_title;
    QLabel *_noData;
    QWidget *_gridRow;
    QWidget *_labels;
    QScrollArea *_scroll;
    HeatmapGrid *_grid;
    QWidget *_overlay;
};

// The painted grid: the header row of column labels, then one row of cells per row label.
class HeatmapGrid : public QWidget {
    Q_OBJECT
public:
    explicit HeatmapGrid(QWidget *parent = nullptr);
    void setData(const StatisticHeatmapViewData *data, double cell);
    QRectF cellRect(int row, int column) const;
    AppColorRole cellRole(int row, int column) const;
    // The text shown by a long press on the cell (empty while none is shown).
    QString shownTooltip() const { return _tip; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    const StatisticHeatmapViewData *_data = nullptr;
    double _cell = 0;
    QString _tip;
    QRectF _tipCell;
    QPoint _pressAt;
    int _pressSerial = 0;
};

class ChartCanvas;

// One performance chart card: the title, today's and the period's totals, and the line chart.
class PerformanceBody : public QWidget {
    Q_OBJECT
public:
    PerformanceBody(PerformanceType type, QWidget *parent = nullptr);
    void setData(StatisticPeriod period, bool loading, QList<StatisticChartPoint> points, QDate today);
    PerformanceType type() const { return _type; }
    QString summaryText() const;
    bool showsNoData() const;
    ChartCanvas *canvas() const { return _canvas; }

protected:
    void changeEvent(QEvent *) override;

private:
    void retranslate();
    PerformanceType _type;
    StatisticPeriod _period = StatisticPeriod::week;
    bool _loading = false;
    QList<StatisticChartPoint> _points;
    QDate _today;
    QLabel *_title;
    QLabel *_todayLabel;
    QLabel *_periodLabel;
    QWidget *_summary;
    QWidget *_summaryLoading;
    QLabel *_noData;
    ChartCanvas *_canvas;
};

// The line chart itself, painted with its axes, grid, frame and touch tooltip.
class ChartCanvas : public QWidget {
    Q_OBJECT
public:
    ChartCanvas(PerformanceType type, QWidget *parent = nullptr);
    void setData(StatisticPeriod period, bool loading, QList<StatisticChartPoint> points);
    double top() const { return _top; }
    // The plot area (inside the reserved axis space) and the spot of a point in it.
    QRectF plotRect() const;
    QPointF spot(int index) const;
    QStringList leftLabels() const;
    // The bottom labels by index (empty texts where none is shown).
    QStringList bottomLabels() const;
    int touchedIndex() const { return _touched; }
    QString tooltipText() const;
    QSize sizeHint() const override { return {600, 230}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void touch(QPointF at);
    PerformanceType _type;
    StatisticPeriod _period = StatisticPeriod::week;
    bool _loading = false;
    QList<StatisticChartPoint> _points;
    double _top = 1;
    int _touched = -1;
};

class StatisticScreen : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool inDesktopDialog = false;
        std::function<void()> onClose;
        std::function<void()> onBack;
    };
    // cubit: the screen's holder (closed with the screen); absent: one over the app's services.
    StatisticScreen(Inputs inputs, std::unique_ptr<StatisticCubit> cubit = nullptr, QWidget *parent = nullptr);
    ~StatisticScreen() override;

    StatisticCubit *cubit() const { return _cubit.get(); }
    CountCard *card(StatisticCouterType type) const;
    kit::CustomTabBarWidget *weekTab() const { return _week; }
    kit::CustomTabBarWidget *monthTab() const { return _month; }
    HeatmapBody *heatmap() const { return _heatmap; }
    PerformanceBody *creationChart() const { return _created; }
    PerformanceBody *completionChart() const { return _completed; }
    QWidget *header() const { return _header; }

protected:
    void changeEvent(QEvent *) override;

private:
    void render(const StatisticState &s);
    void retranslate();
    Inputs _inputs;
    std::unique_ptr<StatisticCubit> _cubit;
    QWidget *_header = nullptr;
    QLabel *_headerTitle = nullptr;
    QLabel *_cardTitle = nullptr;
    std::vector<CountCard *> _cards;
    kit::CustomTabBarWidget *_week = nullptr;
    kit::CustomTabBarWidget *_month = nullptr;
    PerformanceBody *_created = nullptr;
    PerformanceBody *_completed = nullptr;
    HeatmapBody *_heatmap = nullptr;
};

// A holder over the services of the app (nullptr when they are not registered).
std::unique_ptr<StatisticCubit> makeStatisticCubit();

// Opens the statistics dialog unless one is open already.
void openStatisticsDialog(QWidget *context);

// The statistics dialog over the window (760 x 680); completes when it is closed.
Completer<QVariant> showDesktopStatisticsDialog(QWidget *context, std::function<void()> onShown = {});
// The page stack inside the dialog's content ("DesktopStatisticsContent"); nullptr for another widget.
kit::Navigator *statisticsDialogStack(QWidget *content);

} // namespace vel::statistics
