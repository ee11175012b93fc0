/*
 * Builds and paints the small parts the employee screens are assembled from: plain labels and icon
 * buttons made by helper functions, and a text button, a card and a one-shot picture that draw
 * themselves. The painted widgets share one pattern: a setter or an animation tick stores a value
 * and calls update(), and paintEvent works the whole picture out again from the stored values.
 * Colours come from theme roles through the kit. A separate event filter lets a popup resize
 * itself when the content of its dialog changes height.
 */
#include "screens/employees/employees_widgets.h"

#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace vel::employees {

QString txt(const char *key) { return kit::loc(QString::fromLatin1(key)); }

// The role is resolved once, here, and written into the style sheet as a fixed colour, so the
// label keeps it until someone sets a new sheet. HexArgb keeps the alpha of translucent roles. A
// null name leaves the object name unset.
QLabel *textLabel(const QString &text, double px, int weight, AppColorRole role, QWidget *parent, const char *name,
                  bool wrap) {
    auto *l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setFont(kit::kitFont(px, weight));
    l->setWordWrap(wrap);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(kit::role(role, kit::textColor()).name(QColor::HexArgb)));
    return l;
}

EmployeesButton::EmployeesButton(const QString &label, std::optional<AppColorRole> background, AppColorRole foreground,
                                 QWidget *parent, const char *name)
    : QAbstractButton(parent), _background(background), _foreground(foreground) {
    setText(label);
    if (name) setObjectName(QString::fromLatin1(name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(kit::kitFont(16, 500));
    // Makes Qt repaint on pointer enter and leave, which the underMouse() tests in paintEvent
    // depend on.
    setAttribute(Qt::WA_Hover);
}

void EmployeesButton::setColors(std::optional<AppColorRole> background, AppColorRole foreground) {
    _background = background;
    _foreground = foreground;
    update();
}

// Changes only the look: the button stays enabled or disabled as the caller left it. The spinner
// is created on the first busy call, loops until stopped, and is kept for later use;
// setBusy(false) before that creates nothing.
void EmployeesButton::setBusy(bool busy) {
    _busy = busy;
    if (busy && !_spinner) {
        _spinner = new QVariantAnimation(this);
        _spinner->setStartValue(0.0);
        _spinner->setEndValue(360.0);
        _spinner->setDuration(900);
        _spinner->setLoopCount(-1);
        connect(_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _spin = v.toDouble();
            update();
        });
    }
    if (_spinner) busy ? _spinner->start() : _spinner->stop();
    update();
}

// 32 is 16 of padding on both sides, 28 is a 20 pixel icon plus a gap of 8, and a trailing mark
// brings its own size plus a gap of 12. A 100 wide text with an icon and a 20 pixel mark asks for
// 100 + 32 + 28 + 32 = 192.
QSize EmployeesButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 32 + (_icon.isEmpty() ? 0 : 28) +
                    (_trailing.isEmpty() ? 0 : _trailingSize + 12),
            40};
}

void EmployeesButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dim = isEnabled() ? 1.0 : 0.5;
    if (_background) {
        QColor bg = kit::role(*_background, kit::primaryColor());
        if (underMouse() && isEnabled()) bg = bg.lighter(108);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.setOpacity(dim);
        p.fillPath(path, bg);
    } else if (underMouse() && isEnabled()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.fillPath(path, kit::withOpacity(kit::textColor(), 0.05));
    }
    p.setOpacity(dim);
    const QColor fg = kit::role(_foreground, kit::textColor());
    // While busy the ring takes the place of label and icons. Qt counts arc angles in sixteenths
    // of a degree, counter-clockwise, so the negated start turns the ring clockwise; the 270
    // degree span leaves a quarter open.
    if (_busy) {
        const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(fg, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, int(-_spin * 16), 270 * 16);
        return;
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int iconWidth = _icon.isEmpty() ? 0 : 28;
    // A negative start padding means the content is centred; zero or more pins it to the left at
    // that distance.
    const bool atStart = _startPadding >= 0;
    double right = width();
    if (!_trailing.isEmpty()) {
        const double pad = atStart ? _startPadding : 16;
        const QRectF mark(width() - pad - _trailingSize, (height() - _trailingSize) / 2.0, _trailingSize,
                          _trailingSize);
        kit::paintIcon(p, mark, _trailing, QSize(_trailingSize, _trailingSize),
                       kit::role(_trailingRole, kit::primaryColor()));
        right = mark.left() - 12;
    } else if (atStart) {
        right = width() - _startPadding;
    }
    // Centring uses the space left of the trailing mark, not the whole button. At width 200 with a
    // 100 wide text, an icon and a 20 pixel mark, right is 152 and x is (152 - 100 - 28) / 2 = 12.
    // A text too long for the space gives a negative result, so x is held at 0 and the text is
    // elided below.
    double x = atStart ? double(_startPadding) : std::max(0.0, (right - textWidth - iconWidth) / 2.0);
    if (!_icon.isEmpty()) {
        kit::paintIcon(p, QRectF(x, (height() - 20) / 2.0, 20, 20), _icon, QSize(20, 20), fg);
        x += iconWidth;
    }
    p.setPen(fg);
    p.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, int(std::max(0.0, right - x))));
}

namespace {
class ContentHeightFollower final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest) {
            // After the layout has taken its new size.
            QPointer<QWidget> w(static_cast<QWidget *>(watched));
            // The filter sees the event before the dialog does, so the work waits for the next
            // pass of the event loop. The dialog may be gone by then, hence the guarded pointer.
            QTimer::singleShot(0, this, [w] {
                if (!w) return;
                // Only popup routes are laid out again; a dialog shown in another kind of route is
                // left alone.
                if (auto *popup = qobject_cast<kit::PopupRoute *>(kit::Route::of(w))) popup->relayout();
            });
        }
        // The event must go on to the dialog, or its layout would not be recalculated.
        return false;
    }
};
} // namespace

// The dialog owns the filter, so nothing has to be removed. Call it once per dialog: each further
// call adds another filter and another relayout.
void followContentHeight(QWidget *dialog) { dialog->installEventFilter(new ContentHeightFollower(dialog)); }

QAbstractButton *iconButton(const QString &asset, int box, int icon, QWidget *parent, const char *name,
                            const QString &tooltip) {
    auto *b = new kit::IconButton(asset, icon, QSize(box, box), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(box, box);
    b->setCursor(Qt::PointingHandCursor);
    b->setTintRole(AppColorRole::iconGrey500);
    if (!tooltip.isEmpty()) {
        b->setToolTip(tooltip);
        // The button shows no text, so the tooltip also serves as its name for screen readers.
        b->setAccessibleName(tooltip);
    }
    return b;
}

EmployeesCard::EmployeesCard(double radius, QWidget *parent) : QWidget(parent), _radius(radius) {
    // Leaves the corners outside the rounded shape unpainted, so what lies behind shows through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void EmployeesCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    p.fillPath(path, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
}

OneShotAnimation::OneShotAnimation(Kind kind, QSize size, int durationMs, QWidget *parent)
    : QWidget(parent), _kind(kind), _size(size), _duration(durationMs), _animation(new QVariantAnimation(this)) {
    setFixedSize(size);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(durationMs);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _t = v.toDouble();
        update();
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _t = 1;
        update();
        Q_EMIT finished();
    });
    // The new member's picture starts by itself and rests on its last frame.
    if (kind == Kind::newMember) _animation->start();
}

// Starting a running animation does nothing in Qt, so it is stopped first to restart from the
// beginning. A run cut short this way does not emit finished().
void OneShotAnimation::play() {
    _animation->stop();
    _t = 0;
    _animation->start();
}

bool OneShotAnimation::isRunning() const { return _animation->state() == QAbstractAnimation::Running; }

void OneShotAnimation::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    if (_kind == Kind::deleteBin) {
        // A bin whose lid lifts and a cross that fills it while the animation runs.
        const QColor red = kit::role(AppColorRole::iconRed, QColor(0xE5, 0x39, 0x35));
        // The sine is 0 at both ends of the run, so the lid rests closed before and after; halfway
        // it is 4 pixels up and tilted by 18 degrees.
        const double lift = std::sin(_t * M_PI) * 4;
        p.setPen(QPen(red, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.save();
        // Moving the origin to the middle of the lid makes it tilt about its own centre; the
        // restore below keeps the body of the bin still.
        p.translate(w / 2, h * 0.28 - lift);
        p.rotate(-18 * std::sin(_t * M_PI));
        p.drawLine(QPointF(-w * 0.32, 0), QPointF(w * 0.32, 0));
        p.drawLine(QPointF(-w * 0.1, 0), QPointF(-w * 0.1, -h * 0.08));
        p.drawLine(QPointF(-w * 0.1, -h * 0.08), QPointF(w * 0.1, -h * 0.08));
        p.drawLine(QPointF(w * 0.1, -h * 0.08), QPointF(w * 0.1, 0));
        p.restore();
        QPainterPath body;
        body.moveTo(w * 0.24, h * 0.36);
        body.lineTo(w * 0.3, h * 0.86);
        body.lineTo(w * 0.7, h * 0.86);
        body.lineTo(w * 0.76, h * 0.36);
        p.drawPath(body);
        // Two upright bars grow downwards and reach full length at about 0.71 of the run. At half
        // time fill is 0.7, so they end at 0.67 of the height.
        const double fill = std::min(1.0, _t * 1.4);
        p.drawLine(QPointF(w * 0.43, h * 0.46), QPointF(w * 0.43, h * (0.46 + 0.3 * fill)));
        p.drawLine(QPointF(w * 0.57, h * 0.46), QPointF(w * 0.57, h * (0.46 + 0.3 * fill)));
        return;
    }
    // A member figure rising into a circle, then a plus badge popping in.
    const QColor accent = kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor());
    const double rise = std::min(1.0, _t / 0.6);
    // Fast at first, then settling: at 0.3 of the run rise is 0.5 and ease is already 0.875. From
    // 0.6 on the figure stands still.
    const double ease = 1 - std::pow(1 - rise, 3);
    const QPointF c(w / 2, h / 2);
    const double r = std::min(w, h) * 0.42;
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withOpacity(accent, 0.12 + 0.08 * ease));
    p.drawEllipse(c, r * (0.8 + 0.2 * ease), r * (0.8 + 0.2 * ease));
    p.setBrush(accent);
    p.setOpacity(ease);
    const double dy = (1 - ease) * r * 0.4;
    p.drawEllipse(QPointF(c.x(), c.y() - r * 0.28 + dy), r * 0.22, r * 0.22);
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(c.x() - r * 0.42, c.y() + r * 0.02 + dy, r * 0.84, r * 0.46), r * 0.22, r * 0.22);
    p.drawPath(shoulders);
    // The badge starts at 0.55, just before the figure comes to rest, and uses the remaining 0.45
    // of the run.
    const double pop = std::clamp((_t - 0.55) / 0.45, 0.0, 1.0);
    if (pop > 0) {
        p.setOpacity(1);
        // Grows slightly past full size and settles at exactly 1: pop 0.8 gives about 1.03.
        const double s = std::sin(pop * M_PI * 0.5) * (1 + 0.15 * std::sin(pop * M_PI));
        const QPointF b(c.x() + r * 0.62, c.y() + r * 0.5);
        // A larger disc in the surface colour goes first, leaving a rim that separates the badge
        // from the figure.
        p.setBrush(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        p.drawEllipse(b, r * 0.3 * s, r * 0.3 * s);
        p.setBrush(accent);
        p.drawEllipse(b, r * 0.24 * s, r * 0.24 * s);
        p.setPen(QPen(Qt::white, 2.4 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(b.x() - r * 0.11 * s, b.y()), QPointF(b.x() + r * 0.11 * s, b.y()));
        p.drawLine(QPointF(b.x(), b.y() - r * 0.11 * s), QPointF(b.x(), b.y() + r * 0.11 * s));
    }
}

} // namespace vel::employees
