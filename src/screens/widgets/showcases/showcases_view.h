#pragma once

// One-time hints that point at one control: everything else dimmed and blurred, a soft glow
// around the control, and a bubble with an arrow that says what to do with it. A press on the
// dimmed area moves the tour on; a press on the control reaches the control itself.

#include "screens/widgets/showcases/hint_bubble_layout.h"

#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace vel::kit {

enum class ShowcaseStep { addTaskButton, calendarDay };

struct HintItem {
    QString asset;
    QString text;
};

struct ShowcaseConfig {
    QMarginsF padding; // applied outward to the target's rectangle (negative shrinks it)
    double radius = 100;
    std::vector<HintItem> rows;
    QMarginsF margin; // the bubble's screen margin
    BubbleSide preferred = BubbleSide::left;
};
ShowcaseConfig showcaseConfig(ShowcaseStep step);

// The controls the steps point at (the add-task button, one day cell of the month view).
struct ShowcaseTargets {
    static void set(ShowcaseStep step, QWidget *target);
    static QWidget *get(ShowcaseStep step);
};

// The target's rectangle in window coordinates: moved out by the padding, then clamped into
// the window; empty when the target is not on screen.
QRectF showcaseTargetRect(const QWidget *target, QMarginsF padding, QSizeF window);
QRectF clampShowcaseRect(QRectF rect, QMarginsF padding, QSizeF window);

// The bubble: rows of a 20 x 20 icon, 8, and a wrapping 14-pixel text, 6 apart, inside a padding of
// 12 (22 on the arrow edge), on a body with radius 10 and a 10-deep arrow towards the target.
class HintBubble : public QWidget {
    Q_OBJECT
public:
    HintBubble(std::vector<HintItem> rows, QWidget *parent = nullptr);
    void setArrow(BubbleSide side, double offset);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    BubbleSide side() const { return _side; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QMargins padding() const;
    std::vector<QWidget *> _rows;
    BubbleSide _side = BubbleSide::left;
    double _offset = 50;
};

// The whole-window view of one step. Built over the overlay layer; every build recomputes the
// target, the hole and the bubble for the window size.
class ShowcasesView : public QWidget {
    Q_OBJECT
public:
    ShowcasesView(ShowcaseStep step, std::function<void()> onBackgroundPress, std::function<void()> onTargetMissing,
                  QWidget *parent = nullptr);
    QPainterPath hole() const { return _hole; }
    QRectF targetRect() const { return _target; }
    HintBubble *bubble() const { return _bubble; }
    // Where the layer takes presses: everything but the hole.
    QRegion hitRegion() const;
    void rebuild();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    ShowcaseStep _step;
    ShowcaseConfig _config;
    std::function<void()> _onPress, _onMissing;
    QRectF _target;
    QPainterPath _hole;
    HintBubble *_bubble;
    double _measured = 100; // the estimated height until measured
    QImage _blurred;
    bool _missingReported = false;
};

// At most one showcase in the window's overlay: show replaces the one shown.
class ShowcasesOverlay {
public:
    static ShowcasesView *show(QWidget *context, ShowcaseStep step, std::function<void()> onNext,
                               std::function<void()> onStop);
    static void hide();
    static ShowcasesView *current();
};

} // namespace vel::kit
