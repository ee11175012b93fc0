// The navigation column of the tasks pane (which sections show for which figures and settings,
// colleagues and projects with their counters, what a click opens) and the planner's place
// beside the list (its width bounds, the stored width, the resize handle).

#include "core/l10n/app_localizations.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "desktop_ui/tasks_pane/colleague_card.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "desktop_ui/tasks_pane/tasks_navigation.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::tasks_pane;

Q_DECLARE_METATYPE(vel::EmployeeElement)

namespace {

PriorityElement el(PriorityType t, std::optional<qint64> count, qint64 unread = 0, std::optional<qint64> notes = {}) {
    PriorityElement e;
    e.type = t;
    e.count = count;
    e.unreadCount = unread;
    e.notesCount = notes;
    return e;
}

// The eight figures in the order the main-page service gives them.
QList<PriorityElement> figures(qint64 progress, qint64 paused, qint64 overdue, qint64 unread, qint64 inbox) {
    return {el(PriorityType::progress, progress), el(PriorityType::paused, paused),
            el(PriorityType::overdue, overdue),   el(PriorityType::unread, unread, unread),
            el(PriorityType::unassembled, inbox), el(PriorityType::inFocus, 0),
            el(PriorityType::completed, 0),       el(PriorityType::sharedToMe, 0)};
}

struct ColumnFixture : ::testing::Test {
    ScopedLanguage lang{QStringLiteral("en")};
    TasksNavigationColumn column;
    void show(const TasksNavData &d) {
        column.resize(320, 900);
        column.setData(d);
        column.show();
        QApplication::processEvents();
    }
};

TEST_F(ColumnFixture, SectionsFollowTheFiguresAndTheOverdueSetting) {
    struct Case {
        const char *what;
        QList<PriorityElement> priorities;
        bool showOverdue;
        QStringList rows;
    };
    const Case cases[] = {
            {"every counter 0", figures(0, 0, 0, 0, 0), true, {"section_unassembled", "section_tagsAndColors"}},
            {"counters in service order, Inbox first",
             figures(3, 1, 2, 0, 4),
             true,
             {"section_unassembled", "section_progress", "section_paused", "section_overdue", "section_tagsAndColors"}},
            {"navShowOverdue 0 hides Overdue with overdue tasks",
             figures(0, 0, 5, 0, 0),
             false,
             {"section_unassembled", "section_tagsAndColors"}},
            {"notes alone keep a section",
             {el(PriorityType::inFocus, 0, 0, 2), el(PriorityType::unassembled, 0)},
             true,
             {"section_unassembled", "section_inFocus", "section_tagsAndColors"}},
            {"unread without tasks is not shown",
             {el(PriorityType::unread, 0, 3), el(PriorityType::unassembled, 0)},
             true,
             {"section_unassembled", "section_tagsAndColors"}},
    };
    for (const Case &c : cases) {
        TasksNavData d;
        d.loaded = true;
        d.showOverdue = c.showOverdue;
        d.priorities = c.priorities;
        show(d);
        EXPECT_EQ(column.rowNames(), c.rows) << c.what;
    }
}

TEST_F(ColumnFixture, RowsShowCountsBoldUnreadAndOpenTheirLists) {
    TasksNavData d;
    d.loaded = true;
    d.priorities = {el(PriorityType::progress, 12, 2), el(PriorityType::unassembled, 0, 1)};
    d.toMe = {EmployeeElement{QStringLiteral("u1"), QStringLiteral("Boss Boris"), QStringLiteral("boss@x.ru"), 3}};
    d.byMe = {EmployeeElement{QStringLiteral("u2"), QString(), QStringLiteral("ann@x.ru"), 1}};
    ProjectElement child;
    child.uid = QStringLiteral("p2");
    child.name = QStringLiteral("Design");
    ProjectElement own;
    own.uid = QStringLiteral("p1");
    own.name = QStringLiteral("Company");
    own.children = {child};
    ProjectElement shared;
    shared.uid = QStringLiteral("s1");
    shared.name = QStringLiteral("Team");
    d.projects = {own};
    d.shared = {shared};
    d.favorites = {child};
    d.projectCounts = {{QStringLiteral("p1"), 5}, {QStringLiteral("p2"), 2}};
    show(d);
    EXPECT_EQ(column.rowNames(),
              (QStringList{"section_unassembled", "section_progress", "section_tagsAndColors", "toMe_boss@x.ru",
                           "byMe_ann@x.ru", "favorite_p2", "project_p1", "project_p2", "shared_s1"}));
    NavRow *progress = column.row(QStringLiteral("section_progress"));
    EXPECT_EQ(progress->label(), QStringLiteral("In progress"));
    EXPECT_EQ(progress->count(), 12);
    EXPECT_TRUE(progress->bold());
    NavRow *inbox = column.row(QStringLiteral("section_unassembled"));
    EXPECT_TRUE(inbox->bold()) << "an unread Inbox is semi-bold";
    EXPECT_EQ(inbox->count(), 0) << "and shows no badge";
    EXPECT_EQ(column.row(QStringLiteral("project_p1"))->count(), 5);
    EXPECT_EQ(column.row(QStringLiteral("toMe_boss@x.ru"))->label(), QStringLiteral("Boss Boris"));
    EXPECT_EQ(column.row(QStringLiteral("byMe_ann@x.ru"))->label(), QStringLiteral("ann@x.ru"));
    // A colleague's picture is ringed red for tasks given to the user, green for tasks given by
    // the user; the other rows have no ring.
    EXPECT_EQ(column.row(QStringLiteral("toMe_boss@x.ru"))->ring(), AppColorRole::detailSecondaryRed500);
    EXPECT_EQ(column.row(QStringLiteral("byMe_ann@x.ru"))->ring(), AppColorRole::backgroundSpringGreen600);
    EXPECT_FALSE(progress->ring());

    QSignalSpy opened(&column, &TasksNavigationColumn::filterSelected);
    QSignalSpy tags(&column, &TasksNavigationColumn::tagsAndColorsSelected);
    QTest::mouseClick(column.row(QStringLiteral("toMe_boss@x.ru")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    auto arg = opened[0][0].value<std::shared_ptr<const TaskArgument>>();
    ASSERT_TRUE(arg && arg->person());
    EXPECT_EQ(arg->taskType, TaskType::toMe);
    EXPECT_EQ(arg->person()->email, QStringLiteral("boss@x.ru"));
    QTest::mouseClick(column.row(QStringLiteral("section_tagsAndColors")), Qt::LeftButton);
    EXPECT_EQ(tags.size(), 1) << "Labels and colors opens its page, never a list";
    EXPECT_EQ(opened.size(), 1);

    // The open list is marked by kind and subject, also after the figures reload.
    column.setSelected(std::make_shared<const TaskArgument>(TaskType::project, child));
    column.setData(d);
    EXPECT_TRUE(column.row(QStringLiteral("project_p2"))->isSelected());
    EXPECT_TRUE(column.row(QStringLiteral("favorite_p2"))->isSelected());
    EXPECT_FALSE(column.row(QStringLiteral("project_p1"))->isSelected());
    column.setSelected(std::make_shared<const TaskArgument>(TaskType::project, own));
    EXPECT_EQ(column.rowNames().mid(5), (QStringList{"favorite_p2", "project_p1", "project_p2", "shared_s1"}))
            << "the project trees keep their place under their captions";
}

// Today and the sections are the side list's menu rows: their icon is orange only while the row
// is selected, and Today's icon carries the day of the month; colleague rows keep their own look.
TEST_F(ColumnFixture, TheFilterRowsAreMenuRowsWithTheirIconOrangeOnlyWhileSelected) {
    TasksNavData d;
    d.loaded = true;
    d.priorities = {el(PriorityType::progress, 12, 2), el(PriorityType::unassembled, 0)};
    d.toMe = {EmployeeElement{QStringLiteral("u1"), QStringLiteral("Boss Boris"), QStringLiteral("boss@x.ru"), 3}};
    column.setShowToday(true);
    show(d);
    NavRow *today = column.row(QStringLiteral("section_today"));
    NavRow *progress = column.row(QStringLiteral("section_progress"));
    ASSERT_TRUE(today && progress);
    for (NavRow *r : {today, progress, column.row(QStringLiteral("section_tagsAndColors"))})
        EXPECT_TRUE(r->menuItemLook()) << r->objectName().toStdString();
    EXPECT_FALSE(column.row(QStringLiteral("toMe_boss@x.ru"))->menuItemLook());

    const QColor idle = kit::role(AppColorRole::macNavigationIcon, kit::textColor());
    const QColor orange = kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor());
    EXPECT_EQ(progress->iconColor(), idle);
    EXPECT_EQ(progress->fillColor().alpha(), 0);
    column.setSelected(std::make_shared<const TaskArgument>(TaskType::progress));
    ASSERT_TRUE(vel::test::waitUntil([&] { return progress->iconColor() == orange; }));
    EXPECT_EQ(progress->labelColor(), kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()));
    EXPECT_EQ(progress->fillColor(), kit::role(AppColorRole::macNavigationSelection, QColor()));
    EXPECT_EQ(today->iconColor(), idle);

    // The day of the month is written in white over the centre of Today's icon (10 + 16 from
    // the row's edge), the label starts after the 32 box and its 10 gap.
    QEvent leave(QEvent::Leave); // no pointer over the row (the offscreen pointer rests at 0,0)
    QApplication::sendEvent(today, &leave);
    ASSERT_TRUE(vel::test::waitUntil([&] { return today->fillColor().alpha() == 0; }));
    QImage shot(today->size(), QImage::Format_ARGB32);
    shot.fill(Qt::black);
    today->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
    int white = 0;
    for (int x = 20; x < 32; ++x)
        for (int y = today->height() / 2 - 5; y < today->height() / 2 + 6; ++y)
            if (QColor(shot.pixel(x, y)).lightness() > 200) ++white;
    EXPECT_GT(white, 4) << "the day number";
    for (int x = 43; x < 52; ++x)
        for (int y = 0; y < today->height(); ++y) ASSERT_LT(QColor(shot.pixel(x, y)).lightness(), 60) << x << "," << y;
}

// A count refresh that brings new figures for the same rows changes those rows where they stand
// (no widget is made again); one that adds or drops a row builds the column anew.
TEST_F(ColumnFixture, NewFiguresForTheSameRowsChangeThemInPlace) {
    TasksNavData d;
    d.loaded = true;
    d.priorities = figures(3, 0, 2, 0, 1);
    d.toMe = {EmployeeElement{QStringLiteral("u1"), QStringLiteral("Boss Boris"), QStringLiteral("boss@x.ru"), 3}};
    ProjectElement own;
    own.uid = QStringLiteral("p1");
    own.name = QStringLiteral("Company");
    d.projects = {own};
    d.projectCounts = {{QStringLiteral("p1"), 5}};
    show(d);
    const QStringList names = column.rowNames();
    QList<QPointer<NavRow>> before;
    for (NavRow *r : column.rows()) before << r;

    d.priorities = figures(7, 0, 1, 4, 1);
    d.priorities[3].unreadCount = 4;
    d.toMe[0].taskCount = 9;
    d.toMe[0].unread = true;
    d.projectCounts = {{QStringLiteral("p1"), 6}};
    column.setData(d);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Unread with tasks now shows: a new row, so the column is built again.
    EXPECT_EQ(column.rowNames(),
              (QStringList{"section_unassembled", "section_progress", "section_overdue", "section_unread",
                           "section_tagsAndColors", "toMe_boss@x.ru", "project_p1"}));
    EXPECT_TRUE(before[1].isNull()) << "a new row was made, the old ones went";

    before.clear();
    for (NavRow *r : column.rows()) before << r;
    d.priorities = figures(8, 0, 1, 2, 1);
    d.priorities[3].unreadCount = 0;
    d.toMe[0].taskCount = 10;
    d.toMe[0].unread = false;
    d.projectCounts = {{QStringLiteral("p1"), 7}};
    column.setData(d);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<NavRow *> after = column.rows();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i].data()) << i;
    EXPECT_EQ(column.row(QStringLiteral("section_progress"))->count(), 8);
    EXPECT_EQ(column.row(QStringLiteral("section_unread"))->count(), 2);
    EXPECT_FALSE(column.row(QStringLiteral("section_unread"))->bold());
    EXPECT_EQ(column.row(QStringLiteral("toMe_boss@x.ru"))->count(), 10);
    EXPECT_FALSE(column.row(QStringLiteral("toMe_boss@x.ru"))->bold());
    EXPECT_EQ(column.row(QStringLiteral("project_p1"))->count(), 7);
    // The colleague's menu names them with their figures of now.
    QSignalSpy menus(&column, &TasksNavigationColumn::colleagueMenuRequested);
    QTest::mouseClick(column.row(QStringLiteral("toMe_boss@x.ru"))->moreButton(), Qt::LeftButton);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][0].value<EmployeeElement>().taskCount, 10);

    // A colleague renamed is a row of another text: built again.
    d.toMe[0].name = QStringLiteral("Boris B.");
    column.setData(d);
    EXPECT_EQ(column.row(QStringLiteral("toMe_boss@x.ru"))->label(), QStringLiteral("Boris B."));
}

// A column built again while it shows (a reload that brings a new row) shows the new rows all
// together once they are made, and the keyboard focus stays in the project tree that lives on.
TEST(TasksNavigationColumnShown, ABuildWhileShownShowsItsRowsAtOnceAndKeepsTheFocus) {
    ScopedLanguage lang{QStringLiteral("en")};
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *field = new QLineEdit(&host);
    auto *column = new TasksNavigationColumn(&host);
    layout->addWidget(field);
    layout->addWidget(column);
    host.resize(320, 900);
    TasksNavData d;
    d.loaded = true;
    d.priorities = figures(3, 0, 2, 0, 1);
    ProjectElement own;
    own.uid = QStringLiteral("p1");
    own.name = QStringLiteral("Company");
    d.projects = {own};
    column->setData(d);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(column->projectTiles());
    column->projectTiles()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), column->projectTiles());

    d.priorities = figures(3, 0, 2, 4, 1);
    d.priorities[3].unreadCount = 4; // Unread with tasks: a new row, so the column is built again
    QSignalSpy built(column, &TasksNavigationColumn::built);
    column->setData(d);
    EXPECT_FALSE(column->row(QStringLiteral("section_unread"))) << "the old rows show while the new ones are made";
    ASSERT_TRUE(built.wait(5000));
    NavRow *unread = column->row(QStringLiteral("section_unread"));
    ASSERT_TRUE(unread);
    EXPECT_TRUE(unread->isVisible()) << "shown with the others, not a turn later";
    for (NavRow *r : column->rows()) EXPECT_TRUE(r->isVisible()) << r->objectName().toStdString();
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), column->projectTiles());
}

// A column in a shown window makes its rows over several turns and keeps showing the old ones
// until all are in place. Figures that come meanwhile for the same rows are not lost, a change of
// rows meanwhile starts over, and the end shows what a column built at once from the last figures
// shows: the same rows, counts, labels and mark.
TEST(TasksNavigationColumnShown, ARowsBuildOverSeveralTurnsEndsWithTheLastFigures) {
    ScopedLanguage lang{QStringLiteral("en")};
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *column = new TasksNavigationColumn(&host);
    layout->addWidget(column);
    host.resize(320, 1400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy built(column, &TasksNavigationColumn::built);
    column->setSelected(std::make_shared<const TaskArgument>(TaskType::progress));

    // Enough colleagues and projects for the build to take several steps.
    auto figuresWith = [](qint64 progress, qint64 first, qint64 projectCount, int colleagues) {
        TasksNavData d;
        d.loaded = true;
        d.priorities = figures(progress, 0, 2, 0, 1);
        for (int i = 0; i < colleagues; ++i)
            d.toMe << EmployeeElement{QStringLiteral("u%1").arg(i), QStringLiteral("Person %1").arg(i),
                                      QStringLiteral("p%1@x.ru").arg(i), int(i == 0 ? first : 1)};
        for (int i = 0; i < 12; ++i) {
            ProjectElement p;
            p.uid = QStringLiteral("pr%1").arg(i);
            p.name = QStringLiteral("Project %1").arg(i);
            d.projects << p;
            d.projectCounts.insert(p.uid, i == 0 ? projectCount : 1);
        }
        d.favorites = {d.projects[3]};
        return d;
    };
    struct Row {
        QString name, label;
        qint64 count;
        bool selected;
        bool operator==(const Row &) const = default;
    };
    auto shownRows = [](const TasksNavigationColumn &c) {
        QList<Row> out;
        for (NavRow *r : c.rows()) out << Row{r->objectName(), r->label(), r->count(), r->isSelected()};
        return out;
    };
    auto describe = [](const QList<Row> &rows) {
        QStringList out;
        for (const Row &r : rows)
            out << QStringLiteral("%1 '%2' %3%4").arg(r.name, r.label).arg(r.count).arg(r.selected ? " *" : "");
        return out.join(QStringLiteral(", ")).toStdString();
    };

    // The column shows `shown`; `building` starts a build; `meanwhile` comes after its first turn.
    struct Case {
        const char *what;
        TasksNavData shown, building, meanwhile;
    };
    const Case cases[] = {
            {"new counts for the rows under way", figuresWith(3, 4, 5, 1), figuresWith(3, 4, 5, 60),
             figuresWith(7, 9, 11, 60)},
            {"other rows than those under way", figuresWith(3, 4, 5, 1), figuresWith(3, 4, 5, 60),
             figuresWith(8, 2, 6, 61)},
            {"the rows shown, with new counts", figuresWith(3, 4, 5, 1), figuresWith(3, 4, 5, 60),
             figuresWith(6, 5, 4, 1)},
    };
    int caughtMidway = 0;
    for (const Case &c : cases) {
        column->setData(c.shown);
        if (column->building()) {
            ASSERT_TRUE(built.wait(5000)) << c.what;
        }
        const QStringList before = column->rowNames();
        built.clear();

        column->setData(c.building);
        ASSERT_TRUE(column->building()) << c.what;
        EXPECT_EQ(column->rowNames(), before) << c.what << ": the shown rows stay until the new ones are in place";
        QCoreApplication::processEvents();
        if (column->building()) ++caughtMidway;
        column->setData(c.meanwhile);
        if (column->building()) {
            ASSERT_TRUE(built.wait(5000)) << c.what;
        }
        ASSERT_FALSE(built.isEmpty()) << c.what;

        // What a column built at once from the last figures shows.
        TasksNavigationColumn reference;
        reference.setSelected(std::make_shared<const TaskArgument>(TaskType::progress));
        reference.setData(c.meanwhile);
        EXPECT_EQ(shownRows(*column), shownRows(reference)) << c.what << "\n  shown: " << describe(shownRows(*column))
                                                            << "\n  at once: " << describe(shownRows(reference));
        for (NavRow *r : column->rows()) EXPECT_TRUE(r->isVisible()) << c.what << ": " << r->objectName().toStdString();
        EXPECT_EQ(column->row(QStringLiteral("project_pr0"))->count(), c.meanwhile.projectCounts.value("pr0"));
        EXPECT_EQ(column->row(QStringLiteral("toMe_p0@x.ru"))->count(), c.meanwhile.toMe[0].taskCount);
        built.clear();
    }
    EXPECT_GT(caughtMidway, 0) << "sixty colleagues take more than a turn";
}

// A new project tree of many projects is made a few rows a turn while the old rows show, and goes
// in place whole: the end shows what a column built at once shows, nested rows in their order,
// also when other projects come while the tree is made.
TEST(TasksNavigationColumnShown, ANewProjectTreeIsMadeOverSeveralTurnsAndShowsWhole) {
    ScopedLanguage lang{QStringLiteral("en")};
    auto withProjects = [](int count, const QString &name) {
        TasksNavData d;
        d.loaded = true;
        d.priorities = figures(3, 0, 2, 0, 1);
        for (int i = 0; i < count; ++i) {
            ProjectElement p;
            p.uid = QStringLiteral("pr%1").arg(i);
            p.name = name.arg(i);
            if (i % 3 == 2) p.parentUid = QStringLiteral("pr%1").arg(i - 1); // every third nests in the one before
            d.projects << p;
            d.projectCounts.insert(p.uid, i + 1);
        }
        return d;
    };
    auto shownRows = [](const TasksNavigationColumn &c) {
        QStringList out;
        for (NavRow *r : c.rows())
            out << QStringLiteral("%1 '%2' %3%4")
                            .arg(r->objectName(), r->label())
                            .arg(r->count())
                            .arg(r->isVisible() ? "" : " hidden");
        return out;
    };
    struct Case {
        const char *what;
        TasksNavData building, meanwhile;
        bool changeMidway;
    };
    const Case cases[] = {
            {"one build", withProjects(90, QStringLiteral("Project %1")), {}, false},
            {"other projects while the tree is made", withProjects(90, QStringLiteral("Project %1")),
             withProjects(91, QStringLiteral("Renamed %1")), true},
    };
    for (const Case &c : cases) {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *column = new TasksNavigationColumn(&host);
        layout->addWidget(column);
        host.resize(320, 900);
        TasksNavData first;
        first.loaded = true;
        first.priorities = figures(3, 0, 2, 0, 1);
        column->setData(first);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << c.what;
        const QStringList before = column->rowNames();
        QSignalSpy built(column, &TasksNavigationColumn::built);

        column->setData(c.building);
        bool caughtPartTree = false;
        while (column->building() && !caughtPartTree) {
            QCoreApplication::processEvents();
            if (column->projectTiles() &&
                column->projectTiles()->tiles().size() < column->projectTiles()->items().size()) {
                caughtPartTree = true;
                EXPECT_EQ(column->rowNames(), before) << c.what << ": the old rows show while the tree is made";
            }
        }
        EXPECT_TRUE(caughtPartTree) << c.what << ": ninety projects take more than a turn";
        const TasksNavData &last = c.changeMidway ? c.meanwhile : c.building;
        if (c.changeMidway) column->setData(c.meanwhile);
        if (column->building()) {
            ASSERT_TRUE(built.wait(5000)) << c.what;
        }
        // Built at once while its window is hidden, then shown.
        QWidget refHost;
        auto *reference = new TasksNavigationColumn(&refHost);
        (new QVBoxLayout(&refHost))->addWidget(reference);
        refHost.resize(320, 900);
        reference->setData(last);
        refHost.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&refHost));
        QCoreApplication::processEvents();
        EXPECT_EQ(shownRows(*column), shownRows(*reference)) << c.what;
        EXPECT_EQ(column->projectTiles()->tiles().size(), column->projectTiles()->items().size()) << c.what;
        EXPECT_EQ(column->row(QStringLiteral("project_pr2"))->label(), last.projects[2].name) << c.what;
    }
}

TEST_F(ColumnFixture, AColleaguesMoreButtonOrRightClickOpensTheirMenuAndTheCardNamesThem) {
    TasksNavData d;
    d.loaded = true;
    d.priorities = {el(PriorityType::unassembled, 0)};
    d.toMe = {EmployeeElement{QStringLiteral("u1"), QStringLiteral("Boss Boris"), QStringLiteral("boss@x.ru"), 3}};
    d.byMe = {EmployeeElement{QString(), QStringLiteral("   "), QStringLiteral("ann@x.ru"), 1}};
    show(d);
    QSignalSpy menus(&column, &TasksNavigationColumn::colleagueMenuRequested);
    NavRow *boss = column.row(QStringLiteral("toMe_boss@x.ru"));
    ASSERT_NE(boss->moreButton(), nullptr);
    EXPECT_EQ(boss->moreButton()->toolTip(), QStringLiteral("more"));
    QTest::mouseClick(boss->moreButton(), Qt::LeftButton);
    NavRow *ann = column.row(QStringLiteral("byMe_ann@x.ru"));
    EXPECT_EQ(ann->label(), QStringLiteral("ann@x.ru")) << "a blank name shows the e-mail";
    QTest::mouseClick(ann, Qt::RightButton);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0][0].value<EmployeeElement>().email, QStringLiteral("boss@x.ru"));
    EXPECT_FALSE(menus[0][1].toBool());
    EXPECT_EQ(menus[1][0].value<EmployeeElement>().email, QStringLiteral("ann@x.ru"));
    EXPECT_TRUE(menus[1][1].toBool());

    ColleagueCard card(menus[1][0].value<EmployeeElement>(), true);
    EXPECT_EQ(card.title(), QStringLiteral("ann@x.ru"));
    EXPECT_EQ(card.tasksLine(), QStringLiteral("Assigned by me: 1"));
    QSignalSpy closed(&card, &ColleagueCard::closeRequested);
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
}

TEST(DesktopTasksPane, PlannerWidthBoundsAndRestoredValues) {
    EXPECT_EQ(DesktopTasksPane::largestPlannerWidth(1000), 480);
    EXPECT_EQ(DesktopTasksPane::largestPlannerWidth(500), 240);
    EXPECT_EQ(DesktopTasksPane::largestPlannerWidth(900), 480);
    EXPECT_EQ(DesktopTasksPane::largestPlannerWidth(700), 332); // the list keeps 360
    EXPECT_TRUE(DesktopTasksPane::plannerFits(608));
    EXPECT_FALSE(DesktopTasksPane::plannerFits(607));
    EXPECT_EQ(DesktopTasksPane::restoredWidth(600.0), 480);
    EXPECT_EQ(DesktopTasksPane::restoredWidth(200.0), 320);
    EXPECT_EQ(DesktopTasksPane::restoredWidth(std::nan("")), 320);
    EXPECT_EQ(DesktopTasksPane::restoredWidth(std::nullopt), 320);
    EXPECT_EQ(DesktopTasksPane::restoredWidth(300.0), 300);
}

TEST(DesktopTasksPane, TheHandleResizesThePlannerAndTheWidthIsStored) {
    test::TempEnv env;
    auto prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    SettingsServiceImpl settings(prefs);
    test::waitFor(settings.updateParameter(SettingsArgument::macDailyPlannerWidth, 300.0));
    {
        auto *content = new QWidget;
        DesktopTasksPane pane(content, &settings);
        pane.resize(1000, 600); // beside a 320 column: room for the widest planner
        pane.setPlannerAvailable(true);
        pane.show();
        QApplication::processEvents();
        EXPECT_EQ(pane.shownPlannerWidth(), 300);
        EXPECT_EQ(pane.plannerPlace()->width(), 300);
        EXPECT_EQ(content->width(), 1000 - 300 - 8);

        // Thirty pixels to the left widens it to 330, with real pointer events on the handle.
        QWidget *h = pane.handle();
        const QPoint c = h->rect().center();
        QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, c);
        QMouseEvent move(QEvent::MouseMove, QPointF(c - QPoint(30, 0)), QPointF(h->mapToGlobal(c - QPoint(30, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h, &move);
        QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, c - QPoint(30, 0));
        QApplication::processEvents();
        EXPECT_EQ(pane.shownPlannerWidth(), 330);
        EXPECT_TRUE(test::waitUntil([&] {
            return std::get<double>(settings.getParameter(SettingsArgument::macDailyPlannerWidth)) == 330.0;
        })) << "the end of the drag stores the width on screen";

        // Far to the right stops at 240; a narrow window lowers only the shown width.
        pane.dragHandle(1000);
        EXPECT_EQ(pane.shownPlannerWidth(), 240);
        pane.dragHandle(-100);
        EXPECT_EQ(pane.plannerWidth(), 340);
        pane.resize(200, 600);
        EXPECT_EQ(pane.shownPlannerWidth(), 240);
        // Without room for it beside a 360-pixel list the planner and its button go away.
        pane.resize(600, 600);
        EXPECT_FALSE(pane.plannerPlace()->isVisible());
        EXPECT_EQ(content->width(), 600);
        EXPECT_FALSE(pane.scope()->values().plannerAvailable);
        pane.resize(1000, 600);
        EXPECT_EQ(pane.shownPlannerWidth(), 340);
        pane.stepWider();
        EXPECT_EQ(pane.shownPlannerWidth(), 364);

        // Hidden, the list takes the whole width; a pane without a planner shows none.
        pane.togglePlanner();
        EXPECT_FALSE(pane.plannerPlace()->isVisible());
        EXPECT_EQ(content->width(), 1000);
        pane.togglePlanner();
        pane.setPlannerAvailable(false);
        EXPECT_FALSE(pane.handle()->isVisible());
    }
    ASSERT_TRUE(test::waitUntil(
            [&] { return std::get<double>(settings.getParameter(SettingsArgument::macDailyPlannerWidth)) == 364.0; }));
    auto *content = new QWidget;
    DesktopTasksPane again(content, &settings);
    EXPECT_EQ(again.plannerWidth(), 364) << "a new pane starts from the stored width";
    EXPECT_FALSE(again.plannerCollapsed()) << "the hidden state is not stored";
}

} // namespace
