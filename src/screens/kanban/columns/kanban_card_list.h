#pragma once

// The vertical list of one column's visible cards. Tiles are painted, not widgets, so a column of
// any length costs one widget; every card is addressable by index. The list is the source of a
// card drag (press, move past the drag distance, release: the pointer stays grabbed by the list
// for the whole drag) and a drop target that opens a gap where the card would land. It scrolls
// itself while a card is held near its top or bottom edge, and scrolls a newly created card into
// view, yielding to any touch, drag or wheel turn of the user.

#include "core/helpers/enums.h"
#include "domain/models/boards/board_elements.h"
#include "screens/kanban/columns/card_tile.h"
#include "screens/widgets/accessibility/painted_nodes.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vel {
struct LoadedKanbanState;
class PreferencesStore;
} // namespace vel

namespace vel::kanban_ui {

class KanbanTicker;
class KanbanMotion;

// What the list tells the strip that hosts it.
class CardDragHost {
public:
    virtual ~CardDragHost() = default;
    virtual void cardDragStarted(class KanbanCardList *source, const CardElement &card, QPoint global) = 0;
    virtual void cardDragMoved(QPoint global) = 0;
    virtual void cardDragEnded(QPoint global) = 0;
    virtual void cardTapped(const CardElement &card) = 0;
    virtual bool cardDragInProgress() const = 0;
    // Who has the card open (a name, or the e-mail without one, each), drawn over its tile.
    virtual QStringList presenceOn(const QString &cardUid) const {
        (void)cardUid;
        return {};
    }
};

enum class VerticalAutoScroll { idle, up, down };

// Each card is an accessible node ("C:<uid>"), its checklist indicator a child ("C:<uid>/checklist").
class KanbanCardList : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    static constexpr int kAutoScrollTickMs = 50;
    static constexpr double kAutoScrollStep = 25;
    static constexpr double kEmptyDropHeight = 56;
    static constexpr double kCardGap = 6;
    static constexpr int kGapAnimationMs = 150;

    KanbanCardList(QString boardUid, QString columnUid, bool interactive, CardDragHost *host,
                   QWidget *parent = nullptr);
    ~KanbanCardList() override;

    const QString &columnUid() const { return _columnUid; }
    void setCards(QList<CardElement> visible);
    const QList<CardElement> &cards() const { return _cards; }
    void setZoom(double zoom);
    void setRole(BoardUserRole role);
    // The folder of cover pictures ("<file uid>/<file name>").
    void setCoverFolder(const QString &folder) { _coverFolder = folder; }
    // Where the open/closed state of each card's checklist is kept across runs.
    void setPreferences(PreferencesStore *prefs);
    // The colour of the column behind the list. An opaque one the list paints itself, so that a
    // repaint of the list (a drop gap's motion, the drag mirror passing over it) draws only the
    // list and never the column, the screen and the window beneath it. Asked again by
    // refreshBackground() and at the first paint in a new look.
    void setBackground(std::function<QColor()> colour);
    void refreshBackground(bool repaint = true);
    bool canDragCards() const;

    // ---- index-addressable geometry (list coordinates, before scrolling) ----
    int count() const { return int(_cards.size()); }
    double itemTop(int index) const;    // index == count(): the end slot
    double itemHeight(int index) const; // the tile with its gap below
    double contentHeight() const;
    double offset() const { return _offset; }
    double maxOffset() const;
    void setOffset(double offset);
    // Puts item index at fraction alignment of the height (0: top edge, 1: bottom edge).
    double offsetForIndex(int index, double alignment) const;
    void jumpToIndex(int index, double alignment) { setOffset(offsetForIndex(index, alignment)); }
    // The card's rectangle in global coordinates as painted now; none when it is scrolled away.
    std::optional<QRectF> paintedCardRect(int index) const;

    // ---- drop target ----
    // The slot (0..count) before the first card whose middle lies below the pointer.
    int dropSlotAt(QPoint global) const;
    void hoverAt(QPoint global, const CardElement &dragged);
    void clearHover();
    std::optional<int> hoverIndex() const { return _hover; }
    // A drop at the pointer: the slot the card lands in, or none for a drop in place (on its own
    // slot or the next one) and a drop without a slot. Clears the gap.
    std::optional<int> takeDrop(QPoint global, const CardElement &dropped);
    // The dragged card's own slot collapses while it is dragged from here.
    void setDraggedFromHere(std::optional<CardElement> card);
    // How far the gap at a slot is open now (0 closed, 1 as tall as the dragged card): gaps open
    // and close over 150 ms (ease-in-out); a drop or a cancelled drag takes them away at once.
    double gapOpening(int slot) const { return _gapOpen.value(slot, 0.0); }
    bool gapAnimating() const;

    // ---- vertical auto-scroll ----
    void updateVerticalAutoScroll(QPoint global);
    void stopVerticalAutoScroll();
    VerticalAutoScroll autoScrollDirection() const { return _direction; }
    // Stops every other live list's auto-scroll (the list under the pointer does so).
    void stopAutoScrollOfOtherLists();
    static int liveListsOf(const QString &columnUid);

    // ---- the scroll to a newly created card ----
    void handleCreationScroll(const LoadedKanbanState &state);
    void cancelCreationScroll(const QString &reason, bool stopAnimation = true);
    bool creationScrollRunning() const { return _creationRunning; }

    // Whether the card's checklist list is open (kept per board and card).
    bool checklistOpen(const QString &cardUid) const;
    void toggleChecklist(const QString &cardUid);
    static QString checklistKey(const QString &boardUid, const QString &cardUid);
    // The tile as the drag mirror shows it.
    QPixmap tileImage(int index) const;
    int indexOf(const QString &cardUid) const;

    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    int nodeIndex(const QString &parent, const QString &key) const override;
    QString nodeParent(const QString &key) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::List; }
    QString widgetName() const override;

Q_SIGNALS:
    void offsetChanged(double offset);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;

private:
    struct Measured {
        CardElement card;
        double width = 0, zoom = 0;
        bool open = false;
        CardTileLayout layout;
    };
    // A painted tile, kept while the card, its layout, its cover and the look stay the same: a
    // drag repaints the columns under the pointer on every move, and a tile's text layout costs
    // far more than drawing its picture.
    struct TilePicture {
        CardElement card;
        double width = 0, zoom = 0;
        bool open = false;
        qint64 cover = 0;
        qreal dpr = 1;
        const void *look = nullptr;
        double textScale = 1;
        QString language;
        QPixmap picture;
        quint64 painted = 0; // the paint pass that last drew it
    };
    // What a tile's picture depends on beyond its card, read once for a whole paint.
    struct Look {
        qreal dpr = 1;
        const void *palette = nullptr;
        double textScale = 1;
        QString language;
    };
    Look lookNow() const;
    const QPixmap &tilePicture(int index, const QPixmap &cover, bool open, const Look &look) const;
    QPixmap renderTile(int index, const QPixmap &cover, bool open) const;
    const CardTileLayout &layoutOf(int index) const;
    double tileWidth() const;
    // Measures every tile again and places them.
    void relayout();
    // Places the measured tiles around the gaps; repaints only what moved.
    void placeItems();
    int ownIndex() const;
    int itemAt(double listY) const;
    // The cover's file ("<folder>/<file uid>/<file name>"), empty without one.
    QString coverPath(const CardElement &card) const;
    QPixmap coverOf(int index) const;
    void coverArrived(const QString &path);
    void autoScrollTick();
    void runCreationScroll(QString cardUid, bool atTop, quint64 generation);
    void finishCreationScroll(quint64 generation);
    void animateTo(double target, int ms, std::function<void()> done);
    // Moves the gaps towards the hover slot (animated) or puts them there at once.
    void retargetGap(bool animate);
    void measureGapHeight();
    void stopAnimation();

    QString _boardUid, _columnUid;
    bool _interactive;
    CardDragHost *_host;
    QList<CardElement> _cards;
    QHash<QString, int> _indexOf; // card uid -> index in _cards
    double _zoom = 1;
    BoardUserRole _role = BoardUserRole::reader;
    QString _coverFolder;
    PreferencesStore *_prefs = nullptr;
    std::function<QColor()> _backgroundOf;
    QColor _background;                    // painted by the list when opaque
    const void *_backgroundLook = nullptr; // the look it was asked in
    mutable QHash<QString, Measured> _measured;
    mutable QHash<QString, TilePicture> _pictures;
    quint64 _paintPass = 0;
    QList<double> _tops;    // top of each item and of the end slot
    QList<double> _heights; // each tile's measured height, without its gap
    quint64 _measureGeneration = 0;
    double _offset = 0;

    // drag
    std::optional<CardElement> _dragged;    // the card over (or from) this list
    std::optional<CardElement> _ownDragged; // the card dragged from this list
    std::optional<int> _hover;
    std::optional<QPoint> _pressAt;
    int _pressIndex = -1;
    bool _dragging = false;
    QHash<int, double> _gapOpen; // slot -> the share of the gap open now
    QHash<int, double> _gapFrom; // the shares when the running gap motion began
    std::optional<int> _gapTarget;
    double _gapHeight = 0; // the dragged card with its gap below; kept while a gap closes
    struct GapMeasure {
        QString uid;
        double width = 0, zoom = 0;
        quint64 generation = 0;
    } _gapMeasured;
    std::unique_ptr<KanbanMotion> _gapMotion;

    // auto-scroll
    VerticalAutoScroll _direction = VerticalAutoScroll::idle;
    std::unique_ptr<KanbanTicker> _autoScroll;
    QPoint _lastDragPoint;

    // creation scroll
    quint64 _creationGeneration = 0;
    bool _creationRunning = false;
    std::optional<QString> _lastRequested;
    std::unique_ptr<KanbanTicker> _animation;
};

} // namespace vel::kanban_ui
