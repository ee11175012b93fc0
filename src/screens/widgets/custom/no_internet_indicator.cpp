/*
 * Shows an icon while the cubit's state is NoInternetVisible and, on a click, a popover that
 * explains it. toggle() builds a layer with the popover inside, places it under the icon and hooks
 * it to the window's size, the route's history and the menu registry. A press outside, Escape, the
 * cross, the history entry and the registry all end in dismiss(), which takes the layer down and
 * then tells the cubit. When the cubit itself hides the icon, or the icon is destroyed,
 * removeOverlay() runs alone and the cubit is not called.
 */
#include "screens/widgets/custom/no_internet_indicator.h"

#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::kit {

// Centres the box under the icon, then pushes it inside the margins. In an overlay of 360 x 640
// without safe margins, with an icon centred on 300 that ends at 40, the width is 300, the left
// edge moves from 150 to 44, the top is 48, the height limit 576 and the arrow sits at 300 - 44 =
// 256. The rectangle's height stays 0, as it depends on the text.
NoInternetPopoverGeometry noInternetPopoverGeometry(QSizeF overlay, QMargins safe, QRectF icon) {
    const double W = overlay.width(), H = overlay.height();
    const double w = std::min(300.0, W - (safe.left() + safe.right()) - 32);
    const double lower = safe.left() + 16;
    const double upper = W - safe.right() - 16 - w;
    double left = icon.center().x() - w / 2;
    // std::clamp needs its lower bound not to exceed the upper one, hence the test before it.
    left = upper < lower ? lower : std::clamp(left, lower, upper);
    const double top = icon.bottom() + 8;
    const double maxHeight = std::max(0.0, H - safe.bottom() - (icon.bottom() + 8) - 16);
    return {QRectF(left, top, std::max(0.0, w), 0), maxHeight, icon.center().x() - left};
}

// Keeps the arrow's tip 20 from both ends: 12 for the rounded corner and 8 for half the arrow. For
// a width of 300 an offset of 286 becomes 280. Below 40 the two limits would cross, so the tip
// gets a fixed place.
double noInternetArrowX(double arrowOffset, double width) {
    if (width < 40) return 20;
    return std::clamp(arrowOffset, 20.0, width - 20);
}

namespace {

// The popover: a rounded box with an arrow on its top edge, the title, the text and a cross.
class Popover final : public QWidget {
public:
    Popover(double arrowOffset, std::function<void()> onClose, QWidget *parent) : QWidget(parent), _arrow(arrowOffset) {
        setObjectName(QStringLiteral("no-internet-popover"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        // The top margin is larger because the arrow takes the upper 8 pixels of the widget.
        row->setContentsMargins(12, 20, 12, 12);
        row->setSpacing(8);
        auto *column = new QVBoxLayout();
        column->setSpacing(4);
        auto *title = new QLabel(loc(QStringLiteral("no_internet_title")), this);
        title->setFont(kitFont(16, 600));
        title->setWordWrap(true);
        title->setStyleSheet(
                QStringLiteral("color: %1;").arg(role(AppColorRole::offlineBannerTitle, textColor()).name()));
        auto *text = new QLabel(loc(QStringLiteral("no_internet_description")), this);
        text->setFont(kitFont(14, 400));
        text->setWordWrap(true);
        text->setStyleSheet(
                QStringLiteral("color: %1;").arg(role(AppColorRole::offlineBannerDescription, textColor()).name()));
        column->addWidget(title);
        column->addWidget(text);
        row->addLayout(column, 1);
        auto *close = new IconButton(QStringLiteral("assets/icons/no_internet_close.svg"), 24, QSize(28, 28), this);
        close->setObjectName(QStringLiteral("no-internet-close"));
        close->setTintRole(AppColorRole::offlineBannerIconTint);
        close->setToolTip(loc(QStringLiteral("kit_close")));
        close->setAccessibleName(loc(QStringLiteral("kit_close")));
        QObject::connect(close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
        row->addWidget(close, 0, Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(4, 0, -4, -8); // room for the shadow
        QPainterPath body;
        body.addRoundedRect(QRectF(r.left(), r.top() + 8, r.width(), r.height() - 8), 12, 12);
        // The stored offset counts from the widget's edge, 4 left of the box, so 4 comes off here
        // before the limits are applied to the box.
        const double x = r.left() + noInternetArrowX(_arrow - 4, r.width());
        QPainterPath arrow;
        arrow.moveTo(x - 8, r.top() + 8);
        arrow.lineTo(x, r.top());
        arrow.lineTo(x + 8, r.top() + 8);
        arrow.closeSubpath();
        // Joined into one path, so no seam shows where the arrow meets the box.
        const QPainterPath shape = body.united(arrow);
        // One soft shadow 4 below.
        const QColor shadow = role(AppColorRole::detailInkOpacity10, QColor(0, 0, 0, 26));
        // Three translucent layers from the widest to the narrowest overlap, so the shadow gets
        // denser towards the box. Only the body casts it, not the arrow.
        for (int i = 3; i >= 1; --i) {
            QPainterPath s;
            s.addRoundedRect(body.boundingRect().translated(0, 4).adjusted(-i, -i, i, i), 12 + i, 12 + i);
            p.fillPath(s, withOpacity(shadow, 0.4));
        }
        p.fillPath(shape, role(AppColorRole::offlineBannerBackground, surfaceColor()));
    }

public:
    void setArrow(double arrowOffset) {
        _arrow = arrowOffset;
        update();
    }

private:
    double _arrow;
};

// The layer of the open popover: a press anywhere dismisses, the popover sits on top.
class PopoverEntry final : public QWidget {
public:
    PopoverEntry(std::function<void()> onOutside, QWidget *parent = nullptr)
        : QWidget(parent), _outside(std::move(onOutside)) {
        setObjectName(QStringLiteral("NoInternetPopoverEntry"));
        setFocusPolicy(Qt::StrongFocus);
    }
    // Set after construction, since the popover needs this layer as its parent; it is deleted
    // along with it.
    Popover *popover = nullptr;

protected:
    void mousePressEvent(QMouseEvent *e) override {
        e->accept();
        // Presses that the popover's labels leave unhandled travel up to this layer, so a press
        // inside has to be told from one outside.
        if (popover && popover->geometry().contains(e->position().toPoint())) return;
        // Called through a copy: the callback takes this layer down, and the member could be
        // destroyed while it still runs. Nothing of the layer may be used after the call.
        auto fn = _outside;
        fn();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape) {
            auto fn = _outside;
            fn();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> _outside;
};

} // namespace

NoInternetIndicator::NoInternetIndicator(NoInternetCubit &holder, QWidget *parent) : QWidget(parent), _holder(holder) {
    setObjectName(QStringLiteral("NoInternetIndicator"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(loc(QStringLiteral("no_internet_title")));
    a11y::setRole(this, QAccessible::Button); // a borderless button
    QPointer<NoInternetIndicator> self(this);
    rebuildOnState<NoInternetState>(holder, this, [self](const NoInternetState &s) {
        if (!self) return;
        const bool visible = std::holds_alternative<NoInternetVisible>(s);
        // The holder hiding the icon closes the popover without another hideBanner.
        if (!visible) self->removeOverlay();
        self->setVisible(visible);
    });
}

NoInternetIndicator::~NoInternetIndicator() { removeOverlay(); }

// 32 for the icon and 8 of empty space to its right, which is neither painted nor clickable.
QSize NoInternetIndicator::sizeHint() const { return {32 + 8, 32}; }

void NoInternetIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF box(0, (height() - 32) / 2.0, 32, 32);
    paintIcon(p, box, QStringLiteral("assets/icons/no_internet.svg"), QSize(28, 28),
              role(AppColorRole::offlineIndicatorTint, iconColor()));
}

void NoInternetIndicator::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && QRect(0, 0, 32, height()).contains(e->position().toPoint())) {
        toggle();
        Q_EMIT clicked();
    }
}

// Closes an open popover, or opens one if the window has an overlay host. The callbacks hold the
// indicator weakly, because the layer, the route and the registry can outlive it.
void NoInternetIndicator::toggle() {
    if (isPopoverOpen()) {
        dismiss();
        return;
    }
    OverlayHost *host = OverlayHost::of(this);
    if (!host) return;
    // Must run before this popover registers its own callback further down, or opening it would
    // close it at once.
    GlassMenuOverlayRegistry::hideAll();
    QPointer<NoInternetIndicator> self(this);
    auto *entry = new PopoverEntry([self] {
        if (self) self->dismiss();
    });
    auto *pop = new Popover(
            0,
            [self] {
                if (self) self->dismiss();
            },
            entry);
    entry->popover = pop;
    _popover = entry;
    _host = host->layer();
    // Needs _popover and _host, both set just above, and comes before the insert so the popover
    // already has its place when the layer appears.
    placePopover();
    // The popover follows the icon when the window changes its size.
    if (_host) _host->installEventFilter(this);
    if (Route *route = Route::of(this)) {
        _historyRoute = route;
        _historyId = route->addLocalHistoryEntry([self] {
            if (self) self->dismiss();
        });
    }
    // Kept in a member because unregistering takes the same pointer again.
    _registry = std::make_shared<std::function<void()>>([self] {
        if (self) self->dismiss();
    });
    GlassMenuOverlayRegistry::registerCallback(_registry);
    host->insert(entry);
    // Escape reaches the layer's keyPressEvent() only with the keyboard focus.
    entry->setFocus(Qt::PopupFocusReason);
}

// Does nothing once the popover is closed, so a delayed call from eventFilter() may come late. The
// cast holds because toggle() stores nothing but a PopoverEntry in _popover.
void NoInternetIndicator::placePopover() {
    auto *entry = static_cast<PopoverEntry *>(_popover.data());
    if (!entry || !entry->popover || !_host) return;
    // Cuts off what lies right of the 32-pixel icon, so the arrow points to the icon's centre and
    // not to the widget's.
    const QRectF icon = rectInOverlay(this).adjusted(0, 0, -(width() - 32), 0);
    const auto g = noInternetPopoverGeometry(QSizeF(_host->size()), {}, icon);
    Popover *pop = entry->popover;
    // The widget is 8 wider than the box and starts 4 further left, to leave room for the shadow.
    // The 4 added here is what paintEvent() takes off again: offset 256 is stored as 260, and with
    // the widget at 40 the tip lands on 300.
    pop->setArrow(g.arrowOffset + 4);
    const int w = int(g.rect.width()) + 8;
    // The wrapped labels make the height depend on the width, so that height is asked for first
    // and the hint is the fallback; the space below the icon limits either.
    const int h = std::min(pop->heightForWidth(w) > 0 ? pop->heightForWidth(w) : pop->sizeHint().height(),
                           int(g.maxHeight) + 8);
    pop->setGeometry(int(g.rect.left()) - 4, int(g.rect.top()), w, h);
}

bool NoInternetIndicator::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _host && event->type() == QEvent::Resize && isPopoverOpen()) {
        // After the layouts have placed the icon anew.
        QPointer<NoInternetIndicator> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->placePopover();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void NoInternetIndicator::hideEvent(QHideEvent *e) {
    // Another page covered the icon's (or its tab went away): the explanation goes with it.
    if (!e->spontaneous() && isPopoverOpen()) dismiss();
    QWidget::hideEvent(e);
}

// The check lets several ways of closing meet: a callback that fires during the removal finds the
// popover closed and returns, so hideBanner() is called once. It comes last, when a state change
// that hides the icon has no popover left to close.
void NoInternetIndicator::dismiss() {
    if (!isPopoverOpen()) return;
    removeOverlay();
    _holder.hideBanner(true);
}

// Undoes what toggle() set up, each part only if it is there, so it also runs with nothing open.
// It never calls the cubit, which lets the destructor and the state callback use it.
void NoInternetIndicator::removeOverlay() {
    QPointer<QWidget> entry = _popover;
    _popover.clear(); // first, so the history entry's removal finds the popover closed
    if (entry) {
        if (auto *host = OverlayHost::of(entry); host && host->contains(entry)) host->remove(entry);
        else entry->deleteLater();
    }
    if (_host) _host->removeEventFilter(this);
    _host.clear();
    if (_registry) {
        GlassMenuOverlayRegistry::unregisterCallback(_registry);
        _registry.reset();
    }
    // The route may have been destroyed before the popover closed; the cast then gives null and
    // there is no entry to take back. An id of 0 stands for no entry.
    if (auto *route = qobject_cast<Route *>(_historyRoute.data()); route && _historyId)
        route->removeLocalHistoryEntry(_historyId);
    _historyId = 0;
    _historyRoute.clear();
}

} // namespace vel::kit
