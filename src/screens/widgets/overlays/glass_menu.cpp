/*
 * Opens menus and framed content panels in a window's overlay layer beside an anchor rectangle.
 * Both kinds use a MenuOverlayView, which places the panel and reports Escape, and presses, drags
 * and wheel turns outside it, to a dismiss callback. MenuOverlayController runs menus made from
 * entries and reports the choice after removal; showGlassContent runs free content with a shared
 * state of its own. Opening either first calls the callbacks in a process-wide registry, which
 * closes what was open, and then registers the new one. Closing must take that callback out again,
 * or menuIsOpened stays true.
 */
#include "screens/widgets/overlays/glass_menu.h"

#include "core/utils/logger/logger.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/widgets/kit/backdrop_blur.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/accessibility.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vel::kit {

namespace {
// The control that had the focus when each open menu was shown.
QHash<const QWidget *, QPointer<QWidget>> &menuOpeners() {
    static QHash<const QWidget *, QPointer<QWidget>> map;
    return map;
}
} // namespace

// ---- registry -------------------------------------------------------------------------------

namespace {
std::vector<GlassMenuOverlayRegistry::Callback> &callbacks() {
    static std::vector<GlassMenuOverlayRegistry::Callback> list;
    return list;
}
} // namespace

// Entries are compared by shared pointer, since two std::function objects cannot be compared: the
// caller must keep the same pointer to unregister. Null and a second registration of the same
// pointer are ignored.
void GlassMenuOverlayRegistry::registerCallback(const Callback &cb) {
    if (!cb) return;
    auto &list = callbacks();
    if (std::find(list.begin(), list.end(), cb) == list.end()) list.push_back(cb);
}

void GlassMenuOverlayRegistry::unregisterCallback(const Callback &cb) { std::erase(callbacks(), cb); }

void GlassMenuOverlayRegistry::hideAll() {
    // The callbacks unregister themselves while they run, which would break a loop over the list
    // itself. The copy also keeps each function object alive until its call returns, even when its
    // owner drops it meanwhile.
    const auto copy = callbacks();
    for (const auto &cb : copy)
        if (cb && *cb) (*cb)();
}

bool GlassMenuOverlayRegistry::menuIsOpened() { return !callbacks().empty(); }

int GlassMenuOverlayRegistry::count() { return static_cast<int>(callbacks().size()); }

// ---- overlay view ---------------------------------------------------------------------------

MenuOverlayView::MenuOverlayView(QRectF anchor, QRectF bounds, Qt::Alignment alignment, QWidget *panel,
                                 std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), _anchor(anchor), _bounds(bounds), _alignment(alignment), _panel(panel),
      _onDismiss(std::move(onDismiss)) {
    setObjectName(QStringLiteral("MenuOverlayView"));
    setAccessibleName(kit::loc(QStringLiteral("a11y_menu")));
    setFocusPolicy(Qt::StrongFocus);
    if (_panel) {
        _panel->setParent(this);
        _panel->show();
    }
    // Watching the whole application lets the view see presses outside its panel without covering
    // the window and taking them.
    qApp->installEventFilter(this);
}

MenuOverlayView::~MenuOverlayView() { qApp->removeEventFilter(this); }

// Switches the view to following its content: the panel is placed again on layout changes, and the
// outside test uses the panel's rectangle, not the bounds. Bounds from y 100 to 300 above an
// anchor at 308 put a panel 80 high at 220 to 300, not at 100 to 180, away from the anchor.
void MenuOverlayView::setFitsContent(bool fits) {
    _fits = fits;
    // Bounds placed above the anchor keep the panel next to it: at their bottom.
    if (fits && _bounds.bottom() <= _anchor.top()) {
        _alignment.setFlag(Qt::AlignTop, false);
        _alignment |= Qt::AlignBottom;
    }
    place();
}

QRect MenuOverlayView::panelRect() const { return _panel ? _body : QRect(); }

QRegion MenuOverlayView::hitRegion() const {
    if (!_panel) return {};
    return QRegion(_panel->geometry());
}

void MenuOverlayView::setOpacity(double opacity) {
    _opacity = opacity;
    if (!_panel) return;
    // At full opacity the effect is deleted, so the panel paints directly again and not through an
    // offscreen image. A later fade-out makes a new one.
    if (opacity >= 1) {
        _panel->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_panel->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(_panel);
        _panel->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void MenuOverlayView::place() {
    if (!_panel) return;
    // The panel takes its own size inside its bounds and sits at the alignment.
    const QRect b = _bounds.toAlignedRect();
    QSize s = _panel->sizeHint().boundedTo(b.size());
    if (s.width() <= 0) s.setWidth(b.width());
    if (s.height() <= 0) s.setHeight(b.height());
    if (_panel->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding) s.setWidth(b.width());
    int x = b.left();
    // QRect's right and bottom lie one pixel inside the edge, hence the + 1: bounds from x 100,
    // 200 wide, have right() 299, and a panel 120 wide starts at 180.
    if (_alignment & Qt::AlignRight) x = b.right() + 1 - s.width();
    else if (_alignment & Qt::AlignHCenter) x = b.left() + (b.width() - s.width()) / 2;
    const int y = (_alignment & Qt::AlignBottom) ? b.bottom() + 1 - s.height() : b.top();
    QRect body(QPoint(x, y), s);
    _body = body;
    // A menu surface draws its shadow around the body, inside its own widget.
    if (auto *surface = qobject_cast<DesktopMenuSurface *>(_panel.data())) body = body.marginsAdded(surface->margins());
    _panel->setGeometry(body);
    if (auto *host = OverlayHost::of(this); host && host->contains(this)) host->refreshHitRegion();
}

void MenuOverlayView::resizeEvent(QResizeEvent *) { place(); }

bool MenuOverlayView::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    // The keyboard stays in the menu: Tab, Shift+Tab and the arrows go round its rows.
    if (type == QEvent::KeyPress && watched->isWidgetType() && isVisible() &&
        (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Up and Down move the focus only while the view itself has it; a focused row or field
        // inside keeps its own arrow keys.
        const bool onSelf = watched == this;
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || (onSelf && (key == Qt::Key_Down || key == Qt::Key_Up))) {
            a11y::focusWithin(this, key == Qt::Key_Tab || key == Qt::Key_Down);
            return true;
        }
    }
    if (_fits && type == QEvent::LayoutRequest && _panel && watched->isWidgetType() &&
        (watched == _panel || _panel->isAncestorOf(static_cast<QWidget *>(watched)))) {
        // Queued, because the filter runs before the widget has handled the layout request; place
        // could still read the old size.
        QMetaObject::invokeMethod(this, &MenuOverlayView::place, Qt::QueuedConnection);
        return false;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::Wheel) {
        if (!isVisible() || !qobject_cast<QWidget *>(watched)) return false;
        QPointF global;
        if (type == QEvent::Wheel) {
            global = static_cast<QWheelEvent *>(event)->globalPosition();
        } else {
            auto *me = static_cast<QMouseEvent *>(event);
            if (type == QEvent::MouseMove && me->buttons() == Qt::NoButton) return false;
            global = me->globalPosition();
        }
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() != window()) return false;
        const QPointF local = mapFromGlobal(global);
        // Without _fits the whole bounds count as inside, even where the panel is smaller. The
        // anchor is exempt too: a press there dismisses nothing.
        const QRectF inside = _fits && _panel ? QRectF(_panel->geometry()) : _bounds;
        if (!inside.contains(local) && !_anchor.contains(local) && _onDismiss) {
            auto dismiss = _onDismiss; // the view may go away inside
            dismiss();
        }
    }
    return false; // never consumed: the event still reaches what lies underneath
}

void MenuOverlayView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (_onDismiss) {
            auto dismiss = _onDismiss;
            dismiss();
        }
        return;
    }
    event->ignore();
}

// ---- controller -----------------------------------------------------------------------------

MenuOverlayController::MenuOverlayController(QObject *parent) : QObject(parent) {}

// Not animated: the fade ends in a step that runs only while the controller lives, so onHidden
// would be lost.
MenuOverlayController::~MenuOverlayController() { hide(false); }

// Closes the menu that is open, builds the new view and fades it in. builder runs before this
// returns and gets the function that reports a choice. Without an overlay host nothing opens, but
// onHidden still runs so that a waiting caller is released.
void MenuOverlayController::present(Builder builder, QWidget *context, int forwardMs, std::function<void()> onHidden,
                                    std::function<void(const QVariant &)> onSelected, int reverseMs) {
    GlassMenuOverlayRegistry::hideAll();
    hide(false);
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        if (onHidden) onHidden();
        return;
    }
    // Stored only after hide: it moves these members out and uses them for the previous menu, so
    // storing earlier would hand it the new callbacks.
    _onHidden = std::move(onHidden);
    _onSelected = std::move(onSelected);
    _reverseMs = reverseMs;
    _chosen.reset();
    QPointer<MenuOverlayController> self(this);
    // Only remembers the value; onSelected gets it in removalStep, after the overlay is removed. A
    // choice that comes after the menu closed is dropped.
    SelectFn select = [self](const QVariant &value) {
        if (!self || !self->isOpen()) return;
        self->_chosen = value;
        self->hide(true);
    };
    MenuOverlayView *view = builder(select);
    _entry = view;
    QPointer<MenuOverlayView> weakView(view);
    OverlayHost::Options options;
    options.hitRegion = [weakView]() { return weakView ? weakView->hitRegion() : QRegion(); };
    host->insert(view, options);
    // Read before setFocus below, which would make the menu its own opener.
    menuOpeners().insert(view, QApplication::focusWidget());
    // Only the address is used, as a key: by then the view is being destroyed. Removing it keeps a
    // later view at the same address from finding an old opener.
    QObject::connect(view, &QObject::destroyed, [view] { menuOpeners().remove(view); });
    view->setFocus(Qt::PopupFocusReason);
    _registryCallback = std::make_shared<std::function<void()>>([self]() {
        if (self) self->hide(false);
    });
    GlassMenuOverlayRegistry::registerCallback(_registryCallback);
    view->setOpacity(0);
    _animation = animate(view, 0, 1, forwardMs, QEasingCurve::OutQuint, [weakView](double v) {
        if (weakView) weakView->setOpacity(v);
    });
}

// Closes the open menu, or does only the unregistering when there is none. The menu leaves the
// registry at once, so it no longer counts as open while it fades out.
void MenuOverlayController::hide(bool animated) {
    if (!_entry) {
        // An entry deleted from outside (its layer went away) still unregisters.
        if (_registryCallback) {
            GlassMenuOverlayRegistry::unregisterCallback(_registryCallback);
            _registryCallback.reset();
        }
        return;
    }
    QPointer<MenuOverlayView> entry = _entry;
    // The focus goes back to the control that had it when the menu opened.
    if (QWidget *focused = QApplication::focusWidget(); focused && (focused == entry || entry->isAncestorOf(focused))) {
        const QPointer<QWidget> opener = menuOpeners().value(entry);
        if (opener && opener->isVisible() && opener->isEnabled()) opener->setFocus(Qt::PopupFocusReason);
    }
    // Everything is moved to locals and the members are emptied before any callback runs, so a
    // callback may open the next menu on this controller, and a second hide finds no entry. The
    // explicit clearing is needed: a moved-from optional still holds a value, and a moved-from
    // std::function is in an unspecified state.
    auto onHidden = std::move(_onHidden);
    auto onSelected = std::move(_onSelected);
    auto chosen = std::move(_chosen);
    auto registryCallback = std::move(_registryCallback);
    _entry.clear();
    _onHidden = {};
    _onSelected = {};
    _chosen.reset();
    _registryCallback.reset();
    // The fade-in would otherwise keep raising the opacity against the fade-out, which starts from
    // the current value: a menu closed at 0.4 fades from 0.4 to 0.
    if (_animation) _animation->stop();
    _animation.clear();
    GlassMenuOverlayRegistry::unregisterCallback(registryCallback);
    if (animated && _reverseMs > 0 && entry) {
        QPointer<MenuOverlayController> self(this);
        animate(
                entry, entry->opacity(), 0, _reverseMs, QEasingCurve::InCubic,
                [entry](double v) {
                    if (entry) entry->setOpacity(v);
                },
                [self, entry, onHidden, onSelected, chosen]() {
                    if (self) self->removalStep(entry, onHidden, onSelected, chosen);
                });
        return;
    }
    removalStep(entry, std::move(onHidden), std::move(onSelected), std::move(chosen));
}

// The order matters: the overlay goes first, then onSelected, then onHidden. showGlassMenu relies
// on it, as its onHidden reads the value that onSelected stored. A std::exception during removal
// is logged, so the callbacks still run.
void MenuOverlayController::removalStep(QPointer<MenuOverlayView> entry, std::function<void()> onHidden,
                                        std::function<void(const QVariant &)> onSelected,
                                        std::optional<QVariant> chosen) {
    try {
        if (entry) {
            if (auto *host = OverlayHost::of(entry); host && host->contains(entry)) host->remove(entry);
            else entry->deleteLater();
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("failed to remove overlay"), QString::fromUtf8(e.what()));
    }
    if (chosen && onSelected) onSelected(*chosen);
    if (onHidden) onHidden();
}

void MenuOverlayController::showDropdown(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                                         std::function<void()> onHidden,
                                         std::function<void(const QVariant &)> onSelected, QSizeF overlaySize,
                                         double width, double maxHeight) {
    if (entries.empty()) {
        GlassMenuOverlayRegistry::hideAll();
        hide(false);
        return;
    }
    const QRectF bounds =
            DesktopDropdown::anchoredBounds(false, anchorRect, int(entries.size()), overlaySize, maxHeight, width);
    // The builder is called inside present, so it may use this directly. The dismiss callback
    // lives on in the view and therefore holds a weak pointer. The last argument, 0, means removal
    // without a fade, even for hide(true).
    present(
            [anchorRect, bounds, entries, this](SelectFn select) {
                auto *dropdown = DesktopDropdown::fromEntries(entries, select);
                QPointer<MenuOverlayController> self(this);
                return new MenuOverlayView(anchorRect, bounds, Qt::AlignTop | Qt::AlignRight, dropdown, [self]() {
                    if (self) self->hide(true);
                });
            },
            context, durations::glassMenuFadeIn, std::move(onHidden), std::move(onSelected), 0);
}

void GlassMenuOverlayController::show(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                                      std::function<void(const QVariant &)> onSelected, QSizeF overlaySize,
                                      double width, GlassMenuPlacement placement, double maxHeight,
                                      std::function<void()> onHidden) {
    // With no entries the open menu closes and nothing replaces it; onHidden is not called, which
    // showGlassMenu handles after its call.
    if (entries.empty()) {
        GlassMenuOverlayRegistry::hideAll();
        hide(false);
        return;
    }
    const bool above = placement == GlassMenuPlacement::above;
    const QRectF bounds =
            DesktopDropdown::anchoredBounds(above, anchorRect, int(entries.size()), overlaySize, maxHeight, width);
    const Qt::Alignment alignment = above ? (Qt::AlignBottom | Qt::AlignRight) : (Qt::AlignTop | Qt::AlignRight);
    QPointer<MenuOverlayController> self(this);
    present(
            [anchorRect, bounds, alignment, entries, self](SelectFn select) {
                auto *dropdown = DesktopDropdown::fromEntries(entries, select);
                return new MenuOverlayView(anchorRect, bounds, alignment, dropdown, [self]() {
                    if (self) self->hide(true);
                });
            },
            context, durations::glassMenuFadeIn, std::move(onHidden), std::move(onSelected), 0);
}

Completer<QVariant> showGlassMenu(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                                  double width) {
    Completer<QVariant> result;
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        result.complete(QVariant());
        return result;
    }
    // Owned by the layer in case that goes first; normally the onHidden callback deletes it, with
    // deleteLater because that callback runs inside the controller's own hide.
    auto *controller = new GlassMenuOverlayController(host->layer());
    // Stays an invalid QVariant when the menu is dismissed without a choice, and the result then
    // completes with that.
    auto chosen = std::make_shared<QVariant>();
    controller->show(
            anchorRect, context, std::move(entries), [chosen](const QVariant &v) { *chosen = v; }, QSizeF(host->size()),
            width, GlassMenuPlacement::below, 252,
            [result, chosen, controller]() mutable {
                result.complete(*chosen);
                controller->deleteLater();
            });
    // show opened nothing, as with an empty list, and called no callback: the result would never
    // complete.
    if (!controller->isOpen() && !result.isCompleted()) {
        result.complete(QVariant());
        controller->deleteLater();
    }
    return result;
}

// Puts the right edge on the anchor's right edge and the top verticalOffset below the anchor, kept
// 12 px from the layer's edges. On 800 × 600 with the anchor's right at 500 and bottom at 100,
// width 300, height 200 and offset 8, the panel is at (200, 108). An infinite height gives 576 and
// moves the top up to 12.
QRectF glassContentBounds(QRectF anchorRect, QSizeF overlaySize, double height, double width, double verticalOffset) {
    const double ow = overlaySize.width(), oh = overlaySize.height();
    double h = std::isfinite(height) ? height : oh - 24;
    // The minimum of 68 wins here even on a layer with less room; the later min takes it back: a
    // layer 60 high ends at 36.
    h = h < 68 ? 68 : std::min(h, oh - 24);
    // On a layer too small for the panel the width gives way first, then the height.
    const double w = std::max(0.0, std::min(width, ow - 24));
    h = std::max(0.0, std::min(h, std::max(oh - 24, 0.0)));
    // The inner max keeps the upper limit from falling below 12, as std::clamp needs its limits in
    // order.
    const double left = std::clamp(anchorRect.right() - w, 12.0, std::max(12.0, ow - w - 12));
    const double top = std::clamp(anchorRect.bottom() + verticalOffset, 12.0, std::max(12.0, oh - h - 12));
    return QRectF(left, top, w, h);
}

// ---- content panel --------------------------------------------------------------------------

GlassContentPanel::GlassContentPanel(QWidget *content, double radius, QWidget *parent)
    : QWidget(parent), _radius(radius) {
    setObjectName(QStringLiteral("GlassContentPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    if (content) {
        // The content keeps its own height at the top of the panel; only a taller one scrolls.
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("GlassContentHolder"));
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(content);
        column->addStretch(1);
        scroll->setWidget(holder);
        _holder = holder;
    }
    _scroll = scroll;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize GlassContentPanel::sizeHint() const {
    // The content's own size (the overlay bounds it).
    return _holder ? _holder->sizeHint() : QWidget::sizeHint();
}

// Takes what lies beneath the overlay at the panel's place and blurs it. A panel not visible yet
// is skipped; paintEvent then grabs on the first paint.
void GlassContentPanel::grabBackdrop() {
    OverlayHost *host = OverlayHost::of(this);
    if (!host || !isVisible()) return;
    const QRect r(mapTo(host->layer(), QPoint(0, 0)), size());
    _backdrop = blurImage(grabBeneathOverlay(host->layer(), r), 28);
    _grabbedSize = size();
    update();
}

void GlassContentPanel::resizeEvent(QResizeEvent *) {
    // The scroll area covers the whole panel: content as tall as the panel needs no scroll bar.
    _scroll->setGeometry(rect());
    grabBackdrop();
}

void GlassContentPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    p.setClipPath(path);
    // A panel sized before it was shown has nothing grabbed yet: the window beneath would show
    // through sharp instead of frosted.
    if (_backdrop.isNull() || _grabbedSize != size()) {
        if (OverlayHost *host = OverlayHost::of(this)) {
            _backdrop =
                    blurImage(grabBeneathOverlay(host->layer(), QRect(mapTo(host->layer(), QPoint(0, 0)), size())), 28);
            _grabbedSize = size();
        }
    }
    if (!_backdrop.isNull()) p.drawImage(rect(), _backdrop);
    p.fillPath(path, role(AppColorRole::glassMenuBackground, surfaceColor()));
    // The clip runs along the middle of the border and would cut off its outer half.
    p.setClipping(false);
    p.setPen(QPen(role(AppColorRole::glassMenuBorder, Qt::gray), 1));
    p.drawPath(path);
}

Completer<QVariant> showGlassContent(QRectF anchorRect, GlassContentBuilder builder, QWidget *context, double height,
                                     double width, GlassMenuRevealStyle revealStyle, double verticalOffset,
                                     bool fitHeight) {
    Completer<QVariant> result;
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        result.complete(QVariant());
        return result;
    }
    const QRectF bounds = glassContentBounds(anchorRect, QSizeF(host->size()), height, width, verticalOffset);
    const Qt::Alignment alignment = revealStyle == GlassMenuRevealStyle::down ? (Qt::AlignTop | Qt::AlignHCenter)
                                                                              : (Qt::AlignTop | Qt::AlignRight);

    struct PanelState {
        QPointer<MenuOverlayView> view;
        GlassMenuOverlayRegistry::Callback registry;
        bool open = true;
    };
    // Shared by close, the registry callback and the destroyed handler; whichever comes first
    // clears open, and the others then do nothing, so the result completes once.
    auto st = std::make_shared<PanelState>();
    auto close = [st, result](QVariant value) mutable {
        if (!st->open) return;
        st->open = false;
        GlassMenuOverlayRegistry::unregisterCallback(st->registry);
        // Breaks a ring of ownership: the state holds the callback, whose close holds the state.
        st->registry.reset();
        try {
            if (st->view) {
                if (auto *h = OverlayHost::of(st->view); h && h->contains(st->view)) h->remove(st->view);
                else st->view->deleteLater();
            }
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("failed to remove custom content overlay"), QString::fromUtf8(e.what()));
        }
        result.complete(value);
    };
    // Comes before this panel registers, or it would close itself with the others.
    GlassMenuOverlayRegistry::hideAll();
    // A temporary parent for what the builder makes. The panel's layout takes the content over, so
    // the holder may go only after the panel is built.
    auto *holder = new QWidget();
    QWidget *content = builder(holder, close);
    auto *panel = new GlassContentPanel(content);
    holder->deleteLater();
    auto *view = new MenuOverlayView(anchorRect, bounds, alignment, panel, [close]() mutable { close(QVariant()); });
    if (fitHeight) {
        // As wide as the bounds, as high as the content.
        panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        panel->setMinimumWidth(int(bounds.width()));
        panel->setMaximumSize(bounds.size().toSize());
        view->setFitsContent(true);
    } else {
        // A panel fills its bounds.
        panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // place works from the size hint; the minimum size is what stretches the panel to the full
        // height.
        panel->setMinimumSize(bounds.size().toSize());
        panel->setMaximumSize(bounds.size().toSize());
    }
    st->view = view;
    QPointer<MenuOverlayView> weakView(view);
    OverlayHost::Options options;
    options.hitRegion = [weakView]() { return weakView ? weakView->hitRegion() : QRegion(); };
    host->insert(view, options);
    view->setFocus(Qt::PopupFocusReason);
    st->registry = std::make_shared<std::function<void()>>([close]() mutable { close(QVariant()); });
    GlassMenuOverlayRegistry::registerCallback(st->registry);
    // A panel that goes with its window, unclosed, leaves no open menu behind it.
    QObject::connect(view, &QObject::destroyed, [st, result]() mutable {
        if (!st->open) return;
        st->open = false;
        GlassMenuOverlayRegistry::unregisterCallback(st->registry);
        st->registry.reset();
        result.complete(QVariant());
    });
    view->setOpacity(0);
    animate(view, 0, 1, durations::glassMenuFadeIn, QEasingCurve::OutQuint, [weakView](double v) {
        if (weakView) weakView->setOpacity(v);
    });
    return result;
}

// Both positions are taken in the window and subtracted, as the layer need not be an ancestor of
// the widget, which mapTo requires. A widget at (340, 120) with the layer at (0, 40) gives (340,
// 80). Without a host the result stays in window coordinates.
QRectF rectInOverlay(const QWidget *widget) {
    OverlayHost *host = OverlayHost::of(widget);
    if (!widget) return {};
    if (!host) return QRectF(widget->mapTo(widget->window(), QPoint(0, 0)), QSizeF(widget->size()));
    return QRectF(widget->mapTo(host->layer()->window(), QPoint(0, 0)) -
                          host->layer()->mapTo(host->layer()->window(), QPoint(0, 0)),
                  QSizeF(widget->size()));
}

} // namespace vel::kit
