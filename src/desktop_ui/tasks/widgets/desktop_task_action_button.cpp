/*
 * Runs an asynchronous action on a click and shows its progress in the icon. The click starts
 * press, which sets _running, waits for the action and clears the flag whether it succeeded or
 * threw; painting reads the flag. A failure after a click is logged, while a direct caller of
 * press receives the exception.
 */
#include "desktop_ui/tasks/widgets/desktop_task_action_button.h"

#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vel::kit {

DesktopTaskActionButton::DesktopTaskActionButton(const QString &tooltip, const QString &iconAsset, Action onPressed,
                                                 bool destructive, bool compact, QWidget *parent)
    : QAbstractButton(parent), _icon(iconAsset), _action(std::move(onPressed)), _destructive(destructive),
      _compact(compact) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(sizeHint());
    setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this]() {
        // The pointer is a parameter because a coroutine keeps its parameters in its own frame; a
        // capture would be gone with this temporary lambda once the handler returns.
        auto task = [](QPointer<DesktopTaskActionButton> self) -> QCoro::Task<> {
            try {
                auto run = self->press();
                co_await std::move(run);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("A task action failed"), QString::fromUtf8(e.what()));
            }
        }(this);
        Q_UNUSED(task);
    });
}

QColor DesktopTaskActionButton::iconTint() const {
    // Checked before the dimming, so a button disabled along with its row keeps the running colour
    // during its own action.
    if (_running) return role(AppColorRole::iconPrimaryOrange500, primaryColor());
    // Without an action, or while its row is busy, the button shows dimmed: a destructive one too,
    // so that a Delete the selection does not allow does not look ready.
    const bool live = _action && isEnabled();
    const QColor tint = _destructive ? role(AppColorRole::iconSecondaryRed500, Qt::red)
                                     : role(AppColorRole::iconGrey500, iconColor());
    return live ? tint : withOpacity(tint, 0.4);
}

QCoro::Task<> DesktopTaskActionButton::press() {
    if (!_action || _running) co_return;
    // The action may end with this button deleted, for instance by a toolbar rebuild, so members
    // are touched after the wait only once self has been checked.
    QPointer<DesktopTaskActionButton> self(this);
    _running = true;
    update();
    try {
        auto run = _action();
        co_await std::move(run);
    } catch (...) {
        if (self) {
            self->_running = false;
            self->update();
        }
        // Passed on so that the click handler can log it; the flag is already reset and the button
        // can be pressed again.
        throw;
    }
    if (self) {
        _running = false;
        update();
    }
}

void DesktopTaskActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_running) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(bg, withOpacity(role(AppColorRole::backgroundPrimaryOrange500, primaryColor()), 0.08));
    }
    // Leaves a margin of 4 pixels around the icon in the compact 24 pixel button and 6 in the 32
    // pixel one.
    const int s = _compact ? 16 : 20;
    paintIcon(p, rect(), _icon, QSize(s, s), iconTint());
}

} // namespace vel::kit
