#pragma once

// The pages of the Tasks and Today tabs as the home shell builds them: the roots (navigation
// column and calendar strip in the tab's side panel, the list or the Today page beside it) and
// the list pages pushed on a tab ("/task_list_screen", "/project_tasks"). Everything comes from
// the service locator; without the task services (a shell under test) nothing is built and the
// shell keeps its empty pages.

#include "desktop_ui/tasks_pane/tasks_navigation.h"

#include <QVariant>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace vel::tasks_pages {

struct TabRootParts {
    QWidget *panel = nullptr;      // the side panel's content
    QWidget *body = nullptr;       // the page beside it
    QHBoxLayout *header = nullptr; // where the shell puts its panel toggle
};

// The task services are registered.
bool available();

// The Tasks tab: the navigation column and the list of the chosen section (Inbox first).
// inSteps: the side panel (the calendar strip and the navigation column) comes in turns of its
// own after the list, as Today's does.
TabRootParts makeTasksRoot(QWidget *parent, bool inSteps = false);
// The Today tab: the calendar strip over the navigation column, and the Today page.
// openList, when given, takes a section chosen in this column to the Tasks tab.
// inSteps: the side panel (the calendar strip and the navigation column) and the daily planner
// are added in turns of their own after the list (the page that shows first is built in parts).
TabRootParts makeTodayRoot(QWidget *parent, std::function<void(std::shared_ptr<const TaskArgument>)> openList,
                           bool inSteps = false);
// Shows that list on a Tasks root made above (false when the root is gone).
bool showOnTasksRoot(QWidget *root, std::shared_ptr<const TaskArgument> argument);
// The same once a typed quick-add draft of the list shown may be left (asks when it has input).
void showGuarded(QWidget *root, std::shared_ptr<const TaskArgument> argument);

// A list page pushed on a tab, or nullptr when this route is not ours or the services are
// missing. Arguments: "taskArgument" (a TaskArgument), "taskType" (an int) or "project" (a uid).
QWidget *makeRoutePage(const QString &route, const QVariant &arguments, QWidget *parent);

// The side panel of a tab: the navigation column (with `above`, the Today strip, at its top) in a
// scroll area on the navigation background. Made under `parent` when it is given: the column's
// many widgets then take their look once, as they are made, instead of again when the panel is
// put in its place.
struct NavigationPanel {
    QScrollArea *scroll = nullptr;
    tasks_pane::TasksNavigationColumn *column = nullptr;
};
NavigationPanel makeNavigationPanel(QWidget *above = nullptr, QWidget *parent = nullptr);

// Opens a colleague's profile from the column's colleague menu (the employees page sets it);
// unset, the menu opens the colleague's card.
std::function<void(QWidget *context, const EmployeeElement &colleague, bool byMe)> &colleagueProfileOpener();

// The figures of the navigation column read from the services.
std::unique_ptr<tasks_pane::TasksNavSource> makeServicesNavSource();
// Where the figures a navigation column read last are kept for the signed-in account (empty: kept
// nowhere, the default). A column made later, in this session or the next, shows them at once
// until its own read answers.
void keepFiguresIn(const QString &file);

} // namespace vel::tasks_pages

Q_DECLARE_METATYPE(std::shared_ptr<const vel::TaskArgument>)
