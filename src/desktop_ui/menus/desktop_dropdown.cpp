/*
 * Lays out and paints dropdown menus and their rows, and opens them from a button, at a given
 * rectangle or as a modal popup route. A DesktopDropdown stacks row widgets in a scroll area on a
 * rounded surface, and a row runs its onTap callback on a click, Return, Enter or Space. The modal
 * path pushes a route and closes it with the value its items pass to closeWith, while showAt and
 * the button hand their entries to a MenuOverlayController and get the choice back through
 * callbacks. The side-list row at the end is independent of the menus and fades between its
 * selected, hovered and plain colours.
 */
#include "desktop_ui/menus/desktop_dropdown.h"

#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/kit/accessibility.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vel::kit {

// ---- geometry -------------------------------------------------------------------------------

QRectF DesktopDropdown::anchoredBounds(bool above, QRectF anchorRect, int itemCount, QSizeF overlaySize,
                                       double maxHeight, double width) {
    // The menu's right edge follows the anchor's right edge, and a margin of 12 is kept to the
    // overlay's edges. In an 800 wide overlay a menu of width 300 under an anchor ending at x 200
    // wants left = -100 and is moved to 12.
    const double ow = overlaySize.width(), oh = overlaySize.height();
    const double w = std::min(width, std::max(ow - 24, 0.0));
    const double content = itemCount * dropdown::kRowHeight + 2 * dropdown::kPadding;
    // A caller may pass a limit that is tiny or even negative when little room is left, so it is
    // raised to 58. The overlay's own height less 24 still caps the result.
    const double limit = std::max(maxHeight, 58.0);
    const double h = std::min({content, limit, std::max(oh - 24, 0.0)});
    // The inner max keeps the upper bound at 12 or more: std::clamp is undefined when its bounds
    // are reversed, which a very small overlay would cause.
    const double left = std::clamp(anchorRect.right() - w, 12.0, std::max(12.0, ow - 12 - w));
    // The menu sits 8 away from the anchor but does not change sides when it lacks room; the clamp
    // below slides it over the anchor instead. With an overlay height of 600, h = 200 and an
    // anchor bottom of 500, the wanted top 508 becomes 388.
    const double wantTop = above ? anchorRect.top() - 8 - h : anchorRect.bottom() + 8;
    const double top = std::clamp(wantTop, 12.0, std::max(12.0, oh - 12 - h));
    return QRectF(left, top, w, h);
}

// Leaves 12 on both sides of the window up to the maximum width; a window narrower than 24 gives 0
// rather than a negative width.
double DesktopDropdown::modalMenuWidth(double windowWidth) {
    return std::clamp(windowWidth - 24, 0.0, dropdown::kModalMaxWidth);
}

// Puts the menu's top right corner on the anchor, then pulls it inside the margin of 12. A 300 x
// 200 menu at anchor (990, 650) in a 1000 x 700 window wants (690, 650) and lands at (688, 488).
QPointF DesktopDropdown::modalMenuPosition(QPointF anchor, QSizeF window, QSizeF menu) {
    const double x = std::clamp(anchor.x() - menu.width(), 12.0, std::max(12.0, window.width() - menu.width() - 12));
    const double y = std::clamp(anchor.y(), 12.0, std::max(12.0, window.height() - menu.height() - 12));
    return {x, y};
}

// ---- surface --------------------------------------------------------------------------------

DesktopMenuSurface::DesktopMenuSurface(QWidget *child, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("DesktopMenuSurface"));
    setChild(child);
}

// The child is laid out again at once, because a change of this flag need not change the widget's
// size and so might bring no resize event. Passing null works because the handler does not read
// its argument.
void DesktopMenuSurface::setFloating(bool floating) {
    _floating = floating;
    updateGeometry();
    resizeEvent(nullptr);
}

// Takes the child over as its parent and fits it to the body straight away. Null is allowed:
// DesktopDropdown starts that way and sets its scroll area once that is built.
void DesktopMenuSurface::setChild(QWidget *child) {
    _child = child;
    if (_child) {
        _child->setParent(this);
        _child->show();
        resizeEvent(nullptr);
    }
}

QSize DesktopMenuSurface::sizeHint() const { return _child ? _child->sizeHint() : QSize(200, 58); }

void DesktopMenuSurface::resizeEvent(QResizeEvent *) {
    // The child covers the same rectangle that paintEvent fills as the body, so the margins stay
    // free for the shadow.
    if (_child) _child->setGeometry(rect().marginsRemoved(margins()));
}

void DesktopMenuSurface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect().marginsRemoved(margins()));
    if (_floating) {
        // A soft shadow 6 below the surface: a few widening translucent outlines.
        // A soft shadow below the surface: widening translucent outlines that fade out.
        QColor shadow = role(AppColorRole::macMenuShadow, Qt::black);
        // Eight overlapping fills of alpha 0.0175 add up to a little under 0.14 next to the body
        // and thin out away from it. The widest one, i = 8, reaches 6 to the sides, 1 above and 11
        // below the body, counting the shift of 3.
        for (int i = 8; i >= 1; --i) {
            shadow.setAlphaF(0.14 / 8);
            QPainterPath sp;
            sp.addRoundedRect(body.translated(0, 3).adjusted(-i * 0.75, -i * 0.5, i * 0.75, i), 10 + i, 10 + i);
            p.fillPath(sp, shadow);
        }
    }
    QPainterPath path;
    // The half pixel inset centres the 1 wide border on whole pixels, which keeps it sharp and
    // inside the body.
    path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, role(AppColorRole::macMenuBackground, surfaceColor()));
    p.setPen(QPen(role(AppColorRole::macMenuBorder, Qt::gray), 1));
    p.drawPath(path);
}

// ---- row ------------------------------------------------------------------------------------

DesktopDropdownItem::DesktopDropdownItem(Options options, QWidget *parent) : QWidget(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("DesktopDropdownItem"));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(_o.minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The icon and trailing views are created as children of the row here, but get their places in
    // paintEvent, where the row's final size is known.
    if (_o.icon) _iconView = _o.icon(this);
    if (_o.trailing) _trailing = _o.trailing(this);
    setCursor(_o.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(_o.label);
    // A row that does something is a control the walker test clicks (it has no clicked signal).
    setProperty("walkerClickable", bool(_o.onTap));
    // Without onTap a row takes no focus, so Tab and the arrow keys pass over it.
    setFocusPolicy(_o.onTap ? Qt::StrongFocus : Qt::NoFocus);
    a11y::setRole(this, QAccessible::MenuItem);
    a11y::setDisabled(this, !_o.onTap);
}

void DesktopDropdownItem::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_o.onTap) {
            e->accept();
            auto tap = _o.onTap; // the row may go away inside
            tap();
            return;
        }
        // A row without an action lets these keys fall through to the base class, which ignores
        // them. An ignored key goes on to the parent widgets, and that is how ModalMenuContent can
        // see keys pressed while a row has the focus.
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Accepting the arrows keeps them from reaching the scroll area, which would scroll on
        // them; here they walk the focus chain like Tab and Shift+Tab.
        e->accept();
        focusNextPrevChild(e->key() == Qt::Key_Down);
        return;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

// The background depends on hasFocus(), so both focus handlers have to ask for a repaint.
void DesktopDropdownItem::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    update();
}

void DesktopDropdownItem::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    update();
}

// Gives the width the label needs on a single line. With the options of fromEntries that is 10 +
// 20 + 12 + text + 10, and a trailing view 24 wide adds 56, its width plus the gap of 32 that
// paintEvent also keeps.
QSize DesktopDropdownItem::sizeHint() const {
    const int trailingWidth = _trailing ? _trailing->sizeHint().width() + 32 : 0;
    const QFontMetrics fm(kitFont(_o.fontSize));
    const int text = fm.horizontalAdvance(_o.label);
    return {_o.padding.left() + _o.iconBoxWidth + _o.gap + text + trailingWidth + _o.padding.right(),
            std::max(_o.minHeight, 20 + _o.padding.top() + _o.padding.bottom())};
}

void DesktopDropdownItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double factor = opacityFactor();
    const QColor feedback = role(AppColorRole::glassMenuFeedback, textColor());
    // Keyboard focus gets the same fill as hovering, and a press doubles its opacity. Rows without
    // an action get no fill.
    if (_o.onTap && (_hover || _pressed || hasFocus())) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(bg, withOpacity(feedback, _pressed ? 0.16 : 0.08));
    }
    const QColor text = withOpacity(_o.labelColor.value_or(secondaryColor()), factor);
    const QColor tint = withOpacity(_o.iconColor.value_or(text), factor);
    const QRect inner = rect().marginsRemoved(_o.padding);
    const QRect iconBox(inner.left(), inner.top(), _o.iconBoxWidth, inner.height());
    if (_iconView) {
        // A picture of fixed size without a size hint (an avatar) is centred by its own size.
        const QSize hint = _iconView->sizeHint();
        const QSize s = hint.isValid() ? hint : _iconView->size();
        _iconView->setGeometry(QRect(iconBox.center() - QPoint(s.width() / 2, s.height() / 2), s));
    } else if (!_o.iconAsset.isEmpty()) {
        p.save();
        // An icon that keeps its own colours has no tint to carry the dimming, so the painter's
        // opacity does it; for a tinted icon the factor is already in the tint.
        p.setOpacity(_o.keepIconColors ? factor : 1.0);
        paintIcon(p, iconBox, _o.iconAsset, QSize(_o.iconSize, _o.iconSize),
                  _o.keepIconColors ? std::nullopt : std::optional<QColor>(tint));
        p.restore();
    }
    int right = inner.right();
    if (_trailing) {
        const QSize s = _trailing->sizeHint();
        // QRect::right() is the last pixel inside, not the edge behind it, hence the + 1 here and
        // in the text rectangle.
        _trailing->setGeometry(QRect(QPoint(inner.right() + 1 - s.width(), inner.center().y() - s.height() / 2), s));
        right -= s.width() + 32;
    }
    // For a row 300 wide with padding 10, icon box 20 and gap 12, the text starts at 42 and is 248
    // wide, ending at pixel 289. A trailing view 24 wide cuts that to 192.
    const QRect textRect(iconBox.right() + 1 + _o.gap, inner.top(), std::max(0, right - iconBox.right() - _o.gap),
                         inner.height());
    p.setPen(text);
    const QFont f = kitFont(_o.fontSize);
    p.setFont(f);
    const QFontMetrics fm(f);
    // Up to maxLines lines, the last one cut with an ellipsis.
    QStringList lines;
    {
        QTextLayout layout(_o.label, f);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(textRect.width());
            // On the last permitted line the whole rest of the label is taken and elided, not just
            // what the layout put on that line; text that fits comes back unchanged. A maxLines of
            // 0 never matches, so the label wraps without a limit.
            if (lines.size() + 1 == _o.maxLines) {
                lines << fm.elidedText(_o.label.mid(line.textStart()), Qt::ElideRight, textRect.width());
                break;
            }
            // A wrapped line can include the space it was broken at, which is trimmed off.
            lines << _o.label.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    const int lineHeight = 20;
    int y = textRect.center().y() - lines.size() * lineHeight / 2;
    for (const QString &line : lines) {
        p.drawText(QRect(textRect.left(), y, textRect.width(), lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineHeight;
    }
}

void DesktopDropdownItem::mousePressEvent(QMouseEvent *e) {
    if (!_o.onTap || e->button() != Qt::LeftButton) return;
    _pressed = true;
    update();
}

// A click needs a press that began on this row and a release inside it, so dragging off cancels
// it. The pressed state is cleared and the repaint asked for before the action runs, because no
// member may be touched after it.
void DesktopDropdownItem::mouseReleaseEvent(QMouseEvent *e) {
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && _o.onTap && rect().contains(e->position().toPoint())) {
        auto tap = _o.onTap; // the row may go away inside
        tap();
    }
}

void DesktopDropdownItem::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

// Leaving also drops a pending press, so a later release does not count as a click.
void DesktopDropdownItem::leaveEvent(QEvent *) {
    _hover = false;
    _pressed = false;
    update();
}

// ---- dropdown -------------------------------------------------------------------------------

DesktopDropdown::DesktopDropdown(std::vector<QWidget *> items, QMargins padding, QWidget *parent)
    : DesktopMenuSurface(nullptr, parent) {
    setObjectName(QStringLiteral("DesktopDropdown"));
    // A menu is as wide as its caller asks (its bounds), not as its rows' natural width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Created without a parent because setChild at the end of the constructor adopts it.
    _scroll = new QScrollArea();
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget();
    _list->setAutoFillBackground(false);
    _layout = new QVBoxLayout(_list);
    _layout->setContentsMargins(padding);
    _layout->setSpacing(0);
    // The layout is already installed on _list, so adding a row makes it a direct child of _list;
    // rows() relies on this.
    for (QWidget *w : items) _layout->addWidget(w);
    // Takes up spare height when the menu is taller than its rows, which keeps them together at
    // the top.
    _layout->addStretch(1);
    _scroll->setWidget(_list);
    // The scroll area fills its widget with the window colour; the menu's own surface shows through.
    _list->setAutoFillBackground(false);
    setChild(_scroll);
}

std::vector<DesktopDropdownItem *> DesktopDropdown::rows() const {
    std::vector<DesktopDropdownItem *> out;
    // Finds rows that were added directly, in the order they were added. A row nested inside
    // another item widget is not listed.
    for (auto *r : _list->findChildren<DesktopDropdownItem *>(Qt::FindDirectChildrenOnly)) out.push_back(r);
    return out;
}

// The layout's margins are part of this hint, so the padding above and below the rows is included.
int DesktopDropdown::contentHeight() const { return _list->sizeHint().height(); }

DesktopDropdown *DesktopDropdown::fromEntries(const std::vector<MenuActionEntry> &entries,
                                              std::function<void(const QVariant &)> onSelect, QWidget *parent) {
    std::vector<QWidget *> rows;
    for (const auto &e : entries) {
        DesktopDropdownItem::Options o;
        o.label = e.label;
        // A disabled entry gets no onTap, and that alone makes its row inert, unfocusable and
        // reported as disabled.
        if (e.enabled) {
            // Copied so that the callback does not refer to the caller's entries, which may be
            // gone when the row is clicked.
            const QVariant value = e.value;
            o.onTap = [onSelect, value]() {
                if (onSelect) onSelect(value);
            };
        }
        o.iconAsset = e.iconAsset;
        o.icon = e.leading;
        if (e.trailing) o.trailing = e.trailing;
        o.iconColor = e.iconColor;
        o.labelColor = e.textColor;
        o.dimWhenDisabled = e.dimWhenDisabled;
        o.padding = QMargins(10, 0, 10, 0);
        o.minHeight = 42;
        o.iconSize = 20;
        o.iconBoxWidth = 20;
        o.gap = 12;
        o.maxLines = 2;
        auto *row = new DesktopDropdownItem(std::move(o));
        // The fixed height holds the two permitted label lines, 2 x 20 = 40, so a long label does
        // not make its row taller than the others.
        row->setFixedHeight(42);
        rows.push_back(row);
    }
    auto *dropdown = new DesktopDropdown(std::move(rows), QMargins(8, 8, 8, 8), parent);
    dropdown->setFloating(true);
    return dropdown;
}

namespace {
// The content of a modal menu: the dropdown placed at the anchor each time the layer is laid out.
class ModalMenuContent final : public QWidget {
public:
    ModalMenuContent(QWidget *parent) : QWidget(parent) {
        // Lets the content itself hold the focus, so that shortcut keys work when no row is
        // focused.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(loc(QStringLiteral("a11y_menu")));
    }
    std::function<bool(QKeyEvent *)> onKey;

protected:
    void keyPressEvent(QKeyEvent *e) override {
        // Escape is not offered to onKey, so a menu's own key handler cannot swallow it. It is
        // ignored like any unhandled key and travels on to the parents.
        if (e->key() != Qt::Key_Escape && onKey && onKey(e)) {
            e->accept();
            return;
        }
        e->ignore();
    }
};
} // namespace

Completer<QVariant>
DesktopDropdown::show(QWidget *context, ItemsBuilder itemsBuilder, std::optional<QPointF> anchor, QWidget *anchorWidget,
                      std::function<bool(QKeyEvent *, std::function<void(QVariant)>)> onMenuKeyEvent) {
    Navigator *nav = Navigator::rootOf(context);
    OverlayHost *host = OverlayHost::of(context);
    // With no navigator or overlay to show the menu in, the caller gets a result already completed
    // with an invalid QVariant instead of one that stays pending.
    if (!nav || !host) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    QPointer<QWidget> anchorView(anchorWidget);
    QPointer<QWidget> contextView(context);
    // An explicit anchor comes first, then the bottom right corner of the context. This is just
    // the starting point: a visible anchorWidget replaces it at each layout.
    const QPointF firstAnchor = anchor ? *anchor : (context ? rectInOverlay(context).bottomRight() : QPointF(0, 0));
    // Shared with the layout callback so that the menu keeps its last known place when the anchor
    // widget is hidden or deleted while the menu is open.
    auto lastAnchor = std::make_shared<QPointF>(firstAnchor);
    // The builder is passed to the route's constructor and so has no route pointer to capture yet;
    // it captures this holder, which is filled right after construction.
    auto routeHolder = std::make_shared<QPointer<PopupRoute>>();
    auto *route = new PopupRoute(
            [itemsBuilder, routeHolder, onMenuKeyEvent](QWidget *parent) -> QWidget * {
                auto *content = new ModalMenuContent(parent);
                std::function<void(QVariant)> closeWith = [routeHolder](QVariant value) {
                    // Pops the route just while it is the current one. A second click, or a call
                    // after the route is gone, then does nothing and cannot close another page.
                    if (PopupRoute *r = *routeHolder; r && r->isCurrent()) r->navigator()->pop(value);
                };
                auto items = itemsBuilder(content, closeWith);
                auto *dropdown = new DesktopDropdown(std::move(items), QMargins(8, 8, 8, 8), content);
                dropdown->setFloating(true);
                dropdown->setObjectName(QStringLiteral("ModalDesktopDropdown"));
                if (onMenuKeyEvent)
                    content->onKey = [onMenuKeyEvent, closeWith](QKeyEvent *e) { return onMenuKeyEvent(e, closeWith); };
                return content;
            },
            [anchorView, lastAnchor](QSize layer, QWidget *content) {
                // Read afresh at each layout, so the menu follows its anchor when the window is
                // resized.
                if (anchorView && anchorView->isVisible()) *lastAnchor = rectInOverlay(anchorView).bottomRight();
                auto *dropdown = content->findChild<DesktopDropdown *>();
                const double width = DesktopDropdown::modalMenuWidth(layer.width());
                const double maxH = std::max(0, layer.height() - 24);
                const double height = std::min<double>(dropdown ? dropdown->contentHeight() : 0, maxH);
                const QPointF pos =
                        DesktopDropdown::modalMenuPosition(*lastAnchor, QSizeF(layer), QSizeF(width, height));
                const QRect body(pos.toPoint(), QSize(int(width), int(height)));
                if (dropdown) {
                    // The computed position is that of the visible body. The returned rectangle is
                    // larger by the surface's margins, and the dropdown fills it from (0, 0),
                    // which puts the body back at the computed place.
                    const QRect outer = body.marginsAdded(dropdown->margins());
                    dropdown->setGeometry(QRect(QPoint(0, 0), outer.size()));
                    return outer;
                }
                return body;
            },
            QStringLiteral("DesktopDropdown"));
    route->barrierColor = Qt::transparent;
    route->barrierDismissible = true;
    *routeHolder = route;
    // The holder must be filled before the menu can be used, since closeWith looks the route up
    // there. The returned result carries the value given to pop.
    return nav->push(route);
}

Completer<QVariant> DesktopDropdown::showAt(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                                            double width) {
    Completer<QVariant> result;
    OverlayHost *host = OverlayHost::of(context);
    // An empty menu is not shown; the result is completed at once with an invalid QVariant, the
    // same answer as closing without a choice.
    if (!host || entries.empty()) {
        result.complete(QVariant());
        return result;
    }
    auto *controller = new MenuOverlayController(host->layer());
    // The select callback just stores the value here, and the close callback completes the result
    // with whatever is stored by then.
    auto chosen = std::make_shared<QVariant>();
    controller->showDropdown(
            anchorRect, context, std::move(entries),
            [result, chosen, controller]() mutable {
                result.complete(*chosen);
                // Deletion is deferred to the event loop because this callback is called from the
                // controller, which still has to return from its own code.
                controller->deleteLater();
            },
            [chosen](const QVariant &v) { *chosen = v; }, QSizeF(host->size()), width);
    return result;
}

// ---- button ---------------------------------------------------------------------------------

DesktopDropdownButton::DesktopDropdownButton(QString iconAsset, std::optional<QColor> iconColor, double menuWidth,
                                             LoadEntries loadEntries, QWidget *parent)
    : QWidget(parent), _icon(std::move(iconAsset)), _iconColor(iconColor), _menuWidth(menuWidth),
      _load(std::move(loadEntries)), _controller(new MenuOverlayController(this)) {
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    a11y::setRole(this, QAccessible::ButtonMenu);
}

// The flag set here is what makes handleTap return early; the rest is the state shown to assistive
// technology and the tint.
void DesktopDropdownButton::setBusy(bool busy) {
    _busy = busy;
    // Disabled while its entries load: a second click cannot start a second load. (The widget
    // itself stays enabled so that the keyboard focus is not moved away while the menu opens.)
    a11y::setDisabled(this, busy);
    update();
}

void DesktopDropdownButton::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        // The coroutine starts running at this call and continues after the task object is
        // dropped, so the event handler does not wait for the entries to load.
        auto task = handleTap();
        Q_UNUSED(task);
        return;
    }
    QWidget::keyPressEvent(e);
}

void DesktopDropdownButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The open state is asked from the controller at paint time, so opening and closing must each
    // trigger an update().
    const bool open = _controller->isOpen();
    if (open) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(bg, withOpacity(role(AppColorRole::backgroundPrimaryOrange500, primaryColor()), 0.08));
    }
    const QColor tint = (_busy || open) ? primaryColor() : _iconColor.value_or(iconColor());
    paintIcon(p, rect(), _icon, QSize(24, 24), tint);
}

void DesktopDropdownButton::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    auto task = handleTap();
    Q_UNUSED(task);
}

QCoro::Task<> DesktopDropdownButton::handleTap() {
    if (_busy) co_return;
    // The button can be deleted while the coroutine is suspended. After the await, members may be
    // touched once this pointer has been checked.
    QPointer<DesktopDropdownButton> self(this);
    setBusy(true);
    try {
        auto toggle = toggleMenu();
        co_await std::move(toggle);
    } catch (...) {
        // The busy state has to be cleared on failure too, or the button would ignore every later
        // click; the error is then passed on.
        if (self) self->setBusy(false);
        throw;
    }
    if (self) setBusy(false);
}

QCoro::Task<> DesktopDropdownButton::toggleMenu() {
    // A tap on an open menu closes it and loads nothing.
    if (_controller->isOpen()) {
        _controller->hide(true);
        co_return;
    }
    QPointer<DesktopDropdownButton> self(this);
    auto load = _load();
    std::vector<MenuActionEntry> entries = co_await std::move(load);
    // Checked right after the await and before any member is used. An empty list opens no menu.
    if (!self || entries.empty()) co_return;
    OverlayHost *host = OverlayHost::of(this);
    if (!host) co_return;
    const QRectF anchor = rectInOverlay(this);
    // The room below the button less 96: in a host 800 high, a button ending at 500 gives 204.
    // Near the bottom this can fall below zero; anchoredBounds treats a limit under 58 as 58.
    const double maxHeight = host->size().height() - anchor.bottom() - 96;
    _controller->showDropdown(
            anchor, this, std::move(entries),
            [self]() {
                if (self) self->update();
            },
            [self](const QVariant &v) {
                if (!self) return;
                // A value that is not a MenuAction, or holds an empty one, is ignored.
                if (v.canConvert<MenuAction>()) {
                    if (auto action = v.value<MenuAction>()) action();
                }
            },
            QSizeF(host->size()), _menuWidth, maxHeight);
    update();
}

// ---- side-list row -------------------------------------------------------------------------

QColor menu_item::mix(const QColor &a, const QColor &b, double t) {
    if (t >= 1) return b;
    if (t <= 0) return a;
    // A fully transparent end borrows the other end's red, green and blue, so that a fade changes
    // the opacity alone. Qt::transparent is black, and blending from it directly would darken the
    // colours on the way. Transparent to (200, 100, 0) with alpha 40 at t = 0.5 gives (200, 100,
    // 0) with alpha 20.
    const QColor from = a.alpha() == 0 ? QColor(b.red(), b.green(), b.blue(), 0) : a;
    const QColor to = b.alpha() == 0 ? QColor(a.red(), a.green(), a.blue(), 0) : b;
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                            float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
}

DesktopTaskMenuItem::DesktopTaskMenuItem(QString label, IconPainter icon, QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)) {
    setObjectName(QStringLiteral("DesktopTaskMenuItem"));
    setFixedHeight(menu_item::kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setText(label);
    setAccessibleName(label);
    a11y::setRole(this, QAccessible::Button);
    a11y::setSelected(this, false);
    // Start and target colours are made equal, so the row appears in its plain look without a fade
    // whatever the progress value is.
    _fromFill = targetFill(false, false);
    _fromLabel = targetLabel(false);
}

// The colours are looked up at each paint, not when the painter is made, so a later change of the
// colour roles shows at the next repaint.
DesktopTaskMenuItem::IconPainter DesktopTaskMenuItem::tintedIcon(QString asset, int size) {
    return [asset = std::move(asset), size](QPainter &p, const QRectF &box, bool selected) {
        const QColor tint = selected ? role(AppColorRole::iconPrimaryOrange500, primaryColor())
                                     : role(AppColorRole::macNavigationIcon, iconColor());
        paintIcon(p, box, asset, QSize(size, size), tint);
    };
}

void DesktopTaskMenuItem::setLabel(const QString &label) {
    if (label == text()) return;
    setText(label);
    setAccessibleName(label);
    update();
}

void DesktopTaskMenuItem::setIcon(IconPainter icon) {
    _icon = std::move(icon);
    update();
}

void DesktopTaskMenuItem::setSelected(bool selected) {
    // Setting the same state again must not restart the fade.
    if (selected == _selected) return;
    moveTo(selected, _hovered);
    a11y::setSelected(this, selected);
}

void DesktopTaskMenuItem::setCount(std::optional<qint64> count) {
    // No count and a count of 0 are different values here, although countText shows nothing for
    // either.
    if (count == _count) return;
    _count = count;
    update();
}

void DesktopTaskMenuItem::setEmphasised(bool emphasised) {
    if (emphasised == _emphasised) return;
    _emphasised = emphasised;
    update();
}

// Selection wins over hovering, so a selected row keeps its fill while the pointer moves over it.
QColor DesktopTaskMenuItem::targetFill(bool selected, bool hovered) const {
    if (selected) return role(AppColorRole::macNavigationSelection, withOpacity(primaryColor(), 0.12));
    if (hovered) return role(AppColorRole::hoverBackground, withOpacity(textColor(), 0.06));
    return Qt::transparent;
}

QColor DesktopTaskMenuItem::targetLabel(bool selected) const {
    return selected ? role(AppColorRole::textPrimaryOrange500, primaryColor())
                    : role(AppColorRole::macNavigationText, textColor());
}

QColor DesktopTaskMenuItem::fillColor() const { return menu_item::mix(_fromFill, targetFill(_selected, _hovered), _t); }
QColor DesktopTaskMenuItem::labelColor() const { return menu_item::mix(_fromLabel, targetLabel(_selected), _t); }
QString DesktopTaskMenuItem::countText() const {
    return _count && *_count > 0 ? QString::number(*_count) : QString();
}

void DesktopTaskMenuItem::moveTo(bool selected, bool hovered) {
    // The change starts from what shows now, even half-way through an earlier one.
    _fromFill = fillColor();
    _fromLabel = labelColor();
    _selected = selected;
    _hovered = hovered;
    // The colours on screen were saved above, before the state changed, because fillColor and
    // labelColor depend on it. Only then may the old run stop and the progress return to 0; with
    // progress left at 1 the new colours would show at once.
    if (_animation) _animation->stop();
    _t = 0;
    _animation = animate(
            this, 0, 1, menu_item::kChangeMs, QEasingCurve::InOutCubic,
            [this](double t) {
                _t = t;
                update();
            },
            [this] { _animation = nullptr; });
    update();
}

// Hover changes keep the selection and go through the same fade, so a pointer that leaves half-way
// through starts back from the half-blended colour.
void DesktopTaskMenuItem::enterEvent(QEnterEvent *) { moveTo(_selected, true); }
void DesktopTaskMenuItem::leaveEvent(QEvent *) { moveTo(_selected, false); }

void DesktopTaskMenuItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A row that cannot be chosen yet shows greyed.
    if (!isEnabled()) p.setOpacity(0.45);
    if (const QColor fill = fillColor(); fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill);
    }
    const QRectF box(menu_item::kSide, (height() - menu_item::kIconBox) / 2.0, menu_item::kIconBox, menu_item::kIconBox);
    if (_icon) {
        // Keeps pen, opacity or transform changes made by the icon painter away from the text
        // drawn later. The icon gets the selected flag directly, so it switches at once while fill
        // and label fade.
        p.save();
        _icon(p, box, _selected);
        p.restore();
    }
    // Space is given out from the right: a count takes its text width plus a gap, and the label is
    // elided to what remains.
    double right = width() - menu_item::kSide;
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont f = kitFont(12);
        const int w = QFontMetrics(f).horizontalAdvance(count);
        p.setFont(f);
        p.setPen(role(AppColorRole::macNavigationText, textColor()));
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= w + menu_item::kGap;
    }
    const QFont f = kitFont(14, _emphasised ? 600 : 400);
    p.setFont(f);
    p.setPen(labelColor());
    const double left = box.right() + menu_item::kGap;
    const QFontMetrics fm(f);
    // A row too narrow for its icon and count gives the label width 0 instead of a negative one.
    const QRectF labelRect(left, 0, std::max(0.0, right - left), height());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, int(labelRect.width())));
}

} // namespace vel::kit
