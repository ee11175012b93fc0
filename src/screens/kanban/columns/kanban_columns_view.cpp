/*
 * Lays the board's columns out in a horizontally scrolling strip and runs both kinds of drag, of a
 * card and of a column. A loaded state from the bloc passes through onState, which creates,
 * updates and removes column widgets, keeps a selected column and then lays the strip out.
 * layoutColumns decides how far columns slide aside for a dragged one, and placeColumns turns
 * slots, scroll offset and slides into geometry. Both drags share the mirror and the edge-scroll
 * ticker, and just one runs at a time. A drop does not reorder anything here: it sends an event to
 * the bloc, and the new order arrives as the next state.
 */
#include "screens/kanban/columns/kanban_columns_view.h"

#include "core/locator/service_locator.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "platform/preferences/preferences_store.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_ticker.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

namespace vel::kanban_ui {

// The tile after the last column that adds a column (for owners and admins).
class AddColumnTile : public QAbstractButton {
public:
    explicit AddColumnTile(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("KanbanAddColumn"));
        setAccessibleName(kit::loc(QStringLiteral("kc_add_column")));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    // Set by placeColumns before the geometry; it scales the label and the icon, while the corner
    // radius and the gap stay fixed.
    double zoom = 1;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const QColor bg = kit::role(AppColorRole::boardColumnCreateBackground, Qt::transparent);
        // The second layer is drawn when the theme gives a visible colour or the pointer is over
        // the tile, with the hover tint replacing the theme's colour.
        if (bg.alpha() > 0 || underMouse()) {
            p.setBrush(underMouse() ? kit::withOpacity(kit::primaryColor(), 0.08) : bg);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QColor fg = kit::role(AppColorRole::boardColumnCreateText, kit::primaryColor());
        const QString label = kit::loc(QStringLiteral("kc_add_column"));
        const QFont f = kit::kitFont(14 * zoom, 500);
        const double tw = QFontMetricsF(f).horizontalAdvance(label);
        const double edge = 24 * zoom;
        const double x = width() / 2.0 - (tw + edge + 4) / 2;
        kit::paintIcon(p, QRectF(x, height() / 2.0 - edge / 2, edge, edge),
                       QStringLiteral("assets/icons/plus_orange.svg"), QSize(int(edge), int(edge)), fg);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(x + edge + 4, 0, tw + 2, height()), Qt::AlignVCenter, label);
    }
};

// The picture of what is dragged, following the pointer over the board. It only draws its
// picture: a move of the pointer repaints the mirror's old and new place, nothing more.
class KanbanDragMirror : public QWidget {
public:
    // The mirror lies right under the pointer, so it has to be transparent for the mouse or it
    // would take the events meant for the widgets beneath it.
    explicit KanbanDragMirror(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("KanbanDragMirror"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setPicture(QPixmap picture) {
        _picture = std::move(picture);
        // The widget takes the picture's size in logical pixels: 400 device pixels at a ratio of 2
        // make it 200 wide.
        resize(_picture.deviceIndependentSize().toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawPixmap(0, 0, _picture);
    }

private:
    QPixmap _picture;
};

// Services that are not registered are not set, so users of this struct have to check for them.
// The pointers are raw and do not keep the services alive.
KanbanColumnsServices KanbanColumnsServices::fromLocator() {
    KanbanColumnsServices s;
    auto &l = locator();
    if (l.isRegistered<PreferencesStore>()) s.prefs = l.get<PreferencesStore>().get();
    if (l.isRegistered<BoardsService>()) s.boards = l.get<BoardsService>().get();
    if (l.isRegistered<SettingsService>()) s.settings = l.get<SettingsService>().get();
    if (l.isRegistered<UserStorage>()) s.user = l.get<UserStorage>().get();
    // The factory is set just when the three services it dereferences are registered, and it looks
    // them up again on each call.
    if (l.isRegistered<CardPropertiesService>() && l.isRegistered<TaskNotificationPlanner>() &&
        l.isRegistered<UserStorage>())
        s.addCard = [] {
            auto &loc = locator();
            return std::make_shared<AddCardCubit>(*loc.get<CardPropertiesService>(),
                                                  *loc.get<TaskNotificationPlanner>(), *loc.get<UserStorage>(),
                                                  QString());
        };
    return s;
}

// The viewport, the bar and the mirror are created before the state binding, because onState
// reaches placeColumns, which uses all three.
KanbanColumnsView::KanbanColumnsView(KanbanBloc &bloc, QWidget *parent)
    : QWidget(parent), _bloc(bloc), _services(KanbanColumnsServices::fromLocator()),
      _edgeTicker(std::make_unique<KanbanTicker>()),
      _slideMotion(std::make_unique<KanbanMotion>(kSlideMs, KanbanMotion::easeOutCubic())) {
    setObjectName(QStringLiteral("KanbanColumnsView"));
    _viewport = new QWidget(this);
    _viewport->setObjectName(QStringLiteral("KanbanColumnsViewport"));
    _bar = new QScrollBar(Qt::Horizontal, this);
    _bar->setObjectName(QStringLiteral("KanbanColumnsScrollBar"));
    // The bar holds whole numbers while the offset may be fractional. Comparing the truncated
    // offset means that a bar at 57 does not pull an offset of 57.5 back to 57.
    connect(_bar, &QScrollBar::valueChanged, this, [this](int v) {
        if (int(_offset) != v) setOffset(v);
    });
    _mirror = new KanbanDragMirror(this);
    _mirror->hide();
    kit::rebuildOnState<KanbanState>(_bloc, this, [this](const KanbanState &s) { onState(s); });
    // The board follows the keyboard: a control of the columns that takes the focus beyond an
    // edge of the board (Tab into a column out of view, the add-column tile) is scrolled into
    // view, as little as needed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && !_dragData && _viewport->isAncestorOf(now)) revealFocused(now);
    });
}

// Scrolls just far enough to leave 16 pixels beside the widget. In a viewport 800 wide a right
// edge at 900 adds 116 to the offset, and a left edge at -40 takes 56 away. setOffset clamps the
// result.
void KanbanColumnsView::revealFocused(QWidget *focused) {
    const int left = focused->mapTo(_viewport, QPoint()).x();
    const int right = left + focused->width();
    if (left < 0) setOffset(_offset + left - 16);
    else if (right > _viewport->width()) setOffset(_offset + right - _viewport->width() + 16);
}

// The timers' callbacks hold a QPointer to the strip as well, so one that still fires finds null
// and returns.
KanbanColumnsView::~KanbanColumnsView() {
    if (_hoverLeave) _hoverLeave->cancel();
    if (_mirrorFrame) _mirrorFrame->cancel();
}

void KanbanColumnsView::setZoom(double zoom) {
    // An unchanged zoom returns early, since a new one updates every column and measures the cards
    // again.
    if (qFuzzyCompare(zoom, _zoom)) return;
    _zoom = zoom;
    onState(_bloc.state());
    scrollToSelected(); // the selected column stays in view at the new size
}

// Columns that exist get the preferences here; later ones get them in onState when they are
// created.
void KanbanColumnsView::setServices(KanbanColumnsServices services) {
    _services = std::move(services);
    for (auto *w : _widgets) w->list()->setPreferences(_services.prefs);
}

// The role is kept even when no board is loaded, as onState ignores such states and reads the role
// at the next loaded one.
void KanbanColumnsView::setRole(BoardUserRole role) {
    _role = role;
    onState(_bloc.state());
}

void KanbanColumnsView::setCardFilter(VisibleCards filter) {
    _filter = std::move(filter);
    onState(_bloc.state());
}

// For a filter whose own criteria changed: the same function runs again over the current state.
void KanbanColumnsView::refilter() { onState(_bloc.state()); }

void KanbanColumnsView::setCoverFolder(const QString &folder) {
    _coverFolder = folder;
    for (auto *w : _widgets) w->list()->setCoverFolder(folder);
    update();
}

QWidget *KanbanColumnsView::dragMirror() const { return _mirror; }

KanbanCardList *KanbanColumnsView::cardList(const QString &columnUid) const {
    auto *w = _widgets.value(columnUid);
    return w ? w->list() : nullptr;
}

// States other than a loaded one are ignored, so the last board stays on screen through them. The
// method also serves as the refresh after a change of zoom, role or filter, so it has to give the
// same result when run twice on one state.
void KanbanColumnsView::onState(const KanbanState &state) {
    const auto *l = std::get_if<LoadedKanbanState>(&state);
    if (!l) return;
    const bool boardChanged = l->boardUuid != _boardUid;
    _boardUid = l->boardUuid;
    _columns = l->kanbanColumn;
    if (_holdSlides) {
        // The dropped column's new order is here: every column stands in its own slot now.
        _holdSlides = false;
        if (_holdRelease) _holdRelease->cancel();
        _slideMotion->stop();
        _slideNow.clear();
        _slideFrom.clear();
        _slideTo.clear();
    }
    QStringList order;
    QSet<QString> alive;
    bool made = false;
    for (const auto &c : _columns) {
        order << c.uid;
        alive.insert(c.uid);
        auto *w = _widgets.value(c.uid);
        // The board uid is fixed in a column and its list at construction, so a change of board
        // replaces widgets even where a column uid is the same.
        if (!w || boardChanged) {
            if (w) w->deleteLater();
            w = new KanbanColumnWidget(this, _boardUid, c.uid, _viewport);
            w->list()->setPreferences(_services.prefs);
            w->list()->setCoverFolder(_coverFolder);
            _widgets.insert(c.uid, w);
            w->show();
            made = true;
        }
    }
    // A new column stands in its slot before its cards come: they are measured at its width only.
    if (made) placeColumns();
    for (const auto &c : _columns)
        _widgets.value(c.uid)->setColumn(c, _filter ? _filter(c.cards) : c.cards, _zoom, _role);
    // erase returns the next valid iterator, so the loop advances by itself only for the columns
    // it keeps.
    for (auto it = _widgets.begin(); it != _widgets.end();) {
        if (alive.contains(it.key())) {
            ++it;
            continue;
        }
        (*it)->hide();
        (*it)->deleteLater();
        it = _widgets.erase(it);
    }
    if (canManageColumns() && !_addTile) {
        auto *tile = new AddColumnTile(_viewport);
        connect(tile, &QAbstractButton::clicked, this, [this] { addColumn(); });
        _addTile = tile;
        tile->show();
    } else if (!canManageColumns() && _addTile) {
        _addTile->deleteLater();
        _addTile = nullptr;
    }
    // The selected column: a new column is selected and brought into view; when the selected
    // one went, the column now at its old index is.
    QStringList added;
    for (const auto &u : order)
        if (!_previousOrder.contains(u)) added << u;
    bool resync = false;
    if (boardChanged || _previousOrder.isEmpty()) {
        // On a new board, or the first one, each column counts as new, so the first column is
        // selected rather than the last.
        _selected = order.value(0);
    } else if (!added.isEmpty()) {
        _selected = added.last();
        resync = true;
    } else if (!order.contains(_selected)) {
        const int old = _previousOrder.indexOf(_selected);
        // With A, B, C and B selected, removing B selects C, now at index 1; removing a selected C
        // clamps 2 to 1 and selects B. The empty case is split off because clamp needs an upper
        // bound that is not below the lower one.
        _selected = order.isEmpty() ? QString() : order.value(std::clamp(old, 0, int(order.size()) - 1));
        resync = true;
    }
    resync = resync || (order.size() != _previousOrder.size());
    // Stored only after the comparisons above, which need the old order.
    _previousOrder = order;
    layoutColumns();
    // Comes after the layout, so that the lists have their final geometry when they work out where
    // a new card lies.
    for (auto *w : _widgets) w->list()->handleCreationScroll(*l);
    if (resync) scrollToSelected();
}

// The add tile counts as one more slot for those who may manage columns. With an extent of 300,
// four columns and the tile, the content is 16 + 1500 = 1516, which in a viewport 1000 wide gives
// a maximum of 516.
double KanbanColumnsView::maxOffset() const {
    const int items = int(_columns.size()) + (canManageColumns() ? 1 : 0);
    const double content = 16 + items * columnExtent() + 8 - 8; // the last slot's own gap ends it
    return std::max(0.0, content - _viewport->width());
}

// The one place that changes the scroll position: it clamps, lays out again and tracks the
// selection. An unchanged offset does no work.
void KanbanColumnsView::setOffset(double offset) {
    const double o = std::clamp(offset, 0.0, maxOffset());
    if (o == _offset) return;
    _offset = o;
    layoutColumns();
    // The selected column follows the user's scroll (not the strip's own re-sync).
    if (!_columns.isEmpty() && !_syncing) {
        // The nearest slot wins: at an extent of 300 an offset of 460 rounds 1.53 to index 2. The
        // clamp keeps an offset over the add tile on the last column.
        const int i = std::clamp(int(std::lround(_offset / columnExtent())), 0, int(_columns.size()) - 1);
        _selected = _columns[i].uid;
    }
}

qint64 KanbanColumnsView::autoScrollInterval() const { return _edgeTicker->running() ? _edgeTicker->interval() : 0; }

void KanbanColumnsView::scrollToSelected() {
    const int i = KanbanColumns::indexOfColumn(_columns, _selected);
    if (i < 0) return;
    const double target = std::clamp(i * columnExtent(), 0.0, maxOffset());
    // Only when the column is not in view already.
    const double left = 16 + i * columnExtent() - _offset;
    // A column that fits entirely in the viewport is left where it is; one cut off at either side
    // is scrolled.
    if (left >= 0 && left + columnWidth() <= _viewport->width()) return;
    // Without this flag setOffset would pick the selection anew from the clamped offset. With a
    // maximum of 516 and an extent of 300, selecting index 4 scrolls to 516, which rounds to index
    // 2 and would replace the selection.
    _syncing = true;
    setOffset(target);
    _syncing = false;
}

void KanbanColumnsView::layoutColumns() {
    // Where each column slides: while a column is dragged from `from` over `to`, the columns
    // between make room for it.
    QHash<QString, double> targets;
    const double extent = columnExtent();
    if (_dragData) {
        const int from = _dragData->fromIndex, to = _dragData->toIndex;
        // Dragging from 1 over 3 moves columns 2 and 3 one slot left; dragging from 3 over 1 moves
        // columns 1 and 2 one slot right. The dragged column gets no shift of its own.
        for (int d = 0; d < _columns.size(); ++d) {
            double dx = 0;
            if (from < to && from < d && d <= to) dx = -extent;
            else if (to < from && to <= d && d < from) dx = extent;
            if (dx != 0) targets.insert(_columns[d].uid, dx);
        }
    }
    // The motion starts anew only when the targets differ, because this method also runs on each
    // scroll step. While a dropped column waits for its new order the slides are left alone.
    if (!_holdSlides && targets != _slideTo) {
        _slideTo = targets;
        // Starting from the present positions lets a change of target in mid-slide continue
        // without a jump. Columns that were at rest join from 0.
        _slideFrom = _slideNow;
        for (auto it = targets.cbegin(); it != targets.cend(); ++it)
            if (!_slideFrom.contains(it.key())) _slideFrom.insert(it.key(), 0.0);
        _slideMotion->start([this](double p) {
            _slideNow.clear();
            // Walks the start positions, which include columns no longer among the targets; those
            // head back to 0. Halfway from 0 to -300 a column stands at -150, and shifts of 0 are
            // dropped from the hash.
            for (auto it = _slideFrom.cbegin(); it != _slideFrom.cend(); ++it) {
                const double v = it.value() + (_slideTo.value(it.key(), 0.0) - it.value()) * p;
                if (v != 0) _slideNow.insert(it.key(), v);
            }
            placeColumns();
        });
    }
    // Places the columns at once as well, since the offset or the size may have changed without
    // any new slide.
    placeColumns();
}

bool KanbanColumnsView::slideAnimating() const { return _slideMotion->running(); }

void KanbanColumnsView::placeColumns() {
    const int barH = _bar->sizeHint().height();
    // Room for the scroll bar is kept even while it is hidden, so the columns do not change height
    // when it appears.
    _viewport->setGeometry(0, 0, width(), std::max(0, height() - barH));
    const double top = 16, h = std::max(0.0, _viewport->height() - 32.0);
    const double extent = columnExtent();
    for (int d = 0; d < _columns.size(); ++d) {
        auto *w = _widgets.value(_columns[d].uid);
        if (!w) continue;
        const double dx = _slideNow.value(_columns[d].uid, 0.0);
        w->setGeometry(QRectF(16 + d * extent - _offset + dx, top, columnWidth(), h).toRect());
        // Runs on every placement, which is also how a column gets its content back once the drag
        // uid is cleared.
        w->setBeingDragged(_columnDragUid && *_columnDragUid == _columns[d].uid);
    }
    if (_addTile) {
        static_cast<AddColumnTile *>(_addTile)->zoom = _zoom;
        _addTile->setGeometry(QRectF(16 + _columns.size() * extent - _offset, top, columnWidth(), 40).toRect());
    }
    // Read after the viewport has its new geometry, because the maximum depends on the viewport's
    // width.
    const double max = maxOffset();
    _bar->setVisible(max > 0);
    _bar->setGeometry(0, height() - barH, width(), barH);
    // setRange and setValue may emit valueChanged, which would call setOffset from inside the
    // layout.
    _bar->blockSignals(true);
    _bar->setRange(0, int(std::ceil(max)));
    _bar->setPageStep(std::max(1, _viewport->width()));
    _bar->setValue(int(_offset));
    _bar->blockSignals(false);
    // The mirror is a sibling of the viewport and the bar, so it is raised again to stay above
    // both.
    _mirror->raise();
}

// The layout comes first because it sets the viewport's width; setOffset then pulls the offset
// back if a wider strip has lowered the maximum.
void KanbanColumnsView::resizeEvent(QResizeEvent *) {
    layoutColumns();
    setOffset(_offset);
}

void KanbanColumnsView::wheelEvent(QWheelEvent *e) {
    // The strip scrolls by the wheel's horizontal turn, or by the vertical one with Shift.
    const QPoint d = e->angleDelta();
    const int amount = d.x() != 0 ? d.x() : ((e->modifiers() & Qt::ShiftModifier) ? d.y() : 0);
    // An ignored event goes on to the parent widget, so a plain vertical turn is not swallowed
    // here.
    if (amount == 0) return e->ignore();
    // One notch of a usual wheel is 120 units and moves the strip by 80 pixels.
    setOffset(_offset - amount / 120.0 * 80);
    e->accept();
}

// ---- geometry ----

int KanbanColumnsView::columnIndexAt(QPoint global) const {
    const QPoint local = _viewport->mapFromGlobal(global);
    if (!_viewport->rect().contains(local)) return -1;
    // The slots, not the slid widgets: a column is a target by its place in the strip.
    const double x = local.x() + _offset - 16;
    if (x < 0) return -1;
    const int i = int(x / columnExtent());
    // The gap between two columns and the slot of the add tile give -1. With an extent of 300 and
    // a width of 290, x = 610 is column 2 and x = 295 lies in a gap.
    if (i >= _columns.size() || x - i * columnExtent() > columnWidth()) return -1;
    return i;
}

// Tests the global rectangles because the list a drag began in holds the mouse grab, so the target
// receives no events of its own. Hidden lists are skipped, such as that of a column being dragged.
KanbanCardList *KanbanColumnsView::listAt(QPoint global) const {
    for (auto *w : _widgets) {
        auto *list = w->list();
        if (!list->isVisible()) continue;
        if (QRect(list->mapToGlobal(QPoint(0, 0)), list->size()).contains(global)) return list;
    }
    return nullptr;
}

// Translates a slot among the visible cards into an index in the full list, by way of a
// neighbouring visible card. With A, B, C, D of which B and D show, slot 0 gives 1 (before B),
// slot 1 gives 3 (before D) and slot 2 gives 4 (after D). Without a visible card the result is the
// end.
int KanbanColumnsView::fullCardDropIndex(const QList<CardElement> &all, const QList<CardElement> &visible, int i) {
    if (visible.isEmpty()) return int(all.size());
    const int slot = std::clamp(i, 0, int(visible.size()));
    const bool end = slot == visible.size();
    const QString anchor = visible[end ? slot - 1 : slot].uid;
    for (int k = 0; k < all.size(); ++k)
        if (all[k].uid == anchor) return end ? k + 1 : k;
    return int(all.size());
}

// ---- the mirror ----

void KanbanColumnsView::showMirror(const QPixmap &image, QPoint hotspot, double opacity, QPoint global) {
    // The opacity is baked into the picture once: an opacity effect would draw the mirror through
    // an offscreen buffer again on every move of the pointer.
    QPixmap faded(image.size());
    faded.setDevicePixelRatio(image.devicePixelRatio());
    // A new pixmap starts with undefined content, so it is cleared before the translucent picture
    // is drawn on it.
    faded.fill(Qt::transparent);
    {
        QPainter p(&faded);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, image);
    }
    _mirror->setPicture(std::move(faded));
    _mirrorHotspot = hotspot;
    // Drops the frame and the waiting position of an earlier move; placeMirror then opens a frame
    // of its own.
    stopMirror();
    placeMirror(global); // in its place before it shows
    _mirror->show();
    _mirror->raise();
}

// Limits how often the mirror moves: while a frame runs, positions are just remembered, and
// mirrorFrameEnded applies the last one.
void KanbanColumnsView::moveMirror(QPoint global) {
    if (_mirrorFrame) {
        _mirrorPending = global; // the last position wins
        return;
    }
    placeMirror(global);
}

void KanbanColumnsView::placeMirror(QPoint global) {
    _mirrorPending.reset();
    _mirror->move(mapFromGlobal(global) - _mirrorHotspot);
    QPointer<KanbanColumnsView> self(this);
    _mirrorFrame = TimerSource::instance().singleShot(kMirrorFrameMs, [self] {
        if (self) self->mirrorFrameEnded();
    });
}

void KanbanColumnsView::mirrorFrameEnded() {
    _mirrorFrame.reset();
    // Placing the waiting position opens the next frame, so the chain goes on while the pointer
    // moves and ends after a frame that brought no new position.
    if (_mirrorPending && _mirror->isVisible()) placeMirror(*_mirrorPending);
    _mirrorPending.reset();
}

void KanbanColumnsView::stopMirror() {
    if (_mirrorFrame) _mirrorFrame->cancel();
    _mirrorFrame.reset();
    _mirrorPending.reset();
}

// ---- card drag ----

void KanbanColumnsView::cardDragStarted(KanbanCardList *source, const CardElement &card, QPoint global) {
    if (_cardDrag || _columnDragUid) return;
    _cardDrag = CardDrag{card, source};
    // The index, the rectangle and the picture are read before setDraggedFromHere, because that
    // call collapses the card's slot in the list.
    const int index = source->indexOf(card.uid);
    const auto rect = source->paintedCardRect(index);
    const QPixmap image = source->tileImage(index);
    source->setDraggedFromHere(card);
    // The hotspot is the pointer's place within the tile, so the mirror appears exactly over the
    // card; (20, 20) stands in when the card has no painted rectangle.
    showMirror(image, rect ? (QPointF(global) - rect->topLeft()).toPoint() : QPoint(20, 20), 0.75, global);
    setCardDragActive(true);
    // Handles the starting position as a first move, so the gap and the edge scroll do not wait
    // for the pointer to move again.
    cardDragMoved(global);
}

void KanbanColumnsView::cardDragMoved(QPoint global) {
    if (!_cardDrag) return;
    moveMirror(global);
    if (_cardDrag->source) _cardDrag->source->updateVerticalAutoScroll(global);
    KanbanCardList *target = listAt(global);
    // On a change of list the one left behind stops scrolling and closes its gap before the new
    // one becomes the target.
    if (target != _hoverList) {
        if (_hoverList) {
            _hoverList->stopVerticalAutoScroll();
            _hoverList->clearHover();
        }
        _hoverList = target;
    }
    if (target) target->hoverAt(global, _cardDrag->card);
    cardEdgeTest(global);
}

void KanbanColumnsView::cardDragEnded(QPoint global) {
    if (!_cardDrag) return;
    // A copy, because setCardDragActive(false) below clears _cardDrag while the card is still
    // needed for the event.
    const CardDrag drag = *_cardDrag;
    KanbanCardList *target = listAt(global);
    std::optional<int> slot;
    QString targetUid;
    if (target && target->canDragCards()) {
        // The slot is taken while the list still has its drag layout. The clean-up that follows
        // restores the source's slot and clears the hover, and it runs whether or not there is a
        // slot.
        slot = target->takeDrop(global, drag.card);
        targetUid = target->columnUid();
    }
    if (drag.source) drag.source->setDraggedFromHere(std::nullopt);
    for (auto *w : _widgets) {
        w->list()->stopVerticalAutoScroll();
        w->list()->clearHover();
    }
    _hoverList = nullptr;
    stopMirror();
    _mirror->hide();
    setCardDragActive(false);
    if (!slot) return;
    // The slot counts the visible cards; the move counts the column's full list.
    const int column = KanbanColumns::indexOfColumn(_columns, targetUid);
    if (column < 0) return;
    const int full = fullCardDropIndex(_columns[column].cards, target->cards(), *slot);
    // The plan may be empty, and then no event is sent and the cards stay as they are.
    const auto plan = KanbanColumns::planCardMove(_columns, drag.card.uid, full, targetUid);
    if (!plan) return;
    _bloc.add(UpdateCardPositionEvent{drag.card.uid, plan->sourceColumnUid, targetUid, _boardUid, plan->index});
}

void KanbanColumnsView::cardTapped(const CardElement &card) {
    if (_openCard) return _openCard(card);
    kit::CustomSnackBar::showSnackBar(this, kit::loc(QStringLiteral("srch_cards_later")), {.closeScreen = false});
}

void KanbanColumnsView::setCardDragActive(bool active) {
    // cardDragStarted fills _cardDrag before it calls this with true, so equality alone would skip
    // the notification; only a repeated false may return early.
    if (_cardDrag.has_value() == active && !active) return;
    stopEdgeScroll();
    if (!active) _cardDrag.reset();
    notifyDragActive();
}

// Joins both kinds of drag into one signal and calls the handler just when the combined value
// flips.
void KanbanColumnsView::notifyDragActive() {
    const bool now = _cardDrag.has_value() || _columnDragUid.has_value();
    if (now == _dragWasActive) return;
    _dragWasActive = now;
    if (_onDragActive) _onDragActive(now);
}

// ---- horizontal auto-scroll ----

void KanbanColumnsView::cardEdgeTest(QPoint global) {
    if (!_cardDrag || _columns.size() < 2) return stopEdgeScroll();
    const QPoint local = _viewport->mapFromGlobal(global);
    if (!_viewport->rect().contains(local)) return stopEdgeScroll();
    // The zones take a fifth of the width at each side: in a viewport 1000 wide, up to 200 scrolls
    // left and from 800 on scrolls right, at a fixed step.
    const double edge = 0.2 * _viewport->width();
    if (local.x() <= edge) startEdgeScroll(-kCardEdgeStep, kCardEdgeTickMs);
    else if (local.x() >= _viewport->width() - edge) startEdgeScroll(kCardEdgeStep, kCardEdgeTickMs);
    else stopEdgeScroll();
}

void KanbanColumnsView::columnEdgeTest(QPoint global) {
    if ((!_cardDrag && !_columnDragUid) || _columns.size() < 2) return stopEdgeScroll();
    const QPoint local = _viewport->mapFromGlobal(global);
    if (!_viewport->rect().contains(local)) return stopEdgeScroll();
    const double x = local.x(), w = _viewport->width();
    if (x <= 64) {
        // The speed grows towards the edge: at x = 64 the step is 2.5, at 32 it is 8.25 and at 0
        // it is 14. The right side mirrors this.
        const double t = std::clamp((64 - x) / 64, 0.0, 1.0);
        startEdgeScroll(-(11.5 * t + 2.5), kColumnEdgeTickMs);
    } else if (x >= w - 64) {
        const double t = std::clamp((x - (w - 64)) / 64, 0.0, 1.0);
        startEdgeScroll(11.5 * t + 2.5, kColumnEdgeTickMs);
    } else {
        stopEdgeScroll();
    }
}

void KanbanColumnsView::startEdgeScroll(double step, qint64 interval) {
    // The step is stored on each call and read at the tick, so moving deeper into the edge zone
    // changes the speed.
    _hStep = step;
    _edgeTicker->start(interval, [this] { edgeScrollTick(); });
}

void KanbanColumnsView::edgeScrollTick() {
    if ((_cardDrag || _columnDragUid) && _hStep != 0) {
        const double target = std::clamp(_offset + _hStep, 0.0, maxOffset());
        // A target equal to the offset means that an end is reached; a later pointer move within
        // the zone starts the ticker again.
        if (target != _offset) {
            setOffset(target);
            return;
        }
    }
    stopEdgeScroll(); // an end reached stops the timer
}

void KanbanColumnsView::stopEdgeScroll() {
    _edgeTicker->stop();
    _hStep = 0;
}

// ---- who has a card open ----

QStringList KanbanColumnsView::presenceOn(const QString &cardUid) const {
    // Uids are compared trimmed and in upper case; setPresence builds its keys the same way, and
    // the two have to stay in step.
    return _presence.value(cardUid.trimmed().toUpper());
}

void KanbanColumnsView::setPresence(const QList<KanbanPresenceUser> &users) {
    QHash<QString, QStringList> next;
    for (const KanbanPresenceUser &u : users) {
        if (!u.isViewingCard || u.cardUid.trimmed().isEmpty()) continue;
        next[u.cardUid.trimmed().toUpper()] << (u.name.trimmed().isEmpty() ? u.email : u.name);
    }
    // Presence that did not change returns here, so the lists are not repainted for it.
    if (next == _presence) return;
    _presence = std::move(next);
    for (KanbanColumnWidget *w : std::as_const(_widgets)) w->list()->update();
}

// ---- column drag ----

bool KanbanColumnsView::willAcceptColumn(int target) const {
    if (!_columnDragUid || target < 0 || target >= _columns.size()) return false;
    const int from = KanbanColumns::indexOfColumn(_columns, *_columnDragUid);
    return canManageColumns() && !_columns[target].uid.isEmpty() && from != -1 && from != target;
}

bool KanbanColumnsView::columnDragStarted(KanbanColumnWidget *column, QPoint global) {
    if (_cardDrag || _columnDragUid || !canManageColumns() || column->column().uid.isEmpty()) return false;
    // Grabbed before _columnDragUid is set, since a layout after that blanks the column.
    QPixmap image = column->grab();
    const int maxH = int(window()->height() * 0.6);
    // A tall column is cut to 60% of the window's height. copy() counts device pixels: with a
    // window 1000 high and a ratio of 2, it keeps 1200 rows.
    if (image.deviceIndependentSize().height() > maxH)
        image = image.copy(0, 0, image.width(), int(maxH * image.devicePixelRatio()));
    _columnDragUid = column->column().uid;
    showMirror(image, column->mapFromGlobal(global), 0.5, global);
    setColumnDragActive(true);
    columnDragMoved(global);
    return true;
}

void KanbanColumnsView::columnDragMoved(QPoint global) {
    if (!_columnDragUid) return;
    moveMirror(global);
    const int target = columnIndexAt(global);
    if (willAcceptColumn(target)) {
        // Back on an accepted target, the pending slide-back is dropped, so it cannot undo the
        // slides for this target.
        if (_hoverLeave) _hoverLeave->cancel();
        const int from = KanbanColumns::indexOfColumn(_columns, *_columnDragUid);
        // The pointer moves far more often than the target changes, so the layout runs just for a
        // new pair of indexes.
        if (!_dragData || *_dragData != DragData{from, target}) {
            _dragData = DragData{from, target};
            layoutColumns();
        }
        _columnHoverTarget = target;
    } else if (_columnHoverTarget != -1 && target != _columnHoverTarget) {
        // Left the target: the slide stays a moment, so a move onto a neighbour does not jump.
        const int left = _columnHoverTarget;
        _columnHoverTarget = -1;
        if (_dragData && _dragData->toIndex == left) {
            if (_hoverLeave) _hoverLeave->cancel();
            QPointer<KanbanColumnsView> self(this);
            _hoverLeave = TimerSource::instance().singleShot(kHoverLeaveMs, [self, left] {
                // A new target set in the meantime has another index, and then the slides belong
                // to it and stay.
                if (!self || !self->_dragData || self->_dragData->toIndex != left) return;
                self->_dragData.reset();
                self->layoutColumns();
            });
        }
    }
    columnEdgeTest(global);
}

void KanbanColumnsView::columnDragEnded(QPoint global) {
    if (!_columnDragUid) return;
    const int target = columnIndexAt(global);
    // Copied, as setColumnDragActive(false) clears the uid before the event is built.
    const QString uid = *_columnDragUid;
    const bool accept = willAcceptColumn(target);
    const int from = KanbanColumns::indexOfColumn(_columns, uid);
    if (accept) {
        // The columns stay where they slid until the holder shows the new order; should it
        // not come, they slide back.
        _holdSlides = true;
        _slideMotion->stop();
        // A drop in mid-slide puts the columns at their final places at once.
        _slideNow = _slideTo;
        QPointer<KanbanColumnsView> self(this);
        _holdRelease = TimerSource::instance().singleShot(kSlideMs, [self] {
            if (!self || !self->_holdSlides) return;
            self->_holdSlides = false;
            self->layoutColumns();
        });
    }
    setColumnDragActive(false);
    if (!accept) return;
    // The screen's move: the holder reorders its list and stores the position among the stages.
    _bloc.add(UpdateColumnPositionEvent{_boardUid, uid, KanbanColumns::columnPosition(_columns, target)});
    (void)from;
}

void KanbanColumnsView::setColumnDragActive(bool active) {
    // The caller has already set the uid, so starting needs just the notification.
    if (active) {
        notifyDragActive();
        return;
    }
    if (_hoverLeave) _hoverLeave->cancel();
    stopEdgeScroll();
    // The uid and the slide data are cleared before the layout, which then shows the column again
    // and, unless slides are held, moves the others back. The notification comes last and sees no
    // drag.
    _columnDragUid.reset();
    _dragData.reset();
    _columnHoverTarget = -1;
    stopMirror();
    _mirror->hide();
    layoutColumns();
    notifyDragActive();
}

} // namespace vel::kanban_ui
