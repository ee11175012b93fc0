/*
 * Shows a picker in an arrowed bubble next to an anchor widget, as a popup route of the root
 * navigator. showBaseDesktopSelector() builds the route; its placement callback hands the layer
 * size to place(), which runs the layout and stores the result. Painting and hit testing read that
 * stored result in layer coordinates, so both shift by _origin, and place() has to run before
 * either shows or hits anything. When the anchor is destroyed, a relayout is queued, and the
 * placement callback then removes the route instead of placing it.
 */
#include "desktop_ui/modals/desktop_selector.h"

#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

namespace vel::kit {

namespace {
constexpr int kShadow = 8; // room for the shadow around the shape
}

BaseDesktopSelector::BaseDesktopSelector(QWidget *anchor, QWidget *content, DesktopSelectorSide preferredSide,
                                         double width, QWidget *parent)
    : QWidget(parent), _anchor(anchor), _content(content), _preferred(preferredSide), _width(width) {
    setObjectName(QStringLiteral("BaseDesktopSelector"));
    setAttribute(Qt::WA_TranslucentBackground);
    _content->setParent(this);
    _content->setAttribute(Qt::WA_TranslucentBackground);
    _content->show();
}

// Measures the anchor, narrows the free area, lets the layout choose the body and converts the
// outcome to a widget rectangle. An empty return means that nothing can be shown.
QRect BaseDesktopSelector::place(QSize layer) {
    if (_anchor) _lastAnchorRect = rectInOverlay(_anchor);
    QRectF area = QRectF(QPointF(0, 0), QSizeF(layer)).adjusted(kInset, kInset, -kInset, -kInset);
    // Inside a window of the main window the bubble also stays between that window's top and
    // bottom edges, so that a bubble beside a control near its top does not run out of it.
    for (QWidget *w = _anchor; w; w = w->parentWidget()) {
        // The search starts at the anchor itself and stops at the nearest marked widget. Only top
        // and bottom are narrowed: in a layer 800 high the area runs from 8 to 792, and a marked
        // window from 100 to 500 cuts it to 108 to 492. Bounds that would leave no height are
        // ignored.
        if (!w->property(kWindowBoundsProperty).toBool()) continue;
        const QRectF bounds = QRectF(rectInOverlay(w)).adjusted(0, kInset, 0, -kInset);
        const double top = std::max(area.top(), bounds.top());
        const double bottom = std::min(area.bottom(), bounds.bottom());
        if (bottom > top) area = QRectF(area.left(), top, area.width(), bottom - top);
        break;
    }
    QWidget *content = _content;
    // The cap is applied last, so it wins over the content's minimum height: a minimum of 300 with
    // 200 available gives 200.
    _result = _layout.layout(_lastAnchorRect, area, _preferred, _width, [content](double w, double maxHeight) {
        double h = content->hasHeightForWidth() ? content->heightForWidth(int(w)) : content->sizeHint().height();
        h = std::max({h, double(content->minimumHeight()), 0.0});
        return std::min(h, maxHeight);
    });
    if (_result.child.isEmpty()) {
        _content->hide();
        return {};
    }
    // The widget is larger than the body, since it also holds arrow and shadow. With the body at x
    // 100 and the arrow on its left, the shape starts at 94, the widget at 86, and the content
    // sits at 14 inside it.
    const QRect outer = _result.shape.boundingRect().toAlignedRect().adjusted(-kShadow, -kShadow, kShadow, kShadow);
    _origin = outer.topLeft();
    _content->setGeometry(_result.child.translated(-_origin).toRect());
    _content->show();
    update();
    return outer;
}

void BaseDesktopSelector::paintEvent(QPaintEvent *) {
    if (_result.child.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-_origin);
    // A soft shadow of the body (elevation 4).
    QColor shadow = role(AppColorRole::macMenuShadow, QColor(0, 0, 0));
    p.setPen(Qt::NoPen);
    // Six translucent layers overlap, so the shade builds up towards the body; each lies 3 pixels
    // lower than an even margin would.
    for (int i = 6; i >= 1; --i) {
        shadow.setAlphaF(0.035);
        QPainterPath s;
        s.addRoundedRect(_result.child.adjusted(-i, -i + 3, i, i + 3), 10 + i, 10 + i);
        p.fillPath(s, shadow);
    }
    p.fillPath(_result.shape, role(AppColorRole::macMenuBackground, surfaceColor()));
    p.setPen(QPen(role(AppColorRole::macMenuBorder, Qt::gray), 1));
    p.drawPath(_result.shape);
}

void BaseDesktopSelector::mousePressEvent(QMouseEvent *e) {
    e->accept();
    // Only the bubble and its arrow are hit; a press beside them is a press on the barrier.
    if (_result.shape.contains(e->position() + _origin)) return;
    // Does nothing while another route lies on top of this one.
    if (Route *r = Route::of(this); r && r->isCurrent()) r->navigator()->maybePop();
}

Completer<QVariant> showBaseDesktopSelector(QWidget *context, SelectorContent child, DesktopSelectorSide preferredSide,
                                            bool scrollContent, double width, std::shared_ptr<bool> escaped) {
    Navigator *navigator = Navigator::rootOf(context);
    // Callers can wait on the result in this case too: it is already complete, with an invalid
    // QVariant.
    if (!navigator || !context) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    if (QWidget *f = context->window()->focusWidget()) f->clearFocus();
    QPointer<QWidget> anchor(context);
    auto *route = new PopupRoute(
            [anchor, child, preferredSide, scrollContent, width](QWidget *parent) -> QWidget * {
                // The picker is made without a parent; the scroll area or the bubble adopts it
                // below.
                QWidget *content = child ? child(nullptr) : new QWidget();
                if (scrollContent) {
                    auto *scroll = new QScrollArea();
                    scroll->setFrameShape(QFrame::NoFrame);
                    scroll->setWidgetResizable(true);
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    scroll->viewport()->setAutoFillBackground(false);
                    scroll->setWidget(content);
                    content = scroll;
                }
                return new BaseDesktopSelector(anchor, content, preferredSide, width, parent);
            },
            [](QSize layer, QWidget *content) {
                // The cast relies on the factory above returning a BaseDesktopSelector.
                auto *selector = static_cast<BaseDesktopSelector *>(content);
                if (selector->anchorGone()) {
                    // The control went away: the selector goes after this frame, without a choice.
                    QPointer<BaseDesktopSelector> weak(selector);
                    // Removal waits for the event loop, so the route is not taken away in the
                    // middle of its own placement. With the selector as context object, the timer
                    // is dropped if the selector dies first.
                    QTimer::singleShot(0, selector, [weak] {
                        if (!weak) return;
                        if (Route *r = Route::of(weak); r && r->isActive()) r->navigator()->removeRoute(r);
                    });
                    return QRect();
                }
                return selector->place(layer);
            },
            QStringLiteral("desktop_selector"));
    route->barrierColor = Qt::transparent;
    // The flag is shared, so it can be written even if the caller has let go of its own copy.
    if (escaped) route->onEscape = [escaped] { *escaped = true; };
    // The anchor is half destroyed when it says so: look again once it has gone.
    QObject::connect(context, &QObject::destroyed, route,
                     [route] { QTimer::singleShot(0, route, [route] { route->relayout(); }); });
    return navigator->push(route);
}

} // namespace vel::kit
