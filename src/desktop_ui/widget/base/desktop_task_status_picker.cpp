/*
 * Turns a task's relation, series type and current status into a list of selectable rows, paints
 * them, and passes the chosen code on. taskStatusHidden() filters a fixed order of codes,
 * desktopStatusRows() makes rows of what is left, and the widget keeps that list unchanged from
 * its constructor on. Painting, hit testing and the accessible objects all take their geometry
 * from rowRect(), so what is drawn, clicked and announced agrees. Mouse, keyboard and screen
 * reader all end in choose(), which runs onChosen first and closes the route after it.
 */
#include "desktop_ui/widget/base/desktop_task_status_picker.h"

namespace vel::kit {

// The series rule comes before the relation, so code 3 is hidden for a repeating series even under
// shared and notMy, which hide nothing else. With toMe and no series, status 7 gives true and
// status 4 gives false.
bool taskStatusHidden(StatusRelation relation, int seriesType, int status) {
    if (status == 3 && seriesType != 0) return true;
    switch (relation) {
    case StatusRelation::byMe: return status == 3 || status == 5 || status == 8;
    case StatusRelation::my: return status == 5 || status == 8 || status == 9;
    case StatusRelation::toMe: return status == 1 || status == 3 || status == 7 || status == 9;
    case StatusRelation::shared:
    case StatusRelation::notMy: return false;
    }
    return false;
}

// For my, seriesType 0, the codes 8, 5 and 9 drop out and the rows are 0, 4, 6, 7, 1, 3. A current
// status that is hidden leaves no row selected. isRepeated has an effect only while seriesType is
// 0, because otherwise code 3 is already gone.
QVector<StatusRow> desktopStatusRows(StatusRelation relation, int seriesType, bool isRepeated, int currentStatus) {
    static const int order[] = {0, 4, 6, 8, 5, 7, 1, 3, 9};
    QVector<StatusRow> rows;
    for (int code : order) {
        if (taskStatusHidden(relation, seriesType, code)) continue;
        rows.push_back({code, !(code == 3 && isRepeated), code == currentStatus});
    }
    return rows;
}

} // namespace vel::kit

#include "core/helpers/task_helper.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vel::kit {

namespace {
constexpr int kRowHeight = 36;
constexpr int kStatusPadX = 6, kStatusPadY = 8;

// One painted row of the picker, as a screen reader sees it.
class StatusRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    StatusRowAccessible(DesktopTaskStatusPicker *picker, int index) : _picker(picker), _index(index) {}
    // Accessibility clients may hold this object longer than the picker lives. The guarded pointer
    // then reads as null, and the methods that look into rows() return empty answers instead.
    bool isValid() const override { return _picker && _index < _picker->rows().size(); }
    // The rows are painted and have no QObject of their own; a client reaches them through the
    // picker's child().
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _picker ? _picker->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_picker.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return TaskHelper::statusTitle(_picker->rows()[_index].code);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = _picker->rowRect(_index);
        // Accessible rectangles are in screen coordinates, while rowRect() is in the picker's.
        return QRect(_picker->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        const StatusRow &row = _picker->rows()[_index];
        s.selectable = true;
        s.selected = row.selected;
        s.disabled = !row.enabled;
        s.focusable = row.enabled;
        // The same condition draws the ring in paintEvent(), so the announced focus and the
        // visible one match.
        s.focused = _picker->hasFocus() && _picker->currentRow() == _index;
        return s;
    }
    // Qt finds the press action through this cast; without it the row would be announced as a
    // button that cannot be pressed.
    void *interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override {
        return isValid() && _picker->rows()[_index].enabled ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        // No check for a disabled row is needed here, since choose() refuses it.
        if (name == pressAction() && isValid()) _picker->choose(_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<DesktopTaskStatusPicker> _picker;
    int _index;
};

class StatusPickerAccessible final : public QAccessibleWidget {
public:
    explicit StatusPickerAccessible(DesktopTaskStatusPicker *picker)
        : QAccessibleWidget(picker, QAccessible::List) {}
    ~StatusPickerAccessible() override {
        // Registering handed the row objects to Qt's accessibility cache, so they are released
        // through their ids and not with delete.
        for (QAccessible::Id id : _ids) QAccessible::deleteAccessibleInterface(id);
    }
    DesktopTaskStatusPicker *picker() const { return static_cast<DesktopTaskStatusPicker *>(widget()); }
    int childCount() const override { return int(picker()->rows().size()); }
    // Row objects are made on first request, and all lower ones with them, so that _ids[i] stands
    // for row i. Asking for child 2 first registers 0, 1 and 2. Later calls return the same
    // objects, which indexOfChild() relies on when it compares pointers.
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        while (_ids.size() <= index)
            _ids.push_back(QAccessible::registerAccessibleInterface(
                    new StatusRowAccessible(picker(), int(_ids.size()))));
        return QAccessible::accessibleInterface(_ids[index]);
    }
    // Searches only rows that child() has already created; a foreign interface gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (int i = 0; i < _ids.size(); ++i)
            if (QAccessible::accessibleInterface(_ids[i]) == child) return i;
        return -1;
    }
    QAccessibleInterface *focusChild() const override {
        return picker()->hasFocus() && picker()->currentRow() >= 0 ? child(picker()->currentRow()) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return loc(QStringLiteral("td_task_status"));
        return QAccessibleWidget::text(t);
    }

private:
    // Mutable because the const child() fills it on demand.
    mutable QVector<QAccessible::Id> _ids;
};

// Qt offers objects of many classes to an installed factory; null means this one does not handle
// the object. The string must follow the class if it is renamed or moved to another namespace.
QAccessibleInterface *statusPickerFactory(const QString &className, QObject *object) {
    if (className != QLatin1String("vel::kit::DesktopTaskStatusPicker")) return nullptr;
    auto *picker = qobject_cast<DesktopTaskStatusPicker *>(object);
    return picker ? new StatusPickerAccessible(picker) : nullptr;
}
} // namespace

DesktopTaskStatusPicker::DesktopTaskStatusPicker(StatusRelation relation, int seriesType, bool isRepeated,
                                                 int currentStatus, QWidget *parent)
    : QWidget(parent), _rows(desktopStatusRows(relation, seriesType, isRepeated, currentStatus)) {
    // The static runs its initialiser once per process, at the first picker, so later pickers do
    // not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(statusPickerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("DesktopTaskStatusPicker"));
    // Without tracking, move events arrive only while a button is held and hovering would not
    // show.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // The keyboard starts on the current status (or the first row that may be chosen).
    setFocusPolicy(Qt::StrongFocus);
    // A selected row can be disabled: code 3 as the current status of a repetition. The second
    // loop then takes the first enabled row. If no row is enabled, _current stays -1, which
    // choose() and the painting accept.
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].selected && _rows[i].enabled) _current = i;
    for (int i = 0; i < _rows.size() && _current < 0; ++i)
        if (_rows[i].enabled) _current = i;
}

// Callers may pass -1 from rowAt() or _current; it does nothing. The callback must leave the
// picker alive, because closeRoute() still uses it afterwards.
void DesktopTaskStatusPicker::choose(int index) {
    if (index < 0 || index >= _rows.size() || !_rows[index].enabled) return;
    const int code = _rows[index].code;
    if (onChosen) onChosen(code);
    closeRoute(this, code);
}

void DesktopTaskStatusPicker::keyPressEvent(QKeyEvent *e) {
    const int key = e->key();
    // The search steps over disabled rows and stops at the ends without wrapping. With all nine
    // rows and code 3 disabled at index 7, Down from 6 lands on 8. The key is accepted even when
    // nothing moves, so it does not travel on to a parent.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int step = key == Qt::Key_Up ? -1 : 1;
        for (int i = _current + step; i >= 0 && i < _rows.size(); i += step)
            if (_rows[i].enabled) {
                _current = i;
                update();
                // Widget focus stays on the picker while the row changes, so Qt announces nothing
                // by itself; the event is raised on the row's child object. The check skips
                // building accessible objects when no client is listening.
                if (QAccessible::isActive()) {
                    QAccessibleEvent focus(QAccessible::queryAccessibleInterface(this)->child(i), QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
                break;
            }
        e->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        e->accept();
        choose(_current);
        return;
    }
    QWidget::keyPressEvent(e);
}

// The ring and the keyboard row's background depend on hasFocus(), so both focus events repaint.
void DesktopTaskStatusPicker::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    update();
}

void DesktopTaskStatusPicker::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    update();
}

// The index is not checked. In a picker 240 wide, row 2 is at x 6, y 8 + 72 = 80, 228 wide and 36
// high.
QRect DesktopTaskStatusPicker::rowRect(int index) const {
    return QRect(kStatusPadX, kStatusPadY + index * kRowHeight, width() - 2 * kStatusPadX, kRowHeight);
}

QSize DesktopTaskStatusPicker::sizeHint() const { return {240, 2 * kStatusPadY + int(_rows.size()) * kRowHeight}; }

// Gives -1 in the padding around the rows.
int DesktopTaskStatusPicker::rowAt(QPoint p) const {
    for (int i = 0; i < _rows.size(); ++i)
        if (rowRect(i).contains(p)) return i;
    return -1;
}

void DesktopTaskStatusPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = role(AppColorRole::taskControlBorder, Qt::gray);
    for (int i = 0; i < _rows.size(); ++i) {
        const StatusRow &row = _rows[i];
        const QRect r = rowRect(i);
        QPainterPath bg;
        bg.addRoundedRect(QRectF(r), 6, 6);
        // The selected fill wins over hover, so the current status looks the same under the
        // pointer.
        if (row.selected) p.fillPath(bg, role(AppColorRole::secondarySurfaceBackground, Qt::lightGray));
        else if ((i == _hover || (i == _current && hasFocus())) && row.enabled)
            p.fillPath(bg, role(AppColorRole::hoverBackground, Qt::lightGray));
        // The keyboard's row shows its place with a ring in the accent colour.
        if (i == _current && hasFocus()) {
            p.setPen(QPen(primaryColor(), 1.5));
            p.drawPath(bg);
            p.setPen(Qt::NoPen);
        }
        // Dims the icon, title and check mark of a disabled row, not its background; it is set
        // back to 1 at the end of the row, or the next background would be dimmed too.
        p.setOpacity(row.enabled ? 1.0 : 0.4);
        // The status icon, 18 x 18 in a 28 x 28 box; "not started" is an empty ring.
        const QRectF box(r.left() + 8, r.top() + (r.height() - 28) / 2.0, 28, 28);
        const QString icon = TaskHelper::statusIconPath(row.code);
        if (icon.isEmpty() || !hasIcon(icon)) {
            p.setPen(QPen(border, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)));
        } else {
            // The status's own colour, or the palette's status-icon colour, so every icon reads on
            // either theme.
            const auto byName = [](const QString &name) {
                const auto r = appColorRoleFromName(name);
                return r ? role(*r, QColor()) : QColor();
            };
            // Three sources in turn: the status's filter colour, its named role, then the general
            // icon colour. An unknown role name gives an invalid colour, which is why validity is
            // tested as well as presence.
            std::optional<QColor> tint = taskStatusColorFilter(byName, row.code);
            if (!tint || !tint->isValid()) tint = byName(TaskHelper::statusIconColorRole(row.code));
            if (!tint->isValid()) tint = iconColor();
            paintIcon(p, box, icon, QSize(18, 18), tint);
        }
        p.setPen(textColor());
        p.setFont(kitFont(14, 400));
        const int textLeft = int(box.right()) + 6;
        // At width 240 the text starts at 48 and ends at 223, or at 201 in the selected row, which
        // leaves 16 for the check mark and 6 as a gap. Longer titles are elided.
        const int textRight = r.right() - 10 - (row.selected ? 16 + 6 : 0);
        const QRect textRect(textLeft, r.top(), textRight - textLeft, r.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(TaskHelper::statusTitle(row.code), Qt::ElideRight, textRect.width()));
        if (row.selected)
            paintIcon(p, QRectF(r.right() - 10 - 16, r.top() + (r.height() - 16) / 2.0, 16, 16),
                      QStringLiteral("assets/icons/check_status.svg"), QSize(16, 16), primaryColor());
        p.setOpacity(1);
    }
}

void DesktopTaskStatusPicker::mouseMoveEvent(QMouseEvent *e) {
    const int h = rowAt(e->position().toPoint());
    // Repaints only when the pointer enters another row or leaves the rows.
    if (h != _hover) {
        _hover = h;
        update();
    }
}

void DesktopTaskStatusPicker::leaveEvent(QEvent *) {
    _hover = -1;
    update();
}

// The row under the pointer at release counts, so dragging off the rows before letting go gives -1
// and chooses nothing.
void DesktopTaskStatusPicker::mouseReleaseEvent(QMouseEvent *e) { choose(rowAt(e->position().toPoint())); }

} // namespace vel::kit
