#include "screens/tasks/tasks_pages.h"

#include "desktop_ui/editors/property_editors.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "screens/tasks/tags_and_colors_screen.h"

#include "core/helpers/private_temp.h"
#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/main_tasks_service/main_tasks_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/stream/event_buses.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/services/project_switches_service/project_switches_service.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "desktop_ui/tasks_pane/colleague_card.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/quick_add/quick_add_navigation_guard.h"
#include "desktop_ui/tasks_pane/project_menus.h"
#include "desktop_ui/tasks_pane/tasks_nav_figures.h"
#include "platform/preferences/atomic_file_writer.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/turns.h"
#include "core/config/app_config.h"
#include "core/theme/theme_manager.h"
#include "core/helpers/internal_link_helper.h"
#include "data/services/feedback_service/feedback_service.h"
#include "domain/bloc/main/main_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "screens/calendar/daily_planner.h"
#include "screens/calendar/tasks_calendar_drop.h"
#include "screens/home/app_scope.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "screens/tasks/list_quick_add.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/today/today_page.h"
#include "screens/today/today_strip.h"
#include "screens/widgets/kit/kit_style.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::tasks_pages {

namespace {

qint64 intSetting(SettingsService &s, SettingsArgument a, qint64 fallback) {
    const SettingValue v = s.getParameter(a);
    if (const qint64 *i = std::get_if<qint64>(&v)) return *i;
    return fallback;
}

// The figures the side column showed last, kept for the next start (see keepFiguresIn): in
// memory for the session's later columns, in the file for the next session's first.
struct KeptFigures {
    QString file;
    bool fileRead = false;
    QString login;
    std::optional<tasks_pane::TasksNavData> data;
    QByteArray written; // what the file holds, as far as this session knows
    std::unique_ptr<AtomicFileWriter> writer;
    // Signed out: the account's files were removed, and nothing is kept again until the column of
    // the next session is made.
    bool ended = false;
};
KeptFigures &kept() {
    static KeptFigures k;
    return k;
}
// Larger than any column's figures: a file of another kind is not read whole.
constexpr qint64 kLargestFiguresFile = 16 * 1024 * 1024;

QString signedInLogin() {
    auto &l = locator();
    if (!l.isRegistered<UserStorage>()) return {};
    return l.get<UserStorage>()->readUserLogin().value_or(QString());
}

class ServicesNavSource final : public tasks_pane::TasksNavSource {
public:
    std::optional<tasks_pane::TasksNavData> lastShown() override {
        KeptFigures &k = kept();
        k.ended = false; // a column of a new session
        const QString login = signedInLogin();
        if (k.file.isEmpty() || login.isEmpty()) return std::nullopt;
        if (!k.fileRead) {
            k.fileRead = true;
            QFile f(k.file);
            if (f.open(QIODevice::ReadOnly) && f.size() <= kLargestFiguresFile) {
                k.written = f.readAll();
                if (auto d = tasks_pane::decodeNavFigures(k.written, login)) {
                    k.login = login;
                    k.data = std::move(d);
                }
            }
        }
        if (!k.data || k.login != login) return std::nullopt;
        tasks_pane::TasksNavData d = *k.data;
        // The setting as it stands now (it is read from memory).
        if (locator().isRegistered<SettingsService>())
            d.showOverdue = intSetting(*locator().get<SettingsService>(), SettingsArgument::navShowOverdue, 1) != 0;
        return d;
    }

    // Keeps figures read afresh for the next column and the next start.
    static void keep(const tasks_pane::TasksNavData &d) {
        KeptFigures &k = kept();
        const QString login = signedInLogin();
        if (k.file.isEmpty() || login.isEmpty() || !d.loaded || k.ended) return;
        k.fileRead = true; // what the file held is older than these
        k.login = login;
        k.data = d;
        QByteArray bytes = tasks_pane::encodeNavFigures(d, login);
        if (bytes == k.written) return;
        k.written = bytes;
        if (!k.writer || k.writer->path() != k.file) k.writer = std::make_unique<AtomicFileWriter>(k.file, kOwnerOnly);
        k.writer->submit([bytes = std::move(bytes)] { return bytes; });
    }

    QCoro::Task<tasks_pane::TasksNavData> load() override {
        tasks_pane::TasksNavData d;
        auto &l = locator();
        try {
            // Every read is asked for at once: they follow one another on the database thread
            // instead of each waiting, after the one before it, behind the work queued meanwhile
            // (a start's sync and reminders). A read not awaited after a failure ends on its own.
            auto main = l.get<MainTasksService>()->getPriorityElements();
            std::optional<QCoro::Task<QMap<int, QList<EmployeeElement>>>> people;
            if (l.isRegistered<EmployeesService>()) people = l.get<EmployeesService>()->loadEmployeesFromDisk();
            std::optional<QCoro::Task<QList<ProjectElement>>> own, shared;
            std::optional<QCoro::Task<>> counted;
            std::optional<QCoro::Task<QHash<QString, qint64>>> counts;
            std::shared_ptr<OverviewCounterCubit> counter;
            if (l.isRegistered<ProjectsService>()) {
                auto projects = l.get<ProjectsService>();
                own = projects->loadOwnProjects();
                shared = projects->loadSharedProjects(std::nullopt);
                // Through the app's counter holder when there is one (it folds bursts of changes).
                if (l.isRegistered<OverviewCounterCubit>()) {
                    counter = l.get<OverviewCounterCubit>();
                    counted = counter->getTaskCounts(TaskCountFilterType::byProjects);
                } else {
                    counts = l.get<TasksService>()->getTasksCountByFilter(TaskCountFilterType::byProjects);
                }
            }
            d.priorities = co_await std::move(main);
            if (people) {
                const auto map = co_await std::move(*people);
                d.toMe = map.value(0);
                d.byMe = map.value(1);
            }
            if (own) {
                d.projects = co_await std::move(*own);
                d.shared = co_await std::move(*shared);
                std::function<void(const QList<ProjectElement> &)> favs = [&](const QList<ProjectElement> &list) {
                    for (const ProjectElement &p : list) {
                        if (p.favorite) {
                            ProjectElement f = p;
                            f.children.clear();
                            d.favorites << f;
                        }
                        favs(p.children);
                    }
                };
                favs(d.projects);
                favs(d.shared);
                std::stable_sort(d.favorites.begin(), d.favorites.end(),
                                 [](const auto &a, const auto &b) { return a.favoriteOrder < b.favoriteOrder; });
                if (counted) {
                    co_await std::move(*counted);
                    d.projectCounts = counter->state().projectCounts;
                } else {
                    d.projectCounts = co_await std::move(*counts);
                }
            }
            d.showOverdue = intSetting(*l.get<SettingsService>(), SettingsArgument::navShowOverdue, 1) != 0;
            d.loaded = true;
            keep(d);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Tasks navigation: the figures could not be read"),
                           QString::fromUtf8(e.what()));
        }
        co_return d;
    }
};

// The signed-in user as a project member: stored record, login and uid, or none when any is missing.
std::optional<Persons> signedInPerson() {
    auto &l = locator();
    if (!l.isRegistered<UserStorage>()) return std::nullopt;
    auto user = l.get<UserStorage>();
    const auto data = user->readUserData();
    const auto login = user->readUserLogin();
    const auto uid = user->readUserUid();
    if (!data || !login || !uid) return std::nullopt;
    Persons me;
    me.uid = *uid;
    me.name = data->name;
    me.email = *login;
    me.owner = 0;
    return me;
}

std::shared_ptr<TaskListBloc> makeBloc() {
    auto &l = locator();
    // The services live in the locator for the whole session; the bloc holds references.
    auto planner = l.get<TaskNotificationPlanner>();
    auto tasks = l.get<TasksService>();
    auto user = l.get<UserStorage>();
    auto sync = l.get<SyncService>();
    auto changes = l.get<TaskChangeOperations>();
    auto settings = l.get<SettingsService>();
    auto achievements = l.get<AchievmentService>();
    return std::make_shared<TaskListBloc>(
            TaskListBlocServices{*planner, *tasks, *user, *sync, *changes, *settings, *achievements});
}

void closeLater(std::shared_ptr<TaskListBloc> bloc) {
    if (!bloc) return;
    // Handlers of the closed holder finish their writes and announcements before it goes.
    auto job = [](std::shared_ptr<TaskListBloc> b) -> QCoro::Task<> {
        auto closing = b->close();
        co_await std::move(closing);
        auto idle = b->idle();
        co_await std::move(idle);
    }(std::move(bloc));
    async::detach(std::move(job), QStringLiteral("Task list closed"));
}

TaskListEnvironment environment() {
    auto &l = locator();
    TaskListEnvironment env;
    auto settings = l.get<SettingsService>();
    env.login = l.get<UserStorage>()->readUserLogin().value_or(QString());
    env.pressStatus = [settings] { return intSetting(*settings, SettingsArgument::pressStatus, 0); };
    env.completeSound = [settings] { return intSetting(*settings, SettingsArgument::completeSound, 1); };
    env.canShow = [settings] { return settings->getCanShow().value_or(1); };
    env.addTaskToBegin = [settings] { return intSetting(*settings, SettingsArgument::addTaskToBegin, 0); };
    env.taskNameFully = [settings] { return intSetting(*settings, SettingsArgument::taskNameFully, 0) == 1; };
    static PlayerCompletionSound sound;
    env.sound = &sound;
    env.openTask = [](const TaskRef &task) { task_details::openTaskFromList(task->uid()); };
    // A task's report leads to the Inbox or to the tasks given to its performer; "Add subtask"
    // opens the add-task sheet with the chips of the lists' quick-add rows.
    env.redirect = [](std::optional<Persons> person) {
        if (AppScope *scope = AppScope::current(); scope && scope->snapBarRedirect)
            scope->snapBarRedirect->add(SnapBarRedirectTappedEvent{std::move(person)});
    };
    env.subtaskForm = SubtaskFormServices::fromApp();
    env.subtaskForm.makeForm = makeListQuickAdd;
    env.subtaskForm.onRedirect = env.redirect;
    return env;
}

// The state of one tab's pages: its list holder, the navigation column's figures, and the
// calendar of the Today tab. Its widgets go before the holder they read.
class TabBody : public QWidget {
public:
    explicit TabBody(QWidget *parent) : QWidget(parent), bloc(makeBloc()), source(makeServicesNavSource()) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        refresh.setSingleShot(true);
        refresh.setInterval(0);
        QObject::connect(&refresh, &QTimer::timeout, this, [this] { reloadNavigation(); });
        if (locator().isRegistered<SyncService>())
            syncSub = locator().get<SyncService>()->listenSyncEvents([this](const SyncEvents &e) {
                if (std::holds_alternative<SyncFinishedEvent>(e) || std::holds_alternative<DataChangedEvent>(e))
                    refresh.start();
            });
        blocSub = bloc->listen([this](const TaskListStatePtr &) { refresh.start(); });
    }
    ~TabBody() override {
        syncSub = {};
        blocSub = {};
        projectsSub = {};
        *alive = false;
        qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        closeLater(std::move(bloc));
        if (projects && !appProjects) {
            auto job = [](std::shared_ptr<ProjectsBloc> b) -> QCoro::Task<> {
                auto closing = b->close();
                co_await std::move(closing);
            }(std::move(projects));
            async::detach(std::move(job), QStringLiteral("Projects closed"));
        }
    }

    void reloadNavigation() {
        // A column out of sight in a shown window (another tab's) reads its figures when it shows;
        // one on its way in (made out of sight at start) reads them to come with its rows.
        if (navigation && !navigation->isVisible() && navigation->window()->isVisible() && !panelComing) {
            navigationStale = true;
            return;
        }
        navigationStale = false;
        // One read of the figures at a time: a refresh asked for meanwhile reads once more after
        // it (the figures it shows are the latest), however many were asked for.
        if (navigationReading) {
            navigationAgain = true;
            return;
        }
        navigationReading = true;
        auto job = [](TabBody *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            tasks_pane::TasksNavData d;
            const quint64 drops = self->projects ? self->projects->dropsMark() : 0;
            try {
                auto read = self->source->load();
                d = co_await std::move(read);
            } catch (...) {
                if (*alive) self->navigationReading = self->navigationAgain = false;
                throw;
            }
            if (!*alive) co_return;
            self->navigationReading = false;
            if (self->navigationAgain) {
                self->navigationAgain = false;
                self->reloadNavigation();
            }
            if (self->list && d.loaded) self->list->followPersonName(d.toMe + d.byMe);
            if (!self->navigation) co_return;
            // Trees read before a drop was stored are older than the dropped ones the column
            // shows: the figures are read again once the drop's write has ended.
            if (self->projects && d.loaded && !self->projects->readMayShow(drops, [self, alive] {
                    if (*alive) self->reloadNavigation();
                }))
                co_return;
            self->navigation->setData(d);
        }(this, alive);
        async::detach(std::move(job), QStringLiteral("Tasks navigation"));
    }

    QScrollArea *makePanel(QWidget *above = nullptr, QWidget *parent = nullptr) {
        const NavigationPanel panel = makeNavigationPanel(above, parent);
        QScrollArea *scroll = panel.scroll;
        navigation = panel.column;
        navigation->installEventFilter(this);
        // "Labels and colors" opens its page on the navigator that shows this column.
        QObject::connect(navigation, &tasks_pane::TasksNavigationColumn::tagsAndColorsSelected, this, [this] {
            const QString page = QStringLiteral("/tags_and_colors");
            if (auto *nav = kit::Navigator::of(this); nav && !(nav->top() && nav->top()->name() == page))
                nav->pushNamed(page);
        });
        connectProjectTrees();
        // The add button beside "My projects": a new top-level project.
        navigation->setAddProjectShown(true);
        QObject::connect(navigation, &tasks_pane::TasksNavigationColumn::addProjectRequested, this, [this] {
            QPointer<TabBody> self(this);
            editors::showProjectEditor(this, ProjectsOptions::addProject).then([self](const QVariant &saved) {
                if (self && saved.isValid()) self->changed();
            });
        });
        QObject::connect(
                navigation, &tasks_pane::TasksNavigationColumn::colleagueMenuRequested, this,
                [this](const EmployeeElement &e, bool byMe, QWidget *anchor) { openColleagueMenu(e, byMe, anchor); });
        QObject::connect(navigation, &tasks_pane::TasksNavigationColumn::projectMenuRequested, this,
                         [this](const QString &uid, bool shared, bool favoriteList, QWidget *row) {
                             if (!navigation) return;
                             if (auto p = navigation->projectOf(uid)) openProjectMenu(*p, shared, favoriteList, row);
                         });
        // The figures last shown at once (the whole column in the first paint), then the fresh ones.
        if (auto last = source->lastShown()) navigation->setData(*last);
        reloadNavigation();
        return scroll;
    }

    // Drops and folds of the project trees go to the app's projects holder (or one of the tab's
    // own when the app has none), whose new trees the column shows at once; the store follows
    // and the next reload agrees.
    void connectProjectTrees() {
        auto &l = locator();
        if (!l.isRegistered<ProjectsService>() || !l.isRegistered<TasksService>()) return;
        if (!projects) {
            AppScope *app = AppScope::current();
            appProjects = app && app->projects;
            if (appProjects) projects = std::shared_ptr<ProjectsBloc>(app->projects, [](ProjectsBloc *) {});
            else
                projects = std::make_shared<ProjectsBloc>(l.get<ProjectsService>(), l.get<SyncService>(),
                                                          l.get<TasksService>(), l.get<UserStorage>());
            projectsSub = projects->listen([this](const ProjectsState &s) {
                const auto *loaded = std::get_if<LoadedProjectsState>(&s);
                if (!loaded || !navigation || !navigation->data().loaded) return;
                tasks_pane::TasksNavData d = navigation->data();
                d.projects = loaded->projects;
                d.shared = loaded->sharedProjects;
                d.favorites = loaded->favorites;
                navigation->setData(d);
            });
            // The app's holder was loaded when the home started and follows the syncs.
            if (!appProjects) projects->add(LoadProjectsEvent{});
        }
        QPointer<TabBody> self(this);
        QObject::connect(navigation, &tasks_pane::TasksNavigationColumn::projectDropped, this,
                         [self](const QString &uid, const QString &parent, int pos) {
                             if (self && self->projects) self->projects->add(DropProjectEvent{uid, parent, pos});
                         });
        QObject::connect(navigation, &tasks_pane::TasksNavigationColumn::favoriteDropped, this,
                         [self](const QString &uid, int pos) {
                             if (self && self->projects) self->projects->add(DropFavoriteProjectEvent{uid, pos});
                         });
        QObject::connect(navigation, &tasks_pane::TasksNavigationColumn::projectCollapsed, this,
                         [self](const QString &uid, bool collapsed) {
                             if (self && self->projects)
                                 self->projects->add(UpdateProjectCollapsedEvent{uid, collapsed});
                         });
    }

    // The colleague menu: "Employee profile" opens the colleague's card.
    void openColleagueMenu(const EmployeeElement &e, bool byMe, QWidget *anchor) {
        QPointer<TabBody> self(this);
        std::vector<kit::ActionSheetAction> actions;
        actions.push_back({kit::loc(QStringLiteral("tp_employee_profile")), QStringLiteral("assets/icons/user.svg"),
                           std::nullopt, [self, e, byMe] {
                               if (!self) return;
                               if (colleagueProfileOpener()) return colleagueProfileOpener()(self, e, byMe);
                               kit::showCustomAlertDialog(self, [e, byMe](QWidget *parent) -> QWidget * {
                                   auto *card = new tasks_pane::ColleagueCard(e, byMe, parent);
                                   card->setMinimumSize(320, 200);
                                   QObject::connect(card, &tasks_pane::ColleagueCard::closeRequested, card,
                                                    [card] { kit::closeRoute(card); });
                                   return card;
                               });
                           }});
        kit::showDesktopActionSheet(this, anchor, {}, std::move(actions));
    }

    // After a project change: the column's figures again, and a sync.
    void changed() {
        refresh.start();
        if (locator().isRegistered<SyncService>()) {
            auto sync = locator().get<SyncService>()->sync(SyncRequest{});
            async::detach(std::move(sync), QStringLiteral("Project change sync"));
        }
    }
    template <class Fn>
    void run(Fn work, const QString &what) {
        auto job = [](Fn work, TabBody *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            auto step = work();
            co_await std::move(step);
            if (*alive) self->changed();
        }(std::move(work), this, alive);
        async::detach(std::move(job), what);
    }

    void storeSwitches(const ProjectElement &p, const tasks_pane::ProjectSwitchChanges &c) {
        if (!locator().isRegistered<ProjectSwitchesService>() || !c.any()) return;
        auto service = locator().get<ProjectSwitchesService>();
        run(
                [service, uid = p.uid, c]() -> QCoro::Task<> {
                    auto write = service->storeSwitches(uid, c.favorite, c.quiet);
                    co_await std::move(write);
                },
                QStringLiteral("Project switches"));
    }

    void openProjectMenu(const ProjectElement &project, bool shared, bool favoriteList, QWidget *row) {
        auto &l = locator();
        if (!l.isRegistered<ProjectsService>()) return;
        auto projects = l.get<ProjectsService>();
        auto tasks = l.get<TasksService>();
        const QString login = l.get<UserStorage>()->readUserLogin().value_or(QString());
        tasks_pane::ProjectMenuActions a;
        QPointer<TabBody> self(this);
        a.confirm = [self](QString title, QString message, QString confirm) -> QCoro::Task<bool> {
            if (!self) co_return false;
            auto confirmed = std::make_shared<bool>(false);
            kit::DeleteDialogOptions o;
            o.rightButtonTitle = confirm;
            // The dialog closes without a result either way: remember which button closed it.
            QPointer<TabBody> body = self;
            o.onRightTap = [confirmed, body] {
                *confirmed = true;
                if (body)
                    if (auto *root = kit::Navigator::rootOf(body)) root->pop();
            };
            auto closed = kit::showDeleteDialog(self, message, title, o);
            co_await closed;
            co_return *confirmed;
        };
        a.toggleFavorite = [self, projects, login, shared](const ProjectElement &p) {
            if (!self) return;
            if (shared) return self->storeSwitches(p, {!p.favorite, std::nullopt});
            self->run(
                    [projects, login, p]() -> QCoro::Task<> {
                        ProjectElement copy = p;
                        copy.favorite = !p.favorite;
                        auto write = projects->updateProject(copy, login);
                        co_await std::move(write);
                    },
                    QStringLiteral("Project favourite"));
        };
        a.remove = [self, projects, tasks, login](const ProjectElement &p) {
            if (!self) return;
            // The project goes; its tasks stay, without the project.
            self->run(
                    [projects, tasks, login, uid = p.uid]() -> QCoro::Task<> {
                        auto detach = tasks->removeProjectFromTasks(uid, login);
                        co_await std::move(detach);
                        auto gone = projects->deleteProject(uid);
                        co_await std::move(gone);
                    },
                    QStringLiteral("Project deleted"));
        };
        a.leave = [self, projects](const ProjectElement &p) {
            if (!self) return;
            self->run(
                    [projects, uid = p.uid]() -> QCoro::Task<> {
                        auto leave = projects->leaveSharedProject(uid);
                        co_await std::move(leave);
                    },
                    QStringLiteral("Project left"));
        };
        // The project editor: this project, or a new one under it; the column follows its save.
        a.edit = [self](const ProjectElement &p) {
            if (!self) return;
            editors::showProjectEditor(self, ProjectsOptions::editProject, p).then([self](const QVariant &saved) {
                if (self && saved.isValid()) self->changed();
            });
        };
        a.addSubproject = [self](const ProjectElement &p) {
            if (!self) return;
            editors::showProjectEditor(self, ProjectsOptions::addProject, p).then([self](const QVariant &saved) {
                if (self && saved.isValid()) self->changed();
            });
        };
        a.properties = [self, a](const ProjectElement &p) {
            if (!self) return;
            QPointer<TabBody> body = self;
            kit::PropertyPickerOptions options;
            options.expanded = true;
            options.shrinkWrap = true;
            kit::showPropertyPickerModal(
                    self,
                    [body, p, a](QWidget *parent) -> QWidget * {
                        auto *sheet = new tasks_pane::SharedProjectSheet(
                                p,
                                [body, p](const tasks_pane::ProjectSwitchChanges &c) {
                                    if (body) body->storeSwitches(p, c);
                                },
                                [a, p] {
                                    if (a.leave) a.leave(p);
                                },
                                parent, signedInPerson());
                        sheet->confirm = a.confirm;
                        sheet->setMinimumSize(360, 420);
                        QObject::connect(sheet, &tasks_pane::SharedProjectSheet::closeRequested, sheet,
                                         [sheet] { kit::closeRoute(sheet); });
                        return sheet;
                    },
                    options);
        };
        std::vector<kit::TaskNavigationAction> actions;
        const auto entries = shared ? tasks_pane::sharedProjectMenu(project, a)
                                    : tasks_pane::ownProjectMenu(project, favoriteList, a);
        for (const auto &e : entries) actions.push_back({kit::loc(e.key), e.icon, e.run, e.destructive});
        kit::showDesktopTaskNavigationMenu(
                this, shared ? kit::TaskNavigationMenuKind::sharedProject : kit::TaskNavigationMenuKind::project,
                std::move(actions), row);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // The type first: the column sends its filter events (a child removed) while it is being
        // destroyed, when the pointer must not be read as a column any more.
        if (event->type() == QEvent::Show && watched == navigation && navigationStale) refresh.start();
        return QWidget::eventFilter(watched, event);
    }

    std::shared_ptr<TaskListBloc> bloc;
    std::unique_ptr<tasks_pane::TasksNavSource> source;
    QPointer<tasks_pane::TasksNavigationColumn> navigation;
    // The list the Tasks root shows (its column, when it comes later, selects it).
    std::shared_ptr<const TaskArgument> shown;
    QHBoxLayout *header = nullptr;
    QPointer<TaskListScreen> list;
    QPointer<tasks_pane::DesktopTasksPane> pane;
    // The Today calendar's selection: the home's shared one, or one of its own without a home.
    CalendarDates *dates = nullptr;
    std::unique_ptr<CalendarDates> ownDates;
    QTimer refresh;
    bool navigationReading = false, navigationAgain = false;
    bool navigationStale = false; // changes came while the column was out of sight
    bool panelComing = false;     // the side panel is made, and put in its place once its rows are
    std::shared_ptr<ProjectsBloc> projects;
    bool appProjects = false; // projects is the app's holder, not closed with the tab
    state::Subscription syncSub, blocSub, projectsSub;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// The Today calendar of one home: the Tasks tab's column shows a strip over the same selection
// as the Today tab's, and a day, week or month chosen there opens the Today page with it.
class TodayCalendarLink final : public QObject {
public:
    explicit TodayCalendarLink(QObject *parent)
        : QObject(parent), dates(QDateTime(Clock::instance().now().date(), QTime(0, 0))) {}
    CalendarDates dates;
    // Runs fn after every selection made by a strip other than source, while owner lives.
    void listen(QObject *owner, QObject *source, std::function<void()> fn) {
        _listeners.push_back({QPointer<QObject>(owner), source, std::move(fn)});
    }
    void changed(QObject *by) {
        auto listeners = _listeners;
        for (const auto &l : listeners)
            if (l.owner && l.source != by) l.fn();
    }

private:
    struct Listener {
        QPointer<QObject> owner;
        QObject *source;
        std::function<void()> fn;
    };
    std::vector<Listener> _listeners;
};

// The link of the home above w (made on first use), or none outside a home.
TodayCalendarLink *calendarLink(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (w->objectName() == QStringLiteral("HomeRootScreen")) {
            // Kept on the home as a property (the link has no meta-object of its own to find it by).
            constexpr const char *kLink = "velTodayCalendarLink";
            if (auto *link = static_cast<TodayCalendarLink *>(w->property(kLink).value<QObject *>())) return link;
            auto *link = new TodayCalendarLink(w);
            w->setProperty(kLink, QVariant::fromValue(static_cast<QObject *>(link)));
            return link;
        }
    return nullptr;
}

// Asks the home's quick-add guard before a strip changes the list.
std::function<QCoro::Task<bool>()> guardedSelection(QWidget *context) {
    return [context]() -> QCoro::Task<bool> {
        QPointer<QWidget> self(context);
        auto *guard = quick_add::DesktopQuickAddNavigationGuard::of(context);
        if (!guard) co_return true;
        auto may = guard->canLeave();
        const bool ok = co_await std::move(may);
        co_return ok && !self.isNull();
    };
}

TodayStrip *makeStrip(CalendarDates &dates) {
    auto *strip = new TodayStrip(dates, [](QDateTime from, QDateTime until) -> QCoro::Task<QList<QDate>> {
        // Signed out meanwhile: no day is marked.
        const QString login = locator().get<UserStorage>()->readUserLogin().value_or(QString());
        if (login.isEmpty()) co_return QList<QDate>();
        auto terms = locator().get<TasksService>()->getUniqueTerms(from, until, login);
        co_return co_await std::move(terms);
    });
    // The dots follow the tasks: a task created, deleted or moved to another day, and every sync.
    QPointer<TodayStrip> weak(strip);
    auto reload = [weak] {
        if (weak) weak->reloadMarkers();
    };
    strip->keepReloadTrigger(TasksEventBus::instance().listen([reload](const TasksEventBus::EventPtr &e) {
        if (dynamic_cast<const TaskListUpdatedEvent *>(e.get()) ||
            dynamic_cast<const TaskDatesUpdatedEvent *>(e.get()) ||
            dynamic_cast<const DeletedTaskUpdateEvent *>(e.get()))
            reload();
    }));
    if (locator().isRegistered<SyncService>())
        strip->keepReloadTrigger(locator().get<SyncService>()->listenSyncEvents([reload](const SyncEvents &e) {
            if (std::holds_alternative<UpdateStateMessageEvent>(e)) reload();
        }));
    return strip;
}

// The strip of a Tasks-tab column: its choices go to the Today page of the home.
TodayStrip *tasksTabStrip(QWidget *parent) {
    TodayCalendarLink *link = calendarLink(parent);
    if (!link) return nullptr;
    TodayStrip *strip = makeStrip(link->dates);
    strip->endWith(link);
    strip->beforeSelect = guardedSelection(parent);
    QPointer<TodayCalendarLink> weak(link);
    QObject::connect(strip, &TodayStrip::selectionChanged, strip, [strip, weak] {
        if (!weak) return;
        weak->changed(strip);
        for (QWidget *w = strip; w; w = w->parentWidget())
            if (w->metaObject()->indexOfMethod("openTodayPage()") >= 0) {
                QMetaObject::invokeMethod(w, "openTodayPage");
                break;
            }
    });
    link->listen(strip, strip, [strip] { strip->update(); });
    return strip;
}

// "Today" in the column is marked only while the list shows today alone: a week, a month or
// another day leaves it unmarked.
void markToday(TabBody *body) {
    if (!body->navigation || !body->dates) return;
    const CalendarDates &d = *body->dates;
    const bool todayAlone =
            !d.selectedWeek && !d.selectedMonth && d.selectedDate().date() == Clock::instance().now().date();
    body->navigation->setSelected(std::make_shared<const TaskArgument>(todayAlone ? TaskType::today : TaskType::date));
}

// The web link of a project, on the web application's host (the host of the configured web
// origin); no host configured: no link.
QString projectWebLink(const QString &uid) {
    const QString host = QUrl(AppConfig::current().webApiOrigin).host();
    if (host.isEmpty()) return {};
    return WebLinkCopyHelper::buildLink(WebLinkEntityType::project, uid, WebLinkHosts::configured());
}

void equip(TaskListScreen *screen) { screen->projectLink = projectWebLink; }

// The feedback banner shows until feedback was sent or the banner was once closed, from the
// twentieth created task on.
bool feedbackAllowed() {
    const AppScope *scope = AppScope::current();
    const FeedbackService *f = scope ? scope->feedback : nullptr;
    return f && !f->isFeedbackSent() && f->isCreatedTasksThresholdReached() && !f->getLastHiddenAt();
}

std::shared_ptr<const TaskArgument> argumentFrom(const QString &route, const QVariant &arguments) {
    const QVariantMap map = arguments.toMap();
    const QVariant a = map.value(QStringLiteral("taskArgument"));
    if (a.canConvert<std::shared_ptr<const TaskArgument>>())
        if (auto p = a.value<std::shared_ptr<const TaskArgument>>()) return p;
    if (route == QStringLiteral("/project_tasks") || map.contains(QStringLiteral("project"))) {
        ProjectElement p;
        p.uid = map.value(QStringLiteral("project")).toString();
        if (p.uid.isEmpty()) return nullptr;
        return std::make_shared<const TaskArgument>(TaskType::project, p);
    }
    if (map.contains(QStringLiteral("taskType"))) {
        const int t = map.value(QStringLiteral("taskType")).toInt();
        if (t < 0 || t >= kTaskTypeCount) return nullptr;
        return std::make_shared<const TaskArgument>(static_cast<TaskType>(t));
    }
    return nullptr;
}

} // namespace

NavigationPanel makeNavigationPanel(QWidget *above, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("TasksNavigationScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes over the column's controls, the area following the one that has the focus; the
    // area itself is no stop (a ring around the whole panel).
    scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area takes its content while it is empty: what comes into it is made in place.
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("TasksNavigationInner"));
    scroll->setWidget(inner);
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 20, 16, 16);
    col->setSpacing(12);
    if (above) col->addWidget(above);
    auto *column = new tasks_pane::TasksNavigationColumn(inner);
    col->addWidget(column);
    inner->setAutoFillBackground(true);
    // The panel's colour follows the look in force, also when it changes while the panel shows.
    auto paintPanel = [scroll, inner] {
        QPalette pal = scroll->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::navigationBackground, kit::surfaceColor()));
        scroll->setPalette(pal);
        inner->setPalette(pal);
    };
    paintPanel();
    QObject::connect(&ThemeManager::instance(), &ThemeManager::changed, scroll, paintPanel);
    return {scroll, column};
}

std::function<void(QWidget *, const EmployeeElement &, bool)> &colleagueProfileOpener() {
    static std::function<void(QWidget *, const EmployeeElement &, bool)> opener;
    return opener;
}

std::unique_ptr<tasks_pane::TasksNavSource> makeServicesNavSource() { return std::make_unique<ServicesNavSource>(); }

void keepFiguresIn(const QString &file) {
    // A write asked for earlier ends before another file takes over.
    kept() = KeptFigures{};
    kept().file = file;
    // At sign-out the write under way ends (its thread gone) before the file goes with the
    // account's others; a read that answers after it keeps nothing.
    beforeClearingPrivateTemp(QStringLiteral("side column figures"), [] {
        KeptFigures &k = kept();
        const QString file = k.file;
        k = KeptFigures{};
        k.file = file;
        k.fileRead = true;
        k.ended = true;
        if (!file.isEmpty()) QFile::remove(file);
    });
}

bool available() {
    auto &l = locator();
    return l.isRegistered<TasksService>() && l.isRegistered<MainTasksService>() && l.isRegistered<UserStorage>() &&
            l.isRegistered<SyncService>() && l.isRegistered<SettingsService>() &&
            l.isRegistered<TaskNotificationPlanner>() && l.isRegistered<TaskChangeOperations>() &&
            l.isRegistered<AchievmentService>();
}

namespace {

// A list's quick-add row is made in a later turn of the loop, so that the list's page is not held
// back by it, is styled in the next, and takes its place on the page in the turn after; the page
// gives it the list it shows then, and keeps its place meanwhile.
template <class Page>
void addQuickAddSoon(Page *page, TaskArgument argument, QString name = {}) {
    page->reserveQuickAdd();
    kit::inTurnOfItsOwn(page, [page, argument = std::move(argument), name] {
        QPointer<quick_add::DesktopQuickAddTask> row = makeListQuickAdd(argument, page);
        if (!row) return page->setQuickAdd(nullptr);
        if (!name.isEmpty()) row->setObjectName(name);
        row->hide(); // out of sight until it has its place, also when the page shows meanwhile
        // Styled in a turn of its own, before the turn that lays the page out with it.
        kit::inTurnOfItsOwn(page, [page, row] {
            if (row) row->ensurePolished();
            kit::inTurnBeforeOthers(page, [page, row] {
                if (row) page->setQuickAdd(row);
            });
        });
    });
}

// Runs `then` once the navigation column of a panel holds the rows of its figures (at once when it
// has no column or holds them already), or after kPanelWaitMs when the figures are late: the
// column makes its rows over a few turns after they are read.
constexpr qint64 kPanelWaitMs = 400;
void whenColumnWhole(QWidget *panel, std::function<void()> then) {
    auto *column = panel ? panel->findChild<tasks_pane::TasksNavigationColumn *>() : nullptr;
    auto whole = [column] { return column->data().loaded && !column->building(); };
    if (!column || whole()) return then();
    struct Wait {
        std::function<void()> then;
        QMetaObject::Connection built;
        std::shared_ptr<TimerHandle> late;
    };
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    // Runs `then` at most once; the timer's handle, which holds the wait, goes with it.
    auto end = [wait](bool run) {
        auto fn = std::exchange(wait->then, nullptr);
        QObject::disconnect(wait->built);
        if (auto late = std::exchange(wait->late, nullptr)) late->cancel();
        if (run && fn) fn();
    };
    wait->built = QObject::connect(column, &tasks_pane::TasksNavigationColumn::built, column, [whole, end] {
        if (whole()) end(true);
    });
    wait->late = TimerSource::instance().singleShot(kPanelWaitMs,
                                                    [alive = QPointer<QWidget>(panel), end] { end(bool(alive)); });
}

// An empty panel of its place, which the whole panel (made by `make` under the parent it is given)
// takes later, in three turns of its own: made out of sight beside its place (so that its many
// widgets take their parent and look once, as they are made), styled, then put in the place once
// its navigation column holds its rows, so that the panel comes whole: the calendar strip above
// an empty column stood taller and wider than above its rows and their scroll bar.
QWidget *panelInSteps(TabBody *body, std::function<QWidget *(QWidget *)> make, const QString &placeName) {
    auto *place = new QWidget;
    place->setObjectName(placeName);
    kit::inTurnOfItsOwn(place, [body = QPointer<TabBody>(body), place, make = std::move(make)] {
        if (body) body->panelComing = true;
        QPointer<QWidget> whole = make(place->parentWidget());
        whole->hide();
        kit::inTurnBeforeOthers(place, [body, place, whole] {
            if (whole) whole->ensurePolished();
            whenColumnWhole(whole, [body, place = QPointer<QWidget>(place), whole] {
                if (body) body->panelComing = false;
                if (!place) return;
                kit::inTurnBeforeOthers(place, [place, whole] {
                    if (!whole || !place) return;
                    QWidget *host = place->parentWidget();
                    if (QLayout *layout = host ? host->layout() : nullptr) delete layout->replaceWidget(place, whole);
                    else if (host) whole->setParent(host);
                    whole->show();
                    delete place;
                });
            });
        });
    });
    return place;
}

} // namespace

TabRootParts makeTasksRoot(QWidget *parent, bool inSteps) {
    if (!available()) return {};
    auto *body = new TabBody(parent);
    body->setObjectName(QStringLiteral("TasksRoot"));
    auto first = std::make_shared<const TaskArgument>(TaskType::unassembled);
    body->shown = first;
    auto *screen = new TaskListScreen(*body->bloc, first, environment(), locator().get<SettingsService>().get(), body);
    equip(screen);
    addQuickAddSoon(screen, *first);
    body->list = screen;
    body->pane = new tasks_pane::DesktopTasksPane(screen, locator().get<SettingsService>().get(), body);
    body->pane->setShownList(first);
    body->layout()->addWidget(body->pane);
    // The panel toggle sits in the list's header.
    body->header = screen->header()->leading();
    auto sidePanel = [body, tab = QPointer<QWidget>(parent)](QWidget *parent) -> QWidget * {
        TodayStrip *strip = tab ? tasksTabStrip(tab) : nullptr;
        QWidget *panel = body->makePanel(strip, parent);
        calendar::attachDayDrops(strip, body->pane->scope());
        body->navigation->setShowToday(true);
        // The list shown by then (a section chosen in Today's column may have come first).
        body->navigation->setSelected(body->shown);
        QObject::connect(body->navigation, &tasks_pane::TasksNavigationColumn::filterSelected, body,
                         [body](std::shared_ptr<const TaskArgument> a) { showGuarded(body, std::move(a)); });
        return panel;
    };
    return {inSteps ? panelInSteps(body, sidePanel, QStringLiteral("TasksSidePanelPlace")) : sidePanel(nullptr), body,
            body->header};
}

void showGuarded(QWidget *root, std::shared_ptr<const TaskArgument> argument) {
    quick_add::DesktopQuickAddNavigationGuard::whenMayLeave(root, [root, a = std::move(argument)] {
        // "Today" of the Tasks tab's column opens the Today page of the home above.
        if (a->taskType == TaskType::today) {
            for (QWidget *w = root; w; w = w->parentWidget())
                if (w->metaObject()->indexOfMethod("openTodayPage()") >= 0) {
                    QMetaObject::invokeMethod(w, "openTodayPage");
                    return;
                }
            return;
        }
        showOnTasksRoot(root, a);
    });
}

bool showOnTasksRoot(QWidget *root, std::shared_ptr<const TaskArgument> argument) {
    auto *body = dynamic_cast<TabBody *>(root);
    if (!body || !body->list || !argument) return false;
    body->shown = argument;
    body->list->setArgument(argument);
    if (body->pane) body->pane->setShownList(argument);
    if (body->navigation) body->navigation->setSelected(argument);
    return true;
}

TabRootParts makeTodayRoot(QWidget *parent, std::function<void(std::shared_ptr<const TaskArgument>)> openList,
                           bool inSteps) {
    if (!available()) return {};
    auto *body = new TabBody(parent);
    body->setObjectName(QStringLiteral("TodayRoot"));
    const QDateTime today(Clock::instance().now().date(), QTime(0, 0));
    TodayCalendarLink *link = calendarLink(parent);
    if (link) {
        body->dates = &link->dates;
    } else {
        body->ownDates = std::make_unique<CalendarDates>(today);
        body->dates = body->ownDates.get();
    }
    auto settings = locator().get<SettingsService>();
    auto *page = new TodayPage(*body->bloc, *body->dates, environment(), settings.get(), Clock::instance(),
                               TimerSource::instance(), body);
    body->list = page->list();
    equip(page->list());
    page->setFeedbackAllowed(feedbackAllowed);
    QObject::connect(page, &TodayPage::feedbackHidden, page, [] {
        if (AppScope *scope = AppScope::current(); scope && scope->feedback) {
            auto store = scope->feedback->setLastHiddenAt(Clock::instance().now());
            async::detach(std::move(store), QStringLiteral("Feedback banner hidden"));
        }
    });
    body->pane = new tasks_pane::DesktopTasksPane(page, settings.get(), body);
    body->pane->setShownList(std::make_shared<const TaskArgument>(TaskType::today));
    body->pane->setSelectedDay(today.date());
    body->layout()->addWidget(body->pane);
    body->header = page->list()->header()->leading();
    // The calendar strip and the navigation column above each other, and the daily planner.
    auto sidePanel = [body, page, link = QPointer<TodayCalendarLink>(link), openList](QWidget *parent) -> QWidget * {
        auto *strip = makeStrip(*body->dates);
        // The dates are the body's own or the home's link: the strip, kept in a side panel, goes
        // with whichever holds them.
        strip->endWith(body->ownDates ? static_cast<QObject *>(body) : link.data());
        QWidget *panel = body->makePanel(strip, parent);
        calendar::attachDayDrops(strip, body->pane->scope());
        QPointer<calendar::DesktopDailyPlanner> planner = calendar::installDailyPlanner(body->pane, *body->bloc);
        body->pane->setPlannerAvailable(!body->dates->selectedWeek && !body->dates->selectedMonth);
        auto follow = [page, body, strip, planner] {
            page->showCalendarSelection();
            if (body->pane) body->pane->setSelectedDay(body->dates->selectedDate().date());
            // The planner stands beside a single day.
            if (body->pane) body->pane->setPlannerAvailable(!body->dates->selectedWeek && !body->dates->selectedMonth);
            if (planner) planner->setDate(body->dates->selectedDate().date());
            markToday(body);
            strip->update();
        };
        QObject::connect(strip, &TodayStrip::selectionChanged, page, [follow, strip, link] {
            follow();
            if (link) link->changed(strip);
        });
        // A choice in the Tasks tab's calendar shows here.
        if (link) link->listen(page, strip, follow);
        body->navigation->setShowToday(true);
        body->navigation->setSelected(std::make_shared<const TaskArgument>(TaskType::today));
        // Leaving the day with a typed quick-add draft asks first.
        strip->beforeSelect = guardedSelection(body);
        // Today opened at a date (a day of the calendar, the reminder of tomorrow's tasks): that
        // day alone, and its list.
        if (AppScope *scope = AppScope::current(); scope && scope->navigation)
            kit::reactToState<NavigationState>(*scope->navigation, strip, [strip](const NavigationState &s) {
                const auto *opened = std::get_if<InitialNavigationState>(&s);
                if (opened && opened->date) strip->selectDay(opened->date->date());
            });
        QObject::connect(body->navigation, &tasks_pane::TasksNavigationColumn::filterSelected, body,
                         [body, openList, strip](std::shared_ptr<const TaskArgument> a) {
                             quick_add::DesktopQuickAddNavigationGuard::whenMayLeave(body, [openList, strip, a] {
                                 if (a->taskType != TaskType::today) {
                                     if (openList) openList(a);
                                     return;
                                 }
                                 // Today again: the current day alone.
                                 strip->selectDay(Clock::instance().now().date());
                             });
                         });
        return panel;
    };
    addQuickAddSoon(page, body->dates->taskArgument(), QStringLiteral("TodayQuickAdd"));
    return {inSteps ? panelInSteps(body, sidePanel, QStringLiteral("TodaySidePanelPlace")) : sidePanel(nullptr), body,
            body->header};
}

QWidget *makeRoutePage(const QString &route, const QVariant &arguments, QWidget *parent) {
    if (route == QStringLiteral("/tags_and_colors")) {
        const std::optional<editors::EditorEnvironment> env = editors::editorEnvironment();
        if (!env) return nullptr;
        auto &l = locator();
        auto counters = l.isRegistered<OverviewCounterCubit>() ? l.get<OverviewCounterCubit>() : nullptr;
        // The page beside the tab's navigation column, which its sidebar toggle hides and shows;
        // a list chosen in the column takes the page's place.
        auto *body = new TabBody(parent);
        body->setObjectName(QStringLiteral("TagsAndColorsRoute"));
        auto *row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QWidget *panel = body->makePanel(tasksTabStrip(parent), body);
        panel->setFixedWidth(tasks_pane::DesktopTasksPane::kNavigationWidth);
        row->addWidget(panel);
        auto *screen = new TagsAndColorsScreen(env->tagsBloc, env->markersBloc, counters, body);
        screen->setSidePanel(panel);
        row->addWidget(screen, 1);
        static_cast<QVBoxLayout *>(body->layout())->addLayout(row);
        body->navigation->setShowToday(true);
        QObject::connect(body->navigation, &tasks_pane::TasksNavigationColumn::filterSelected, body,
                         [body](std::shared_ptr<const TaskArgument> a) {
                             quick_add::DesktopQuickAddNavigationGuard::whenMayLeave(body, [body, a] {
                                 kit::Navigator *nav = kit::Navigator::of(body);
                                 if (!nav || !a) return;
                                 // Over a list page (the column that opened this page): that
                                 // page shows the list, instead of a whole new page built for it.
                                 // The list goes on the hidden page first, so that it is
                                 // shown once, with its new list.
                                 const auto &history = nav->history();
                                 if (history.size() >= 2 && history.back()->widget() == body &&
                                     !history.back()->hasLocalHistory()) {
                                     QWidget *below = history[history.size() - 2]->widget();
                                     if (below && below->objectName() == QStringLiteral("TaskListRoute") &&
                                         showOnTasksRoot(below, a) && nav->pop())
                                         return;
                                 }
                                 nav->pushReplacementNamed(
                                         QStringLiteral("/task_list_screen"),
                                         QVariantMap{{QStringLiteral("taskArgument"), QVariant::fromValue(a)}});
                             });
                         });
        // The tab bar knows the page shows until the page goes.
        if (l.isRegistered<OverviewTabBarCubit>()) {
            std::shared_ptr<OverviewTabBarCubit> tabBar = l.get<OverviewTabBarCubit>();
            tabBar->openTagsAndColorsScreen(true);
            QObject::connect(screen, &QObject::destroyed, [tabBar] { tabBar->openTagsAndColorsScreen(false); });
        }
        return body;
    }
    if (route != QStringLiteral("/task_list_screen") && route != QStringLiteral("/project_tasks")) return nullptr;
    if (!available()) return nullptr;
    auto argument = argumentFrom(route, arguments);
    if (!argument) return nullptr;
    // The list with the navigation column beside it; the column's choices change the list in
    // place, so the tab keeps one list page.
    auto *body = new TabBody(parent);
    body->setObjectName(QStringLiteral("TaskListRoute"));
    body->setProperty("route", route);
    auto settings = locator().get<SettingsService>();
    auto *screen = new TaskListScreen(*body->bloc, argument, environment(), settings.get(), body);
    equip(screen);
    addQuickAddSoon(screen, *argument);
    body->list = screen;
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    TodayStrip *strip = tasksTabStrip(parent);
    QWidget *panel = body->makePanel(strip, body);
    panel->setFixedWidth(tasks_pane::DesktopTasksPane::kNavigationWidth);
    // The home hides it while the window is too narrow for it beside the list; the header's
    // toggle shows and hides it.
    panel->setProperty("velGivesWayWhenNarrow", true);
    auto *toggle = new shell::DesktopSidebarToggleButton(screen);
    toggle->setObjectName(QStringLiteral("ListPageSidebarToggle"));
    QObject::connect(toggle, &QAbstractButton::clicked, panel, [panel, toggle] {
        const bool show = !panel->isVisibleTo(panel->parentWidget());
        panel->setVisible(show);
        toggle->setCollapsed(!show);
    });
    screen->header()->leading()->insertWidget(0, toggle);
    row->addWidget(panel);
    body->pane = new tasks_pane::DesktopTasksPane(screen, settings.get(), body);
    calendar::attachDayDrops(strip, body->pane->scope());
    body->pane->setShownList(argument);
    row->addWidget(body->pane, 1);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(row);
    body->navigation->setShowToday(true);
    body->navigation->setSelected(argument);
    QObject::connect(body->navigation, &tasks_pane::TasksNavigationColumn::filterSelected, body,
                     [body](std::shared_ptr<const TaskArgument> a) { showGuarded(body, std::move(a)); });
    return body;
}

} // namespace vel::tasks_pages
