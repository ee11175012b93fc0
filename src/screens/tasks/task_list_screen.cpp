#include "screens/tasks/task_list_screen.h"

#include "core/utils/clock/clock.h"
#include "core/utils/dates/date_time_helpers.h"

#include "data/services/settings_service/settings_service.h"
#include "core/helpers/clipboard_text.h"
#include "core/helpers/task_buffer.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/task_list/task_list_loading.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/task_list/task_list_export_dialog.h"
#include "desktop_ui/task_list/task_row_menu.h"
#include "core/async/async.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/web_link_copy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"

#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel {

namespace {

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
    auto titleColour = [title = _title] {
        title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    };
    titleColour();
    // The header stays while the look changes: its title takes the new theme's text colour.
    connect(&ThemeManager::instance(), &ThemeManager::changed, _title, titleColour);
    _title->setMinimumWidth(40);
    // The title takes the room the actions leave; a longer one ends with an ellipsis.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _title->installEventFilter(this);
    row->addWidget(_title, 1);
    _trailing = new QHBoxLayout();
    _trailing->setSpacing(12);
    row->addLayout(_trailing);
}

void DesktopTaskListHeader::setTitle(const QString &title) {
    _fullTitle = title;
    _title->setToolTip(QString());
    fitTitle();
}
QString DesktopTaskListHeader::title() const { return _fullTitle; }

void DesktopTaskListHeader::fitTitle() {
    if (_fitting) return;
    _fitting = true;
    // A title wider than its room is drawn smaller first, down to four fifths of its size (a
    // large text size in a window of the usual width), and only then shortened.
    const int room = _title->contentsRect().width();
    const QFont base = kit::kitFont(20, 600);
    QFont f = base;
    const int smallest = qMax(1, qRound(base.pixelSize() * 0.8));
    while (f.pixelSize() > smallest && QFontMetrics(f).horizontalAdvance(_fullTitle) > room)
        f.setPixelSize(f.pixelSize() - 1);
    if (_title->font() != f) _title->setFont(f);
    _fitting = false;
    const QString shown = QFontMetrics(f).elidedText(_fullTitle, Qt::ElideRight, room);
    if (_title->text() != shown) _title->setText(shown);
    // A shortened title shows whole under the pointer.
    _title->setToolTip(shown == _fullTitle ? QString() : _fullTitle);
}

bool DesktopTaskListHeader::eventFilter(QObject *watched, QEvent *event) {
    // A language switch has put the new language's text of a catalogue title in the label (or in
    // its tool tip, when shortened): the whole title is that text from now on, also when a hidden
    // page's title is fitted again on its first showing.
    if (watched == _title && event->type() == QEvent::LanguageChange) {
        const QString whole = _title->toolTip().isEmpty() ? _title->text() : _title->toolTip();
        if (!whole.isEmpty() && whole != _fullTitle) {
            _fullTitle = whole;
            fitTitle();
        }
    }
    if (watched == _title && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) fitTitle();
    return QWidget::eventFilter(watched, event);
}

// ---- menus ----

MenuCountBadge::MenuCountBadge(int count, QWidget *parent) : QWidget(parent), _count(count) {
    setObjectName(QStringLiteral("MenuCountBadge"));
    setFixedSize(sizeHint());
}

QSize MenuCountBadge::sizeHint() const {
    const QFontMetrics m(kit::kitFont(12, 500));
    return QSize(std::clamp(m.horizontalAdvance(QString::number(_count)) + 12, 20, 36), 20);
}

double MenuCountBadge::textSize() const {
    const double room = 36 - 12;
    const double width = QFontMetrics(kit::kitFont(12, 500)).horizontalAdvance(QString::number(_count));
    return width <= room ? 12.0 : 12.0 * room / width;
}

void MenuCountBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(pill, kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()));
    p.setFont(kit::kitFont(textSize(), 500));
    p.setPen(kit::role(AppColorRole::onAccent, Qt::white));
    p.drawText(rect(), Qt::AlignCenter, QString::number(_count));
}

std::vector<TaskListMenuEntry> taskListFilterEntries(TaskType type, bool completedShown, TaskListHolder &holder) {
    std::vector<TaskListMenuEntry> out;
    if (type != TaskType::paused && type != TaskType::readyToApprove && type != TaskType::overdue &&
        type != TaskType::progress)
        out.push_back({completedShown ? QStringLiteral("tp_hide_completed") : QStringLiteral("tp_show_completed"),
                       completedShown ? QStringLiteral("assets/icons/hide_completed.svg")
                                      : QStringLiteral("assets/icons/show_completed.svg"),
                       [&holder] { holder.add(ToggleShowCompletedEvent{}); }});
    // Each sort shows what it sorts by.
    const std::tuple<const char *, const char *, SortTaskType> sorts[] = {
            {"tp_sort_name", "sort_by_name", SortTaskType::name},
            {"tp_sort_date", "sort_by_date", SortTaskType::date},
            {"tp_sort_create_date", "sort_by_create_date", SortTaskType::createDate},
            {"tp_sort_color", "sort_by_color", SortTaskType::color}};
    for (const auto &[key, icon, sort] : sorts)
        out.push_back({QString::fromLatin1(key), QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(icon)),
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
    if (const auto *person = a.person()) {
        if (!person->name.trimmed().isEmpty()) return person->name;
        return person->login.isEmpty() ? person->email : person->login;
    }
    const auto *d = a.date();
    if (!d || !d->isValid()) return {};
    // Dates in the interface's language (as the Today title writes them); the year only when it is
    // not the current one.
    const QLocale locale(kit::language());
    const QDate day = d->date();
    const bool otherYear = day.year() != toWallClock(Clock::instance().now()).date().year();
    if (a.taskType == TaskType::date) {
        QString text = locale.toString(day, QStringLiteral("d MMMM"));
        if (otherYear) text += QLatin1Char(' ') + QString::number(day.year());
        return text + getWeekDayName(day.dayOfWeek());
    }
    if (a.taskType == TaskType::month) {
        QString text = locale.standaloneMonthName(day.month(), QLocale::LongFormat);
        if (!text.isEmpty()) text[0] = text[0].toUpper();
        if (otherYear) text += QLatin1Char(' ') + QString::number(day.year());
        return text;
    }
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
    _filter = iconButton(QStringLiteral("assets/icons/filter.svg"), QStringLiteral("tp_filter"), _header);
    _filter->setObjectName(QStringLiteral("TaskListFilterButton"));
    _more = iconButton(QStringLiteral("assets/icons/more.svg"), QStringLiteral("tp_more"), _header);
    _more->setObjectName(QStringLiteral("TaskListMoreButton"));
    // The no-internet icon sits before the filter, shown while syncs find the server unreachable.
    if (AppScope *scope = AppScope::current(); scope && scope->noInternet) {
        auto *offline = new kit::NoInternetIndicator(*scope->noInternet, _header);
        offline->setObjectName(QStringLiteral("TaskListNoInternet"));
        _header->trailing()->addWidget(offline);
    }
    _header->trailing()->addWidget(_filter);
    _header->trailing()->addWidget(_more);
    _header->trailing()->addWidget(new tasks_pane::DesktopDailyPlannerToggleButton(_header));
    connect(_filter, &QToolButton::clicked, this, [this] { openMenu(_filter, filterEntries()); });
    connect(_more, &QToolButton::clicked, this, [this] { openMenu(_more, moreEntries()); });
    column->addWidget(_header);
    _stack = new QStackedWidget(this);
    _loading = new DesktopTaskListLoading(_stack);
    _loading->setObjectName(QStringLiteral("TaskListLoading"));
    _stack->addWidget(_loading);
    column->addWidget(_stack, 1);
    rebuildView();
    _sub = _holder.listen([this](const TaskListStatePtr &) { onState(); });
    // The holder reads nothing for changes it hears while this list is out of sight.
    if (auto *bloc = dynamic_cast<TaskListBloc *>(&_holder)) {
        QPointer<TaskListScreen> self(this);
        bloc->setShownCheck([self] { return !self || self->onScreen(); });
    }
    if (AppScope *scope = AppScope::current(); scope && scope->projects)
        _projectsSub = scope->projects->listen([this](const ProjectsState &) { followProjectName(); });
    load();
}

namespace {
const ProjectElement *findProject(const QList<ProjectElement> &list, const QString &uid) {
    for (const ProjectElement &p : list) {
        if (p.uid.compare(uid, Qt::CaseInsensitive) == 0) return &p;
        if (const ProjectElement *c = findProject(p.children, uid)) return c;
    }
    return nullptr;
}
} // namespace

void TaskListScreen::followProjectName() {
    if (!_argument) return;
    const auto *mine = std::get_if<ProjectElement>(&_argument->currentValue);
    AppScope *scope = AppScope::current();
    if (!mine || mine->uid.isEmpty() || !scope || !scope->projects) return;
    const auto *loaded = std::get_if<LoadedProjectsState>(&scope->projects->state());
    if (!loaded) return;
    const ProjectElement *now = findProject(loaded->projects, mine->uid);
    if (!now) now = findProject(loaded->sharedProjects, mine->uid);
    if (now && !now->name.isEmpty()) showTitle(now->name);
}

TaskListScreen::~TaskListScreen() = default;

void TaskListScreen::setTitle(const QString &title) {
    _ownersTitle = true;
    showTitle(title);
}

// The header shows the title; a screen reader hears it as the list's name.
void TaskListScreen::showTitle(const QString &title) {
    _header->setTitle(title);
    if (_view) _view->setAccessibleName(title);
}

void TaskListScreen::rebuildView(bool keepRows) {
    DesktopTaskListView *old = _view;
    _view = new DesktopTaskListView(_holder, _argument, _env, _stack, keepRows);
    _view->setObjectName(QStringLiteral("TaskListView"));
    // A row dragged out of the list may land on the planner or a calendar day.
    new tasks_pane::DesktopTaskDragSource(_view, _holder);
    connect(_view, &DesktopTaskListView::selectionChanged, this, &TaskListScreen::selectionChanged);
    QPointer<TaskListScreen> self(this);
    QPointer<DesktopTaskListView> view(_view);
    auto dragging = std::make_shared<bool>(false);
    _view->dragState().addListener([self, view, dragging] {
        if (!self || !view || *dragging == view->isDragging()) return;
        *dragging = view->isDragging();
        Q_EMIT self->selectionChanged();
    });
    _stack->addWidget(_view);
    if (old) {
        if (_stack->currentWidget() == old && !keepRows && _keepShown) {
            // The list on screen stays, as it is, until the new one can be drawn in its place.
            old->stopFollowing();
            old->setAttribute(Qt::WA_TransparentForMouseEvents);
            old->setObjectName(QStringLiteral("TaskListViewLeaving"));
            dropLeavingView();
            _leaving = old;
        } else {
            if (_stack->currentWidget() == old)
                _stack->setCurrentWidget(keepRows ? static_cast<QWidget *>(_view) : _loading);
            _stack->removeWidget(old);
            old->deleteLater();
        }
    }
    if (_argument) showTitle(_personName.isEmpty() ? taskListTitle(*_argument) : _personName);
    followProjectName();
}

void TaskListScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A date's or a month's title is written in the interface's language: it is written again
    // (a name the list is given by a project, a tag or a person stays as it is).
    if (e->type() != QEvent::LanguageChange || _ownersTitle || !_argument || !_personName.isEmpty()) return;
    const TaskArgument &a = *_argument;
    if (sectionTitleKey(a.taskType) || std::holds_alternative<ProjectElement>(a.currentValue) ||
        std::holds_alternative<TagElement>(a.currentValue) || std::holds_alternative<MarkerElement>(a.currentValue) ||
        a.person() || !a.date())
        return;
    showTitle(taskListTitle(a));
}

void TaskListScreen::followPersonName(const QList<EmployeeElement> &people) {
    const TaskListPerson *mine = _argument ? _argument->person() : nullptr;
    if (!mine || mine->email.isEmpty()) return;
    for (const EmployeeElement &e : people) {
        if (e.email.compare(mine->email, Qt::CaseInsensitive) != 0) continue;
        const QString name = e.name.trimmed().isEmpty() ? e.email : e.name;
        if (name == _header->title()) return;
        _personName = name == taskListTitle(*_argument) ? QString() : name;
        showTitle(name);
        return;
    }
}

void TaskListScreen::dropLeavingView() {
    if (!_leaving) return;
    _stack->removeWidget(_leaving);
    _leaving->deleteLater();
    _leaving = nullptr;
}

void TaskListScreen::setArgument(std::shared_ptr<const TaskArgument> argument, bool keepShown) {
    _argument = std::move(argument);
    _personName.clear();
    // A list on screen (or one kept there for the list asked for before) stays until the new
    // one can be drawn: no empty frame between the two.
    const QWidget *shown = _stack->currentWidget();
    _keepShown = keepShown && _view && (shown == _view || (_leaving && shown == _leaving));
    if (_leaving && shown == _leaving) {
        // The view made for the list asked for before goes; the one on screen stays.
        DesktopTaskListView *pending = _view;
        _view = nullptr;
        _stack->removeWidget(pending);
        pending->deleteLater();
    }
    rebuildView(false);
    if (_quickAdd && _argument) _quickAdd->setTaskArgument(*_argument);
    refreshQuickAdd();
    if (!_keepShown) _stack->setCurrentWidget(_loading);
    load();
}

bool TaskListScreen::onScreen() const { return isVisible() || !window()->isVisible(); }

void TaskListScreen::load() {
    if (!_argument) return;
    // Out of sight (a tab not chosen): read when shown.
    if (!onScreen()) {
        _loadPending = false;
        onState();
        return;
    }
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
        dropLeavingView();
    } else if (loadFailedFor(_holder.state(), _argument)) {
        // Reading the list failed: its empty message, not a loading view that never ends.
        _keepShown = false;
        _loadPending = false;
        _stack->setCurrentWidget(_view);
        dropLeavingView();
    } else if (!_keepShown) {
        _stack->setCurrentWidget(_loading);
    }
}

void TaskListScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Uncovered while the shared holder holds another screen's list: ask for ours again, or the
    // loading view would stay for ever.
    if (!isCurrentSectionState() && !_loadPending) load();
    else if (auto *bloc = dynamic_cast<TaskListBloc *>(&_holder)) bloc->shownAgain();
}

std::vector<TaskListMenuEntry> TaskListScreen::filterEntries() {
    const bool shown = _settings && _settings->getCanShow().value_or(1) == 0;
    return taskListFilterEntries(_argument ? _argument->taskType : TaskType::none, shown, _holder);
}

std::vector<TaskListMenuEntry> TaskListScreen::moreEntries() {
    std::vector<TaskListMenuEntry> out;
    const TaskType type = _argument ? _argument->taskType : TaskType::none;
    if (type != TaskType::unassembled) {
        // Copied or cut, the buffer's tasks count alike.
        const int buffered = std::abs(TaskBufferOf<TaskElement>::instance().getTaskCountInBuffer());
        out.push_back({QStringLiteral("tp_insert_task"), QStringLiteral("assets/icons/paste.svg"),
                       [this] { pasteIntoTaskList(_holder, {}); }, buffered > 0, buffered});
    }
    out.push_back({QStringLiteral("tp_select_multiple"), QStringLiteral("assets/icons/check_simple.svg"), [this] {
                       // Nothing is chosen yet: a bulk action must never reach the whole list by
                       // default.
                       if (_view) _view->startSelecting();
                       Q_EMIT selectMultipleRequested();
                   }});
    out.push_back({QStringLiteral("tp_share_list"), QStringLiteral("assets/icons/export.svg"), [this] {
                       const auto *s = asLoaded(_holder.state());
                       // Nothing loaded for this list yet, or only its first screen.
                       if (!s || !isCurrentSectionState() || s->partial) return;
                       QList<TaskElement> tasks;
                       for (const TaskRef &t : s->flatMap.values()) tasks << t->element();
                       if (share) share(tasks);
                       else
                           async::detach(showTaskListExport(this, tasks, currentTaskListExportOptions()),
                                         QStringLiteral("Task list export"));
                   }});
    if (type == TaskType::project && projectLink)
        if (const auto uid = _argument->entityUid(); uid && !projectLink(*uid).isEmpty())
            out.push_back({QStringLiteral("tp_copy_link"), QStringLiteral("assets/icons/link.svg"), [this, u = *uid] {
                               const QString link = projectLink(u);
                               kit::copyWebLinkText(this, WebLinkEntityType::project, link);
                               Q_EMIT linkCopied(link);
                           }});
    return out;
}

void TaskListScreen::insertAboveList(QWidget *widget) {
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(1 + _aboveList++, widget);
}

namespace {
// The place of a quick-add row made later: the row's ground and card, without its controls.
class QuickAddPlace final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        quick_add::DesktopQuickAddTask::paintCard(p, rect());
    }
};
} // namespace

void TaskListScreen::reserveQuickAdd() {
    if (_quickAdd || _quickAddPlace) return;
    _quickAddPlace = new QuickAddPlace(this);
    _quickAddPlace->setObjectName(QStringLiteral("QuickAddPlace"));
    _quickAddPlace->setFixedHeight(quick_add::DesktopQuickAddTask::foldedHeight());
    insertAboveList(_quickAddPlace);
}

void TaskListScreen::setQuickAdd(quick_add::DesktopQuickAddTask *row) {
    _quickAdd = row;
    QPointer<QWidget> place = std::exchange(_quickAddPlace, nullptr);
    if (!row) {
        if (place) {
            --_aboveList;
            delete place;
        }
        return;
    }
    row->setParent(this);
    // The row draws its own field; the application's boxed input look would clip its text.
    row->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; padding: 0; background: transparent; }"));
    if (place) {
        delete layout()->replaceWidget(place, row);
        delete place;
    } else {
        insertAboveList(row);
    }
    if (_argument) row->setTaskArgument(*_argument);
    connect(this, &TaskListScreen::selectionChanged, row, [this] { refreshQuickAdd(); });
    refreshQuickAdd();
}

void TaskListScreen::refreshQuickAdd() {
    if (!_quickAdd) return;
    const bool choosing = _view && _view->selecting();
    _quickAdd->setVisible(!choosing);
    _quickAdd->setRowEnabled(!choosing && !(_view && _view->isDragging()));
}

void TaskListScreen::openMenu(QToolButton *anchor, std::vector<TaskListMenuEntry> entries) {
    std::vector<kit::MenuActionEntry> rows;
    for (auto &e : entries) {
        kit::MenuActionEntry m;
        m.label = kit::loc(e.key);
        m.iconAsset = e.icon;
        m.iconColor = kit::role(AppColorRole::iconGrey500, kit::hintColor());
        m.enabled = e.enabled;
        m.dimWhenDisabled = true;
        if (e.badge > 0) m.trailing = [n = e.badge](QWidget *parent) { return new MenuCountBadge(n, parent); };
        m.value = QVariant::fromValue(kit::MenuAction(e.run));
        rows.push_back(std::move(m));
    }
    // Each label stays on one line: the menu widens to the longest one (with its count pill).
    double width = anchor == _filter ? 370 : 240;
    const QFontMetrics fm(kit::kitFont(14));
    for (const auto &e : entries) {
        const int text = fm.horizontalAdvance(kit::loc(e.key));
        width = std::max(width, double(10 + 20 + 12 + text + (e.badge > 0 ? 36 + 32 : 0) + 10 + 16 + 8));
    }
    QPointer<TaskListScreen> self(this);
    kit::DesktopDropdown::showAt(kit::rectInOverlay(anchor), this, std::move(rows), width)
            .then([self](const QVariant &v) {
                // The menu acted on the list: the list's keys (Ctrl+A, Escape...) work on at once.
                // An entry that opens a dialog takes the focus from there.
                if (self && self->_view && self->_stack->currentWidget() == self->_view && self->_view->isActive())
                    self->_view->setFocus(Qt::PopupFocusReason);
                if (v.canConvert<kit::MenuAction>())
                    if (auto action = v.value<kit::MenuAction>()) action();
            });
}

void TaskListScreen::keyPressEvent(QKeyEvent *e) {
    // A key the header's buttons left is the list's: its keys belong to the whole page.
    // (One the list itself left is left again: the list uses a key or does nothing with it.)
    if (_view && _stack->currentWidget() == _view && _view->listKey(e)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace vel
