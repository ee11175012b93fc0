#include "desktop_ui/widget/base/desktop_task_status_picker.h"

namespace vel::kit {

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

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vel::kit {

namespace {
constexpr int kRowHeight = 36;
constexpr int kStatusPadX = 6, kStatusPadY = 8;
} // namespace

DesktopTaskStatusPicker::DesktopTaskStatusPicker(StatusRelation relation, int seriesType, bool isRepeated,
                                                 int currentStatus, QWidget *parent)
    : QWidget(parent), _rows(desktopStatusRows(relation, seriesType, isRepeated, currentStatus)) {
    setObjectName(QStringLiteral("DesktopTaskStatusPicker"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

QRect DesktopTaskStatusPicker::rowRect(int index) const {
    return QRect(kStatusPadX, kStatusPadY + index * kRowHeight, width() - 2 * kStatusPadX, kRowHeight);
}

QSize DesktopTaskStatusPicker::sizeHint() const { return {240, 2 * kStatusPadY + int(_rows.size()) * kRowHeight}; }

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
        if (row.selected) p.fillPath(bg, role(AppColorRole::secondarySurfaceBackground, Qt::lightGray));
        else if (i == _hover && row.enabled) p.fillPath(bg, role(AppColorRole::hoverBackground, Qt::lightGray));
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
            std::optional<QColor> tint = taskStatusColorFilter(byName, row.code);
            if (!tint || !tint->isValid()) tint = byName(TaskHelper::statusIconColorRole(row.code));
            if (!tint->isValid()) tint = iconColor();
            paintIcon(p, box, icon, QSize(18, 18), tint);
        }
        p.setPen(textColor());
        p.setFont(kitFont(14, 400));
        const int textLeft = int(box.right()) + 6;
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
    if (h != _hover) {
        _hover = h;
        update();
    }
}

void DesktopTaskStatusPicker::leaveEvent(QEvent *) {
    _hover = -1;
    update();
}

void DesktopTaskStatusPicker::mouseReleaseEvent(QMouseEvent *e) {
    const int i = rowAt(e->position().toPoint());
    if (i < 0 || !_rows[i].enabled) return;
    const int code = _rows[i].code;
    if (onChosen) onChosen(code);
    closeRoute(this, code);
}

} // namespace vel::kit
