#pragma once

// One task list page of the Tasks and Today tabs: the list header (title, filter menu, "more"
// menu) over the desktop task list of one TaskArgument. Several screens of a tab may share one
// list holder; a screen shows the holder's list only when it was loaded for its own argument
// (by identity) and asks for its list again whenever it is shown while the holder holds another.

#include "desktop_ui/task_list/desktop_task_list_view.h"

#include <QWidget>
#include <memory>

class QLabel;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;

namespace vel {

class SettingsService;

// The bar above a desktop list: back button when given, the title, then the actions row.
class DesktopTaskListHeader : public QWidget {
    Q_OBJECT
public:
    explicit DesktopTaskListHeader(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    QHBoxLayout *leading() const { return _leading; }
    QHBoxLayout *trailing() const { return _trailing; }
    QSize sizeHint() const override { return QSize(400, 80); }

private:
    QLabel *_title;
    QHBoxLayout *_leading;
    QHBoxLayout *_trailing;
};

// The entries of the filter menu of a list type: the completed switch (not on paused,
// readyToApprove, overdue and progress lists) and the four sorts.
struct TaskListMenuEntry {
    QString key; // catalogue key of the label
    QString icon;
    std::function<void()> run;
};
std::vector<TaskListMenuEntry> taskListFilterEntries(TaskType type, bool completedShown, TaskListHolder &holder);

// The title of a list (a section's name, a project's or a colleague's, a date).
QString taskListTitle(const TaskArgument &argument);

class TaskListScreen : public QWidget {
    Q_OBJECT
public:
    TaskListScreen(TaskListHolder &holder, std::shared_ptr<const TaskArgument> argument, TaskListEnvironment env,
                   SettingsService *settings, QWidget *parent = nullptr);
    ~TaskListScreen() override;

    const std::shared_ptr<const TaskArgument> &argument() const { return _argument; }
    // Shows another list. With keepShown the list on screen stays until the new one has loaded
    // (the day's roll-over); otherwise the loading view shows meanwhile.
    void setArgument(std::shared_ptr<const TaskArgument> argument, bool keepShown = false);
    // Asks the holder for this screen's list.
    void load();
    // The holder's state was loaded for this screen's argument (the very same object).
    bool isCurrentSectionState() const;
    bool showsLoading() const;
    DesktopTaskListView *listView() const { return _view; }
    DesktopTaskListHeader *header() const { return _header; }
    QToolButton *filterButton() const { return _filter; }
    QToolButton *moreButton() const { return _more; }
    void setTitle(const QString &title);
    // The entries the "more" menu offers now (labels' keys), for the tests and the menu.
    std::vector<TaskListMenuEntry> moreEntries();
    std::vector<TaskListMenuEntry> filterEntries();

Q_SIGNALS:
    void selectMultipleRequested();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void onState();
    void rebuildView();
    void openMenu(QToolButton *anchor, std::vector<TaskListMenuEntry> entries);

    TaskListHolder &_holder;
    std::shared_ptr<const TaskArgument> _argument;
    TaskListEnvironment _env;
    SettingsService *_settings;
    DesktopTaskListHeader *_header;
    QToolButton *_filter;
    QToolButton *_more;
    QStackedWidget *_stack;
    QWidget *_loading;
    DesktopTaskListView *_view = nullptr;
    bool _keepShown = false;
    bool _loadPending = false; // our load was asked for and not yet answered or superseded
    const TaskListState *_stateAtRequest = nullptr;
    state::Subscription _sub;
};

} // namespace vel
