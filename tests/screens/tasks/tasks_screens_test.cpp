// Pictures of the tasks pane in light and dark, English and Russian, from fixed data:
// <VELORA_SCREENS_DIR or build/screens/kit>/tasks_<picture>_<theme>_<lang>.png.

#include "../../desktop_ui/task_list/task_list_fixture.h"
#include "data/services/tasks/task_db_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/tasks_pane/tasks_navigation.h"
#include "core/helpers/task_buffer.h"
#include "core/theme/qt_theme.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/today/today_page.h"
#include "screens/today/today_strip.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "support/render.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include "support/type_text.h"
#include "support/wait.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::test {
namespace tasks_screens_test {
namespace {

// One variant of a picture. The light or dark half of suffix() comes from the flag and the rest is
// the language code as it stands, so {true, "ru"} gives "dark_ru". tr() takes the Russian text
// only when lang is exactly "ru"; another code falls back to English. The literals are read as
// UTF-8, which the Cyrillic ones need.
struct Look {
    bool dark;
    QString lang;
    QString suffix() const {
        return QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
    }
    QString tr(const char *en, const char *ru) const {
        return QString::fromUtf8(lang == QStringLiteral("ru") ? ru : en);
    }
};
// forEachLook walks these in order, so a picture test writes four files, both English ones first.
const Look kLooks[] = {{false, QStringLiteral("en")},
                       {true, QStringLiteral("en")},
                       {false, QStringLiteral("ru")},
                       {true, QStringLiteral("ru")}};

PriorityElement el(PriorityType t, qint64 count, qint64 unread = 0) {
    PriorityElement e;
    e.type = t;
    e.count = count;
    e.unreadCount = unread;
    return e;
}

// Sidebar data with fixed counts, so that pictures differ only in look and language. "Home" stands
// in both projects and favorites under the uid p3, and "Design" is reached only as a child of
// "Company", yet has its own entry in projectCounts. Company has to stay first in projects: Pane
// opens projects.first() as its list, and the Tab test expects project_p1 to be the selected row.
tasks_pane::TasksNavData navData(const Look &l) {
    tasks_pane::TasksNavData d;
    d.loaded = true;
    d.priorities = {el(PriorityType::progress, 3),  el(PriorityType::paused, 1),      el(PriorityType::overdue, 2),
                    el(PriorityType::unread, 2, 2), el(PriorityType::unassembled, 5), el(PriorityType::inFocus, 1),
                    el(PriorityType::completed, 0), el(PriorityType::sharedToMe, 0)};
    d.toMe = {
            EmployeeElement{QStringLiteral("u1"), l.tr("Boris Bosov", "Борис Босов"), QStringLiteral("boss@x.ru"), 2}};
    d.byMe = {
            EmployeeElement{QStringLiteral("u2"), l.tr("Anna Ivanova", "Анна Иванова"), QStringLiteral("ann@x.ru"), 1}};
    ProjectElement design;
    design.uid = QStringLiteral("p2");
    design.name = l.tr("Design", "Дизайн");
    ProjectElement company;
    company.uid = QStringLiteral("p1");
    company.name = l.tr("Company", "Компания");
    company.children = {design};
    ProjectElement home;
    home.uid = QStringLiteral("p3");
    home.name = l.tr("Home", "Дом");
    home.favorite = true;
    ProjectElement team;
    team.uid = QStringLiteral("s1");
    team.name = l.tr("Team offsite", "Выездная встреча");
    d.projects = {company, home};
    d.shared = {team};
    d.favorites = {home};
    d.projectCounts = {
            {QStringLiteral("p1"), 4}, {QStringLiteral("p2"), 2}, {QStringLiteral("p3"), 1}, {QStringLiteral("s1"), 3}};
    return d;
}

// Builds the tasks with empty names and fills them in afterwards by uid, because the names depend
// on the language. The result carries the very argument object passed in: a screen takes a state
// as its own by that object, not by an equal value, so callers pass list->argument().
std::shared_ptr<LoadedTaskByParameterState> tasksFor(const Look &l, std::shared_ptr<const TaskArgument> a) {
    auto s = makeState({{"M1", "", 4, kListMe, kListMe, 1},
                        {"M2", "", 0, kListMe, kListMe, 2},
                        {"M3", "", 0, kListMe, kListMe, 3}},
                       {{"F1", "", 0, kListBoss, kListMe, 1}});
    const std::pair<const char *, std::pair<const char *, const char *>> names[] = {
            {"M1", {"Prepare the quarterly report", "Подготовить квартальный отчёт"}},
            {"M2", {"Call the bank", "Позвонить в банк"}},
            {"M3", {"Book the meeting room", "Забронировать переговорную"}},
            {"F1", {"Review the contract", "Проверить договор"}}};
    // A uid listed in names must also be among the tasks made above: the looked-up value is
    // dereferenced at once, and a missing key would give an empty one.
    for (const auto &[uid, n] : names)
        s->flatMap.value(QString::fromLatin1(uid))->mutableElement().name = l.tr(n.first, n.second);
    return s->copyWith({.argument = a});
}

// The pane as the Today tab shows it: strip and navigation column on the left, a list beside.
struct Pane {
    // Builds the pane from the outside in: page colour, style sheet, side column, list, and last
    // the loaded state. The state comes last because it needs the argument of the list just made.
    // In the project variant strip and todayPage stay null, so an adjust function may use them
    // only when today is true.
    explicit Pane(const Look &l, bool today) {
        holder.setState(std::make_shared<TaskListBlocInitialState>());
        // Without this the page would not paint its own Window colour, and the palette set below
        // would have no visible effect behind the column and the list.
        window.page->setAutoFillBackground(true);
        QPalette pal = window.page->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::taskHeaderBackground, kit::surfaceColor()));
        window.page->setPalette(pal);
        auto *row = new QHBoxLayout(window.page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The panel as the product builds it, under the application's style sheet.
        const auto &theme = ThemeManager::instance();
        window.setPalette(toQPalette(theme.theme()));
        window.setStyleSheet(styleSheet(theme.theme(), theme.typography()));
        if (today) {
            // The strip gets an empty function in place of a reader for marked days, so the four
            // marked days are written into dates by hand.
            strip = new TodayStrip(dates, {});
            dates.markedDays = {QDate(2025, 3, 3), QDate(2025, 3, 7), QDate(2025, 3, 12), QDate(2025, 3, 20)};
        }
        const tasks_pages::NavigationPanel panel = tasks_pages::makeNavigationPanel(strip);
        panel.scroll->setParent(window.page);
        panel.scroll->setFixedWidth(320);
        column = panel.column;
        column->setShowToday(today);
        // The column takes its data before the wait below, and the selection is set only once
        // building() is false. The tests look rows up by name right after construction, so they
        // rely on this wait too.
        column->setData(navData(l));
        // The column of a shown window makes its rows over a few turns.
        EXPECT_TRUE(waitUntil([this] { return !column->building(); }));
        if (today) column->setSelected(std::make_shared<const TaskArgument>(TaskType::today));
        row->addWidget(panel.scroll);
        TaskListEnvironment env;
        env.login = kListMe;
        env.canShow = [] { return 1; };
        if (today) {
            todayPage = new TodayPage(holder, dates, env, nullptr, time.clock, time.timers, window.page);
            // The Today page makes its own list; this pointer only borrows it, so that the rest of
            // the code can use list in both variants.
            list = todayPage->list();
            row->addWidget(todayPage, 1);
        } else {
            // The project is copied out here, since navData returns a temporary that is gone at
            // the end of the statement.
            ProjectElement p = navData(l).projects.first();
            auto a = std::make_shared<const TaskArgument>(TaskType::project, p);
            list = new TaskListScreen(holder, a, env, nullptr, window.page);
            row->addWidget(list, 1);
            column->setSelected(a);
        }
        // The list was made without tasks, and this state ends its loading view. Processing events
        // afterwards lets the widgets take the state in before a test touches them.
        holder.setState(tasksFor(l, list->argument()));
        QApplication::processEvents();
    }
    // Members are made in this order and destroyed in reverse, so the fake clock and timers exist
    // before the window and outlive it; the Today page is given both. The raw pointers below own
    // nothing: the widgets live in the window's page.
    ScopedFakeTime time;
    KitWindow window;
    RecordingHolder holder;
    CalendarDates dates{QDateTime(QDate(2025, 3, 7), QTime(0, 0))};
    TodayStrip *strip = nullptr;
    TodayPage *todayPage = nullptr;
    TaskListScreen *list = nullptr;
    tasks_pane::TasksNavigationColumn *column = nullptr;
};

// Renders the widget off screen at one image pixel per logical pixel, starting from a transparent
// image. A failed write ends only this function, so the remaining looks are still drawn.
void save(QWidget &w, const QString &picture, const Look &l) {
    QApplication::processEvents();
    // Widgets handed to deleteLater may survive processEvents outside a running event loop, so
    // their deletion is forced here. The second round then lets layouts settle without them;
    // otherwise a widget on its way out could still be in the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image);
    const QString path = kitScreensDir() + QStringLiteral("/tasks_") + picture + QLatin1Char('_') + l.suffix() +
            QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// Runs one picture through the four looks. Theme and language are set before the pane is built,
// because its constructor reads colours and texts. adjust gets the finished pane with its tasks
// loaded, and the picture is taken after it returns, so whatever adjust leaves open, such as a
// menu or a drag, is drawn.
template <class Fn>
void forEachLook(const QString &picture, bool today, Fn adjust) {
    for (const Look &l : kLooks) {
        // The provider stays installed after this pass ends, so it keeps its own copy of the flag.
        // An empty one replaces it after the loop.
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        ScopedLanguage lang(l.lang);
        {
            // The queue is shared by the whole process. It is emptied before the pane is built and
            // again after the pane is gone, so that nothing left in it carries over from one look
            // to the next.
            TaskStatusQueue::instance().reset();
            Pane p(l, today);
            adjust(p);
            save(p.window, picture, l);
            // Open menus close before their window goes.
            kit::GlassMenuOverlayRegistry::hideAll();
            for (int i = 0; i < 30; ++i) QApplication::processEvents();
        }
        TaskStatusQueue::instance().reset();
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(Screens, TasksPaneToday) {
    // Only the clock is set; the fake timers do not advance, and the day is still the one selected
    // in dates. The title and the strip therefore agree.
    forEachLook(QStringLiteral("today"), true,
                [](Pane &p) { p.time.clock.set(QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime)); });
}

TEST(Screens, TasksPaneTodayWeek) {
    forEachLook(QStringLiteral("today_week"), true, [](Pane &p) {
        // The rows of this March page begin on 24 February, 3 March and 10 March. Counted from
        // zero, row 2 is 10 to 16 March, which is week 11.
        p.strip->selectWeekOfRow(2);
        p.todayPage->showCalendarSelection();
        // The argument is read after showCalendarSelection, because a state made for the earlier
        // one would not count as the new list's. The dark flag of this Look is arbitrary: tasksFor
        // uses only its language, which is read back from the kit since adjust is not given the
        // look.
        p.holder.setState(tasksFor(Look{false, kit::language()}, p.list->argument()));
    });
}

TEST(Screens, TasksPaneProjectList) {
    forEachLook(QStringLiteral("project"), false, [](Pane &) {});
}

// The project trees of the column: favourites, own projects with a sub-project, shared ones,
// a hovered row with its more button.
TEST(Screens, TasksPaneOverviewTiles) {
    forEachLook(QStringLiteral("overview"), false, [](Pane &p) {
        auto *row = p.column->row(QStringLiteral("project_p3"));
        // The hover is simulated by sending the enter event straight to the row, so the picture
        // does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
    });
}

// A long press on "Home" and a drag up over "Company": the drop cursor above it and the row's
// preview under the pointer.
TEST(Screens, TasksPaneOverviewDrag) {
    forEachLook(QStringLiteral("overview_drag"), false, [](Pane &p) {
        auto *source = p.column->row(QStringLiteral("project_p3"));
        auto *target = p.column->row(QStringLiteral("project_p1"));
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, source->rect().center());
        // The press becomes a drag by time, and time here is the fake one: without this advance
        // the moves below would come before the long press.
        p.time.timers.advance(500);
        QApplication::processEvents();
        // While a button is held, moves go to the widget that was pressed, even when the pointer
        // is over another row. That is why the event is sent to source, with the global point
        // mapped into its coordinates and the left button still reported as down.
        auto move = [&](QPoint global) {
            QMouseEvent e(QEvent::MouseMove, QPointF(source->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(source, &e);
            QApplication::processEvents();
        };
        move(target->mapToGlobal(target->rect().center() + QPoint(30, 70)));
        // The first move ends 70 pixels below the target's centre, this one 8 above it, so the
        // pointer arrives from below and stops in the upper part of the row. The button is not
        // released, which keeps the cursor and the preview on screen for the picture.
        move(target->mapToGlobal(target->rect().center() + QPoint(30, -8)));
    });
}

// The list header's more menu with three tasks in the buffer.
TEST(Screens, TasksHeaderMoreMenu) {
    forEachLook(QStringLiteral("header_menu"), false, [](Pane &p) {
        // The buffer has to be filled before the click, as the insert entry takes its enabled
        // state and its badge of 3 from it. The link function is needed as well, for without it
        // the menu has no entry to copy a link. The buffer is shared by the process, so it is
        // cleared again before the next look.
        TaskBufferOf<TaskElement>::instance().setCopiedTasksUids({element({"X1"}), element({"X2"}), element({"X3"})});
        p.list->projectLink = [](const QString &uid) { return QStringLiteral("https://web.example/") + uid; };
        QTest::mouseClick(p.list->moreButton(), Qt::LeftButton);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        TaskBufferOf<TaskElement>::instance().clearBuffer();
    });
}

// Plays two of the services that AddTaskBloc asks for, which is why Creation passes the same
// object twice. Its methods finish at once and do nothing, so creating a task schedules no
// notification and counts no achievement.
class Quiet final : public TaskNotificationPlanner, public AchievmentService {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
    void addValue(AchievmentType, qint64) override {}
};

// Task creation over a real file, for the quick-add row.
struct Creation {
    // The body runs after the members below are made. The services and the bloc are therefore
    // constructed before the file is opened and before anyone is signed in, and work with either
    // can start only once this constructor has returned.
    Creation() {
        file.open();
        user.signIn(QStringLiteral("me@x.ru"));
    }
    FixedNow now;
    TaskDb file;
    TaskServiceParts settings;
    FakeUserStorage user;
    FakeSyncService sync;
    Quiet quiet;
    TasksServiceImpl tasks{file.db, settings.settings};
    TaskPropertiesServiceImpl properties{file.db};
    // Declared last because it is built from the members above. Destruction runs in reverse, so
    // the bloc goes first, while its services still exist.
    AddTaskBloc bloc{AddTaskBlocServices{quiet, settings.settings, sync, quiet, properties, tasks, user}};
};

// Today with its quick-add row and the feedback banner.
TEST(Screens, TasksTodayQuickAddAndBanner) {
    forEachLook(QStringLiteral("today_quick_add"), true, [](Pane &p) {
        // Static, because the row is drawn after this function has returned and still needs the
        // bloc and the user behind it. The next look replaces the object, and by then the previous
        // pane has been destroyed together with its row.
        static std::unique_ptr<Creation> creation;
        creation = std::make_unique<Creation>();
        p.time.clock.set(QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime));
        auto *row = new quick_add::DesktopQuickAddTask(
                QuickAddServices{creation->bloc, creation->settings.settings, creation->user}, p.dates.taskArgument(),
                p.todayPage);
        p.todayPage->setQuickAdd(row);
        p.todayPage->setFeedbackAllowed([] { return true; });
        p.holder.setState(tasksFor(Look{false, kit::language()}, p.list->argument()));
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    });
}

// A project list with its own quick-add row, a draft typed into it (the row's project chip
// comes from the list).
TEST(Screens, TasksProjectListQuickAdd) {
    forEachLook(QStringLiteral("project_quick_add"), false, [](Pane &p) {
        static std::unique_ptr<Creation> creation;
        creation = std::make_unique<Creation>();
        auto *row = new quick_add::DesktopQuickAddTask(
                QuickAddServices{creation->bloc, creation->settings.settings, creation->user}, *p.list->argument(),
                p.list);
        p.list->setQuickAdd(row);
        row->nameField()->setFocus();
        // The text is only typed, with no key to submit it, so it stays a draft in the field while
        // the picture is taken.
        vel::test::typeText(row->nameField(),
                            kit::language() == QStringLiteral("ru") ? QStringLiteral("Купить обои")
                                                                    : QStringLiteral("Buy wallpaper"));
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    });
}

// The list header and its quick-add row stay while the look changes (another theme, or signing
// out and in again with another account's theme): their hint, title and the planner button
// follow the look in force, and the row's hint follows a language switch.
TEST(TasksLook, TheHeaderAndTheQuickAddRowFollowALiveLookAndLanguageSwitch) {
    ThemeManager &look = ThemeManager::instance();
    // Both functions of the store share this value, so a mode that updateThemeMode writes is the
    // one read back later. It starts empty, meaning that no theme has been chosen yet.
    auto stored = std::make_shared<std::optional<int>>();
    auto store = std::make_shared<FunctionThemeSettingsStore>();
    store->readThemeId = [stored] { return *stored; };
    store->writeThemeId = [stored](int id) -> QCoro::Task<void> {
        *stored = id;
        co_return;
    };
    look.setSettingsStore(store);
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::dark));
    setCurrentLanguage(QStringLiteral("en"));
    Creation creation;
    QWidget page;
    page.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&page);
    auto *planner = new tasks_pane::DesktopDailyPlannerScope(&page, [] {});
    planner->setValues(tasks_pane::PlannerScopeValues{true, false, true, nullptr});
    auto *header = new DesktopTaskListHeader(&page);
    header->setTitle(QStringLiteral("Today"));
    auto *toggle = new tasks_pane::DesktopDailyPlannerToggleButton(header);
    header->trailing()->addWidget(toggle);
    auto *row = new quick_add::DesktopQuickAddTask(
            QuickAddServices{creation.bloc, creation.settings.settings, creation.user}, TaskArgument(TaskType::today),
            &page);
    column->addWidget(header);
    column->addWidget(row);
    column->addStretch(1);
    page.resize(700, 300);
    toggle->attach(); // as the pane does with the buttons of its lists
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto *title = header->findChild<QLabel *>(QStringLiteral("TaskListTitle"));
    ASSERT_TRUE(title && toggle->isVisible());
    // Repeats the window's reaction to a new look and then compares the widgets with the colours
    // now in force. The style sheet is set before the checks on purpose: polishing can overwrite
    // the palettes of child widgets, and the row must still end up with its own hint and text
    // colours.
    auto follows = [&] {
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::pageBackground, kit::surfaceColor()));
        page.setPalette(pal);
        // As the window does on every change of the look: its style sheet, polished again.
        page.setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; }").arg(css(kit::textColor())));
        // Two rounds of painting and events, so that a change a widget makes only while painting,
        // or in a posted event, has taken effect before the colours are read.
        page.grab();
        QApplication::processEvents();
        page.grab();
        QApplication::processEvents();
        EXPECT_EQ(row->nameField()->placeholderText(), QStringLiteral("Add task"));
        EXPECT_EQ(row->nameField()->palette().color(QPalette::PlaceholderText),
                  kit::role(AppColorRole::macQuickAddHint));
        EXPECT_EQ(row->nameField()->palette().color(QPalette::Text), kit::role(AppColorRole::foregroundText));
        EXPECT_TRUE(title->styleSheet().contains(css(kit::textColor())));
        // The checked planner button ("expanded") shows the header's own background in its box.
        const QImage shot = page.grab().toImage();
        // Compares a point inside the button's box with one 8 pixels to its left, outside the box.
        // For a button at x 600 these are x 604 and x 596, at the same height. Different colours
        // would mean the box is filled with something other than the header's background.
        const QPoint corner = toggle->mapTo(&page, QPoint(4, 4));
        EXPECT_EQ(shot.pixelColor(corner), shot.pixelColor(corner - QPoint(8, 0)));
    };
    follows();
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::light));
    follows();
    // Going back to dark catches a colour that follows the first change but is then kept.
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::dark));
    follows();
    // The hint is no label: the row puts the new language's text in itself.
    kit::switchInterfaceLanguage(QStringLiteral("ru"));
    EXPECT_EQ(row->nameField()->placeholderText(), QStringLiteral("Добавить задачу"));
    kit::switchInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(row->nameField()->placeholderText(), QStringLiteral("Add task"));
    // The light mode is set while the test's store is still installed, so the choice is written
    // there; only then is the store taken away.
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::light));
    look.setSettingsStore(nullptr);
}

// The list stands where its quick-add row, made a few turns after the page, leaves it: the page
// keeps the row's place from its first paint, at every text size, on Today and on a project's
// list, and a page whose row is not made gives the place back.
TEST(TasksLook, TheListDoesNotMoveWhenItsQuickAddRowComesIn) {
    ScopedLanguage lang(QStringLiteral("en"));
    // The store reads the text size through this shared number. A change reaches the widgets only
    // after notifyListeners, so the loop writes the number first and notifies second.
    auto size = std::make_shared<int>(textSizeId(TextSizeSetting::normal));
    auto store = std::make_shared<FunctionThemeSettingsStore>();
    store->readTextSizeId = [size]() -> QVariant { return *size; };
    ThemeManager::instance().setSettingsStore(store);
    for (const TextSizeSetting s : {TextSizeSetting::small, TextSizeSetting::normal, TextSizeSetting::large}) {
        *size = textSizeId(s);
        ThemeManager::instance().notifyListeners();
        for (const bool today : {true, false}) {
            SCOPED_TRACE(testing::Message() << "size " << textSizeId(s) << (today ? " today" : " project"));
            // Declared before the pane so that it is destroyed after it: the quick-add row lives
            // in the pane and uses this bloc.
            Creation creation;
            Pane p(Look{false, QStringLiteral("en")}, today);
            p.window.show();
            auto listTop = [&] {
                QApplication::processEvents();
                return p.list->listView()->mapTo(p.list, QPoint(0, 0)).y();
            };
            const int bare = listTop();
            if (today) p.todayPage->reserveQuickAdd();
            else p.list->reserveQuickAdd();
            const int kept = listTop();
            EXPECT_GT(kept, bare);
            // The place shows the row's ground and card meanwhile.
            auto *place = p.list->findChild<QWidget *>(QStringLiteral("QuickAddPlace"));
            ASSERT_NE(place, nullptr);
            const QImage meanwhile = place->grab().toImage();
            // The point near the corner lies outside the card and shows the ground; the middle of
            // the place lies on the card.
            EXPECT_EQ(meanwhile.pixelColor(2, 2), kit::role(AppColorRole::taskWorkspaceBackground));
            EXPECT_EQ(meanwhile.pixelColor(meanwhile.width() / 2, meanwhile.height() / 2),
                      kit::role(AppColorRole::surfaceBackground));
            auto *row = new quick_add::DesktopQuickAddTask(
                    QuickAddServices{creation.bloc, creation.settings.settings, creation.user}, *p.list->argument(),
                    p.list);
            row->hide();
            // A widget is normally polished when it is first shown. Doing it now gives the hidden
            // row its style and fonts before the page takes it in, so its height is already the
            // final one for this text size.
            row->ensurePolished();
            if (today) p.todayPage->setQuickAdd(row);
            else p.list->setQuickAdd(row);
            EXPECT_EQ(listTop(), kept);
            EXPECT_EQ(p.list->findChild<QWidget *>(QStringLiteral("QuickAddPlace")), nullptr);
            vel::test::waitFor(creation.bloc.close());
        }
    }
    // No row after all: the list goes back up.
    Pane p(Look{false, QStringLiteral("en")}, false);
    p.window.show();
    QApplication::processEvents();
    const int bare = p.list->listView()->mapTo(p.list, QPoint(0, 0)).y();
    p.list->reserveQuickAdd();
    p.list->setQuickAdd(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(p.list->listView()->mapTo(p.list, QPoint(0, 0)).y(), bare);
    *size = textSizeId(TextSizeSetting::normal);
    ThemeManager::instance().setSettingsStore(nullptr);
    ThemeManager::instance().notifyListeners();
}

// Tab walks the side column over its named controls, each in the focus ring, and round the window
// back into them: the column's scroll area is no stop of its own (a ring around the whole panel,
// with no name for a screen reader).
TEST(TasksLook, TabWalksTheSideColumnOverItsNamedControls) {
    ScopedLanguage lang(QStringLiteral("en"));
    for (const bool today : {true, false}) {
        SCOPED_TRACE(today ? "today" : "project");
        Pane p(Look{false, QStringLiteral("en")}, today);
        p.window.show();
        QApplication::processEvents();
        // The column sits in the panel's content, the content in the scroll area's viewport, and
        // the viewport in the scroll area itself, hence three steps up. The assertion below
        // catches a change in that nesting.
        auto *scroll = p.column->parentWidget()->parentWidget()->parentWidget();
        ASSERT_TRUE(qobject_cast<QScrollArea *>(scroll));
        QWidget *first = today ? p.strip->findChild<QWidget *>(QStringLiteral("StripPrevious"))
                               : static_cast<QWidget *>(p.column->row(QStringLiteral("section_unassembled")));
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::OtherFocusReason);
        QStringList stops;
        // The walk ends when the focus is back on the first control. Forty steps are only an upper
        // bound: if Tab never returns, the loop runs out and the comparison after it fails,
        // listing the stops it met. The first control itself is not added to stops.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            QWidget *f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            if (f == first) break;
            // Tab also passes through the list beside the column. Those controls are part of the
            // round but are not checked here.
            if (f != scroll && !scroll->isAncestorOf(f)) continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f);
            const QString name = a ? a->text(QAccessible::Name) : QString();
            stops << f->objectName();
            EXPECT_NE(f, scroll);
            EXPECT_FALSE(name.isEmpty()) << f->objectName().toStdString();
            auto *ring = p.window.findChild<QWidget *>(QStringLiteral("KeyboardFocusRing"));
            // The ring need not be a child of the window, so all widgets of the application are
            // searched when it is not found there.
            if (!ring)
                for (QWidget *w : QApplication::allWidgets())
                    if (w->objectName() == QStringLiteral("KeyboardFocusRing")) ring = w;
            EXPECT_TRUE(ring && ring->isVisible()) << f->objectName().toStdString();
        }
        EXPECT_EQ(QApplication::focusWidget(), first) << stops.join(QLatin1Char(' ')).toStdString();
        // The project pane is built without the Today section, so the row is required only in the
        // first pass.
        EXPECT_TRUE(stops.contains(QStringLiteral("section_today")) || !today);
        // A row is a button, and the open list's row reads as selected.
        const QString open = today ? QStringLiteral("section_today") : QStringLiteral("project_p1");
        for (const QString &name : {QStringLiteral("section_unassembled"), open}) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(p.column->findChild<QWidget *>(name));
            ASSERT_NE(a, nullptr) << name.toStdString();
            EXPECT_EQ(a->role(), QAccessible::Button) << name.toStdString();
            // Checks both directions: the open list's row must read as selected, and the inbox
            // row, which is not open in either pass, must not.
            EXPECT_EQ(bool(a->state().selected), name == open) << name.toStdString();
        }
        EXPECT_TRUE(stops.contains(QStringLiteral("project_p1"))) << stops.join(QLatin1Char(' ')).toStdString();
    }
}

// A list title keeps its whole text where a large text size leaves it too little room (the
// Today title in a window of the usual width): it is drawn smaller first, then shortened only
// when even that does not fit.
TEST(TaskListHeader, ALongTitleIsDrawnSmallerBeforeItIsShortened) {
    // The store in place before the test is kept and put back at the end, followed by a
    // notification so that the widgets return to its theme and text size.
    auto previous = ThemeManager::instance().settingsStore();
    auto store = std::make_shared<FunctionThemeSettingsStore>();
    store->readThemeId = []() -> std::optional<int> { return themeModeId(ThemeModeSetting::light); };
    store->readTextSizeId = []() -> QVariant { return textSizeId(TextSizeSetting::large); };
    ThemeManager::instance().setSettingsStore(store);
    ThemeManager::instance().notifyListeners();
    struct Case {
        int width;
        bool whole;
    };
    // The three buttons take 120 pixels, which leaves the title at most 440 of 560 or 210 of 330,
    // before any spacing. The first has to be enough for the whole text, the second not.
    for (const Case c : {Case{560, true}, Case{330, false}}) {
        SCOPED_TRACE(c.width);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        auto *header = new DesktopTaskListHeader(&page);
        for (int i = 0; i < 3; ++i) {
            auto *b = new QToolButton(header);
            b->setFixedSize(40, 40);
            header->trailing()->addWidget(b);
        }
        const QString title = QStringLiteral("Today: 29 December, Tue");
        header->setTitle(title);
        column->addWidget(header);
        page.resize(c.width, 80);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        auto *label = header->findChild<QLabel *>(QStringLiteral("TaskListTitle"));
        ASSERT_TRUE(label);
        const int full = kit::kitFont(20, 600).pixelSize();
        if (c.whole) {
            EXPECT_EQ(label->text(), title);
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(title), label->contentsRect().width());
        } else {
            EXPECT_NE(label->text(), title);
            EXPECT_EQ(label->toolTip(), title) << "shortened: the whole title under the pointer";
        }
        // Holds in both cases: the title shrinks to no less than four fifths of its full size, and
        // beyond that the text is cut instead. With a full size of 25 pixels the limit would be
        // 20.
        EXPECT_GE(label->font().pixelSize(), qRound(full * 0.8));
        // Room enough again: the full size comes back.
        page.resize(1200, 80);
        QApplication::processEvents();
        // The same header is widened, so this also shows that the full title was kept: a header
        // that remembered only the shortened text or the smaller font could not bring them back.
        EXPECT_EQ(label->font().pixelSize(), full);
        EXPECT_EQ(label->text(), title);
    }
    ThemeManager::instance().setSettingsStore(previous);
    ThemeManager::instance().notifyListeners();
}

} // namespace
} // namespace tasks_screens_test
} // namespace vel::test
