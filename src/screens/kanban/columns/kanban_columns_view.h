#pragma once

// The body of the kanban screen: the strip of columns with their card lists, on the board's
// holder. The screen around it (header, search, filters, archive) owns the holder.
//
// The strip owns what the columns share: the drag of a card or a column (one grabbed pointer, a
// mirror image over the board), the horizontal auto-scroll while dragging, the reordering of
// columns, the translation of a drop in a filtered list to the column's full list, and the
// selected column, which stays in view when columns come and go.

#include "core/helpers/enums.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "screens/kanban/columns/kanban_card_list.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace vel {
class KanbanBloc;
class PreferencesStore;
class BoardsService;
class AddCardCubit;
class SettingsService;
class TimerHandle;
class UserStorage;
} // namespace vel

namespace vel {
struct KanbanPresenceUser;
}

namespace vel::kanban_ui {

class KanbanColumnWidget;
class KanbanDragMirror;
class KanbanTicker;
class KanbanMotion;

// The services the columns reach beyond their holder; by default taken from the locator.
struct KanbanColumnsServices {
    PreferencesStore *prefs = nullptr;
    BoardsService *boards = nullptr;
    SettingsService *settings = nullptr;
    UserStorage *user = nullptr;
    // A fresh card-creation holder for the add-card sheet.
    std::function<std::shared_ptr<AddCardCubit>()> addCard;
    static KanbanColumnsServices fromLocator();
};

class KanbanColumnsView : public QWidget, public CardDragHost {
    Q_OBJECT
public:
    explicit KanbanColumnsView(KanbanBloc &bloc, QWidget *parent = nullptr);
    ~KanbanColumnsView() override;

    // Scales metrics and fonts of the columns and cards (0.5 to 1).
    void setZoom(double zoom);
    double zoom() const { return _zoom; }

    // ---- what the screen gives the strip ----
    void setServices(KanbanColumnsServices services);
    void setRole(BoardUserRole role);
    BoardUserRole role() const { return _role; }
    // The board filters: the visible cards of a column's cards (all of them by default).
    using VisibleCards = std::function<QList<CardElement>(const QList<CardElement> &)>;
    void setCardFilter(VisibleCards filter);
    // Lets the cards through the filter again (its inputs changed, the holder's state did not).
    void refilter();
    void setCoverFolder(const QString &folder);
    // Told whether a card or column drag is in progress.
    void setDragActiveListener(std::function<void(bool)> listener) { _onDragActive = std::move(listener); }
    // Opens a card; without one a tap says that cards open later.
    void setCardOpener(std::function<void(const CardElement &)> opener) { _openCard = std::move(opener); }

    static constexpr double kColumnWidth = 280;
    static constexpr int kCardEdgeTickMs = 40;
    static constexpr double kCardEdgeStep = 25;
    static constexpr int kColumnEdgeTickMs = 16;
    static constexpr int kHoverLeaveMs = 120;
    static constexpr int kSlideMs = 300;

    bool canManageColumns() const { return _role == BoardUserRole::admin || _role == BoardUserRole::owner; }
    double columnWidth() const { return _zoom * kColumnWidth; }
    double columnExtent() const { return columnWidth() + 8; }

    // ---- for tests and the pictures ----
    KanbanColumnWidget *columnWidget(const QString &uid) const { return _widgets.value(uid); }
    KanbanCardList *cardList(const QString &columnUid) const;
    QWidget *addColumnTile() const { return _addTile; }
    double offset() const { return _offset; }
    double maxOffset() const;
    void setOffset(double offset);
    std::optional<DragData> columnDrag() const { return _dragData; }
    double autoScrollStep() const { return _hStep; }
    qint64 autoScrollInterval() const;
    bool cardDragActive() const { return _cardDrag.has_value(); }
    bool columnDragActive() const { return _columnDragUid.has_value(); }
    const QString &selectedColumn() const { return _selected; }
    QWidget *dragMirror() const;
    // The mirror follows the pointer at most once a frame: moves that come faster only leave
    // their position, and the last one is shown when the frame ends.
    static constexpr int kMirrorFrameMs = 16;
    // How far a column is slid aside now (pixels; negative to the left), and whether it moves.
    double columnSlide(const QString &uid) const { return _slideNow.value(uid, 0.0); }
    bool slideAnimating() const;
    KanbanBloc &bloc() const { return _bloc; }
    KanbanColumnsServices &services() { return _services; }
    // The slot of the full card list that a drop at slot `i` of the visible list lands in.
    static int fullCardDropIndex(const QList<CardElement> &all, const QList<CardElement> &visible, int i);

    // ---- from the columns ----
    bool columnDragStarted(KanbanColumnWidget *column, QPoint global);
    void columnDragMoved(QPoint global);
    void columnDragEnded(QPoint global);
    void openAddCard(const KanbanColumnElement &column, bool atTop);
    // The desktop's new card typed in the column itself: an editor open elsewhere finishes
    // first, and the new one opens only when that one could give way.
    void openInlineCardEditor(const KanbanColumnElement &column, bool atTop);
    void openColumnMenu(const KanbanColumnElement &column, QWidget *anchor);
    void addColumn();
    // The columns of the board as the holder shows them.
    const QList<KanbanColumnElement> &columns() const { return _columns; }
    const QString &boardUid() const { return _boardUid; }

    // CardDragHost
    void cardDragStarted(KanbanCardList *source, const CardElement &card, QPoint global) override;
    void cardDragMoved(QPoint global) override;
    void cardDragEnded(QPoint global) override;
    void cardTapped(const CardElement &card) override;
    bool cardDragInProgress() const override { return _cardDrag.has_value(); }
    QStringList presenceOn(const QString &cardUid) const override;
    // The people on the board; those who have a card open show over its tile.
    void setPresence(const QList<KanbanPresenceUser> &users);

protected:
    void resizeEvent(QResizeEvent *) override;
    void wheelEvent(QWheelEvent *) override;

private:
    void onState(const KanbanState &state);
    void layoutColumns();
    // Places the columns where their slots and slides put them now.
    void placeColumns();
    int columnIndexAt(QPoint global) const;
    KanbanCardList *listAt(QPoint global) const;
    void setCardDragActive(bool active);
    void setColumnDragActive(bool active);
    void notifyDragActive();
    void cardEdgeTest(QPoint global);
    void columnEdgeTest(QPoint global);
    void startEdgeScroll(double step, qint64 interval);
    void stopEdgeScroll();
    void edgeScrollTick();
    void showMirror(const QPixmap &image, QPoint hotspot, double opacity, QPoint global);
    void moveMirror(QPoint global);
    void placeMirror(QPoint global);
    void mirrorFrameEnded();
    void stopMirror();
    void scrollToSelected();
    void revealFocused(QWidget *focused);
    bool willAcceptColumn(int target) const;

    KanbanBloc &_bloc;
    double _zoom = 1.0;
    BoardUserRole _role = BoardUserRole::reader;
    KanbanColumnsServices _services;
    VisibleCards _filter;
    QString _coverFolder;
    std::function<void(bool)> _onDragActive;
    std::function<void(const CardElement &)> _openCard;

    QString _boardUid;
    QList<KanbanColumnElement> _columns;
    QStringList _previousOrder;
    QString _selected;
    QWidget *_viewport;
    QScrollBar *_bar;
    QWidget *_addTile = nullptr;
    QHash<QString, KanbanColumnWidget *> _widgets;
    QHash<QString, QStringList> _presence; // by card uid, upper case
    double _offset = 0;

    // drag
    struct CardDrag {
        CardElement card;
        QPointer<KanbanCardList> source;
    };
    std::optional<CardDrag> _cardDrag;
    QPointer<KanbanCardList> _hoverList;
    std::optional<QString> _columnDragUid;
    std::optional<DragData> _dragData;
    int _columnHoverTarget = -1;
    std::shared_ptr<TimerHandle> _hoverLeave;
    std::unique_ptr<KanbanTicker> _edgeTicker;
    double _hStep = 0;
    KanbanDragMirror *_mirror;
    QPoint _mirrorHotspot;
    std::optional<QPoint> _mirrorPending;      // where the mirror goes when the frame ends
    std::shared_ptr<TimerHandle> _mirrorFrame; // running while a frame has shown the mirror
    bool _dragWasActive = false;
    // Columns slide aside (300 ms, ease-out cubic) to show where a dragged column lands.
    QHash<QString, double> _slideNow, _slideFrom, _slideTo;
    std::unique_ptr<KanbanMotion> _slideMotion;
    // A drop was accepted: the slides hold until the new order is shown, then go at once.
    bool _holdSlides = false;
    std::shared_ptr<TimerHandle> _holdRelease;
    bool _syncing = false;
};

} // namespace vel::kanban_ui
