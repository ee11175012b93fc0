#pragma once

// Two desktop forms the boards screens share. The board menu: a list of actions shown as a
// dropdown at an anchor point (taller rows and a wider icon column for a column's menu). An
// entry only runs its action; the menu stays until Esc, a click outside it, or an action that
// closes it (closeDesktopBoardMenu). The column emptying dialog: whether a column's cards go to
// the discard archive or are deleted; its close button does neither.

#include "screens/widgets/kit/completer.h"

#include <QPointF>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vel::kit {
struct ActionSheetAction;
}

namespace vel::boards_pane {

struct DesktopBoardMenuAction {
    QString icon;
    QString title;
    std::function<void()> action; // none: the entry is drawn at half opacity and does nothing
    bool destructive = false;
    bool keepIconColors = false;
    bool checked = false; // an orange tick at the row's end (the current choice)
};

// How one entry is drawn in a board menu or a column menu.
struct BoardMenuRowMetrics {
    int minHeight;
    int iconBoxWidth;
    int gap;
};
BoardMenuRowMetrics boardMenuRowMetrics(bool column);

// Shows the menu at anchor (overlay coordinates; none: the lower right corner of anchorWidget,
// else of context). Completes when the menu closed.
Completer<QVariant> showDesktopBoardMenu(QWidget *context, std::vector<DesktopBoardMenuAction> actions,
                                         std::optional<QPointF> anchor, bool column, QWidget *anchorWidget = nullptr);
// Closes the board menu on top of context's root navigator, if one is there.
void closeDesktopBoardMenu(QWidget *context);
// A column's menu from its actions: each entry closes the menu first, then runs.
Completer<QVariant> showDesktopColumnMenu(QWidget *context, QWidget *anchor,
                                          std::vector<kit::ActionSheetAction> actions);

struct DeleteColumnDialogRequest {
    QString title;
    std::function<void()> toArchive;
    std::function<void()> toDelete;
    QString subscription; // the body text; none when empty
    QString acceptTitle;  // taken and not used
};
Completer<QVariant> showDesktopDeleteColumnDialog(QWidget *context, DeleteColumnDialogRequest request);

} // namespace vel::boards_pane
