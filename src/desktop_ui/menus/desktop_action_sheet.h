#pragma once

// The actions of an action sheet shown as a compact desktop menu whose right edge and top sit at
// the anchor's bottom-right corner. Meta+C runs the "Copy task" action and Meta+V the "Paste
// subtask" action of the sheet's fixed list, with the shortcut shown beside them.

#include "screens/widgets/kit/completer.h"

#include <QColor>
#include <QPoint>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace vel::kit {

struct ActionSheetAction {
    QString label;
    QString iconAsset; // drawn 20 x 20 before the label
    std::optional<QColor> color;
    std::function<void()> onPressed;
};

// Which shortcut hint a row shows: "Ctrl+C" for the copy action, "Ctrl+V" for the paste action.
QString actionSheetShortcutHint(const QString &label);
// The action a key press runs from actions: only with Ctrl held, C for "Copy task", V for
// "Paste subtask"; -1 when the key means nothing here.
int actionSheetShortcutIndex(const std::vector<ActionSheetAction> &actions, int key, Qt::KeyboardModifiers modifiers);

// A click on a row closes the menu with the row's index, then runs its action. The builder,
// when given and answering a list, gives the rows; the keys always look in actions.
using ActionSheetBuilder = std::function<std::optional<std::vector<ActionSheetAction>>(QWidget *menu)>;
// With `at` (a global position, such as a right click's) the menu opens there instead of at the
// anchor's corner.
Completer<QVariant> showDesktopActionSheet(QWidget *context, QWidget *anchor, ActionSheetBuilder actionsBuilder,
                                           std::vector<ActionSheetAction> actions,
                                           std::optional<QPoint> at = std::nullopt);

// The action menus of the project, shared-project, tag and colour pages. The kind sets the
// rows' text: a tag's menu keeps the menu's own size and wraps to four lines, 8 between icon and
// text; the others are 16 px and wrap freely, 8 apart for a shared project and 12 for a project
// or a colour.
enum class TaskNavigationMenuKind { project, sharedProject, tag, color };

struct TaskNavigationAction {
    QString label;
    QString iconAsset;
    std::function<void()> onPressed; // none: the row is dimmed and does nothing
    bool destructive = false;        // red label and icon
};

// The row options of one navigation entry of that kind (tap not set).
struct DesktopNavigationRowLook {
    double fontSize;
    int maxLines; // 0: as many as the label needs
    int gap;
};
DesktopNavigationRowLook navigationRowLook(TaskNavigationMenuKind kind);

// A click on a row closes the menu, then runs its action. With `at` (a global position) the menu
// opens there, else at the anchor's bottom-right corner.
Completer<QVariant> showDesktopTaskNavigationMenu(QWidget *context, TaskNavigationMenuKind kind,
                                                  std::vector<TaskNavigationAction> actions, QWidget *anchor,
                                                  std::optional<QPoint> at = std::nullopt);

} // namespace vel::kit
