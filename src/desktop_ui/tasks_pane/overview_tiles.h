#pragma once

// The overview trees of the tasks pane (favourite, own and shared projects): one row per item
// with its folder, name (semi-bold while unread), favourite star, task counter, "more" button and
// collapse arrow, the children in a nested list one level deeper, and reordering by long-press
// drag and drop. A drag shows the drop cursors above or below the rows, scrolls the enclosing
// scroll area near its edges, may cross into another tree of the same page, and ends in one drop
// request through the tree's drop callback when the rules accept it. The lists never change the
// data; the page's holder does, and the lists then receive new items.

#include "desktop_ui/tasks_pane/overview_drag_logic.h"
#include "desktop_ui/tasks_pane/tasks_navigation.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace vel {

class TimerHandle;
class TimerSource;

namespace overview {

class OverviewTiles;
class OverviewTile;

// The small task counter at the end of a row and of a drag preview: nothing for 0, otherwise the
// number in full (120 stays 120).
class CountElement : public QWidget {
    Q_OBJECT
public:
    CountElement(int count, bool compact, QWidget *parent = nullptr);
    void setCount(int count, bool compact);
    int count() const { return _count; }
    QString text() const { return _count > 0 ? QString::number(_count) : QString(); }
    QFont badgeFont() const;
    QColor badgeColor() const;
    // The number's colour on a row of its own colour (none: the list's grey).
    void setColor(std::optional<QColor> color) {
        if (color == _color) return;
        _color = color;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _count;
    bool _compact;
    std::optional<QColor> _color;
};

// The page's set of expanded rows.
class CursorController {
public:
    void addExpandedItem(const QString &uid) { _expanded.insert(uid); }
    void removeExpandedItem(const QString &uid) { _expanded.remove(uid); }
    bool contains(const QString &uid) const { return _expanded.contains(uid); }

private:
    QSet<QString> _expanded;
};

// Shared by a root list and, one level deeper each time, by every list nested below it.
struct OverviewConfig {
    std::function<void(const OverviewDropRequest &)> onAcceptWithDetails;
    std::shared_ptr<DragAndDropState> dragAndDropState = std::make_shared<DragAndDropState>();
    std::optional<int> level;
    OverviewConfig deeper() const {
        OverviewConfig c = *this;
        c.level = level.value_or(0) + 1;
        return c;
    }
};

struct OverviewOptions {
    OverviewConfig config;
    // The row's press action where it has no desktop menu (the right click, the "more" button).
    std::function<QCoro::Task<>(OverviewItem, QList<int> path)> onItemAction;
    // The desktop context menu of a row at a global position.
    std::function<QCoro::Task<>(OverviewItem, QList<int> path, QPoint anchor)> onOpenMenu;
    // A tap: open the item's list.
    std::function<void(const OverviewItem &)> onOpen;
    // The arrow changed a row: to the holder of the item's kind.
    std::function<void(const QString &uid, bool collapsed)> onCollapsedChanged;
    // The icon in front of a row's name (none: an empty box).
    std::function<QPixmap(const OverviewItem &, QSize)> leadingBuilder;
    // A row drawn on a colour of its own (a colour marker): its fill and text colours.
    std::function<std::pair<std::optional<QColor>, std::optional<QColor>>(const OverviewItem &)> rowColors;
    // Whether a dragged item may land in this list (none: every item).
    std::function<bool(const OverviewItem &)> canAcceptItem;
    // Held while a drag runs (the app's navigation lock).
    std::function<void(bool)> dragLock;
    QHash<QString, qint64> counters;
    QString selectedUid;
    bool isFavoritesList = false;
    bool isLastBlock = true;
    bool isDraggable = false;
    bool allowNesting = false;
    bool showHoverActions = false;
    bool navigationStyle = false;
    std::shared_ptr<CursorController> cursor;
    TimerSource *timers = nullptr; // the app's timers when absent
    QString rowPrefix;             // object names of the rows: prefix + uid
};

// The drag preview of a row: the name in a bordered box with the star and the counter.
class OverviewMirror : public QWidget {
    Q_OBJECT
public:
    OverviewMirror(OverviewItem item, int count, bool isFavoritesList, int width, QWidget *parent = nullptr);
    bool showsStar() const { return _item.favorite && !_isFavoritesList; }
    const OverviewItem &item() const { return _item; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    OverviewItem _item;
    int _count;
    bool _isFavoritesList;
};

// The dotted box where a dragged row would land.
class DropCursor : public QWidget {
    Q_OBJECT
public:
    explicit DropCursor(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The row's own line: the hit-test marker of drags, a click opens the item.
class OverviewTileLine : public tasks_pane::NavRow {
    Q_OBJECT
public:
    OverviewTileLine(OverviewTile *tile, QWidget *parent);
    OverviewTile *tile() const { return _tile; }
    QToolButton *moreButton() const { return _more; }
    CountElement *badge() const { return _badge; }
    QRect arrowRect() const;
    bool hovered() const { return _hovered; }
    bool showsStar() const;
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void placeChildren();

    OverviewTile *_tile;
    QToolButton *_more;
    CountElement *_badge;
    bool _hovered = false;
    QPoint _pressGlobal;
    bool _pressOnArrow = false;
    std::shared_ptr<TimerHandle> _longPress;
};

class OverviewTile : public QWidget {
    Q_OBJECT
public:
    OverviewTile(OverviewTiles *list, OverviewItem item, int index, bool lastRow, QWidget *parent = nullptr);
    ~OverviewTile() override;

    const OverviewItem &item() const { return _item; }
    int index() const { return _index; }
    OverviewTiles *list() const { return _list; }
    OverviewTileLine *line() const { return _line; }
    OverviewTiles *children() const { return _children; }
    DropCursor *topCursor() const { return _top; }
    DropCursor *bottomCursor() const { return _bottom; }
    bool isCollapsed() const { return _collapsed; }
    bool menuOpen() const { return _menuOpen; }
    bool isSelected() const;
    bool lastRow() const { return _lastRow; }
    // The row indices from the top of the tree down to this row.
    QList<int> path() const;

    void update(OverviewItem item, int index, bool lastRow);
    // While its row is dragged the tile takes no room (it stays on screen for the pointer grab).
    void setDragHidden(bool hidden);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void toggleCollapsed();
    void open();
    QCoro::Task<> openMenu(std::optional<QPoint> anchor);
    QCoro::Task<> pressAction();
    void refreshCursors();

private:
    friend class OverviewTileLine;
    friend class OverviewTiles;
    void syncCollapsed(bool collapsed);
    void rebuildChildren();

    OverviewTiles *_list;
    OverviewItem _item;
    int _index;
    bool _lastRow;
    bool _collapsed;
    std::optional<bool> _pendingCollapsed;
    bool _menuOpen = false;
    bool _dragHidden = false;
    QPoint _lastPointerDown;
    QWidget *_marker; // top cursor, line, bottom cursor
    DropCursor *_top;
    DropCursor *_bottom;
    OverviewTileLine *_line;
    QWidget *_childArea;
    OverviewTiles *_children = nullptr;
    QVariantAnimation *_animation;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class OverviewTiles : public QWidget {
    Q_OBJECT
public:
    // With rowsLater the rows are made by buildMore, a few at a time, instead of at once.
    OverviewTiles(QList<OverviewItem> items, OverviewOptions options, QWidget *parent = nullptr,
                  bool rowsLater = false);
    ~OverviewTiles() override;
    // Makes the rows of up to count more items (each with its nested rows); false once every item
    // has its row.
    bool buildMore(int count);

    const QList<OverviewItem> &items() const { return _items; }
    const OverviewOptions &options() const { return _options; }
    void setItems(QList<OverviewItem> items);
    void setOptions(OverviewOptions options);
    // This list's rows in order, and every row line of the tree in display order.
    QList<OverviewTile *> tiles() const { return _tiles; }
    QList<OverviewTileLine *> lines() const;
    OverviewTile *tile(const QString &uid) const; // searched through the nested lists too
    OverviewTiles *parentList() const;
    OverviewTiles *rootList() const;
    DragAndDropState &dragState() const { return *_options.config.dragAndDropState; }
    bool isNestedDnd() const { return _options.config.level.value_or(0) > 1; }

    // ---- the drag that started in this list ----
    bool dragRunning() const { return _dragged.has_value(); }
    const std::optional<OverviewItem> &draggedItem() const { return _dragged; }
    OverviewMirror *mirror() const { return _mirror; }
    double autoScrollSpeed() const { return _speed; }
    void startDrag(int index, QPoint globalPress);
    void dragUpdate(QPoint global);
    void pointerUp(QPoint global);
    void cancelDrag();
    void scrollTick();
    // Whether a drag from source may land on item of list.
    static bool canDropOn(const OverviewTiles *source, const OverviewTiles *list, const OverviewItem &item);

Q_SIGNALS:
    void dragFinished();

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    struct Marker {
        QPointer<OverviewTiles> owner;
        QString uid;
        bool operator==(const Marker &o) const { return owner == o.owner && uid == o.uid; }
    };
    void rebuild();
    void hover(OverviewTile *tile, QPoint global);
    void setDropTarget(std::optional<Marker> marker);
    std::optional<Marker> findDropTarget() const;
    void targetAfterScroll();
    void endDrag();
    void startAutoScroll();
    void stopAutoScroll();
    void refreshAllCursors();
    QScrollArea *scrollArea() const;
    TimerSource &timers() const;

    QList<OverviewItem> _items;
    OverviewOptions _options;
    std::unique_ptr<OverviewDragAndDropLogic> _logic;
    QVBoxLayout *_column;
    QList<OverviewTile *> _tiles;

    std::optional<OverviewItem> _dragged;
    QPointer<OverviewTile> _draggedTile;
    QPoint _grab;
    std::optional<QPoint> _last;
    std::optional<Marker> _target;
    QPointer<QScrollArea> _scroll;
    bool _moved = false;
    bool _targetFromScroll = false;
    double _speed = 0;
    std::shared_ptr<TimerHandle> _tick;
    QPointer<OverviewMirror> _mirror;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace overview
} // namespace vel
