/*
 * Chooses the add button's form from the shell's state, then animates, paints and reports clicks
 * for that form. The form determines the target width, and a width within one pixel of it counts
 * as settled; clicks and the label wait for that. Width changes made by the animation or by a
 * refit keep the right edge in place, so the button grows and shrinks to the left.
 */
#include "screens/home/home_fab.h"

#include "desktop_ui/shell/shell_icons.h"
#include "domain/models/elements/task_type.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/motion.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vel {

bool isListWithoutAddButton(int t) {
    const TaskType type = TaskType(t);
    return type == TaskType::toMe || type == TaskType::progress || type == TaskType::paused ||
            type == TaskType::overdue || type == TaskType::unread || type == TaskType::readyToApprove ||
            type == TaskType::shared;
}

// The order of the checks decides. A false show hides the button even during a capture, and a
// capture gives the task button on any tab. On tab 1 with a task list open, an overdue list gives
// hidden, while a list without a known type gives task.
FabForm chooseFabForm(const FabInputs &in) {
    if (!in.show) return FabForm::hidden;
    if (in.captureActive) return FabForm::task;
    if (in.searchScreen && !in.tasksScreen && !in.kanbanScreen) return FabForm::hidden;
    switch (in.tab) {
    case 0: return in.kanbanScreen ? FabForm::hidden : FabForm::task;
    case 1:
        if (in.tagsAndColorsScreen) return FabForm::hidden;
        if (!in.tasksScreen) return FabForm::project;
        return in.listType && isListWithoutAddButton(*in.listType) ? FabForm::hidden : FabForm::task;
    // Views 3 and 4 have no button, in line with calendarNewTask, which returns nothing for them.
    case 2: return in.calendarView >= 3 ? FabForm::hidden : FabForm::task;
    case 3:
        if (in.tasksScreen) return FabForm::task;
        return in.kanbanScreen ? FabForm::hidden : FabForm::board;
    default: return FabForm::hidden;
    }
}

HomeFloatingActionButton::HomeFloatingActionButton(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("HomeFab"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(60);
    setFixedWidth(targetWidth());
    kit::onLookChange(this, [this] { refit(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click while the width still animates does nothing.
        if (!settled()) return;
        switch (_form) {
        case FabForm::task: Q_EMIT addTask(); break;
        case FabForm::project: Q_EMIT addProject(); break;
        case FabForm::board: Q_EMIT addBoard(); break;
        case FabForm::hidden: break;
        }
    });
}

// The width animations (a stopped one may still wait for its deferred delete) go before the button:
// as children they would outlive this destructor and report to a button that is half gone.
HomeFloatingActionButton::~HomeFloatingActionButton() {
    qDeleteAll(findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly));
}

QString HomeFloatingActionButton::label() const {
    if (_form == FabForm::project) return kit::loc(QStringLiteral("shell_fab_project"));
    if (_form == FabForm::board) return kit::loc(QStringLiteral("shell_fab_board"));
    return {};
}

int HomeFloatingActionButton::targetWidth() const {
    switch (_form) {
    case FabForm::hidden: return 0;
    case FabForm::task: return 60;
    default: break;
    }
    const QFontMetrics fm(kit::kitFont(16, 600));
    // The added 70 equals the space paintEvent keeps around the text, 48 on the left and 22 on the
    // right. A label 50 wide needs 120 and is raised to 130; one 90 wide gives 160.
    return std::max(130, fm.horizontalAdvance(label()) + 44 + 14 + 12);
}

void HomeFloatingActionButton::refit() {
    // A running animation would overwrite the new width with its next value, so it stops first.
    if (_anim) _anim->stop();
    const int right = geometry().right();
    setFixedWidth(targetWidth());
    // QRect's right() is x + width - 1, hence the + 1. At x 700 and width 60 it is 759; a new
    // width of 130 moves x to 630, and the right edge stays at 759.
    move(right - width() + 1, y());
    update();
}

void HomeFloatingActionButton::changeEvent(QEvent *e) {
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) refit();
}

void HomeFloatingActionButton::setForm(FabForm form) {
    // A repeated form is ignored only once the width has arrived; in mid-animation it starts again
    // from the present width.
    if (form == _form && settled()) return;
    const int from = width();
    // Must be set before targetWidth() and label() are called below, as both read it.
    _form = form;
    const int to = targetWidth();
    setEnabled(form != FabForm::hidden);
    // The round button has an empty label, so a screen reader gets the sidebar's "New task" text
    // instead.
    setAccessibleName(form == FabForm::task ? kit::loc(QStringLiteral("shell_sidebar_new_task")) : label());
    if (_anim) _anim->stop();
    // The jump changes only the width; HomeRootScreen::refresh places the button again right after
    // setForm.
    if (kit::reducedMotion() || from == to) {
        setFixedWidth(to);
        update();
        return;
    }
    _anim = new QVariantAnimation(this);
    _anim->setStartValue(from);
    _anim->setEndValue(to);
    _anim->setDuration(100);
    _anim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const int right = geometry().right();
        setFixedWidth(v.toInt());
        move(right - width() + 1, y());
        update();
    });
    // A stopped animation goes later, perhaps after its successor started: it only clears itself.
    connect(_anim, &QObject::destroyed, this, [this, anim = _anim] {
        if (_anim == anim) _anim = nullptr;
    });
    _anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeFloatingActionButton::paintEvent(QPaintEvent *) {
    // Turning hidden clears the picture at once, while the width may still be shrinking to 0.
    if (width() <= 0 || _form == FabForm::hidden) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half the height as radius makes the 60 by 60 button a circle and a wider one a pill.
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(path, kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()));
    const QColor light = kit::role(AppColorRole::onAccent, Qt::white);
    const bool wide = _form == FabForm::project || _form == FabForm::board;
    const QRectF iconRect = wide ? QRectF(22, (height() - 14) / 2.0, 14, 14) : QRectF(rect());
    shell::paintShellIcon(p, iconRect, QStringLiteral("plus"), wide ? QSize(14, 14) : QSize(22, 22), light);
    // The text waits for the final width, so it is not cut off while the button grows. It starts
    // at 48: 22 of margin, 14 of icon and a gap of 12.
    if (wide && width() > 70 && settled()) {
        QFont f = kit::kitFont(16, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.8);
        p.setFont(f);
        p.setPen(light);
        p.drawText(QRectF(48, 0, width() - 48 - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
    }
}

} // namespace vel
