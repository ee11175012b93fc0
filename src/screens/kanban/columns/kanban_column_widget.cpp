/*
 * Shows one board column and passes its input on to the strip that hosts it. setColumn stores the
 * column, its visible cards, the zoom and the role, settles which buttons show, and then relayout
 * places the children. The header rectangle is computed in one place and shared by layout,
 * painting, the drag hit test and the accessible title, so these agree. Card drags go straight
 * from the list to the strip; this widget handles just the header drag, in the order press, move
 * past the drag distance, release. An empty column uid marks the inbox, which changes the title,
 * the sub-header and what is allowed.
 */
#include "screens/kanban/columns/kanban_column_widget.h"

#include "core/extensions/color_to_hex.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vel::kanban_ui {

// A button drawn by a function of its own: the column's menu and "Add card".
class ColumnPaintedButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter &, const QRectF &, bool hovered, bool down)>;
    // WA_Hover makes Qt repaint the button when the pointer enters or leaves, which the hovered
    // argument of the painter relies on.
    ColumnPaintedButton(Painter painter, QWidget *parent) : QAbstractButton(parent), _paint(std::move(painter)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, QRectF(rect()), underMouse(), isDown() || isChecked());
    }

private:
    Painter _paint;
};

namespace {

// Both fonts scale with the zoom, so a text width or height measured at one zoom does not hold at
// another.
QFont columnTitleFont(double z) { return kit::kitFont(18 * z, 600); }
QFont columnCountFont(double z) { return kit::kitFont(14 * z); }

} // namespace

// The strip is handed to the list as its drag host, so card presses and drags bypass this widget.
// The button painters capture this and read _zoom, _column and _menuShowing at paint time, so a
// change of those fields needs a repaint but no new button.
KanbanColumnWidget::KanbanColumnWidget(KanbanColumnsView *strip, const QString &boardUid, const QString &columnUid,
                                       QWidget *parent)
    : QWidget(parent), _strip(strip), _boardUid(boardUid) {
    _column.uid = columnUid;
    setObjectName(QStringLiteral("KanbanColumn"));
    _list = new KanbanCardList(boardUid, columnUid, true, strip, this);
    // The colour is passed as a function because _column holds just a uid at this point; the list
    // asks again when setColumn calls refreshBackground.
    _list->setBackground([this] { return columnColor(); });
    _menu = new ColumnPaintedButton(
            [this](QPainter &p, const QRectF &r, bool hovered, bool down) {
                const double edge = 24 * _zoom;
                // The accent colour wins while the button is down or its menu shows. Otherwise a
                // column without a colour takes the theme's icon colour, and a coloured one takes
                // the contrast colour so the dots stay readable.
                const QColor tint = down || _menuShowing ? kit::primaryColor()
                        : _column.color.isEmpty()       ? kit::role(AppColorRole::boardColumnMenuIcon, kit::iconColor())
                                                        : headerTextColor();
                if (hovered) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kit::withOpacity(headerTextColor(), 0.08));
                    p.drawRoundedRect(r, 6, 6);
                }
                kit::paintIcon(p, QRectF(r.center().x() - edge / 2, r.center().y() - edge / 2, edge, edge),
                               QStringLiteral("assets/icons/more.svg"), QSize(int(edge), int(edge)), tint);
            },
            this);
    _menu->setObjectName(QStringLiteral("KanbanColumnMenu"));
    _menu->setAccessibleName(kit::loc(QStringLiteral("tp_more")));
    _menu->setCheckable(false);
    connect(_menu, &QAbstractButton::clicked, this, [this] {
        if (!_menuShowing) _strip->openColumnMenu(_column, _menu);
    });
    _add = new ColumnPaintedButton(
            [this](QPainter &p, const QRectF &r, bool hovered, bool) {
                p.setPen(Qt::NoPen);
                QColor bg = kit::role(AppColorRole::boardCreateBackground, kit::surfaceColor());
                if (hovered) bg = kit::withOpacity(bg, 0.85);
                p.setBrush(bg);
                p.drawRoundedRect(r, 8 * _zoom, 8 * _zoom);
                const QColor fg = kit::role(AppColorRole::boardCreateText, kit::primaryColor());
                const QString label = kit::loc(QStringLiteral("ac_add_card"));
                const QFont f = kit::kitFont(14 * _zoom, 500);
                const double tw = QFontMetricsF(f).horizontalAdvance(label);
                const double edge = 24 * _zoom;
                // Icon, gap and label are centred as one group. At zoom 1 with a label 60 wide the
                // group is 60 + 24 + 4 = 88, so it starts 44 left of the centre.
                const double x = r.center().x() - (tw + edge + 4 * _zoom) / 2;
                kit::paintIcon(p, QRectF(x, r.center().y() - edge / 2, edge, edge),
                               QStringLiteral("assets/icons/plus_orange.svg"), QSize(int(edge), int(edge)), fg);
                p.setFont(f);
                p.setPen(fg);
                p.drawText(QRectF(x + edge + 4 * _zoom, r.top(), tw + 2, r.height()), Qt::AlignVCenter, label);
            },
            this);
    _add->setObjectName(QStringLiteral("KanbanAddCard"));
    _add->setAccessibleName(kit::loc(QStringLiteral("ac_add_card")));
    connect(_add, &QAbstractButton::clicked, this, [this] { _strip->openInlineCardEditor(_column, false); });
    attachAccessibility(this);
}

// The order matters here: the fields come first because the calls below read them, the button
// visibility comes before relayout because relayout reserves room for "Add card" by asking whether
// it is visible, and the list gets its cards last.
void KanbanColumnWidget::setColumn(const KanbanColumnElement &column, QList<CardElement> visible, double zoom,
                                   BoardUserRole role) {
    _column = column;
    // A copy is kept for the count and the budget, since the parameter itself is moved into the
    // list further down.
    _visible = visible;
    _zoom = zoom;
    _role = role;
    _menu->setVisible(role != BoardUserRole::reader && !_dragged);
    _add->setVisible(showsAddEntry());
    // The list takes its place first: its cards are measured once, at the width they are shown in.
    relayout();
    _list->setZoom(zoom);
    _list->setRole(role);
    _list->setCards(std::move(visible));
    _list->refreshBackground();
    // The editor hears the column's full cards, not the filtered ones the list shows.
    if (_editor && _editorCards) _editorCards(column.cards);
    // The list repaints what changed of its cards itself; the column paints its head and frame.
    update(QRegion(rect()) - QRegion(_list->geometry()));
    nodeNameChanged(QStringLiteral("title"));
}

QString KanbanColumnWidget::title() const { return isInbox() ? kit::loc(QStringLiteral("kc_unsorted")) : _column.name; }

// Returns nothing while the column is dragged, in step with nodeCount, which reports no nodes
// then.
std::optional<a11y::PaintedNode> KanbanColumnWidget::node(const QString &key) const {
    if (key != QLatin1String("title") || _dragged) return std::nullopt;
    a11y::PaintedNode n;
    n.name = title();
    n.role = QAccessible::Heading;
    n.rect = headerRect();
    return n;
}

// Passing the editor that is already in the slot keeps it and just updates its position and
// callback. _editor is a QPointer, so an editor destroyed elsewhere reads as null here and in
// relayout.
void KanbanColumnWidget::setEditor(QWidget *editor, bool atTop,
                                   std::function<void(const QList<CardElement> &)> onCards) {
    // The old editor is hidden at once but deleted later, because this call may come from a
    // handler of that same editor.
    if (_editor && _editor != editor) {
        _editor->hide();
        _editor->deleteLater();
    }
    _editor = editor;
    _editorAtTop = atTop;
    // Without an editor the callback is dropped even if one was passed, so nothing it captured is
    // kept or called afterwards.
    _editorCards = editor ? std::move(onCards) : nullptr;
    _add->setVisible(showsAddEntry());
    if (editor) {
        editor->setParent(this);
        // setParent hides a widget it moves to a new parent, so the editor has to be shown
        // explicitly, and before it is given the focus.
        editor->show();
        if (QWidget *field = editor->focusProxy()) field->setFocus();
        else editor->setFocus();
    }
    relayout();
}

void KanbanColumnWidget::setMenuShowing(bool showing) {
    if (_menuShowing == showing) return;
    _menuShowing = showing;
    _menu->update();
}

// The strip calls this for its columns on every placement, so the early return keeps scrolling and
// sliding from repainting them. The children are hidden but the column widget itself stays
// visible: it received the press, and hiding it would end the mouse grab that delivers the rest of
// the drag.
void KanbanColumnWidget::setBeingDragged(bool dragged) {
    if (_dragged == dragged) return;
    _dragged = dragged;
    _list->setVisible(!dragged);
    _menu->setVisible(!dragged && _role != BoardUserRole::reader);
    _add->setVisible(showsAddEntry());
    update();
}

// An editor below the cards takes the place of "Add card"; one above them leaves it.
bool KanbanColumnWidget::showsAddEntry() const {
    return !_dragged && !isInbox() && !isArchiveStage(_column.uid) && _role != BoardUserRole::reader &&
            !(_editor && !_editorAtTop);
}

// The inbox has no uid and so cannot be dragged, whatever the role.
bool KanbanColumnWidget::canDragColumn() const { return _strip->canManageColumns() && !_column.uid.isEmpty(); }

// The column's own colour comes first, with the surface colour as the fallback for a text that
// does not parse; a column without one takes the theme's column background.
QColor KanbanColumnWidget::columnColor() const {
    if (!_column.color.isEmpty()) return HexColor::fromHexOr(_column.color, kit::surfaceColor());
    return kit::role(AppColorRole::boardColumnBackground, kit::surfaceColor());
}

// The choice between light and dark follows the colour actually painted behind the text. A
// coloured column gets plain white or black, the others the theme's two text colours.
QColor KanbanColumnWidget::headerTextColor() const {
    const bool light = HexColor::getContrastColor(columnColor()) == 1;
    if (!_column.color.isEmpty()) return light ? QColor(Qt::white) : QColor(Qt::black);
    return light ? kit::role(AppColorRole::textWhite, Qt::white) : kit::role(AppColorRole::textBlack, Qt::black);
}

// Sums the visible cards, so a card filter lowers the total shown in the sub-header.
qint64 KanbanColumnWidget::totalBudget() const {
    qint64 sum = 0;
    for (const auto &c : _visible) sum += c.cost;
    return sum;
}

// The result is cached under width, zoom, text scale and title. Anything else that comes to
// influence the height must join that key, or a stale height would be returned.
double KanbanColumnWidget::headerHeight() const {
    const QString title = isInbox() ? kit::loc(QStringLiteral("kc_unsorted")) : _column.name;
    const double scale = kit::textScale();
    if (_header.width == width() && _header.zoom == _zoom && _header.textScale == scale && _header.title == title)
        return _header.height;
    const double pad = 8 * _zoom;
    // The text gives up the padding on both sides, 32 for the menu button and, in the inbox, 26
    // for the icon with its gap, each times the zoom. At zoom 1 a named column 280 wide leaves 280
    // - 16 - 32 = 232.
    const double textW = width() - 2 * pad - 32 * _zoom - (isInbox() ? 26 * _zoom : 0);
    const QFontMetricsF fm(columnTitleFont(_zoom));
    // The huge height lets the title wrap freely, and the minimum width of 1 keeps the rectangle
    // valid in a very narrow column.
    const double h = fm.boundingRect(QRectF(0, 0, std::max(1.0, textW), 1e6), Qt::TextWordWrap, title).height();
    // The height is at least the menu button's and at most two lines. With a line spacing of 22 at
    // zoom 1, one line gives 32 rather than 22, and three lines give 44 rather than 66.
    _header = {width(), _zoom, scale, title, std::max(32 * _zoom, std::min(h, 2 * fm.lineSpacing()))};
    return _header.height;
}

// Spans the full width inside the padding, including the part under the menu button; that button
// is a child widget and gets its own presses.
QRect KanbanColumnWidget::headerRect() const {
    const double pad = 8 * _zoom;
    return QRectF(pad, pad, width() - 2 * pad, headerHeight()).toRect();
}

// Works down from the header and up from the bottom edge, and the list takes what is left. At zoom
// 1 with a header 32 high its bottom() is 39, as QRect counts the last row inside, so the list
// starts at 39 + 10 + 20 + 8 = 77. In a column 600 high with "Add card" it ends at 600 - 8 - 48 =
// 544.
void KanbanColumnWidget::relayout() {
    const double z = _zoom;
    const double pad = 8 * z;
    const QRect header = headerRect();
    _menu->setGeometry(QRectF(header.right() - 32 * z, header.top(), 32 * z, 32 * z).toRect());
    const double subTop = header.bottom() + 10 * z;
    double listTop = subTop + 20 * z + 8 * z;
    // isVisibleTo asks whether the button would show once the column does, so the layout is right
    // even before the column is on screen.
    const double addH = _add->isVisibleTo(this) ? 40 * z : 0;
    double bottom = height() - pad - (addH > 0 ? addH + 8 * z : 0);
    if (_editor) {
        // The editor's slot: above the cards, or at the bottom in place of "Add card".
        const double h = _editor->sizeHint().height();
        // An editor too tall for the space starts at the list's top instead of covering the
        // header; the list height below then comes out negative and is held at 0.
        const double top = _editorAtTop ? listTop : std::max(listTop, bottom - h);
        _editor->setGeometry(QRectF(pad, top, width() - 2 * pad, h).toRect());
        _editor->raise();
        if (_editorAtTop) listTop += h + 8 * z;
        else bottom = top - 8 * z;
    }
    _list->setGeometry(QRectF(pad, listTop, width() - 2 * pad, std::max(0.0, bottom - listTop)).toRect());
    if (addH > 0) _add->setGeometry(QRectF(pad, height() - pad - addH, width() - 2 * pad, addH).toRect());
}

void KanbanColumnWidget::resizeEvent(QResizeEvent *) { relayout(); }

void KanbanColumnWidget::paintEvent(QPaintEvent *e) {
    // An empty paint leaves the slot blank while the mirror shows the column under the pointer.
    if (_dragged) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double z = _zoom;
    // A repaint away from the rounded corners (a dragged card passing over the column) fills its
    // own rectangle; the whole rounded panel is filled only where a corner is touched.
    const int corner = int(std::ceil(8 * z));
    const QRect dirty = e->rect();
    const bool nearCorner = (dirty.top() < corner || dirty.bottom() >= height() - corner) &&
            (dirty.left() < corner || dirty.right() >= width() - corner);
    if (nearCorner) {
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 8 * z, 8 * z);
        p.fillPath(panel, columnColor());
    } else {
        p.fillRect(dirty, columnColor());
    }
    const QRect header = headerRect();
    // Nothing of the header or its counts lies in a repaint below them.
    if (dirty.top() > header.bottom() + int(std::ceil(30 * z))) return;
    // Leaves 34 times the zoom at the right, so the title does not run under the menu button,
    // which is 32 wide before zoom.
    QRectF title(header.left(), header.top(), header.width() - 34 * z, header.height());
    p.setFont(columnTitleFont(z));
    if (isInbox()) {
        const double edge = 24 * z;
        kit::paintIcon(p, QRectF(title.left(), title.top() + 4 * z, edge, edge),
                       QStringLiteral("assets/icons/inbox.svg"), QSize(int(edge), int(edge)),
                       kit::role(AppColorRole::boardColumnHeaderIcon, kit::iconColor()));
        title.setLeft(title.left() + edge + 2 * z);
        p.setPen(kit::role(AppColorRole::sectionLabelText, kit::textColor()));
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, kit::loc(QStringLiteral("kc_unsorted")));
    } else {
        p.setPen(headerTextColor());
        const QFontMetricsF fm(p.font());
        QString text = _column.name;
        // A title of more than two lines loses characters from its end until it fits together with
        // the ellipsis. The extra 1 absorbs rounding in the measured height, and the loop keeps at
        // least one character.
        if (fm.boundingRect(title, Qt::TextWordWrap, text).height() > 2 * fm.lineSpacing() + 1) {
            while (text.size() > 1 &&
                   fm.boundingRect(title, Qt::TextWordWrap, text + QStringLiteral("…")).height() >
                           2 * fm.lineSpacing() + 1)
                text.chop(1);
            text += QStringLiteral("…");
        }
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    }
    // The sub-header.
    const QRectF sub(header.left(), header.bottom() + 10 * z, header.width(), 20 * z);
    if (isInbox()) {
        p.setFont(kit::kitFont(12 * z));
        p.setPen(kit::role(AppColorRole::sectionLabelText, kit::textColor()));
        p.drawText(sub, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(kit::loc(QStringLiteral("kc_inbox_hint")), Qt::ElideRight,
                                                      sub.width()));
        return;
    }
    // On a column of its own colour the count takes the title's contrast colour, so it reads.
    const bool own = !_column.color.isEmpty();
    const QColor icon = own ? kit::withOpacity(headerTextColor(), 0.6)
                            : kit::role(AppColorRole::boardColumnCountIcon, kit::iconColor());
    const QColor text = own ? kit::withOpacity(headerTextColor(), 0.75)
                            : kit::role(AppColorRole::boardColumnCountText, kit::textColor());
    p.setFont(columnCountFont(z));
    const double edge = 20 * z;
    double x = sub.left();
    // Draws an icon with its value and advances x, so a second item follows the first. At zoom 1
    // the text starts 24 after the icon's left edge, and the next item 12 after the text's box.
    auto item = [&](const QString &asset, const QString &value) {
        kit::paintIcon(p, QRectF(x, sub.center().y() - edge / 2, edge, edge), asset, QSize(int(edge), int(edge)), icon);
        x += edge + 4 * z;
        p.setPen(text);
        const double w = QFontMetricsF(p.font()).horizontalAdvance(value) + 1;
        p.drawText(QRectF(x, sub.top(), w, sub.height()), Qt::AlignLeft | Qt::AlignVCenter, value);
        x += w + 12 * z;
    };
    item(QStringLiteral("assets/icons/column_icon.svg"), QString::number(_visible.size()));
    // A total of zero draws no budget item, while a negative one is still shown.
    if (const qint64 budget = totalBudget(); budget != 0)
        item(QStringLiteral("assets/icons/budget.svg"), tileBudget(budget));
}

// Clearing the point first means that a press outside the header, or with another button, cannot
// continue an earlier one.
void KanbanColumnWidget::mousePressEvent(QMouseEvent *e) {
    _pressAt.reset();
    if (e->button() == Qt::LeftButton && headerRect().contains(e->position().toPoint()) && canDragColumn())
        _pressAt = e->position().toPoint();
}

void KanbanColumnWidget::mouseMoveEvent(QMouseEvent *e) {
    if (!_pressAt || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint global = e->globalPosition().toPoint();
    if (!_dragging) {
        if ((e->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
        // The strip may refuse, for instance while another drag runs. The press is then forgotten,
        // so the remaining moves do not ask again. When it accepts it has already handled this
        // position, hence the return.
        _dragging = _strip->columnDragStarted(this, global);
        if (!_dragging) _pressAt.reset();
        return;
    }
    _strip->columnDragMoved(global);
}

void KanbanColumnWidget::mouseReleaseEvent(QMouseEvent *e) {
    // The state is reset before the strip is told, so the column is ready for a new press whatever
    // the strip does on the drop.
    const bool dragging = _dragging;
    _dragging = false;
    _pressAt.reset();
    if (dragging) _strip->columnDragEnded(e->globalPosition().toPoint());
}

} // namespace vel::kanban_ui
