/*
 * Builds the navigation column with its self-painted buttons, the side panel that folds away and
 * the button that shows the panel's state. In DesktopSidebar the setters store a value and refresh
 * derives the state of the items from all stored values together, so their order does not matter.
 * Clicks leave as signals and do not move the selection, which changes through
 * setSelectedDestination. The collapsible panel routes its changes of width through apply, called
 * by the animation or directly, while a separate accessibility class hides its content as soon as
 * it is collapsed.
 */
#include "desktop_ui/shell/desktop_sidebar.h"

#include "desktop_ui/shell/desktop_profile_menu.h"
#include "desktop_ui/shell/desktop_update_button.h"
#include "desktop_ui/shell/shell_icons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vel::shell {

// The enum's value is the index, so the names must stand in the enum's order: boards is 2 and
// gives "DesktopSidebarDestination.boards". A value added to the enum without a name here would
// read past the array.
QString destinationName(DesktopSidebarDestination d) {
    static const char *names[] = {"tasks", "calendar", "boards", "employees", "search", "education", "profile"};
    return QStringLiteral("DesktopSidebarDestination.") + QLatin1String(names[int(d)]);
}

// ---- item -----------------------------------------------------------------------------------

DesktopSidebarItem::DesktopSidebarItem(QString label, QString icon, QWidget *parent)
    : QAbstractButton(parent), _label(std::move(label)), _icon(std::move(icon)) {
    setToolTip(_label);
    setAccessibleName(_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    // Published directly, since setSelected(false) would return early on a fresh item and leave
    // the state untold.
    kit::a11y::setSelected(this, false);
}

void DesktopSidebarItem::setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    kit::a11y::setSelected(this, selected);
    update();
}
void DesktopSidebarItem::setAccent(bool accent) {
    if (_accent == accent) return;
    _accent = accent;
    update();
}
// The size is fixed, so a change of sizeHint has no effect until it is set again: 36 x 36 when
// compact, otherwise 40 x 40.
void DesktopSidebarItem::setCompact(bool compact) {
    _compact = compact;
    setFixedSize(sizeHint());
}
void DesktopSidebarItem::setKeepDisabledBackground(bool keep) {
    if (_keep == keep) return;
    _keep = keep;
    update();
}
void DesktopSidebarItem::setIconRole(AppColorRole role) {
    _iconRole = role;
    update();
}
QSize DesktopSidebarItem::sizeHint() const { return _compact ? QSize(36, 36) : QSize(40, 40); }
void DesktopSidebarItem::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}
void DesktopSidebarItem::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

// Accent wins over selected, and selected over hover, so an accent item looks the same whether
// selected or not. An icon role replaces the foreground after that choice, and being disabled
// removes the background last.
void DesktopSidebarItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QColor fg, bg = Qt::transparent;
    double radius = 8;
    if (_accent) {
        fg = kit::role(AppColorRole::onAccent, Qt::white);
        bg = kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor());
        // Half the width turns the rounded square into a circle: 20 for the 40-pixel item.
        radius = r.width() / 2;
    } else if (_selected) {
        fg = kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor());
        bg = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
    } else {
        fg = kit::role(AppColorRole::navigationForeground, kit::iconColor());
        if (_hover && isEnabled()) bg = kit::withOpacity(kit::role(AppColorRole::surfaceBackground), 0.6);
    }
    // The state's colour is passed as the fallback, so it survives when the theme lacks the role.
    if (_iconRole) fg = kit::role(*_iconRole, fg);
    // A disabled item loses its background unless it is told to keep it.
    if (!isEnabled() && !_keep) bg = Qt::transparent;
    if (bg.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, bg);
    }
    paintShellIcon(p, r, _icon, QSize(24, 24), fg);
}

// ---- sidebar --------------------------------------------------------------------------------

namespace {
struct ItemText {
    DesktopSidebarDestination d;
    const char *key;
    const char *icon;
};
// The order here is the order from top to bottom. The profile destination is left out because it
// has its own button at the foot of the column.
const ItemText kItems[] = {
        {DesktopSidebarDestination::tasks, "shell_sidebar_tasks", "tasks"},
        {DesktopSidebarDestination::calendar, "shell_sidebar_calendar", "calendar"},
        {DesktopSidebarDestination::boards, "shell_sidebar_boards", "boards"},
        {DesktopSidebarDestination::employees, "shell_sidebar_employees", "user"},
        {DesktopSidebarDestination::search, "shell_sidebar_search", "search"},
        {DesktopSidebarDestination::education, "shell_sidebar_education", "target"},
};
} // namespace

DesktopSidebar::DesktopSidebar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopSidebar"));
    // 64 less the two 12-pixel side margins leaves exactly the 40 pixels of a full-size item.
    setFixedWidth(64);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 20, 12, 20);
    column->setSpacing(12);
    _newTask = new DesktopSidebarItem(kit::loc(QStringLiteral("shell_sidebar_new_task")), QStringLiteral("plus"), this);
    _newTask->setObjectName(QStringLiteral("SidebarNewTask"));
    _newTask->setAccent(true);
    column->addWidget(_newTask, 0, Qt::AlignHCenter);
    connect(_newTask, &QAbstractButton::clicked, this, [this] {
        // The conditions are the same as those refresh uses to enable the button, checked again at
        // the moment of the click.
        if (_interactive && _newTaskEnabled) Q_EMIT newTaskRequested();
    });
    for (const ItemText &t : kItems) {
        auto *item = new DesktopSidebarItem(kit::loc(QString::fromLatin1(t.key)), QString::fromLatin1(t.icon), this);
        // The part after the dot is used: "DesktopSidebarDestination.tasks" gives "Sidebar_tasks".
        item->setObjectName(QStringLiteral("Sidebar_") + destinationName(t.d).section(QLatin1Char('.'), 1));
        column->addWidget(item, 0, Qt::AlignHCenter);
        const DesktopSidebarDestination d = t.d;
        connect(item, &QAbstractButton::clicked, this, [this, d] {
            if (_interactive) Q_EMIT destinationSelected(d);
        });
        _items.emplace_back(d, item);
    }
    // The stretch takes the free height and so pushes the update and profile buttons to the
    // bottom.
    column->addStretch(1);
    _update = new DesktopUpdateButton(this);
    column->addWidget(_update, 0, Qt::AlignHCenter);
    _profile = new DesktopProfileMenuButton(this);
    column->addWidget(_profile, 0, Qt::AlignHCenter);
    connect(_profile, &DesktopProfileMenuButton::action, this, &DesktopSidebar::profileAction);
    // Marks the default destination and passes on the initial flags. It must come last, as refresh
    // uses the new-task, update and profile buttons without a null check.
    refresh();
}

// Null for a destination without an item in the column, which includes profile; callers have to
// check.
DesktopSidebarItem *DesktopSidebar::item(DesktopSidebarDestination d) const {
    for (const auto &[dest, item] : _items)
        if (dest == d) return item;
    return nullptr;
}

void DesktopSidebar::setSelectedDestination(DesktopSidebarDestination d) {
    _selected = d;
    refresh();
}
void DesktopSidebar::setInteractive(bool interactive) {
    _interactive = interactive;
    refresh();
}
void DesktopSidebar::setNewTaskEnabled(bool enabled) {
    _newTaskEnabled = enabled;
    refresh();
}
void DesktopSidebar::setKeepDisabledBackground(bool keep) {
    _keep = keep;
    refresh();
}

// An entry is replaced, not added twice, so the latest reason counts. Going through retranslate
// renews the tooltip and, by its closing refresh, the enabled state.
void DesktopSidebar::setDestinationAvailable(DesktopSidebarDestination d, bool available, const QString &why) {
    std::erase_if(_unavailable, [d](const auto &u) { return u.first == d; });
    if (!available) _unavailable.emplace_back(d, why);
    retranslate();
}

void DesktopSidebar::refresh() {
    _newTask->setEnabled(_interactive && _newTaskEnabled);
    _newTask->setKeepDisabledBackground(_keep);
    for (const auto &[d, item] : _items) {
        const bool available =
                std::none_of(_unavailable.begin(), _unavailable.end(), [d = d](const auto &u) { return u.first == d; });
        // With profile as the selected destination no item is marked; the profile button marks
        // itself while its menu is open.
        item->setSelected(d == _selected);
        item->setEnabled(_interactive && available);
        item->setKeepDisabledBackground(_keep);
    }
    _update->setInteractive(_interactive);
    _profile->setInteractive(_interactive);
}

void DesktopSidebar::retranslate() {
    _newTask->setToolTip(kit::loc(QStringLiteral("shell_sidebar_new_task")));
    for (const ItemText &t : kItems) {
        auto *i = item(t.d);
        if (!i) continue;
        // The label is read anew in the current language and the reason is appended to it, giving
        // for example "label — reason". An empty reason leaves the plain label, though the item is
        // still disabled.
        QString tip = kit::loc(QString::fromLatin1(t.key));
        for (const auto &[d, why] : _unavailable)
            if (d == t.d && !why.isEmpty()) tip += QStringLiteral(" — ") + why;
        i->setToolTip(tip);
    }
    refresh();
}

void DesktopSidebar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::role(AppColorRole::macNavigationRailBackground, kit::surfaceColor()));
}

// ---- collapsible panel ----------------------------------------------------------------------

namespace {

// A folded panel is left out of what a screen reader reads: it has no children then.
class CollapsiblePanelAccessible final : public QAccessibleWidget {
public:
    explicit CollapsiblePanelAccessible(DesktopCollapsibleSidebar *panel)
        : QAccessibleWidget(panel, QAccessible::Grouping) {}
    // Asked of the panel on every query, so the accessible object holds no copy that could go
    // stale. The panel counts as folded from the start of the slide, while its child is still
    // partly visible.
    bool folded() const { return static_cast<DesktopCollapsibleSidebar *>(widget())->isCollapsed(); }
    // The four child queries must agree: a count of 0 goes with a null child, a null hit test and
    // an index of -1. If one still exposed children, a reader could reach content the others deny.
    int childCount() const override { return folded() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override {
        return folded() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return folded() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        return folded() ? nullptr : QAccessibleWidget::childAt(x, y);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (folded()) s.invisible = true;
        return s;
    }
};

// Qt offers class names to the installed factories; null means "not mine" and lets another one
// answer. The string is the full name with its namespaces and has to follow the class if it is
// renamed or moved, or the panel falls back to a general interface that does not hide its
// children.
QAccessibleInterface *collapsiblePanelFactory(const QString &className, QObject *object) {
    if (className != QLatin1String("vel::shell::DesktopCollapsibleSidebar")) return nullptr;
    auto *panel = qobject_cast<DesktopCollapsibleSidebar *>(object);
    return panel ? new CollapsiblePanelAccessible(panel) : nullptr;
}

} // namespace

DesktopCollapsibleSidebar::DesktopCollapsibleSidebar(QWidget *child, int width, QWidget *parent)
    : QWidget(parent), _child(child), _width(width) {
    // The static's initialiser runs once, so the factory is installed with the first panel and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(collapsiblePanelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The panel becomes the child's Qt parent and with that its owner.
    _child->setParent(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    apply(1);
}

// Rounded to the nearest pixel in the same way as the width in apply: 320 at a factor of 0.33 is
// 105.6 and gives 106.
QSize DesktopCollapsibleSidebar::sizeHint() const { return QSize(int(_width * _factor + 0.5), 100); }

void DesktopCollapsibleSidebar::setCollapsed(bool collapsed) {
    if (_collapsed == collapsed) return;
    // Set before the accessibility event below, because the panel's accessible object reads this
    // value when it answers for its children.
    _collapsed = collapsed;
    const double target = collapsed ? 0 : 1;
    // A toggle during the slide stops the running animation, so that two do not write the factor
    // in turn. The new one starts from the current factor: reversed at 0.4, the panel moves on
    // from there without a jump.
    if (_anim) _anim->stop();
    // Done at the start of the slide, so the content stops taking input at once and not after the
    // 200 ms.
    _child->setEnabled(!collapsed);
    // The panel's nodes leave (or join) what a screen reader reads at once.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    if (kit::reducedMotion()) {
        apply(target);
        return;
    }
    auto *anim = new QVariantAnimation(this);
    anim->setStartValue(_factor);
    anim->setEndValue(target);
    anim->setDuration(200);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
    _anim = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Keeps the factor, the panel's width and the child's visibility in step. At exactly 0 the child
// is hidden; at any positive factor it is shown.
void DesktopCollapsibleSidebar::apply(double factor) {
    _factor = factor;
    setFixedWidth(int(_width * factor + 0.5));
    _child->setVisible(factor > 0);
    // Called directly because setFixedWidth need not bring a resize event at once, or at all when
    // the size stays the same. The handler has to go on ignoring its argument, which is null here.
    resizeEvent(nullptr);
    updateGeometry();
}

// For a 320-pixel panel at a factor of 0.25 the width is 80, so the child sits at x = 80 - 320 =
// -240 and shows its rightmost 80 pixels.
void DesktopCollapsibleSidebar::resizeEvent(QResizeEvent *) {
    // The child keeps its width and stays aligned to the right edge, so it slides out left.
    _child->setGeometry(width() - _width, 0, _width, height());
}

// ---- toggle ---------------------------------------------------------------------------------

DesktopSidebarToggleButton::DesktopSidebarToggleButton(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("SidebarToggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    // Sets the first label and accessible state. The field is already false here, so setCollapsed
    // must not return early on an unchanged value.
    setCollapsed(false);
}

// The label names what a click will bring, not the present state: "show" while collapsed, "hide"
// while open. The button does not flip itself on a click; its owner reports the new state through
// this method.
void DesktopSidebarToggleButton::setCollapsed(bool collapsed) {
    _collapsed = collapsed;
    const QString label =
            kit::loc(collapsed ? QStringLiteral("shell_show_sidebar") : QStringLiteral("shell_hide_sidebar"));
    setToolTip(label);
    setAccessibleName(label);
    // A disclosure of the side panels: expanded while they show.
    kit::a11y::setExpanded(this, !collapsed);
    update();
}

void DesktopSidebarToggleButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, kit::withOpacity(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()), 0.8));
    }
    // The icon follows the same rule as the label and pictures the coming action.
    paintShellIcon(p, QRectF(rect()), _collapsed ? QStringLiteral("show") : QStringLiteral("hide"), QSize(20, 20),
                   kit::role(AppColorRole::iconGrey500, kit::hintColor()));
}

} // namespace vel::shell
