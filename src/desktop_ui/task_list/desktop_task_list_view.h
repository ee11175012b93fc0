#pragma once

// The desktop task list: the rows of one list state painted by a delegate over the list model
// (no widget per row, so 100 000 rows scroll), with the sub-task tree, clicks that open, select
// or change the status, range and toggle selection with Shift and Ctrl, the keys Ctrl+A, Ctrl+C,
// Ctrl+V and Escape, the row and selection menus, the floating selection bar with the bulk
// actions, and an in-window pointer drag that reorders and re-parents tasks with a drop cursor
// and edge auto-scroll. The only child widgets are the selection bar, the one hover toolbar placed
// over the hovered row and, while a menu or picker is open, its anchor.

#include "desktop_ui/task_list/bulk_actions.h"
#include "desktop_ui/task_list/drag_and_drop_logic.h"
#include "desktop_ui/task_list/subtask_form.h"
#include "desktop_ui/task_list/task_list_model.h"
#include "desktop_ui/task_list/task_multi_choice.h"
#include "desktop_ui/task_list/task_row_toolbar.h"
#include "desktop_ui/task_list/uid_keys.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/task_list/task_status_change.h"
#include "screens/widgets/accessibility/painted_nodes.h"
#include "state/subscription.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <optional>

class QAbstractButton;
class QLabel;

namespace vel {

class DesktopTaskListView;
class DesktopTaskSelectionBar;

// What a list needs besides its holder and argument.
struct TaskListEnvironment {
    QString login;
    std::function<qint64()> pressStatus;   // 1: quick status changes
    std::function<qint64()> completeSound; // 1: play the completion sound
    std::function<qint64()> canShow;       // 1: completed tasks leave the list
    // 1: a task created here is scrolled to the top edge; otherwise the list scrolls to its end,
    // where the new task's order puts it.
    std::function<qint64()> addTaskToBegin;
    // True: task names are shown whole; otherwise at most six lines. Followed live through
    // TaskNameFullyChangedEvent.
    std::function<bool()> taskNameFully;
    // The Today page's list: a root task made while it shows a day (or Today) is put in at once
    // when it belongs there, where a list page reads itself again.
    bool rootList = false;
    CompletionSoundPlayer *sound = nullptr;
    TaskMultiChoice *multiChoice = nullptr; // the app's selection when absent
    std::function<void(const TaskRef &)> openTask;
    // Opens the single-task row menu at a global point (the view's own menu when absent).
    std::function<QCoro::Task<>(DesktopTaskListView *, TaskRef, QPoint)> rowMenu;
    BulkRunContext bulk; // its holder, login and context are filled in by the view
    // The hover toolbar's property edits write here (the app's writer when absent); the pickers
    // read what they offer from bulk.sources (the app's sources when those are empty).
    pickers::TaskPropertyWriter *propertyWriter = nullptr;
    // "Add subtask" of a task (disabled without one); the add-task sheet over subtaskForm when
    // absent. The list shows the sub-tasks subtaskForm's holder stores.
    std::function<QCoro::Task<>(TaskElement)> addSubtask;
    SubtaskFormServices subtaskForm; // the app's when not ready
    // The action of a task's report ("Task added to Inbox", "Task assigned to <name>"): the Inbox
    // (none) or the tasks given to that person.
    std::function<void(std::optional<Persons>)> redirect;
};

// Whether the holder's state says that reading this list (or the list it was reset for) failed.
bool loadFailedFor(const TaskListStatePtr &state, const std::shared_ptr<const TaskArgument> &argument);

// Paints one row of the list model: a section header or a task row body.
class TaskRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TaskRowDelegate(DesktopTaskListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    DesktopTaskListView *_view;
};

// Each header and task row is an accessible node (a task's status box and, with sub-tasks, its
// chevron are its children), with the actions its clicks have.
class DesktopTaskListView : public QAbstractItemView, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 8;
    static constexpr int kListPadding = 8;
    static constexpr int kIndent = 32;

    // withShownState: the view starts with the rows of the holder's state (the list it holds
    // now); without it the view starts empty unless that state is of its own list, and takes the
    // holder's next state (a page that shows another list does not build the rows it leaves).
    DesktopTaskListView(TaskListHolder &holder, std::shared_ptr<const TaskArgument> argument, TaskListEnvironment env,
                        QWidget *parent = nullptr, bool withShownState = true);
    ~DesktopTaskListView() override;

    TaskListModel *listModel() const { return _model; }
    // The view keeps the rows it shows and takes no more of the holder's states: a list on its
    // way out, left on screen until the next one can be drawn.
    void stopFollowing() { _holderSub = {}; }
    const std::shared_ptr<const TaskArgument> &argument() const { return _argument; }
    const TaskListEnvironment &environment() const { return _env; }
    DragAndDropState &dragState() { return _drag; }
    TaskMultiChoice &multiChoice() const { return *_choice; }

    // ---- Geometry (viewport coordinates) ----
    // The row body of a task (or a header's area), empty when the row is folded or absent.
    QRect rowRect(int row) const;
    QRect rowRectOf(const QString &uid) const { return rowRect(_model->rowOf(uid)); }
    QRect statusRectOf(const QString &uid) const;
    QRect chevronRectOf(const QString &uid) const;
    int rowAtPoint(QPoint viewportPoint) const;
    int contentHeight() const { return _contentHeight; }
    // The body painter input of a row (its selection and menu flags included).
    void paintRow(QPainter &p, int row, const QRect &rect) const;
    int bodyHeight(int row, int width) const;
    int rowWidth(int row) const;

    // ---- Selection ----
    // The list takes keys, pastes and bulk results only while it is active: shown, and not
    // covered by a dialog, modal menu or other route (its own route, and every route around it,
    // is the top of its navigator; no popup of the window's root navigator lies over it).
    bool isActive() const;
    // A selection is shown: the list is active and the multi-choice is on.
    bool selecting() const;
    QList<TaskRef> selectedTasks() const;
    // The node of the list that shows a chosen task (looked up by its uid, in any case), or none.
    const TaskNode *selectedNode(const ChosenTask &chosen) const;
    bool isSelected(const QString &uid) const;
    // A primary click on a row: true when it was used for selection.
    bool primaryClick(const TaskRef &task, Qt::KeyboardModifiers modifiers);
    void toggle(const TaskRef &task);
    void clearSelection();
    void selectVisible();
    // What an empty list of this kind says.
    rows::TaskListEmptyMessage emptyMessage() const;
    // "Select multiple": selection mode on for this list, nothing chosen yet.
    void startSelecting();
    DesktopTaskSelectionBar *selectionBar() const { return _bar; }
    // anchor: the selection bar's button that asked (pickers open beside it), or null.
    QCoro::Task<bool> runAction(QList<TaskElement> tasks, DesktopTaskBulkAction action, QWidget *anchor);
    // A right-click: true when the selection menu took it.
    QCoro::Task<bool> contextMenu(TaskRef task, QPoint globalPos);
    QCoro::Task<> paste();
    // The list's keys (the arrows, Home, End, Return, space, Escape, Ctrl+A, Ctrl+C, Ctrl+V), also
    // for a key that reached the page around the list from its header: true when the key was used.
    bool listKey(QKeyEvent *event);
    // The row the keyboard is on (the view's current index on a task that shows), or -1.
    int keyboardRow() const;
    void setKeyboardRow(int row);

    // ---- Hover toolbar ----
    DesktopTaskRowToolbar *rowToolbar() const { return _toolbar; }
    QString hoveredUid() const { return _hoverUid; }
    // A row is busy while a menu, editor or sub-task form started from it is open.
    bool isRowBusy(const QString &uid) const;
    bool showsFullNames() const { return _showFullName; }
    // The row menu of a task (the selection menu when the task is selected), as a right-click
    // opens it; nothing while the row is busy.
    QCoro::Task<> openRowMenu(TaskRef task, QPoint globalPos);
    // The sub-task form of a row's task; the row stays busy while it is open.
    QCoro::Task<> addSubtask(TaskRef task);

    // ---- Drag ----
    bool isDragging() const { return _drag.isDragging(); }
    QString draggedUid() const { return _dragUid; }
    void autoScrollTick();
    double autoScrollSpeedNow() const { return _scrollSpeed; }
    // How many rows the last paint drew (benchmarks and tests).
    int lastPaintedRows() const { return _paintedRows; }

    // ---- QAbstractItemView ----
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // ---- Accessible nodes: "T:<UID>" a task row, "T:<UID>/status" and "T:<UID>/chevron" its
    // status box and chevron, "H:<n>" a section header ----
    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    int nodeIndex(const QString &parent, const QString &key) const override;
    QString nodeParent(const QString &key) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    QWidget *nodeSurface() const override { return viewport(); }
    // The keyboard's row.
    QString focusedNode() const override;
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::List; }
    // "Tasks", where the page gave the list no name of its own (its title).
    QString widgetName() const override;
    static QString rowNodeKey(const QString &uid) { return QStringLiteral("T:") + uid.toUpper(); }

Q_SIGNALS:
    void selectionChanged();

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onState(const TaskListStatePtr &state);
    void onTaskCreated(const AddTaskState &state);
    void relayout();
    void updateRowHeight(int row);
    void updateBottomPadding();
    // A row's slot: its body, the gap above it, a drop cursor. With `estimatedBody` set, a body
    // not measured at the row's width counts at that height instead of being measured (and
    // `estimated`, when given, tells whether it did). `baseWidth` is rowWidth(-1) when the caller
    // has it (a layout of tens of thousands of rows asks the viewport once).
    int rowTotalHeight(int row, int estimatedBody = -1, int baseWidth = -1, bool *estimated = nullptr) const;
    bool bodyMeasured(int row) const;
    // Measures the rows a long list left unmeasured for a few milliseconds, then lays out again,
    // the row at the top of the view staying where it is; until none is left, once per turn.
    void measureSoon();
    void measureSlice();
    int indentOf(int level) const;
    bool hiddenByDrag(int row) const;
    void tapRow(int row, QMouseEvent *event);
    // What a primary click on a task's row body does: selection, or the task opens.
    void activateRow(const TaskRef &node, Qt::KeyboardModifiers modifiers);
    // Marks the row read and opens its task window.
    void openRow(const TaskRef &node);
    void toggleExpansion(const TaskRef &node);
    // The rows that are nodes (titled headers and tasks), made when first asked for.
    const std::vector<int> &nodeRows() const;
    // The row of a node key and what the key names in it ("" the row, "status", "chevron").
    int rowOfNode(const QString &key, QString *part = nullptr) const;
    void startDrag(int row, QPoint pos);
    void moveDrag(QPoint pos);
    void enterRow(int row, QPoint pos);
    void finishDrag(bool drop, QPoint pos);
    void updateHint(int row, QPoint pos);
    void writeSelection(QList<ChosenTask> tasks, bool active = true);
    void placeBar();
    // Shows or hides what a selection shows after the choice or the list's cover changed.
    void refreshSelectionShown();
    // Follows the navigators whose routes can cover the list.
    void watchRoutes();
    bool stillCurrent(const QList<TaskElement> &tasks) const;
    void paintEmpty(QPainter &p);
    void paintDragPreview(QPainter &p);
    void paintPreviewCard(QPainter &p, const QRect &rect) const;
    void placePreview();
    StatusTapContext statusContext();
    QCoro::Task<std::optional<int>> pickStatus(TaskElement task);
    void placeToolbar();
    void setHover(const QString &uid);
    bool rowKey(QKeyEvent *event);
    QCoro::Task<> runToolbar(TaskRowToolbarButton kind, pickers::DesktopTaskProperty property, QWidget *button);

    TaskListHolder &_holder;
    std::shared_ptr<const TaskArgument> _argument;
    TaskListEnvironment _env;
    TaskMultiChoice *_choice;
    TaskListModel *_model;
    TaskRowDelegate *_delegate;
    DesktopTaskSelectionBar *_bar;
    state::Subscription _holderSub;
    state::Subscription _choiceSub;
    state::Subscription _addTaskSub;
    DragAndDropState _drag;
    std::vector<QMetaObject::Connection> _routeWatch;
    bool _shownSelecting = false;
    // The upper-case uids of the chosen tasks, made on the first look-up after the choice changed
    // (the paint after a select-all, not the key press).
    mutable UidKeySet _selectedKeys; // views into the choice's tasks
    mutable bool _selectedKeysValid = false;

    std::vector<int> _tops;
    std::vector<int> _heights;
    std::vector<bool> _clipped;   // rows cut by a moving sub-task area
    std::vector<bool> _estimated; // rows laid out at the estimated height, until they are measured
    // The measured body of each row at a width, carried over a reset to the row that shows the
    // same node; not read between a reset and its carry-over.
    struct BodySize {
        int width = -1;
        int height = 0;
    };
    std::vector<BodySize> _bodies;
    bool _bodiesCurrent = true;
    bool _showFullName = false;
    bool _loadFailed = false; // the holder's last reading of this list failed
    state::Subscription _nameFullySub;
    bool _measureQueued = false;
    int _measureFrom = 0;          // where the next measuring slice starts looking
    bool _relayoutRepaints = true; // off while a slice decides whether it changed what is shown
    bool _barRefreshQueued = false;
    int _contentHeight = 0;
    int _bottomPadding = 80;

    QString _anchorUid;
    bool _selectAllWhenWhole = false; // select-all asked while the list showed its first screen
    QString _menuUid;
    QString _hoverUid;
    QString _busyUid;
    QString _formUid;         // the row whose sub-task form is open
    QString _scrollTargetUid; // a root task created here, brought into view once the list holds it
    DesktopTaskRowToolbar *_toolbar = nullptr;

    // Pointer state
    QPoint _pressPos;
    int _pressRow = -1;
    bool _pressOnStatus = false;
    bool _pressOnChevron = false;
    Qt::KeyboardModifiers _pressModifiers;
    QString _dragUid;
    QPoint _dragPointer;
    QPoint _grab; // the pointer's offset inside the grabbed row body
    QSize _dragSize;
    QString _lastAutoHit;
    QString _dragOverUid;              // the row under the pointer during a drag
    QPointer<QWidget> _previewOverlay; // the preview on the overlay layer (planner beside the list)
    QTimer _autoScroll;
    double _scrollSpeed = 0;
    int _paintedRows = 0;
    mutable std::vector<int> _nodeRows;
    mutable bool _nodeRowsValid = false;
};

// The floating bar of a multi-selection: close, "Selected N tasks" and the first nine bulk
// actions, each enabled by the permission rule.
class DesktopTaskSelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopTaskSelectionBar(DesktopTaskListView *view);
    void refresh();
    QString countText() const;
    static QString countText(qsizetype count);
    QList<QAbstractButton *> actionButtons() const { return _buttons; }
    QAbstractButton *closeButton() const { return _close; }
    // The count the bar shows, and whether it is still reading the chosen tasks for it.
    QString shownCount() const;
    bool reading() const { return _pass.has_value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

Q_SIGNALS:
    // The count and buttons were brought up to date (the bar may have changed its size).
    void refreshed();

private:
    // One reading of the chosen tasks for the count and the buttons' permissions.
    struct Pass {
        QList<ChosenTask> tasks;
        qsizetype next = 0, chosen = 0;
        DesktopBulkSelection selection;
    };
    // Reads the pass on for a few milliseconds; past them the rest waits for a turn of its own.
    void readSlice();
    void showCounts(qsizetype chosen, const DesktopBulkSelection &selection);

    DesktopTaskListView *_view;
    QAbstractButton *_close;
    QLabel *_count;
    QList<QAbstractButton *> _buttons;
    std::optional<Pass> _pass;
    quint64 _passNumber = 0;
};

} // namespace vel
