#pragma once

// One task list page of the Tasks and Today tabs: the list header (title, filter menu, "more"
// menu) over the desktop task list of one TaskArgument. Several screens of a tab may share one
// list holder; a screen shows the holder's list only when it was loaded for its own argument
// (by identity) and asks for its list again whenever it is shown while the holder holds another.

#include "desktop_ui/task_list/desktop_task_list_view.h"

#include "domain/models/boards/board_elements.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;

namespace vel {

class SettingsService;
namespace quick_add {
class DesktopQuickAddTask;
}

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTitle();
    QString _fullTitle;
    bool _fitting = false; // the title's font is being set to fit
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
    bool enabled = true;
    int badge = 0; // a count pill at the end ("Insert task": the tasks in the buffer)
};

// The count pill of a menu entry: 20 high, 20 to 36 wide, the number scaled down to fit.
class MenuCountBadge : public QWidget {
    Q_OBJECT
public:
    MenuCountBadge(int count, QWidget *parent = nullptr);
    int count() const { return _count; }
    // The font size the number is drawn at (12, smaller when it does not fit).
    double textSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _count;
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
    // Shows another list. With keepShown the list on screen stays, as it was, until the new one
    // can be drawn in its place (no empty frame between the two); otherwise, or with no list on
    // screen, the loading view shows meanwhile.
    void setArgument(std::shared_ptr<const TaskArgument> argument, bool keepShown = true);
    // Asks the holder for this screen's list.
    void load();
    // The holder's state was loaded for this screen's argument (the very same object).
    bool isCurrentSectionState() const;
    bool showsLoading() const;
    DesktopTaskListView *listView() const { return _view; }
    DesktopTaskListHeader *header() const { return _header; }
    QToolButton *filterButton() const { return _filter; }
    QToolButton *moreButton() const { return _more; }
    // A title the owner gives (the Today page's): it is the owner's to write again, also after a
    // switch of the interface language.
    void setTitle(const QString &title);
    // A row between the header and the list (the Today page's quick add and banner).
    void insertAboveList(QWidget *widget);
    // The quick-add row above the list: it follows the list shown, hides while tasks are being
    // chosen and is inert while a row is dragged.
    // Keeps the place of a quick-add row made later: the list stands where it will stand with the
    // row from its first paint, instead of moving down when the row comes in.
    void reserveQuickAdd();
    void setQuickAdd(quick_add::DesktopQuickAddTask *row);
    quick_add::DesktopQuickAddTask *quickAdd() const { return _quickAdd; }
    // "Share list": the export of every loaded task; replaceable (tests).
    std::function<void(QList<TaskElement>)> share;
    // "Copy link" of a project list: the project's web link, or "" when no web host is set.
    std::function<QString(const QString &projectUid)> projectLink;
    // The entries the "more" menu offers now (labels' keys), for the tests and the menu.
    std::vector<TaskListMenuEntry> moreEntries();
    std::vector<TaskListMenuEntry> filterEntries();

Q_SIGNALS:
    void selectMultipleRequested();
    void linkCopied(const QString &link);
    // The list's multi-selection or its drag changed.
    void selectionChanged();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void onState();
    // On screen now, or in a window that is not up at all (a list drawn without a window): a
    // list out of sight in a shown window (another tab, a page under the top one) reads itself
    // when it shows.
    bool onScreen() const;
    void showTitle(const QString &title);
    // keepRows: the new view starts with the rows shown now (kept on screen until the new list
    // comes); otherwise it starts empty, behind the loading view.
    void rebuildView(bool keepRows = true);
    void dropLeavingView();
    void openMenu(QToolButton *anchor, std::vector<TaskListMenuEntry> entries);
    void refreshQuickAdd();
    // A project's list is titled with the project's name as the projects holder has it now: a
    // list opened by a link (which names the uid only) and a rename from another device both
    // show the current name.
    void followProjectName();

public:
    // A list about a person is titled with the person's name as the store knows it now (a
    // colleague known by e-mail until they accept an invitation, or renamed since): the people
    // of the navigation column, read again after every sync.
    void followPersonName(const QList<EmployeeElement> &people);

private:
    QString _personName;       // the person's current name, when it differs from the argument's
    bool _ownersTitle = false; // the title was given by setTitle

    TaskListHolder &_holder;
    std::shared_ptr<const TaskArgument> _argument;
    TaskListEnvironment _env;
    SettingsService *_settings;
    DesktopTaskListHeader *_header;
    QToolButton *_filter;
    QToolButton *_more;
    QStackedWidget *_stack;
    int _aboveList = 0;
    QWidget *_loading;
    DesktopTaskListView *_view = nullptr;
    // The list that was on screen, kept there until the list asked for can be drawn.
    QPointer<DesktopTaskListView> _leaving;
    quick_add::DesktopQuickAddTask *_quickAdd = nullptr;
    QPointer<QWidget> _quickAddPlace;
    bool _keepShown = false;
    bool _loadPending = false; // our load was asked for and not yet answered or superseded
    const TaskListState *_stateAtRequest = nullptr;
    state::Subscription _sub;
    state::Subscription _projectsSub;
};

} // namespace vel
