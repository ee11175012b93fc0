/*
 * Folds and unfolds a section under a clickable header. A click goes to the controller or to the
 * caller's own handler, the controller's changed signal starts an animation, and each animation
 * step stores an openness between 0 and 1 and lays the parts out again. That one number drives the
 * clip's height, the size hint and the default chevron's angle, so they move together. The
 * controller is only observed, through a QPointer and one connection, and can be swapped. A
 * separate singleton at the end closes a remembered menu route.
 */
#include "screens/widgets/expansion/custom_expansion_list.h"

#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace vel {

void MinimalExpansionController::expand() {
    // Returning early keeps changed for real changes, so a repeated call does not restart the
    // animation.
    if (_expanded) return;
    _expanded = true;
    Q_EMIT changed();
}

void MinimalExpansionController::collapse() {
    if (!_expanded) return;
    _expanded = false;
    Q_EMIT changed();
}

void MinimalExpansionController::toggle() { _expanded ? collapse() : expand(); }

namespace {

// Gives the header clicks and Tab focus without a look of its own: the empty paintEvent leaves the
// drawing to the child widgets in its layout.
class HeaderButton : public QAbstractButton {
public:
    explicit HeaderButton(QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override {}
};

// The chevron, turned by the section's openness (0 right .. 1 down).
class TurningChevron : public QWidget {
public:
    explicit TurningChevron(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }
    void setTurn(double t) {
        _turn = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(12, 12);
        p.rotate(90 * _turn);
        p.translate(-12, -12);
        kit::paintIcon(p, QRectF(0, 0, 24, 24), QStringLiteral("assets/icons/chevron_right.svg"), QSize(24, 24),
                       kit::role(AppColorRole::secondaryIcon, QColor(0x4A4B56)));
    }

private:
    double _turn = 0;
};

} // namespace

CustomExpansionList::CustomExpansionList(QWidget *header, QWidget *body, MinimalExpansionController *controller,
                                         Options options, QWidget *parent)
    : QWidget(parent), _header(header), _body(body), _o(std::move(options)), _button(new HeaderButton(this)),
      _clip(new QWidget(this)) {
    setObjectName(QStringLiteral("CustomExpansionList"));
    auto *row = new QHBoxLayout(_button);
    row->setContentsMargins(_o.headerPadding);
    row->setSpacing(0);
    // Reparenting hands the header to the button, and further down the body to the clip, so both
    // are deleted together with this widget.
    header->setParent(_button);
    row->addWidget(header, 1);
    if (_o.isExpandable) {
        row->addSpacing(_o.iconSpacing);
        _chevron = _o.trailingIcon ? _o.trailingIcon : new TurningChevron(_button);
        _chevron->setParent(_button);
        row->addWidget(_chevron);
    }
    _button->setEnabled(_o.isExpandable);
    body->setParent(_clip);
    body->installEventFilter(this);
    // The clip has no layout, so a body that calls updateGeometry gets its LayoutRequest posted to
    // the clip, while changes among the body's laid-out children reach the body. Hence both are
    // watched.
    _clip->installEventFilter(this);
    _animation.setDuration(400);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _value = v.toDouble();
        relayout();
    });
    connect(_button, &QAbstractButton::clicked, this, [this] {
        if (_o.onHeaderTap) _o.onHeaderTap();
        else if (_controller) _controller->toggle();
    });
    _controller = controller;
    // A section that cannot fold starts at 1 whatever its controller says; a foldable one without
    // a controller starts closed.
    _value = !_o.isExpandable || (controller && controller->isExpanded()) ? 1 : 0;
    if (controller) _link = connect(controller, &MinimalExpansionController::changed, this, [this] { follow(); });
    relayout();
}

void CustomExpansionList::setController(MinimalExpansionController *controller) {
    disconnect(_link);
    // The old state must be read before the pointer is replaced. If both controllers agree, a
    // running animation is left to finish.
    const bool was = _controller && _controller->isExpanded();
    _controller = controller;
    if (controller && controller->isExpanded() != was) {
        _animation.stop();
        _value = controller->isExpanded() ? 1 : 0;
    }
    if (controller) _link = connect(controller, &MinimalExpansionController::changed, this, [this] { follow(); });
    relayout();
}

void CustomExpansionList::follow() {
    if (!_o.isExpandable || !_controller) return;
    const bool open = _controller->isExpanded();
    kit::a11y::setExpanded(_button, open);
    _animation.stop();
    // Starting from the current value keeps an interrupted move from jumping. A section 0.25 open
    // that is told to close gets int(400 * 0.25) = 100 ms; one already at its target gets the
    // minimum of 1 ms.
    _animation.setStartValue(_value);
    _animation.setEndValue(open ? 1.0 : 0.0);
    _animation.setEasingCurve(open ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // A reversal runs from where the section is, for the share of the time left.
    _animation.setDuration(std::max(1, int(400 * std::abs((open ? 1.0 : 0.0) - _value))));
    _animation.start();
}

QSize CustomExpansionList::sizeHint() const {
    const int w = std::max(_button->sizeHint().width(), _body->sizeHint().width());
    // Before the first layout there may be no width yet, so the preferred width stands in for it.
    // A header of 48 over a body of 200 at openness 0.5 asks for 48 + 100 = 148.
    const int bodyH = _body->hasHeightForWidth() ? _body->heightForWidth(width() > 0 ? width() : w) : _body->sizeHint().height();
    return QSize(w, _button->sizeHint().height() + int(std::round(bodyH * _value)));
}

void CustomExpansionList::relayout() {
    const int h = _button->sizeHint().height();
    _button->setGeometry(0, 0, width(), h);
    const int bodyH = _body->hasHeightForWidth() ? _body->heightForWidth(width()) : _body->sizeHint().height();
    _clip->setGeometry(0, h, width(), int(std::round(bodyH * _value)));
    // The body keeps its full height and only the clip shrinks, so its content is uncovered from
    // the top rather than squeezed on every step.
    _body->setGeometry(0, 0, width(), bodyH);
    if (auto *c = dynamic_cast<TurningChevron *>(_chevron)) c->setTurn(_value);
    // A screen reader hears the header as open or closed, as the controller says.
    if (_o.isExpandable && _controller) kit::a11y::setExpanded(_button, _controller->isExpanded());
    updateGeometry();
}

void CustomExpansionList::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

bool CustomExpansionList::eventFilter(QObject *watched, QEvent *event) {
    // The body's own layout only sizes the body's children; its place in the clip, the clip's
    // height and this list's size hint follow here.
    if (event->type() == QEvent::LayoutRequest && (watched == _body || watched == _clip)) {
        const bool handled = QWidget::eventFilter(watched, event);
        relayout();
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

FilterMenuController &FilterMenuController::instance() {
    static FilterMenuController c;
    return c;
}

void FilterMenuController::close() {
    QPointer<kit::Route> menu = _menu;
    // The member is cleared before the route is removed, so a nested call finds nothing to close
    // and a menu stored during the removal is not wiped afterwards.
    _menu = nullptr;
    if (!menu || !menu->isActive()) return;
    if (auto *nav = menu->navigator()) nav->removeRoute(menu);
}

} // namespace vel
