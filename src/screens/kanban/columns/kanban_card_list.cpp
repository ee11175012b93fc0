/*
 * Lays out, paints and scrolls the cards of one board column by hand: the tiles are cached
 * pictures at computed positions, not child widgets. relayout measures the tiles into _heights,
 * placeItems adds the drop gaps and fills _tops, and painting, hit tests, drop slots and
 * accessible nodes all read these arrays together with _offset. A drag works through _dragged,
 * _hover and _ownDragged: hoverAt and clearHover change them, retargetGap moves the gaps after
 * them, and takeDrop turns the open slot into an index. Card taps and the steps of a drag go out
 * to the host, while the scroll to a newly created card runs after a frame and is voided by a
 * generation counter. A new list of cards must pass through relayout before the arrays are read.
 */
#include "screens/kanban/columns/kanban_card_list.h"

#include "core/async/async.h"
#include "core/helpers/safe_path.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "platform/preferences/preferences_store.h"
#include "screens/kanban/columns/cover_pictures.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_ticker.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/post_frame.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QWheelEvent>

namespace vel::kanban_ui {

namespace {

// Every live, interactive list; the drag-image copy of a column never registers, so it can
// neither replace nor remove the live list's entry.
QSet<KanbanCardList *> &liveLists() {
    // Shared by all the columns: a list that takes over a drag stops the auto-scroll of the others
    // through it, and liveListsOf counts from it.
    static QSet<KanbanCardList *> lists;
    return lists;
}

void scrollLog(const QString &text) { logger().info(QStringLiteral("[KANBAN SCROLL] ") + text); }

} // namespace

KanbanCardList::KanbanCardList(QString boardUid, QString columnUid, bool interactive, CardDragHost *host,
                               QWidget *parent)
    : QWidget(parent), _boardUid(std::move(boardUid)), _columnUid(std::move(columnUid)), _interactive(interactive),
      _host(host), _gapMotion(std::make_unique<KanbanMotion>(kGapAnimationMs, KanbanMotion::easeInOut())),
      _autoScroll(std::make_unique<KanbanTicker>()), _animation(std::make_unique<KanbanTicker>()) {
    setObjectName(QStringLiteral("KanbanCardList"));
    setMouseTracking(false);
    if (_interactive) liveLists().insert(this);
    connect(&CoverPictures::instance(), &CoverPictures::arrived, this, &KanbanCardList::coverArrived);
    // With no cards yet this still gives _tops its end entry, so there is always one more top than
    // there are cards.
    relayout();
    // The tiles were measured in the old look's fonts.
    kit::onLookChange(this, [this] {
        // The tile pictures need no clearing here: each one carries the look it was drawn in, and
        // tilePicture draws it again on a mismatch.
        _measured.clear();
        refreshBackground();
        relayout();
    });
    attachAccessibility(this);
}

// Raising the generation makes a creation scroll that still waits for its frame worthless. The set
// holds raw pointers, so the entry has to go before the object does.
KanbanCardList::~KanbanCardList() {
    cancelCreationScroll(QStringLiteral("закрытие доски"), false);
    stopVerticalAutoScroll();
    liveLists().remove(this);
}

int KanbanCardList::liveListsOf(const QString &columnUid) {
    int n = 0;
    for (auto *l : liveLists())
        if (l->_columnUid == columnUid) ++n;
    return n;
}

void KanbanCardList::setCards(QList<CardElement> visible) {
    // A new state of the board shares the lists of the columns it left as they were: those
    // lists are neither measured nor painted again.
    if (visible.constData() == _cards.constData() && visible.size() == _cards.size() && !_cards.isEmpty()) return;
    _cards = std::move(visible);
    _indexOf.clear();
    _indexOf.reserve(_cards.size());
    // Going backwards lets a lower index overwrite a higher one: for the uids a, b, a the entry
    // for a ends as 0.
    for (int i = int(_cards.size()) - 1; i >= 0; --i) _indexOf.insert(_cards[i].uid, i); // the first one wins
    // Only the layouts of cards that left are dropped. The rest stay, so relayout measures just
    // the new and the changed cards.
    for (auto it = _measured.begin(); it != _measured.end();)
        it = _indexOf.contains(it.key()) ? std::next(it) : _measured.erase(it);
    relayout();
    nodesChanged();
}

// ---- accessible nodes ----

namespace {
// Takes the card's uid out of either kind of key: "C:ab" and "C:ab/checklist" both give "ab" (the
// slash is at 4, so 2 characters are taken from position 2). A key without the prefix gives an
// empty string.
QString cardNodeUid(const QString &key) {
    if (!key.startsWith(QLatin1String("C:"))) return {};
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? key.mid(2) : key.mid(2, slash - 2);
}
} // namespace

QString KanbanCardList::widgetName() const {
    const auto *column = qobject_cast<const KanbanColumnWidget *>(parentWidget());
    return column ? column->title() : QString();
}

// The accessible tree has two levels: the cards under the empty root key, and under a card at most
// one checklist node, present when the tile's layout has a checklist area. A key with a slash is
// already such a leaf.
int KanbanCardList::nodeCount(const QString &parent) const {
    if (parent.isEmpty()) return count();
    if (parent.contains(QLatin1Char('/'))) return 0;
    const int i = indexOf(cardNodeUid(parent));
    return i >= 0 && !layoutOf(i).checklist.isEmpty() ? 1 : 0;
}

// nodeIndex is the inverse of this method, so the "C:" prefix and the "/checklist" suffix must
// stay the same in both, in cardNodeUid, in node and in nodeAction.
QString KanbanCardList::nodeKey(const QString &parent, int index) const {
    if (parent.isEmpty()) return index >= 0 && index < count() ? QStringLiteral("C:") + _cards[index].uid : QString();
    return index == 0 && nodeCount(parent) > 0 ? parent + QStringLiteral("/checklist") : QString();
}

int KanbanCardList::nodeIndex(const QString &parent, const QString &key) const {
    if (!parent.isEmpty()) return key == parent + QStringLiteral("/checklist") && nodeCount(parent) > 0 ? 0 : -1;
    return key.contains(QLatin1Char('/')) ? -1 : indexOf(cardNodeUid(key));
}

QString KanbanCardList::nodeParent(const QString &key) const {
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash);
}

std::optional<a11y::PaintedNode> KanbanCardList::node(const QString &key) const {
    const int i = indexOf(cardNodeUid(key));
    // setCards replaces _cards and _indexOf before relayout fills the two arrays, so a card can be
    // known here while it has no position yet.
    if (i < 0 || i >= _tops.size() || i >= _heights.size()) return std::nullopt;
    const CardElement &card = _cards[i];
    const CardTileLayout &l = layoutOf(i);
    // In the list's own coordinates. A card that is scrolled away still gets its node, with a
    // rectangle above or below the visible part.
    const QRectF tile(0, _tops[i] - _offset, tileWidth(), _heights[i]);
    a11y::PaintedNode n;
    if (key.endsWith(QLatin1String("/checklist"))) {
        if (l.checklist.isEmpty()) return std::nullopt;
        const bool open = checklistOpen(card.uid);
        n.name = checklistCounter(card.checkListCompleted, card.checkListAll);
        n.role = QAccessible::Button;
        n.state.expandable = true;
        n.state.expanded = open;
        n.state.collapsed = !open;
        n.rect = l.checklist.translated(tile.topLeft()).toAlignedRect();
        n.actions = {QAccessibleActionInterface::pressAction()};
        return n;
    }
    // cardNodeUid cuts off whatever follows the slash, so without this check an unknown child key
    // would be answered with its card.
    if (key.contains(QLatin1Char('/'))) return std::nullopt;
    n.name = card.name;
    n.role = QAccessible::ListItem;
    n.state.focusable = true;
    // The dragged card is still in _cards but paintEvent leaves it out, so its node is kept and
    // marked invisible.
    if (_ownDragged && _ownDragged->uid == card.uid) n.state.invisible = true;
    n.rect = tile.toAlignedRect();
    n.actions = {QAccessibleActionInterface::pressAction()};
    return n;
}

// The action's name is ignored because both kinds of node offer nothing but a press. The press
// does what a click on the same place does in mouseReleaseEvent.
void KanbanCardList::nodeAction(const QString &key, const QString &) {
    const int i = indexOf(cardNodeUid(key));
    if (i < 0) return;
    if (key.endsWith(QLatin1String("/checklist"))) {
        if (!layoutOf(i).checklist.isEmpty()) toggleChecklist(_cards[i].uid);
        return;
    }
    if (_host) _host->cardTapped(_cards[i]);
}

void KanbanCardList::setZoom(double zoom) {
    if (qFuzzyCompare(zoom, _zoom)) return;
    _zoom = zoom;
    relayout();
}

// Nothing is measured or painted by the role; canDragCards reads it afresh at the next pointer
// movement or hover.
void KanbanCardList::setRole(BoardUserRole role) { _role = role; }
void KanbanCardList::setPreferences(PreferencesStore *prefs) {
    _prefs = prefs;
    // The store decides which checklists are open, and an open one changes the tile's layout.
    relayout();
}

void KanbanCardList::setBackground(std::function<QColor()> colour) {
    _backgroundOf = std::move(colour);
    refreshBackground();
}

void KanbanCardList::refreshBackground(bool repaint) {
    // Remembered even when the colour turns out the same, or paintEvent would find the look
    // outdated at every pass.
    _backgroundLook = &kit::palette();
    const QColor colour = _backgroundOf ? _backgroundOf() : QColor();
    // A translucent colour lets what lies beneath show through, so the parents paint it.
    const bool opaque = colour.isValid() && colour.alpha() == 255;
    const bool wasOpaque = testAttribute(Qt::WA_OpaquePaintEvent);
    if (colour == _background && opaque == wasOpaque) return;
    _background = colour;
    // With this attribute Qt paints nothing beneath the widget, so it may be set only while
    // paintEvent fills the whole region with a solid colour.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    // The parent was not painting under the list until now, so it has to be asked to.
    if (wasOpaque && !opaque && parentWidget()) parentWidget()->update(geometry());
    // paintEvent passes false because it is about to use the new colour anyway; a change of
    // opacity still needs another pass, as the parents take part differently then.
    if (repaint || opaque != wasOpaque) update();
}

bool KanbanCardList::canDragCards() const { return _interactive && _role != BoardUserRole::reader; }

// The floor keeps the measuring sane while the list has no real width yet; a tile can thus be
// wider than a very narrow list.
double KanbanCardList::tileWidth() const { return std::max(40.0, double(width())); }

// The result refers to an entry of _measured, so it should be used before the cards are set or
// measured again. The whole card is compared, not just its uid, so an edited card is measured anew
// although its uid stayed.
const CardTileLayout &KanbanCardList::layoutOf(int index) const {
    const CardElement &card = _cards[index];
    // The stored checklist state is read only for a card with a checklist: a relayout measures
    // every card of the column, on every frame of a drop gap's motion too.
    const bool open = card.checkListAll != 0 && checklistOpen(card.uid);
    auto it = _measured.find(card.uid);
    if (it == _measured.end() || it->width != tileWidth() || it->zoom != _zoom || it->open != open ||
        !(it->card == card)) {
        Measured m{card, tileWidth(), _zoom, open, layoutCardTile(card, tileWidth(), _zoom, open)};
        it = _measured.insert(card.uid, std::move(m));
    }
    return it->layout;
}

void KanbanCardList::measureGapHeight() {
    if (!_dragged) return; // a closing gap keeps the height it had
    // A card from another column is measured once for the whole drag, not at every frame of a
    // gap's motion.
    if (_gapMeasured.uid == _dragged->uid && _gapMeasured.width == tileWidth() && _gapMeasured.zoom == _zoom &&
        _gapMeasured.generation == _measureGeneration)
        return;
    const int i = indexOf(_dragged->uid);
    // A card of this column keeps its real height, open checklist included; one from elsewhere is
    // measured with its checklist closed. With the spacing added, a fully open gap takes exactly
    // the room of the tile and the spacing below it.
    _gapHeight =
            (i >= 0 ? _heights[i] : layoutCardTile(*_dragged, tileWidth(), _zoom, false).height) + kCardGap * _zoom;
    _gapMeasured = {_dragged->uid, tileWidth(), _zoom, _measureGeneration};
}

void KanbanCardList::relayout() {
    // Every tile measured again (a tile's layout is kept while its card, width, zoom and
    // checklist state stay the same), then placed.
    _heights.resize(_cards.size());
    for (int i = 0; i < _cards.size(); ++i) _heights[i] = layoutOf(i).height;
    // Must come before placeItems: the new generation makes measureGapHeight drop a height taken
    // from the old measurements.
    ++_measureGeneration;
    placeItems();
    update();
}

void KanbanCardList::placeItems() {
    // The tiles keep their measured heights: a gap's motion, the hover and the drag only move
    // them, so only the band from the first tile that moved down to the list's foot is painted
    // again.
    const QList<double> before = _tops;
    const double contentBefore = before.isEmpty() ? 0 : contentHeight();
    const bool markBefore = !before.isEmpty() && maxOffset() > 0;
    _tops.resize(_cards.size() + 1);
    const int own = ownIndex();
    const double gap = kCardGap * _zoom;
    measureGapHeight();
    double y = 6 * _zoom; // the first item's top gap
    // One round more than there are cards, for the foot of the last one. With a spacing of 8 at
    // zoom 1, two tiles of height 50 get the tops 6 and 64 and the foot 122. A gap of height 58,
    // half open before the second, adds 29 and gives 6, 93 and 151.
    for (int i = 0; i <= _cards.size(); ++i) {
        // A gap opens before the card of its slot; the end slot's gap lies below the last card.
        if (i != own && i < _cards.size()) y += gapOpening(i) * _gapHeight;
        _tops[i] = y;
        if (i < _cards.size()) {
            // The dragged card's own slot is its gap: open only while the pointer is over it.
            if (i == own) y += gapOpening(own) * _gapHeight;
            else y += _heights[i] + gap;
        }
    }
    const double offsetBefore = _offset;
    // Shorter content may leave the old offset beyond the new end, and setOffset clamps it against
    // the tops just placed.
    setOffset(_offset); // repaints everything when the offset had to change
    if (_offset != offsetBefore) return;
    // With another number of tops the old and new entries no longer belong to the same cards, so
    // comparing them would prove nothing.
    if (_cards.isEmpty() || before.size() != _tops.size()) return update();
    int first = 0;
    while (first < _tops.size() && _tops[first] == before[first]) ++first;
    // The end slot's gap lies below the last top; a change of the content's height moves the
    // position mark.
    const double content = contentHeight();
    if (first == _tops.size() && content == contentBefore) return;
    // The smaller of the old and the new top, so that both the place a tile left and the place it
    // took are painted.
    const double from = first < _tops.size() ? std::min(_tops[first], before[first]) : _tops.last();
    const int top = std::max(0, int(std::floor(from - _offset)));
    if (top < height()) update(QRect(0, top, width(), height() - top));
    if (content != contentBefore && (markBefore || maxOffset() > 0)) update(QRect(width() - 3, 0, 3, height()));
}

// Gives -1 when no card of this list is being dragged, and also when the dragged card has since
// vanished from _cards.
int KanbanCardList::ownIndex() const { return _ownDragged ? indexOf(_ownDragged->uid) : -1; }

bool KanbanCardList::gapAnimating() const { return _gapMotion->running(); }

// Moves the gaps to where _dragged and _hover now want them; with either missing, every gap
// closes. Without animation the state jumps and the tiles are placed at once, otherwise the motion
// calls placeItems at each step.
void KanbanCardList::retargetGap(bool animate) {
    const std::optional<int> target = _dragged && _hover ? _hover : std::nullopt;
    if (!animate) {
        _gapMotion->stop();
        _gapOpen.clear();
        _gapFrom.clear();
        if (target) _gapOpen.insert(*target, 1.0);
        _gapTarget = target;
        placeItems();
        return;
    }
    // Already there or already on the way: starting again would begin the easing anew and stall
    // the motion.
    if (target == _gapTarget && (_gapMotion->running() || (target ? gapOpening(*target) == 1.0 : _gapOpen.isEmpty())))
        return;
    _gapTarget = target;
    // Starting from the present openings lets a retarget in mid-motion go on without a jump. If
    // slot 1 stands at 0.4 and the target becomes slot 3, then at p = 0.5 slot 1 is at 0.2 and
    // slot 3 at 0.5.
    _gapFrom = _gapOpen;
    if (target && !_gapFrom.contains(*target)) _gapFrom.insert(*target, 0.0);
    _gapMotion->start([this](double p) {
        _gapOpen.clear();
        for (auto it = _gapFrom.cbegin(); it != _gapFrom.cend(); ++it) {
            const double to = _gapTarget && *_gapTarget == it.key() ? 1.0 : 0.0;
            const double v = it.value() + (to - it.value()) * p;
            // Closed gaps are left out, so an empty _gapOpen means that nothing is open; the early
            // return above counts on that.
            if (v > 0) _gapOpen.insert(it.key(), v);
        }
        placeItems();
    });
}

// The index equal to the number of cards is valid and gives the foot of the last item; anything
// outside is clamped.
double KanbanCardList::itemTop(int index) const { return _tops.value(std::clamp(index, 0, int(_cards.size()))); }

// The distance to the next top, so it includes the spacing and any open gap between them, unlike
// the tile's own height in _heights.
double KanbanCardList::itemHeight(int index) const {
    if (index < 0 || index >= _cards.size()) return 0;
    return _tops[index + 1] - _tops[index];
}

double KanbanCardList::contentHeight() const {
    double end = _tops.value(_cards.size());
    if (_cards.isEmpty()) {
        // An empty column's drop area grows from its own height to the dragged card's.
        const double open = gapOpening(0);
        // At opening 0 this is the empty height and at 1 the gap's; at 0.5 it lies halfway
        // between. paintEvent takes the closing 6 off again to get the drop area alone.
        return end + kEmptyDropHeight + (_gapHeight - kEmptyDropHeight) * open + 6;
    }
    end += gapOpening(int(_cards.size())) * _gapHeight;
    return end + 6; // bottom padding
}

double KanbanCardList::maxOffset() const { return std::max(0.0, contentHeight() - height()); }

// The wheel, both timers and placeItems all scroll through here, which keeps the offset between 0
// and maxOffset. The signal goes out only on a real change.
void KanbanCardList::setOffset(double offset) {
    const double o = std::clamp(offset, 0.0, maxOffset());
    if (o == _offset) return;
    _offset = o;
    update();
    Q_EMIT offsetChanged(_offset);
}

// Alignment 0 brings the item's top to the list's top edge, 1 brings it to the foot: a top of 900
// in a list 400 high gives 900 and 500. The result is not clamped.
double KanbanCardList::offsetForIndex(int index, double alignment) const {
    return itemTop(index) - alignment * height();
}

// In global coordinates, and for a card that is partly visible as well; the rectangle is not cut
// to the list.
std::optional<QRectF> KanbanCardList::paintedCardRect(int index) const {
    if (index < 0 || index >= _cards.size()) return std::nullopt;
    const double top = _tops[index] - _offset;
    const double h = _heights[index];
    if (top + h < 0 || top > height()) return std::nullopt; // not laid out: scrolled away
    const QPointF g = mapToGlobal(QPointF(0, top));
    return QRectF(g, QSizeF(tileWidth(), h));
}

int KanbanCardList::indexOf(const QString &cardUid) const { return _indexOf.value(cardUid, -1); }

// The slot is the index of the first card whose middle lies below the pointer, from 0 to the
// number of cards. For tiles of height 50 at 6 and 64 the middles are 31 and 89: y = 40 gives 1
// and y = 100 gives 2. The tops include the open gap, so a pointer inside the gap before card i
// still gets i and the gap does not flicker.
int KanbanCardList::dropSlotAt(QPoint global) const {
    const int own = _dragged ? indexOf(_dragged->uid) : -1;
    // Only the tiles painted now count, and they lie between the list's top and foot: the walk
    // starts at the tile under the top edge and stops below the foot.
    const double y = global.y() - mapToGlobal(QPointF(0, 0)).y();
    for (int i = _cards.isEmpty() ? 0 : std::max(0, itemAt(_offset) - 1); i < _cards.size(); ++i) {
        if (i == own && gapOpening(own) == 0) continue; // a collapsed own slot has no height
        const double top = _tops[i] - _offset;
        const double h = _heights[i];
        if (top > height()) break; // this one and all below are scrolled away
        if (top + h < 0) continue; // scrolled away above
        if (y < top + h / 2) return i;
    }
    return int(_cards.size());
}

void KanbanCardList::hoverAt(QPoint global, const CardElement &dragged) {
    if (!canDragCards()) return;
    // Just the list under the pointer may scroll, and the one the drag came from is not otherwise
    // told here that the pointer has moved on.
    stopAutoScrollOfOtherLists();
    const bool newCard = !_dragged || _dragged->uid != dragged.uid;
    _dragged = dragged;
    // Placing the items also measures the gap for the new card, so the lookup and the motion below
    // work with its height.
    if (newCard) placeItems();
    const int slot = dropSlotAt(global);
    if (!_hover || *_hover != slot) {
        _hover = slot;
        retargetGap(true);
    }
    // Done on every move, not just on a change of slot: the pointer can enter an edge zone while
    // staying over the same card.
    updateVerticalAutoScroll(global);
}

void KanbanCardList::clearHover() {
    if (!_hover && !_dragged) return;
    _hover.reset();
    _dragged = _ownDragged; // the own slot stays collapsed while the drag goes on
    retargetGap(true);
}

void KanbanCardList::setDraggedFromHere(std::optional<CardElement> card) {
    _ownDragged = card;
    _dragged = card;
    // The card's gap stays where it was when the drag starts; the end of a drag takes every gap
    // away at once.
    _hover = card ? std::optional<int>(indexOf(card->uid)) : std::nullopt;
    // No motion is needed: the open gap is as high as the tile with its spacing, so the neighbours
    // stay where they are when the card is picked up.
    retargetGap(false);
    update(); // the card leaves its place, or takes it again
}

// Ends the hover and returns the slot, counted with the dropped card still in the list, or nothing
// when the order would not change. _ownDragged is left alone, so the card stays unpainted until
// setDraggedFromHere clears it.
std::optional<int> KanbanCardList::takeDrop(QPoint global, const CardElement &dropped) {
    // Read before the hover is reset, so the card lands in the gap the user saw; the pointer's
    // position counts only when there was no hover.
    std::optional<int> slot = _hover;
    if (!slot) slot = dropSlotAt(global);
    stopVerticalAutoScroll();
    const int own = indexOf(dropped.uid);
    _hover.reset();
    _dragged.reset();
    retargetGap(false);
    if (!slot) return std::nullopt;
    const int s = std::clamp(*slot, 0, int(_cards.size()));
    // In A, B, C the card B has index 1. Slot 1 is before itself and slot 2 is before C, and both
    // leave the order as it is.
    if (own != -1 && (s == own || s == own + 1)) return std::nullopt; // dropped in place
    return s;
}

// ---- vertical auto-scroll ----

void KanbanCardList::updateVerticalAutoScroll(QPoint global) {
    // Kept for autoScrollTick, which has to find the slot again while the pointer rests and sends
    // no events.
    _lastDragPoint = global;
    VerticalAutoScroll d = VerticalAutoScroll::idle;
    if (height() > 0 && isVisible()) {
        const double y = mapFromGlobal(global).y();
        // In a list 600 high the zones are y below 60 and y above 540. A pointer beyond the top or
        // the foot counts too.
        if (y < 0.1 * height()) d = VerticalAutoScroll::up;
        else if (y > 0.9 * height()) d = VerticalAutoScroll::down;
    }
    // The running timer is left alone, since a restart at each pointer move would keep putting off
    // the next tick.
    if (d == _direction) return;
    stopVerticalAutoScroll();
    _direction = d;
    if (d != VerticalAutoScroll::idle) _autoScroll->start(kAutoScrollTickMs, [this] { autoScrollTick(); });
}

void KanbanCardList::autoScrollTick() {
    if (_direction == VerticalAutoScroll::idle) return;
    const double step = _direction == VerticalAutoScroll::up ? -kAutoScrollStep : kAutoScrollStep;
    const double target = std::clamp(_offset + step, 0.0, maxOffset());
    if (target == _offset) return; // at an end the timer ticks on without effect
    setOffset(target);
    // The cards move under a resting pointer, so the slot beneath it can change without any mouse
    // event.
    if (_dragged && _hover) {
        const int slot = dropSlotAt(_lastDragPoint);
        if (slot != *_hover) {
            _hover = slot;
            retargetGap(true);
        }
    }
}

void KanbanCardList::stopVerticalAutoScroll() {
    _autoScroll->stop();
    _direction = VerticalAutoScroll::idle;
}

void KanbanCardList::stopAutoScrollOfOtherLists() {
    for (auto *l : liveLists())
        if (l != this) l->stopVerticalAutoScroll();
}

// ---- checklist state ----

QString KanbanCardList::checklistKey(const QString &boardUid, const QString &cardUid) {
    // These strings are the stored key: change a part of it and the states saved so far are no
    // longer found.
    return QStringLiteral("kanban_checklist_expanded:") + boardUid + QLatin1Char(':') + cardUid +
            QStringLiteral(":checklist_expanded");
}

// No store, no stored value and a failed read all count as closed, so measuring and painting go on
// in each case.
bool KanbanCardList::checklistOpen(const QString &cardUid) const {
    if (!_prefs) return false;
    try {
        return _prefs->getBool(checklistKey(_boardUid, cardUid)).value_or(false);
    } catch (const std::exception &) {
        return false;
    }
}

void KanbanCardList::toggleChecklist(const QString &cardUid) {
    if (!_prefs) return;
    const bool open = !checklistOpen(cardUid);
    // The write is not waited for. relayout reads the state back through checklistOpen, so the
    // tile changes its height at once only if getBool already gives the new value.
    async::detach(_prefs->setValue(checklistKey(_boardUid, cardUid), PrefValue(open)),
                  QStringLiteral("Storing the checklist state"));
    relayout();
}

// ---- painting ----

QString KanbanCardList::coverPath(const CardElement &card) const {
    if (card.coverFileUid.isEmpty() || card.coverFileName.isEmpty() || _coverFolder.isEmpty()) return {};
    // If join yields no path from these parts, the result is empty and the card is painted as one
    // without a cover.
    return safe_path::join(_coverFolder, card.coverFileUid, safe_path::Kind::Uid, card.coverFileName,
                           safe_path::Kind::Name)
            .value_or(QString());
}

QPixmap KanbanCardList::coverOf(int index) const {
    const QString path = coverPath(_cards[index]);
    if (path.isEmpty()) return {};
    // Decoded as large as the tile's cover box in device pixels, no larger.
    const QRectF box = layoutOf(index).cover;
    const qreal dpr = devicePixelRatioF();
    // Rounded up so the picture is never smaller than its box: 200.5 units at a ratio of 1.5 are
    // 300.75 device pixels, asked for as 301.
    return CoverPictures::instance().picture(
            path, QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))));
}

// Every list hears of every arrival, so it repaints only if one of its cards uses that path. The
// repaint then finds another cover key in tilePicture and draws that tile again.
void KanbanCardList::coverArrived(const QString &path) {
    for (const auto &card : std::as_const(_cards))
        if (coverPath(card) == path) {
            update();
            return;
        }
}

QPixmap KanbanCardList::tileImage(int index) const {
    if (index < 0 || index >= _cards.size()) return {};
    // The picture the list paints the tile from, drawn again only when it is out of date.
    const bool open = _cards[index].checkListAll != 0 && checklistOpen(_cards[index].uid);
    return tilePicture(index, coverOf(index), open, lookNow());
}

// What a tile's picture depends on besides the card, its layout and its cover. The palette is
// compared by address. paintEvent gathers this once for all the tiles of a pass.
KanbanCardList::Look KanbanCardList::lookNow() const {
    return {devicePixelRatioF(), &kit::palette(), kit::textScale(), kit::language()};
}

QPixmap KanbanCardList::renderTile(int index, const QPixmap &cover, bool open) const {
    const auto &l = layoutOf(index);
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels and then given the ratio, so the painter goes on in the tile's own
    // units: a width of 240 at 1.25 becomes 300 pixels.
    QPixmap pix(QSize(int(std::ceil(l.width * dpr)), int(std::ceil(l.height * dpr))));
    pix.setDevicePixelRatio(dpr);
    // A new QPixmap has undefined contents, and whatever the tile leaves uncovered must show the
    // list's background.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    paintCardTile(p, {0, 0}, _cards[index], l, TilePaintOptions{_zoom, open, cover.isNull() ? nullptr : &cover, 1});
    return pix;
}

// Anything that changes what a tile shows has to be among the values compared here, or an outdated
// picture stays on screen.
const QPixmap &KanbanCardList::tilePicture(int index, const QPixmap &cover, bool open, const Look &now) const {
    const CardElement &card = _cards[index];
    const CardTileLayout &l = layoutOf(index);
    const qreal dpr = now.dpr;
    const void *look = now.palette;
    const double scale = now.textScale;
    const QString &language = now.language;
    const qint64 coverKey = cover.isNull() ? 0 : cover.cacheKey();
    auto it = _pictures.find(card.uid);
    if (it == _pictures.end() || it->width != l.width || it->zoom != _zoom || it->open != open ||
        it->cover != coverKey || it->dpr != dpr || it->look != look || it->textScale != scale ||
        it->language != language || !(it->card == card)) {
        TilePicture t{card, l.width, _zoom, open, coverKey, dpr, look, scale, language, renderTile(index, cover, open)};
        it = _pictures.insert(card.uid, std::move(t));
    }
    // Marked on a hit as well, since paintEvent clears by this number once there are more than 64
    // pictures. One marked 10 survives pass 12 and goes in pass 13; a pass that repaints one small
    // region counts too.
    it->painted = _paintPass;
    return it->picture;
}

void KanbanCardList::paintEvent(QPaintEvent *e) {
    ++_paintPass;
    if (_backgroundLook != &kit::palette()) refreshBackground(false); // painted in the new look's colour now
    QPainter p(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) p.fillRect(e->rect(), _background);
    p.setRenderHint(QPainter::Antialiasing);
    const int own = ownIndex();
    if (_cards.isEmpty()) {
        // The drop area of an empty column.
        const double top = itemTop(0) - _offset;
        const double h = contentHeight() - itemTop(0) - 6;
        if (_dragged && !_hover)
            p.fillRect(QRectF(0, top, width(), h),
                       kit::withOpacity(kit::role(AppColorRole::boardTileBackground), 0.25));
        return;
    }
    // Only the tiles under the region to repaint: a drag mirror passing over the list asks for
    // its own rectangle, not for the whole column.
    const QRect dirty = e->rect();
    const int first = std::max(0, itemAt(_offset + dirty.top()));
    const Look look = lookNow();
    for (int i = first; i < _cards.size(); ++i) {
        const double top = _tops[i] - _offset;
        if (top > dirty.bottom() + 1) break;
        if (i == own) continue;                        // the dragged card leaves a gap, not a picture
        if (top + _heights[i] < dirty.top()) continue; // the gap above a tile was asked for
        const bool open = _cards[i].checkListAll != 0 && checklistOpen(_cards[i].uid);
        p.drawPixmap(QPointF(0, top), tilePicture(i, coverOf(i), open, look));
        // Drawn over the picture and not into it, so people coming and going do not make the
        // cached tile outdated.
        if (_host) paintPresenceStack(p, QPointF(tileWidth(), top), _host->presenceOn(_cards[i].uid), _zoom);
    }
    // The pictures of tiles scrolled far away go, so a long column keeps a screenful or so.
    if (_pictures.size() > 64)
        for (auto it = _pictures.begin(); it != _pictures.end();)
            it = it->painted + 2 < _paintPass ? _pictures.erase(it) : std::next(it);
    // Also keeps the division by maxOffset below from meeting a zero.
    if (maxOffset() > 0) {
        // A thin position mark at the right edge.
        const double h = std::max(24.0, height() * height() / contentHeight());
        const double y = (height() - h) * (_offset / maxOffset());
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(kit::textColor(), 0.25));
        p.drawRoundedRect(QRectF(width() - 3, y, 3, h), 1.5, 1.5);
    }
}

// A new width measures every tile again. A new height alone finds the kept layouts and matters for
// the offset's limit.
void KanbanCardList::resizeEvent(QResizeEvent *) { relayout(); }

// Finds the last card whose top is at or above listY; the end entry of _tops is left out of the
// search. For tops 6 and 64, 63 gives 0 and 64 gives 1. Positions above the first or below the
// last card are clamped to it, so the caller must check for a real hit.
int KanbanCardList::itemAt(double listY) const {
    if (_cards.isEmpty()) return -1;
    auto it = std::upper_bound(_tops.begin(), _tops.end() - 1, listY);
    return std::clamp(int(it - _tops.begin()) - 1, 0, int(_cards.size()) - 1);
}

// ---- the pointer ----

void KanbanCardList::mousePressEvent(QMouseEvent *e) {
    // The animation is left to the next line, which stops it whether or not a creation scroll was
    // running. Both happen for any button.
    cancelCreationScroll(QStringLiteral("ручное касание"), false);
    stopAnimation(); // a touch stops the list where it is
    if (e->button() != Qt::LeftButton) return;
    const double y = e->position().y() + _offset;
    const int i = itemAt(y);
    _pressIndex = -1;
    // itemAt also answers for the spacing and for open gaps, so a press there must not count as a
    // press on the card above.
    if (i >= 0 && y >= _tops[i] && y < _tops[i] + layoutOf(i).height) _pressIndex = i;
    _pressAt = e->position().toPoint();
    _dragging = false;
}

void KanbanCardList::mouseMoveEvent(QMouseEvent *e) {
    if (!_pressAt || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint global = e->globalPosition().toPoint();
    if (!_dragging) {
        if (_pressIndex < 0 || !canDragCards() || !_host ||
            (e->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        _dragging = true;
        // A copy, so it stays valid even if the list is given other cards during the host's call.
        const CardElement card = _cards[_pressIndex];
        cancelCreationScroll(QStringLiteral("началось перетаскивание"));
        _host->cardDragStarted(this, card, global);
        return;
    }
    _host->cardDragMoved(global);
}

void KanbanCardList::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !_pressAt) return;
    const bool dragging = _dragging;
    const int index = _pressIndex;
    const QPoint local = e->position().toPoint();
    // The press is cleared before the host is called, so whatever that call sets off finds no
    // press or drag still pending.
    _pressAt.reset();
    _dragging = false;
    _pressIndex = -1;
    if (dragging) {
        stopVerticalAutoScroll();
        if (_host) _host->cardDragEnded(e->globalPosition().toPoint());
        return;
    }
    // The cards may have been replaced between press and release, so the index is checked against
    // the present list.
    if (index < 0 || index >= _cards.size()) return;
    const CardTileLayout &l = layoutOf(index);
    // The point of release in the tile's coordinates: y = 100 at offset 50 over a tile with top 64
    // is 86 inside it.
    const QPointF inTile(local.x(), local.y() + _offset - _tops[index]);
    if (!l.checklist.isEmpty() && l.checklist.contains(inTile)) {
        toggleChecklist(_cards[index].uid);
        return;
    }
    if (_host) _host->cardTapped(_cards[index]);
}

void KanbanCardList::wheelEvent(QWheelEvent *e) {
    if (_creationRunning) cancelCreationScroll(QStringLiteral("ручная прокрутка"));
    // Touchpads give pixels, which are used as they are. A wheel gives angles, and one notch of
    // 120 scrolls by 48.
    const double dy = e->pixelDelta().isNull() ? e->angleDelta().y() / 120.0 * 48 : e->pixelDelta().y();
    if (dy == 0) {
        // A purely sideways movement is left to the parent, to which Qt passes an ignored wheel
        // event.
        e->ignore();
        return;
    }
    setOffset(_offset - dy);
    // Accepted at either end too, where the offset did not change, so the parent does not start
    // scrolling there.
    e->accept();
}

// ---- the scroll to a new card ----

void KanbanCardList::handleCreationScroll(const LoadedKanbanState &state) {
    // A missing target is replaced by a string of one NUL character, which matches no ordinary
    // column uid, so such a state scrolls no list.
    if (!_interactive || state.boardUuid != _boardUid ||
        state.targetColumnId.value_or(QString(QChar(0))) != _columnUid || !state.cardScrollRequest)
        return;
    const auto &request = *state.cardScrollRequest;
    // A later state can still carry the request already served; without the remembered uid each
    // one would scroll the list again.
    if (_lastRequested && *_lastRequested == request.cardUid) return; // the same request again
    // Has to come before the generation is read below: cancelling raises it, and a number taken
    // earlier would make the new run discard itself.
    cancelCreationScroll(QStringLiteral("новая карточка"));
    _lastRequested = request.cardUid;
    _creationRunning = true;
    const quint64 generation = _creationGeneration;
    const QString uid = request.cardUid;
    const bool atTop = request.atTop;
    kit::addPostFrameCallback(this, [this, uid, atTop, generation] { runCreationScroll(uid, atTop, generation); });
}

void KanbanCardList::cancelCreationScroll(const QString &reason, bool stopAnimation) {
    // Raised even when nothing runs, so that any callback still holding the old number gives up.
    ++_creationGeneration;
    if (!_creationRunning) return;
    _creationRunning = false;
    if (stopAnimation) this->stopAnimation();
    scrollLog(QStringLiteral("Прервано: ") + reason);
}

void KanbanCardList::finishCreationScroll(quint64 generation) {
    // An outdated run must not clear the flag of the newer one that has replaced it.
    if (generation == _creationGeneration) _creationRunning = false;
}

void KanbanCardList::runCreationScroll(QString cardUid, bool atTop, quint64 generation) {
    if (generation != _creationGeneration) return finishCreationScroll(generation);
    const int i = indexOf(cardUid);
    // The request is not tried again later, as its uid is already in _lastRequested.
    if (i < 0 || (_host && _host->cardDragInProgress())) {
        scrollLog(QStringLiteral("Пропущено: карточка скрыта или идёт перетаскивание"));
        return finishCreationScroll(generation);
    }
    const QString way = atTop ? QStringLiteral("вверх") : QStringLiteral("вниз");
    scrollLog(QStringLiteral("Начало: ") + way);
    const bool atEdge = atTop ? i == 0 : i == _cards.size() - 1;
    // For a card added below, the next item's top is put at the list's foot, so the card and its
    // spacing end there: 900 in a list 400 high gives 500.
    double target = atTop ? offsetForIndex(i, 0) : offsetForIndex(i + 1, 1);
    // The first and the last card go to the very end of the range, so the padding beyond them
    // shows as well.
    if (atEdge) target = atTop ? 0 : maxOffset();
    target = std::clamp(target, 0.0, maxOffset());
    // Judges the outcome after the scroll, or at once when none is needed. The index is looked up
    // again because the cards may have changed during the animation.
    auto check = [this, cardUid, atTop, generation, way, target] {
        if (generation != _creationGeneration) return;
        const int now = indexOf(cardUid);
        if (now < 0) {
            scrollLog(QStringLiteral("Прервано: карточка больше не видна"));
            return finishCreationScroll(generation);
        }
        const auto rect = paintedCardRect(now);
        const QRectF list(mapToGlobal(QPointF(0, 0)), QSizeF(size()));
        const double edge = rect ? (atTop ? rect->top() : rect->bottom()) : -1e9;
        // The half unit on either side absorbs rounding between fractional tile positions and
        // whole pixels.
        const bool reached = rect && edge >= list.top() - 0.5 && edge <= list.bottom() + 0.5;
        const bool settled = std::abs(_offset - target) < 0.5;
        scrollLog(reached && settled ? QStringLiteral("Завершено: ") + way
                                     : QStringLiteral("Прервано: созданная карточка не достигла видимой границы"));
        finishCreationScroll(generation);
    };
    if (maxOffset() > 0.5 && std::abs(_offset - target) >= 0.5) animateTo(target, 300, check);
    else check();
}

// done is called only when the motion reaches its end; stopping the animation earlier drops it.
void KanbanCardList::animateTo(double target, int ms, std::function<void()> done) {
    stopAnimation();
    const double from = _offset;
    auto elapsed = std::make_shared<int>(0);
    // Progress counts ticks, not the clock: 300 ms take 19 ticks, as 18 make 288 and the 19th
    // makes 304, which is capped at 1. Late ticks lengthen the motion and do not make it jump.
    _animation->start(16, [this, from, target, ms, elapsed, done] {
        *elapsed += 16;
        const double t = std::min(1.0, double(*elapsed) / ms);
        setOffset(from + (target - from) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t));
        if (t >= 1.0) {
            // Stopped before done runs, so an animation started from there would not be stopped by
            // this line.
            _animation->stop();
            done();
        }
    });
}

void KanbanCardList::stopAnimation() { _animation->stop(); }

} // namespace vel::kanban_ui
