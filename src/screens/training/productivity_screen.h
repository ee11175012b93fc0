#pragma once

// The productivity gauge: a half circle from 0 to 100 percent in three coloured segments, a
// needle and a ring marker at the value, drawn with our own painter.

#include <QPointF>
#include <QWidget>

namespace vel::training {

struct GaugeGeometry {
    QPointF centre;
    double radius = 0;
    double angle = 0; // radians, screen coordinates: pi is left, 3pi/2 up
    QPointF tip;
    QPointF marker;
};
GaugeGeometry gaugeGeometry(double width, double height, double value);
// The colour band of a whole percent: 0 low (<= 33), 1 medium, 2 high (> 66).
int gaugeBand(int value);

class ProductivityGauge : public QWidget {
    Q_OBJECT
public:
    explicit ProductivityGauge(int value, QWidget *parent = nullptr);
    int value() const { return _value; }
    QSize sizeHint() const override { return QSize(240, 160); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _value;
};

// The gauge's percent for the course's highest reached step: the share of the course's steps
// reached, so a finished course (every step reached) shows 100 whatever the course's length.
int productivityPercent(int stepIndex, int stepCount);
// The number of milestones on the card, one per step of the course.
int productivityMilestoneCount();

// The text wrapped into width on at most `lines` lines, the last one cut with an ellipsis when
// the text goes on; the lines come back joined by line breaks (an achievement's title and
// description on its card).
QString cutToLines(const QString &text, const QFont &font, int width, int lines);

// The "My productivity" card: the gauge at productivityPercent with its caption, and the nine
// milestones of the course, the first stepIndex of them ticked. The card's inner width decides
// the layout: below 504 the gauge sits above the milestones, from 760 they flow in two columns.
QWidget *makeProductivityRatingCard(int stepIndex, QWidget *parent);

} // namespace vel::training
