#pragma once

// A painted data grid: named columns with fixed widths (zero hides one), the first columns
// frozen at the left edge with a divider and a small shadow, a header row that can stack one
// cell over several columns, a height per row, and scroll bars that always show. Cells are
// drawn by the owner; a press reports the row and column, or the bar under the pointer when
// the owner names one there.

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>
#include <optional>

class QTimer;

namespace vel::calendar {

class DataGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Column {
        QString name;
        double width = 0;
    };
    // One header cell over count columns from first.
    struct HeaderCell {
        int first = 0;
        int count = 1;
        QString text;
        QColor color;
    };
    using CellPainter = std::function<void(QPainter &, const QRectF &cell, int row, int column)>;
    // The id of the bar at a point of a cell (cell coordinates), or none.
    using BarAt = std::function<std::optional<QString>(int row, int column, QPointF at, QSizeF cell)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setColumns(QList<Column> columns, int frozen);
    void setHeader(double height, QList<HeaderCell> cells, const QFont &font, QColor background);
    void setRowHeights(QList<double> heights);
    void setCellPainter(CellPainter painter) { _paint = std::move(painter); }
    void setBarAt(BarAt barAt) { _barAt = std::move(barAt); }
    void setFrozenLook(QColor divider, double elevation);

    const QList<Column> &columns() const { return _columns; }
    const QList<double> &rowHeights() const { return _rows; }
    double headerHeight() const { return _headerHeight; }
    double contentWidth() const;
    double contentHeight() const;
    // A cell's rectangle in viewport coordinates (after scrolling; frozen columns stay put).
    QRectF cellRect(int row, int column) const;
    // The cell under a viewport point (none over the header or outside the rows).
    std::optional<std::pair<int, int>> cellAt(QPointF viewportPos) const;
    int columnIndex(const QString &name) const;

Q_SIGNALS:
    void cellTapped(int row, int column);
    void barTapped(int row, int column, QString id);
    void cellLongPressed(int row, int column);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBars();
    double columnLeft(int column) const;
    double frozenWidth() const;

    QList<Column> _columns;
    QList<double> _left; // content x of each column
    int _frozen = 0;
    QList<HeaderCell> _header;
    QFont _headerFont;
    QColor _headerBackground;
    double _headerHeight = 0;
    QList<double> _rows;
    QList<double> _top; // content y of each row (below the header)
    CellPainter _paint;
    BarAt _barAt;
    QColor _divider;
    double _elevation = 0;
    std::optional<QPointF> _press;
    bool _longPressed = false;
    QTimer *_longPress;
};

} // namespace vel::calendar
