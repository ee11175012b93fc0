/*
 * Draws a scrolling table and turns mouse input into cell and bar signals. The setters turn widths
 * and heights into running offsets; painting and hit testing both read these with the scroll bar
 * values, so what is drawn and what is hit agree. Changes of geometry go through updateBars, which
 * refits the scroll ranges and repaints. A press arms a timer, and the release becomes a tap only
 * if neither movement nor the timer has ended that press.
 */
#include "screens/calendar/data_grid.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vel::calendar {

// The timer fires once, 500 ms after a press, and reports the cell at the point where the press
// began, not where the pointer has drifted to. _longPressed then keeps the release from counting
// as a tap.
DataGrid::DataGrid(QWidget *parent) : QAbstractScrollArea(parent), _longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("DataGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(false);
    _longPress->setSingleShot(true);
    _longPress->setInterval(500);
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_press) return;
        if (const auto cell = cellAt(*_press)) {
            _longPressed = true;
            Q_EMIT cellLongPressed(cell->first, cell->second);
        }
    });
}

DataGrid::~DataGrid() = default;

// Stores each column's left edge as the sum of the widths before it: widths 100, 0 and 50 give 0,
// 100 and 100. A negative width adds nothing. The frozen count is clamped to the columns that
// exist, which keeps the index in frozenWidth valid.
void DataGrid::setColumns(QList<Column> columns, int frozen) {
    _columns = std::move(columns);
    _frozen = std::clamp(frozen, 0, int(_columns.size()));
    _left.resize(_columns.size());
    double x = 0;
    for (int i = 0; i < _columns.size(); ++i) {
        _left[i] = x;
        x += std::max(0.0, _columns[i].width);
    }
    updateBars();
}

void DataGrid::setHeader(double height, QList<HeaderCell> cells, const QFont &font, QColor background) {
    _headerHeight = std::max(0.0, height);
    _header = std::move(cells);
    _headerFont = font;
    _headerBackground = background;
    updateBars();
}

void DataGrid::setRowHeights(QList<double> heights) {
    _rows = std::move(heights);
    _top.resize(_rows.size());
    double y = 0;
    for (int i = 0; i < _rows.size(); ++i) {
        _top[i] = y;
        y += std::max(0.0, _rows[i]);
    }
    updateBars();
}

void DataGrid::setFrozenLook(QColor divider, double elevation) {
    _divider = divider;
    _elevation = elevation;
    viewport()->update();
}

double DataGrid::contentWidth() const {
    return _columns.isEmpty() ? 0 : _left.last() + std::max(0.0, _columns.last().width);
}
double DataGrid::contentHeight() const { return _rows.isEmpty() ? 0 : _top.last() + std::max(0.0, _rows.last()); }
double DataGrid::frozenWidth() const { return _frozen == 0 ? 0 : _left[_frozen - 1] + _columns[_frozen - 1].width; }

double DataGrid::columnLeft(int column) const {
    const double x = _left[column];
    return column < _frozen ? x : x - horizontalScrollBar()->value();
}

int DataGrid::columnIndex(const QString &name) const {
    for (int i = 0; i < _columns.size(); ++i)
        if (_columns[i].name == name) return i;
    return -1;
}

QRectF DataGrid::cellRect(int row, int column) const {
    if (row < 0 || row >= _rows.size() || column < 0 || column >= _columns.size()) return {};
    return QRectF(columnLeft(column), _headerHeight + _top[row] - verticalScrollBar()->value(),
                  std::max(0.0, _columns[column].width), std::max(0.0, _rows[row]));
}

// The search finds the last row that starts at or above y: with three rows of 40, y = 40 gives row
// 1. Since it takes the last of equal tops, a row of zero height is passed over.
std::optional<std::pair<int, int>> DataGrid::cellAt(QPointF pos) const {
    if (pos.y() < _headerHeight || pos.x() < 0) return std::nullopt;
    const double y = pos.y() - _headerHeight + verticalScrollBar()->value();
    const auto rowIt = std::upper_bound(_top.begin(), _top.end(), y);
    if (rowIt == _top.begin()) return std::nullopt;
    const int row = int(rowIt - _top.begin()) - 1;
    if (y >= _top[row] + _rows[row]) return std::nullopt;
    // The side is chosen by viewport x, so a column that has scrolled beneath the frozen ones
    // can't be hit through them.
    const bool frozen = pos.x() < frozenWidth();
    const double x = frozen ? pos.x() : pos.x() + horizontalScrollBar()->value();
    for (int c = frozen ? 0 : _frozen; c < (frozen ? _frozen : int(_columns.size())); ++c)
        if (_columns[c].width > 0 && x >= _left[c] && x < _left[c] + _columns[c].width) return std::pair(row, c);
    return std::nullopt;
}

// The header takes up viewport height without scrolling, so it counts towards the vertical range:
// rows of 600 under a header of 40 in a viewport of 400 scroll by up to 240. Rounding up keeps a
// last fraction of a pixel reachable.
void DataGrid::updateBars() {
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth() - vp.width()))));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight() + _headerHeight - vp.height()))));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(24);
    viewport()->update();
}

void DataGrid::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    updateBars();
}

// Repaints everything instead of shifting pixels, because the header and the frozen columns must
// not move with the rest.
void DataGrid::scrollContentsBy(int, int) { viewport()->update(); }

void DataGrid::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF vp = viewport()->rect();
    const double fw = frozenWidth();
    const double sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    auto paintColumns = [&](int from, int to, const QRectF &clip) {
        p.save();
        p.setClipRect(clip);
        for (int r = 0; r < _rows.size(); ++r) {
            const double top = _headerHeight + _top[r] - sy;
            if (top > vp.bottom() || top + _rows[r] < _headerHeight) continue;
            for (int c = from; c < to; ++c) {
                const QRectF cell = cellRect(r, c);
                if (cell.width() <= 0 || cell.right() < clip.left() || cell.left() > clip.right()) continue;
                p.save();
                // setClipRect replaces the clip in force, so the cell is intersected with its
                // pane; otherwise a half-scrolled cell could paint over the header or the frozen
                // columns.
                p.setClipRect(cell.intersected(clip));
                if (_paint) _paint(p, cell, r, c);
                p.restore();
            }
        }
        p.restore();
    };
    paintColumns(_frozen, int(_columns.size()), QRectF(fw, _headerHeight, vp.width() - fw, vp.height()));
    paintColumns(0, _frozen, QRectF(0, _headerHeight, fw, vp.height()));
    if (_frozen > 0 && fw > 0) {
        if (_elevation > 0) {
            // The shadow falls on the scrolling cells to the right of the frozen edge, twice the
            // elevation wide, so it has to be painted after them.
            QLinearGradient g(fw, 0, fw + _elevation * 2, 0);
            g.setColorAt(0, QColor(0, 0, 0, 40));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(QRectF(fw, 0, _elevation * 2, vp.height()), g);
        }
        if (_divider.isValid()) p.fillRect(QRectF(fw - 1, 0, 1, vp.height()), _divider);
    }
    if (_headerHeight <= 0) return;
    // The header stays on top; its cells scroll sideways with their columns.
    p.fillRect(QRectF(0, 0, vp.width(), _headerHeight), _headerBackground);
    p.setFont(_headerFont);
    for (const HeaderCell &h : _header) {
        if (h.first < 0 || h.first >= _columns.size()) continue;
        // A span is cut at the last column: first 3 and count 4 in a grid of five end at column 4.
        // A count below 1 is treated as 1.
        const int last = std::min(int(_columns.size()) - 1, h.first + std::max(1, h.count) - 1);
        double w = 0;
        for (int c = h.first; c <= last; ++c) w += _columns[c].width;
        const bool frozen = h.first < _frozen;
        const QRectF r(frozen ? _left[h.first] : _left[h.first] - sx, 0, w, _headerHeight);
        p.save();
        p.setClipRect(frozen ? QRectF(0, 0, fw, _headerHeight) : QRectF(fw, 0, vp.width() - fw, _headerHeight));
        p.setPen(h.color);
        p.drawText(r, Qt::AlignCenter, h.text);
        p.restore();
    }
    if (_frozen > 0 && _divider.isValid()) p.fillRect(QRectF(fw - 1, 0, 1, _headerHeight), _divider);
}

void DataGrid::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    _press = e->position();
    _longPressed = false;
    _longPress->start();
}

void DataGrid::mouseMoveEvent(QMouseEvent *e) {
    // The distance is the sum of both axes, so 5 across and 4 down already cancel the press, and
    // neither a long press nor a tap follows.
    if (_press && (e->position() - *_press).manhattanLength() > 8) {
        _longPress->stop();
        _press.reset();
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void DataGrid::mouseReleaseEvent(QMouseEvent *e) {
    _longPress->stop();
    const std::optional<QPointF> press = std::exchange(_press, std::nullopt);
    if (!press || _longPressed || e->button() != Qt::LeftButton) return;
    const auto cell = cellAt(e->position());
    if (!cell) return;
    const QRectF r = cellRect(cell->first, cell->second);
    // A bar takes precedence: when the callback names one, cellTapped isn't sent as well.
    if (_barAt)
        if (auto id = _barAt(cell->first, cell->second, e->position() - r.topLeft(), r.size())) {
            Q_EMIT barTapped(cell->first, cell->second, *id);
            return;
        }
    Q_EMIT cellTapped(cell->first, cell->second);
}

} // namespace vel::calendar
