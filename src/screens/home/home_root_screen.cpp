#include "screens/home/home_root_screen.h"
#include "screens/voice/voice_capture.h"

#include "screens/boards/boards_page_navigator.h"

#include "core/theme/qt_theme.h"
#include "core/async/async.h"
#include <QPointer>
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/task_details/open_from_notification.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/search/desktop_search_dialog.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/quick_add/quick_add_navigation_guard.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "desktop_ui/shell/desktop_update_button.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/contracts/integrations/entry_channels.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/bloc/main/main_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/stream/event_buses.h"
#include "screens/auth/auth_kit.h"
#include "screens/widgets/kit/typing_watch.h"
#include "screens/calendar/calendar_page.h"
#include "screens/home/calendar_new_task.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "screens/statistics/statistic_screen.h"
#include "screens/employees/colleague_profile.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "screens/boards/boards_services.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/employees/employee_invitation.h"
#include "screens/feedback/feedback_flow.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/home/account_actions.h"
#include "screens/home/invite_dialog.h"
#include "screens/home/launch_days.h"
#include "screens/home/outside_task.h"
#include "screens/home/start_routes.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/settings_page.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/training/training_navigator.h"
#include "screens/training/training_screens.h"
#include "screens/tasks/list_quick_add.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/decorations.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/handlers/sync_ui_handler.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/turns.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/showcases/showcases_view.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vel {

using shell::DesktopProfileAction;
using shell::DesktopSidebarDestination;

namespace {

const char *kTabTitles[HomeRootScreen::kTabs] = {
        "shell_tab_today",        "shell_sidebar_tasks", "shell_sidebar_calendar",  "shell_sidebar_boards",
        "shell_profile_settings", "shell_tab_training",  "shell_profile_statistics"};

// A page of a tab whose screen lands later: its header (with the side-panel toggle where the tab
// has a side panel) and an empty body.
class EmptyTabPage : public QWidget {
public:
    EmptyTabPage(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("EmptyTabPage"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 16, 24, 24);
        column->setSpacing(8);
        _header = new QHBoxLayout();
        _header->setSpacing(8);
        auto *label = new QLabel(title, this);
        label->setObjectName(QStringLiteral("TabTitle"));
        label->setFont(kit::kitFont(24, 600));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        _header->addWidget(label, 1);
        column->addLayout(_header);
        if (!subtitle.isEmpty()) {
            auto *sub = new QLabel(subtitle, this);
            sub->setObjectName(QStringLiteral("TabSubtitle"));
            sub->setFont(kit::kitFont(14, 400));
            sub->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
            column->addWidget(sub);
        }
        column->addStretch(1);
    }
    QHBoxLayout *header() const { return _header; }

private:
    QHBoxLayout *_header;
};

// The root page of a tab with a side panel (Today, Tasks, Calendar, Boards, Training): the
// 320-pixel panel that collapses with the sidebar toggle, and the page beside it.
QWidget *panelPage(const QString &title, shell::DesktopCollapsibleSidebar *&panelOut,
                   shell::DesktopSidebarToggleButton *&toggleOut, QWidget *parent,
                   tasks_pages::TabRootParts parts = {}) {
    auto *page = new QWidget(parent);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *panelBody = new QWidget;
    panelBody->setObjectName(QStringLiteral("SidePanel"));
    panelBody->setAutoFillBackground(true);
    auto paintPanel = [panelBody] {
        QPalette pal = panelBody->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        panelBody->setPalette(pal);
    };
    paintPanel();
    kit::onLookChange(panelBody, paintPanel);
    auto *panelColumn = new QVBoxLayout(panelBody);
    // The panel's frame is in its place before its content comes into it: the content, a whole
    // navigation column, then takes its parent and look once.
    auto *panel = new shell::DesktopCollapsibleSidebar(panelBody, 320, page);
    panel->setObjectName(QStringLiteral("CollapsiblePanel"));
    kit::a11y::setReadingColumn(panel);
    if (parts.panel) { // the tab's own pages (Tasks, Today)
        panelColumn->setContentsMargins(0, 0, 0, 0);
        panelColumn->addWidget(parts.panel);
    } else {
        // A tab whose panel comes later: a quiet edge keeps the panel apart from the page.
        panelBody->setAttribute(Qt::WA_StyledBackground);
        panelBody->setStyleSheet(
                QStringLiteral("#SidePanel { background: %1; border-right: 1px solid %2; }")
                        .arg(css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor())),
                             css(kit::role(AppColorRole::surfaceBorder, kit::withOpacity(kit::textColor(), 0.1)))));
        panelColumn->setContentsMargins(20, 20, 20, 20);
        auto *panelTitle = new QLabel(title, panelBody);
        panelTitle->setFont(kit::kitFont(18, 600));
        panelTitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        panelColumn->addWidget(panelTitle);
        panelColumn->addStretch(1);
    }
    row->addWidget(panel);
    QWidget *body = parts.body;
    QHBoxLayout *header = parts.header;
    if (body) {
        body->setParent(page);
    } else {
        auto *empty = new EmptyTabPage(title, kit::loc(QStringLiteral("shell_page_coming")), page);
        body = empty;
        header = empty->header();
    }
    auto *toggle = new shell::DesktopSidebarToggleButton(body);
    header->insertWidget(0, toggle);
    row->addWidget(body, 1);
    panelOut = panel;
    toggleOut = toggle;
    return page;
}

// A page pushed on a tab for something that opens there (a task, a list, a board, a card): its
// screen lands later, so it names what it shows.
QWidget *placeholderPage(const QString &route, const QVariant &arguments, QWidget *parent) {
    if (QWidget *own = tasks_pages::makeRoutePage(route, arguments, parent)) return own;
    if (QWidget *own = employees::makeEmployeesRoutePage(route, arguments, parent)) return own;
    if (QWidget *own = training::makeTrainingRoutePage(route, parent)) return own;
    // The page's title only: the route's arguments are uids and names meant for its screen.
    auto *page = new EmptyTabPage(kit::loc(QStringLiteral("shell_page_coming")), QString(), parent);
    page->setProperty("route", route);
    return page;
}

const QStringList kTabRoutes = {QStringLiteral("/task_details"),      QStringLiteral("/task_list_screen"),
                                QStringLiteral("/tags_and_colors"),   QStringLiteral("/kanban_screen"),
                                QStringLiteral("/card_details"),      QStringLiteral("/employee_settings_screen"),
                                QStringLiteral("/productivity"),      QStringLiteral("/project_tasks"),
                                QStringLiteral("/business-in-remote")};

} // namespace

HomeRootScreen::HomeRootScreen(AppScope &scope, bool firstFullSync, QWidget *parent)
    : QWidget(parent), _scope(scope), _sidebar(new shell::DesktopSidebar(this)), _content(new QWidget(this)),
      _tabs(new QStackedWidget(_content)), _banner(new QWidget(_content)),
      _fab(new HomeFloatingActionButton(_content)) {
    setObjectName(QStringLiteral("HomeRootScreen"));
    // It takes keys when nothing inside has the focus, but is no stop of the Tab order.
    setFocusPolicy(Qt::ClickFocus);
    kit::a11y::setReadingColumn(_sidebar);
    // The views inside the home open the search as the sidebar does.
    search_ui::DesktopSearchScope::install(this, [this] { return openDesktopSearch(); });
    _guard = new quick_add::DesktopQuickAddNavigationGuard(this);
    _guard->attachTo(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_sidebar);
    row->addWidget(_content, 1);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The first download of a new account runs behind the home; a strip tells it goes on.
    _banner->setObjectName(QStringLiteral("FirstDownloadBanner"));
    _banner->setAutoFillBackground(true);
    {
        QPalette pal = _banner->palette();
        pal.setColor(QPalette::Window, kit::withOpacity(kit::primaryColor(), 0.12));
        _banner->setPalette(pal);
        auto *b = new QHBoxLayout(_banner);
        b->setContentsMargins(24, 8, 24, 8);
        b->setSpacing(12);
        b->addWidget(new kit::RotatingDotsLoader(20, 4, kit::primaryColor(), 3000, _banner));
        auto *text = new QLabel(kit::loc(QStringLiteral("configure_title")), _banner);
        text->setFont(kit::kitFont(14, 500));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        b->addWidget(text, 1);
        _banner->hide();
    }
    column->addWidget(_banner);
    // The feedback invitation, while its holder allows it (it decides from the stored flags).
    if (_scope.feedback) {
        _feedbackBanner = std::make_shared<FeedbackBannerCubit>(*_scope.feedback);
        _feedbackBanner->initialize();
        _feedbackView = new feedback::HelpUsBecomeBetterBanner(std::nullopt, QMargins(24, 12, 24, 4), _content);
        _feedbackView->setObjectName(QStringLiteral("FeedbackBanner"));
        feedback::bindFeedbackBanner(_feedbackView, *_feedbackBanner, *_scope.feedback, _scope.user);
        column->addWidget(_feedbackView);
        _taskCreated = TasksEventBus::instance().listenTo<TaskCreatedEvent>([this](const TaskCreatedEvent &) {
            auto run = onTaskCreated();
            async::detach(std::move(run), QStringLiteral("Feedback milestone"));
        });
    }
    column->addWidget(_tabs, 1);
    buildTabs();
    // The one-time hints: the tour holder drives the overlay; the add-task hint points at the
    // sidebar's "New task", the desktop's add button.
    if (!_scope.showcases) _ownShowcases = std::make_unique<ShowcasesBloc>();
    _showcases = _scope.showcases ? _scope.showcases : _ownShowcases.get();
    // A tour left running by an earlier home (signed out while a hint showed) starts afresh here.
    _showcases->stop();
    kit::ShowcaseTargets::set(kit::ShowcaseStep::addTaskButton, _sidebar->newTaskItem());
    _showcaseState = _showcases->listen([this](const ShowcasesState &st) {
        const auto *show = std::get_if<ShowcasesShow>(&st);
        if (!show) {
            kit::ShowcasesOverlay::hide();
            return;
        }
        const auto step = show->step == ShowcaseStepKind::addTaskButton ? kit::ShowcaseStep::addTaskButton
                                                                        : kit::ShowcaseStep::calendarDay;
        ShowcasesBloc *tour = _showcases;
        kit::ShowcasesOverlay::show(
                this, step, [tour] { tour->next(); }, [tour] { tour->stop(); });
    });
    QTimer::singleShot(600, this, [this] {
        _adviceArmed = true;
        showAddTaskAdviceIfNeeded();
    });
    // The user's first completed task: confetti at once, and the praise once it has stayed done.
    _firstCompletion =
            TasksEventBus::instance().listenTo<FirstTaskCompletionEvent>([this](const FirstTaskCompletionEvent &e) {
                QWidget *context = tabNavigator(tasks) && _tabs->widget(tasks) ? _tabs->widget(tasks) : this;
                if (e.phase == FirstCompletionPhase::confirmed)
                    kit::CustomOverlaySnackbar::showSuccess(context, kit::loc(QStringLiteral("first_task_completed")),
                                                            std::nullopt, QStringLiteral("assets/icons/confetti.svg"));
                else kit::ConfettiOverlay::show(context);
            });
    _sidebar->profileButton()->setSyncService(_scope.sync);
    // Leaving a list with a typed quick-add draft asks first; search opens over the list.
    connect(_sidebar, &shell::DesktopSidebar::destinationSelected, this, [this](DesktopSidebarDestination d) {
        // Search and the settings dialog open over the page, which keeps its draft.
        if (d == DesktopSidebarDestination::search || d == DesktopSidebarDestination::profile)
            return onDestinationSelected(d);
        whenMayLeave([this, d] { onDestinationSelected(d); });
    });
    // The dialogs open over the page; signing out asks about a typed draft itself.
    connect(_sidebar, &shell::DesktopSidebar::profileAction, this,
            [this](DesktopProfileAction a) { onProfileAction(a); });
    connect(_sidebar, &shell::DesktopSidebar::newTaskRequested, this, &HomeRootScreen::onDesktopAddTask);
    connect(_fab, &HomeFloatingActionButton::addTask, this, &HomeRootScreen::onAddTaskTap);
    // Navigation waits while a capture records or its card waits for an answer.
    connect(voice_ui::watchHomeForVoice(this, _scope), &voice_ui::VoiceCapture::busyChanged, this, [this] {
        if (*_alive) refresh();
    });
    connect(_fab, &HomeFloatingActionButton::addBoard, this, [this] { boards_ui::addBoard(this); });
    connect(_fab, &HomeFloatingActionButton::addProject, this, [this] {
        closeMenus();
        editors::showProjectEditor(this, ProjectsOptions::addProject);
    });
    // The add button keeps to the content's corner from its first layout on.
    _content->installEventFilter(this);
    // The employees page may be missing from this build: its entry then says so.
    const QString later = kit::loc(QStringLiteral("shell_comes_later"));
    if (!employees::employeesPageAvailable())
        _sidebar->setDestinationAvailable(DesktopSidebarDestination::employees, false, later);
    else {
        employees::installColleagueProfileOpener();
        employees::installEmployeeInviteRow();
    }
    // The signed-in user's profile, loaded at once; the settings dialog shows and edits it.
    ensureAccountSettings();
    _fab->raise();

    // A task asked for by an application shortcut.
    _shortcutTasks = ShortcutsService::instance().taskDataStream().listen(
            [this](const ShortcutTaskData &d) { handleShortcutTask(d.taskName, d.listType); });
    if (_scope.addTask) {
        // Every stored task, also the welcome task, is announced to the app (the overview, the
        // statistics and the feedback milestone count it).
        kit::reactToState<AddTaskState>(*_scope.addTask, this, [](const AddTaskState &s) {
            if (std::holds_alternative<SuccessAddTaskState>(s)) TasksEventBus::instance().fire<TaskCreatedEvent>();
        });
    }
    if (_scope.auth) {
        // A new account arrives here while its first download still runs.
        if (std::holds_alternative<SuccessVerifyUserState>(_scope.auth->state())) {
            _banner->show();
            _bannerShown = true;
        }
        kit::reactToState<AuthState>(*_scope.auth, this, [this](const AuthState &s) {
            if (std::holds_alternative<SuccessProcessAllState>(s) || std::holds_alternative<ErrorAuthState>(s))
                _banner->hide();
            // An account action that failed (the profile could not be changed or deleted).
            if (std::holds_alternative<ErrorUserState>(s))
                kit::CustomOverlaySnackbar::showError(this, kit::loc(QStringLiteral("qa_unknown_error")));
            if (std::holds_alternative<SuccessLogOutState>(s)) {
                // Signed out (or the account is gone): back to the start page.
                replaceWholeStack(kit::Navigator::rootOf(this), makeStartRoute(routes::onboarding));
            }
        });
    }
    if (_scope.navigation) {
        kit::rebuildOnState<NavigationState>(*_scope.navigation, this, [this](const NavigationState &s) {
            const auto *page = std::get_if<InitialNavigationState>(&s);
            if (!page) return;
            _multiChoice = page->isMultiChoice;
            _dragLock = page->isDragLocked;
            if (page->index != _currentTab) {
                _currentTab = page->index;
                if (page->index <= settings) _lastMainTab = page->index;
            }
            showTab(_currentTab);
        });
    }
    if (_scope.snapBarRedirect) {
        // The action of a created task's report: the Inbox, or the tasks given to the performer.
        SnapBarRedirectBloc *redirect = _scope.snapBarRedirect;
        kit::reactToState<SnapBarRedirectState>(*redirect, this, [this, redirect](const SnapBarRedirectState &s) {
            const auto *tapped = std::get_if<SnackBarTappedState>(&s);
            if (!tapped) return;
            TaskArgument list(TaskType::unassembled);
            if (tapped->person) {
                TaskListPerson person;
                person.login = tapped->person->email;
                person.email = tapped->person->email;
                person.name = tapped->person->name;
                list = TaskArgument(TaskType::byMe, person);
            }
            onTabTapped(tasks, true);
            const auto argument = std::make_shared<const TaskArgument>(list);
            QPointer<HomeRootScreen> self(this);
            QTimer::singleShot(0, this, [self, argument] {
                if (!self) return;
                self->tabNavigator(tasks)->push(
                        makeTabRoute(QStringLiteral("/task_list_screen"),
                                     QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(argument)}}));
            });
            redirect->add(SnapBarRedirectConsumedEvent{});
        });
    }
    if (_scope.deepLinks) {
        kit::reactToState<DeepLinkState>(*_scope.deepLinks, this, [this](const DeepLinkState &link) {
            if (std::holds_alternative<InitialDeepLinkState>(link)) return;
            whenMayLeave([this, link] { openDeepLink(link); });
        });
    }
    if (_scope.notifications) {
        kit::reactToState<NotificationState>(*_scope.notifications, this, [this](const NotificationState &n) {
            whenMayLeave([this, n] { openNotification(n); });
        });
    }
    if (_scope.sync && _scope.noInternet) {
        AuthBloc *auth = _scope.auth;
        _syncUi = std::make_unique<SyncUiHandler>(
                *_scope.sync, *_scope.noInternet,
                [auth](QWidget *screen, const InviteInfo &invite) { return openInviteDialog(screen, invite, auth); });
        _syncUi->initialize(this);
    }
    refresh();
    auto start = startUp(firstFullSync);
    async::detach(std::move(start), QStringLiteral("Home start-up"));
}

void HomeRootScreen::whenMayLeave(std::function<void()> go) {
    quick_add::DesktopQuickAddNavigationGuard::whenMayLeave(this, std::move(go));
}

void HomeRootScreen::openDeepLink(const DeepLinkState &s) {
    if (std::holds_alternative<OpenStudyState>(s)) {
        if (_currentTab <= settings) _lastMainTab = _currentTab;
        onTabTapped(training, true);
        return;
    }
    if (std::holds_alternative<InitialDeepLinkState>(s)) return;
    if (_currentTab != today) onTabTapped(today);
    if (const auto *t = std::get_if<OpenTaskState>(&s)) {
        auto open = task_details::openTaskByUid(this, t->task.uid);
        async::detach(std::move(open), QStringLiteral("Open a linked task"));
    } else if (const auto *b = std::get_if<OpenBoardState>(&s)) {
        onTabTapped(boards);
        if (b->cardUid.isEmpty())
            tabNavigator(boards)->pushNamed(boards_ui::kanbanRoute(),
                                            boards_ui::boardArguments(b->boardUid.toUpper(), {}));
        else card_details::openCardRoute(this, QVariantMap{{QStringLiteral("card"), b->cardUid}});
    } else if (const auto *p = std::get_if<OpenProjectState>(&s)) {
        onTabTapped(tasks);
        kit::Navigator *nav = tabNavigator(tasks);
        nav->push(makeTabRoute(QStringLiteral("/project_tasks"),
                               QVariantMap{{QStringLiteral("project"), p->projectUid.toUpper()}}));
        if (!p->taskUid.isEmpty()) {
            auto open = task_details::openTaskByUid(this, p->taskUid.toUpper());
            async::detach(std::move(open), QStringLiteral("Open a linked task"));
        }
    } else if (std::holds_alternative<OpenCreateVoiceTaskState>(s)) {
        if (auto *voice = findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture")))
            async::detach(voice->startVoiceTaskFromShortcut(true), QStringLiteral("voice link"));
    } else if (const auto *c = std::get_if<OpenCreateTaskState>(&s)) {
        // The add-task sheet, for the kind of list the link names (a project by its name and uid).
        if (taskCreationIsOpen()) return;
        auto job = showAddTaskBottomSheet(c->type, QString(), c->name.value_or(QString()), c->uid.value_or(QString()));
        async::detach(std::move(job), QStringLiteral("New task from a link"));
    }
}

void HomeRootScreen::openNotification(const NotificationState &s) {
    if (std::holds_alternative<OpenMainPageState>(s)) {
        for (int i = today; i <= settings; ++i)
            if (auto *nav = tabNavigator(i))
                nav->popUntil([nav](kit::Route *r) { return r == nav->history().front(); });
        if (_scope.navigation) {
            _scope.navigation->add(OpenTodayPage{QDateTime::currentDateTime()});
            _scope.navigation->add(UpdateIndexEvent{today});
        }
        return;
    }
    const auto *o = std::get_if<OpenObjectByNotificationState>(&s);
    if (!o) return;
    kit::Navigator *here = _currentTab <= settings ? tabNavigator(_currentTab) : nullptr;
    switch (o->type) {
    case NotificationType::task:
        if (here) {
            auto open = task_details::openTaskByNotification(this, o->uid);
            async::detach(std::move(open), QStringLiteral("Open a task from a notification"));
        }
        break;
    case NotificationType::card:
    case NotificationType::board:
    case NotificationType::project: {
        if (!here) break;
        const int tab = o->type == NotificationType::project ? tasks : boards;
        if (_currentTab != tab) onTabTapped(tab);
        QPointer<HomeRootScreen> self(this);
        auto push = [self, tab](const QString &route, const QVariantMap &args) {
            if (!self) {
                Completer<QVariant> gone;
                gone.complete(QVariant());
                return gone;
            }
            if (route == QStringLiteral("/card_details")) return card_details::openCardRoute(self, args);
            // A board opens on the Boards tab's own kanban page.
            if (route == boards_ui::kanbanRoute())
                return self->tabNavigator(tab)->pushNamed(
                        route,
                        boards_ui::boardArguments(args.value(QStringLiteral("board")).toString(),
                                                  args.value(QStringLiteral("name")).toString()));
            return self->tabNavigator(tab)->push(self->makeTabRoute(route, args));
        };
        auto open = task_details::openNotificationTarget(this, o->type, o->uid, push);
        async::detach(std::move(open), QStringLiteral("Open a notification's object"));
        break;
    }
    case NotificationType::productivity: {
        // One course screen at a time, however often it is asked for; it opens once the tab shows.
        static bool opening = false;
        if (!here || opening) break;
        opening = true;
        onTabTapped(settings);
        auto open = [](QPointer<HomeRootScreen> self) -> QCoro::Task<> {
            auto wait = TimerSource::instance().delay(500);
            co_await std::move(wait);
            if (self)
                if (kit::Navigator *nav = self->tabNavigator(settings)) {
                    Completer<QVariant> closed = nav->push(makeTabRoute(QStringLiteral("/productivity"), {}));
                    co_await closed;
                }
            opening = false;
        };
        async::detach(open(this), QStringLiteral("Open the productivity course"));
        break;
    }
    case NotificationType::tomorrow:
        if (_scope.navigation) _scope.navigation->add(OpenTodayPage{QDateTime::currentDateTime().addSecs(86400)});
        break;
    }
}

HomeRootScreen::~HomeRootScreen() {
    *_alive = false;
    task_details::OpenFromNotificationHelper::releaseAll();
    employees::shellEmployeesViewState()->reset();
    _taskCreated.cancel();
    _firstCompletion.cancel();
    _showcaseState.cancel();
    kit::ShowcasesOverlay::hide();
    _shortcutTasks.cancel();
    _presenceOnSync.cancel();
    // The scope may already be gone: what the home stops was copied when it started.
    if (_stopReminders) _stopReminders();
    if (_presence) {
        auto leave = _presence->disconnect();
        async::detach(std::move(leave), QStringLiteral("Presence disconnect"));
    }
    if (_syncUi) _syncUi->dispose();
    // The profile holder may still be loading: it goes once it has closed.
    if (_account) {
        auto finish = [](AccountSettingsBloc *bloc) -> QCoro::Task<> {
            auto close = bloc->close();
            co_await std::move(close);
            delete bloc;
        };
        async::detach(finish(_account.release()), QStringLiteral("Profile holder close"));
    }
}

void HomeRootScreen::connectPresence() {
    if (!_presence) return;
    auto join = _presence->connect();
    async::detach(std::move(join), QStringLiteral("Presence connect"));
}

kit::Route *HomeRootScreen::makeTabRoute(const QString &name, const QVariant &arguments) {
    return new kit::PageRoute(
            name, [name, arguments](QWidget *parent) { return placeholderPage(name, arguments, parent); }, arguments);
}

void HomeRootScreen::buildTabs() {
    for (int i = 0; i < kTabs; ++i) {
        auto *stack = new QStackedWidget(_tabs);
        stack->setObjectName(QStringLiteral("TabStack%1").arg(i));
        _tabs->addWidget(stack);
        auto *nav = new kit::Navigator(stack, this);
        nav->setObjectName(QStringLiteral("TabNavigator%1").arg(i));
        // The settings tab opens every settings page in place, as the settings dialog does.
        if (i == settings)
            for (const QString &r : settings::builtSettingsRoutes())
                if (r != QStringLiteral("/"))
                    nav->addRoute(r, [this, r](const QVariant &args, QWidget *parent) {
                        return settings::buildDesktopSettingsRoute(r, args, false, settingsEnvironment(), parent);
                    });
        for (const QString &r : kTabRoutes)
            nav->addRoute(r, [r](const QVariant &args, QWidget *parent) { return placeholderPage(r, args, parent); });
        const QString title = kit::loc(QString::fromLatin1(kTabTitles[i]));
        _pendingRoots[i] = [this, nav, i] {
            nav->push(new kit::PageRoute(QStringLiteral("/"), [this, i](QWidget *parent) -> QWidget * {
                // The page made ahead, out of sight (see buildNextTabRoot), else one made now.
                if (QWidget *made = _preparedRoots[i].data()) {
                    _preparedRoots[i] = nullptr;
                    return made;
                }
                return _rootPages[i](parent);
            }));
        };
        _rootPages[i] = [this, i, title](QWidget *parent) -> QWidget * {
            if (i == independent) return new QWidget(parent); // an empty box filling the area
            // The settings overview, under the pages pushed on the tab (the employees page, the
            // productivity course).
            if (i == settings) {
                return settings::buildDesktopSettingsRoute(QStringLiteral("/"), {}, false, settingsEnvironment(),
                                                           parent);
            }
            shell::DesktopCollapsibleSidebar *panel = nullptr;
            shell::DesktopSidebarToggleButton *toggle = nullptr;
            tasks_pages::TabRootParts parts;
            if (i == tasks) parts = tasks_pages::makeTasksRoot(parent, _buildingInSteps);
            if (i == training)
                if (auto t = training::makeTrainingRoot(parent, {[this] { onTabTapped(calendar); }}); t.body)
                    parts = {t.panel, t.body, t.header};
            if (i == boards)
                if (auto b = boards_ui::makeBoardsRoot(parent); b.body) parts = {b.panel, b.body, b.header};
            if (i == calendar) {
                parts = calendar::makeCalendarRoot(parent);
                // The calendar has the invitation between its header and its views.
                if (auto *page = qobject_cast<calendar::CalendarPage *>(parts.body);
                    page && _feedbackBanner && _scope.feedback) {
                    page->attachFeedbackBanner(*_feedbackBanner, *_scope.feedback, _scope.user);
                    _calendarHasBanner = true;
                    if (_feedbackView) _feedbackView->setSuppressed(_currentTab == calendar);
                }
            }
            if (i == today)
                parts = tasks_pages::makeTodayRoot(
                        parent,
                        [this](std::shared_ptr<const TaskArgument> a) {
                            // A section chosen beside Today opens its list on the Tasks tab.
                            // The list goes on the tab's page while the tab is hidden, so
                            // that the tab shows once, with that page and list (its root
                            // page is not shown on the way). The page is made and styled in
                            // this turn and the tab shows in the next, so that neither turn
                            // holds the window for both.
                            kit::Navigator *nav = tabNavigator(tasks);
                            const bool away = _currentTab != tasks;
                            if (away && _built) ensureTabRoot(tasks);
                            if (away && nav->history().empty()) onTabTapped(tasks);
                            if (!(nav->history().size() > 1 && tasks_pages::showOnTasksRoot(nav->top()->widget(), a)))
                                nav->push(makeTabRoute(
                                        QStringLiteral("/task_list_screen"),
                                        QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(a)}}));
                            if (_currentTab == tasks) return;
                            if (nav->top() && nav->top()->widget()) nav->top()->widget()->ensurePolished();
                            // Another tab chosen in between wins.
                            const int change = _tabChangeCount;
                            QTimer::singleShot(0, this, [this, change] {
                                if (_tabChangeCount == change && _currentTab != tasks) onTabTapped(tasks);
                            });
                        },
                        _buildingInSteps);
            // The board's and the calendar's content read as one column beside the side column:
            // their header's line first, then the board's columns or the shown view.
            if ((i == boards || i == calendar) && parts.body) kit::a11y::setReadingColumn(parts.body);
            QWidget *page = panelPage(title, panel, toggle, parent, parts);
            panel->setCollapsed(sidebarCollapsed());
            toggle->setCollapsed(sidebarCollapsed());
            connect(toggle, &QAbstractButton::clicked, this, &HomeRootScreen::toggleSidebar);
            _panels.push_back(panel);
            _toggles.push_back(toggle);
            for (auto *pane : page->findChildren<tasks_pane::DesktopTasksPane *>()) pane->setNarrowWindow(_narrow);
            return page;
        };
        if (i == boards) boards_ui::installBoardsRoutes(nav);
        if (i == today || i == tasks) {
            search_ui::installSearchRoute(nav, i);
            // A board found by the tab's search opens on the tab itself.
            boards_ui::installKanbanRoute(nav, i);
        }
        if (i == tasks) connect(nav, &kit::Navigator::changed, this, &HomeRootScreen::onTasksPageChanged);
        connect(nav, &kit::Navigator::changed, this, [this, nav] {
            if (_override && nav->top() && nav->top()->name() == QStringLiteral("/")) _override.reset();
            // A page pushed while the window is narrow comes with its side panels given way.
            if (_narrow) applySidePanels();
            refresh();
        });
        _navigators[i] = nav;
    }
    // The tabs' pages are built one per turn of the loop, the shown tab's first, so that the shell
    // shows at once and the window is not held while all of them are made. A tab asked for before
    // its turn is built then, whole.
    kit::inTurnOfItsOwn(this, [this] {
        _built = true;
        buildNextTabRoot();
    });
}

void HomeRootScreen::ensureTabRoot(int tab) const {
    if (tab < 0 || tab >= kTabs || !_pendingRoots[tab]) return;
    auto build = std::move(_pendingRoots[tab]);
    _pendingRoots[tab] = nullptr;
    build();
}

void HomeRootScreen::buildNextTabRoot() {
    for (int k = -1; k < kTabs; ++k)
        if (const int i = k < 0 ? _currentTab : k; i >= 0 && i < kTabs && _pendingRoots[i]) {
            // A page comes in three turns: made out of sight, then styled, then put in its tab
            // (shown there when its tab is). It may leave its parts that are not seen at once to
            // turns of their own; they come after it is in its tab, and before the next tab's page.
            if (!_preparedRoots[i]) {
                _buildingInSteps = true;
                _preparedRoots[i] = _rootPages[i](_tabs->widget(i));
                _buildingInSteps = false;
                // Out of sight until its tab takes it, also when the tab shows meanwhile.
                if (QWidget *page = _preparedRoots[i].data()) page->hide();
            }
            kit::inTurnBeforeOthers(this, [this, i] {
                if (QWidget *page = _preparedRoots[i].data()) page->ensurePolished();
                kit::inTurnBeforeOthers(this, [this, i] {
                    ensureTabRoot(i);
                    kit::inTurnOfItsOwn(this, [this] { buildNextTabRoot(); });
                });
            });
            return;
        }
}

kit::Navigator *HomeRootScreen::tabNavigator(int tab) const {
    if (tab < 0 || tab >= kTabs) return nullptr;
    ensureTabRoot(tab);
    return _navigators[tab];
}

DesktopSidebarDestination HomeRootScreen::selectedDestination() const {
    switch (_currentTab) {
    case calendar: return DesktopSidebarDestination::calendar;
    case boards: return DesktopSidebarDestination::boards;
    case settings:
        return _override == DesktopSidebarDestination::employees ? DesktopSidebarDestination::employees
                                                                 : DesktopSidebarDestination::profile;
    case training: return DesktopSidebarDestination::education;
    case independent: return DesktopSidebarDestination::profile;
    default: return DesktopSidebarDestination::tasks;
    }
}

void HomeRootScreen::setFabInputs(const FabInputs &overrides) {
    _fabExtra = overrides;
    refresh();
}

void HomeRootScreen::refresh() {
    _sidebar->setSelectedDestination(selectedDestination());
    // A screen reader names the page (which takes the keys when nothing inside has them) after
    // the destination it shows.
    if (auto *item = _sidebar->item(_sidebar->selectedDestination()); item && accessibleName() != item->label())
        setAccessibleName(item->label());
    // A voice capture disables navigation as the drag lock does, but only the drag lock keeps the
    // marked destination's and "New task"'s backgrounds.
    const auto *voice = findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture"));
    const bool capturing = voice && voice->busy();
    _sidebar->setInteractive(!_dragLock && !capturing);
    _sidebar->setKeepDisabledBackground(_dragLock && !capturing);
    _sidebar->setNewTaskEnabled(!_multiChoice);
    FabInputs in = _fabExtra;
    in.tab = _currentTab;
    in.show = !_override.has_value();
    // What the Tasks and Boards tabs show comes from their navigators' top pages.
    if (_currentTab == tasks || _currentTab == boards) {
        kit::Route *top = tabNavigator(_currentTab)->top();
        const QString name = top ? top->name() : QString();
        in.tasksScreen = in.tasksScreen || name == QStringLiteral("/task_list_screen") ||
                name == QStringLiteral("/project_tasks");
        in.kanbanScreen = in.kanbanScreen || name == QStringLiteral("/kanban_screen");
        in.tagsAndColorsScreen = in.tagsAndColorsScreen || name == QStringLiteral("/tags_and_colors");
        if (top && !in.listType) {
            const QVariant type = top->arguments().toMap().value(QStringLiteral("taskType"));
            if (type.isValid()) in.listType = type.toInt();
        }
    }
    // The sidebar's "New task" adds tasks on the desktop: there is no add button on Boards or the
    // Employees page, and it does not show on Today, on an open task list of the Tasks tab or
    // during a multi-choice. A voice capture keeps it in every case.
    if (!in.captureActive) {
        const bool absent = _currentTab == boards || _override == DesktopSidebarDestination::employees;
        const bool listOpen = _currentTab == tasks && in.tasksScreen;
        if (absent || _currentTab == today || listOpen || _multiChoice) in.show = false;
    }
    _fab->setForm(chooseFabForm(in));
    placeFab();
}

void HomeRootScreen::placeFab() {
    // Placed by the width it has now, so its right edge sits 32 from the corner also while the
    // width still animates from the form of the tab before (the animation keeps that edge):
    // placing it by the width it will have left it one width short of the corner.
    const int w = _fab->width();
    _fab->setGeometry(_content->width() - 32 - w, _content->height() - 32 - 60, w, 60);
    _fab->setVisible(_fab->form() != FabForm::hidden);
    _fab->raise();
}

void HomeRootScreen::showTab(int index) {
    // While the home is being made its pages wait for their turn (see buildTabs).
    if (_built) ensureTabRoot(index);
    // The keys the tab left held (its list) go with it: the stack would hand them to the first
    // field of the tab shown (its quick add, which then unfolds) before that tab's list takes them.
    if (index != _tabs->currentIndex())
        if (QWidget *held = QApplication::focusWidget();
            held && _tabs->currentWidget() && _tabs->currentWidget()->isAncestorOf(held))
            held->clearFocus();
    _tabs->setCurrentIndex(index);
    if (_feedbackView) _feedbackView->setSuppressed(index == calendar && _calendarHasBanner);
    refresh();
}

void HomeRootScreen::closeMenus() {
    kit::GlassMenuOverlayRegistry::hideAll();
    // The menus of the window (the profile menu, pop-up menus) sit on the root navigator above
    // this page.
    if (kit::Navigator *root = kit::Navigator::rootOf(this)) {
        kit::Route *self = kit::Route::of(this);
        root->popUntil([self](kit::Route *r) { return !r->isPopup() || r == self; });
    }
}

void HomeRootScreen::onTabTapped(int index, bool needPop) {
    if (index < 0 || index >= kTabs) return;
    ++_taskPageChangeCount;
    if (_scope.navigation) {
        const auto *page = std::get_if<InitialNavigationState>(&_scope.navigation->state());
        if (!page || page->isMultiChoice || !page->selectedTasks.isEmpty() || page->taskType || page->isDragLocked)
            _scope.navigation->add(UpdateMultiChoiceEvent{false, {}, std::nullopt});
    }
    if (index == _currentTab) needPop = true;
    closeMenus();
    if (_showcases) _showcases->stop();
    if (index == today && index != _currentTab) QTimer::singleShot(600, this, [this] { showAddTaskAdviceIfNeeded(); });
    // The Calendar tab chosen again: the stored view is not applied anew, and a calendar away from
    // today's period goes back to it.
    if (index == calendar && needPop) calendar::calendarTabChosenAgain(_scope.navigation);
    ++_tabChangeCount;
    _override.reset();
    _currentTab = index;
    if (index <= settings) _lastMainTab = index;
    _multiChoice = false;
    _dragLock = false;
    if (_scope.navigation) _scope.navigation->add(UpdateIndexEvent{index});
    showTab(index);
    if (needPop) {
        kit::Navigator *nav = tabNavigator(index);
        nav->popUntil([nav](kit::Route *r) { return r == nav->history().front(); });
    }
    refresh();
}

void HomeRootScreen::back() { back(true); }

void HomeRootScreen::back(bool closeAtRoot) {
    if (_multiChoice) {
        if (_scope.navigation) _scope.navigation->add(UpdateMultiChoiceEvent{false, {}, std::nullopt});
        _multiChoice = false;
        refresh();
        return;
    }
    if (kit::GlassMenuOverlayRegistry::menuIsOpened()) {
        kit::GlassMenuOverlayRegistry::hideAll();
        return;
    }
    if (auto *voice = findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture")); voice && voice->backAction())
        return;
    if (kit::Navigator *root = kit::Navigator::rootOf(this); root && root->top() && root->top()->isPopup()) {
        root->pop();
        return;
    }
    kit::Navigator *nav = currentTabNavigator();
    if (nav && nav->canPop()) {
        whenMayLeave([this] {
            if (kit::Navigator *n = currentTabNavigator(); n && n->canPop()) n->pop();
        });
        return;
    }
    if (_currentTab == independent) {
        onTabTapped(_lastMainTab);
        return;
    }
    // Escape, Alt+Left and the mouse's back button are no "back" out of the window on the
    // desktop: at the root they do nothing (the window's close button and the tray close it).
    if (!closeAtRoot) return;
    Q_EMIT closeWindowRequested();
    if (_scope.closeWindow) _scope.closeWindow();
}

void HomeRootScreen::toggleSidebar() {
    if (_dragLock) return;
    // The panels stay as they are while a voice capture or its card is on screen.
    if (auto *voice = findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture")); voice && voice->busy())
        return;
    // While the window is narrow the toggle shows the panels for now; widening forgets it.
    if (_narrow) _narrowShown = !_narrowShown;
    else _collapsed = !_collapsed;
    applySidePanels();
}

void HomeRootScreen::applySidePanels() {
    if (!*_alive) return; // the pages are going with the home
    const bool collapsed = sidebarCollapsed();
    for (auto *p : _panels) p->setCollapsed(collapsed);
    for (auto *t : _toggles) t->setCollapsed(collapsed);
    for (auto *pane : findChildren<tasks_pane::DesktopTasksPane *>()) pane->setNarrowWindow(_narrow);
    // The navigation column of a list page pushed on a tab, and its page's own toggle.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property("velGivesWayWhenNarrow").toBool()) {
            w->setVisible(!_narrow || _narrowShown);
            if (QWidget *page = w->parentWidget())
                for (auto *t :
                     page->findChildren<shell::DesktopSidebarToggleButton *>(QStringLiteral("ListPageSidebarToggle")))
                    t->setCollapsed(!w->isVisibleTo(page));
        }
}

void HomeRootScreen::onDestinationSelected(DesktopSidebarDestination d) {
    if (_dragLock) return;
    switch (d) {
    case DesktopSidebarDestination::tasks: onTabTapped(today, true); break;
    case DesktopSidebarDestination::calendar: onTabTapped(calendar); break;
    case DesktopSidebarDestination::boards: onTabTapped(boards); break;
    case DesktopSidebarDestination::employees:
        // The employees page on the settings tab, with the selection the shell keeps (nothing
        // while this build has no employee services: the item says so).
        if (_override == d || !employees::employeesPageAvailable()) break;
        // From the tab's root, so that closing the page brings the tab back to it.
        onTabTapped(settings, true);
        _override = d;
        tabNavigator(settings)->push(
                makeTabRoute(QStringLiteral("/employee_settings_screen"),
                             QVariantMap{{QStringLiteral("macEmployeesViewState"),
                                          QVariant::fromValue(employees::shellEmployeesViewState())}}));
        refresh();
        break;
    case DesktopSidebarDestination::search: openDesktopSearch(); break;
    case DesktopSidebarDestination::education:
        runMoreMenuAction(QStringLiteral("start"), [this] {
            if (_currentTab <= settings) _lastMainTab = _currentTab;
            onTabTapped(training, true);
        });
        break;
    case DesktopSidebarDestination::profile:
        runMoreMenuAction(QStringLiteral("settings"), [this] { openSettingsDialog(); });
        break;
    }
}

void HomeRootScreen::runMoreMenuAction(const QString &action, const std::function<void()> &run) {
    // A failed navigation is logged and goes no further.
    try {
        run();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[HomeRoot.moreMenu] navigation failed action=MoreMenuAction.") + action,
                       QString::fromUtf8(e.what()));
    }
}

Completer<QVariant> HomeRootScreen::openDesktopSearch() {
    const auto *voice = findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture"));
    if (_dragLock || (voice && voice->busy())) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    // The search dialog over the page; a chosen list shows in the Tasks tab. A second
    // request while it is open is ignored by the dialog.
    QPointer<HomeRootScreen> self(this);
    Completer<QVariant> closed = search_ui::showDesktopSearchDialog(this);
    closed.then([self](const QVariant &v) {
        if (!self || !v.canConvert<search_ui::DesktopSearchResult>()) return;
        const auto result = v.value<search_ui::DesktopSearchResult>();
        if (!result.argument && !result.boardUid.isEmpty())
            return self->whenMayLeave([self, result] {
                if (!self) return;
                self->onTabTapped(boards, true);
                self->tabNavigator(boards)->pushNamed(boards_ui::kanbanRoute(),
                                                      boards_ui::boardArguments(result.boardUid, result.boardName));
            });
        if (!result.argument) return;
        const auto argument = std::make_shared<const TaskArgument>(*result.argument);
        self->whenMayLeave([self, argument] {
            if (!self) return;
            self->onTabTapped(tasks, true);
            QTimer::singleShot(0, self, [self, argument] {
                if (!self) return;
                self->tabNavigator(tasks)->push(
                        makeTabRoute(QStringLiteral("/task_list_screen"),
                                     QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(argument)}}));
            });
        });
    });
    return closed;
}

void HomeRootScreen::onProfileAction(DesktopProfileAction action) {
    switch (action) {
    case DesktopProfileAction::settings:
        runMoreMenuAction(QStringLiteral("settings"), [this] { openSettingsDialog(); });
        break;
    case DesktopProfileAction::statistics:
        runMoreMenuAction(QStringLiteral("statistic"), [this] { statistics::openStatisticsDialog(this); });
        break;
    case DesktopProfileAction::logout: {
        auto ask = confirmLogout();
        async::detach(std::move(ask), QStringLiteral("Log out"));
        break;
    }
    }
}

QCoro::Task<> HomeRootScreen::confirmLogout() {
    if (_logoutAsking || !_scope.auth) co_return;
    const std::shared_ptr<bool> alive = _alive;
    // A typed quick-add draft is asked about before the question of signing out.
    auto mayLeave = _guard->canLeave();
    if (!co_await std::move(mayLeave) || !*alive || _logoutAsking) co_return;
    _logoutAsking = true;
    // The confirmation sends the sign-out itself, also when this screen has gone meanwhile.
    auto ask = settings::showLogoutConfirmation(this, _scope);
    co_await std::move(ask);
    if (!*alive) co_return;
    _logoutAsking = false;
}

void HomeRootScreen::ensureAccountSettings() {
    if (_account || !_scope.makeAccountSettings) return;
    _account = _scope.makeAccountSettings();
    if (_account) _account->add(LoadCurrentUserPropertiesEvent{});
}

settings::SettingsEnvironment HomeRootScreen::settingsEnvironment() {
    settings::SettingsEnvironment env;
    env.scope = &_scope;
    // A returning user's home can be built before the program's holders are wired: the profile
    // holder then comes with the first opening of the settings.
    ensureAccountSettings();
    env.account = _account.get();
    env.feedbackBanner = _feedbackBanner.get();
    QPointer<HomeRootScreen> self(this);
    env.onLogout = [self] {
        if (!self) return;
        auto ask = self->confirmLogout();
        async::detach(std::move(ask), QStringLiteral("Log out"));
    };
    return env;
}

void HomeRootScreen::openSettingsDialog() {
    if (_settingsOpen) return;
    _settingsOpen = true;
    QPointer<HomeRootScreen> self(this);
    Completer<QVariant> closed = settings::showDesktopSettingsDialog(this, settingsEnvironment());
    auto watch = [](QPointer<HomeRootScreen> self, Completer<QVariant> closed) -> QCoro::Task<> {
        co_await closed;
        if (self) self->_settingsOpen = false;
    };
    async::detach(watch(self, closed), QStringLiteral("Settings dialog"));
}

void HomeRootScreen::onResumed() {
    TasksEventBus::instance().fire<TaskListFocusedChangedAppEvent>();
    TasksEventBus::instance().fire<TaskListUpdatedEvent>();
    if (_scope.syncSignals) {
        _scope.syncSignals->recover();
    } else if (_scope.sync) {
        auto run = [](SyncService *sync) -> QCoro::Task<> {
            try {
                auto job = sync->sync(SyncRequest{});
                co_await std::move(job);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("[HomeRoot.resume] sync failed after local refresh"),
                               QString::fromUtf8(e.what()));
            }
        };
        auto job = run(_scope.sync);
        async::detach(std::move(job), QStringLiteral("Resume sync"));
    }
    connectPresence();
    Q_EMIT resumedHandled();
}

void HomeRootScreen::handleShortcutTask(const QString &taskName, const QString &listType) {
    if (taskName == QStringLiteral("voice") && listType == QStringLiteral("voice")) {
        if (auto *voice = findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture")))
            async::detach(voice->startVoiceTaskFromShortcut(), QStringLiteral("voice shortcut"));
        return;
    }
    if (taskName.isEmpty()) return;
    if (_currentTab != today) onTabTapped(today);
    int creationType = 0;
    bool smart = false;
    if (_scope.settings) {
        const SettingValue type = _scope.settings->getParameter(SettingsArgument::createWidgetType);
        if (const auto *v = std::get_if<qint64>(&type)) creationType = int(*v);
        const SettingValue smartInput = _scope.settings->getParameter(SettingsArgument::smartInput);
        if (const auto *v = std::get_if<qint64>(&smartInput)) smart = *v == 1;
    }
    const OutsideTask task =
            outsideTaskFromText(taskName, creationType, smart, kit::language(), Clock::instance().now());
    if (_scope.createTask) _scope.createTask(task);
}

QCoro::Task<> HomeRootScreen::startUp(bool firstFullSync) {
    const std::shared_ptr<bool> alive = _alive;
    // The app-wide holders read what the shell's pages show.
    if (_scope.navigation) _scope.navigation->add(UpdateIndexEvent{today});
    if (_scope.main) _scope.main->add(LoadMainDataEvent{});
    if (!_employees) _employees = employees::sharedEmployeesBloc();
    if (_employees) _employees->add(LoadAllEmployeesFromDbEvent{});
    if (_scope.projects) _scope.projects->add(LoadProjectsEvent{});
    // The catalogue loads when it is made; one the Boards tab made before is loaded again.
    if (!_boards && boards_ui::available()) {
        const bool existed = boards_ui::sharedBoardsBlocExists();
        _boards = boards_ui::boardsBloc();
        if (existed) _boards->add(LoadBoardsEvent{});
    }
    if (_scope.markers) _scope.markers->add(LoadMarkersEvent{});
    if (_scope.tags) _scope.tags->add(LoadTagsEvent{});
    // The live account: reminders, presence (again after every finished sync), then the first
    // sync, run by the change-signal listener when there is one.
    if (_scope.startReminders) _scope.startReminders();
    _stopReminders = _scope.stopReminders;
    _presence = _scope.presence;
    connectPresence();
    if (_scope.presence && _scope.sync) {
        _presenceOnSync = _scope.sync->listenSyncEvents([this, alive](const SyncEvents &event) {
            if (*alive && std::holds_alternative<SyncFinishedEvent>(event)) connectPresence();
        });
    }
    if (_scope.syncSignals) {
        _scope.syncSignals->start(firstFullSync);
    } else if (_scope.sync) {
        SyncRequest request;
        request.isFullSync = firstFullSync;
        request.isInit = firstFullSync;
        auto job = _scope.sync->sync(request);
        async::detach(std::move(job), QStringLiteral("Initial sync"));
    }
    // The first week's usage events.
    if (_scope.settings && _scope.analytics)
        reportLaunchDay(*_scope.settings, *_scope.analytics, Clock::instance().now());
    // An add-task draft left from the last run.
    auto drafts = readAddTaskData();
    co_await std::move(drafts);
}

QCoro::Task<> HomeRootScreen::readAddTaskData() {
    if (!_scope.drafts) co_return;
    const std::shared_ptr<bool> alive = _alive;
    AddTaskStorage *drafts = _scope.drafts;
    auto read = drafts->readTask();
    const std::optional<AddTaskData> draft = co_await std::move(read);
    if (!*alive || !draft) co_return;
    if (draft->name.value_or(QString()).isEmpty()) {
        auto clear = drafts->clearData();
        co_await std::move(clear);
        co_return;
    }
    // After the first frame, in the Today tab's context, and never under the typing.
    auto frame = async::yieldToLoop();
    co_await frame;
    auto quiet = kit::waitUntilTypingStops();
    co_await std::move(quiet);
    if (!*alive || taskCreationIsOpen()) co_return;
    // A quick-add row that is being written in owns the stored draft now (it writes its own).
    for (auto *row : findChildren<quick_add::DesktopQuickAddTask *>())
        if (row->isExpanded() || row->session().hasDraftInput()) co_return;
    const std::optional<QuickAddServices> services = quick_add::appQuickAddServices();
    if (!services) co_return;
    _addTaskOpening = true;
    quick_add::AddTaskSheetInputs inputs;
    inputs.makeForm = makeListQuickAdd;
    if (SnapBarRedirectBloc *redirect = _scope.snapBarRedirect)
        inputs.onRedirect = [redirect](std::optional<Persons> p) { redirect->add(SnapBarRedirectTappedEvent{p}); };
    inputs.argument = TaskArgument(TaskType::unassembled);
    inputs.fromDraft = true;
    auto show = quick_add::showAddTaskModal(this, *services, inputs);
    co_await std::move(show);
    if (*alive) _addTaskOpening = false;
}

void HomeRootScreen::showAddTaskAdviceIfNeeded() {
    if (!_adviceArmed || _adviceShown || _currentTab != today || !_scope.settings || !isVisible()) return;
    // Not while the welcome cover is over the window.
    for (QWidget *c : window()->findChildren<QWidget *>(QStringLiteral("ReturnWelcomeScreen")))
        if (c->isVisible()) return;
    const SettingValue v = _scope.settings->getParameter(SettingsArgument::showAddTaskAdvice);
    const auto *on = std::get_if<qint64>(&v);
    if (!on || *on != 1) return;
    // The hint dims the page and takes the next click: it waits until the typing stops.
    if (kit::TypingWatch::instance().isTyping()) {
        if (_adviceWaiting) return;
        _adviceWaiting = true;
        auto later = [](HomeRootScreen *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            auto quiet = kit::waitUntilTypingStops();
            co_await std::move(quiet);
            if (!*alive) co_return;
            self->_adviceWaiting = false;
            self->showAddTaskAdviceIfNeeded();
        };
        async::detach(later(this, _alive), QStringLiteral("Add-task hint"));
        return;
    }
    _adviceShown = true;
    _showcases->setSteps({ShowcaseStepKind::addTaskButton});
    _showcases->start();
    auto off = _scope.settings->updateParameter(SettingsArgument::showAddTaskAdvice, qint64(0));
    async::detach(std::move(off), QStringLiteral("showAddTaskAdvice"));
}

bool HomeRootScreen::taskCreationIsOpen() const {
    return _addTaskOpening || quick_add::AddTaskBottomSheet::liveCount() > 0;
}

void HomeRootScreen::onDesktopAddTask() {
    if (taskCreationIsOpen()) return; // a second request never closes the open sheet
    closeMenus();
    _showcases->stop();
    if (_currentTab >= settings) onTabTapped(today);
    auto job = showAddTaskBottomSheet();
    async::detach(std::move(job), QStringLiteral("New task"));
}

void HomeRootScreen::onAddTaskTap() {
    if (taskCreationIsOpen()) return;
    closeMenus();
    _showcases->stop();
    auto job = showAddTaskBottomSheet();
    async::detach(std::move(job), QStringLiteral("Add task"));
}

QCoro::Task<> HomeRootScreen::showAddTaskBottomSheet(std::optional<int> type, QString taskName, QString projectName,
                                                     QString projectUid) {
    if (taskCreationIsOpen()) co_return;
    const std::optional<QuickAddServices> services = quick_add::appQuickAddServices();
    if (!services) co_return;
    const std::shared_ptr<bool> alive = _alive;
    _addTaskOpening = true;
    // The very first sheet turns its setting off and is reported once it has closed.
    bool firstSheet = false;
    if (SettingsService *settings = _scope.settings) {
        const SettingValue first = settings->getParameter(SettingsArgument::createTaskFirst);
        if (const auto *n = std::get_if<qint64>(&first); n && *n == 1) {
            firstSheet = true;
            try {
                auto write = settings->updateParameter(SettingsArgument::createTaskFirst, qint64(0), false);
                co_await std::move(write);
            } catch (const std::exception &e) {
                logger().warning(QStringLiteral("The first-task setting could not be written: ") +
                                 QString::fromUtf8(e.what()));
            }
            if (!*alive) co_return;
        }
    }
    quick_add::AddTaskSheetInputs inputs;
    inputs.makeForm = makeListQuickAdd;
    if (SnapBarRedirectBloc *redirect = _scope.snapBarRedirect)
        inputs.onRedirect = [redirect](std::optional<Persons> p) { redirect->add(SnapBarRedirectTappedEvent{p}); };
    inputs.taskName = taskName;
    // The list the user is looking at: the quick-add row of the current tab's page has its
    // context (the day, week or month of the Today strip, the open project, tag or colour).
    inputs.argument = TaskArgument(TaskType::unassembled);
    if (_currentTab <= boards) {
        for (auto *row : _tabs->widget(_currentTab)->findChildren<quick_add::DesktopQuickAddTask *>()) {
            if (!row->isVisible()) continue;
            inputs.argument = row->session().argument();
            break;
        }
    }
    // The Calendar tab: the day of the view on show (today inside the shown week or month), in
    // the first colour of the calendar's filter.
    if (_currentTab == calendar)
        if (CalendarCubit *cal = calendar::mainCalendar())
            if (const std::optional<CalendarNewTask> t = calendarNewTask(cal->state(), Clock::instance().now())) {
                inputs.argument =
                        t->marker ? TaskArgument(TaskType::marker, *t->marker) : TaskArgument(TaskType::date, t->begin);
                inputs.term = std::make_pair(t->begin, t->end);
            }
    int creation = type.value_or(0);
    // A creation type decides the term itself.
    if (creation == 1 || creation == 2 || creation == 4 ||
        (creation == 3 && !projectUid.isEmpty() && !projectName.isEmpty()))
        inputs.term.reset();
    if (creation == 4 && _scope.settings) {
        const SettingValue v = _scope.settings->getParameter(SettingsArgument::createWidgetType);
        const auto *n = std::get_if<qint64>(&v);
        creation = n && *n == 0 ? 2 : 1;
    }
    if (creation == 1) inputs.argument = TaskArgument(TaskType::unassembled);
    if (creation == 2) inputs.argument = TaskArgument(TaskType::today);
    if (creation == 3 && !projectUid.isEmpty() && !projectName.isEmpty()) {
        ProjectElement project;
        project.uid = projectUid;
        project.name = projectName;
        inputs.argument = TaskArgument(TaskType::project, project);
    }
    try {
        auto show = quick_add::showAddTaskModal(this, *services, inputs);
        co_await std::move(show);
    } catch (...) {
        if (*alive) _addTaskOpening = false;
        throw;
    }
    if (!*alive) co_return;
    _addTaskOpening = false;
    if (firstSheet && _scope.analytics) _scope.analytics->reportOnce(QStringLiteral("create_task"));
}

QCoro::Task<> HomeRootScreen::onTaskCreated() {
    if (!_feedbackBanner || !_scope.feedback) co_return;
    const std::shared_ptr<bool> alive = _alive;
    bool due = false;
    try {
        // The holder stays alive until the count is stored, even when the shell goes meanwhile.
        const std::shared_ptr<FeedbackBannerCubit> banner = _feedbackBanner;
        auto count = banner->registerCreatedTask();
        due = co_await std::move(count);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[HomeRootScreen._handleFeedbackMilestoneCreatedTask] error"),
                       QString::fromUtf8(e.what()));
        co_return;
    }
    if (!*alive || !due) co_return;
    // The invitation waits until the typing stops: it never opens under the quick add's keys.
    auto open = feedback::openFeedbackSheetWhenTypingStops(this, *_scope.feedback, _feedbackBanner, _scope.user);
    co_await std::move(open);
}

void HomeRootScreen::onTasksPageChanged() {
    ++_taskPageChangeCount;
    kit::Navigator *nav = tabNavigator(tasks);
    // The desktop never shows the Tasks tab's root page: going back to it shows Today.
    if (nav && nav->top() && nav->top()->name() == QStringLiteral("/") && _currentTab == tasks && !_override &&
        nav->history().size() == 1 && _tasksHadPage) {
        _tasksHadPage = false;
        QTimer::singleShot(0, this, [this] { onTabTapped(today); });
        return;
    }
    if (nav && nav->history().size() > 1) _tasksHadPage = true;
}

void HomeRootScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back ||
        (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
        back(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

// On the tasks pane, the boards and the calendar Tab follows what the eye reads: the shell's
// column, the side column, then the page's regions (on the tasks pane the list's header, the
// quick-add row, the list and the planner; elsewhere the header, then the board or the view),
// each from the top; Shift+Tab walks the same stops back. Other pages keep the order their
// controls were made in.
bool HomeRootScreen::focusNextPrevChild(bool next) {
    QWidget *page = _tabs ? _tabs->currentWidget() : nullptr;
    bool byRegions = page && (_currentTab == boards || _currentTab == calendar);
    if (page && !byRegions)
        for (auto *pane : page->findChildren<tasks_pane::DesktopTasksPane *>())
            byRegions = byRegions || pane->isVisible();
    if (byRegions && kit::a11y::focusInReadingOrder(this, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void HomeRootScreen::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::BackButton) {
        back(false);
        return;
    }
    QWidget::mousePressEvent(e);
}

bool HomeRootScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _content && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeFab();
    return QWidget::eventFilter(watched, event);
}

void HomeRootScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const bool narrow = shell::sidePanelsGiveWay(width() - _sidebar->width());
    if (narrow != _narrow) {
        _narrow = narrow;
        _narrowShown = false;
        applySidePanels();
    }
    QTimer::singleShot(0, this, [this] { placeFab(); });
    placeFab();
}

void HomeRootScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), auth::pageBackground());
}

} // namespace vel
