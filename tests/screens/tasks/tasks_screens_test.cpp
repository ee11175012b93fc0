// Pictures of the tasks pane in light and dark, English and Russian, from fixed data:
// <VELORA_SCREENS_DIR or build/screens/kit>/tasks_<picture>_<theme>_<lang>.png.

#include "../../desktop_ui/task_list/task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/tasks_pane/tasks_navigation.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/today/today_page.h"
#include "screens/today/today_strip.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/render.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::test {
namespace tasks_screens_test {
namespace {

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
    for (const auto &[uid, n] : names)
        s->flatMap.value(QString::fromLatin1(uid))->mutableElement().name = l.tr(n.first, n.second);
    return s->copyWith({.argument = a});
}

// The pane as the Today tab shows it: strip and navigation column on the left, a list beside.
struct Pane {
    explicit Pane(const Look &l, bool today) {
        holder.setState(std::make_shared<TaskListBlocInitialState>());
        window.page->setAutoFillBackground(true);
        QPalette pal = window.page->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::taskHeaderBackground, kit::surfaceColor()));
        window.page->setPalette(pal);
        auto *row = new QHBoxLayout(window.page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *left = new QWidget(window.page);
        left->setFixedWidth(320);
        left->setAutoFillBackground(true);
        QPalette lp = left->palette();
        lp.setColor(QPalette::Window, kit::role(AppColorRole::navigationBackground, kit::surfaceColor()));
        left->setPalette(lp);
        auto *col = new QVBoxLayout(left);
        col->setContentsMargins(16, 20, 16, 16);
        col->setSpacing(12);
        if (today) {
            strip = new TodayStrip(dates, {}, left);
            dates.markedDays = {QDate(2025, 3, 3), QDate(2025, 3, 7), QDate(2025, 3, 12), QDate(2025, 3, 20)};
            col->addWidget(strip);
        }
        auto *scroll = new QScrollArea(left);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        column = new tasks_pane::TasksNavigationColumn;
        column->setShowToday(today);
        column->setData(navData(l));
        if (today) column->setSelected(std::make_shared<const TaskArgument>(TaskType::today));
        scroll->setWidget(column);
        col->addWidget(scroll, 1);
        row->addWidget(left);
        TaskListEnvironment env;
        env.login = kListMe;
        env.canShow = [] { return 1; };
        if (today) {
            todayPage = new TodayPage(holder, dates, env, nullptr, time.clock, time.timers, window.page);
            list = todayPage->list();
            row->addWidget(todayPage, 1);
        } else {
            ProjectElement p = navData(l).projects.first();
            auto a = std::make_shared<const TaskArgument>(TaskType::project, p);
            list = new TaskListScreen(holder, a, env, nullptr, window.page);
            row->addWidget(list, 1);
            column->setSelected(a);
        }
        holder.setState(tasksFor(l, list->argument()));
        QApplication::processEvents();
    }
    ScopedFakeTime time;
    KitWindow window;
    RecordingHolder holder;
    CalendarDates dates{QDateTime(QDate(2025, 3, 7), QTime(0, 0))};
    TodayStrip *strip = nullptr;
    TodayPage *todayPage = nullptr;
    TaskListScreen *list = nullptr;
    tasks_pane::TasksNavigationColumn *column = nullptr;
};

void save(QWidget &w, const QString &picture, const Look &l) {
    QApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image);
    const QString path = kitScreensDir() + QStringLiteral("/tasks_") + picture + QLatin1Char('_') + l.suffix() +
            QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

template <class Fn>
void forEachLook(const QString &picture, bool today, Fn adjust) {
    for (const Look &l : kLooks) {
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        ScopedLanguage lang(l.lang);
        {
            TaskStatusQueue::instance().reset();
            Pane p(l, today);
            adjust(p);
            save(p.window, picture, l);
        }
        TaskStatusQueue::instance().reset();
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(Screens, TasksPaneToday) {
    forEachLook(QStringLiteral("today"), true,
                [](Pane &p) { p.time.clock.set(QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime)); });
}

TEST(Screens, TasksPaneTodayWeek) {
    forEachLook(QStringLiteral("today_week"), true, [](Pane &p) {
        p.strip->selectWeekOfRow(2);
        p.todayPage->showCalendarSelection();
        p.holder.setState(tasksFor(Look{false, kit::language()}, p.list->argument()));
    });
}

TEST(Screens, TasksPaneProjectList) {
    forEachLook(QStringLiteral("project"), false, [](Pane &) {});
}

} // namespace
} // namespace tasks_screens_test
} // namespace vel::test
