// Pictures of the Calendar tab (day and week, with its side panel) and of the daily planner with a
// task being dragged in, in light and dark, English and Russian, from a fixed database and clock:
// <VELORA_SCREENS_DIR or build/screens/kit>/calendar_<name>_<theme>_<lang>.png.

#include "../../domain/bloc/task_list/task_list_fixture.h"
#include "screens/support/kit_window.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/calendar_filter_sheet.h"
#include "screens/calendar/calendar_page.h"
#include "screens/calendar/calendar_ten_year_view.h"
#include "screens/calendar/calendar_year_view.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "support/temp_env.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/render.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <vector>

using namespace vel;
using namespace vel::test;

namespace calendar_screens_test {

// Draws calendar widgets off a seeded task database and saves each scene as a PNG; a test fails
// when an image cannot be saved or a calendar holder outlives its window. Each test hands
// pictures() a build function, which runs once per theme and language against a fresh World and a
// fresh window. World owns the database, settings, fake user and task service, and makes the
// CalendarCubit holders that the widgets show. Members are destroyed in reverse order, so the
// service goes before the settings and the database it was built on.
struct World {
    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    FakeUserStorage user;
    FakeTaskChanges changes;
    std::unique_ptr<TasksServiceImpl> service;
    World() {
        file.open();
        user.signIn(kMe);
        file.exec(QStringLiteral("INSERT OR REPLACE INTO Markers (uid, name, textColor, backColor, creatorEmail) "
                                 "VALUES ('M1', 'Focus', '#FFFFFF', '#E5484D', 'me@x.ru')"));
        file.insert(
                {{.uid = "A",
                  .name = "Standup with the team",
                  .begin = "05.03.2024 09:00:00",
                  .end = "05.03.2024 09:30:00",
                  .marker = "M1"},
                 {.uid = "B",
                  .name = "Write the quarterly report",
                  .begin = "05.03.2024 10:30:00",
                  .end = "05.03.2024 12:30:00"},
                 {.uid = "C", .name = "Lunch", .begin = "05.03.2024 13:00:00", .end = "05.03.2024 14:00:00"},
                 {.uid = "D", .name = "Call the bank", .begin = "05.03.2024 13:15:00", .end = "05.03.2024 13:45:00"},
                 {.uid = "E", .name = "Conference", .begin = "06.03.2024 00:00:00", .end = "07.03.2024 23:59:59"},
                 {.uid = "F", .name = "Plan the sprint", .begin = "07.03.2024 15:00:00", .end = "07.03.2024 16:30:00"},
                 {.uid = "H", .name = "Team offsite", .begin = "20.03.2024 00:00:00", .end = "26.03.2024 23:59:59"},
                 {.uid = "I",
                  .name = "Release 2.0",
                  .begin = "14.05.2024 00:00:00",
                  .end = "22.06.2024 23:59:59",
                  .marker = "M1"},
                 {.uid = "J", .name = "Holiday", .begin = "05.08.2024 00:00:00", .end = "18.08.2024 23:59:59"},
                 {.uid = "K", .name = "Move office", .begin = "10.11.2026 00:00:00", .end = "02.02.2027 23:59:59"},
                 {.uid = "L", .name = "Tax return", .begin = "03.04.2025 10:00:00", .end = "03.04.2025 11:00:00"},
                 {.uid = "G",
                  .name = "Review",
                  .status = 2,
                  .begin = "08.03.2024 11:00:00",
                  .end = "08.03.2024 12:00:00"}});
        // The setting is stored, and the write awaited, before the service that reads from these
        // settings is built.
        vel::test::waitFor(parts.settings.setCanShow(0));
        service = std::make_unique<TasksServiceImpl>(file.db, parts.settings);
    }
    // Makes a holder whose deleter first waits for close() to finish and only then deletes it, so
    // dropping the last pointer can run the event loop. Each holder is also noted in holders, so
    // that holdersGone() can tell when it has been released.
    std::shared_ptr<CalendarCubit> calendar() {
        auto made = std::shared_ptr<CalendarCubit>(
                new CalendarCubit(CalendarServices{parts.settings, *service, user, changes}), [](CalendarCubit *c) {
                    vel::test::waitFor(c->close());
                    delete c;
                });
        holders.push_back(made);
        return made;
    }
    // A page's start-up load keeps its holder until the load ends, which may come after the page
    // has gone: every holder must be gone before the file and the services are.
    bool holdersGone() const {
        // With no holder made yet this is true, since all_of accepts an empty range.
        return std::all_of(holders.begin(), holders.end(), [](const auto &h) { return h.expired(); });
    }
    // Weak pointers, because strong ones here would keep every holder alive and holdersGone()
    // would never become true.
    std::vector<std::weak_ptr<CalendarCubit>> holders;
};

// Makes four images per name. "day" gives calendar_day_light_en.png, calendar_day_light_ru.png and
// the same pair for dark. The build function must therefore leave nothing behind that the next
// round would trip over.
void pictures(const QString &name, QSize size, const std::function<void(World &, KitWindow &)> &build) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Theme and language are set before the window exists, so the widgets are created with
            // them already in force.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            World world;
            {
                // The inner block destroys the window while World is still alive, since its
                // widgets use World's settings and holders.
                KitWindow w(size);
                build(world, w);
                // Gives layouts and queued work some turns of the event loop before the picture is
                // taken.
                for (int i = 0; i < 20; ++i) pump();
                // The four-argument arg() replaces all places in one pass, so a percent sign in
                // the directory or name is not taken for another placeholder.
                const QString path = QStringLiteral("%1/calendar_%2_%3_%4.png")
                                             .arg(kitScreensDir(), name,
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
                // processEvents() alone does not deliver deleteLater() requests made at this
                // level, so they are sent explicitly. Otherwise widgets already given up could
                // still appear in the picture. The call after it handles whatever those deletions
                // queued.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
                QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
                w.render(&image);
                ASSERT_TRUE(image.save(path)) << path.toStdString();
            }
            // Runs after the window is gone but before World is destroyed: a load still in flight
            // finishes here, while the database it reads is still open.
            ASSERT_TRUE(waitUntil([&] { return world.holdersGone(); }));
        }
    // The theme manager is a singleton, so the provider would otherwise carry over into later
    // tests.
    ThemeManager::instance().setSystemDarkProvider({});
}

// Builds the calendar with its side panel to the left. The view numbers are 0 day, 1 week, 2
// month, 3 year and 4 ten years. The view is written to the settings before the holder and page
// are made, so they start on it. The returned page belongs to w.page, and callers must not delete
// it.
calendar::CalendarPage *page(World &world, KitWindow &w, int view) {
    vel::test::waitFor(
            world.parts.settings.updateParameter(SettingsArgument::currentCalendarType, qint64(view), false));
    auto holder = world.calendar();
    auto *row = new QHBoxLayout(w.page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *p = new calendar::CalendarPage(holder, &world.parts.settings, w.page);
    p->sidebar()->setFixedWidth(320);
    // The panel is a sibling of the page in this row, not laid out inside it. Its width is fixed
    // at 320 and the page takes the rest through its stretch of 1.
    row->addWidget(p->sidebar());
    row->addWidget(p, 1);
    for (int i = 0; i < 20; ++i) pump();
    // 8.5 is 08:30, half an hour above the first task at 09:00. The scroll follows the pumping,
    // once the grid has had its layout turns.
    if (view == 0) p->dayView()->grid()->scrollToHour(8.5);
    return p;
}

TEST(Screens, CalendarDay) {
    pictures(QStringLiteral("day"), QSize(1280, 720), [](World &world, KitWindow &w) { page(world, w, 0); });
}

// The narrowest window: the week's title in its header, the feedback invitation under it.
TEST(Screens, CalendarWeekNarrowWithTheFeedbackBanner) {
    // Keeps the preferences file in a temporary place. It is declared first, so it outlives the
    // store and the service that use it.
    TempEnv env;
    auto prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    FeedbackServiceImpl service(prefs);
    // Both values are stored before pictures() starts, as every banner made in the four rounds
    // reads from this one service.
    vel::test::waitFor(service.setEligibleNewUser(true));
    vel::test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, 20));
    pictures(QStringLiteral("week_narrow"), QSize(800, 720), [&](World &world, KitWindow &w) {
        calendar::CalendarPage *p = page(world, w, 1);
        auto banner = std::make_shared<FeedbackBannerCubit>(service, [] { return std::optional<QDateTime>(); });
        banner->initialize();
        p->attachFeedbackBanner(*banner, service, nullptr);
        // The empty slot exists for its capture: the connection holds the banner's shared pointer
        // until the page is destroyed. The page was given only a reference, and without this the
        // banner would die when the build function returns.
        QObject::connect(p, &QObject::destroyed, [banner] {});
    });
}

TEST(Screens, CalendarWeek) {
    pictures(QStringLiteral("week"), QSize(1280, 720), [](World &world, KitWindow &w) { page(world, w, 1); });
}

TEST(Screens, CalendarPlannerWithADragPreview) {
    pictures(QStringLiteral("planner"), QSize(900, 720), [](World &world, KitWindow &w) {
        auto *row = new QHBoxLayout(w.page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The list's place: its title on the page colour of the look, in the interface language.
        auto *list = new QLabel(QStringLiteral("  ") + kit::loc(QStringLiteral("today")), w.page);
        list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // A plain label does not paint its palette's Window colour unless this is on.
        list->setAutoFillBackground(true);
        QPalette pal = list->palette();
        pal.setColor(QPalette::Window, kit::pageColor());
        pal.setColor(QPalette::WindowText, kit::textColor());
        list->setPalette(pal);
        list->setFont(QFont(list->font().family(), 18, 600));
        row->addWidget(list, 1);
        auto *channel = new tasks_pane::ExternalDragChannel(w.page);
        auto holder = world.calendar();
        // Waits for the day to load, since the loop below reads the holder's tasks at once.
        vel::test::waitFor(holder->viewChangedDay(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC)));
        // The planner is used without a CalendarPage, so what a page would supply is filled in by
        // hand.
        calendar::DayViewInputs in;
        in.day = QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
        in.today = QDate(2024, 3, 5);
        in.startHour = 8;
        in.endHour = 20;
        in.plannerMode = true;
        in.login = kMe;
        // Keeps tasks that begin and end on 5 March, which are A to D. The tasks are copied into
        // the inputs, so the holder may go at the end of this function.
        for (const TaskElement &t : holder->filteredTasksByColor())
            if (t.termBegin.date() == t.termEnd.date() && t.termBegin.date() == QDate(2024, 3, 5)) in.tasks << t;
        in.externalDrag = channel;
        // The same answer for every task, whatever its dates.
        in.dragDuration = [](const TaskElement &, bool) { return std::optional<qint64>(3600); };
        auto *planner = new calendar::CalendarDayView(w.page);
        planner->setObjectName(QStringLiteral("DesktopDailyPlanner"));
        planner->setFixedWidth(360);
        row->addWidget(planner);
        planner->setInputs(in);
        // The planner needs its final place and size before it is scrolled and before the drag
        // point is mapped to the screen.
        for (int i = 0; i < 20; ++i) pump();
        planner->grid()->scrollToHour(8);
        TaskElement dragged;
        dragged.uid = QStringLiteral("Z");
        dragged.name = QStringLiteral("Prepare slides");
        dragged.customerEmail = kMe;
        dragged.performerEmail = kMe;
        dragged.termBegin = emptyTaskBegin();
        dragged.termEnd = emptyTaskEnd();
        // The channel gets its task first and its position second; moving it is what places the
        // drag over the grid.
        channel->set(tasks_pane::ExternalTaskDrag{std::nullopt, nullptr, dragged});
        QWidget *vp = planner->grid()->viewport();
        // The channel works in global coordinates, so the point is mapped from the grid's
        // viewport. 15:10 falls after the day's last task, which ends at 14:00, so the preview
        // covers none of them.
        channel->moveTo(vp->mapToGlobal(QPoint(150, int(planner->grid()->yOfTime(QTime(15, 10), QDate(2024, 3, 5))))));
    });
}

TEST(Screens, CalendarMonth) {
    pictures(QStringLiteral("month"), QSize(1280, 760), [](World &world, KitWindow &w) { page(world, w, 2); });
}

TEST(Screens, CalendarYear) {
    pictures(QStringLiteral("year"), QSize(1280, 760), [](World &world, KitWindow &w) {
        calendar::CalendarPage *p = page(world, w, 3);
        // The year view goes on building after page() returns. The wait needs both the query for
        // view 3 and the end of the building, or the picture could show it half filled.
        waitUntil([p] { return p->calendar().state().tasksQueryIndex == 3 && !p->yearView()->isBuilding(); }, 5000);
    });
}

TEST(Screens, CalendarTenYears) {
    pictures(QStringLiteral("ten_years"), QSize(1280, 760), [](World &world, KitWindow &w) {
        calendar::CalendarPage *p = page(world, w, 4);
        // As for the year, but the sign of completion is that the placeholder has been replaced.
        waitUntil([p] { return p->calendar().state().tasksQueryIndex == 4 && !p->tenYearView()->placeholderShown(); },
                  5000);
    });
}

// The filter sheet and its three selectors, each on a plain page as the dialog frame shows them.
void filterPicture(World &world, KitWindow &w, int selector, int width = 440) {
    auto holder = world.calendar();
    vel::test::waitFor(holder->initialize());
    ProjectElement p;
    p.uid = QStringLiteral("P1");
    p.name = QStringLiteral("Product launch");
    p.emailCreator = kMe;
    // Members are joined into one string with two dots between the addresses.
    p.emails = kMe + QStringLiteral("..ann@x.ru..bob@x.ru");
    p.color = QStringLiteral("#3E63DD");
    // The second user has no name, so the picture also covers a person known only by address.
    p.users = {{.uid = QStringLiteral("U1"), .name = QStringLiteral("Ann Lee"), .email = QStringLiteral("ann@x.ru")},
               {.uid = QStringLiteral("U2"), .name = QString(), .email = QStringLiteral("bob@x.ru")}};
    // A copy, so the child keeps its parent's members and users. The parent's uid P1 is written as
    // p1 here, and the selections below use the same lower-case form.
    ProjectElement child = p;
    child.uid = QStringLiteral("P2");
    child.name = QStringLiteral("Marketing");
    child.parentUid = QStringLiteral("p1");
    child.favorite = true;
    child.color = QString();
    holder->refreshSharedProjectFilter({p, child});
    // The markers run from fully coloured, through one without a text colour, to one with no
    // colours at all.
    const QList<MarkerElement> colors{{.uid = QStringLiteral("M1"),
                                       .name = QStringLiteral("Focus"),
                                       .foregroundColor = QStringLiteral("#FFFFFF"),
                                       .backgroundColor = QStringLiteral("#E5484D")},
                                      {.uid = QStringLiteral("M2"),
                                       .name = QStringLiteral("Errands"),
                                       .backgroundColor = QStringLiteral("#FFE629")},
                                      {.uid = QStringLiteral("M3"), .name = QStringLiteral("Someday")}};
    auto *col = new QHBoxLayout(w.page);
    col->setAlignment(Qt::AlignCenter);
    QWidget *shown = nullptr;
    using K = calendar::CalendarSelector::Kind;
    if (selector == 0) {
        auto *sheet = new calendar::CalendarFilterSheet(*holder, colors, {colors[0], colors[1]}, &world.parts.settings,
                                                        w.page);
        // Stands in for opening a dialog: it takes over the selector it is handed, deletes it, and
        // answers as though p1 had been picked. It must be set before selectProjects() runs, which
        // then finishes without anyone clicking.
        sheet->setOpenSelector([](calendar::CalendarSelector *s) -> QCoro::Task<std::optional<QStringList>> {
            delete s;
            co_return QStringList{QStringLiteral("p1")};
        });
        vel::test::waitFor(sheet->selectProjects());
        shown = sheet;
    } else if (selector == 1) {
        shown = new calendar::CalendarSelector(K::colors, {.colors = colors}, {QStringLiteral("m1")}, w.page);
    } else if (selector == 2) {
        shown = new calendar::CalendarSelector(K::projects, {.projects = {p, child}}, {QStringLiteral("p2")}, w.page);
    } else {
        shown = new calendar::CalendarSelector(K::employees, {.employees = p.users, .captionProjects = {p}},
                                               {QStringLiteral("ann@x.ru")}, w.page);
    }
    shown->setFixedSize(width, 600);
    shown->setAutoFillBackground(true);
    col->addWidget(shown);
    // The holder lives as long as the window.
    auto *keeper = new QObject(w.page);
    // The sheet holds only a reference to the holder. The keeper was added to w.page after the
    // sheet, and Qt deletes children in that order, so the sheet is gone before this pointer is
    // released.
    QObject::connect(keeper, &QObject::destroyed, [holder]() mutable { holder.reset(); });
}

// Six scenes in four variants each, so 24 images. The narrow scenes repeat the sheet and the
// employee selector at the smallest width.
TEST(Screens, CalendarFilterSheet) {
    pictures(QStringLiteral("filter"), QSize(640, 680), [](World &world, KitWindow &w) { filterPicture(world, w, 0); });
    pictures(QStringLiteral("filter_colors"), QSize(640, 680),
             [](World &world, KitWindow &w) { filterPicture(world, w, 1); });
    pictures(QStringLiteral("filter_projects"), QSize(640, 680),
             [](World &world, KitWindow &w) { filterPicture(world, w, 2); });
    pictures(QStringLiteral("filter_employees"), QSize(640, 680),
             [](World &world, KitWindow &w) { filterPicture(world, w, 3); });
    // As the dialog of an 800-pixel window holds them.
    pictures(QStringLiteral("filter_narrow"), QSize(420, 680),
             [](World &world, KitWindow &w) { filterPicture(world, w, 0, calendar::kNarrowestWidth); });
    pictures(QStringLiteral("filter_employees_narrow"), QSize(420, 680),
             [](World &world, KitWindow &w) { filterPicture(world, w, 3, calendar::kNarrowestWidth); });
}

} // namespace calendar_screens_test
