/*
 * Paints four waiting views. The dots, the circle and the shimmer share one pattern: showEvent()
 * starts an endless animation through loop(), its values change a turn or a phase and ask for a
 * repaint, and hideEvent() drops it, so nothing ticks for a hidden view. With reduced motion
 * loop() gives no animation and they paint a fixed state. The loading text works without an
 * animation: a one-shot timer adds a dot and starts its own successor.
 */
#include "screens/widgets/custom/loaders.h"

#include "core/utils/clock/clock.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

namespace vel::kit {

namespace {
// An endless animation from 0 to 1; none when motion is reduced (the view then stands still).
QVariantAnimation *loop(QObject *owner, int ms, std::function<void(double)> onValue) {
    // Null is a normal answer that callers must expect. As their _ctrl then stays null, each later
    // show asks again and picks up a changed setting.
    if (reducedMotion()) return nullptr;
    // The owner is both parent and connection context, so the animation and its callback end with
    // the view at the latest.
    auto *a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setLoopCount(-1);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner,
                     [onValue](const QVariant &v) { onValue(v.toDouble()); });
    a->start();
    return a;
}
} // namespace

// ---- rotating dots --------------------------------------------------------------------------

RotatingDotsLoader::RotatingDotsLoader(double size, double dotSize, std::optional<QColor> color, int periodMs,
                                       QWidget *parent)
    : QWidget(parent), _size(size), _dot(dotSize), _color(color), _period(periodMs) {
    setObjectName(QStringLiteral("RotatingDotsLoader"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// The ring's radius is cut by half a dot so the dots stay inside the widget: size 42 and dot 8
// give 21 - 4 = 17. Dots sit 60 degrees apart, and as y grows downwards a rising turn goes
// clockwise: dot 1 at a turn of 30 is at 90 degrees, (0, 17), straight below the centre.
QPointF RotatingDotsLoader::dotCentre(int i, double size, double dotSize, double turnDegrees) {
    const double r = size / 2 - dotSize / 2;
    const double a = qDegreesToRadians(i * 60.0 + turnDegrees);
    return {r * std::cos(a), r * std::sin(a)};
}

void RotatingDotsLoader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color.value_or(role(AppColorRole::spinnerAccent, primaryColor())));
    const QPointF c(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 6; ++i) p.drawEllipse(c + dotCentre(i, _size, _dot, _turn), _dot / 2, _dot / 2);
}

void RotatingDotsLoader::showEvent(QShowEvent *) {
    // A show event can come while the animation is already running; a second one would fight over
    // the same turn.
    if (_ctrl) return;
    QPointer<RotatingDotsLoader> self(this);
    _ctrl = loop(this, _period, [self](double v) {
        if (self) self->setTurn(v * 360);
    });
}

void RotatingDotsLoader::hideEvent(QHideEvent *) {
    if (_ctrl) _ctrl->deleteLater();
    // deleteLater() leaves the object alive until the event loop runs, so the pointer is cleared
    // now. Otherwise a show right after the hide would take the dying animation for a running one
    // and start none.
    _ctrl.clear();
}

// ---- progress circle ------------------------------------------------------------------------

ProgressCircle::ProgressCircle(double size, double stroke, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _size(size), _stroke(stroke), _color(color) {
    setObjectName(QStringLiteral("ProgressCircle"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void ProgressCircle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color.value_or(role(AppColorRole::spinnerAccent, primaryColor())), _stroke, Qt::SolidLine,
                  Qt::RoundCap));
    // Half the pen lies outside the arc's line, so the box shrinks by that half and 1 more for the
    // smoothed edge: a stroke of 2.5 gives 2.25 on each side.
    const double inset = _stroke / 2 + 1;
    // QPainter counts in sixteenths of a degree, anticlockwise from three o'clock. Subtracting the
    // turn makes it run clockwise: turn 0 starts at twelve o'clock, turn 90 at three. The span of
    // 270 degrees leaves a quarter open, the upper right one at turn 0.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), int((90 - _turn) * 16), 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent *) {
    if (_ctrl) return;
    QPointer<ProgressCircle> self(this);
    _ctrl = loop(this, 1000, [self](double v) {
        if (!self) return;
        self->_turn = v * 360;
        self->update();
    });
}

void ProgressCircle::hideEvent(QHideEvent *) {
    if (_ctrl) _ctrl->deleteLater();
    _ctrl.clear();
}

// ---- shimmer --------------------------------------------------------------------------------

ShimmerSkeleton::ShimmerSkeleton(double width, double height, std::optional<QColor> base, std::optional<QColor> shine,
                                 double radius, QWidget *parent)
    : QWidget(parent), _w(width), _h(height), _radius(radius), _base(base), _shine(shine) {
    setObjectName(QStringLiteral("ShimmerSkeleton"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

namespace {
// In a dark palette the skeleton roles are the page colour and the surface colour themselves,
// so a placeholder vanished on a page and showed as a black hole on a surface. There it is
// drawn a little lighter than the surface instead (and its band lighter still), which stands
// out from both.
QColor darkShimmer(double towardsText) {
    const QColor surface = role(AppColorRole::skeletonHighlight, surfaceColor());
    const QColor text = role(AppColorRole::foregroundText, textColor());
    auto mix = [towardsText](double a, double b) { return a + (b - a) * towardsText; };
    return QColor::fromRgbF(float(mix(surface.redF(), text.redF())), float(mix(surface.greenF(), text.greenF())),
                            float(mix(surface.blueF(), text.blueF())));
}
} // namespace

// A colour given by the caller wins over the dark mix, and that over the theme's role;
// shineColor() keeps the same order. Its share in the dark must stay above this one for the band
// to show.
QColor ShimmerSkeleton::baseColor() const {
    if (_base) return *_base;
    if (isDark()) return darkShimmer(0.07);
    return role(AppColorRole::skeletonBackground, primaryColor());
}
QColor ShimmerSkeleton::shineColor() const {
    if (_shine) return *_shine;
    if (isDark()) return darkShimmer(0.15);
    return role(AppColorRole::skeletonHighlight, surfaceColor());
}

void ShimmerSkeleton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    p.fillPath(path, baseColor());
    // The band: transparent, shine, transparent, moving from beyond the left to beyond the right.
    const double band = std::max(40.0, width() * 0.4);
    const double x = -band + _phase * (width() + band);
    QLinearGradient g(QPointF(x, 0), QPointF(x + band, 0));
    // The shine colour with alpha 0. Beyond its ends the gradient goes on with the end colours, so
    // the fill over the whole path leaves the rest of the box in the base colour.
    QColor clear = shineColor();
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.5, shineColor());
    g.setColorAt(1, clear);
    p.fillPath(path, g);
}

void ShimmerSkeleton::showEvent(QShowEvent *) {
    if (_ctrl) return;
    QPointer<ShimmerSkeleton> self(this);
    _ctrl = loop(this, 900, [self](double v) {
        if (self) self->setPhase(v);
    });
    if (!_ctrl) setPhase(0.5); // standing still: the band in the middle
}

void ShimmerSkeleton::hideEvent(QHideEvent *) {
    if (_ctrl) _ctrl->deleteLater();
    _ctrl.clear();
}

// ---- loading text ---------------------------------------------------------------------------

LoadingText::LoadingText(QString text, QFont font, QWidget *parent) : QWidget(parent), _text(std::move(text)) {
    setObjectName(QStringLiteral("LoadingText"));
    setFont(font);
}

LoadingText::~LoadingText() {
    // Ends the chain of timers, which would otherwise still hold one pending shot.
    if (_timer) _timer->cancel();
}

// Takes 0 to 3 dots and fills up with spaces, so the result is always three characters longer than
// the text: "Wait" with one dot becomes "Wait." and two spaces.
QString LoadingText::withDots(const QString &text, int dots) {
    return text + QString(dots, QLatin1Char('.')) + QString(3 - dots, QLatin1Char(' '));
}

QString LoadingText::shownText() const { return withDots(_text, _dots); }

QSize LoadingText::sizeHint() const {
    // As wide as with three dots, so the text never moves.
    return QFontMetrics(font()).size(Qt::TextSingleLine, withDots(_text, 3));
}

void LoadingText::showEvent(QShowEvent *) {
    // Hiding does not stop the timer, so after the first show it is set already; starting another
    // chain would make the dots run twice as fast.
    if (!_timer) tick();
}

// Each shot moves the count on, 0, 1, 2, 3 and back to 0, and then books the next one. The weak
// pointer ends the chain when the widget is gone.
void LoadingText::tick() {
    QPointer<LoadingText> self(this);
    _timer = TimerSource::instance().singleShot(500, [self] {
        if (!self) return;
        self->_dots = (self->_dots + 1) % 4;
        self->update();
        self->tick();
    });
}

void LoadingText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(textColor());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace vel::kit
