/*
 * Builds two desktop menus, an action sheet and a task navigation menu, both shown through
 * DesktopDropdown. Each turns its list of actions into DesktopDropdownItem rows and returns a
 * Completer; a tapped row passes its index to close, then runs its own handler. The action sheet
 * also answers Ctrl+C and Ctrl+V: the hint drawn on a row and the key lookup compare the row's
 * label with the same localized strings, so the two must change together. Either menu opens at a
 * global point when one is given and a layer is found, otherwise at the anchor widget.
 */
#include "desktop_ui/menus/desktop_action_sheet.h"

#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QTimer>

namespace vel::kit {

// The label must equal the localized text exactly; any other label gives an empty string, which
// compactRow takes as "no hint".
QString actionSheetShortcutHint(const QString &label) {
    // This platform's copy and paste chords, in its own words ("Ctrl+C").
    if (label == loc(QStringLiteral("kit_copy_task")))
        return QKeySequence(Qt::CTRL | Qt::Key_C).toString(QKeySequence::NativeText);
    if (label == loc(QStringLiteral("kit_paste_subtask")))
        return QKeySequence(Qt::CTRL | Qt::Key_V).toString(QKeySequence::NativeText);
    return {};
}

// Finds the row a key chord stands for, or -1. With labels {other, copy}, Ctrl+C gives 1 and
// Ctrl+V gives -1. If two rows share the label, the first wins.
int actionSheetShortcutIndex(const std::vector<ActionSheetAction> &actions, int key, Qt::KeyboardModifiers modifiers) {
    // Tests one bit, so Ctrl+Shift+C matches as well as plain Ctrl+C.
    if (!(modifiers & Qt::ControlModifier)) return -1;
    QString wanted;
    if (key == Qt::Key_C) wanted = loc(QStringLiteral("kit_copy_task"));
    else if (key == Qt::Key_V) wanted = loc(QStringLiteral("kit_paste_subtask"));
    else return -1;
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i].label == wanted) return int(i);
    return -1;
}

namespace {
QWidget *compactRow(const ActionSheetAction &a, int index, std::function<void(QVariant)> close, QWidget *parent) {
    DesktopDropdownItem::Options o;
    o.label = a.label;
    o.iconAsset = a.iconAsset;
    o.iconColor = a.color;
    o.labelColor = a.color;
    o.padding = QMargins(10, 10, 10, 10);
    o.iconSize = 20;
    o.maxLines = 2;
    o.fontSize = 14;
    const QString hint = actionSheetShortcutHint(a.label);
    if (!hint.isEmpty()) {
        // Captures the hint by value because the factory is stored in the options and can run
        // after this function's locals are gone.
        o.trailing = [hint](QWidget *p) {
            auto *l = new QLabel(hint, p);
            l->setObjectName(QStringLiteral("ActionSheetShortcut"));
            l->setFont(kitFont(12, 400));
            l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(role(AppColorRole::textGrey500, hintColor()).name(QColor::HexArgb)));
            return l;
        };
    }
    // Copied out, since `a` refers to an element of a vector local to the items builder, while the
    // tap comes later.
    auto action = a.onPressed;
    // The tap handler is set even when the action has none, so such a row still closes the menu
    // with its index.
    o.onTap = [close, index, action] {
        close(index);
        if (action) action();
    };
    return new DesktopDropdownItem(o, parent);
}
} // namespace

Completer<QVariant> showDesktopActionSheet(QWidget *context, QWidget *anchor, ActionSheetBuilder actionsBuilder,
                                           std::vector<ActionSheetAction> actions, std::optional<QPoint> at) {
    // Captures both arguments by value, as it may run after this function returns. A builder that
    // yields nullopt leaves the passed list in place; an empty list replaces it and gives no rows.
    auto itemsBuilder = [actionsBuilder, actions](QWidget *menu, std::function<void(QVariant)> close) {
        std::vector<ActionSheetAction> shown = actions;
        if (actionsBuilder)
            if (auto built = actionsBuilder(menu)) shown = std::move(*built);
        std::vector<QWidget *> rows;
        for (size_t i = 0; i < shown.size(); ++i) rows.push_back(compactRow(shown[i], int(i), close, menu));
        return rows;
    };
    auto onKey = [actions](QKeyEvent *e, std::function<void(QVariant)> close) {
        // A key release carries the same key and modifiers, so without this test it would match
        // too.
        if (e->type() != QEvent::KeyPress) return false;
        const int i = actionSheetShortcutIndex(actions, e->key(), e->modifiers());
        if (i < 0) return false;
        // Same order as a tap: close with the index first, then the handler, if there is one.
        close(i);
        if (actions[size_t(i)].onPressed) actions[size_t(i)].onPressed();
        return true;
    };
    if (at) {
        auto *host = OverlayHost::of(context);
        // The point is global, but the dropdown gets it in the layer's coordinates: with the
        // layer's corner at (100, 50), (340, 200) becomes (240, 150). Without a host, the window
        // of the context serves as the layer.
        QWidget *layer = host ? host->layer() : (context ? context->window() : nullptr);
        if (layer) return DesktopDropdown::show(context, itemsBuilder, QPointF(layer->mapFromGlobal(*at)), nullptr, onKey);
    }
    return DesktopDropdown::show(context, itemsBuilder, std::nullopt, anchor, onKey);
}

// Projects and colours break out to the shared return at the end, which also covers a value
// outside the enum.
DesktopNavigationRowLook navigationRowLook(TaskNavigationMenuKind kind) {
    switch (kind) {
    case TaskNavigationMenuKind::tag: return {14, 4, 8};
    case TaskNavigationMenuKind::sharedProject: return {16, 0, 8};
    case TaskNavigationMenuKind::project:
    case TaskNavigationMenuKind::color: break;
    }
    return {16, 0, 12};
}

Completer<QVariant> showDesktopTaskNavigationMenu(QWidget *context, TaskNavigationMenuKind kind,
                                                  std::vector<TaskNavigationAction> actions, QWidget *anchor,
                                                  std::optional<QPoint> at) {
    const DesktopNavigationRowLook look = navigationRowLook(kind);
    auto itemsBuilder = [actions, look](QWidget *menu, std::function<void(QVariant)> close) {
        std::vector<QWidget *> rows;
        for (size_t i = 0; i < actions.size(); ++i) {
            const TaskNavigationAction &a = actions[i];
            DesktopDropdownItem::Options o;
            o.label = a.label;
            o.iconAsset = a.iconAsset;
            o.iconSize = 20;
            o.padding = QMargins(10, 10, 10, 10);
            o.minHeight = 0;
            o.dimWhenDisabled = true;
            o.fontSize = look.fontSize;
            o.maxLines = look.maxLines;
            o.gap = look.gap;
            if (a.destructive) {
                // Our icons are drawn in one dark colour: the destructive icon is tinted red with its
                // label rather than kept as drawn, which would vanish on the dark theme.
                o.labelColor = role(AppColorRole::textSecondaryRed500, Qt::red);
                o.iconColor = role(AppColorRole::iconSecondaryRed500, Qt::red);
            }
            // Unlike the action sheet, a row without a handler gets no onTap at all, so tapping it
            // has no close call to make; dimWhenDisabled is set for such rows.
            if (auto action = a.onPressed)
                o.onTap = [close, index = int(i), action] {
                    close(index);
                    action();
                };
            rows.push_back(new DesktopDropdownItem(o, menu));
        }
        return rows;
    };
    if (at) {
        auto *host = OverlayHost::of(context);
        QWidget *layer = host ? host->layer() : (context ? context->window() : nullptr);
        if (layer) return DesktopDropdown::show(context, itemsBuilder, QPointF(layer->mapFromGlobal(*at)));
    }
    return DesktopDropdown::show(context, itemsBuilder, std::nullopt, anchor);
}

} // namespace vel::kit
