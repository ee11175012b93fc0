/*
 * Fills one reusable strip with buttons for whichever task it is handed and paints the box behind
 * it. setTask boils the task down to a key and rebuilds the buttons only when that key differs; a
 * press goes through the button's action to the _run callback, with the button itself as anchor.
 * The strip is a child widget slid left by _offset, which placeStrip brings back into range after
 * a rebuild, a resize or a turn of the wheel.
 */
#include "desktop_ui/task_list/task_row_toolbar.h"

#include "desktop_ui/tasks/widgets/desktop_task_action_button.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>

namespace vel {

namespace {

// The strip's layout and sizeHint both use these two values and must agree, or the last buttons
// would be cut off or squeezed.
constexpr int kPadding = 4;
constexpr int kGap = 2;

using pickers::DesktopTaskProperty;

QString propertyIcon(DesktopTaskProperty p) {
    switch (p) {
    case DesktopTaskProperty::performer: return QStringLiteral("assets/icons/user.svg");
    case DesktopTaskProperty::date: return QStringLiteral("assets/icons/calendar.svg");
    case DesktopTaskProperty::repeat: return QStringLiteral("assets/icons/repeat.svg");
    case DesktopTaskProperty::reminder: return QStringLiteral("assets/icons/bell.svg");
    case DesktopTaskProperty::project: return QStringLiteral("assets/icons/project.svg");
    case DesktopTaskProperty::tags: return QStringLiteral("assets/icons/tag.svg");
    case DesktopTaskProperty::color: return QStringLiteral("assets/icons/colors.svg");
    }
    return {};
}

} // namespace

// A property's position here is also the number in its label key: date, at index 1, takes
// tl_row_prop_1. A reorder therefore has to move the texts as well.
const QList<DesktopTaskProperty> &DesktopTaskRowToolbar::properties() {
    static const QList<DesktopTaskProperty> all{DesktopTaskProperty::performer, DesktopTaskProperty::date,
                                                DesktopTaskProperty::repeat,    DesktopTaskProperty::reminder,
                                                DesktopTaskProperty::project,   DesktopTaskProperty::tags,
                                                DesktopTaskProperty::color};
    return all;
}

DesktopTaskRowToolbar::DesktopTaskRowToolbar(Run run, QWidget *parent)
    : QWidget(parent), _run(std::move(run)), _strip(new QWidget(this)) {
    setObjectName(QStringLiteral("DesktopTaskRowToolbar"));
    _strip->setObjectName(QStringLiteral("DesktopTaskRowToolbarStrip"));
    auto *row = new QHBoxLayout(_strip);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kGap);
}

// With messages, a description and a visible share indicator the inset is 32 + 20 + 20 = 72.
// Without messages the other two are not looked at and it is 12.
int DesktopTaskRowToolbar::actionsInset(const TaskElement &task, const QString &login) {
    if (task.countMessages <= 0) return 12;
    return 32 + (task.description.isEmpty() ? 0 : 20) + (rows::shareIndicatorVisible(task, login) ? 20 : 0);
}

void DesktopTaskRowToolbar::setTask(const TaskElement &task, const QString &login, bool busy, bool canAddSubtask) {
    // While busy the buttons stay as they are (one of them anchors the open picker) and take no
    // input.
    for (QAbstractButton *b : _buttons) b->setEnabled(!busy);
    // The key is left untouched here, so a change of rights during the action is picked up by the
    // first call after it. Another task's uid passes this check and rebuilds even while busy.
    if (busy && task.uid == _uid) return;
    // The login itself is not in the key, only what it permits: two logins with equal rights on
    // the same task share the buttons.
    QString key = task.uid + QLatin1Char('|') + QString::number(canAddSubtask);
    for (DesktopTaskProperty p : properties())
        key += QString::number(pickers::canEditDesktopTaskProperty(task, login, p));
    if (key == _key) return;
    _key = key;
    _uid = task.uid;
    auto *layout = static_cast<QHBoxLayout *>(_strip->layout());
    // One of these buttons may still be handling the click that led here, so deletion waits for
    // the event loop; hiding them keeps the old ones from showing until then.
    for (QAbstractButton *b : _buttons) {
        layout->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    _buttons.clear();
    QPointer<DesktopTaskRowToolbar> self(this);
    auto make = [&](const QString &label, const QString &icon, bool enabled, TaskRowToolbarButton kind,
                    DesktopTaskProperty property) {
        // The action has to exist before the button that it names, so both share this slot, filled
        // in below. The inner pointer turns null when the button is deleted, and a late press then
        // does nothing.
        auto anchor = std::make_shared<QPointer<QWidget>>(); // the button, once made
        kit::DesktopTaskActionButton::Action action;
        // A right that is missing leaves the action empty, which dims the button by itself;
        // setEnabled is kept for the busy state.
        if (enabled)
            action = [self, anchor, kind, property]() -> QCoro::Task<> {
                if (!self || !*anchor || !self->_run) co_return;
                // The captures live in the action stored by the button, which a rebuild can
                // destroy during the wait, so nothing captured may be read after it.
                auto job = self->_run(kind, property, *anchor);
                co_await std::move(job);
            };
        auto *button = new kit::DesktopTaskActionButton(label, icon, std::move(action), false, true, _strip);
        *anchor = button;
        // The kind gives the tens: "Add subtask" and "more" pass an empty property and get 10 and
        // 20.
        button->setProperty("rowButton", int(kind) * 10 + int(property));
        layout->addWidget(button);
        button->show();
        _buttons << button;
    };
    for (int i = 0; i < properties().size(); ++i) {
        const DesktopTaskProperty p = properties()[i];
        make(kit::loc(QStringLiteral("tl_row_prop_%1").arg(i)), propertyIcon(p),
             pickers::canEditDesktopTaskProperty(task, login, p), TaskRowToolbarButton::property, p);
    }
    make(kit::loc(QStringLiteral("tl_row_add_subtask")), QStringLiteral("assets/icons/subtask.svg"), canAddSubtask,
         TaskRowToolbarButton::addSubtask, {});
    make(kit::loc(QStringLiteral("tl_row_more")), QStringLiteral("assets/icons/more.svg"), true,
         TaskRowToolbarButton::more, {});
    // The pass at the top reached only the buttons that have just been replaced.
    for (QAbstractButton *b : _buttons) b->setEnabled(!busy);
    _offset = 0;
    placeStrip();
}

void DesktopTaskRowToolbar::placeStrip() {
    const QSize strip = sizeHint();
    // With 240 pixels of buttons in a width of 200 the offset stays within 0 to 40; when
    // everything fits it is forced to 0.
    _offset = std::clamp(_offset, 0, std::max(0, strip.width() - width()));
    _strip->setGeometry(-_offset, 0, strip.width(), height());
}

void DesktopTaskRowToolbar::resizeEvent(QResizeEvent *) { placeStrip(); }

void DesktopTaskRowToolbar::wheelEvent(QWheelEvent *e) {
    const QPoint d = e->angleDelta();
    const int before = _offset;
    // A sideways turn takes precedence over a vertical one. A usual wheel notch of 120 moves the
    // strip by 60 pixels.
    _offset -= (d.x() != 0 ? d.x() : d.y()) / 2;
    placeStrip();
    // At either end the wheel goes on to the list.
    if (_offset == before) e->ignore();
    else e->accept();
}

// Worked out from the count, so it is right straight after a rebuild, before the layout has run.
// Nine buttons give 8 + 9 * 24 + 8 * 2 = 240 by 32; the 24 has to match the compact button's size.
QSize DesktopTaskRowToolbar::sizeHint() const {
    const int n = int(_buttons.size());
    return QSize(2 * kPadding + n * 24 + std::max(0, n - 1) * kGap, 2 * kPadding + 24);
}

void DesktopTaskRowToolbar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The box belongs to the toolbar, not the strip, so it stays in place while the buttons slide
    // over it.
    box.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(box, kit::role(AppColorRole::elevatedSurfaceBackground, kit::surfaceColor()));
}

} // namespace vel
