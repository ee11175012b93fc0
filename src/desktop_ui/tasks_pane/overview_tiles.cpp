/*
 * Shows an overview tree as nested widgets and runs the dragging of its rows. A list owns its
 * tiles, and a tile owns a line, two drop cursors and, when it has children, another list, which
 * gets a copy of the options. A long press on a line starts the drag in its list; the line then
 * passes moves and the release on to that list, which finds the tile under the pointer, updates
 * the hint in the drag state and has the cursors redrawn. The release hands the hint to the drag
 * logic of the target list, and endDrag clears everything shared: lock, states, mirror and hidden
 * tile.
 */
#include "desktop_ui/tasks_pane/overview_tiles.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/task_list/drag_and_drop_logic.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace vel::overview {

namespace {

constexpr int kLongPressMs = 500;
// One auto-scroll step in 16 ms is about 60 steps a second.
constexpr int kTickMs = 16;
constexpr int kChildIndent = 16;

QColor navText() { return kit::role(AppColorRole::macNavigationText, kit::textColor()); }

QString pathText(const QList<int> &path) {
    QStringList parts;
    for (int i : path) parts << QString::number(i);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Clears the hint of a tree the pointer left; its dragged size and dragging flag stay.
void clearHint(DragAndDropState &s) {
    s.setShowTopCursor(false);
    s.setShowBottomCursor(false);
    s.setPreviousPosition(std::nullopt);
    s.setNested(false);
    s.setTargetUid(QString());
}

} // namespace

// ---- CountElement ----

CountElement::CountElement(int count, bool compact, QWidget *parent)
    : QWidget(parent), _count(count), _compact(compact) {
    setObjectName(QStringLiteral("CountElement"));
    // The badge lies on top of the line, so presses on the number must fall through to the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CountElement::setCount(int count, bool compact) {
    // The line calls this on every refresh, also on hover, so an unchanged badge must not cause a
    // new layout.
    if (count == _count && compact == _compact) return;
    _count = count;
    _compact = compact;
    updateGeometry();
    update();
}

QFont CountElement::badgeFont() const { return _compact ? kit::kitFont(12, 400) : kit::kitFont(14, 500); }

QColor CountElement::badgeColor() const {
    if (_color) return *_color;
    return _compact ? navText() : kit::role(AppColorRole::textGrey500, kit::hintColor());
}

QSize CountElement::sizeHint() const {
    // A count of zero or less takes no width, so the name can use the room.
    if (_count <= 0) return QSize(0, 0);
    const QFontMetrics m(badgeFont());
    return QSize(m.horizontalAdvance(text()), _compact ? 16 : 20);
}

void CountElement::paintEvent(QPaintEvent *) {
    if (_count <= 0) return;
    QPainter p(this);
    p.setFont(badgeFont());
    p.setPen(badgeColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- OverviewMirror ----

OverviewMirror::OverviewMirror(OverviewItem item, int count, bool isFavoritesList, int width, QWidget *parent)
    : QWidget(parent), _item(std::move(item)), _count(count), _isFavoritesList(isFavoritesList) {
    setObjectName(QStringLiteral("OverviewMirror"));
    // The mirror hangs under the pointer during the drag. Being transparent for the mouse also
    // makes childAt skip it; otherwise dragUpdate and findDropTarget would hit the mirror and not
    // the tile below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(width, 52);
}

void OverviewMirror::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    p.fillPath(box, kit::surfaceColor());
    p.setPen(QPen(kit::primaryColor(), 2));
    p.drawPath(box);
    // The right edge moves left past the count, and the name is cut to what remains. At a width of
    // 290 without a count the edge is 274 and the name gets 256 pixels, or 236 with the star (4 of
    // gap and 16 of icon).
    int right = width() - 16;
    if (_count > 0) {
        const QFont f = kit::kitFont(14, 500);
        const QString n = QString::number(_count);
        const int w = QFontMetrics(f).horizontalAdvance(n);
        p.setFont(f);
        p.setPen(kit::role(AppColorRole::textGrey500, kit::hintColor()));
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignCenter, n);
        right -= w + 8;
    }
    const QFont f = kit::kitFont(16, 400);
    p.setFont(f);
    p.setPen(navText());
    const int left = 18;
    const int starRoom = showsStar() ? 20 : 0;
    const QString name = QFontMetrics(f).elidedText(_item.name, Qt::ElideRight, std::max(0, right - left - starRoom));
    const int textWidth = QFontMetrics(f).horizontalAdvance(name);
    p.drawText(QRect(left, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (showsStar())
        kit::paintIcon(p, QRectF(left + textWidth + 4, height() / 2.0 - 8, 16, 16),
                       QStringLiteral("assets/icons/filled_black_star.svg"), QSize(16, 16), kit::textColor());
}

// ---- DropCursor ----

DropCursor::DropCursor(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OverviewDropCursor"));
    hide();
}

void DropCursor::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The left contents margin is the nesting indent set by refreshCursors, so a nested place
    // shows as a box starting further right. In a cursor 44 high the box is 35 high.
    const QRectF r = QRectF(rect()).adjusted(contentsMargins().left() + 1, 4.5, -1, -4.5);
    QPen pen(kit::primaryColor(), 1.5, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(kit::withOpacity(kit::primaryColor(), 0.06));
    p.drawRoundedRect(r, 6, 6);
}

// ---- OverviewTileLine ----

OverviewTileLine::OverviewTileLine(OverviewTile *tile, QWidget *parent)
    : tasks_pane::NavRow(QString(), tile->item().name, 0, false, parent), _tile(tile) {
    _more = new QToolButton(this);
    _more->setObjectName(QStringLiteral("OverviewMoreButton"));
    _more->setAutoRaise(true);
    _more->setFixedSize(24, 24);
    _more->setIconSize(QSize(20, 20));
    _more->setToolTip(kit::loc(QStringLiteral("tp_more")));
    _more->setAccessibleName(kit::loc(QStringLiteral("tp_more")));
    _more->setCursor(Qt::PointingHandCursor);
    connect(_more, &QToolButton::clicked, this, [this] {
        OverviewTile *t = _tile;
        // With a menu the button anchors it at its own corner; going through pressAction would
        // place it at the corner of the whole line.
        if (t->list()->options().onOpenMenu) {
            auto menu = t->openMenu(_more->mapToGlobal(_more->rect().bottomRight()));
            async::detach(std::move(menu), QStringLiteral("Overview row menu"));
        } else {
            auto press = t->pressAction();
            async::detach(std::move(press), QStringLiteral("Overview row action"));
        }
    });
    _badge = new CountElement(0, true, this);
    connect(this, &QAbstractButton::clicked, this, [this] { _tile->open(); });
    refresh();
}

QSize OverviewTileLine::sizeHint() const { return QSize(200, 36); }

bool OverviewTileLine::showsStar() const { return _tile->item().favorite && !_tile->list()->options().isFavoritesList; }

// A row without children has an empty rectangle, which contains no point, so the mouse handlers
// need no separate check for it.
QRect OverviewTileLine::arrowRect() const {
    if (_tile->item().subElements.isEmpty()) return {};
    return QRect(width() - 24, (height() - 24) / 2, 24, 24);
}

// Brings the badge, the button and the base row up to date with the tile and the list's options.
// Run it after a change to the hover state, the menu state or the item, since nothing here watches
// them.
void OverviewTileLine::refresh() {
    const OverviewOptions &o = _tile->list()->options();
    const OverviewItem &item = _tile->item();
    _badge->setCount(int(o.counters.value(item.uid)), o.navigationStyle);
    // On a row of its own colour the number takes the row's text colour (the colour's
    // foreground; without one dark or light grey by the fill's brightness), never the list's
    // grey, which would vanish on a strong colour.
    std::optional<QColor> badgeColor;
    if (o.rowColors) {
        const auto [fill, text] = o.rowColors(item);
        if (fill && fill->alpha() > 0)
            badgeColor = text ? *text : (HexColor::getContrastColor(*fill) == 1 ? QColor(0xC5C6CF) : QColor(0x27282D));
    }
    _badge->setColor(badgeColor);
    // Projects in the navigation style show the button only under the pointer or while their menu
    // is open; other rows show it whenever hover actions are on and a handler is set.
    const bool hoverOnly = o.navigationStyle && item.contentType == OverviewContentType::project;
    const bool wanted = o.showHoverActions && (o.onItemAction || o.onOpenMenu);
    const QColor tint = _tile->menuOpen() ? kit::role(AppColorRole::detailPrimaryOrange500, kit::primaryColor())
                                          : kit::role(AppColorRole::detailGrey500, kit::hintColor());
    _more->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/more.svg"), QSize(20, 20), tint, 2.0)));
    _more->setEnabled(!_tile->menuOpen());
    _more->setVisible(wanted && (!hoverOnly || _hovered || _tile->menuOpen()));
    setFigures(item.name, _badge->count(), item.countElement >= 1);
    setSelected(_tile->isSelected());
    placeChildren();
    update();
}

// Places from right to left: the arrow or a margin, the button, then the badge. The button's room
// is kept even while it is hidden, so the number does not jump on hover. In a childless row 200
// wide the button starts at 166 and the badge ends at 160.
void OverviewTileLine::placeChildren() {
    int x = _tile->item().subElements.isEmpty() ? width() - 10 : width() - 24;
    const OverviewOptions &o = _tile->list()->options();
    if (o.showHoverActions && (o.onItemAction || o.onOpenMenu)) {
        _more->move(x - 24, (height() - 24) / 2);
        x -= 24 + 6;
    }
    const QSize b = _badge->sizeHint();
    _badge->setGeometry(x - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void OverviewTileLine::resizeEvent(QResizeEvent *e) {
    NavRow::resizeEvent(e);
    placeChildren();
}

void OverviewTileLine::paintEvent(QPaintEvent *) {
    const OverviewOptions &o = _tile->list()->options();
    const OverviewItem &item = _tile->item();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (_tile->isSelected() || _hovered) {
        // Only the first row of a tree rounds its top right corner, and the last row of the last
        // block its bottom right one while it shows no children.
        const bool firstOfRoot = _tile->index() == 0 && o.config.level.value_or(0) == 0;
        const bool lastClosed = _tile->lastRow() && (_tile->isCollapsed() || item.subElements.isEmpty());
        const double tr = firstOfRoot ? 6 : 0, br = lastClosed ? 6 : 0;
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.right() - tr, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + tr));
        path.lineTo(r.right(), r.bottom() - br);
        path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        const QColor bg = _tile->isSelected()
                ? (o.navigationStyle ? kit::role(AppColorRole::macNavigationSelection, kit::hintColor())
                                     : kit::role(AppColorRole::elevatedSurfaceBackground, kit::surfaceColor()))
                : kit::withOpacity(kit::textColor(), 0.06);
        p.fillPath(path, bg);
    }
    std::optional<QColor> ownText;
    if (o.rowColors) {
        // A marker's row: its background colour (none: transparent), 20% darker or lighter while
        // pressed, and its foreground colour for the name.
        const auto [fill, text] = o.rowColors(item);
        ownText = text;
        if (fill && fill->alpha() > 0) {
            QColor shown = *fill;
            if (isDown()) {
                // A bright fill is mixed with a fifth of black, a dark one with a fifth of white,
                // so the press shows on both: a grey of 0.9 becomes 0.72, one of 0.2 becomes 0.36.
                const double luminance = 0.2126 * shown.redF() + 0.7152 * shown.greenF() + 0.0722 * shown.blueF();
                const QColor toward = luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
                shown = QColor::fromRgbF(shown.redF() * 0.8 + toward.redF() * 0.2,
                                         shown.greenF() * 0.8 + toward.greenF() * 0.2,
                                         shown.blueF() * 0.8 + toward.blueF() * 0.2, shown.alphaF());
            }
            QPainterPath chip;
            chip.addRoundedRect(r.adjusted(0, 2, 0, -2), 8, 8);
            p.fillPath(chip, shown);
        }
    }
    // The folder lines up with the section icons of the column above.
    const QRectF lead(o.navigationStyle ? 2 : 10, (height() - 32) / 2.0, 32, 32);
    if (o.leadingBuilder) {
        // Drawn at its own size (20 x 20 unless the builder chose another), centred in its box.
        const QPixmap icon = o.leadingBuilder(item, QSize(20, 20));
        // Without an icon the box stays empty, and the name still starts in the same column.
        if (!icon.isNull()) {
            const QSizeF shown = icon.deviceIndependentSize();
            p.drawPixmap(QRectF(lead.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), icon,
                         icon.rect());
        }
    }
    // The name starts at 38 in the navigation style and at 50 otherwise.
    const int nameLeft = int(lead.right()) + (o.navigationStyle ? 4 : 8);
    // The name ends before the leftmost thing actually shown: the badge if it has a count, else
    // the visible button, else the margin. The arrow can only move that edge further left.
    int right = _badge->count() > 0 ? _badge->x() - 8 : (_more->isVisibleTo(this) ? _more->x() - 6 : width() - 10);
    if (!item.subElements.isEmpty()) right = std::min(right, arrowRect().left());
    const bool star = showsStar();
    const int starRoom = star ? 24 : 0;
    const QFont f = kit::kitFont(o.navigationStyle ? 14 : 16, item.countElement >= 1 ? 600 : 400);
    p.setFont(f);
    p.setPen(ownText ? *ownText : o.navigationStyle ? navText() : kit::textColor());
    const QFontMetrics m(f);
    const QString name = m.elidedText(item.name, Qt::ElideRight, std::max(0, right - nameLeft - starRoom));
    const int textWidth = m.horizontalAdvance(name);
    p.drawText(QRect(nameLeft, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    // A favourite's star, filled, in the look's text colour (its secondary colour).
    if (star)
        kit::paintIcon(p, QRectF(nameLeft + textWidth + 8, height() / 2.0 - 8, 16, 16),
                       QStringLiteral("assets/icons/filled_black_star.svg"), QSize(16, 16), kit::textColor());
    if (!item.subElements.isEmpty()) {
        const QRectF a = arrowRect();
        p.save();
        p.translate(a.center());
        // The chevron points right when closed; a quarter turn around the centre, moved to the
        // origin above, points it down when open.
        if (!_tile->isCollapsed()) p.rotate(90);
        kit::paintIcon(p, QRectF(-10, -10, 20, 20), QStringLiteral("assets/icons/chevron_right.svg"), QSize(20, 20),
                       o.navigationStyle ? kit::role(AppColorRole::macNavigationIcon, kit::hintColor())
                                         : kit::role(AppColorRole::iconGrey500, kit::hintColor()));
        p.restore();
    }
    if (!o.navigationStyle && _tile->index() < _tile->list()->items().size() - 1) {
        p.setPen(QPen(kit::role(AppColorRole::subtleDivider, kit::hintColor()), 0.5));
        p.drawLine(QPointF(46, height() - 0.25), QPointF(width(), height() - 0.25));
    }
}

void OverviewTileLine::mousePressEvent(QMouseEvent *e) {
    OverviewTile *t = _tile;
    const OverviewOptions &o = t->list()->options();
    // Kept for the double click, which opens its menu at this point.
    t->_lastPointerDown = e->globalPosition().toPoint();
    // Handled here completely, without the base class, so a right press neither presses the row
    // nor starts the long press.
    if (e->button() == Qt::RightButton) {
        e->accept();
        if (o.onOpenMenu) {
            auto menu = t->openMenu(e->globalPosition().toPoint());
            async::detach(std::move(menu), QStringLiteral("Overview row menu"));
        } else if (o.onItemAction) {
            auto press = t->pressAction();
            async::detach(std::move(press), QStringLiteral("Overview row action"));
        }
        return;
    }
    if (e->button() != Qt::LeftButton) return NavRow::mousePressEvent(e);
    _pressGlobal = e->globalPosition().toPoint();
    _pressOnArrow = arrowRect().contains(e->position().toPoint());
    // An earlier timer must go first, so that at most one long press is pending for the row.
    if (_longPress) _longPress->cancel();
    _longPress.reset();
    // A press on the arrow is meant for folding, so it starts no long press.
    if (o.isDraggable && !_pressOnArrow) {
        QPointer<OverviewTileLine> self(this);
        TimerSource &timers = o.timers ? *o.timers : TimerSource::instance();
        _longPress = timers.singleShot(kLongPressMs, [self] {
            // Half a second later the row may have been deleted or the press may have ended; in
            // both cases no drag may start.
            if (!self || !self->isDown()) return;
            self->_longPress.reset();
            self->_tile->list()->startDrag(self->_tile->index(), self->_pressGlobal);
        });
    }
    NavRow::mousePressEvent(e);
}

void OverviewTileLine::mouseMoveEvent(QMouseEvent *e) {
    OverviewTiles *list = _tile->list();
    // While the button is held, Qt keeps sending the moves to the line that was pressed, wherever
    // the pointer is. That is why the dragged row's own line drives the whole drag.
    if (list->dragRunning()) {
        list->dragUpdate(e->globalPosition().toPoint());
        return;
    }
    // Moving away before the long press ends it: the row neither drags nor opens.
    if (_longPress &&
        (e->globalPosition().toPoint() - _pressGlobal).manhattanLength() > QApplication::startDragDistance()) {
        _longPress->cancel();
        _longPress.reset();
        setDown(false);
    }
    NavRow::mouseMoveEvent(e);
}

void OverviewTileLine::mouseReleaseEvent(QMouseEvent *e) {
    // Cancelled before anything else, so the timer cannot start a drag once the button is up.
    if (_longPress) _longPress->cancel();
    _longPress.reset();
    OverviewTiles *list = _tile->list();
    if (list->dragRunning()) {
        // A release that ends a drag is not passed to the base class; it would count as a click
        // and open the row.
        setDown(false);
        e->accept();
        list->pointerUp(e->globalPosition().toPoint());
        return;
    }
    // Folding needs both the press and the release on the arrow; pressing there and sliding off
    // does not fold.
    if (e->button() == Qt::LeftButton && _pressOnArrow && arrowRect().contains(e->position().toPoint())) {
        setDown(false);
        e->accept();
        _tile->toggleCollapsed();
        return;
    }
    NavRow::mouseReleaseEvent(e);
}

// Qt delivers the second press as this event and not as mousePressEvent, so the remembered point
// is that of the first press.
void OverviewTileLine::mouseDoubleClickEvent(QMouseEvent *e) {
    const OverviewOptions &o = _tile->list()->options();
    const auto type = _tile->item().contentType;
    const bool taskMenu = o.onOpenMenu &&
            (type == OverviewContentType::project || type == OverviewContentType::tag ||
             type == OverviewContentType::marker);
    if (e->button() == Qt::LeftButton && taskMenu) {
        e->accept();
        auto menu = _tile->openMenu(_tile->_lastPointerDown);
        async::detach(std::move(menu), QStringLiteral("Overview row menu"));
        return;
    }
    NavRow::mouseDoubleClickEvent(e);
}

void OverviewTileLine::enterEvent(QEnterEvent *e) {
    NavRow::enterEvent(e);
    _hovered = true;
    refresh();
}

void OverviewTileLine::leaveEvent(QEvent *e) {
    NavRow::leaveEvent(e);
    _hovered = false;
    refresh();
}

// ---- OverviewTile ----

OverviewTile::OverviewTile(OverviewTiles *list, OverviewItem item, int index, bool lastRow, QWidget *parent)
    : QWidget(parent), _list(list), _item(std::move(item)), _index(index), _lastRow(lastRow) {
    setObjectName(QStringLiteral("overview_") + _item.uid);
    _collapsed = _item.collapsed;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The marker wraps the line and both drop cursors but not the children. The hit tests climb
    // from the widget under the pointer to a marker, so a tile stays the target while the pointer
    // is over the cursor it has just opened, and a child's row does not count as its parent.
    _marker = new QWidget(this);
    _marker->setObjectName(QStringLiteral("OverviewRowMarker"));
    auto *m = new QVBoxLayout(_marker);
    m->setContentsMargins(0, 0, 0, 0);
    m->setSpacing(0);
    _top = new DropCursor(_marker);
    _line = new OverviewTileLine(this, _marker);
    _line->setObjectName(_list->options().rowPrefix + _item.uid);
    _bottom = new DropCursor(_marker);
    m->addWidget(_top);
    m->addWidget(_line);
    m->addWidget(_bottom);
    column->addWidget(_marker);
    _childArea = new QWidget(this);
    _childArea->setObjectName(QStringLiteral("OverviewChildren"));
    auto *c = new QVBoxLayout(_childArea);
    c->setContentsMargins(kChildIndent, 0, 0, 0);
    c->setSpacing(0);
    column->addWidget(_childArea);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(250);
    // The value is the open fraction of the children's natural height: 0.5 of 108 pixels caps the
    // area at 54. The height is asked for at each step, so children that change during the
    // animation are followed.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double f = v.toDouble();
        _childArea->setMaximumHeight(int(std::lround(f * _childArea->sizeHint().height())));
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        // The cap is lifted at the end; if it stayed, children added later would be cut off.
        _childArea->setVisible(!_collapsed);
        _childArea->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    rebuildChildren();
    _childArea->setVisible(!_collapsed && _children);
    // A tile can be created in the middle of a drag, so it takes over the present hint at once.
    refreshCursors();
}

// The menu and action coroutines hold a copy of this flag and look at it after waiting, before
// they touch the tile.
OverviewTile::~OverviewTile() { *_alive = false; }

// The tile shrinks to zero height instead of being hidden: its line received the press and passes
// on the moves and the release, and a hidden widget gets no mouse input.
void OverviewTile::setDragHidden(bool hidden) {
    _dragHidden = hidden;
    setMaximumHeight(hidden ? 0 : QWIDGETSIZE_MAX);
    updateGeometry();
}

QSize OverviewTile::sizeHint() const {
    const QSize s = QWidget::sizeHint();
    return _dragHidden ? QSize(s.width(), 0) : s;
}

QSize OverviewTile::minimumSizeHint() const {
    const QSize s = QWidget::minimumSizeHint();
    return _dragHidden ? QSize(s.width(), 0) : s;
}

bool OverviewTile::isSelected() const {
    // An empty selection selects nothing, not even a tile whose uid is empty.
    return !_list->options().selectedUid.isEmpty() && _list->options().selectedUid == _item.uid;
}

QList<int> OverviewTile::path() const {
    QList<int> out;
    // Climbs from the tile to its list, to the child area holding that list, and to the tile
    // owning the area. At the root that owner is not a tile and the loop ends. The second child of
    // the first root row gives [0, 1].
    for (const OverviewTile *t = this; t;) {
        out.prepend(t->index());
        QWidget *area = t->list()->parentWidget();
        t = area ? qobject_cast<const OverviewTile *>(area->parentWidget()) : nullptr;
    }
    return out;
}

void OverviewTile::rebuildChildren() {
    if (_item.subElements.isEmpty()) {
        delete _children;
        _children = nullptr;
        return;
    }
    OverviewOptions o = _list->options();
    o.config = o.config.deeper();
    // Only below the last row can the tree's last row be found, so the flag goes down that branch
    // and decides which row rounds its bottom corner.
    o.isLastBlock = _lastRow;
    if (_children) {
        // Options come before items, because setItems builds the drag logic and the tiles from
        // them.
        _children->setOptions(o);
        _children->setItems(_item.subElements);
    } else {
        _children = new OverviewTiles(_item.subElements, o, _childArea);
        _childArea->layout()->addWidget(_children);
    }
}

void OverviewTile::update(OverviewItem item, int index, bool lastRow) {
    // Read before the item is replaced; the test below needs the old flag to tell a real change
    // from a repeated value.
    const bool oldCollapsed = _item.collapsed;
    _item = std::move(item);
    _index = index;
    _lastRow = lastRow;
    _line->setObjectName(_list->options().rowPrefix + _item.uid);
    bool skip = false;
    // After the user folds an open row the pending value is true. Updates still carrying false are
    // passed over, and the first one carrying true clears it, so the row does not spring open in
    // between.
    if (_pendingCollapsed) {
        // The page has not caught up with the user's toggle yet.
        if (_item.collapsed != *_pendingCollapsed) skip = true;
        else _pendingCollapsed.reset();
    }
    rebuildChildren();
    // Follows the item only when its flag has changed, so an update for some other reason, such as
    // a new name, leaves the row as the user sees it.
    if (!skip && _item.collapsed != oldCollapsed && _item.collapsed != _collapsed) syncCollapsed(_item.collapsed);
    // A running animation needs the area visible and sets its final visibility itself when it
    // finishes.
    if (_animation->state() != QAbstractAnimation::Running) _childArea->setVisible(!_collapsed && _children);
    _line->refresh();
    refreshCursors();
}

// Sets the flag at once and lets the height follow. A row without children has nothing to animate.
void OverviewTile::syncCollapsed(bool collapsed) {
    if (collapsed == _collapsed) return;
    _collapsed = collapsed;
    _line->update();
    if (!_children) return;
    _animation->stop();
    // Shown for both directions: an opening area was hidden until now, and a closing one must stay
    // visible while it shrinks.
    _childArea->setVisible(true);
    _animation->setEasingCurve(collapsed ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
    _animation->setStartValue(collapsed ? 1.0 : 0.0);
    _animation->setEndValue(collapsed ? 0.0 : 1.0);
    _animation->start();
}

void OverviewTile::toggleCollapsed() {
    const bool v = !_collapsed;
    // Recorded before anyone is told of the change, so an update that still brings the old flag
    // does not undo the toggle.
    _pendingCollapsed = v;
    const OverviewOptions &o = _list->options();
    if (o.cursor) {
        if (v) o.cursor->removeExpandedItem(_item.uid);
        else o.cursor->addExpandedItem(_item.uid);
    }
    syncCollapsed(v);
    logger().debug(QStringLiteral("Overview row ") + _item.uid + QStringLiteral(" path ") + pathText(path()));
    // Favourites and markers keep no collapsed flag.
    if (o.onCollapsedChanged && !_item.favoriteEntry && _item.contentType != OverviewContentType::marker)
        o.onCollapsedChanged(_item.uid, v);
}

void OverviewTile::open() {
    if (_list->options().onOpen) _list->options().onOpen(_item);
}

QCoro::Task<> OverviewTile::openMenu(std::optional<QPoint> anchor) {
    // A copy, because the coroutine goes on after waiting, when the list may have new options or
    // be gone; the handler it is running must stay alive until then.
    const OverviewOptions o = _list->options();
    if (_menuOpen || !o.onOpenMenu || !_line->isVisible()) co_return;
    const QPoint at = anchor.value_or(_line->mapToGlobal(_line->rect().bottomRight()));
    const QList<int> where = path();
    logger().debug(QStringLiteral("Overview row menu ") + _item.uid + QStringLiteral(" path ") + pathText(where));
    _menuOpen = true;
    _line->refresh();
    // The copy keeps the flag readable after the tile has been deleted, which can happen while the
    // menu is open.
    auto alive = _alive;
    try {
        auto menu = o.onOpenMenu(_item, where, at);
        co_await std::move(menu);
    } catch (...) {
        // The row gets its normal look back before the exception goes on to the caller, or its
        // button would stay disabled.
        if (*alive) {
            _menuOpen = false;
            _line->refresh();
        }
        throw;
    }
    if (!*alive) co_return;
    _menuOpen = false;
    _line->refresh();
}

// The menu takes precedence; the plain action runs only when no menu handler is set.
QCoro::Task<> OverviewTile::pressAction() {
    const OverviewOptions o = _list->options();
    if (o.onOpenMenu) {
        auto menu = openMenu(std::nullopt);
        co_await std::move(menu);
        co_return;
    }
    // The same flag serves menu and action, so neither can start on this row while the other is
    // still running.
    if (!o.onItemAction || _menuOpen) co_return;
    const QList<int> where = path();
    logger().debug(QStringLiteral("Overview row action ") + _item.uid + QStringLiteral(" path ") + pathText(where));
    _menuOpen = true;
    _line->refresh();
    auto alive = _alive;
    try {
        auto action = o.onItemAction(_item, where);
        co_await std::move(action);
    } catch (...) {
        if (*alive) {
            _menuOpen = false;
            _line->refresh();
        }
        throw;
    }
    if (!*alive) co_return;
    _menuOpen = false;
    _line->refresh();
}

void OverviewTile::refreshCursors() {
    const DragAndDropState &s = _list->dragState();
    const bool mine = s.targetUid() == _item.uid;
    // The gap is as high as the dragged row plus 8, so a row of 36 opens 44 pixels. Before a size
    // is known it is 52.
    const int h = s.draggableItemSize().height() > 0 ? int(s.draggableItemSize().height()) + 8 : 52;
    _top->setFixedHeight(h);
    _bottom->setFixedHeight(h);
    // Nesting at a top cursor goes into the tile above, so the first row is not indented; a bottom
    // cursor nests into this tile itself.
    _top->setContentsMargins(s.nested() && _index > 0 ? kChildIndent : 0, 0, 0, 0);
    _bottom->setContentsMargins(s.nested() ? kChildIndent : 0, 0, 0, 0);
    _top->setVisible(mine && s.showTopCursor());
    _bottom->setVisible(mine && s.showBottomCursor());
    if (_children)
        for (OverviewTile *t : _children->tiles()) t->refreshCursors();
}

// ---- OverviewTiles ----

OverviewTiles::OverviewTiles(QList<OverviewItem> items, OverviewOptions options, QWidget *parent, bool rowsLater)
    : QWidget(parent), _items(std::move(items)), _options(std::move(options)) {
    setObjectName(QStringLiteral("OverviewTiles"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The logic holds its own copy of the items and a reference to the drag state. It must be made
    // anew when the items change, and the config must carry a drag state that outlives it.
    _logic = std::make_unique<OverviewDragAndDropLogic>(_items, _options.config.onAcceptWithDetails,
                                                        *_options.config.dragAndDropState, _options.allowNesting);
    // With rowsLater the list starts empty, and the owner adds the rows in portions through
    // buildMore.
    if (!rowsLater) rebuild();
    // Leaving the application ends a drag.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) cancelDrag();
    });
}

OverviewTiles::~OverviewTiles() {
    *_alive = false;
    stopAutoScroll();
    // A list deleted during its drag must still release the lock and clear the state, which others
    // use too. The mirror is a child of the window and not of this list, so it would otherwise
    // stay on screen.
    if (_dragged) {
        if (_options.dragLock) _options.dragLock(false);
        DragAndDropState &s = dragState();
        s.setIsDragging(false);
        dnd::resetDragState(s);
        if (_mirror) _mirror->deleteLater();
    }
}

// Tiles read the options through their list, so they see the new ones the next time they refresh
// or paint; nested lists hold copies and get theirs when setItems updates the tiles.
void OverviewTiles::setOptions(OverviewOptions options) {
    const bool draggableChanged = options.isDraggable != _options.isDraggable;
    const bool nestingChanged = options.allowNesting != _options.allowNesting;
    _options = std::move(options);
    if (nestingChanged || draggableChanged)
        _logic = std::make_unique<OverviewDragAndDropLogic>(_items, _options.config.onAcceptWithDetails,
                                                            *_options.config.dragAndDropState, _options.allowNesting);
}

void OverviewTiles::setItems(QList<OverviewItem> items) {
    _items = std::move(items);
    _logic = std::make_unique<OverviewDragAndDropLogic>(_items, _options.config.onAcceptWithDetails,
                                                        *_options.config.dragAndDropState, _options.allowNesting);
    rebuild();
    if (_dragged) {
        const QString uid = _dragged->uid;
        // A drag goes on through an update as long as its row is still in this list and dragging
        // is allowed.
        const bool still = _options.isDraggable &&
                std::any_of(_items.begin(), _items.end(), [&](const OverviewItem &i) { return i.uid == uid; });
        if (!still) {
            // The dragged row went away: the drag ends and the hint is cleared after this update.
            QPointer<OverviewTiles> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->cancelDrag();
            });
        }
    }
}

void OverviewTiles::rebuild() {
    // Tiles are reused by uid, so a row that stays keeps its folding, its animation and an open
    // menu. Emptying the layout deletes the layout items, not the tiles.
    QHash<QString, OverviewTile *> old;
    for (OverviewTile *t : _tiles) old.insert(t->item().uid, t);
    while (QLayoutItem *item = _column->takeAt(0)) delete item;
    _tiles.clear();
    const int n = int(_items.size());
    for (int i = 0; i < n; ++i) {
        const OverviewItem &item = _items[i];
        const bool last = _options.isLastBlock && i == n - 1;
        // Taking the tile out of the hash leaves there just those whose items are gone.
        OverviewTile *t = old.take(item.uid);
        if (t) t->update(item, i, last);
        else t = new OverviewTile(this, item, i, last, this);
        _column->addWidget(t);
        _tiles << t;
    }
    for (OverviewTile *gone : old) {
        gone->hide();
        // Deleted later, since the update may have been set off from within the tile's own event
        // handling; hiding it first takes it off the screen at once.
        gone->deleteLater();
    }
    update();
}

// Goes on after the rows already built and tells whether some are still missing. With 50 items and
// 20 at a time the calls return true, true and false.
bool OverviewTiles::buildMore(int count) {
    const int n = int(_items.size());
    for (int i = int(_tiles.size()); i < n && count > 0; ++i, --count) {
        auto *t = new OverviewTile(this, _items[i], i, _options.isLastBlock && i == n - 1, this);
        _column->addWidget(t);
        _tiles << t;
    }
    update();
    return _tiles.size() < n;
}

// The rows in the order seen on screen: a parent before its children, and children of a folded row
// left out.
QList<OverviewTileLine *> OverviewTiles::lines() const {
    QList<OverviewTileLine *> out;
    for (OverviewTile *t : _tiles) {
        out << t->line();
        if (t->children() && !t->isCollapsed()) out << t->children()->lines();
    }
    return out;
}

// Unlike lines, this also looks into folded rows.
OverviewTile *OverviewTiles::tile(const QString &uid) const {
    for (OverviewTile *t : _tiles) {
        if (t->item().uid == uid) return t;
        if (t->children())
            if (OverviewTile *found = t->children()->tile(uid)) return found;
    }
    return nullptr;
}

OverviewTiles *OverviewTiles::parentList() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *l = qobject_cast<OverviewTiles *>(w)) return l;
    return nullptr;
}

OverviewTiles *OverviewTiles::rootList() const {
    auto *l = const_cast<OverviewTiles *>(this);
    while (OverviewTiles *p = l->parentList()) l = p;
    return l;
}

QScrollArea *OverviewTiles::scrollArea() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *s = qobject_cast<QScrollArea *>(w)) return s;
    return nullptr;
}

TimerSource &OverviewTiles::timers() const { return _options.timers ? *_options.timers : TimerSource::instance(); }

void OverviewTiles::paintEvent(QPaintEvent *) {
    if (_options.config.level.value_or(0) > 0) return; // the root paints the tree's surface
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path,
               _options.navigationStyle ? kit::role(AppColorRole::navigationBackground, kit::surfaceColor())
                                        : kit::surfaceColor());
}

bool OverviewTiles::event(QEvent *e) {
    if (e->type() == QEvent::Hide && _dragged) {
        // Not while the window hides its children: after this event.
        QPointer<OverviewTiles> self(this);
        QTimer::singleShot(0, this, [self] {
            // A list that is visible again by then keeps its drag.
            if (self && !self->isVisible()) self->cancelDrag();
        });
    }
    return QWidget::event(e);
}

// Both the content type and the favourite flag must match, so a project cannot be dropped among
// the favourites, though entries there have the project type as well. A target within the dragged
// subtree, the dragged tile included, is refused, as the subtree would end up inside itself.
bool OverviewTiles::canDropOn(const OverviewTiles *source, const OverviewTiles *list, const OverviewItem &item) {
    if (!source || !source->_dragged || !list || !list->_options.isDraggable) return false;
    const OverviewItem &d = *source->_dragged;
    if (d.contentType != item.contentType || d.favoriteEntry != item.favoriteEntry) return false;
    if (list->_options.canAcceptItem && !list->_options.canAcceptItem(d)) return false;
    return !contains(d, item.uid);
}

// Goes through the root lists of the whole window, since a drag can pass over other trees with
// drag states of their own. Nested lists are reached through their parent tiles.
void OverviewTiles::refreshAllCursors() {
    QWidget *top = window();
    for (OverviewTiles *l : top->findChildren<OverviewTiles *>())
        if (!l->parentList())
            for (OverviewTile *t : l->tiles()) t->refreshCursors();
}

void OverviewTiles::startDrag(int index, QPoint globalPress) {
    if (_dragged || index < 0 || index >= _items.size() || !_options.isDraggable) return;
    // The tile can be missing while buildMore has not yet reached this row.
    OverviewTile *tile = _tiles.value(index);
    if (!tile) return;
    // A copy, so the drag keeps its data when the items are replaced meanwhile.
    _dragged = _items[index];
    _draggedTile = tile;
    _moved = false;
    _targetFromScroll = false;
    _last = globalPress;
    // The distance from the line's corner to the pointer; the mirror keeps it, so it does not jump
    // when it appears.
    _grab = globalPress - tile->line()->mapToGlobal(QPoint(0, 0));
    if (_options.dragLock) _options.dragLock(true);
    DragAndDropState &s = dragState();
    s.setIsDragging(true);
    s.setDraggableItemSize(QSizeF(tile->line()->size()));
    s.setTargetUid(_dragged->uid);
    s.setPreviousPosition(std::nullopt);
    s.setNested(false);
    s.setShowTopCursor(false);
    s.setShowBottomCursor(false);
    // The hint at the start keeps the row in place when it is released where it was.
    auto neighbour = [&] {
        // Of A, B, C, dragging C starts below B and dragging A starts above B, which are the
        // places they already have. The index 1 needs at least two rows, which both callers check.
        if (index > 0) {
            s.setShowTopCursor(false);
            s.setShowBottomCursor(true);
            s.setTargetUid(_items[index - 1].uid);
        } else {
            s.setShowBottomCursor(false);
            s.setShowTopCursor(true);
            s.setTargetUid(_items[1].uid);
        }
    };
    if (isNestedDnd()) {
        // An only child has no neighbour, so its hint is a nested cursor below its parent.
        if (_items.size() == 1 && _options.allowNesting) {
            s.setNested(true);
            s.setShowTopCursor(false);
            s.setShowBottomCursor(true);
            s.setTargetUid(_dragged->parentUid);
        } else if (_items.size() >= 2) {
            neighbour();
        }
    } else if (_items.size() >= 2) {
        neighbour();
    }
    _target = Marker{this, s.targetUid()};
    const bool measured = _options.navigationStyle && _dragged->contentType == OverviewContentType::project;
    const int width = measured ? rootList()->width() : window()->width() - 30;
    _mirror = new OverviewMirror(*_dragged, int(_options.counters.value(_dragged->uid)), _options.isFavoritesList,
                                 width, window());
    _mirror->move(window()->mapFromGlobal(globalPress - _grab));
    _mirror->show();
    _mirror->raise();
    // Comes after the line's size and position were read above, because the tile shrinks to
    // nothing here.
    tile->setDragHidden(true);
    refreshAllCursors();
}

void OverviewTiles::dragUpdate(QPoint global) {
    if (!_dragged) return;
    _moved = true;
    _last = global;
    if (_mirror) _mirror->move(window()->mapFromGlobal(global - _grab));
    // The row under the pointer, as a drop target would see it.
    QWidget *top = window();
    QWidget *w = top->childAt(top->mapFromGlobal(global));
    // Climbs to the first marker of a draggable tile. When there is none, as in a gap or outside
    // the tree, the last hint stays.
    for (QWidget *c = w; c; c = c->parentWidget()) {
        auto *t = qobject_cast<OverviewTile *>(c->parentWidget());
        if (t && c == t->_marker && t->list()->options().isDraggable) {
            hover(t, global);
            break;
        }
    }
    // Auto-scroll near the scroll area's edges.
    _scroll = scrollArea();
    QWidget *box = _scroll ? _scroll->viewport() : nullptr;
    if (!box || !box->isVisible() || box->height() <= 0) return stopAutoScroll();
    const double topY = box->mapToGlobal(QPoint(0, 0)).y();
    const double h = box->height();
    // The outer fifth at the top and bottom scrolls, faster towards the edge. In a viewport 500
    // high the zone is 100: 25 pixels below the top gives 0.75 * 16 + 4 = 16 pixels up per step.
    // The speed runs from 4 at the inner border to 20 at the edge and beyond.
    const double zone = 0.2 * h;
    const double y = global.y();
    if (y < topY + zone) _speed = -(std::clamp((topY + zone - y) / zone, 0.0, 1.0) * 16 + 4);
    else if (y > topY + h - zone) _speed = std::clamp((y - (topY + h - zone)) / zone, 0.0, 1.0) * 16 + 4;
    else return stopAutoScroll();
    startAutoScroll();
}

void OverviewTiles::hover(OverviewTile *tile, QPoint global) {
    OverviewTiles *list = tile->list();
    const OverviewItem &item = tile->item();
    if (!canDropOn(this, list, item)) {
        // A tile that cannot take the row also removes the hint of the earlier one, so no cursor
        // promises a drop there.
        setDropTarget(std::nullopt);
        refreshAllCursors();
        return;
    }
    // Done before the hint is computed, because entering a tree with another drag state clears the
    // old tree's hint and passes on the dragged size.
    setDropTarget(Marker{list, item.uid});
    _targetFromScroll = false;
    DragAndDropState &s = list->dragState();
    // The pointer itself, not the preview's corner, says which half of the row it is over.
    const QRectF line(QPointF(tile->line()->mapToGlobal(QPoint(0, 0))), QSizeF(tile->line()->size()));
    updateTargetDisplay(s, list->_options.allowNesting, item.uid, list->_items, QPointF(global - _grab),
                        s.previousPosition(), _dragged->uid, global.y() < line.center().y());
    // The hint can name the next tile instead of the hovered one, so the marker is set again from
    // the state.
    _target = Marker{list, s.targetUid()};
    refreshAllCursors();
}

void OverviewTiles::setDropTarget(std::optional<Marker> marker) {
    // The old hint is cleared when the new target uses a different drag state or there is none.
    // Lists sharing one state share the hint, and clearing it there would lose the nesting and the
    // start of the sideways movement.
    OverviewTiles *o = _target ? _target->owner.data() : nullptr;
    if (o &&
        (!marker || !marker->owner ||
         marker->owner->_options.config.dragAndDropState != o->_options.config.dragAndDropState))
        clearHint(o->dragState());
    _target = std::move(marker);
    // The other tree's cursors take their height from their own state, which knows nothing of this
    // drag until the size is copied.
    if (_target && _target->owner &&
        _target->owner->_options.config.dragAndDropState != _options.config.dragAndDropState)
        _target->owner->dragState().setDraggableItemSize(dragState().draggableItemSize());
}

// Looks up the tile at the last pointer position without changing the hint, so it serves both
// after a scroll step and at the release.
std::optional<OverviewTiles::Marker> OverviewTiles::findDropTarget() const {
    if (!_last) return std::nullopt;
    QWidget *top = window();
    QWidget *w = top->childAt(top->mapFromGlobal(*_last));
    for (QWidget *c = w; c; c = c->parentWidget()) {
        auto *t = qobject_cast<OverviewTile *>(c->parentWidget());
        if (!t || c != t->_marker || !t->list()->options().isDraggable) continue;
        OverviewTiles *owner = t->list();
        // Only a list in the same scroll area as the drag counts; _scroll was set by the latest
        // move.
        if (owner->scrollArea() != _scroll.data()) return std::nullopt;
        const auto k = std::find_if(owner->_items.begin(), owner->_items.end(),
                                    [&](const OverviewItem &i) { return i.uid == t->item().uid; });
        if (k == owner->_items.end()) return std::nullopt;
        if (!canDropOn(this, owner, *k)) return std::nullopt;
        return Marker{owner, t->item().uid};
    }
    return std::nullopt;
}

// Scrolling moves the rows under a resting pointer without a mouse move, so the target has to be
// found again here.
void OverviewTiles::targetAfterScroll() {
    const auto m = findDropTarget();
    setDropTarget(m);
    if (!m || !m->owner) return refreshAllCursors();
    OverviewTile *t = nullptr;
    for (OverviewTile *x : m->owner->_tiles)
        if (x->item().uid == m->uid) t = x;
    if (!t || !t->line()->isVisible()) return refreshAllCursors();
    const QRect r(t->line()->mapToGlobal(QPoint(0, 0)), t->line()->size());
    // Tells pointerUp to work out the hint once more, as rows may have moved since; the next hover
    // clears it.
    _targetFromScroll = true;
    updateTargetAfterScroll(_last && _last->y() < r.center().y(), m->owner->dragState(), m->uid);
    refreshAllCursors();
}

void OverviewTiles::startAutoScroll() {
    // One pending step at a time: moves inside the zone call this again and again and must not add
    // up to a faster scroll.
    if (_tick) return;
    QPointer<OverviewTiles> self(this);
    _tick = timers().singleShot(kTickMs, [self] {
        if (!self) return;
        // Cleared before the step, so that the call below can arm the next one. The step sets the
        // speed to 0 when it stops, which ends the chain, and the list is checked again because
        // scrolling can have side effects.
        self->_tick.reset();
        self->scrollTick();
        if (self && self->_speed != 0 && self->_dragged) self->startAutoScroll();
    });
}

void OverviewTiles::stopAutoScroll() {
    if (_tick) _tick->cancel();
    _tick.reset();
    _speed = 0;
}

void OverviewTiles::scrollTick() {
    if (!_dragged || !_scroll) return stopAutoScroll();
    QScrollBar *bar = _scroll->verticalScrollBar();
    if (!bar) return stopAutoScroll();
    const int p = bar->value();
    const int t = std::clamp(int(std::lround(p + _speed)), bar->minimum(), bar->maximum());
    // The speed is at least 4 either way, so an unchanged value means the end of the range. The
    // next move in the zone starts the scrolling again.
    if (t == p) return stopAutoScroll();
    bar->setValue(t);
    QPointer<OverviewTiles> self(this);
    // Left to the event loop, so the rows are looked up after this scroll step has been dealt
    // with.
    QTimer::singleShot(0, this, [self] {
        if (self && self->_dragged) self->targetAfterScroll();
    });
}

void OverviewTiles::pointerUp(QPoint global) {
    if (!_dragged) return;
    _last = global;
    stopAutoScroll();
    try {
        const auto f = findDropTarget();
        // A long press released without a move, or over no valid tile, changes nothing.
        if (_moved && f) {
            if (_targetFromScroll) targetAfterScroll();
            const auto c = _target;
            // The hint and the tile under the pointer must belong to the same list. Their uids may
            // differ, since the lower half of one row shows as the top of the next.
            if (c && c->owner && c->owner == f->owner) {
                OverviewTiles *owner = c->owner;
                const auto &items = owner->_items;
                int k = -1;
                for (int i = 0; i < items.size(); ++i)
                    if (items[i].uid == c->uid) k = i;
                // Checked again for the hinted tile, because so far only the tile under the
                // pointer has been tested.
                if (k >= 0 && canDropOn(this, owner, items[k])) owner->_logic->onAcceptDrag(k, _dragged->uid, c->uid);
            }
        }
    } catch (...) {
        // The drag must end on an exception too, or the lock, the mirror and the collapsed row
        // would remain.
        endDrag();
        throw;
    }
    endDrag();
}

void OverviewTiles::cancelDrag() {
    if (!_dragged) return;
    // The button may still be held; without this its later release would count as a click and open
    // the row.
    if (_draggedTile) _draggedTile->line()->setDown(false);
    endDrag();
}

void OverviewTiles::endDrag() {
    if (!_dragged) return;
    stopAutoScroll();
    // Taken before the target is reset, because the other tree's state still has to be cleared
    // below.
    QPointer<OverviewTiles> t = _target ? _target->owner : nullptr;
    // Cleared early, so that a further call to endDrag or cancelDrag from the callbacks below
    // finds no drag and returns.
    _dragged.reset();
    _target.reset();
    _last.reset();
    _scroll = nullptr;
    if (_options.dragLock) _options.dragLock(false);
    DragAndDropState &d = dragState();
    d.setIsDragging(false);
    dnd::resetDragState(d);
    if (t && t->_options.config.dragAndDropState != _options.config.dragAndDropState)
        dnd::resetDragState(t->dragState());
    if (_draggedTile) _draggedTile->setDragHidden(false);
    _draggedTile = nullptr;
    if (_mirror) {
        _mirror->hide();
        _mirror->deleteLater();
        _mirror = nullptr;
    }
    refreshAllCursors();
    // Sent last, when the states, the row and the mirror are back to normal, so a receiver can
    // change the items or start over.
    Q_EMIT dragFinished();
}

} // namespace vel::overview
