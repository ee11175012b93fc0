/*
 * Draws three decorations. The confetti is a view put into the window's overlay host: an animation
 * drives its progress from 0 to 1 while a timer of the same length takes it away, and both view
 * and timer sit in function-level statics, so show() and hide() act on one confetti for the whole
 * program. MeasureSize takes over a child, gives it its own size and hands the child's size to a
 * callback, at most once per frame. DottedCursor paints a drop marker whose dashes dashedOutline()
 * cuts out of the outline as real path pieces.
 */
#include "screens/widgets/custom/decorations.h"

#include "core/utils/clock/clock.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/post_frame.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QVariantAnimation>
#include <QtMath>

namespace vel::kit {

// ---- confetti ------------------------------------------------------------------------------------

namespace {

// Paper pieces that fall from above the window, drift and turn; drawn from a fixed seed so a
// picture of them is the same on every run.
class ConfettiView : public QWidget {
public:
    explicit ConfettiView(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("ConfettiOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // The picture depends on the order of the draws as well as on the seed: one more
        // generateDouble() in the loop, or two of them swapped, changes the pieces.
        QRandomGenerator rng(20240611);
        const QColor colours[] = {QColor(0xFF4C00), QColor(0xFFC400), QColor(0x00C853),
                                  QColor(0x2979FF), QColor(0xD500F9), QColor(0xFF1744)};
        for (int i = 0; i < 90; ++i) {
            Piece p;
            p.x = rng.generateDouble();
            p.delay = rng.generateDouble() * 0.35;
            p.speed = 0.8 + rng.generateDouble() * 0.6;
            p.drift = (rng.generateDouble() - 0.5) * 0.25;
            p.spin = (rng.generateDouble() - 0.5) * 1440;
            p.size = 6 + rng.generateDouble() * 6;
            p.colour = colours[i % 6];
            _pieces.push_back(p);
        }
    }
    void setProgress(double t) {
        _t = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const Piece &c : _pieces) {
            // Each piece runs on its own time, from its delay to the end: with a delay of 0.2 it
            // stands at 0 when _t is 0.2, at 0.5 when _t is 0.6 and at 1 when _t is 1. Delays stay
            // below 0.35, so the divisor never comes near zero.
            const double local = std::clamp((_t - c.delay) / (1 - c.delay), 0.0, 1.0);
            if (local <= 0 || local >= 1) continue;
            // The fall starts 20 above the top edge. In a view 600 high a piece of speed 1 ends at
            // 620, out of sight, but one of speed 0.8 gets no further than 492, which is why the
            // pieces fade out below.
            const double y = -20 + local * c.speed * (height() + 40);
            const double x = (c.x + c.drift * local) * width() + std::sin(local * 12 + c.x * 6) * 14;
            p.save();
            p.translate(x, y);
            p.rotate(c.spin * local);
            QColor colour = c.colour;
            // Opaque up to 0.85 of the fall, then down to nothing: at 0.94 the alpha is 0.06 /
            // 0.15 = 0.4.
            colour.setAlphaF(local > 0.85 ? (1 - local) / 0.15 : 1.0);
            p.setBrush(colour);
            p.drawRect(QRectF(-c.size / 2, -c.size / 4, c.size, c.size / 2));
            p.restore();
        }
    }

private:
    struct Piece {
        double x, delay, speed, drift, spin, size;
        QColor colour;
    };
    std::vector<Piece> _pieces;
    double _t = 0.3;
};

// The confetti now shown, or null. The QPointer empties itself when the view is deleted by someone
// else, so hide() and current() never meet a dangling pointer.
QPointer<QWidget> &shownConfetti() {
    static QPointer<QWidget> entry;
    return entry;
}
std::shared_ptr<TimerHandle> &confettiTimer() {
    static std::shared_ptr<TimerHandle> timer;
    return timer;
}

} // namespace

// The old confetti goes first, and it goes even when the context has no overlay host. Its timer
// must be cancelled before the new one starts, or it would cut the new run short.
void ConfettiOverlay::show(QWidget *context) {
    hide();
    OverlayHost *host = OverlayHost::of(context);
    if (!host) return;
    auto *view = new ConfettiView();
    // Every press passes through: the entry takes no part of the pointer.
    host->insert(view, OverlayHost::Options{true, [] { return QRegion(); }});
    shownConfetti() = view;
    QPointer<ConfettiView> weak(view);
    animate(view, 0, 1, kDurationMs, QEasingCurve::Linear, [weak](double v) {
        if (weak) weak->setProgress(v);
    });
    confettiTimer() = TimerSource::instance().singleShot(kDurationMs, [] { hide(); });
}

// Also runs when nothing is shown. The timer is dropped before the early return, so that a view
// deleted from outside leaves no timer behind to hit a later confetti.
void ConfettiOverlay::hide() {
    if (auto &timer = confettiTimer()) {
        timer->cancel();
        timer.reset();
    }
    QPointer<QWidget> &entry = shownConfetti();
    if (!entry) return;
    if (OverlayHost *host = OverlayHost::of(entry); host && host->contains(entry)) host->remove(entry);
    else entry->deleteLater();
    // Cleared by hand because deleteLater() leaves the view alive for a while; current() has to
    // answer null at once.
    entry.clear();
}

QWidget *ConfettiOverlay::current() { return shownConfetti(); }

// ---- measure size --------------------------------------------------------------------------------

MeasureSize::MeasureSize(QWidget *child, std::function<void(QSize)> onChange, QWidget *parent)
    : QWidget(parent), _child(child), _onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("MeasureSize"));
    // Reparenting makes this widget the child's owner. The child must not be null here.
    _child->setParent(this);
    _child->installEventFilter(this);
    schedule();
}

void MeasureSize::rebuild() { schedule(); }

// Gathers requests: however many resizes arrive before the frame, one callback is queued and it
// reads the size the child has by then.
void MeasureSize::schedule() {
    if (_pending) return;
    _pending = true;
    QPointer<MeasureSize> self(this);
    addPostFrameCallback(this, [self] {
        if (!self) return;
        // Reset before the report, so a callback that resizes the child can queue the next one.
        self->_pending = false;
        // Reported only once the child has been laid out.
        if (self->_child && self->_child->testAttribute(Qt::WA_Resized) && self->_onChange)
            self->_onChange(self->_child->size());
    });
}

bool MeasureSize::event(QEvent *e) {
    if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
        if (_child) {
            const QSize hint = _child->sizeHint().expandedTo(_child->minimumSizeHint());
            // The child fills this widget, or takes its own hint while this widget is still empty:
            // at 0 x 0 a child with a hint of 120 x 30 gets 120 x 30. The resize this causes
            // reaches eventFilter(), which queues the report.
            _child->setGeometry(QRect(QPoint(0, 0), size().isEmpty() ? hint : size()));
        }
    }
    return QWidget::event(e);
}

bool MeasureSize::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _child && e->type() == QEvent::Resize) {
        schedule();
        // The notification is consumed here and goes no further up.
        return false;
    }
    return QWidget::eventFilter(watched, e);
}

// ---- dotted cursor -------------------------------------------------------------------------------

QPainterPath roundedPath(const QRectF &r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Curves are flattened to polygons first, then each segment is cut at the edges of the pattern.
// With dash 5 and gap 5 a segment of 12 gives a dash from 0 to 5, a gap to 10 and a dash to 12;
// the next segment goes on at 2 within the period, so that dash has 3 left. A dash of zero or less
// gives an empty path.
QPainterPath dashedOutline(const QPainterPath &outline, double dash, double gap) {
    QPainterPath dashes;
    if (dash <= 0) return dashes;
    const QList<QPolygonF> contours = outline.toSubpathPolygons();
    for (const QPolygonF &poly : contours) {
        // Walk the contour: draw while inside a dash, skip while inside a gap.
        double pos = 0; // position along the pattern period
        // True while a dash is open, so a dash that turns a corner stays one joined line instead
        // of two pieces.
        bool drawing = false;
        for (int i = 1; i < poly.size(); ++i) {
            const QLineF seg(poly[i - 1], poly[i]);
            const double segLen = seg.length();
            double done = 0;
            // A segment of no length skips this loop, which also keeps the divisions by segLen
            // away from zero.
            while (done < segLen) {
                const double period = dash + gap;
                const double inPeriod = std::fmod(pos, period);
                const bool inDash = inPeriod < dash;
                const double toEdge = (inDash ? dash : period) - inPeriod;
                const double step = std::min(toEdge, segLen - done);
                const QPointF a = seg.pointAt(done / segLen);
                const QPointF b = seg.pointAt((done + step) / segLen);
                if (inDash) {
                    if (!drawing) {
                        dashes.moveTo(a);
                        drawing = true;
                    }
                    dashes.lineTo(b);
                } else {
                    drawing = false;
                }
                done += step;
                pos += step;
                // Needed for a gap of 0, where no gap step comes between to close the dash.
                if (inDash && step == toEdge) drawing = false;
            }
        }
    }
    return dashes;
}

DottedCursor::DottedCursor(Options options, QWidget *parent) : QWidget(parent), _o(options) {
    setObjectName(QStringLiteral("DottedCursor"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(_o.height) + _o.padding.top() + _o.padding.bottom());
}

// The width is just the padding, 20 by default; the expanding policy set in the constructor makes
// the marker as wide as its place allows.
QSize DottedCursor::sizeHint() const {
    return {_o.padding.left() + _o.padding.right(), int(_o.height) + _o.padding.top() + _o.padding.bottom()};
}

QColor DottedCursor::color() const { return _o.color.value_or(primaryColor()); }

void DottedCursor::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(_o.padding));
    QPainterPath outline;
    outline.addRoundedRect(box, _o.radius, _o.radius);
    // The dashed outline first, so the translucent fill lies over it.
    p.setPen(QPen(color(), _o.strokeWidth, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(dashedOutline(outline, _o.dash, _o.gap));
    // Clipping starts only after the stroke, which is centred on the outline: its outer half would
    // be cut away otherwise.
    p.setClipPath(outline);
    p.fillPath(outline, withOpacity(color(), _o.fillOpacity));
}

} // namespace vel::kit
