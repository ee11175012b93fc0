#include "desktop_ui/task_list/task_list_loading.h"

#include "core/utils/clock/clock.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vel {

namespace {

constexpr int kRowPadding = 13;
constexpr int kRowGap = 8; // the list's row spacing

kit::ShimmerSkeleton *box(double w, double h, double radius, QWidget *parent) {
    // The kit's box is fixed to its size; ours may take the width the row gives it.
    auto *s = new kit::ShimmerSkeleton(w, h, std::nullopt, std::nullopt, radius, parent);
    // The zero minimum width lets a box shrink in a narrow pane, while the height stays fixed. A
    // width of 0 means no upper limit: box(0, 16, ...) can fill its row, box(180, 12, ...) stops
    // at 180.
    s->setMinimumSize(0, int(h));
    s->setMaximumSize(int(w) > 0 ? int(w) : QWIDGETSIZE_MAX, int(h));
    return s;
}

// One placeholder row: the status icon's square, then the name line and two caption pieces.
QWidget *placeholderRow(QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ShimmerRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    line->setSpacing(9);
    auto *icon = box(18, 18, 4, row);
    icon->setFixedSize(18, 18);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *name = box(0, 16, 4, row);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(name);
    auto *captions = new QHBoxLayout;
    captions->setContentsMargins(0, 0, 0, 0);
    captions->setSpacing(0);
    auto *left = box(180, 12, 4, row);
    left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *right = box(200, 12, 4, row);
    right->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both pieces stop growing at their own widths, 180 and 200, so in a wide row the stretch
    // between them takes up the rest.
    captions->addWidget(left, 8);
    captions->addStretch(1);
    captions->addWidget(right, 2);
    column->addLayout(captions);
    line->addLayout(column, 1);
    return row;
}

} // namespace

DesktopTaskListShimmer::DesktopTaskListShimmer(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopTaskListShimmer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowGap);
    for (int i = 0; i < kRows; ++i) column->addWidget(placeholderRow(this));
    column->addStretch(1);
}

void DesktopTaskListShimmer::paintEvent(QPaintEvent *) {
    // Each placeholder row sits on the surface colour with corners of radius 6.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor surface = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
    // Row geometry is already in this widget's coordinates, so it can be painted as it is.
    for (QWidget *row : findChildren<QWidget *>(QStringLiteral("ShimmerRow"), Qt::FindDirectChildrenOnly)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row->geometry()), 6, 6);
        p.fillPath(path, surface);
    }
}

DesktopTaskListLoading::DesktopTaskListLoading(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopTaskListLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
}

void DesktopTaskListLoading::showEvent(QShowEvent *) {
    // A repeated show event must not start a second timer, which would add a second shimmer.
    if (_shimmer || _timer) return;
    QPointer<DesktopTaskListLoading> self(this);
    _timer = TimerSource::instance().singleShot(kDelayMs, [self] {
        if (self) self->reveal();
    });
}

void DesktopTaskListLoading::hideEvent(QHideEvent *) {
    if (_timer) _timer->cancel();
    _timer.reset();
    // Deleting the shimmer also takes it out of the layout, and the null pointer lets the next
    // show event start a new wait.
    delete _shimmer;
    _shimmer = nullptr;
}

DesktopTaskListLoading::~DesktopTaskListLoading() {
    if (_timer) _timer->cancel();
}

void DesktopTaskListLoading::reveal() {
    // From here the shimmer pointer, not the timer, holds off further show events.
    _timer.reset();
    _shimmer = new DesktopTaskListShimmer(this);
    layout()->addWidget(_shimmer);
    _shimmer->show();
}

} // namespace vel
