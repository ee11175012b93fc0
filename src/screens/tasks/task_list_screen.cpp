#include "screens/tasks/task_list_screen.h"

#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel {

namespace {
QString css(const QColor &c) { return c.name(QColor::HexArgb); }

QToolButton *iconButton(const QString &icon, const QString &tipKey, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setFixedSize(40, 40);
    b->setIcon(
            QIcon(kit::iconPixmap(icon, QSize(20, 20), kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2.0)));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(kit::loc(tipKey));
    b->setAccessibleName(kit::loc(tipKey));
    return b;
}

const char *sectionTitleKey(TaskType t) {
    switch (t) {
    case TaskType::progress: return "tp_section_progress";
    case TaskType::overdue: return "tp_section_overdue";
    case TaskType::unread: return "tp_section_unread";
    case TaskType::unassembled: return "tp_section_inbox";
    case TaskType::inFocus: return "tp_section_in_focus";
    case TaskType::readyToApprove: return "tp_section_ready";
    case TaskType::shared: return "tp_section_shared";
    case TaskType::paused: return "tp_section_paused";
    case TaskType::tagsAndColors: return "tp_section_tags_and_colors";
    case TaskType::today: return "tp_today";
    default: return nullptr;
    }
}
} // namespace

// ---- header ----

DesktopTaskListHeader::DesktopTaskListHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopTaskListHeader"));
    setFixedHeight(80);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);
    _leading = new QHBoxLayout();
    _leading->setSpacing(4);
    row->addLayout(_leading);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("TaskListTitle"));
    _title->setFont(kit::kitFont(20, 600));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    _title->setMinimumWidth(40);
    row->addWidget(_title, 1);
    _trailing = new QHBoxLayout();
    _trailing->setSpacing(12);
    row->addLayout(_trailing);
}

void DesktopTaskListHeader::setTitle(const QString &title) { _title->setText(title); }
QString DesktopTaskListHeader::title() const { return _title->text(); }

// ---- menus ----

std::vector<TaskListMenuEntry> taskListFilterEntries(TaskType type, bool completedShown, TaskListHolder &holder) {
    std::vector<TaskListMenuEntry> out;
    if (type != TaskType::paused && type != TaskType::readyToApprove && type != TaskType::overdue &&
        type != TaskType::progress)
        out.push_back({completedShown ? QStringLiteral("tp_hide_completed") : QStringLiteral("tp_show_completed"),
                       QStringLiteral("assets/icons/check_circle.svg"),
                       [&holder] { holder.add(ToggleShowCompletedEvent{}); }});
    const std::pair<const char *, SortTaskType> sorts[] = {{"tp_sort_name", SortTaskType::name},
                                                           {"tp_sort_date", SortTaskType::date},
                                                           {"tp_sort_create_date", SortTaskType::createDate},
                                                           {"tp_sort_color", SortTaskType::color}};
    for (const auto &[key, sort] : sorts)
        out.push_back({QString::fromLatin1(key), QStringLiteral("assets/icons/arrows_left_right.svg"),
                       [&holder, sort = sort] {
                           SortTaskListEvent e;
                           e.sortType = sort;
                           holder.add(e);
                       }});
    return out;
}

QString taskListTitle(const TaskArgument &a) {
    if (const char *key = sectionTitleKey(a.taskType)) return kit::loc(QString::fromLatin1(key));
    if (const auto *p = std::get_if<ProjectElement>(&a.currentValue)) return p->name;
    if (const auto *t = std::get_if<TagElement>(&a.currentValue)) return t->name;
    if (const auto *m = std::get_if<MarkerElement>(&a.currentValue)) return m->name;
    if (const auto *person = a.person()) return person->name.isEmpty() ? person->email : person->name;
    if (const auto *d = a.date()) return QLocale(kit::language()).toString(d->date(), QStringLiteral("d MMMM yyyy"));
    return {};
}

// ---- screen ----

TaskListScreen::TaskListScreen(TaskListHolder &holder, std::shared_ptr<const TaskArgument> argument,
                               TaskListEnvironment env, SettingsService *settings, QWidget *parent)
    : QWidget(parent), _holder(holder), _argument(std::move(argument)), _env(std::move(env)), _settings(settings) {
    setObjectName(QStringLiteral("TaskListScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new DesktopTaskListHeader(this);
    _filter = iconButton(QStringLiteral("assets/icons/arrows_left_right.svg"), QStringLiteral("tp_filter"), _header);
    _filter->setObjectName(QStringLiteral("TaskListFilterButton"));
    _more = iconButton(QStringLiteral("assets/icons/more.svg"), QStringLiteral("tp_more"), _header);
    _more->setObjectName(QStringLiteral("TaskListMoreButton"));
    _header->trailing()->addWidget(_filter);
    _header->trailing()->addWidget(_more);
    _header->trailing()->addWidget(new tasks_pane::DesktopDailyPlannerToggleButton(_header));
    connect(_filter, &QToolButton::clicked, this, [this] { openMenu(_filter, filterEntries()); });
    connect(_more, &QToolButton::clicked, this, [this] { openMenu(_more, moreEntries()); });
    column->addWidget(_header);
    _stack = new QStackedWidget(this);
    _loading = new QLabel(kit::loc(QStringLiteral("tp_loading")), _stack);
    _loading->setObjectName(QStringLiteral("TaskListLoading"));
    _loading->setAlignment(Qt::AlignCenter);
    _loading->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    _stack->addWidget(_loading);
    column->addWidget(_stack, 1);
    rebuildView();
    _sub = _holder.listen([this](const TaskListStatePtr &) { onState(); });
    load();
}

TaskListScreen::~TaskListScreen() = default;

void TaskListScreen::setTitle(const QString &title) { _header->setTitle(title); }

void TaskListScreen::rebuildView() {
    DesktopTaskListView *old = _view;
    _view = new DesktopTaskListView(_holder, _argument, _env, _stack);
    _view->setObjectName(QStringLiteral("TaskListView"));
    // A row dragged out of the list may land on the planner or a calendar day.
    new tasks_pane::DesktopTaskDragSource(_view, _holder);
    _stack->addWidget(_view);
    if (old) {
        if (_stack->currentWidget() == old) _stack->setCurrentWidget(_view);
        _stack->removeWidget(old);
        old->deleteLater();
    }
    if (_argument) _header->setTitle(taskListTitle(*_argument));
}

void TaskListScreen::setArgument(std::shared_ptr<const TaskArgument> argument, bool keepShown) {
    _argument = std::move(argument);
    _keepShown = keepShown && _stack->currentWidget() == _view;
    rebuildView();
    if (!_keepShown) _stack->setCurrentWidget(_loading);
    load();
}

void TaskListScreen::load() {
    if (!_argument) return;
    LoadTaskListByParameterEvent e;
    e.argument = _argument;
    _loadPending = true;
    _stateAtRequest = _holder.state().get();
    _holder.add(std::move(e));
    onState();
}

bool TaskListScreen::isCurrentSectionState() const {
    const auto *s = asLoaded(_holder.state());
    return s && s->argument == _argument;
}

bool TaskListScreen::showsLoading() const { return _stack->currentWidget() == _loading; }

void TaskListScreen::onState() {
    // Another list loaded after our request: ours was superseded.
    if (const auto *s = asLoaded(_holder.state()); s && s != _stateAtRequest && s->argument != _argument)
        _loadPending = false;
    if (isCurrentSectionState()) {
        _keepShown = false;
        _loadPending = false;
        _stack->setCurrentWidget(_view);
    } else if (!_keepShown) {
        _stack->setCurrentWidget(_loading);
    }
}

void TaskListScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Uncovered while the shared holder holds another screen's list: ask for ours again, or the
    // loading view would stay for ever.
    if (!isCurrentSectionState() && !_loadPending) load();
}

std::vector<TaskListMenuEntry> TaskListScreen::filterEntries() {
    const bool shown = _settings && _settings->getCanShow().value_or(1) == 0;
    return taskListFilterEntries(_argument ? _argument->taskType : TaskType::none, shown, _holder);
}

std::vector<TaskListMenuEntry> TaskListScreen::moreEntries() {
    std::vector<TaskListMenuEntry> out;
    out.push_back({QStringLiteral("tp_select_multiple"), QStringLiteral("assets/icons/check_simple.svg"), [this] {
                       if (_view) _view->selectVisible();
                       Q_EMIT selectMultipleRequested();
                   }});
    return out;
}

void TaskListScreen::openMenu(QToolButton *anchor, std::vector<TaskListMenuEntry> entries) {
    std::vector<kit::ActionSheetAction> actions;
    for (auto &e : entries) actions.push_back({kit::loc(e.key), e.icon, std::nullopt, e.run});
    kit::showDesktopActionSheet(this, anchor, {}, std::move(actions));
}

} // namespace vel
