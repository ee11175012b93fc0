#pragma once

// The Boards tab's navigation: its route table ("/" the boards page, "/search_screen" the board
// search, "/kanban_screen" one board, "/task_list_screen" a task list; anything else, and a
// route whose arguments are not as expected, shows "Page not found"), and the arguments of a
// board route.

#include <QVariant>
#include <optional>
#include <utility>

class QHBoxLayout;
class QWidget;

namespace vel {
namespace kit {
class Navigator;
}

namespace boards_ui {

QString kanbanRoute();
// {"boardArgument": {"boardUid": uid, "boardName": name}}
QVariantMap boardArguments(const QString &uid, const QString &name);
struct BoardRouteArgument {
    QString uid;
    QString name;
};
// The board of a route's arguments; none unless they hold a plain, non-empty board uid (and a
// name given as text when given at all).
std::optional<BoardRouteArgument> parseBoardArguments(const QVariant &arguments);

// The Boards tab's navigator once its routes are installed (the board dialogs return it to its
// first page); none before.
kit::Navigator *boardsNavigator();

// Installs the tab's routes on its navigator (the home shell's other routes stay as they are),
// and keeps the arrow keys' focus moves inside the tab.
void installBoardsRoutes(kit::Navigator *navigator);
// A board's kanban page ("/kanban_screen") on any tab's navigator; the page knows the tab it
// belongs to.
void installKanbanRoute(kit::Navigator *navigator, int tabIndex);

// The arrow keys on a button inside root move the focus to the previous or next control of root
// that takes Tab and stop at its first and last one: they neither go round nor leave root (Tab
// and Shift+Tab still go on through the window). Inside a dialog standing in root, its controls.
void stopArrowFocusAtEdges(QWidget *root);

// The tab's root page: the boards sidebar for the shell's side panel, the selected board beside
// it, and where the shell puts its panel toggle; none without the board services.
struct BoardsRoot {
    QWidget *panel = nullptr;
    QWidget *body = nullptr;
    QHBoxLayout *header = nullptr;
};
BoardsRoot makeBoardsRoot(QWidget *parent);

// The home's add button on the Boards tab: the form of a new board.
void addBoard(QWidget *context);

} // namespace boards_ui
} // namespace vel
