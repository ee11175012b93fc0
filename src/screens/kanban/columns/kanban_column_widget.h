#pragma once

// One column of the board: a rounded panel in the column's colour with the header (the name, or
// the inbox's icon and title, and the menu button), the sub-header (the card count and the
// column's total budget, or the inbox's hint), the card list and the "Add card" entry. The
// header is the handle a column is dragged by.

#include "core/helpers/enums.h"
#include "domain/models/boards/board_elements.h"
#include "screens/widgets/accessibility/painted_nodes.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

namespace vel::kanban_ui {

class KanbanCardList;
class KanbanColumnsView;

// For a screen reader the column is a group named by its title, its painted title a heading
// ("title"), its cards the nodes of its list.
class KanbanColumnWidget : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    KanbanColumnWidget(KanbanColumnsView *strip, const QString &boardUid, const QString &columnUid,
                       QWidget *parent = nullptr);

    void setColumn(const KanbanColumnElement &column, QList<CardElement> visible, double zoom, BoardUserRole role);
    const KanbanColumnElement &column() const { return _column; }
    KanbanCardList *list() const { return _list; }
    QAbstractButton *menuButton() const { return _menu; }
    QAbstractButton *addCardButton() const { return _add; }
    // While the column's menu, or a menu it opened, is showing, the menu button takes the accent
    // colour and a press on it does nothing.
    void setMenuShowing(bool showing);
    bool menuShowing() const { return _menuShowing; }
    // The slot above the cards (atTop) or below them holds at most one editor of a new card; the
    // editor takes the keyboard focus, and onCards hears the column's cards as they change.
    // None empties the slot (the old editor goes once control returns to the loop).
    void setEditor(QWidget *editor, bool atTop, std::function<void(const QList<CardElement> &)> onCards = {});
    QWidget *editor() const { return _editor; }
    bool editorAtTop() const { return _editorAtTop; }
    // While dragged the column keeps its place but shows nothing and takes no input.
    void setBeingDragged(bool dragged);
    bool beingDragged() const { return _dragged; }
    bool canDragColumn() const;
    bool showsAddEntry() const;
    bool isInbox() const { return _column.uid.isEmpty(); }
    QRect headerRect() const;
    QColor columnColor() const;
    QColor headerTextColor() const;
    // The total budget of the shown cards.
    qint64 totalBudget() const;
    // The title as the header shows it (the inbox's own title for the inbox).
    QString title() const;

    int nodeCount(const QString &parent) const override { return parent.isEmpty() && !_dragged ? 1 : 0; }
    QString nodeKey(const QString &parent, int index) const override {
        return parent.isEmpty() && index == 0 ? QStringLiteral("title") : QString();
    }
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &, const QString &) override {}
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::Grouping; }
    QString widgetName() const override { return title(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void relayout();
    double headerHeight() const;

    KanbanColumnsView *_strip;
    QString _boardUid;
    KanbanColumnElement _column;
    QList<CardElement> _visible;
    double _zoom = 1;
    BoardUserRole _role = BoardUserRole::reader;
    KanbanCardList *_list;
    QAbstractButton *_menu;
    QAbstractButton *_add;
    bool _dragged = false;
    bool _menuShowing = false;
    QPointer<QWidget> _editor;
    bool _editorAtTop = false;
    std::function<void(const QList<CardElement> &)> _editorCards;
    std::optional<QPoint> _pressAt;
    bool _dragging = false;
    // The header's wrapped title height, measured again only when what it depends on changes:
    // every repaint under a dragged card asks for it.
    struct HeaderMeasure {
        int width = -1;
        double zoom = 0, textScale = 0;
        QString title;
        double height = 0;
    };
    mutable HeaderMeasure _header;
};

} // namespace vel::kanban_ui
