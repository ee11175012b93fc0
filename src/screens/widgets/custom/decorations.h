#pragma once

// The kit's decorations: a one-shot confetti over the whole window, a box that reports the
// laid-out size of its child, and the dashed drop marker of drag-and-drop lists.

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vel::kit {

// Confetti over the window's overlay layer: every press passes through it. At most one plays;
// showing again starts it afresh. It removes itself when its 2.4 s have passed.
class ConfettiOverlay {
public:
    static constexpr int kDurationMs = 2400;
    static void show(QWidget *context);
    static void hide();
    static QWidget *current();
};

// Reports the size of its child after the first frame, after every relayout and after every
// size change, once the frame is drawn (the same size may come more than once).
class MeasureSize : public QWidget {
    Q_OBJECT
public:
    MeasureSize(QWidget *child, std::function<void(QSize)> onChange, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    // What a rebuild by the parent does: report again after the frame.
    void rebuild();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    QWidget *_child;
    std::function<void(QSize)> _onChange;
    bool _pending = false;
};

// A rectangle with corners of the given radius, as a path to fill or clip with.
QPainterPath roundedPath(const QRectF &r, double radius);

// The dash pattern along a closed outline: dashes of `dash` alternating with gaps of `gap`,
// from the outline's start, the last dash cut short where the length runs out.
QPainterPath dashedOutline(const QPainterPath &outline, double dash, double gap);

// The drop marker: a box of the given height across the whole width inside the padding,
// filled with the colour at 40 %, over a dashed 2-pixel outline (dashes 5, gaps 5).
class DottedCursor : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double height = 40;
        QMargins padding{10, 1, 10, 1};
        std::optional<QColor> color; // the theme's primary colour
        double strokeWidth = 2;
        double dash = 5, gap = 5;
        double radius = 38;
        double fillOpacity = 0.4;
    };
    explicit DottedCursor(Options options, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Options _o;
};

} // namespace vel::kit
