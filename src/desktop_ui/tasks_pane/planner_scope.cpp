/*
 * Carries a task dragged out of a desktop list to a drop target elsewhere in the pane. The scope
 * is a plain child object of the pane's widget, so buttons and lists find it by walking up their
 * parents, and from it take the planner state and the drag channel. The drag source sets the
 * channel at the start of a drag, moves it with the pointer and drops or clears it at the end.
 * Each change goes out through the channel's changed signal, and an emptied channel during an
 * active drag makes the source cancel the list's own drag.
 */
#include "desktop_ui/tasks_pane/planner_scope.h"

#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace vel::tasks_pane {

// ---- channel ----

void ExternalDragChannel::set(ExternalTaskDrag drag) {
    _value = std::move(drag);
    Q_EMIT changed();
}

// A move with no drag on the channel is ignored, so a late pointer event cannot revive a drag that
// was already cleared.
void ExternalDragChannel::moveTo(QPoint global) {
    if (!_value) return;
    _value->position = global;
    Q_EMIT changed();
}

void ExternalDragChannel::clear() {
    // Clearing an empty channel emits nothing, so a handler of changed may call clear again
    // without starting a loop.
    if (!_value) return;
    _value.reset();
    Q_EMIT changed();
}

void ExternalDragChannel::addTarget(ExternalDropTarget *target) {
    // The channel keeps bare pointers and does not own them, so a target must be removed before it
    // is destroyed. Null and repeated registrations are ignored.
    if (target && std::find(_targets.begin(), _targets.end(), target) == _targets.end()) _targets.push_back(target);
}

void ExternalDragChannel::removeTarget(ExternalDropTarget *target) { std::erase(_targets, target); }

ExternalDropTarget *ExternalDragChannel::targetUnder() const {
    if (!_value || !_value->position) return nullptr;
    // Targets are asked in the order they registered. Where two areas overlap, the first that also
    // accepts the drag wins, and one that refuses lets the next be tried.
    for (ExternalDropTarget *t : _targets)
        if (t->dropArea().contains(*_value->position) && t->acceptsExternalDrag(*_value)) return t;
    return nullptr;
}

bool ExternalDragChannel::drop() {
    // The target is looked up first because targetUnder needs the value that the next lines take
    // away.
    ExternalDropTarget *target = targetUnder();
    std::optional<ExternalTaskDrag> drag = std::move(_value);
    // Moving from an optional leaves it engaged, so without the reset holdsDrag would still report
    // a drag.
    _value.reset();
    // Listeners hear of the empty channel before the target takes the task, so takeExternalDrop
    // runs with no drag in flight and may start changes that clear the channel again.
    if (drag) Q_EMIT changed();
    if (!target || !drag) return false;
    target->takeExternalDrop(*drag);
    return true;
}

// ---- scope ----

DesktopDailyPlannerScope::DesktopDailyPlannerScope(QWidget *provider, std::function<void()> onTogglePlanner)
    : QObject(provider), _toggle(std::move(onTogglePlanner)) {
    setObjectName(QStringLiteral("DesktopDailyPlannerScope"));
}

void DesktopDailyPlannerScope::setValues(const PlannerScopeValues &values) {
    if (values == _values) return;
    _values = values;
    Q_EMIT changed();
}

DesktopDailyPlannerScope *DesktopDailyPlannerScope::maybeOf(const QWidget *widget) {
    // The search starts at the widget itself and looks only at direct children on each level, so a
    // scope in a sibling branch is not picked up. A null widget gives none.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *s = w->findChild<DesktopDailyPlannerScope *>(QString(), Qt::FindDirectChildrenOnly)) return s;
    return nullptr;
}

// ---- toggle button ----

DesktopDailyPlannerToggleButton::DesktopDailyPlannerToggleButton(QWidget *parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("DesktopDailyPlannerToggleButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    setFixedSize(40, 40);
    connect(this, &QToolButton::clicked, this, [this] {
        if (_scope) _scope->togglePlanner();
    });
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, [this] { refresh(); });
    refresh();
}

void DesktopDailyPlannerToggleButton::attach() {
    DesktopDailyPlannerScope *found = DesktopDailyPlannerScope::maybeOf(parentWidget());
    // The link is renewed only when the scope differs; connecting again to the same one would run
    // refresh several times per change.
    if (found != _scope) {
        disconnect(_link);
        _scope = found;
        if (_scope) _link = connect(_scope, &DesktopDailyPlannerScope::changed, this, [this] { refresh(); });
    }
    refresh();
}

void DesktopDailyPlannerToggleButton::showEvent(QShowEvent *e) {
    QToolButton::showEvent(e);
    // Covers a button whose ancestors had no scope yet when it was last attached.
    if (!_scope) attach();
}

bool DesktopDailyPlannerToggleButton::event(QEvent *e) {
    // A new parent can mean another scope or none, so the lookup is repeated on each reparenting.
    if (e->type() == QEvent::ParentChange) attach();
    return QToolButton::event(e);
}

void DesktopDailyPlannerToggleButton::refresh() {
    // The scope pointer turns null when the scope is destroyed, and the button then counts as not
    // shown at the next refresh.
    const bool shown = _scope && _scope->values().plannerAvailable;
    setVisible(shown);
    if (!shown) return;
    const bool collapsed = _scope->values().plannerCollapsed;
    const QString key = collapsed ? QStringLiteral("tp_show_planner") : QStringLiteral("tp_hide_planner");
    // The panel drawn on the left, mirrored: the planner's side.
    QPixmap icon = kit::iconPixmap(collapsed ? QStringLiteral("assets/icons/sidebar_show.svg")
                                             : QStringLiteral("assets/icons/sidebar_hide.svg"),
                                   QSize(20, 20),
                                   kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2.0);
    setIcon(QIcon(icon.transformed(QTransform().scale(-1, 1))));
    // Checked only reports "expanded": the platform style would paint a checked tool button with
    // its own light fill, so the box stays clear in every theme and shows only a hover.
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 8px; }"
                                 "QToolButton:hover { background: %1; }")
                          .arg(css(kit::withOpacity(kit::textColor(), 0.08))));
    setToolTip(kit::loc(key));
    setAccessibleName(kit::loc(key));
    setCheckable(true);
    setChecked(!collapsed); // reported as expanded while the planner shows
    setEnabled(_scope->values().interactive);
}

// ---- drag source ----

DesktopTaskDragSource::DesktopTaskDragSource(DesktopTaskListView *view, TaskListHolder &holder)
    : QObject(view), _view(view), _holder(holder) {
    DragAndDropState &s = view->dragState();
    // The list's drag code reports through these three hooks; they do nothing outside the list
    // unless startDrag found a channel.
    s.desktopStartDrag = [this] { startDrag(); };
    s.desktopUpdateDrag = [this](QPointF global) { updateDrag(global); };
    s.desktopFinishDrag = [this] { finishDrag(); };
    s.hasPlannerScope = DesktopDailyPlannerScope::maybeOf(view) != nullptr;
}

DesktopTaskDragSource::~DesktopTaskDragSource() {
    // Empties the channel when the source dies in mid-drag, because the value on it points to this
    // source's holder.
    if (_active && _channel) _channel->clear();
    disconnect(_channelLink);
    if (_active) qApp->removeEventFilter(this);
}

void DesktopTaskDragSource::startDrag() {
    if (!_view) return;
    _view->dragState().isOutsideList = false;
    _inside = true;
    DesktopDailyPlannerScope *scope = DesktopDailyPlannerScope::maybeOf(_view);
    _view->dragState().hasPlannerScope = scope != nullptr;
    if (!scope || !scope->values().interactive || !scope->values().externalDrag) return; // the drag stays inside
    const auto *loaded = _view->listModel()->loaded();
    // An unknown uid yields a null reference, and the drag is then not published.
    const TaskRef node = loaded ? loaded->flatMap.value(_view->draggedUid()) : TaskRef();
    if (!node) return;
    if (_channel != scope->values().externalDrag) {
        disconnect(_channelLink);
        _channel = scope->values().externalDrag;
        _channelLink = connect(_channel, &ExternalDragChannel::changed, this, [this] { onChannelChanged(); });
    }
    // Set before the channel is filled, since set emits changed at once and onChannelChanged reads
    // this flag.
    _active = true;
    _channel->set(ExternalTaskDrag{std::nullopt, &_holder, node->element()});
    // Filtering on the application catches Escape whichever widget has the focus.
    qApp->installEventFilter(this);
}

void DesktopTaskDragSource::updateDrag(QPointF global) {
    if (!_active || !_view) return;
    const QPoint g = global.toPoint();
    const QRect box(_view->mapToGlobal(QPoint(0, 0)), _view->size());
    // The right and bottom edges follow from the size: a list at x 100 that is 300 wide covers 100
    // to 399, so a pointer at 400 is outside.
    _inside = box.contains(g);
    DragAndDropState &s = _view->dragState();
    s.isOutsideList = !_inside;
    if (!_inside) {
        // A release out there must not move the task inside the list.
        s.setShowTopCursor(false);
        s.setShowBottomCursor(false);
        s.setPreviousPosition(std::nullopt);
        s.setTargetUid(QString());
        s.setNested(false);
    }
    if (_channel) _channel->moveTo(g);
}

void DesktopTaskDragSource::finishDrag() {
    if (!_active) return;
    // Lowered before the channel is emptied below; otherwise the changed signal would reach
    // cancelListDrag and treat a normal release as a cancellation.
    _active = false;
    qApp->removeEventFilter(this);
    if (_channel) {
        // Released outside the list over a target: the target takes the task.
        if (!_inside && !_cancelling) _channel->drop();
        else _channel->clear();
    }
    if (_view) _view->dragState().isOutsideList = false;
}

void DesktopTaskDragSource::onChannelChanged() {
    if (!_active || !_channel || _channel->holdsDrag()) return;
    // The pane emptied the channel (planner toggled, another day, another list) or Escape: the
    // list's own drag ends as cancelled and the task stays where it was.
    cancelListDrag();
}

void DesktopTaskDragSource::cancelListDrag() {
    if (!_view || _cancelling) return;
    // While this is set, eventFilter lets the synthetic Escape through to the list, and a
    // finishDrag called meanwhile clears the channel instead of dropping.
    _cancelling = true;
    _view->dragState().isOutsideList = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(_view, &escape);
    _cancelling = false;
}

bool DesktopTaskDragSource::eventFilter(QObject *watched, QEvent *event) {
    // Auto-repeats of a held Escape are not taken here. The real key press is swallowed, and the
    // list receives the one sent by cancelListDrag instead.
    if (_active && !_cancelling && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        if (_channel) _channel->clear(); // ends the list's drag through onChannelChanged
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vel::tasks_pane
