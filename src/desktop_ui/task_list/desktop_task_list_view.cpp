/*
 * Shows one task list and turns pointer, keyboard and accessibility input into events for the
 * list's holder. States come back through onState into the model, whose signals make relayout fill
 * the row tops and heights; painting, hit tests and scrolling read these arrays. Body heights are
 * cached by width, and long lists are measured in slices between turns of the event loop. The
 * selection lives in a TaskMultiChoice, whose listener refreshes the bar and the rows. A drag runs
 * from startDrag through moveDrag to finishDrag, and coroutines hold the view by QPointer because
 * it may go while they wait.
 */
#include "desktop_ui/task_list/desktop_task_list_view.h"

#include "core/async/async.h"
#include "core/helpers/task_buffer.h"
#include "core/helpers/statuses.h"
#include "core/helpers/task_helper.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/task_list/task_row_menu.h"
#include "desktop_ui/tasks/widgets/desktop_task_action_button.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "domain/stream/event_buses.h"
#include "domain/stream/settings_events.h"
#include "screens/task_list/task_row_painter.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace vel {

namespace {

// The room above a section header. The header with element 0 gets none, in rowTotalHeight and in
// rowRect alike.
constexpr int kHeaderTopGap = 16;
// The room between the drop cursor's box and the row it belongs to. The layout adds it to the
// row's height and paintRow leaves it free, so both must use the same value.
constexpr int kCursorGap = 8;
// A list with more rows than this to measure measures the rows down to a screen below the view at
// once and the rest over the next turns, a slice of a few milliseconds each (measuring a row lays
// its name, captions and chips out, some 20 us: a thousand of them would already hold the window
// for more than a frame). As many rows as this take about 4 ms.
constexpr int kMeasureAtOnce = 200;
// The time one slice of row measuring may take, 4 ms in nanoseconds.
constexpr qint64 kMeasureSliceNs = 4'000'000;
// Past this many chosen tasks the selection bar reads them a turn after the choice changed, a
// slice of a few milliseconds per turn.
constexpr qsizetype kBarRefreshAtOnce = 1000;
// The time one slice of the bar's reading may take, 6 ms. The clock is read after every 512 tasks,
// so a slice can run somewhat over it.
constexpr qint64 kBarSliceNs = 6'000'000;
// The body height a row not measured yet counts at while no row is measured.
constexpr int kEstimatedBody = 56;

QFont headerFont() { return kit::kitFont(18, 500); }
// Eight pixels above and below one line of text, the same eight that paintRow takes off the
// header's box before it draws the title.
int headerHeight() { return 8 + QFontMetrics(headerFont()).height() + 8; }

kit::StatusRelation relationOf(TaskAssignmentType type) {
    switch (type) {
    case TaskAssignmentType::my: return kit::StatusRelation::my;
    case TaskAssignmentType::byMe: return kit::StatusRelation::byMe;
    case TaskAssignmentType::toMe: return kit::StatusRelation::toMe;
    case TaskAssignmentType::shared: return kit::StatusRelation::shared;
    case TaskAssignmentType::notMy: return kit::StatusRelation::notMy;
    }
    // Reached only for a value outside the enum.
    return kit::StatusRelation::my;
}

// The drag preview on the window's overlay layer, where it can travel over the planner and the
// calendar beside the list; it takes no pointer input.
class DragPreviewOverlay : public QWidget {
public:
    DragPreviewOverlay(std::function<void(QPainter &, const QRect &)> paint, QWidget *parent)
        : QWidget(parent), _paint(std::move(paint)) {
        setObjectName(QStringLiteral("TaskDragPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is two pixels smaller than the widget on each side. Its frame is drawn just
        // outside the card and would be cut off without that margin; placePreview makes the widget
        // larger by the same two pixels.
        _paint(p, rect().adjusted(2, 2, -2, -2));
    }

private:
    std::function<void(QPainter &, const QRect &)> _paint;
};

// The keyboard focus is in an editable text field (or inside one).
bool editingText() {
    // Climbs from the focused widget to its parents, because the focus may sit on a part inside
    // the text field. The first field met decides, and a read-only one does not count as editing.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w)) return !line->isReadOnly();
        if (auto *text = qobject_cast<QTextEdit *>(w)) return !text->isReadOnly();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) return !plain->isReadOnly();
    }
    return false;
}

// The arguments come by value, so they live in the coroutine's frame after the caller has returned
// and while the form is open.
QCoro::Task<> openSubtaskForm(QPointer<DesktopTaskListView> view, TaskElement task, SubtaskFormServices services) {
    if (!view) co_return;
    // The list shown (its loaded argument), or the Inbox before it has loaded.
    TaskArgument list(TaskType::unassembled);
    if (const LoadedTaskByParameterState *loaded = view->listModel()->loaded(); loaded && loaded->argument)
        list = *loaded->argument;
    auto form = addTaskChild(view, std::move(task), std::move(list), services);
    co_await std::move(form);
}

// With an empty login no task counts as one's own, so none can be dragged.
bool ownTask(const TaskElement &t, const QString &login) {
    return !login.isEmpty() && t.customerEmail.compare(login, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- Delegate -------------------------------------------------------------------------------

TaskRowDelegate::TaskRowDelegate(DesktopTaskListView *view) : QStyledItemDelegate(view), _view(view) {}

void TaskRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    _view->paintRow(*painter, index.row(), option.rect);
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // An option without a width falls back to the row's own width, indent included, which is the
    // width the layout measures with.
    const int w = option.rect.width() > 0 ? option.rect.width() : _view->rowWidth(index.row());
    return QSize(w, _view->bodyHeight(index.row(), w));
}

bool loadFailedFor(const TaskListStatePtr &state, const std::shared_ptr<const TaskArgument> &argument) {
    const auto *initial = dynamic_cast<const TaskListBlocInitialState *>(state.get());
    // A failed load belongs to this list when both hold the same argument object, or when either
    // side names none. Pointers are compared, so an equal argument built elsewhere counts as
    // another list.
    return initial && initial->loadFailed && (!initial->argument || !argument || initial->argument == argument);
}

// ---- View -----------------------------------------------------------------------------------

DesktopTaskListView::DesktopTaskListView(TaskListHolder &holder, std::shared_ptr<const TaskArgument> argument,
                                         TaskListEnvironment env, QWidget *parent, bool withShownState)
    : QAbstractItemView(parent), _holder(holder), _argument(std::move(argument)), _env(std::move(env)),
      _choice(_env.multiChoice ? _env.multiChoice : &TaskMultiChoice::instance()) {
    setObjectName(QStringLiteral("DesktopTaskListView"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setEditTriggers(NoEditTriggers);
    // Qt's own selection stays unused, since the chosen tasks live in _choice. Qt's current index
    // is still used, as the keyboard's row.
    setSelectionMode(NoSelection);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    _model = new TaskListModel(_env.login, this);
    _model->setSearchList(_argument && _argument->taskType == TaskType::search);
    // Eighty pixels stay free below the last row, except in a search list. relayout and
    // updateBottomPadding work with the same values.
    _bottomPadding = _model->searchList() ? 0 : 80;
    setModel(_model);
    // The list rings the row the keys are on; the kit's ring goes round the list only while no
    // row shows it (an empty list), never both.
    kit::a11y::setOwnFocusLook(this, [this] { return keyboardRow() >= 0; });
    // Any of the model changes below can make keyboardRow start or stop finding a row, and with it
    // move the focus ring between the row and the whole list.
    auto lookChanged = [this] { kit::a11y::ownFocusLookChanged(this); };
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, lookChanged);
    connect(_model, &QAbstractItemModel::modelReset, this, lookChanged);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, lookChanged);
    connect(_model, &QAbstractItemModel::rowsInserted, this, lookChanged);
    connect(_model, &QAbstractItemModel::layoutChanged, this, lookChanged);
    _delegate = new TaskRowDelegate(this);
    setItemDelegate(_delegate);
    _bar = new DesktopTaskSelectionBar(this);
    connect(_bar, &DesktopTaskSelectionBar::refreshed, this, [this]() { placeBar(); });
    _bar->hide();
    // Callbacks that may run after the view is gone hold it through this pointer and test it
    // first.
    QPointer<DesktopTaskListView> self(this);
    _toolbar = new DesktopTaskRowToolbar(
            [self](TaskRowToolbarButton kind, pickers::DesktopTaskProperty property, QWidget *button) -> QCoro::Task<> {
                if (!self) co_return;
                auto job = self->runToolbar(kind, property, button);
                co_await std::move(job);
            },
            viewport());
    _toolbar->hide();

    _showFullName = _env.taskNameFully && _env.taskNameFully();
    _nameFullySub =
            TasksEventBus::instance().listenTo<TaskNameFullyChangedEvent>([self](const TaskNameFullyChangedEvent &e) {
                // The same setting sent again is ignored, which spares measuring every row.
                if (!self || self->_showFullName == e.fully) return;
                self->_showFullName = e.fully;
                // Every name is laid out again at its new length.
                std::fill(self->_bodies.begin(), self->_bodies.end(), BodySize{});
                self->relayout();
                self->viewport()->update();
            });
    // From here until rowsRebuilt the cached sizes are numbered by the old rows. The flag keeps
    // bodyHeight from reading or writing them under the new numbers.
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this, [this]() { _bodiesCurrent = false; });
    connect(_model, &TaskListModel::rowsRebuilt, this, [this]() {
        // What was measured for a node stays with the row that shows it now.
        const std::vector<int> &from = _model->previousRows();
        std::vector<BodySize> bodies(from.size());
        // previousRows names the old row of each new one. With 2, -1, 0 the new first row takes
        // the size of old row 2, the second has nothing measured, and the third takes that of old
        // row 0.
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i] >= 0 && size_t(from[i]) < _bodies.size()) bodies[i] = _bodies[size_t(from[i])];
        _bodies = std::move(bodies);
        _bodiesCurrent = true;
        // The sizes must have been moved to their new rows by now, or this layout would measure
        // the whole list again.
        relayout();
        _bar->refresh();
        // Dropped before nodesChanged, so that whoever asks for nodes on that notice gets the new
        // rows.
        _nodeRowsValid = false;
        nodesChanged();
    });
    connect(_model, &TaskListModel::taskRowChanged, this, [this](int row) {
        updateRowHeight(row);
        // A header has no node and so no task name or status to announce.
        if (row < 0 || row >= _model->size() || !_model->row(row).node) return;
        const QString key = rowNodeKey(_model->row(row).node->uid());
        nodeNameChanged(key);
        QAccessible::State checked;
        checked.checked = true;
        nodeStateChanged(key + QStringLiteral("/status"), checked);
    });
    // A new text size measures every row again, as a list built with it would.
    kit::onLookChange(this, [this] {
        // A width of -1 matches no row's width, so the entry counts as not measured.
        for (BodySize &b : _bodies) b.width = -1;
        relayout();
        viewport()->update();
    });
    connect(_model, &TaskListModel::expansionMoved, this, [this]() { relayout(); });
    // A change of the drag's target or cursor opens a gap at one row and closes it at another, so
    // the rows are placed again.
    _drag.addListener([this]() { relayout(); });
    // A tick every 16 ms, about sixty a second.
    _autoScroll.setInterval(16);
    connect(&_autoScroll, &QTimer::timeout, this, [this]() { autoScrollTick(); });

    _choiceSub = _choice->listen([this]() {
        // The key set holds views into the strings of the tasks chosen before, so it must be
        // dropped before anything below asks isSelected.
        _selectedKeysValid = false;
        // A selection changes no row's height: only the room under the bar (and what is painted).
        updateBottomPadding();
        refreshSelectionShown();
        QAccessible::State selected;
        selected.selected = true;
        everyNodeStateChanged(selected);
        Q_EMIT selectionChanged();
    });
    // A selection left from another list does not carry over.
    if (!_choice->isIdle()) _choice->update(false, {}, std::nullopt);

    // "Add subtask" opens the app's sub-task form unless the list was given a form of its own.
    if (!_env.subtaskForm.ready()) _env.subtaskForm = SubtaskFormServices::fromApp();
    if (!_env.subtaskForm.onRedirect) _env.subtaskForm.onRedirect = _env.redirect;
    // When the form is not ready _env.addSubtask stays empty. The toolbar is then told that there
    // is no such action, and addSubtask returns at once.
    if (!_env.addSubtask && _env.subtaskForm.ready()) {
        const SubtaskFormServices services = _env.subtaskForm;
        _env.addSubtask = [self, services](TaskElement task) {
            return openSubtaskForm(self, std::move(task), services);
        };
    }
    if (_env.subtaskForm.addTask)
        _addTaskSub = _env.subtaskForm.addTask->listen([this](const AddTaskState &s) { onTaskCreated(s); });

    if (_env.canShow) _model->setCanShow(_env.canShow());
    _holderSub = _holder.listen([this](const TaskListStatePtr &s) { onState(s); });
    // The holder's state of this very list is taken in any case.
    const auto *held = asLoaded(_holder.state());
    // The arguments are compared by pointer. A state loaded for another argument object is left
    // out here unless the caller asked for the shown state.
    if (withShownState || (held && held->argument == _argument)) onState(_holder.state());
    attachAccessibility(this);
}

DesktopTaskListView::~DesktopTaskListView() {
    // The preview on the overlay layer paints through this view.
    delete _previewOverlay.data();
}

void DesktopTaskListView::onState(const TaskListStatePtr &state) {
    // The filter is renewed before the state goes in, so that the rows made from this state follow
    // the present setting.
    if (_env.canShow) _model->setCanShow(_env.canShow());
    _model->setState(state);
    const bool failed = loadFailedFor(state, _argument);
    // The model's signals repaint the rows, but a failed load may change no row. The switch to or
    // from the empty message is therefore repainted here.
    if (failed != _loadFailed) {
        _loadFailed = failed;
        viewport()->update();
    }
    // Every task chosen while only the list's first screen was shown: the whole list's.
    if (_selectAllWhenWhole) {
        const auto *s = _model->loaded();
        // Another list's state, or none loaded, drops the wish to choose all, so it cannot strike
        // a list the user did not mean.
        if (!s || s->argument != _argument) _selectAllWhenWhole = false;
        else if (!s->partial) {
            _selectAllWhenWhole = false;
            selectVisible();
        }
    }
    // A task just created here comes into view once the list holds it: at the top edge when new
    // tasks go to the beginning, else the list scrolls to its end (where such a task is put).
    if (!_scrollTargetUid.isEmpty() && _model->loaded()) {
        const int row = _model->rowOf(_scrollTargetUid);
        // As long as the task is not in the list the uid is kept, and the next state tries again.
        if (row >= 0) {
            _scrollTargetUid.clear();
            const bool toTop = _env.addTaskToBegin && _env.addTaskToBegin() == 1;
            QPointer<DesktopTaskListView> self(this);
            QTimer::singleShot(0, this, [self, row, toTop] {
                // The scroll runs a turn later with the row number found now, and the model may
                // have fewer rows by then.
                if (!self || row >= self->_model->size()) return;
                if (toTop) self->scrollTo(self->_model->index(row), PositionAtTop);
                else self->scrollToBottom();
            });
        }
    }
}

// Level 1 has no indent, level 2 one step, level 6 five steps. Deeper levels stay at five, so
// their rows keep a usable width.
int DesktopTaskListView::indentOf(int level) const { return kIndent * std::clamp(level - 1, 0, 5); }

int DesktopTaskListView::rowWidth(int row) const {
    const int base = viewport()->width() - 2 * (_model->searchList() ? 0 : kListPadding);
    // A number outside the list, such as the -1 that relayout passes, gives the width of a row
    // without indent.
    if (row < 0 || row >= _model->size()) return base;
    return base - indentOf(_model->row(row).level);
}

bool DesktopTaskListView::hiddenByDrag(int row) const {
    // Climbs from the row through its parents, so the dragged task disappears together with its
    // sub-tasks. A parent that is not in the list ends the climb and leaves the row shown.
    if (!_drag.isDragging() || _dragUid.isEmpty()) return false;
    const TaskListRow &r = _model->row(row);
    if (!r.node) return false;
    for (const TaskListRow *x = &r;;) {
        if (x->node->uid().compare(_dragUid, Qt::CaseInsensitive) == 0) return true;
        if (!x->parent) return false;
        const int p = _model->rowOf(x->parent->uid());
        if (p < 0) return false;
        x = &_model->row(p);
    }
}

int DesktopTaskListView::bodyHeight(int row, int width) const {
    const TaskListRow &r = _model->row(row);
    if (r.kind == TaskListRow::Kind::header) return headerHeight();
    // An entry is used only while its numbering fits the present rows. During a reset the height
    // is computed and not stored.
    const bool cached = _bodiesCurrent && size_t(row) < _bodies.size();
    if (cached && _bodies[size_t(row)].width == width) return _bodies[size_t(row)].height;
    rows::RowPaintInput in;
    // An input that affects the height must be given here as in paintRow, or a row would be
    // painted at another height than it was laid out for.
    in.task = &r.node->element();
    in.login = _env.login;
    in.showFullName = _showFullName;
    in.hasChildren = !r.node->subElements().isEmpty();
    in.searchList = _model->searchList();
    const int h = rows::TaskRowPainter::height(in, width);
    // Filling the cache changes nothing a caller can see, which is why this const method may write
    // to it.
    if (cached) const_cast<DesktopTaskListView *>(this)->_bodies[size_t(row)] = BodySize{width, h};
    return h;
}

bool DesktopTaskListView::bodyMeasured(int row) const {
    // A header counts as measured, since its height comes from the font and not from its text.
    return _model->row(row).kind == TaskListRow::Kind::header ||
            (_bodiesCurrent && size_t(row) < _bodies.size() && _bodies[size_t(row)].width == rowWidth(row));
}

// The room a row takes: body, gap and drop cursors. A negative estimatedBody means measure now,
// and a negative baseWidth means work it out here; relayout passes the base width so it is not
// computed for each row.
int DesktopTaskListView::rowTotalHeight(int row, int estimatedBody, int baseWidth, bool *estimated) const {
    if (estimated) *estimated = false;
    const TaskListRow &r = _model->row(row);
    if (r.kind == TaskListRow::Kind::header) return (r.element == 0 ? 0 : kHeaderTopGap) + headerHeight();
    // The indent is taken off here as in rowWidth. Both must agree, or a cached body would never
    // match its width.
    const int width = (baseWidth >= 0 ? baseWidth : rowWidth(-1)) - indentOf(r.level);
    const bool known = _bodiesCurrent && size_t(row) < _bodies.size() && _bodies[size_t(row)].width == width;
    if (estimated) *estimated = !known;
    // Tested after the estimated flag is set, so a row hidden by the drag still reports whether
    // its body is known.
    if (hiddenByDrag(row)) return 0;
    const double visible = _model->rowVisibility(row);
    // A folded row takes no room: it is measured when its turn comes.
    int h = visible <= 0.0       ? 0
            : known              ? _bodies[size_t(row)].height
            : estimatedBody >= 0 ? estimatedBody
                                 : bodyHeight(row, width);
    // A search list keeps its gap below each row (each is a result surface of its own).
    if (_model->searchList()) h += kRowSpacing;
    else if (!(r.level == 1 && r.firstInSection)) h += kRowSpacing;
    // The gap shrinks together with the body. A body of 40 with a gap of 4 at half visibility
    // gives 44 * 0.5, so 22, and a folded row gives 0.
    h = int(h * visible + 0.5);
    // The target row grows by the dragged card's height plus the gap for each cursor shown.
    // rowRect leaves out the same room, so its body keeps its size.
    if (_drag.isDragging() && r.node->uid() == _drag.targetUid()) {
        const int cursor = int(_drag.draggableItemSize().height()) + kCursorGap;
        if (_drag.showTopCursor()) h += cursor;
        if (_drag.showBottomCursor()) h += cursor;
    }
    return h;
}

void DesktopTaskListView::relayout() {
    // A hidden list measures nothing: it lays its rows out at its real width when it is shown
    // (its scroll range, and so its scroll position, stays as it was meanwhile).
    if (!isVisible()) {
        // With empty arrays no row is found under a point, and rowRect and visualRect return
        // nothing until the list is laid out again.
        _tops.clear();
        _heights.clear();
        _clipped.clear();
        _estimated.clear();
        if (_toolbar) _toolbar->hide();
        return;
    }
    const int n = _model->size();
    _tops.resize(size_t(n));
    _heights.resize(size_t(n));
    _clipped.assign(size_t(n), false);
    _estimated.assign(size_t(n), false);
    const int baseWidth = rowWidth(-1);
    int unmeasured = 0;
    // Counting stops as soon as the limit is passed, so a long list is not walked to its end here.
    // A list of at most 200 rows skips the count and is measured at once.
    if (n > kMeasureAtOnce)
        for (int i = 0; i < n && unmeasured <= kMeasureAtOnce; ++i) unmeasured += bodyMeasured(i) ? 0 : 1;
    if (unmeasured <= kMeasureAtOnce) {
        for (int i = 0; i < n; ++i) _heights[size_t(i)] = rowTotalHeight(i, -1, baseWidth);
    } else {
        // The rows down to a screen below the view are measured; the others count at the average
        // height of those until their turn comes.
        const int measureTo = verticalOffset() + 2 * viewport()->height();
        qint64 measuredSum = 0;
        int measured = 0;
        int y = 0;
        for (int i = 0; i < n; ++i) {
            if (y <= measureTo) {
                _heights[size_t(i)] = rowTotalHeight(i, -1, baseWidth);
                if (const TaskListRow &r = _model->row(i); r.kind == TaskListRow::Kind::task) {
                    // Only the bodies are averaged, since rowTotalHeight adds gaps and cursors to
                    // the estimate itself. Headers stay out because their height is known.
                    measuredSum += bodyHeight(i, baseWidth - indentOf(r.level));
                    ++measured;
                }
            } else {
                // Measured bodies of 40 and 60 give an estimate of 50; with no task row measured
                // yet it is 56.
                const int estimate = measured ? int(measuredSum / measured) : kEstimatedBody;
                bool estimated = false;
                _heights[size_t(i)] = rowTotalHeight(i, estimate, baseWidth, &estimated);
                _estimated[size_t(i)] = estimated;
            }
            y += _heights[size_t(i)];
        }
        measureSoon();
    }
    // A moving sub-task area shows the top part of its rows, as far as it is open; inner areas
    // first, so an outer one clips what the inner ones left.
    if (!_model->movingExpansions().isEmpty()) {
        std::vector<std::pair<int, double>> moving;
        for (auto it = _model->movingExpansions().cbegin(); it != _model->movingExpansions().cend(); ++it)
            if (const int row = _model->rowOf(it.key()); row >= 0) moving.emplace_back(row, it.value());
        // Sorted by row number from the bottom up. Sub-tasks stand below their parent, so an inner
        // area has the higher number and comes first.
        std::sort(moving.begin(), moving.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[parent, open] : moving) {
            const int level = _model->row(parent).level;
            int end = parent + 1;
            int area = 0;
            // The area is the run of task rows below the parent with a deeper level. It ends at a
            // header or at a row of the parent's level or higher up.
            while (end < n && _model->row(end).kind == TaskListRow::Kind::task && _model->row(end).level > level)
                area += _heights[size_t(end++)];
            // Three rows of 30 opened by half: the area is 90, so 45 is left. The rows get 30, 15
            // and 0, and the last two are marked as clipped.
            int left = int(std::lround(area * std::clamp(open, 0.0, 1.0)));
            for (int i = parent + 1; i < end; ++i) {
                const int h = std::min(_heights[size_t(i)], std::max(0, left));
                if (h != _heights[size_t(i)]) _clipped[size_t(i)] = true;
                // The row's full height is taken off before it is overwritten below. Once left is
                // negative, the rows that follow get 0.
                left -= _heights[size_t(i)];
                _heights[size_t(i)] = h;
            }
        }
    }
    int y = 0;
    for (int i = 0; i < n; ++i) {
        // Heights are never negative, so the tops never fall from row to row. The binary searches
        // over _tops rely on that order.
        _tops[size_t(i)] = y;
        y += _heights[size_t(i)];
    }
    // The room under the bar stays while a dialog hides the bar, so the scroll position survives.
    _bottomPadding = _model->searchList() ? 0 : (isVisible() && _choice->value().active ? 64 + 80 : 80);
    // An empty list gets no padding, so it has nothing to scroll.
    _contentHeight = y + (n > 0 ? _bottomPadding : 0);
    updateGeometries();
    // measureSlice switches the repaint off around its own call, because it compares the visible
    // rows itself afterwards.
    if (_relayoutRepaints) viewport()->update();
    placeToolbar();
}

void DesktopTaskListView::measureSoon() {
    // One slice is waiting already; further requests in the same turn join it.
    if (_measureQueued) return;
    _measureQueued = true;
    QTimer::singleShot(0, this, [this]() {
        _measureQueued = false;
        measureSlice();
    });
}

void DesktopTaskListView::measureSlice() {
    // A hidden list stops measuring. showEvent lays the rows out again, and that queues the slices
    // that are still needed.
    if (!isVisible()) return;
    const kit::HeldLook look;
    const int n = _model->size();
    QElapsedTimer clock;
    clock.start();
    // On from where the last slice stopped (then round to the rows before it), the clock read
    // every few rows measured: a slice ends close to its budget.
    const int start = n > 0 ? std::clamp(_measureFrom, 0, n - 1) : 0;
    // Rows laid out for these very rows, with nothing moving, take the heights measured here in
    // place: the others keep theirs, and only the places below the first changed row move. (A
    // layout of every row again after each slice holds the loop for milliseconds in a long list.)
    const bool inPlace = size_t(n) == _tops.size() && size_t(n) == _estimated.size() &&
            _model->movingExpansions().isEmpty() && !_drag.isDragging();
    std::vector<int> done;
    bool more = false;
    int measured = 0;
    // Goes once round the list from the starting row: with 8 rows and a start at 5 the order is 5,
    // 6, 7, 0 to 4.
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        // (A row painted meanwhile has its body measured already, but is laid out at the estimate.)
        if (inPlace ? !_estimated[size_t(i)] : bodyMeasured(i)) continue;
        // Called for the cache entry it leaves behind; the height itself is read further down.
        bodyHeight(i, rowWidth(i));
        if (inPlace) {
            _estimated[size_t(i)] = false;
            done.push_back(i);
        }
        // The clock is read after every eighth row measured. Rows that were already measured are
        // skipped before this point and do not count.
        if ((++measured & 7) == 0 && clock.nsecsElapsed() > kMeasureSliceNs) {
            _measureFrom = i + 1;
            more = true;
            break;
        }
    }
    // The row at the top of the view keeps its place while the rows above it change height.
    const int top = verticalOffset();
    // The first row that starts below the view's top edge; the row before it is the one lying
    // across that edge.
    const auto below = std::upper_bound(_tops.begin(), _tops.end(), top);
    const int anchor = below == _tops.begin() ? -1 : int(below - _tops.begin()) - 1;
    const int offset = anchor >= 0 ? top - _tops[size_t(anchor)] : 0;
    // What the view shows: its rows' places on screen. A slice that measured rows out of sight
    // only (the usual case) changes none of them, and the view is not painted again for it.
    const auto shown = [this]() {
        std::vector<std::pair<int, int>> out;
        const int from = verticalOffset(), to = from + viewport()->height();
        auto it = std::upper_bound(_tops.begin(), _tops.end(), from);
        for (size_t r = size_t(std::max(0, int(it - _tops.begin()) - 1)); r < _tops.size() && _tops[r] < to; ++r)
            out.emplace_back(_tops[r] - from, _heights[r]);
        return out;
    };
    // Taken before the heights change and compared at the end, which tells whether anything in
    // sight has moved.
    const auto before = shown();
    const int rowsBefore = int(_tops.size());
    if (inPlace) {
        int first = n;
        for (const int i : done) {
            // The body is in the cache by now, so this gives the real height in place of the
            // estimate.
            const int h = rowTotalHeight(i);
            if (h == _heights[size_t(i)]) continue;
            _heights[size_t(i)] = h;
            first = std::min(first, i);
        }
        if (first < n) {
            // Rows above the first changed one keep their places, so the sum goes on from the end
            // of the row before it.
            int y = first > 0 ? _tops[size_t(first - 1)] + _heights[size_t(first - 1)] : 0;
            for (int i = first; i < n; ++i) {
                _tops[size_t(i)] = y;
                y += _heights[size_t(i)];
            }
            _contentHeight = y + _bottomPadding;
            updateGeometries();
            placeToolbar();
        }
        if (more) measureSoon();
    } else {
        // The rows changed, are moving or are being dragged, so all are laid out again. relayout
        // queues the next slice itself if rows are left to measure.
        _relayoutRepaints = false;
        relayout();
        _relayoutRepaints = true;
    }
    // If the anchor row moved from 2000 to 2100 and the view began 12 pixels into it, the scroll
    // position becomes 2112. For row 0 nothing is needed, as no row stands above it.
    if (anchor > 0 && size_t(anchor) < _tops.size()) verticalScrollBar()->setValue(_tops[size_t(anchor)] + offset);
    if (int(_tops.size()) != rowsBefore || shown() != before) viewport()->update();
}

void DesktopTaskListView::updateBottomPadding() {
    // While hidden, or when the arrays do not fit the model, the padding cannot simply be
    // exchanged, so the full layout decides.
    if (!isVisible() || size_t(_model->size()) != _tops.size()) return relayout();
    const int padding = _model->searchList() ? 0 : (_choice->value().active ? 64 + 80 : 80);
    if (padding == _bottomPadding) return;
    const int n = _model->size();
    _bottomPadding = padding;
    // The content ends where the last row ends, so its height follows without adding up all rows
    // again.
    _contentHeight = n > 0 ? _tops.back() + _heights.back() + _bottomPadding : 0;
    updateGeometries();
}

void DesktopTaskListView::updateRowHeight(int row) {
    if (row < 0 || row >= _model->size() || size_t(row) >= _heights.size()) return;
    // The task's text or chips may have changed at the same width, so the cached body must not be
    // reused.
    if (size_t(row) < _bodies.size()) _bodies[size_t(row)].width = -1;
    const int h = rowTotalHeight(row);
    if (h == _heights[size_t(row)]) { // one row repaints
        // The two extra pixels take in edges that are drawn just outside the row.
        viewport()->update(visualRect(_model->index(row)).adjusted(-2, -2, 2, 2));
        return;
    }
    // In a moving sub-task area heights are cut to the open part, so a plain difference for one
    // row would give wrong places below it.
    if (!_model->movingExpansions().isEmpty() || size_t(_model->size()) != _tops.size()) {
        relayout();
        return;
    }
    // Only this row's height changed: the rows below it move by the difference.
    const int delta = h - _heights[size_t(row)];
    _heights[size_t(row)] = h;
    // A row that grows from 40 to 58 moves every row below it by 18, and the content grows by the
    // same amount.
    for (size_t i = size_t(row) + 1; i < _tops.size(); ++i) _tops[i] += delta;
    _contentHeight += delta;
    updateGeometries();
    if (_relayoutRepaints) viewport()->update();
    placeToolbar();
}

void DesktopTaskListView::updateGeometries() {
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    // Content shorter than the viewport gives a range of 0 to 0, so there is nothing to scroll.
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

int DesktopTaskListView::verticalOffset() const { return verticalScrollBar()->value(); }

// The body alone, in viewport coordinates, without gaps or cursor room; visualRect gives the full
// strip. An empty result means that the row does not show, and callers use it as that test.
QRect DesktopTaskListView::rowRect(int row) const {
    if (row < 0 || row >= _model->size() || size_t(row) >= _tops.size()) return {};
    const TaskListRow &r = _model->row(row);
    const int y = _tops[size_t(row)] - verticalOffset();
    const int x = (_model->searchList() ? 0 : kListPadding) + indentOf(r.level);
    if (r.kind == TaskListRow::Kind::header) {
        const int gap = r.element == 0 ? 0 : kHeaderTopGap;
        return QRect(x, y + gap, rowWidth(row), headerHeight());
    }
    if (_heights[size_t(row)] == 0) return {};
    int top = y;
    // The gap above must follow the same cases as in rowTotalHeight, or the body would drift from
    // the room kept for it.
    if (!(r.level == 1 && r.firstInSection) && !_model->searchList()) top += kRowSpacing;
    if (_drag.isDragging() && r.node->uid() == _drag.targetUid() && _drag.showTopCursor())
        top += int(_drag.draggableItemSize().height()) + kCursorGap;
    int h = int(bodyHeight(row, rowWidth(row)) * _model->rowVisibility(row) + 0.5);
    // A clipped row keeps its top and loses its lower part. Placed at 100 with a height of 15 and
    // its body starting at 104, it shows at most 11 pixels.
    if (_clipped[size_t(row)]) h = std::min(h, y + _heights[size_t(row)] - top);
    if (h <= 0) return {};
    return QRect(x, top, rowWidth(row), h);
}

QRect DesktopTaskListView::statusRectOf(const QString &uid) const {
    const int row = _model->rowOf(uid);
    const QRect body = rowRect(row);
    // An unknown uid has row -1 and so an empty rectangle, which stops it here before the model is
    // asked for that row.
    if (body.isEmpty()) return {};
    rows::RowPaintInput in;
    in.task = &_model->row(row).node->element();
    in.hasChildren = !_model->row(row).node->subElements().isEmpty();
    in.searchList = _model->searchList();
    return rows::TaskRowPainter::statusRect(body, in);
}

QRect DesktopTaskListView::chevronRectOf(const QString &uid) const {
    const QRect body = rowRectOf(uid);
    return body.isEmpty() ? QRect() : rows::TaskRowPainter::chevronRect(body, _model->searchList());
}

int DesktopTaskListView::rowAtPoint(QPoint p) const {
    const int y = p.y() + verticalOffset();
    // Finds the first row starting below the point; the row before it holds the point. The gap
    // above a row is part of its height, so a point in the gap belongs to that row.
    auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
    if (it == _tops.begin()) return -1;
    int row = int(it - _tops.begin()) - 1;
    // Skip folded rows that share the top.
    while (row >= 0 && _heights[size_t(row)] == 0) --row;
    // A point below the last row, as in the bottom padding, is on no row.
    if (row < 0 || y >= _tops[size_t(row)] + _heights[size_t(row)]) return -1;
    return row;
}

QRect DesktopTaskListView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || size_t(index.row()) >= _tops.size()) return {};
    const int row = index.row();
    return QRect(0, _tops[size_t(row)] - verticalOffset(), viewport()->width(), _heights[size_t(row)]);
}

void DesktopTaskListView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    if (!index.isValid() || size_t(index.row()) >= _tops.size()) return;
    const int top = _tops[size_t(index.row())];
    const int h = _heights[size_t(index.row())];
    // Other hints than PositionAtTop scroll only as far as needed: a row above the view goes to
    // the top edge, one below it to the bottom edge, and one fully in view stays where it is.
    if (hint == PositionAtTop) verticalScrollBar()->setValue(top);
    else if (top < verticalOffset()) verticalScrollBar()->setValue(top);
    else if (top + h > verticalOffset() + viewport()->height())
        verticalScrollBar()->setValue(top + h - viewport()->height());
}

QModelIndex DesktopTaskListView::indexAt(const QPoint &point) const {
    const int row = rowAtPoint(point);
    return row < 0 ? QModelIndex() : _model->index(row);
}

void DesktopTaskListView::scrollContentsBy(int, int) {
    // The rows are painted from the scroll position, so the whole viewport is painted anew; the
    // toolbar is a widget of its own and must follow its row.
    viewport()->update();
    placeToolbar();
}

void DesktopTaskListView::resizeEvent(QResizeEvent *event) {
    // Heights are kept by width: a resize that keeps the width measures nothing again.
    QAbstractItemView::resizeEvent(event);
    relayout();
    placeBar();
}

// ---- Painting -------------------------------------------------------------------------------

void DesktopTaskListView::paintRow(QPainter &p, int row, const QRect &) const {
    const TaskListRow &r = _model->row(row);
    const QRect body = rowRect(row);
    if (body.isEmpty()) return;
    if (r.kind == TaskListRow::Kind::header) {
        // A header without a shown title still takes its room in the layout.
        if (r.hideTitle) return;
        p.setFont(headerFont());
        p.setPen(kit::role(AppColorRole::taskGroupText, kit::textColor()));
        p.drawText(body.adjusted(12, 8, -12, -8), Qt::AlignLeft | Qt::AlignVCenter, r.title);
        return;
    }
    const double visible = _model->rowVisibility(row);
    p.save();
    p.setOpacity(visible);
    // The clip is the body as laid out, which is shorter than the full row while the row folds.
    p.setClipRect(body);
    rows::RowPaintInput in;
    in.task = &r.node->element();
    in.login = _env.login;
    in.showFullName = _showFullName;
    in.hasChildren = !r.node->subElements().isEmpty();
    in.expansion = _model->expansion(r.node->uid());
    in.selected = selecting() && isSelected(r.node->uid());
    in.menuOpen = !_menuUid.isEmpty() && _menuUid.compare(r.node->uid(), Qt::CaseInsensitive) == 0;
    in.searchList = _model->searchList();
    // The row is laid out for painting at its full height and cut by the clip. Given the short
    // height, its contents would be squeezed instead.
    const QRect full(body.topLeft(), QSize(body.width(), bodyHeight(row, body.width())));
    if (in.searchList) {
        // A found task stands on the rounded result surface, outlined, its row clipped to it.
        QPainterPath surface;
        surface.addRoundedRect(QRectF(full), 8, 8);
        p.setClipPath(surface, Qt::IntersectClip);
        p.fillPath(surface, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    }
    rows::TaskRowPainter::paint(p, full, in);
    if (in.searchList) {
        // The outline is drawn without the clip, which would cut into its rounded edge.
        p.setClipping(false);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::searchResultBorder, kit::hintColor()), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(full).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    p.restore();
    // The drop cursor: a box of the dragged row's size where the row would land.
    if (_drag.isDragging() && r.node->uid() == _drag.targetUid() &&
        (_drag.showTopCursor() || _drag.showBottomCursor())) {
        const int h = int(_drag.draggableItemSize().height());
        // A nested drop shifts the box right by one indent, to show that the task goes inside. A
        // cursor above a row of element 0 stays unshifted.
        const bool indented = _drag.nested() && !(_drag.showTopCursor() && r.element == 0);
        const int x = body.left() + (indented ? kIndent : 0);
        const int w = body.width() - (indented ? kIndent : 0);
        // The box stands in the room that the layout left above or below the body. QRect::bottom()
        // is the last pixel inside the rectangle, hence the added 1.
        QRect cursor = _drag.showTopCursor() ? QRect(x, body.top() - h - kCursorGap, w, h)
                                             : QRect(x, body.bottom() + 1 + kCursorGap, w, h);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::taskDragCursorBorder, kit::hintColor()), 1));
        p.setBrush(kit::role(AppColorRole::taskDragCursorBackground, kit::surfaceColor()));
        p.drawRoundedRect(QRectF(cursor).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.restore();
    }
}

rows::TaskListEmptyMessage DesktopTaskListView::emptyMessage() const {
    // The message of this list's kind ("There are no tasks in this project yet", ...).
    return rows::emptyMessage(_argument ? *_argument : TaskArgument(TaskType::date, {}, {}, {}));
}

void DesktopTaskListView::paintEmpty(QPainter &p) {
    const rows::TaskListEmptyMessage m = emptyMessage();
    const QColor color = kit::role(AppColorRole::emptyTaskListText, kit::hintColor());
    // The icon takes 60 to 124. With a title of height 22 the title starts at 140 and the text at
    // 170; without a title the text starts at 140.
    int y = 60;
    const int w = viewport()->width();
    kit::paintIcon(p, QRect(w / 2 - 32, y, 64, 64), m.icon, QSize(64, 64), color);
    y += 64;
    if (!m.title.isEmpty()) {
        y += 16;
        p.setFont(kit::kitFont(18, 600));
        p.setPen(color);
        const int h = QFontMetrics(p.font()).height();
        p.drawText(QRect(20, y, w - 40, h), Qt::AlignCenter, m.title);
        y += h + 8;
    } else {
        y += 16;
    }
    p.setFont(kit::kitFont(16));
    p.setPen(color);
    p.drawText(QRect(20, y, w - 40, 80), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m.description);
}

void DesktopTaskListView::paintDragPreview(QPainter &p) {
    // The card keeps the spot where it was grabbed under the pointer. This form is used when the
    // preview has no overlay of its own.
    const QRect rect(_dragPointer.x() - _grab.x(), _dragPointer.y() - _grab.y(), _dragSize.width(), _dragSize.height());
    paintPreviewCard(p, rect);
}

void DesktopTaskListView::paintPreviewCard(QPainter &p, const QRect &rect) const {
    const int row = _model->rowOf(_dragUid);
    // The dragged task may leave the list during the drag; then no card is drawn.
    if (row < 0) return;
    const TaskListRow &r = _model->row(row);
    rows::RowPaintInput in;
    in.task = &r.node->element();
    in.login = _env.login;
    in.showFullName = _showFullName;
    in.preview = true;
    p.save();
    p.setOpacity(0.96);
    rows::TaskRowPainter::paint(p, rect, in);
    p.setOpacity(1);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame of two pixels lies just outside the card, so a widget that shows the card needs
    // that margin around it.
    p.setPen(QPen(kit::primaryColor(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect).adjusted(-1, -1, 1, 1), 6, 6);
    p.restore();
}

void DesktopTaskListView::paintEvent(QPaintEvent *event) {
    const kit::HeldLook look;
    QPainter p(viewport());
    _paintedRows = 0;
    p.setRenderHint(QPainter::Antialiasing);
    auto *loaded = _model->loaded();
    // An empty list, or one whose reading failed: the list's empty message.
    if ((loaded && loaded->flatMap.isEmpty()) || (!loaded && _loadFailed)) {
        // The message replaces the rows, so none of the row arrays is read here.
        paintEmpty(p);
        return;
    }
    // Only the rows the event asks for: a one-row change repaints one row.
    const int top = verticalOffset() + event->rect().top();
    const int bottom = verticalOffset() + event->rect().bottom() + 1;
    auto it = std::upper_bound(_tops.begin(), _tops.end(), top);
    // Starts with the row lying across the upper edge of the area to paint. The loop ends at the
    // first row that begins below it.
    int row = std::max(0, int(it - _tops.begin()) - 1);
    const int focusRow = hasFocus() ? keyboardRow() : -1;
    for (; row < _model->size() && _tops[size_t(row)] < bottom; ++row) {
        if (_heights[size_t(row)] == 0) continue;
        paintRow(p, row, visualRect(_model->index(row)));
        // The keyboard's row shows its place while the list has the focus.
        if (row == focusRow) {
            const QRect body = rowRect(row);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(QRect(body.topLeft(), QSize(body.width(), bodyHeight(row, body.width()))))
                                      .adjusted(1, 1, -1, -1),
                              8, 8);
            p.restore();
        }
        ++_paintedRows;
    }
    // Painted after the rows, so the card lies above them. With an overlay the card is shown there
    // and must not appear twice.
    if (_drag.isDragging() && !_previewOverlay) paintDragPreview(p);
}

// ---- Selection ------------------------------------------------------------------------------

bool DesktopTaskListView::isActive() const {
    // Tells whether the list can be worked with now. Selection, keys, hover and the bar depend on
    // it, while the choice itself is kept when it turns false.
    if (!isVisible()) return false;
    // Goes outward through the pages around the list. Each must be the current one of its
    // navigator, so a page opened over any of them makes the list inactive.
    for (const QWidget *w = this; w;) {
        const kit::Route *route = kit::Route::of(w);
        if (!route) break;
        if (!route->isCurrent()) return false;
        w = route->navigator() ? route->navigator()->stack() : nullptr;
    }
    // A popup on top of the window's root navigator also covers the list, unless the list stands
    // inside that popup.
    if (const kit::Navigator *root = kit::Navigator::rootOf(this)) {
        const kit::Route *top = root->top();
        if (top && top->isPopup() && !(top->widget() && top->widget()->isAncestorOf(this))) return false;
    }
    return true;
}

// False while a dialog covers the list, though tasks may still be chosen. The marks and the bar
// come back when the dialog closes.
bool DesktopTaskListView::selecting() const { return isActive() && _choice->value().active; }

void DesktopTaskListView::refreshSelectionShown() {
    const bool shown = selecting();
    // Only the change from not selecting to selecting takes the focus below; later changes of the
    // choice leave it where it is.
    const bool started = shown && !_shownSelecting;
    _shownSelecting = shown;
    _bar->setVisible(shown);
    // The bar reads every chosen task: for thousands of them it does so in a turn of its own. A
    // hidden bar is read again when it shows (never while its window is being taken down).
    if (shown && _choice->value().tasks.size() > kBarRefreshAtOnce) {
        // Several changes in one turn lead to one reading of the tasks, which uses the choice as
        // it is by then.
        if (!_barRefreshQueued) {
            _barRefreshQueued = true;
            QPointer<DesktopTaskListView> self(this);
            QTimer::singleShot(0, this, [self]() {
                if (!self) return;
                self->_barRefreshQueued = false;
                self->_bar->refresh();
            });
        }
    } else if (shown) {
        _bar->refresh();
    }
    placeBar();
    // Under a dialog the pointer is on the dialog's barrier: no row is hovered.
    if (!isActive()) _hoverUid.clear();
    placeToolbar();
    viewport()->update();
    if (started) {
        QPointer<DesktopTaskListView> self(this);
        QTimer::singleShot(0, this, [self]() {
            // Asked again a turn later, as the selection may have ended or a dialog may have
            // opened meanwhile.
            if (self && self->selecting()) self->setFocus();
        });
    }
}

void DesktopTaskListView::watchRoutes() {
    // Old connections go first, since the list may be shown again under other navigators and would
    // otherwise be called twice.
    for (const auto &c : _routeWatch) disconnect(c);
    _routeWatch.clear();
    // The root navigator may already be among those met on the way out; this keeps it from being
    // connected a second time.
    QSet<const kit::Navigator *> seen;
    auto watch = [&](kit::Navigator *n) {
        if (!n || seen.contains(n)) return;
        seen.insert(n);
        _routeWatch.push_back(connect(n, &kit::Navigator::changed, this, [this]() { refreshSelectionShown(); }));
    };
    for (const QWidget *w = this; w;) {
        const kit::Route *route = kit::Route::of(w);
        if (!route) break;
        watch(route->navigator());
        w = route->navigator() ? route->navigator()->stack() : nullptr;
    }
    watch(kit::Navigator::rootOf(this));
}

void DesktopTaskListView::showEvent(QShowEvent *event) {
    QAbstractItemView::showEvent(event);
    watchRoutes();
    // The list was not measured while hidden, so its rows get their places here, before the
    // selection's look is brought up to date.
    relayout();
    refreshSelectionShown();
    // A list that shows takes the keyboard after the frame, so that Ctrl+A and the other keys of
    // the list work before any click into it; a text field being typed in keeps it.
    QPointer<DesktopTaskListView> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (self && self->isActive() && !editingText() && !self->hasFocus()) self->setFocus();
    });
}

void DesktopTaskListView::hideEvent(QHideEvent *event) {
    QAbstractItemView::hideEvent(event);
    // The list is no longer visible, so this hides the bar while the choice stays as it was.
    refreshSelectionShown();
}

void DesktopTaskListView::changeEvent(QEvent *event) {
    QAbstractItemView::changeEvent(event);
    // The section titles were made in the language of their rebuild; the empty text and the rows
    // read theirs when they paint.
    if (event->type() == QEvent::LanguageChange) {
        _model->retranslate();
        viewport()->update();
    }
}

QList<TaskRef> DesktopTaskListView::selectedTasks() const {
    QList<TaskRef> out;
    auto *s = _model->loaded();
    // Without an active selection the result is empty. Chosen tasks that the list does not hold
    // are left out, so it may be shorter than the choice.
    if (!s || !_choice->value().active) return out;
    out.reserve(_choice->value().tasks.size());
    for (const ChosenTask &t : _choice->value().tasks) {
        // The uid as the list holds it needs one look-up; another case needs the key search.
        if (TaskRef n = s->flatMap.value(t->uid)) {
            out << std::move(n);
            continue;
        }
        const auto key = TaskListBloc::findFlatMapUid(s->flatMap, t->uid);
        if (key) out << s->flatMap.value(*key);
    }
    return out;
}

// The pointer leads into the loaded state, so it is for use at once and not for keeping until a
// later turn.
const TaskNode *DesktopTaskListView::selectedNode(const ChosenTask &chosen) const {
    auto *s = _model->loaded();
    if (!s || !chosen) return nullptr;
    // The uid as the list holds it needs one look-up; another case needs the key search.
    if (const TaskNode *n = s->flatMap.find(chosen->uid)) return n;
    const auto key = TaskListBloc::findFlatMapUid(s->flatMap, chosen->uid);
    return key ? s->flatMap.find(*key) : nullptr;
}

bool DesktopTaskListView::isSelected(const QString &uid) const {
    if (!_selectedKeysValid) {
        _selectedKeys.clear();
        _selectedKeys.reserve(size_t(_choice->value().tasks.size()));
        // The set holds views and no copies of the uids, so it is valid only as long as the choice
        // keeps these tasks. The choice's listener marks it stale on each change.
        for (const ChosenTask &t : _choice->value().tasks) _selectedKeys.insert(QStringView(t->uid));
        _selectedKeysValid = true;
    }
    return _selectedKeys.contains(QStringView(uid));
}

void DesktopTaskListView::writeSelection(QList<ChosenTask> tasks, bool active) {
    // The kind of list is recorded only for an active selection. stillCurrent compares it, so that
    // a run does not take the choice of another kind of list for its own.
    _choice->update(active, std::move(tasks), active && _argument ? std::optional(_argument->taskType) : std::nullopt);
}

void DesktopTaskListView::clearSelection() {
    // The next Shift click then has no start for a range and chooses its own task alone.
    _anchorUid.clear();
    if (!_choice->isIdle()) writeSelection({}, false);
}

void DesktopTaskListView::toggle(const TaskRef &task) {
    setFocus();
    _anchorUid = task->uid();
    QList<ChosenTask> chosen;
    bool removed = false;
    for (const ChosenTask &t : _choice->value().tasks) {
        // Builds the new choice without the task; if it was not among the chosen ones, it is added
        // at the end. Uids are compared without regard to case.
        if (t->uid.compare(task->uid(), Qt::CaseInsensitive) == 0) removed = true;
        else chosen << t;
    }
    if (!removed) chosen << task->shareElement();
    writeSelection(chosen);
}

void DesktopTaskListView::selectVisible() {
    // The list still being read shows its first screen: the rest is chosen with it once read.
    if (const auto *s = _model->loaded(); s && s->partial) _selectAllWhenWhole = true;
    QList<ChosenTask> tasks;
    if (auto *s = _model->loaded()) tasks.reserve(s->flatMap.size());
    _model->forEachVisibleTask([&tasks](const TaskRef &t) { tasks << t->shareElement(); });
    writeSelection(std::move(tasks));
}

void DesktopTaskListView::startSelecting() {
    _anchorUid.clear();
    if (_argument) startSelectMultiple(*_choice, *_argument);
}

// True means the click was used for choosing; on false the caller opens the task.
bool DesktopTaskListView::primaryClick(const TaskRef &task, Qt::KeyboardModifiers modifiers) {
    setFocus();
    if (modifiers & Qt::ShiftModifier) {
        const QList<TaskRef> visible = _model->visibleTasks();
        int a = -1, b = -1;
        for (int i = 0; i < visible.size(); ++i) {
            if (!_anchorUid.isEmpty() && visible[i]->uid().compare(_anchorUid, Qt::CaseInsensitive) == 0) a = i;
            if (visible[i]->uid() == task->uid()) b = i;
        }
        // Without a start that is still visible there is no range, so the click works on its own
        // task, which becomes the new start.
        if (a < 0 || b < 0) {
            toggle(task);
            return true;
        }
        QList<ChosenTask> range;
        // The range replaces the earlier choice, and its start stays. From a start at task 2, a
        // Shift click on 5 chooses 2 to 5, and a further one on 1 chooses 1 to 2.
        for (int i = std::min(a, b); i <= std::max(a, b); ++i) range << visible[i]->shareElement();
        writeSelection(std::move(range));
        return true;
    }
    if (!(modifiers & Qt::ControlModifier) && !selecting()) {
        // A plain click that opens a task is remembered too, so a Shift click afterwards chooses
        // from that task on.
        _anchorUid = task->uid();
        return false;
    }
    toggle(task);
    return true;
}

bool DesktopTaskListView::stillCurrent(const QList<TaskElement> &tasks) const {
    const auto &v = _choice->value();
    // A list covered by a dialog counts as not current, so a run's dialog must have closed before
    // this is asked.
    if (!isActive() || !v.active) return false;
    if (_argument && v.listType && *v.listType != _argument->taskType) return false;
    QSet<QString> uids;
    for (const ChosenTask &t : v.tasks) uids.insert(uidKey(t->uid));
    // Equal sizes together with every uid being found mean the same set of tasks; the order in
    // which they were chosen does not matter.
    if (uids.size() != tasks.size()) return false;
    for (const TaskElement &t : tasks)
        if (!uids.contains(uidKey(t.uid))) return false;
    return true;
}

QCoro::Task<bool> DesktopTaskListView::runAction(QList<TaskElement> tasks, DesktopTaskBulkAction action,
                                                 QWidget *anchor) {
    QPointer<DesktopTaskListView> self(this);
    // A copy, so what is filled in below for this run does not change the list's own environment.
    BulkRunContext ctx = _env.bulk;
    ctx.holder = &_holder;
    ctx.login = _env.login;
    ctx.context = this;
    ctx.anchor = anchor;
    // What the pickers offer comes from the app when this list was given nothing of its own.
    auto &l = locator();
    if (l.isRegistered<pickers::TaskPropertySources>()) {
        const pickers::TaskPropertySources &app = *l.get<pickers::TaskPropertySources>();
        // Each source is filled in by itself: a list that brings only its own tags still gets
        // members, projects and markers from the app.
        if (!ctx.sources.readTask) ctx.sources.readTask = app.readTask;
        if (!ctx.sources.members) ctx.sources.members = app.members;
        if (!ctx.sources.projects) ctx.sources.projects = app.projects;
        if (!ctx.sources.tags) ctx.sources.tags = app.tags;
        if (!ctx.sources.markers) ctx.sources.markers = app.markers;
    }
    if (!ctx.pickAccess) ctx.pickAccess = desktopBulkAccessPicker(ctx.login);
    auto job = runDesktopBulkAction(ctx, tasks, action, [self, tasks]() { return self && self->stillCurrent(tasks); });
    const bool done = co_await std::move(job);
    // The selection is cleared only if it is still the one that was worked on. A choice made while
    // the action ran stays, and a view that is gone is not touched.
    if (done && self && self->stillCurrent(tasks)) self->clearSelection();
    co_return done;
}

// True means the menu for the whole selection took the click, even when it was dismissed. On false
// openRowMenu shows the menu of the single task.
QCoro::Task<bool> DesktopTaskListView::contextMenu(TaskRef task, QPoint globalPos) {
    QPointer<DesktopTaskListView> self(this);
    setFocus();
    if (selecting() && isSelected(task->uid())) {
        QList<TaskElement> tasks;
        // The tasks are copied before the menu opens. runAction compares them with the choice
        // afterwards, so a selection changed under the menu stops the action.
        for (const TaskRef &t : selectedTasks()) tasks << t->element();
        std::vector<kit::MenuActionEntry> entries;
        for (DesktopTaskBulkAction a : desktopBulkActions()) {
            kit::MenuActionEntry e;
            e.label = desktopBulkLabel(a);
            e.iconAsset = desktopBulkIcon(a);
            e.enabled = canRunDesktopBulkAction(tasks, a, _env.login);
            e.dimWhenDisabled = true;
            e.value = int(a);
            if (a == DesktopTaskBulkAction::remove) {
                e.iconColor = kit::role(AppColorRole::iconSecondaryRed500, Qt::red);
                e.textColor = kit::role(AppColorRole::textSecondaryRed500, Qt::red);
            }
            entries.push_back(e);
        }
        QWidget *layer = window();
        // The dropdown is placed in the window's coordinates, with an empty rectangle at the
        // pointer as its anchor.
        const QPointF local = layer->mapFromGlobal(globalPos);
        auto menu = kit::DesktopDropdown::showAt(QRectF(local, QSizeF(0, 0)), this, entries, 360);
        const QVariant chosen = co_await menu;
        if (self && chosen.isValid()) {
            auto job = self->runAction(tasks, DesktopTaskBulkAction(chosen.toInt()), nullptr);
            co_await std::move(job);
        }
        co_return true;
    }
    // A right click on a task outside the selection, while one is active, ends the selection first
    // and then belongs to that single task.
    if (selecting()) clearSelection();
    co_return false;
}

QCoro::Task<> DesktopTaskListView::paste() {
    if (!isActive()) co_return;
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    const QList<TaskRef> chosen = selectedTasks();
    // Two or more chosen tasks give no single place to paste into.
    if (chosen.size() >= 2 || buffer.bufferStatus() == TaskBufferStatus::empty) co_return;
    if (chosen.size() == 1) {
        // With one task chosen the paste goes into that task; with none it goes into the list
        // itself, except in a list of the unassembled kind.
        pasteTasksIntoTask(_holder, chosen.first()->element(), {});
        co_return;
    }
    if (_argument && _argument->taskType == TaskType::unassembled) co_return;
    pasteIntoTaskList(_holder, {});
}

void DesktopTaskListView::placeBar() {
    if (!_bar) return;
    const QSize hint = _bar->sizeHint();
    const int w = std::min(hint.width(), width() - 48);
    // The bar stands 24 pixels from the right and bottom edges. In a list 800 wide a bar of 500
    // starts at 276, and it is never wider than the list less 48.
    _bar->setGeometry(width() - 24 - w, height() - 24 - hint.height(), w, hint.height());
    _bar->raise();
}

// ---- Pointer --------------------------------------------------------------------------------

void DesktopTaskListView::mousePressEvent(QMouseEvent *event) {
    setFocus();
    const QPoint pos = event->position().toPoint();
    const int row = rowAtPoint(pos);
    _pressPos = pos;
    // A press on a header or on no row leaves -1, and with it no tap and no drag can follow.
    _pressRow = row >= 0 && _model->row(row).kind == TaskListRow::Kind::task ? row : -1;
    _pressModifiers = event->modifiers();
    _pressOnStatus = _pressOnChevron = false;
    if (_pressRow < 0) return;
    const QString uid = _model->row(_pressRow).node->uid();
    if (event->button() == Qt::RightButton) {
        TaskRef node = _model->row(_pressRow).node;
        _pressRow = -1;
        // The handler returns at once while the menu goes on by itself; the second argument names
        // the detached work.
        async::detach(openRowMenu(node, event->globalPosition().toPoint()), QStringLiteral("Task row menu"));
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Status box and chevron are noted at the press. They decide what the release does and keep a
    // drag from starting there.
    _pressOnStatus = statusRectOf(uid).contains(pos);
    _pressOnChevron = !_model->row(_pressRow).node->subElements().isEmpty() && chevronRectOf(uid).contains(pos);
}

void DesktopTaskListView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (_drag.isDragging()) {
        moveDrag(pos);
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && _pressRow >= 0 && !_pressOnStatus && !_pressOnChevron &&
        (pos - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const TaskListRow &r = _model->row(_pressRow);
        // Only one's own tasks can be dragged, and neither during a selection nor in a search
        // list.
        const bool draggable =
                ownTask(r.node->element(), _env.login) && !_choice->value().active && !_model->searchList();
        if (draggable) {
            startDrag(_pressRow, pos);
            return;
        }
    }
    const int row = rowAtPoint(pos);
    setHover(row >= 0 && _model->row(row).node ? _model->row(row).node->uid() : QString());
}

void DesktopTaskListView::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    // During a drag any button's release drops the card, wherever the pointer is.
    if (_drag.isDragging()) {
        finishDrag(true, pos);
        _pressRow = -1;
        return;
    }
    if (event->button() != Qt::LeftButton || _pressRow < 0) return;
    const int row = rowAtPoint(pos);
    // A press taken back by releasing over another row does nothing.
    if (row != _pressRow) {
        _pressRow = -1;
        return;
    }
    tapRow(row, event);
    _pressRow = -1;
}

// Qt sends a double click in place of the second press. Handled as a press, it lets the second
// release count as a tap as well.
void DesktopTaskListView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void DesktopTaskListView::leaveEvent(QEvent *event) {
    setHover({});
    QAbstractItemView::leaveEvent(event);
}

// ---- Hover toolbar --------------------------------------------------------------------------

void DesktopTaskListView::setHover(const QString &hovered) {
    // Under a dialog no row counts as hovered, so the toolbar does not show behind it.
    const QString uid = isActive() ? hovered : QString();
    if (uid == _hoverUid) return;
    _hoverUid = uid;
    placeToolbar();
}

bool DesktopTaskListView::isRowBusy(const QString &uid) const {
    // Menus and editors use _busyUid and the sub-task form _formUid. With two fields, the end of
    // one does not free a row that the other still holds.
    return (!_busyUid.isEmpty() && _busyUid.compare(uid, Qt::CaseInsensitive) == 0) ||
            (!_formUid.isEmpty() && _formUid.compare(uid, Qt::CaseInsensitive) == 0);
}

void DesktopTaskListView::placeToolbar() {
    if (!_toolbar) return;
    // The busy row keeps the toolbar while its editor or menu is open, wherever the pointer goes.
    const QString busy = !_formUid.isEmpty() ? _formUid : _busyUid;
    const QString uid = busy.isEmpty() ? _hoverUid : busy;
    // During a drag or a selection no row gets the toolbar, and a busy uid that has left the list
    // gives -1 too.
    const int row = uid.isEmpty() || _drag.isDragging() || _choice->value().active ? -1 : _model->rowOf(uid);
    const QRect body = rowRect(row);
    if (row < 0 || body.isEmpty() || !_model->row(row).node) {
        _toolbar->hide();
        return;
    }
    const TaskElement &task = _model->row(row).node->element();
    _toolbar->setTask(task, _env.login, isRowBusy(uid), bool(_env.addSubtask));
    const QSize hint = _toolbar->sizeHint();
    const int top = body.top() + DesktopTaskRowToolbar::kTop;
    int right = body.right() + 1 - DesktopTaskRowToolbar::actionsInset(task, _env.login);
    // The row's indicators (reminders, checklist "1/3", files, ...) stay in sight: the toolbar
    // ends 8 pixels before them when it would reach down over their line.
    rows::RowPaintInput in;
    in.task = &task;
    in.login = _env.login;
    in.showFullName = _showFullName;
    in.hasChildren = !_model->row(row).node->subElements().isEmpty();
    in.searchList = _model->searchList();
    if (const QRect marks = rows::TaskRowPainter::indicatorsRect(body, in);
        !marks.isEmpty() && marks.top() < top + hint.height())
        right = std::min(right, marks.left() - 8);
    // With a right edge at 560 and indicators starting at 500, the toolbar ends at 492; 200 wide,
    // it starts at 292. Where the row is too narrow the left edge holds, and the toolbar shrinks.
    const int left = std::max(body.left() + DesktopTaskRowToolbar::kLeft, right - hint.width());
    _toolbar->setGeometry(left, top, std::max(0, right - left), hint.height());
    _toolbar->show();
    _toolbar->raise();
}

QCoro::Task<> DesktopTaskListView::runToolbar(TaskRowToolbarButton kind, pickers::DesktopTaskProperty property,
                                              QWidget *button) {
    QPointer<DesktopTaskListView> self(this);
    QPointer<QWidget> anchor(button);
    const QString uid = _toolbar->uid();
    const int row = _model->rowOf(uid);
    // The row may have gone or become busy since the button was shown; then the click does
    // nothing.
    if (row < 0 || isRowBusy(uid) || !_model->row(row).node) co_return;
    TaskRef node = _model->row(row).node;
    if (kind == TaskRowToolbarButton::more) {
        // The menu opens at the bottom-right corner of the button.
        const QPoint global = button->mapToGlobal(button->rect().bottomRight());
        auto menu = openRowMenu(node, global);
        co_await std::move(menu);
        co_return;
    }
    // Runs at each end of the edit, also after an exception. Without it the row would stay busy
    // and take no further edit.
    auto release = [self]() {
        if (!self) return;
        self->_busyUid.clear();
        self->placeToolbar();
    };
    // Handled before _busyUid is set, since addSubtask keeps its own mark for the row.
    if (kind == TaskRowToolbarButton::addSubtask) {
        auto form = addSubtask(node);
        co_await std::move(form);
        co_return;
    }
    pickers::TaskPropertySources sources = _env.bulk.sources;
    auto &l = locator();
    // Unlike in runAction, the app's sources replace the list's set as a whole when that set
    // cannot read a task.
    if (!sources.readTask && l.isRegistered<pickers::TaskPropertySources>())
        sources = *l.get<pickers::TaskPropertySources>();
    // Holds the app's writer for the length of the edit, because writer itself is a plain pointer.
    std::shared_ptr<pickers::TaskPropertyWriter> appWriter;
    pickers::TaskPropertyWriter *writer = _env.propertyWriter;
    if (!writer && l.isRegistered<pickers::TaskPropertyWriter>()) {
        appWriter = l.get<pickers::TaskPropertyWriter>();
        writer = appWriter.get();
    }
    if (!sources.readTask || !writer) {
        logger().warning(QStringLiteral("A task property cannot be edited here: no task source or writer"));
        co_return;
    }
    _busyUid = uid;
    placeToolbar();
    try {
        auto edit = pickers::editDesktopTaskProperty(anchor, uid, _env.login, property, sources, writer, _argument);
        co_await std::move(edit);
    } catch (...) {
        release();
        throw;
    }
    release();
}

QCoro::Task<> DesktopTaskListView::openRowMenu(TaskRef node, QPoint global) {
    if (!node || isRowBusy(node->uid()) || _model->rowOf(node->uid()) < 0) co_return;
    QPointer<DesktopTaskListView> self(this);
    const QString uid = node->uid();
    // Set before the first wait, so that a second click on the same row finds it busy and opens no
    // second menu.
    _busyUid = uid;
    _menuUid = uid;
    viewport()->update();
    placeToolbar();
    auto release = [self]() {
        if (!self) return;
        self->_busyUid.clear();
        self->_menuUid.clear();
        self->viewport()->update();
        self->placeToolbar();
    };
    try {
        // The selection gets the first say. Only when it does not take the click does the single
        // task's menu follow.
        auto ask = contextMenu(node, global);
        const bool taken = co_await std::move(ask);
        if (!taken && self) {
            if (self->_env.rowMenu) {
                auto menu = self->_env.rowMenu(self, node, global);
                co_await std::move(menu);
            } else {
                TaskRowMenuHooks hooks;
                hooks.redirect = self->_env.redirect;
                // "Assign" and "Reassign" offer the app's colleagues; a reassigned copy is made by
                // the app's task-creation holder.
                auto &l = locator();
                if (l.isRegistered<pickers::TaskPropertySources>())
                    hooks.sources = *l.get<pickers::TaskPropertySources>();
                if (l.isRegistered<AddTaskBloc>())
                    hooks.reassign = [bloc = l.get<AddTaskBloc>()](TaskElement task, Persons p) {
                        bloc->add(ReassignTaskEvent{p.email, p.name, p.uid, std::move(task), {}});
                    };
                hooks.addSubtask = [self](TaskElement task) {
                    // After the menu has closed and released the row.
                    QTimer::singleShot(0, self, [self, uid = task.uid]() {
                        if (!self) return;
                        // The row is looked up again by uid, as the list may have changed while
                        // the menu closed.
                        const int row = self->_model->rowOf(uid);
                        if (row < 0 || !self->_model->row(row).node) return;
                        async::detach(self->addSubtask(self->_model->row(row).node), QStringLiteral("Add subtask"));
                    });
                };
                auto menu = showTaskRowMenu(self, self->_holder, node, self->_env.login, global, hooks);
                co_await std::move(menu);
            }
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

QCoro::Task<> DesktopTaskListView::addSubtask(TaskRef node) {
    // One form at a time for the whole list, whichever row asked for it.
    if (!node || !_env.addSubtask || !_formUid.isEmpty()) co_return;
    QPointer<DesktopTaskListView> self(this);
    _formUid = node->uid();
    placeToolbar();
    auto release = [self]() {
        if (!self) return;
        self->_formUid.clear();
        self->placeToolbar();
    };
    try {
        auto form = _env.addSubtask(node->element());
        co_await std::move(form);
    } catch (...) {
        // Frees the row before the exception goes on, so that a failed form does not block the
        // next one.
        release();
        throw;
    }
    release();
}

void DesktopTaskListView::onTaskCreated(const AddTaskState &state) {
    const auto *success = std::get_if<SuccessAddTaskState>(&state);
    // Only a task that the user asked for is taken in here; other results of the task creation are
    // left alone.
    if (!success || !success->userInitiated) return;
    // Only a list that shows its own loaded state takes the task in.
    const LoadedTaskByParameterState *loaded = _model->loaded();
    // Arguments are compared by pointer: a state that belongs to another list must not receive the
    // task.
    if (!loaded || (_argument && loaded->argument && loaded->argument.get() != _argument.get())) return;
    const TaskElement &task = success->task;
    // A new sub-task shows under its parent, which opens; the list does not scroll.
    if (!task.parentUid.isEmpty()) {
        // The parent is asked to open first, then the task is added below it.
        _holder.add(UnwrapTaskEvent{{}, task.parentUid});
        _holder.add(AddExistingTaskEvent{{}, task});
        return;
    }
    // A root task: lists of one kind of task, and the Today page's day, take it at the top when it
    // belongs there; lists whose selection only the query knows (the other sections, a day's list
    // page, tasks given to me) read themselves again.
    const TaskType type = _argument ? _argument->taskType : loaded->argument->taskType;
    const bool prepend = type == TaskType::unassembled || type == TaskType::inFocus || type == TaskType::project ||
            type == TaskType::marker || type == TaskType::tag || type == TaskType::byMe || type == TaskType::employee ||
            (_env.rootList && (type == TaskType::today || type == TaskType::date));
    if (prepend) {
        _holder.add(PrependTaskEvent{{}, task});
    } else {
        LoadTaskListByParameterEvent reload;
        reload.argument = _argument ? _argument : loaded->argument;
        // The reload replaces the shown state without resetting the list first, reads in the
        // worker and does not move the list to today.
        reload.replaceState = true;
        reload.shouldReset = false;
        reload.inWorker = true;
        reload.navigateToToday = false;
        _holder.add(std::move(reload));
    }
    // Kept until a state holds the task; onState then scrolls to it and clears the uid. The branch
    // for sub-tasks returns earlier, so those do not scroll.
    _scrollTargetUid = task.uid;
}

void DesktopTaskListView::tapRow(int row, QMouseEvent *event) {
    TaskRef node = _model->row(row).node;
    // What the press hit decides, not the place of the release: the chevron first, then the status
    // box, else the row as a whole.
    if (_pressOnChevron) {
        toggleExpansion(node);
        return;
    }
    if (_pressOnStatus) {
        async::detach(tapStatusIcon(statusContext(), node->uid(), selecting()), QStringLiteral("Status change"));
        return;
    }
    activateRow(node, event->modifiers());
}

void DesktopTaskListView::toggleExpansion(const TaskRef &node) {
    // The view folds nothing itself. The holder gets the event, and the rows change with what
    // comes back through the model.
    if (_model->isExpanded(node->uid())) _holder.add(WrapTaskEvent{{}, node->uid()});
    else _holder.add(UnwrapTaskEvent{{}, node->uid()});
}

void DesktopTaskListView::activateRow(const TaskRef &node, Qt::KeyboardModifiers modifiers) {
    if (primaryClick(node, modifiers)) return;
    openRow(node);
}

void DesktopTaskListView::openRow(const TaskRef &node) {
    // Marked as read before the task opens, and only if it is unread, so opening it again sends no
    // further event.
    if (!node->element().isRead) _holder.add(ReadTaskEvent{{}, node->uid()});
    // The opened row is the list's keyboard row: the closed task window gives the focus back to it.
    if (const int row = _model->rowOf(node->uid()); row >= 0 && row != keyboardRow()) setKeyboardRow(row);
    if (_env.openTask) {
        try {
            _env.openTask(node);
        } catch (const std::exception &e) {
            // A failure to open is logged and goes no further, so the list goes on working.
            logger().error(QStringLiteral("Error with method open task bottom sheet ") + QString::fromUtf8(e.what()));
        }
    }
}

StatusTapContext DesktopTaskListView::statusContext() {
    StatusTapContext ctx;
    ctx.holder = &_holder;
    ctx.login = _env.login;
    // Without a setting from the environment pressStatus counts as 0 and completeSound as 1.
    ctx.pressStatus = _env.pressStatus ? _env.pressStatus() : 0;
    ctx.completeSound = _env.completeSound ? _env.completeSound() : 1;
    ctx.sound = _env.sound;
    ctx.context = this;
    QPointer<DesktopTaskListView> self(this);
    ctx.pickStatus = [self](TaskElement task) -> QCoro::Task<std::optional<int>> {
        // The list may have gone before the picker is asked for; that counts as no choice.
        if (!self) co_return std::nullopt;
        auto job = self->pickStatus(task);
        co_return co_await std::move(job);
    };
    return ctx;
}

QCoro::Task<std::optional<int>> DesktopTaskListView::pickStatus(TaskElement task) {
    // The picker opens below the icon; a transparent anchor stands in for the painted icon.
    auto *anchor = new QWidget(viewport());
    anchor->setObjectName(QStringLiteral("StatusAnchor"));
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->setGeometry(statusRectOf(task.uid));
    anchor->show();
    // The anchor is a child of the viewport and goes with it, so it is deleted after the wait only
    // if it is still there.
    QPointer<QWidget> guard(anchor);
    const int seriesType = task.repeatInfo && task.repeatInfo->value(QStringLiteral("seriesType")).has_value()
            ? int(*task.repeatInfo->value(QStringLiteral("seriesType")))
            : 0;
    const auto relation = relationOf(task.type);
    const bool repeated = kit::repeatMapIsRepeated(task.repeatInfo);
    auto picked = kit::showBaseDesktopSelector(
            anchor,
            [=](QWidget *parent) {
                return new kit::DesktopTaskStatusPicker(relation, seriesType, repeated, task.status, parent);
            },
            kit::DesktopSelectorSide::bottom, false, 240);
    const QVariant chosen = co_await picked;
    if (guard) guard->deleteLater();
    // An invalid value means the picker was dismissed, which the caller must be able to tell from
    // status 0.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toInt();
}

// ---- Accessible nodes -----------------------------------------------------------------------

const std::vector<int> &DesktopTaskListView::nodeRows() const {
    // The rows that accessibility tools see, in rising order. Built on the first question after a
    // rebuild and kept until the next, as these tools ask for it often.
    if (_nodeRowsValid) return _nodeRows;
    _nodeRows.clear();
    _nodeRows.reserve(size_t(_model->size()));
    for (int i = 0, n = _model->size(); i < n; ++i) {
        const TaskListRow &r = _model->row(i);
        // Headers without a shown title are left out, so node numbers and row numbers can differ.
        if (r.kind == TaskListRow::Kind::header ? !r.hideTitle : bool(r.node)) _nodeRows.push_back(i);
    }
    _nodeRowsValid = true;
    return _nodeRows;
}

int DesktopTaskListView::rowOfNode(const QString &key, QString *part) const {
    // The key T:ab/status splits into the row of task ab and the part status; H:2 names the header
    // of element 2. Keys hold no row number, so they still fit after the list changes.
    const int slash = key.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? key : key.left(slash);
    if (part) *part = slash < 0 ? QString() : key.mid(slash + 1);
    int row = -1;
    if (head.startsWith(QLatin1String("T:"))) {
        row = _model->rowOf(head.mid(2));
        if (row >= 0 && !_model->row(row).node) row = -1;
    } else if (head.startsWith(QLatin1String("H:"))) {
        bool ok = false;
        const int element = head.mid(2).toInt(&ok);
        // Relies on element rising down the list: the search stops at the first row with a higher
        // one.
        for (int i = 0, n = _model->size(); ok && i < n && _model->row(i).element <= element; ++i) {
            const TaskListRow &r = _model->row(i);
            if (r.kind == TaskListRow::Kind::header && r.element == element && !r.hideTitle) row = i;
        }
    }
    return row;
}

int DesktopTaskListView::nodeCount(const QString &parent) const {
    if (parent.isEmpty()) return int(nodeRows().size());
    QString part;
    const int row = rowOfNode(parent, &part);
    if (row < 0 || !part.isEmpty() || _model->row(row).kind != TaskListRow::Kind::task) return 0;
    // A task has its status box as a child and, with sub-tasks, the chevron as a second. Headers
    // and the parts themselves have none.
    return _model->row(row).node->subElements().isEmpty() ? 1 : 2;
}

QString DesktopTaskListView::nodeKey(const QString &parent, int index) const {
    if (parent.isEmpty()) {
        const auto &rows = nodeRows();
        if (index < 0 || size_t(index) >= rows.size()) return {};
        const TaskListRow &r = _model->row(rows[size_t(index)]);
        return r.kind == TaskListRow::Kind::header ? QStringLiteral("H:%1").arg(r.element) : rowNodeKey(r.node->uid());
    }
    if (index < 0 || index >= nodeCount(parent)) return {};
    // Index 0 is the status box and 1 the chevron. nodeCount allows 1 only for a task with
    // sub-tasks.
    return parent + (index == 0 ? QStringLiteral("/status") : QStringLiteral("/chevron"));
}

int DesktopTaskListView::nodeIndex(const QString &parent, const QString &key) const {
    if (!parent.isEmpty()) {
        for (int i = 0, n = nodeCount(parent); i < n; ++i)
            if (nodeKey(parent, i) == key) return i;
        return -1;
    }
    QString part;
    const int row = rowOfNode(key, &part);
    if (row < 0 || !part.isEmpty()) return -1;
    const auto &rows = nodeRows();
    // A binary search, possible because nodeRows keeps its rows in rising order. A row that is not
    // among them gives -1.
    const auto it = std::lower_bound(rows.begin(), rows.end(), row);
    return it != rows.end() && *it == row ? int(it - rows.begin()) : -1;
}

QString DesktopTaskListView::nodeParent(const QString &key) const {
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash);
}

std::optional<a11y::PaintedNode> DesktopTaskListView::node(const QString &key) const {
    QString part;
    const int row = rowOfNode(key, &part);
    if (row < 0) return std::nullopt;
    const TaskListRow &r = _model->row(row);
    a11y::PaintedNode n;
    if (r.kind == TaskListRow::Kind::header) {
        n.name = r.title;
        n.role = QAccessible::Heading;
        n.rect = rowRect(row);
        return n;
    }
    const TaskElement &task = r.node->element();
    const bool hasChildren = !r.node->subElements().isEmpty();
    if (part == QLatin1String("status")) {
        n.name = TaskHelper::statusTitle(task.status);
        n.description = kit::loc(QStringLiteral("td_task_status"));
        n.role = QAccessible::CheckBox;
        n.state.checkable = true;
        n.state.checked = task.status == TaskStatus::completed;
        n.rect = statusRectOf(task.uid);
        n.actions = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
        return n;
    }
    const bool expanded = _model->isExpanded(task.uid);
    if (part == QLatin1String("chevron")) {
        // A chevron asked for after the last sub-task has gone no longer exists.
        if (!hasChildren) return std::nullopt;
        n.name = kit::loc(expanded ? QStringLiteral("cl_collapse") : QStringLiteral("cl_expand"));
        n.role = QAccessible::Button;
        n.state.expandable = true;
        n.state.expanded = expanded;
        n.state.collapsed = !expanded;
        n.rect = chevronRectOf(task.uid);
        n.actions = {QAccessibleActionInterface::pressAction()};
        return n;
    }
    // Any other part is no node of this list.
    if (!part.isEmpty()) return std::nullopt;
    n.name = task.name;
    // What the row's indicators show besides the name: the status, the checklist's count, the
    // description's pencil, the discussion.
    QStringList about{TaskHelper::statusTitle(task.status)};
    if (task.checkListAll > 0)
        about << QStringLiteral("%1 %2/%3")
                         .arg(kit::loc(QStringLiteral("cl_title")))
                         .arg(task.checkListCompleted)
                         .arg(task.checkListAll);
    if (!task.description.trimmed().isEmpty()) about << kit::loc(QStringLiteral("md_description"));
    if (task.countMessages > 0)
        about << QStringLiteral("%1 %2").arg(kit::loc(QStringLiteral("chat_comments"))).arg(task.countMessages);
    n.description = about.join(QStringLiteral(", "));
    n.role = QAccessible::ListItem;
    n.state.focusable = true;
    n.state.selectable = true;
    // Follows the painted mark: while a dialog covers the list the task is not reported as
    // selected.
    n.state.selected = selecting() && isSelected(task.uid);
    n.state.multiSelectable = true;
    if (hasChildren) {
        n.state.expandable = true;
        n.state.expanded = expanded;
        n.state.collapsed = !expanded;
    }
    n.rect = rowRect(row);
    n.actions = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()};
    return n;
}

void DesktopTaskListView::nodeAction(const QString &key, const QString &action) {
    QString part;
    const int row = rowOfNode(key, &part);
    // A header has no node, so there is nothing to do with it.
    if (row < 0 || !_model->row(row).node) return;
    TaskRef node = _model->row(row).node;
    if (part == QLatin1String("status")) {
        async::detach(tapStatusIcon(statusContext(), node->uid(), selecting()), QStringLiteral("Status change"));
    } else if (part == QLatin1String("chevron")) {
        toggleExpansion(node);
    } else if (action == QAccessibleActionInterface::showMenuAction()) {
        const QRect body = rowRect(row);
        // A row that is folded away has no body; its menu then opens at the viewport's upper left
        // corner.
        const QPoint at = viewport()->mapToGlobal(body.isEmpty() ? QPoint() : body.center());
        async::detach(openRowMenu(node, at), QStringLiteral("Task row menu"));
    } else {
        // Any other action on the row counts as a plain click: it opens the task, or toggles it
        // while tasks are being chosen.
        activateRow(node, Qt::NoModifier);
    }
}

// ---- Keys -----------------------------------------------------------------------------------

void DesktopTaskListView::keyPressEvent(QKeyEvent *event) { event->setAccepted(listKey(event)); }

QString DesktopTaskListView::widgetName() const { return kit::loc(QStringLiteral("shell_sidebar_tasks")); }

void DesktopTaskListView::focusInEvent(QFocusEvent *event) {
    QAbstractItemView::focusInEvent(event);
    // Reached with Tab, the list starts on its first task (focus given back by a closed dialog
    // keeps the row it had, or none).
    if (keyboardRow() < 0 && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        for (int row = 0; row < _model->size(); ++row)
            if (_model->row(row).kind == TaskListRow::Kind::task && !rowRect(row).isEmpty()) {
                // NoUpdate moves only the current index and leaves Qt's selection alone.
                selectionModel()->setCurrentIndex(_model->index(row), QItemSelectionModel::NoUpdate);
                break;
            }
    viewport()->update();
}

void DesktopTaskListView::focusOutEvent(QFocusEvent *event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

// The keyboard's row: the view's current index, on a task row that shows.
int DesktopTaskListView::keyboardRow() const {
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row < 0 || row >= _model->size() || _model->row(row).kind != TaskListRow::Kind::task) return -1;
    // A folded row gives -1, but the current index stays on it, so the ring is back when the row
    // unfolds.
    return rowRect(row).isEmpty() ? -1 : row;
}

void DesktopTaskListView::setKeyboardRow(int row) {
    if (row < 0 || row >= _model->size()) return;
    const QModelIndex index = _model->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The row is brought into view before the accessibility side is told where the focus is.
    scrollTo(index);
    viewport()->update();
    nodeFocused(focusedNode());
}

QString DesktopTaskListView::focusedNode() const {
    const int row = keyboardRow();
    return row < 0 ? QString() : rowNodeKey(_model->row(row).node->uid());
}

// Up and Down (Home and End) move the keyboard's row over the tasks that show, Return opens its
// task as a click does, space changes its status as a click on the status box does, and Right and
// Left unfold and fold its sub-tasks.
bool DesktopTaskListView::rowKey(QKeyEvent *event) {
    // Combinations with Ctrl, Alt or Meta belong to listKey or to others. Shift is let through and
    // changes nothing here.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const int key = event->key();
    const int current = keyboardRow();
    auto shown = [this](int row) {
        return _model->row(row).kind == TaskListRow::Kind::task && !rowRect(row).isEmpty();
    };
    auto step = [&](int from, int direction) {
        // Skips headers and rows that do not show, and gives -1 at the end of the list.
        for (int row = from + direction; row >= 0 && row < _model->size(); row += direction)
            if (shown(row)) return row;
        return -1;
    };
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_End: {
        int next = -1;
        // Without a current row Down starts at the first task and Up at the last, as Home and End
        // do.
        if (key == Qt::Key_Home || (current < 0 && key == Qt::Key_Down)) next = step(-1, 1);
        else if (key == Qt::Key_End || (current < 0 && key == Qt::Key_Up)) next = step(_model->size(), -1);
        else next = step(current, key == Qt::Key_Down ? 1 : -1);
        if (next >= 0) setKeyboardRow(next);
        // The key counts as used even at the end of the list, so it does not pass to a parent
        // widget there.
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A held key opens the task once; its repeats are swallowed while a row is current.
        if (current < 0 || event->isAutoRepeat()) return current >= 0;
        TaskRef node = _model->row(current).node;
        if (selecting()) {
            // While tasks are being chosen Return adds or removes the row's task instead of
            // opening it.
            toggle(node);
            return true;
        }
        openRow(node);
        return true;
    }
    case Qt::Key_Space: {
        // As with Return, a held key acts only once, so the status does not run on through its
        // changes.
        if (current < 0 || event->isAutoRepeat()) return current >= 0;
        const QString uid = _model->row(current).node->uid();
        async::detach(tapStatusIcon(statusContext(), uid, selecting()), QStringLiteral("Status change"));
        return true;
    }
    case Qt::Key_Right:
    case Qt::Key_Left: {
        if (current < 0) return false;
        TaskRef node = _model->row(current).node;
        // A task without sub-tasks uses up the key without any effect.
        if (node->subElements().isEmpty()) return true;
        const bool expanded = _model->isExpanded(node->uid());
        if (key == Qt::Key_Right && !expanded) _holder.add(UnwrapTaskEvent{{}, node->uid()});
        if (key == Qt::Key_Left && expanded) _holder.add(WrapTaskEvent{{}, node->uid()});
        return true;
    }
    default: return false;
    }
}

bool DesktopTaskListView::listKey(QKeyEvent *event) {
    // Comes before the test for repeats, so that a held arrow key keeps moving. During a drag the
    // row keys do nothing.
    if (isActive() && !editingText() && !_drag.isDragging() && rowKey(event)) return true;
    if (event->isAutoRepeat()) return false;
    if (event->key() == Qt::Key_Escape && _drag.isDragging()) {
        // Escape gives the drag up: false means no drop, and the state is cleaned up as after one.
        finishDrag(false, _dragPointer);
        return true;
    }
    // Keys reach nothing while a dialog covers the list or a text field is being edited.
    if (!isActive() || editingText()) return false;
    if (event->key() == Qt::Key_Escape) {
        // With nothing chosen Escape is left to the widgets around the list.
        if (!selecting()) return false;
        clearSelection();
        return true;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) return false;
    switch (event->key()) {
    case Qt::Key_A: selectVisible(); return true;
    case Qt::Key_C: {
        QList<TaskElement> tasks;
        for (const TaskRef &t : selectedTasks()) tasks << t->element();
        // Nothing chosen: the key is left to whoever else copies.
        if (tasks.isEmpty()) return false;
        async::detach(runAction(tasks, DesktopTaskBulkAction::copy, nullptr), QStringLiteral("Copy tasks"));
        return true;
    }
    case Qt::Key_V: async::detach(paste(), QStringLiteral("Paste tasks")); return true;
    default: return false;
    }
}

// ---- Drag -----------------------------------------------------------------------------------

void DesktopTaskListView::startDrag(int row, QPoint pos) {
    const TaskListRow &r = _model->row(row);
    const QRect body = rowRect(row);
    // The uid is stored and not the row number, because states may arrive and renumber the rows
    // during the drag.
    _dragUid = r.node->uid();
    _dragPointer = pos;
    _grab = _pressPos - body.topLeft(); // where the row was grabbed, not where the drag began
    _dragSize = body.size();
    _lastAutoHit.clear();
    _dragOverUid = r.node->uid();
    _pressRow = -1;
    // Holds the choice locked until finishDrag lets it go.
    _choice->setDragLock(true);
    _model->setDragging(true);
    if (_drag.desktopStartDrag) _drag.desktopStartDrag();
    // Clears hints left from an earlier drag, so it must come before the new target is set.
    dnd::resetDragState(_drag);
    _drag.setTargetUid(_dragUid);
    _drag.setDraggableItemSize(QSizeF(body.size()));
    // A drop without moving keeps the place.
    if (r.level == 1) {
        auto *s = _model->loaded();
        if (s && s->mySortedList.size() > 1 && !r.foreign) {
            const QList<TaskRef> &mine = s->mySortedList;
            int i = 0;
            while (i < mine.size() && mine[i]->uid() != _dragUid) ++i;
            // The first of several tasks gets the cursor above the second, any other one the
            // cursor below the task before it. With A, B, C that is above B for A and below B for
            // C, which is where each already stands.
            if (i == 0 && mine.size() > 1) {
                _drag.setTargetUid(mine[1]->uid());
                _drag.setShowTopCursor(true);
            } else if (i > 0 && i < mine.size()) {
                _drag.setTargetUid(mine[i - 1]->uid());
                _drag.setShowBottomCursor(true);
            }
        }
    } else if (r.parent) {
        const QList<TaskRef> &siblings = r.parent->subElements();
        // An only child has no neighbour to refer to. The cursor stands below the parent and is
        // nested, which names the same place.
        if (siblings.size() == 1) {
            _drag.setNested(true);
            _drag.setShowBottomCursor(true);
            _drag.setTargetUid(r.node->parentUid());
        } else if (siblings.size() >= 2) {
            if (siblings.first()->uid() != _dragUid) {
                int i = 0;
                while (i < siblings.size() && siblings[i]->uid() != _dragUid) ++i;
                if (i > 0 && i < siblings.size()) {
                    _drag.setShowBottomCursor(true);
                    _drag.setTargetUid(siblings[i - 1]->uid());
                }
            } else {
                // The first sub-task points above the second, as the first root task does.
                _drag.setShowTopCursor(true);
                _drag.setTargetUid(siblings[1]->uid());
            }
        }
    }
    // Set after target and size, because hiddenByDrag and the cursor's room start to count with
    // it; the layout then already has the right hint.
    _drag.setIsDragging(true);
    // With a planner beside the list the preview travels on the overlay layer, so it stays
    // visible over the planner and the calendar.
    if (_drag.hasPlannerScope)
        if (kit::OverlayHost *host = kit::OverlayHost::of(this)) {
            auto *overlay = new DragPreviewOverlay(
                    [this](QPainter &p, const QRect &rect) { paintPreviewCard(p, rect); }, host->layer());
            kit::OverlayHost::Options options;
            options.fill = false;
            // An empty region keeps the overlay from taking the pointer, so the widgets below go
            // on receiving it.
            options.hitRegion = [] { return QRegion(); };
            host->insert(overlay, options);
            _previewOverlay = overlay;
            placePreview();
        }
    relayout();
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void DesktopTaskListView::updateHint(int row, QPoint pos) {
    if (row < 0 || !_model->row(row).node) return;
    const TaskRef node = _model->row(row).node;
    dnd::HintContext c;
    // The drop is worked out among the siblings of the row under the pointer, not among those of
    // the dragged task.
    c.tasks = _model->siblingsOf(node.get());
    c.expanded = _model->expanded();
    // Filled only for a root task, or for one whose parent is not shown above it.
    c.firstOwnUid = node->parentUid().isEmpty() || !_model->row(row).parent ? _model->firstOwnUid(_dragUid) : QString();
    if (auto *s = _model->loaded()) c.flatMap = &s->flatMap;
    // The horizontal value is the card's left edge and the vertical one the pointer itself.
    dnd::updateTargetDisplay(_drag, c, QPointF(pos.x() - _grab.x(), pos.y()), _dragUid, node->uid());
}

void DesktopTaskListView::moveDrag(QPoint pos) {
    _dragPointer = pos;
    // Told in screen coordinates, and before isOutsideList is read below.
    if (_drag.desktopUpdateDrag) _drag.desktopUpdateDrag(QPointF(viewport()->mapToGlobal(pos)));
    placePreview();
    // Rows take the pointer only while it is over them: outside the list (beside it, or gone to
    // the planner) the hint stays as it was.
    const int row = viewport()->rect().contains(pos) && !_drag.isOutsideList ? rowAtPoint(pos) : -1;
    const bool overTask = row >= 0 && _model->row(row).kind == TaskListRow::Kind::task;
    const QString over = overTask ? _model->row(row).node->uid() : QString();
    if (over != _dragOverUid) {
        _dragOverUid = over;
        // Runs once on entering a task row; updateHint below then runs for each move over it.
        if (overTask) enterRow(row, pos);
    }
    if (overTask) updateHint(row, pos);
    // Once the pointer has left the list for the planner or the calendar the list does not scroll.
    _scrollSpeed = _drag.isOutsideList ? 0 : dnd::autoScrollSpeed(pos.y(), 0, viewport()->height());
    if (_scrollSpeed != 0 && !_autoScroll.isActive()) _autoScroll.start();
    // A pointer away from the edges gives speed 0, and the timer does not run on for nothing.
    if (_scrollSpeed == 0) _autoScroll.stop();
    viewport()->update();
}

void DesktopTaskListView::placePreview() {
    if (!_previewOverlay) return;
    kit::OverlayHost *host = kit::OverlayHost::of(_previewOverlay);
    if (!host) return;
    const QPoint at = host->toLayer(viewport(), _dragPointer);
    // Left of the list (over the navigation column and its calendar) the card hangs 24 below
    // the pointer, so the day under the pointer stays visible.
    const int top = _dragPointer.x() < 0 ? at.y() + 24 : at.y() - _grab.y();
    // The card keeps to the window: a row grabbed far from its start and carried over the
    // column would otherwise hang its status and name beyond the window's left edge.
    const int widest = std::max(0, _previewOverlay->parentWidget()->width() - _dragSize.width() - 2);
    // In a layer 1000 wide a card of 400 may start between 2 and 598. The inner max keeps the
    // upper bound from falling below the lower one when the card is wider than the layer.
    const int left = std::clamp(at.x() - _grab.x(), 2, std::max(2, widest));
    // Two pixels more on each side leave room for the card's frame; the overlay's paintEvent takes
    // them off again.
    _previewOverlay->setGeometry(QRect(left, top, _dragSize.width(), _dragSize.height()).adjusted(-2, -2, 2, 2));
    _previewOverlay->update();
}

void DesktopTaskListView::enterRow(int row, QPoint pos) {
    // A sub-task of someone else's task, dragged onto the first of my root tasks, goes above it
    // (out of the foreign parent) whatever the pointer did before.
    const TaskListRow &r = _model->row(row);
    auto *s = _model->loaded();
    if (!s || r.level != 1 || r.foreign || !r.firstInSection) return;
    const TaskRef dragged = s->flatMap.value(_dragUid);
    const TaskRef parent = dragged ? s->flatMap.value(dragged->parentUid()) : TaskRef();
    // Under one's own parent, or with no parent in the list, the usual hint applies.
    if (!parent || ownTask(parent->element(), _env.login)) return;
    _drag.setTargetUid(r.node->uid());
    _drag.setShowTopCursor(true);
    _drag.setShowBottomCursor(false);
    _drag.setNested(false);
    // Stores the place of this decision, in the same form that updateHint passes on.
    _drag.setPreviousPosition(QPointF(pos.x() - _grab.x(), pos.y()));
}

void DesktopTaskListView::autoScrollTick() {
    // Also ends the timer when the drag is over or has left the list since the last tick.
    if (_scrollSpeed == 0 || !_drag.isDragging() || _drag.isOutsideList) {
        _autoScroll.stop();
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(_scrollSpeed)));
    // The row that scrolled under the pointer takes the hint; a pointer beyond the list's edge
    // is over none.
    const int row = viewport()->rect().contains(_dragPointer) ? rowAtPoint(_dragPointer) : -1;
    // Asked only when another row has come under the pointer, so a resting pointer does not work
    // the same hint out on each tick.
    if (row >= 0 && _model->row(row).node && _model->row(row).node->uid() != _lastAutoHit) {
        _lastAutoHit = _model->row(row).node->uid();
        updateHint(row, _dragPointer);
    }
}

void DesktopTaskListView::finishDrag(bool drop, QPoint pos) {
    _autoScroll.stop();
    _scrollSpeed = 0;
    viewport()->unsetCursor();
    // Copied, because the end of this method clears the member.
    const QString dragged = _dragUid;
    auto *s = _model->loaded();
    // A release over no row (between rows, beyond the list's edge) applies the cursor shown last,
    // unless the drag left the list for the planner or the calendar.
    if (drop && s && !_drag.isOutsideList) {
        const int target = _model->rowOf(_drag.targetUid());
        const QList<TaskRef> siblings =
                target >= 0 ? _model->siblingsOf(_model->row(target).node.get()) : QList<TaskRef>();
        // Turns the drop that was worked out into one event. The list itself moves nothing; the
        // new order comes back from the holder.
        auto accept = [this](const dnd::DropRequest &r) {
            _holder.add(DragAndDropEvent{{},
                                         r.selectedItemUID,
                                         r.targetItemUID,
                                         r.targetItemIndex,
                                         r.anchorItemUID,
                                         r.insertBeforeAnchor,
                                         _argument});
        };
        dnd::DragAndDropLogic logic(siblings, accept, _drag, _env.login, &s->flatMap);
        const int over = viewport()->rect().contains(pos) ? rowAtPoint(pos) : -1;
        // Over a task row the drop counts for the cursor's target; elsewhere the rule for the
        // list's end decides, with the same target.
        if (over >= 0 && _model->row(over).kind == TaskListRow::Kind::task)
            logic.onAcceptDrag(target, dragged, _drag.targetUid());
        else logic.onAcceptDragToEndList(s->flatMap, target, dragged);
    }
    if (_previewOverlay) {
        // The host must let go of the overlay while it still holds it; otherwise the widget is
        // simply deleted later.
        if (kit::OverlayHost *host = kit::OverlayHost::of(_previewOverlay); host && host->contains(_previewOverlay))
            host->remove(_previewOverlay);
        else _previewOverlay->deleteLater();
        _previewOverlay.clear();
    }
    _dragUid.clear();
    _dragOverUid.clear();
    // Only now, as the drop above still read target and cursor from the drag state.
    dnd::resetDragState(_drag);
    _drag.setIsDragging(false);
    _choice->setDragLock(false);
    if (_drag.desktopFinishDrag) _drag.desktopFinishDrag();
    _model->setDragging(false);
    // With the drag over, the hidden row takes its room again and the cursor's gap closes.
    relayout();
}

// ---- Selection bar --------------------------------------------------------------------------

DesktopTaskSelectionBar::DesktopTaskSelectionBar(DesktopTaskListView *view) : QWidget(view), _view(view) {
    setObjectName(QStringLiteral("DesktopTaskSelectionBar"));
    auto *row = new QHBoxLayout(this);
    // The first part of each sum is the room for the shadow around the painted surface, and it
    // matches the insets in paintEvent. The second part is the padding inside the surface.
    row->setContentsMargins(8 + 8, 8 + 4, 8 + 8, 8 + 14);
    row->setSpacing(4);
    _close = new kit::DesktopTaskActionButton(
            kit::loc(QStringLiteral("tl_close")), QStringLiteral("assets/icons/close.svg"),
            [view]() -> QCoro::Task<> {
                view->clearSelection();
                co_return;
            },
            false, false, this);
    row->addWidget(_close);
    _count = new QLabel(this);
    _count->setFont(kit::kitFont(14));
    row->addWidget(_count);
    for (DesktopTaskBulkAction a : desktopBulkBarActions()) {
        // The buttons start without an action. showCounts puts in ones that have an action where
        // the selection allows it.
        auto *b = new kit::DesktopTaskActionButton(desktopBulkLabel(a), desktopBulkIcon(a), {},
                                                   a == DesktopTaskBulkAction::remove, false, this);
        // showCounts reads the action back from this property, so a replacement button must carry
        // it too.
        b->setProperty("bulkAction", int(a));
        _buttons << b;
        row->addWidget(b);
    }
}

QString DesktopTaskSelectionBar::countText() const { return countText(_view->selectedTasks().size()); }

QString DesktopTaskSelectionBar::shownCount() const { return _count->text(); }

QString DesktopTaskSelectionBar::countText(qsizetype count) {
    return kit::loc(QStringLiteral("tl_selected_prefix")) + QString::number(count) +
            kit::loc(QStringLiteral("tl_selected_suffix"));
}

void DesktopTaskSelectionBar::refresh() {
    // The chosen tasks are read once, and the permissions of every button come from one pass. A
    // pass begun before is dropped: the choice or the list changed since.
    ++_passNumber;
    const TaskMultiChoice::Value &choice = _view->multiChoice().value();
    // The pass keeps its own copy of the chosen tasks, so a change of the choice between two
    // slices does not shift its position.
    _pass = Pass{choice.active ? choice.tasks : QList<ChosenTask>{}};
    readSlice();
}

void DesktopTaskSelectionBar::readSlice() {
    QElapsedTimer clock;
    clock.start();
    Pass &p = *_pass;
    const QString &login = _view->environment().login;
    while (p.next < p.tasks.size()) {
        if (const TaskNode *n = _view->selectedNode(p.tasks[p.next])) {
            // Only tasks the list still holds count, the same ones that selectedTasks returns.
            ++p.chosen;
            p.selection.add(n->element(), login);
        }
        ++p.next;
        // With 2000 tasks the clock is read after 512, 1024 and 1536. The last part then runs to
        // the end, however long it takes.
        if (p.next % 512 == 0 && p.next < p.tasks.size() && clock.nsecsElapsed() >= kBarSliceNs) {
            QTimer::singleShot(0, this, [this, number = _passNumber]() {
                if (number == _passNumber && _pass) readSlice();
            });
            return;
        }
    }
    const Pass done = std::move(p);
    // The pass is closed before refreshed goes out, so a listener that starts a new one finds
    // nothing half done.
    _pass.reset();
    showCounts(done.chosen, done.selection);
    Q_EMIT refreshed();
}

void DesktopTaskSelectionBar::showCounts(qsizetype chosen, const DesktopBulkSelection &selection) {
    _count->setText(countText(chosen));
    QPalette pal = _count->palette();
    pal.setColor(QPalette::WindowText, kit::textColor());
    _count->setPalette(pal);
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    for (int i = 0; i < _buttons.size(); ++i) {
        auto *old = static_cast<kit::DesktopTaskActionButton *>(_buttons[i]);
        // A button whose action is still running stays as it is; a later refresh brings it up to
        // date.
        if (old->isRunning()) continue;
        const auto a = DesktopTaskBulkAction(old->property("bulkAction").toInt());
        const bool enabled = canRunDesktopBulkAction(selection, a);
        // Most choices change no permission, and then the buttons stay and nothing flickers or
        // loses its hover.
        if (enabled == old->hasAction()) continue;
        QPointer<DesktopTaskListView> view(_view);
        kit::DesktopTaskActionButton::Action action;
        // The action needs its own button as anchor, but the button is made only afterwards with
        // that action. This shared place is filled in once it exists.
        auto button = std::make_shared<QPointer<QWidget>>();
        if (enabled)
            action = [view, a, button]() -> QCoro::Task<> {
                if (!view) co_return;
                // The tasks are read at the click, not when the button was made, so the action
                // gets the choice of that moment.
                QList<TaskElement> chosen;
                for (const TaskRef &t : view->selectedTasks()) chosen << t->element();
                auto job = view->runAction(chosen, a, *button);
                co_await std::move(job);
            };
        auto *b = new kit::DesktopTaskActionButton(desktopBulkLabel(a), desktopBulkIcon(a), action,
                                                   a == DesktopTaskBulkAction::remove, false, this);
        *button = b;
        b->setProperty("bulkAction", int(a));
        delete layout->replaceWidget(old, b); // the old item is ours to free
        b->show();                            // counted in the bar's size at once, not after the layout shows it later
        // Deleted in a later turn, since the old button may still be handling an event.
        old->deleteLater();
        _buttons[i] = b;
    }
    // The count's text and the buttons may have changed the width. The view then puts the bar back
    // in its corner on refreshed.
    adjustSize();
}

QSize DesktopTaskSelectionBar::sizeHint() const { return layout()->sizeHint(); }

void DesktopTaskSelectionBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = QRectF(rect()).adjusted(8, 4, -8, -14);
    // Six faint layers from the largest to the smallest make a shadow that darkens towards the
    // surface. The largest reaches 3 pixels to the sides and 7 below, within the margins of 8 and
    // 14.
    for (int i = 6; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(surface.adjusted(-i / 2.0, -i / 3.0 + 4, i / 2.0, i / 2.0 + 4), 10 + i / 2.0, 10 + i / 2.0);
    }
    p.setPen(QPen(kit::role(AppColorRole::macMenuBorder, kit::hintColor()), 1));
    p.setBrush(kit::role(AppColorRole::macMenuBackground, kit::surfaceColor()));
    p.drawRoundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace vel
